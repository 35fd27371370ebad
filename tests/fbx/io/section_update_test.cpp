// Further sections of an existing binary file, and the move of a file saved
// under its temporary name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxFooterCode.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace section_update_test {

using VELDRUN::Testing::TestFolder;

// Shared by every test and never reset, so each clock reading in the run is one second later than
// the previous one.
int gClockSecond = 0;
void SteppingClock(FbxLocalTime& time)
{
    // Resets every field first so only the date and the stepping second are set.
    time = FbxLocalTime();
    time.mYear = 2025;
    time.mMonth = 6;
    time.mDay = 7;
    time.mSecond = gClockSecond++;
}

std::string WriteOneSection(const std::string& path, bool binary = true, bool encrypted = false)
{
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetClock(&SteppingClock);
    // Version 7400 with a header and a single section whose Content field is "first"; the whole
    // file is returned so callers can compare or cut its bytes.
    EXPECT_TRUE(io.ProjectCreate(path.c_str(), nullptr, 7400, binary, encrypted));
    EXPECT_TRUE(io.ProjectWriteHeaderAndSection(nullptr));
    io.FieldWriteNamedS("Content", "first");
    EXPECT_TRUE(io.CloseFile()) << status.GetMessage().Buffer();
    return ReadWholeFile(path);
}

bool AddSection(const std::string& path, bool replaceLast, const char* content, FbxStatus& status)
{
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    io.SetClock(&SteppingClock);
    // Opening for update must succeed before a section is added; with replaceLast the new section
    // takes the last section's place instead of following it.
    if (!io.ProjectOpenForUpdate(path.c_str()) || !io.ProjectAddSection(replaceLast)) return false;
    io.FieldWriteNamedS("Content", content);
    // The result of closing is what reports whether the update was written.
    return io.CloseFile();
}

// Where section 0's content ends: after the null record that closes its top
// level, where the footer starts.
size_t ContentEnd(const std::string& bytes)
{
    // Follows a chain of 32-bit words from offset 27, each giving the next position, until it
    // reaches a zero word, then steps 13 bytes past it.
    size_t at = 27;
    while (Word32At(bytes, at) != 0) at = Word32At(bytes, at);
    return at + 13;
}

// The Content field of every section, in order; "!" for a section that
// cannot be selected.
std::vector<std::string> Contents(const std::string& path)
{
    std::vector<std::string> contents;
    for (int index = 0;; ++index) {
        FbxStatus status;
        // A fresh reader opens the file for each index, so a failed SelectSection cannot disturb
        // reading later sections.
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        if (!io.ProjectOpen(path.c_str(), nullptr, false, false))
            return {"open failed: " + std::string(status.GetMessage().Buffer())};
        // The loop ends once index reaches the section count the file reports.
        if (index >= io.GetSectionCount()) break;
        contents.push_back(io.SelectSection(index) ? io.FieldReadNamedS("Content", "none").Buffer() : "!");
    }
    return contents;
}

TEST(SectionUpdate, AppendsSectionsAndReplacesTheLast)
{
    TestFolder folder;
    const std::string path = folder.File("multi.fbx");
    WriteOneSection(path);
    EXPECT_EQ(Contents(path), (std::vector<std::string>{"first"}));

    FbxStatus status;
    ASSERT_TRUE(AddSection(path, false, "second", status)) << status.GetMessage().Buffer();
    EXPECT_EQ(Contents(path), (std::vector<std::string>{"first", "second"}));
    ASSERT_TRUE(AddSection(path, false, "third", status)) << status.GetMessage().Buffer();
    EXPECT_EQ(Contents(path), (std::vector<std::string>{"first", "second", "third"}));
    // Replacing the last section keeps the count at three and swaps only its content.
    ASSERT_TRUE(AddSection(path, true, "replaced", status)) << status.GetMessage().Buffer();
    EXPECT_EQ(Contents(path), (std::vector<std::string>{"first", "second", "replaced"}));

    const std::string bytes = ReadWholeFile(path);
    // After several updates the file length is still a multiple of 16 and the file ends with the
    // footer tail.
    EXPECT_EQ(bytes.size() % 16, 0u);
    EXPECT_EQ(bytes.compare(bytes.size() - 16, 16, reinterpret_cast<const char*>(FbxFooterTail), 16), 0);
    // Word 0 of the last footer block leads back to the start of its section.
    EXPECT_NE(Word32At(bytes, bytes.size() - 144), 0u);
}

TEST(SectionUpdate, ALastSectionWithoutFooterGetsOneFirst)
{
    TestFolder folder;
    const std::string path = folder.File("cut.fbx");
    const std::string whole = WriteOneSection(path);
    // Cut right after the null record that ends the top level: no footer.
    const std::string cut = whole.substr(0, ContentEnd(whole));
    // Overwrites the file with the cut bytes, so the update must first write a footer for section
    // 0 before it can append.
    folder.Write("cut.fbx", std::vector<uint8_t>(cut.begin(), cut.end()));
    FbxStatus status;
    ASSERT_TRUE(AddSection(path, false, "second", status)) << status.GetMessage().Buffer();
    const std::vector<std::string> contents = Contents(path);
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[1], "second");
}

