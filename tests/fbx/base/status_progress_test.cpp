/*
 * Tests FbxStatus, which pairs a code with a message, and FbxProgress, which tracks a percentage
 * of a total, reports through a callback once the advance passes a threshold, and can be
 * cancelled. Recorder and Record capture each callback call. Recorder's answer becomes the
 * callback's return value, so a false answer cancels the progress.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/base/FbxProgress.h"
#include "fbx/base/FbxStatus.h"

TEST(FbxStatus, CodesAndMessages)
{
    FbxStatus status;
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_TRUE(status.GetMessage().IsEmpty());

    // Codes 0 to 7 get a built-in message when set without a format; any other code resets to 0
    // with an empty message. Each row first stores code 7 with "previous", so every row also shows
    // that SetCode replaces the old text.
    struct Row
    {
        int code;
        int storedCode;
        const char* message;
    };
    const Row rows[] = {
        {0, 0, ""},
        {1, 1, "Unknown error"},
        {2, 2, "Insufficient memory"},
        {3, 3, "Invalid parameter"},
        {4, 4, "Index out of range"},
        {5, 5, "Invalid password"},
        {6, 6, "Unsupported file version"},
        {7, 7, "Invalid file"},
        {8, 0, ""},
        {9, 0, ""},
        {-1, 0, ""},
    };
    for (const Row& row : rows)
    {
        status.SetCode(7, "%s", "previous");
        status.SetCode(row.code);
        EXPECT_EQ(status.GetCode(), row.storedCode) << row.code;
        EXPECT_EQ(status.GetMessage(), row.message) << row.code;
    }

    // An empty or null format falls back to the built-in text. A real format's output wins even
    // for a code that has built-in text, and with a format, codes beyond 7 are kept.
    const char* emptyFormat = "";
    status.SetCode(6, emptyFormat);
    EXPECT_EQ(status.GetCode(), 6);
    EXPECT_EQ(status.GetMessage(), "Unsupported file version");
    status.SetCode(6, nullptr);
    EXPECT_EQ(status.GetMessage(), "Unsupported file version");
    status.SetCode(6, "%d", 5);
    EXPECT_EQ(status.GetCode(), 6);
    EXPECT_EQ(status.GetMessage(), "5");
    status.SetCode(42, "custom %s", "text");
    EXPECT_EQ(status.GetCode(), 42); // any code with a format
    EXPECT_EQ(status.GetMessage(), "custom text");

    // The formatted message is capped: 5000 characters are stored as 4096.
    std::string longText(5000, 'x');
    status.SetCode(1, "%s", longText.c_str());
    EXPECT_EQ(status.GetMessage().Length(), 4096u);

    FbxStatus copy(status);
    EXPECT_EQ(copy.GetCode(), 1);
    EXPECT_EQ(copy.GetMessage().Length(), 4096u);
    // Constructing from a code stores it without any built-in text, unlike SetCode(3).
    FbxStatus assigned(3);
    EXPECT_EQ(assigned.GetCode(), 3);
    EXPECT_TRUE(assigned.GetMessage().IsEmpty()); // no default text
    assigned = copy;
    EXPECT_EQ(assigned.GetMessage(), copy.GetMessage());
    assigned.Clear();
    EXPECT_EQ(assigned.GetCode(), 0);
    EXPECT_TRUE(assigned.GetMessage().IsEmpty());
}

namespace {

struct Recorder
{
    std::vector<float> percents;
    std::vector<std::string> texts;
    bool answer = true;
};

// Appends the percent and status text, then returns the recorder's answer, which tells the
// progress whether to continue.
bool Record(void* userData, float percent, const char* status)
{
    Recorder* recorder = static_cast<Recorder*>(userData);
    recorder->percents.push_back(percent);
    recorder->texts.push_back(status);
    return recorder->answer;
}

} // namespace

TEST(FbxProgress, DefaultsAndClamping)
{
    FbxProgress progress;
    EXPECT_EQ(progress.GetPercent(), 0.0f);
    EXPECT_TRUE(progress.Report());

    struct Row
    {
        float step;
        float percent;
    };
    // Update adds a step and clamps the result to [0, 100]. 30 stays 30, adding 100 gives 100,
    // subtracting 250 gives 0, and adding 12.5 gives 12.5.
    const Row rows[] = {{30.0f, 30.0f}, {100.0f, 100.0f}, {-250.0f, 0.0f}, {12.5f, 12.5f}};
    for (const Row& row : rows)
    {
        progress.Update(row.step, "step");
        EXPECT_FLOAT_EQ(progress.GetPercent(), row.percent) << row.step;
    }
    FbxString text;
    // GetProgress returns the percent and writes the last status text.
    EXPECT_EQ(progress.GetProgress(&text), 12.5f);
    EXPECT_EQ(text, "step");

    // A negative total counts as zero, and a zero total reports 100. With a total of 200, a step
    // of 50 is 25 percent. Complete sets 100 and replaces the text.
    progress.SetTotal(-3.0f);
    EXPECT_EQ(progress.GetPercent(), 100.0f); // a zero total counts as done
    progress.SetTotal(200.0f);
    progress.Reset();
    progress.Update(50.0f, nullptr);
    EXPECT_EQ(progress.GetPercent(), 25.0f);
    EXPECT_TRUE(progress.Complete("done"));
    EXPECT_EQ(progress.GetPercent(), 100.0f);
    EXPECT_EQ(progress.GetProgress(&text), 100.0f);
    EXPECT_EQ(text, "done");
}

TEST(FbxProgress, ReportsAtTheThreshold)
{
    FbxProgress progress;
    Recorder recorder;
    progress.SetCallback(&Record, &recorder);
    // 0.01f x 100 taken in double is just below 1.0: the second half step
    // reports.
    progress.Update(0.5f, "a");
    EXPECT_TRUE(recorder.percents.empty());
    // The second half step reaches the threshold and reports 1 percent with its own text. Four
    // quarter steps then add 1 more, giving one more report. Complete always reports 100 with its
    // text.
    progress.Update(0.5f, "b");
    ASSERT_EQ(recorder.percents.size(), 1u);
    EXPECT_EQ(recorder.percents[0], 1.0f);
    EXPECT_EQ(recorder.texts[0], "b");
    // Small steps accumulate until they pass the threshold again.
    for (int i = 0; i < 4; ++i)
        progress.Update(0.25f, "c");
    EXPECT_EQ(recorder.percents.size(), 2u);
    EXPECT_TRUE(progress.Complete("end"));
    EXPECT_EQ(recorder.percents.back(), 100.0f);
    EXPECT_EQ(recorder.texts.back(), "end");

    // With threshold 0 every advance reports.
    FbxProgress eager;
    Recorder all;
    eager.SetCallback(&Record, &all);
    // A negative threshold acts as 0, so any positive advance reports while a zero step does not.
    eager.SetThreshold(-5.0f);
    eager.Update(0.001f, "x");
    eager.Update(0.001f, "y");
    eager.Update(0.0f, "z"); // no advance, no report
    EXPECT_EQ(all.percents.size(), 2u);

    // The threshold is a percentage of the total: 50 reports past half of it.
    FbxProgress half;
    Recorder halves;
    half.SetCallback(&Record, &halves);
    half.SetThreshold(50.0f);
    // Reaching exactly 50 does not report; the next step, which passes it, does.
    half.Update(50.0f, "at");
    EXPECT_TRUE(halves.percents.empty());
    half.Update(0.5f, "past");
    ASSERT_EQ(halves.percents.size(), 1u);
    EXPECT_EQ(halves.texts[0], "past");
}

TEST(FbxProgress, Cancellation)
{
    FbxProgress progress;
    Recorder recorder;
    recorder.answer = false;
    progress.SetCallback(&Record, &recorder);
    // A false answer marks the progress cancelled after the first report. Later updates neither
    // advance nor report. Complete still reports but returns false. Reset clears both the
    // cancellation and the percent.
    progress.Update(5.0f, "first");
    EXPECT_TRUE(progress.IsCancelled());
    ASSERT_EQ(recorder.percents.size(), 1u);
    progress.Update(5.0f, "ignored");
    EXPECT_EQ(recorder.percents.size(), 1u);
    EXPECT_EQ(progress.GetPercent(), 5.0f);
    // Complete still stores and reports.
    EXPECT_FALSE(progress.Complete("end"));
    EXPECT_EQ(recorder.percents.size(), 2u);
    progress.Reset();
    EXPECT_FALSE(progress.IsCancelled());
    EXPECT_EQ(progress.GetPercent(), 0.0f);

    FbxProgress plain;
    // Cancel without any callback also blocks updates, so the percent stays 0.
    plain.Cancel();
    plain.Update(10.0f, "x");
    EXPECT_EQ(plain.GetPercent(), 0.0f);
}