TEST(SectionUpdate, AFailedUpdateLeavesTheFileAsItWas)
{
    TestFolder folder;
    const std::string path = folder.File("kept.fbx");
    WriteOneSection(path);
    FbxStatus first;
    ASSERT_TRUE(AddSection(path, false, "second", first));
    const std::string before = ReadWholeFile(path);

    struct Case
    {
        const char* what;
        bool replaceLast;
        bool failWhileWriting;
    } cases[] = {
        {"a write fails after the section started", false, true},
        {"a replacement fails after the section started", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxStatus status;
        {
            FbxFieldIO io(&status);
            io.SetFbx7Mode(true);
            ASSERT_TRUE(io.ProjectOpenForUpdate(path.c_str()));
            ASSERT_TRUE(io.ProjectAddSection(c.replaceLast)) << status.GetMessage().Buffer();
            io.FieldWriteNamedS("Content", "lost");
            // Puts a write error on the shared status before closing, so CloseFile has to fail and
            // discard the partly written section.
            status.SetCode(FbxStatusUnknownError, "Unable to write file: disk full");
            EXPECT_FALSE(io.CloseFile());
        }
        // The inner scope has already destroyed the FbxFieldIO, so the file is checked after
        // everything was closed.
        EXPECT_EQ(ReadWholeFile(path), before);
        EXPECT_EQ(Contents(path), (std::vector<std::string>{"first", "second"}));
    }
    // The first section holds the header and is never replaced.
    const std::string single = folder.File("single.fbx");
    const std::string singleBefore = WriteOneSection(single);
    FbxStatus status;
    // Replacing the only section is refused, and the message names the first section.
    EXPECT_FALSE(AddSection(single, true, "no", status));
    EXPECT_NE(std::string(status.GetMessage().Buffer()).find("first section"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(single), singleBefore);
    // No temporary copy is left beside them.
    std::vector<std::string> names;
    // Only the two test files may remain; any leftover temporary copy would show up in this
    // listing.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.fbx", "single.fbx"}));
}

TEST(SectionUpdate, AFileTheReaderRefusesAsCorruptedIsNotUpdated)
{
    TestFolder folder;
    const std::string path = folder.File("damaged.fbx");
    const std::string whole = WriteOneSection(path);
    const size_t contentEnd = ContentEnd(whole);
    // Points at the first of the 16 FileId bytes, and id + 15 is the last of them.
    const size_t id = whole.find("FileId") + 6 + 1 + 4;  // the name, 'R' and the size before the 16 bytes
    const size_t time = whole.find("2025-06-07 00:00:");
    ASSERT_NE(time, std::string::npos);
    auto changed = [&](size_t at, const std::string& bytes) {
        return whole.substr(0, at) + bytes + whole.substr(at + bytes.size());
    };
    // A year past an int that wraps to 2025 must not pass for 2025.
    const std::string wrappedYear = "4294969321-6-7 0:0:" + whole.substr(time + 17, 2) + ":0";
    // The replacement must be exactly 23 bytes, because changed() overwrites as many bytes as it
    // is given and leaves the file length unchanged.
    ASSERT_EQ(wrappedYear.size(), 23u);
    const struct
    {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"FileId changed", changed(id + 15, std::string(1, static_cast<char>(whole[id + 15] ^ 1)))},
        {"footer code changed", changed(contentEnd, std::string(1, static_cast<char>(whole[contentEnd] ^ 1)))},
        {"footer cut short", whole.substr(0, contentEnd + 5)},
        {"creation time past an int", changed(time, wrappedYear)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        folder.Write("damaged.fbx", std::vector<uint8_t>(row.bytes.begin(), row.bytes.end()));
        FbxStatus readStatus;
        {
            FbxFieldIO reader(&readStatus);
            reader.SetFbx7Mode(true);
            // Each damaged file must be refused by a plain reader with FbxStatusInvalidFile, and
            // the update must be refused with the same code without touching a byte.
            EXPECT_FALSE(reader.ProjectOpen(path.c_str()));
            // Closed again: nothing of the refused file stays open.
            EXPECT_TRUE(reader.GetFullName().IsEmpty());
            EXPECT_FALSE(reader.IsBinary());
        }
        EXPECT_EQ(readStatus.GetCode(), FbxStatusInvalidFile);
        FbxStatus status;
        EXPECT_FALSE(AddSection(path, false, "more", status));
        EXPECT_EQ(status.GetCode(), FbxStatusInvalidFile) << status.GetMessage().Buffer();
        EXPECT_EQ(ReadWholeFile(path), row.bytes);
    }
}

TEST(SectionUpdate, OnlyPlainBinaryFilesTakeFurtherSections)
{
    TestFolder folder;
    struct Case
    {
        const char* name;
        bool binary;
        bool encrypted;
    } cases[] = {{"text.fbx", false, false}, {"secret.fbx", true, true}};
    for (const Case& c : cases) {
        const std::string path = folder.File(c.name);
        const std::string before = WriteOneSection(path, c.binary, c.encrypted);
        FbxStatus status;
        EXPECT_FALSE(AddSection(path, false, "more", status)) << c.name;
        EXPECT_NE(status.GetCode(), 0) << c.name;
        EXPECT_EQ(ReadWholeFile(path), before) << c.name;
    }
    FbxStatus status;
    FbxFieldIO io(&status);
    // Adding a section with no file opened for update fails with an error code.
    EXPECT_FALSE(io.ProjectAddSection(false));
    EXPECT_NE(status.GetCode(), 0);
}

// ---------------------------------------------------------------- temporary-name save

TEST(TemporaryNameSave, MovesTheSavedFileOntoItsTarget)
{
    TestFolder folder;
    const std::string stem = folder.File("scene");
    auto writeTemp = [&](const std::string& text) {
        folder.Write("scene.tmp", std::vector<uint8_t>(text.begin(), text.end()));
    };
    char message[260];

    writeTemp("new");
    // Accepts the stem without an extension; the file saved as stem.tmp becomes stem.fbx and the
    // message is empty on success.
    EXPECT_TRUE(FbxFieldIO::ProjectSaveTemporaryFile(stem.c_str(), message, sizeof message));
    EXPECT_STREQ(message, "");
    EXPECT_EQ(ReadWholeFile(stem + ".fbx"), "new");
    EXPECT_FALSE(FbxFileExists((stem + ".tmp").c_str()));

    // Over an existing target with an old project folder beside it.
    writeTemp("newer");
    folder.Write("scene.fbd/Project.txt", {'o', 'l', 'd'});
    // Here the full .fbx path is given, and the old .fbd folder beside the target is removed with
    // the move.
    EXPECT_TRUE(FbxFieldIO::ProjectSaveTemporaryFile((stem + ".fbx").c_str(), message, sizeof message));
    EXPECT_STREQ(message, "");
    EXPECT_EQ(ReadWholeFile(stem + ".fbx"), "newer");
    EXPECT_FALSE(FbxFolderExists((stem + ".fbd").c_str()));
}

TEST(TemporaryNameSave, FailuresSayWhatHappened)
{
    TestFolder folder;
    const std::string stem = folder.File("scene");
    char message[260];
    // No saved file and no target.
    EXPECT_FALSE(FbxFieldIO::ProjectSaveTemporaryFile(stem.c_str(), message, sizeof message));
    // With neither a .tmp nor a target file the rename fails, and the message names both paths.
    EXPECT_EQ(std::string(message), "Failed at renaming the new saved " + stem + ".tmp file to " + stem +
                                         ".fbx   Current saved file will be named " + stem + ".tmp");
    // No saved file but a target: the target stays.
    folder.Write("scene.fbx", {'k', 'e', 'p', 't'});
    EXPECT_FALSE(FbxFieldIO::ProjectSaveTemporaryFile(stem.c_str(), message, sizeof message));
    // With a target but no .tmp the call fails and the target's bytes are kept.
    EXPECT_EQ(std::string(message), "Can't overwrite " + stem + ".fbx. File is read-only.");
    EXPECT_EQ(ReadWholeFile(stem + ".fbx"), "kept");
    // A side "folder" that is a file cannot be removed as a folder: the save
    // still counts, and the message says what remains.
    folder.Write("scene.tmp", {'n', 'e', 'w'});
    folder.Write("scene.fbd", {'x'});
    // The move itself succeeds, so the call returns true even though the .fbd entry, being a file,
    // stays on disk.
    EXPECT_TRUE(FbxFieldIO::ProjectSaveTemporaryFile(stem.c_str(), message, sizeof message));
    EXPECT_EQ(std::string(message), "Failed at remove the older version of the file " + stem +
                                         ".fbd. File will remain on disk");
    EXPECT_EQ(ReadWholeFile(stem + ".fbx"), "new");
    // A short buffer gets a cut, terminated text; no buffer gets nothing.
    char small[8];
    EXPECT_FALSE(FbxFieldIO::ProjectSaveTemporaryFile(folder.File("none").c_str(), small, sizeof small));
    // An 8-byte buffer holds the seven characters "Failed " and the terminator.
    EXPECT_EQ(std::string(small), "Failed ");
    // With no buffer and a zero size the call still fails cleanly and writes no message.
    EXPECT_FALSE(FbxFieldIO::ProjectSaveTemporaryFile(folder.File("none").c_str(), nullptr, 0));
}

}  // namespace section_update_test
