/*
 * Writes animation curves through the field writer, reads them back through FbxCurveFieldReader
 * and KFCurve::Retrieve, and checks what Retrieve makes of hand-written, short, odd and damaged
 * bodies. MixedCurve supplies one curve with every kind of key. WriteCurveFile wraps a body writer
 * in a one-field file, and ReadCurveFile opens such a file and hands its block to Retrieve.
 * ExpectSameCurve then compares the result word for word, while the kBodies table pairs text
 * bodies with their own checks. ReadMemoryStream feeds truncated and byte-flipped copies and the
 * FBX 7 writer's scene output back to the reader, and the fixture sets up the KFCurve globals that
 * every curve here needs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurvePools.h"
#include "fbx/io/FbxCurveFieldReader.h"
#include "fbx/io/FbxCurveFieldWriter.h"
#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "tests/fbx/io/Fbx7TestScenes.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace curve_retrieve_test {

using VELDRUN::Testing::TestFolder;
using VELDRUN::Testing::WriteTestFile;

// Ticks of FbxTime in one second, so kSecond / 30 is one frame at 30 frames per second and t *
// kSecond / 30 is frame t.
constexpr long long kSecond = 46186158000LL;

// The engine's pools for one test.
class CurveRetrieveTest : public ::testing::Test
{
protected:
    void SetUp() override { KFCurve::InitGlobals(); }
    void TearDown() override { KFCurve::ReleaseGlobals(); }
    // Every test writes its files as paths from folder.File, and later writes of the same name
    // replace the file.
    TestFolder folder;
};

// Keys of every kind: linear runs that share an attribute, both constant
// modes, auto, weighted user, broken, TCB and a key with velocities.
KFCurve* MixedCurve()
{
    KFCurve* curve = KFCurve::Create();
    curve->SetDefaultValue(1.25f);
    // Builds one key with KFCurveKey::Set, using the default weights and zero velocities unless
    // given, and adds it at its own time.
    auto add = [&](long long time, float value, int interpolation, int tangent, float d0 = 0.0f, float d1 = 0.0f,
                   int weighted = 0, float w0 = KFCurveDefaultWeight, float w1 = KFCurveDefaultWeight,
                   float v0 = 0.0f, float v1 = 0.0f) {
        KFCurveKey key;
        key.Set(FbxTime(time), value, interpolation, tangent, d0, d1, weighted, w0, w1, v0, v1);
        curve->KeyAdd(FbxTime(time), key);
    };
    // The two linear keys carry identical attributes, so the stored attribute runs can share one
    // entry between them.
    add(0, 0.5f, KFCurveFlag::Linear, 0);
    add(kSecond / 30, -1.5f, KFCurveFlag::Linear, 0);
    // One constant key with ConstantNext and one without, covering both constant modes.
    add(kSecond / 15, 2.0f, KFCurveFlag::Constant, KFCurveFlag::ConstantNext);
    add(kSecond / 10, 3.0f, KFCurveFlag::Constant, 0);
    add(kSecond / 5, 1.0f, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto);
    // User tangent with slopes 2.5 and -1 and both weights, 0.2 and 0.6.
    add(kSecond / 4, 4.0f, KFCurveFlag::Cubic, KFCurveFlag::TangeantUser, 2.5f, -1.0f,
        KFCurveFlag::WeightedMask, 0.2f, 0.6f);
    // Tangent bits are given as a raw value, with only the right side weighted at 0.45.
    add(kSecond / 2, -2.0f, KFCurveFlag::Cubic, 0xC00, 0.75f, 1.5f, KFCurveFlag::WeightedRight, 0.45f);
    KFCurveKey tcb;
    // The TCB key at one second is built with SetTCB instead of the add lambda.
    tcb.SetTCB(FbxTime(kSecond), 0.25f, 0.5f, -0.25f, 0.125f);
    curve->KeyAdd(FbxTime(kSecond), tcb);
    // Unweighted user key with velocities 0.3 and -0.2.
    add(2 * kSecond, 7.0f, KFCurveFlag::Cubic, KFCurveFlag::TangeantUser, 1.0f, 0.5f, 0, KFCurveDefaultWeight,
        KFCurveDefaultWeight, 0.3f, -0.2f);
    add(3 * kSecond, -7.0f, KFCurveFlag::Linear, 0);
    // Non-default extrapolation on both sides, so the extrapolation fields are written and
    // compared: Mirror twice before the first key, KeepSlope after the last key.
    curve->SetPreExtrapolation(KFCurveExtrapolation::Mirror);
    curve->SetPreExtrapolationCount(2);
    curve->SetPostExtrapolation(KFCurveExtrapolation::KeepSlope);
    curve->SetPostExtrapolationCount(0);
    return curve;
}

// memcpy gives the float's bit pattern without aliasing trouble, so values compare exactly and -0
// is told apart from 0.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Keys, attributes word for word, default value and extrapolation. Text
// files print key values with seven significant digits, a few units in the
// last place of a float; binary files keep every bit.
void ExpectSameCurve(KFCurve& expected, KFCurve& actual, bool exactValues = true)
{
    EXPECT_EQ(Bits(actual.GetDefaultValue()), Bits(expected.GetDefaultValue()));
    EXPECT_EQ(actual.GetPreExtrapolation(), expected.GetPreExtrapolation());
    EXPECT_EQ(actual.GetPreExtrapolationCount(), expected.GetPreExtrapolationCount());
    EXPECT_EQ(actual.GetPostExtrapolation(), expected.GetPostExtrapolation());
    EXPECT_EQ(actual.GetPostExtrapolationCount(), expected.GetPostExtrapolationCount());
    ASSERT_EQ(actual.KeyGetCount(), expected.KeyGetCount());
    for (int i = 0; i < expected.KeyGetCount(); ++i) {
        SCOPED_TRACE(i);
        KFCurveKey a = actual.KeyGet(i), e = expected.KeyGet(i);
        EXPECT_EQ(a.mTime, e.mTime);
        // Relative tolerance of 5e-7: a value of -7 may differ by 3.5e-6, while a value of 0 must
        // read back exactly 0.
        if (exactValues)
            EXPECT_EQ(Bits(a.mValue), Bits(e.mValue));
        else
            EXPECT_NEAR(a.mValue, e.mValue, 5e-7 * std::fabs(e.mValue));
        EXPECT_EQ(a.mFlags, e.mFlags);
        // All four data words are compared as raw 32-bit words, whether they hold floats or packed
        // integers.
        for (int w = 0; w < 4; ++w) EXPECT_EQ(a.mWords[w], e.mWords[w]) << "word " << w;
    }
}

using BodyWriter = std::function<void(FbxFieldIO&)>;

// A file with one "AnimationCurve" field whose block the writer fills.
std::string WriteCurveFile(const TestFolder& folder, const std::string& name, bool binary, bool compress,
                           const BodyWriter& body)
{
    // File version 7400; header, empty header extension and a section must come before the field,
    // and body writes inside the open block.
    std::string path = folder.File(name);
    FbxStatus status;
    FbxFieldIO io(&status);
    EXPECT_TRUE(io.ProjectCreate(path.c_str(), nullptr, 7400, binary, false));
    io.SetFbx7Mode(true);
    io.SetCompressArrays(compress);
    // A minimum size of 0 means every array is compressed whenever compress is set, however short
    // it is.
    io.SetCompressMinSize(0);
    io.WriteHeader();
    io.WriteHeaderExtensionBegin();
    io.WriteHeaderExtension(nullptr);
    io.WriteHeaderExtensionEnd();
    io.BeginSection();
    io.FieldWriteBegin("AnimationCurve");
    io.FieldWriteBlockBegin();
    body(io);
    io.FieldWriteBlockEnd();
    io.FieldWriteEnd();
    // CloseFile writes out the file, and its failure is reported with the status message.
    EXPECT_TRUE(io.CloseFile()) << status.GetMessage().Buffer();
    return path;
}

// A text file holding body inside an "AnimationCurve" block.
std::string TextCurveFile(const TestFolder& folder, const std::string& body)
{
    std::string path = folder.File("hand.fbx");
    // The body's lines sit between the block's opening and closing braces exactly as given.
    EXPECT_TRUE(WriteTestFile(path, "; FBX 7.4.0 project file\nAnimationCurve:  {\n" + body + "\n}\n"));
    return path;
}

// A read-only caller stream over bytes in memory.
class ReadMemoryStream : public FbxStream
{
public:
    // Only a reference to bytes is kept, so the string must outlive the stream and stay unchanged
    // while it is read.
    explicit ReadMemoryStream(const std::string& bytes) : mBytes(bytes) {}
    int GetState() override { return mOpen ? eOpen : eClosed; }
    // Opening always rewinds to the start of the bytes.
    bool Open(void*) override
    {
        mOpen = true;
        mPosition = 0;
        return true;
    }
    bool Close() override
    {
        mOpen = false;
        return true;
    }
    bool Flush() override { return true; }
    size_t Write(const void*, size_t) override { return 0; }
    size_t Read(void* data, size_t size) const override
    {
        // Reads are clamped to the bytes left: a position at or past the end copies nothing and
        // returns 0.
        size_t left = mPosition < mBytes.size() ? mBytes.size() - mPosition : 0;
        size_t n = size < left ? size : left;
        std::memcpy(data, mBytes.data() + mPosition, n);
        mPosition += n;
        return n;
    }
    int GetReaderID() const override { return 0; }
    int GetWriterID() const override { return -1; }
    int Seek(const long long& offset, int origin) override
    {
        // Origin 1 is relative to the current position, 2 to the end, and any other value to the
        // start; a seek before the start fails with -1, while one past the end is accepted and
        // later reads return 0.
        long long base = origin == 1 ? static_cast<long long>(mPosition)
                         : origin == 2 ? static_cast<long long>(mBytes.size())
                                       : 0;
        if (base + offset < 0) return -1;
        mPosition = static_cast<size_t>(base + offset);
        return 0;
    }
    long long GetPosition() const override { return static_cast<long long>(mPosition); }
    void SetPosition(long long position) override { mPosition = static_cast<size_t>(position); }
    int GetError() const override { return 0; }
    void ClearError() override {}

private:
    const std::string& mBytes;
    // mutable because Read is const yet advances the position.
    mutable size_t mPosition = 0;
    bool mOpen = false;
};

// Opens the file and reads its first curve into curve; false when the file
// or the curve cannot be read.
bool ReadCurveFile(const std::string& path, KFCurve& curve, FbxStatus& status)
{
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    // The open failure reason is left in status; a file without an "AnimationCurve" field or its
    // block also gives false.
    if (!io.ProjectOpen(path.c_str())) return false;
    if (!io.FieldReadBegin("AnimationCurve") || !io.FieldReadBlockBegin()) return false;
    FbxCurveFieldReader in(io);
    // Block end and field end run whether or not Retrieve succeeded, closing what was opened.
    bool ok = curve.Retrieve(in);
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    return ok;
}

struct ArrayCase
{
    const char* name;
    bool binary;
    bool compress;
    int keyVersion;
};

TEST_F(CurveRetrieveTest, WrittenKeyArraysReadBackExactly)
{
    const ArrayCase cases[] = {
        {"text 4008", false, false, 4008},
        {"binary 4008", true, false, 4008},
        {"binary 4007", true, false, 4007},
        {"compressed binary 4008", true, true, 4008},
    };
    // One written curve serves every case, and each case overwrites arrays.fbx.
    KFCurve* written = MixedCurve();
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteCurveFile(folder, "arrays.fbx", c.binary, c.compress, [&](FbxFieldIO& io) {
            FbxCurveFieldWriter out(io);
            written->StoreToFile(out, false, false, c.keyVersion);
        });
        KFCurve* read = KFCurve::Create();
        FbxStatus status;
        ASSERT_TRUE(ReadCurveFile(path, *read, status)) << status.GetMessage().Buffer();
        ExpectSameCurve(*written, *read);
        // Keys span 0 to 3 seconds, which is frames 0 to 90, so frames -10 to -1 test Mirror
        // pre-extrapolation and frames 91 to 109 test KeepSlope post-extrapolation.
        for (int t = -10; t < 110; ++t) {
            FbxTime time(t * kSecond / 30);
            // Exact equality holds because the keys were compared bit for bit just before.
            EXPECT_EQ(read->Evaluate(time), written->Evaluate(time)) << t;
        }
        KFCurve::Destroy(read);
    }
    KFCurve::Destroy(written);
}

// The per-key list keeps times, values and interpolations; tangents come
// back in the list's own forms, so the curve keeps its shape.
TEST_F(CurveRetrieveTest, WrittenOldKeyListsKeepTheCurve)
{
    KFCurve* written = MixedCurve();
    // These lists have no letter for a time-independent auto tangent.
    written->KeySetTangentMode(4, KFCurveFlag::TangeantAuto, true);
    // Key versions 4004 and 4005 store the old per-key list, each tried as text and binary.
    for (int version : {4004, 4005}) {
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (binary ? " binary" : " text"));
            std::string path = WriteCurveFile(folder, "list.fbx", binary, false, [&](FbxFieldIO& io) {
                FbxCurveFieldWriter out(io);
                written->StoreToFile(out, false, false, version);
            });
            KFCurve* read = KFCurve::Create();
            FbxStatus status;
            ASSERT_TRUE(ReadCurveFile(path, *read, status)) << status.GetMessage().Buffer();
            // Only times, values, interpolations and constant modes are compared per key, because
            // tangents come back in the list's own forms.
            ASSERT_EQ(read->KeyGetCount(), written->KeyGetCount());
            for (int i = 0; i < written->KeyGetCount(); ++i) {
                EXPECT_EQ(read->KeyGetTime(i).Get(), written->KeyGetTime(i).Get()) << i;
                EXPECT_EQ(read->KeyGetValue(i), written->KeyGetValue(i)) << i;
                EXPECT_EQ(read->KeyGetInterpolation(i), written->KeyGetInterpolation(i)) << i;
                EXPECT_EQ(read->KeyGetConstantMode(i), written->KeyGetConstantMode(i)) << i;
            }
            EXPECT_EQ(read->GetPreExtrapolation(), KFCurveExtrapolation::Mirror);
            EXPECT_EQ(read->GetPreExtrapolationCount(), 2);
            // Evaluating over the same span as above with a 1e-4 tolerance shows that the
            // reconverted tangents keep the curve's shape.
            for (int t = -10; t < 110; ++t) {
                FbxTime time(t * kSecond / 30);
                EXPECT_NEAR(read->Evaluate(time), written->Evaluate(time), 1e-4) << t;
            }
            KFCurve::Destroy(read);
        }
    }
    KFCurve::Destroy(written);
}

// Key index's flag word and data words 0 and 1 as floats.
void ExpectKey(KFCurve& curve, int index, uint32_t flags, float word0, float word1)
{
    // Failures are labelled with the key index; a failed ASSERT returns from this helper only.
    SCOPED_TRACE(index);
    ASSERT_LT(index, curve.KeyGetCount());
    const KFCurveKey key = curve.KeyGet(index);
    EXPECT_EQ(key.mFlags, flags);
    EXPECT_EQ(key.GetWordFloat(0), word0);
    EXPECT_EQ(key.GetWordFloat(1), word1);
}

using F = KFCurveFlag;

struct BodyCase
{
    // name labels failures, body is the text between the block's braces, and keys is the key count
    // Retrieve must leave.
    const char* name;
    const char* body;
    int keys;
    // Checks on the curve read.
    void (*check)(KFCurve& curve);
};

// HandWrittenBodies reads each body into a curve preset with post Repetition and a count of 9,
// which the first row relies on to show that a Default-only body keeps them.
const BodyCase kBodies[] = {
    {"a default alone leaves keys and extrapolation", "Default: 2.5", 0,
     [](KFCurve& c) {
         EXPECT_EQ(c.GetDefaultValue(), 2.5f);
         EXPECT_EQ(c.GetPostExtrapolation(), KFCurveExtrapolation::Repetition);
         EXPECT_EQ(c.GetPostExtrapolationCount(), 9);
     }},
    {"double values are taken",
     "Default: 0\nKeyVer: 4008\nKeyTime: *2 {\na: 0,46186158000\n}\nKeyValueDouble: *2 {\na: 0.5,-2.25\n}\n"
     "KeyAttrFlags: *1 {\na: 8456\n}\nKeyAttrDataFloat: *4 {\na: 0,0,218434821,0\n}\nKeyAttrRefCount: *1 {\na: 2\n}",
     2,
     [](KFCurve& c) {
         // KeyValueDouble stands in for KeyValueFloat, and 0.5 and -2.25 are exact in a float, so
         // plain equality holds.
         EXPECT_EQ(c.KeyGetValue(0), 0.5f);
         EXPECT_EQ(c.KeyGetValue(1), -2.25f);
     }},
    {"integer data words hold weights",
     "Default: 0\nKeyVer: 4008\nKeyTime: *1 {\na: 0\n}\nKeyValueFloat: *1 {\na: 1\n}\n"
     "KeyAttrFlags: *1 {\na: 1032\n}\nKeyAttrDataFloat: *4 {\na: 0,0,218434821,0\n}\nKeyAttrRefCount: *1 {\na: 1\n}",
     1,
     [](KFCurve& c) {
         KFCurveKey k = c.KeyGet(0);
         EXPECT_EQ(k.GetWordFloat(0), 0.0f);
         EXPECT_EQ(k.GetWordFloat(1), 0.0f);
         // Words 0 and 1 read as zero slopes, while the integer data word gives both stored
         // weights back as 3333.
         EXPECT_EQ(k.GetRightWeightStored(), 3333);
         EXPECT_EQ(k.GetNextLeftWeightStored(), 3333);
         EXPECT_EQ(k.mWords[3], 0u);
     }},
    {"a lower-case extrapolation letter is mode 0",
     "Default: 0\nKeyVer: 4008\nKeyTime: *1 {\na: 0\n}\nKeyValueFloat: *1 {\na: 1\n}\n"
     "Pre-Extrapolation:  {\nType: c\nRepetition: 4\n}\nPost-Extrapolation:  {\nType: M\n}",
     1,
     [](KFCurve& c) {
         // Type c is lower case and so maps to mode 0 while keeping Repetition 4;
         // Post-Extrapolation has Type M, Mirror, but no Repetition field, so its count is 0.
         EXPECT_EQ(c.GetPreExtrapolation(), 0);
         EXPECT_EQ(c.GetPreExtrapolationCount(), 4);
         EXPECT_EQ(c.GetPostExtrapolation(), KFCurveExtrapolation::Mirror);
         EXPECT_EQ(c.GetPostExtrapolationCount(), 0);
     }},
    {"an old list drops a key that does not move on in time",
     "Default: 3\nKeyVer: 4005\nKeyCount: 3\nKey: 0,1,L,0,2,L,1000,3,L", 2,
     [](KFCurve& c) {
         // The second key repeats time 0 and is dropped, so the key at 1000 with value 3 becomes
         // index 1 and the Default of 3 is untouched.
         EXPECT_EQ(c.KeyGetTime(1).Get(), 1000);
         EXPECT_EQ(c.KeyGetValue(1), 3.0f);
         EXPECT_EQ(c.GetDefaultValue(), 3.0f);
     }},
    {"unknown letters drop their keys and keep the default",
     "Default: 3\nKeyVer: 4005\nKeyCount: 2\nKey: 0,1,X,10,2,U,s,1,2,n", 1,
     [](KFCurve& c) {
         // The key with X is dropped, leaving the user key at time 10 as index 0.
         EXPECT_EQ(c.KeyGetTime(0).Get(), 10);
         EXPECT_EQ(c.KeyGetTangentMode(0), 0x400);
         EXPECT_EQ(c.GetDefaultValue(), 3.0f);
     }},
    {"short arrays: values read 0, keys past the runs take the default attribute",
     "Default: 0\nKeyVer: 4008\nKeyTime: *3 {\na: 0,10,20\n}\nKeyValueFloat: *1 {\na: 5\n}\n"
     "KeyAttrFlags: *2 {\na: 4,2\n}\nKeyAttrDataFloat: *3 {\na: 1,2,3\n}\nKeyAttrRefCount: *2 {\na: 1,0\n}",
     3,
     [](KFCurve& c) {
         // KeyValueFloat holds one entry for three keys, so keys 1 and 2 read 0. The first run
         // covers key 0 only, and the second run counts 0 keys, so keys 1 and 2 take the default
         // attribute, cubic with an auto tangent.
         EXPECT_EQ(c.KeyGetValue(0), 5.0f);
         EXPECT_EQ(c.KeyGetValue(2), 0.0f);
         EXPECT_EQ(c.KeyGetInterpolation(0), KFCurveFlag::Linear);
         EXPECT_EQ(c.KeyGetInterpolation(1), KFCurveFlag::Cubic);
         EXPECT_EQ(c.KeyGetTangentMode(2), KFCurveFlag::TangeantAuto);
     }},
    {"runs longer than the keys stop at the last key",
     "Default: 0\nKeyVer: 4008\nKeyTime: *2 {\na: 0,10\n}\nKeyValueFloat: *2 {\na: 1,2\n}\n"
     "KeyAttrFlags: *3 {\na: 4,2,2\n}\nKeyAttrDataFloat: *12 {\na: 0,0,0,0,0,0,0,0,0,0,0,0\n}\n"
     "KeyAttrRefCount: *3 {\na: 4000000000,7,7\n}",
     2,
     [](KFCurve& c) {
         // A run count of 4000000000 is beyond a signed 32-bit int, yet the run simply covers both
         // keys and stops there.
         EXPECT_EQ(c.KeyGetInterpolation(0), KFCurveFlag::Linear);
         EXPECT_EQ(c.KeyGetInterpolation(1), KFCurveFlag::Linear);
     }},
    {"the oldest cubic letters name their tangents; a B key's slopes turn into derivatives",
     "Default: 0\nKeyVer: 4005\nKeyCount: 4\n"
     "Key: 0,1,T,0.5,0.25,-0.5,46186158000,2,R,s,1.5,92372316000,3,B,b,0.25,-0.75,138558474000,4,H,A",
     4,
     [](KFCurve& c) {
         // Key 0 is T with three numbers; key 1 is R, s with 1.5; key 2 is B, b with 0.25 and
         // -0.75; key 3 is H, A.
         for (int k = 0; k < 4; ++k) EXPECT_EQ(c.KeyGetInterpolation(k), KFCurveFlag::Cubic) << k;
         EXPECT_EQ(c.KeyGetTangentMode(0), KFCurveFlag::TangeantTCB);
         const KFCurveKey tcb = c.KeyGet(0);
         EXPECT_EQ(tcb.GetWordFloat(0), 0.5f);
         EXPECT_EQ(tcb.GetWordFloat(1), 0.25f);
         EXPECT_EQ(tcb.GetWordFloat(2), -0.5f);
         // A user key after a TCB key: its one slope, and the next key's
         // first double as its next-left slope.
         EXPECT_EQ(c.KeyGetTangentMode(1), KFCurveFlag::TangeantUser);
         EXPECT_EQ(c.KeyGet(1).GetWordFloat(0), 1.5f);
         EXPECT_EQ(c.KeyGet(1).GetWordFloat(1), 0.25f);
         // The B key's handle value becomes 3 x (handle - value) / dt; the
         // next key is no B key, so its next-left slope is 0.
         EXPECT_EQ(c.KeyGetTangentMode(2), KFCurveFlag::TangeantUserBreak);
         // Key 2 has value 3 at 2 seconds and the next key is 1 second later, so 3 × (-0.75 - 3) /
         // 1 = -11.25.
         EXPECT_FLOAT_EQ(c.KeyGet(2).GetWordFloat(0), -11.25f);
         EXPECT_EQ(c.KeyGet(2).GetWordFloat(1), 0.0f);
         EXPECT_EQ(c.KeyGetTangentMode(3), KFCurveFlag::TangeantAuto);
     }},
    {"a key count the list cannot fill grows nothing",
     "Default: 0\nKeyVer: 4005\nKeyCount: 2000000000\nKey: 0,1,L", 1,
     [](KFCurve& c) { EXPECT_LT(c.GetCapacity(), 100000); }},
    {"a body without key times has no keys", "Default: 1\nKeyVer: 4008\nKeyValueFloat: *1 {\na: 5\n}", 0,
     [](KFCurve&) {}},
    // The tangent letters of cubic keys in the old per-key list: what each
    // letter makes of the key, what it reads after itself and what it does
    // to the key before, by key version.
    {"A after a linear key before 4004 leaves a right auto of -100",
     "Default: 0\nKeyVer: 4003\nKeyCount: 2\nKey: 0,1,L,1000,2,U,a", 2,
     [](KFCurve& c) { ExpectKey(c, 1, F::Cubic | F::TangeantAuto, -100.0f, 0.0f); }},
    {"A after a cubic user key before 4004 flattens that key's next-left slope",
     "Default: 0\nKeyVer: 4003\nKeyCount: 2\nKey: 0,1,U,s,0.5,0.75,n,1000,2,U,A", 2,
     [](KFCurve& c) {
         ExpectKey(c, 0, F::Cubic | F::TangeantUser, 0.5f, 0.0f);
         ExpectKey(c, 1, F::Cubic | F::TangeantAuto, 0.0f, 0.0f);
     }},
    {"A in 4000 reads its next-left auto", "Default: 0\nKeyVer: 4000\nKeyCount: 2\nKey: 0,1,L,1000,2,U,a,0.25", 2,
     [](KFCurve& c) { ExpectKey(c, 1, F::Cubic | F::TangeantAuto, -100.0f, 0.25f); }},
    {"A from 4005 reads a clamp letter and drops the previous key's next-left weight",
     "Default: 0\nKeyVer: 4006\nKeyCount: 2\nKey: 0,1,U,s,0.5,0.75,l,0.4,1000,2,U,a,b", 2,
     [](KFCurve& c) {
         // Key 0's next-left weight 0.4 (3999) is weighted until key 1's
         // auto tangent sets it back to 3333, unweighted.
         ExpectKey(c, 0, F::Cubic | F::TangeantUser, 0.5f, 0.75f);
         EXPECT_EQ(c.KeyGet(0).GetNextLeftWeightStored(), 3333);
         ExpectKey(c, 1, F::Cubic | F::TangeantAuto | 0x3000u, 0.0f, 0.0f);
     }},
    {"D takes a next-left auto, both weights and a clamp",
     "Default: 0\nKeyVer: 4006\nKeyCount: 2\nKey: 0,1,L,1000,2,U,D,0.5,a,0.2,0.6,c", 2,
     [](KFCurve& c) {
         // D's 0.5 lands in word 1, while the right and next-left weights are stored as 1999 and
         // 5999.
         ExpectKey(c, 1, F::Cubic | F::TangeantAuto | F::GenericClamp | F::WeightedMask, 0.0f, 0.5f);
         EXPECT_EQ(c.KeyGet(1).GetRightWeightStored(), 1999);
         EXPECT_EQ(c.KeyGet(1).GetNextLeftWeightStored(), 5999);
     }},
    {"D before 4002 reads no weight letter after a key that was not B",
     "Default: 0\nKeyVer: 4001\nKeyCount: 3\nKey: 0,1,L,1000,2,U,d,0.5,2000,3,L", 3,
     [](KFCurve& c) {
         EXPECT_EQ(c.KeyGetTangentMode(1), static_cast<int>(F::TangeantAuto));
         EXPECT_EQ(c.KeyGetTime(2).Get(), 2000);
         EXPECT_EQ(c.KeyGetValue(2), 3.0f);
         EXPECT_EQ(c.KeyGetInterpolation(2), static_cast<int>(F::Linear));
     }},
    {"P stays auto while its left and right autos agree, else breaks",
     "Default: 0\nKeyVer: 4005\nKeyCount: 3\nKey: 0,1,U,p,0,0.25,n,c,1000,2,U,P,-0.25,0,n,n,2000,3,U,p,0.5,0,n,n", 3,
     [](KFCurve& c) {
         // Key 1: left auto 0.25 (key 0's next-left) and right auto -0.25
         // sum to 0. Key 2: 0 and 0.5 do not.
         ExpectKey(c, 0, F::Cubic | F::TangeantAuto | F::GenericClamp, 0.0f, 0.25f);
         ExpectKey(c, 1, F::Cubic | F::TangeantAuto, -0.25f, 0.0f);
         // Key 2's right 0.5 does not cancel key 1's next-left 0, so key 2 becomes auto with
         // break.
         ExpectKey(c, 2, F::Cubic | F::TangeantAutoBreak, 0.5f, 0.0f);
     }},
    {"Q is auto with break, with a right weight and a time-independent clamp",
     "Default: 0\nKeyVer: 4006\nKeyCount: 1\nKey: 0,1,U,Q,0.5,-0.5,r,0.3,i", 1,
     [](KFCurve& c) {
         ExpectKey(c, 0, F::Cubic | F::TangeantAutoBreak | F::GenericTimeIndependent | F::WeightedRight, 0.5f,
                   -0.5f);
         EXPECT_EQ(c.KeyGet(0).GetRightWeightStored(), 2999);
     }},
    {"in 4005 the clamp letter i is unknown and drops the key",
     "Default: 0\nKeyVer: 4005\nKeyCount: 2\nKey: 0,1,U,q,0.5,-0.5,n,i,1000,2,L", 1,
     [](KFCurve& c) { EXPECT_EQ(c.KeyGetTime(0).Get(), 1000); }},
    {"S is user and B user with break, each with two slopes",
     "Default: 0\nKeyVer: 4006\nKeyCount: 2\nKey: 0,1,U,S,0.5,0.75,n,1000,2,U,b,-1,2,n", 2,
     [](KFCurve& c) {
         ExpectKey(c, 0, F::Cubic | F::TangeantUser, 0.5f, 0.75f);
         ExpectKey(c, 1, F::Cubic | F::TangeantUserBreak, -1.0f, 2.0f);
     }},
    {"S before 4000 hands its right slope to a cubic auto key before it",
     "Default: 0\nKeyVer: 3000\nKeyCount: 2\nKey: 0,1,U,a,1000,2,U,s,0.5,0.75", 2,
     [](KFCurve& c) { EXPECT_EQ(c.KeyGet(0).GetWordFloat(1), 0.5f); }},
    {"T is TCB with tension, continuity and bias", "Default: 0\nKeyVer: 4006\nKeyCount: 1\nKey: 0,1,U,T,0.25,-0.5,0.75",
     1,
     [](KFCurve& c) {
         ExpectKey(c, 0, F::Cubic | F::TangeantTCB, 0.25f, -0.5f);
         EXPECT_EQ(c.KeyGet(0).GetWordFloat(2), 0.75f);
     }},
    {"an unknown tangent letter drops its key", "Default: 0\nKeyVer: 4006\nKeyCount: 2\nKey: 0,1,U,x,1000,2,L", 1,
     [](KFCurve& c) {
         EXPECT_EQ(c.KeyGetTime(0).Get(), 1000);
         EXPECT_EQ(c.KeyGetValue(0), 2.0f);
     }},
};

TEST_F(CurveRetrieveTest, HandWrittenBodies)
{
    // Attribute pool usage taken once before the loop, so each case must return the pool to this
    // count after its curve is destroyed.
    const int64_t attrsBefore = KFCurveGetAttrPool()->GetInUseCount();
    for (const BodyCase& c : kBodies) {
        SCOPED_TRACE(c.name);
        KFCurve* curve = KFCurve::Create();
        // Preset extrapolation lets the first row show that a body without extrapolation fields
        // keeps what the curve had.
        curve->SetPostExtrapolation(KFCurveExtrapolation::Repetition);
        curve->SetPostExtrapolationCount(9);
        FbxStatus status;
        ASSERT_TRUE(ReadCurveFile(TextCurveFile(folder, c.body), *curve, status)) << status.GetMessage().Buffer();
        ASSERT_EQ(curve->KeyGetCount(), c.keys);
        c.check(*curve);
        // Evaluating from tick -5 to 39 touches every key these bodies place, so a badly read key
        // is exercised under the sanitizer.
        for (int t = -5; t < 40; ++t) curve->Evaluate(FbxTime(t));
        KFCurve::Destroy(curve);
        // Attributes the file described but no key took went back.
        EXPECT_EQ(KFCurveGetAttrPool()->GetInUseCount(), attrsBefore);
    }
}

// Counts each notification through the int that data points to.
void CountCalls(KFCurve*, KFCurveChangeRecord*, void* data)
{
    ++*static_cast<int*>(data);
}

TEST_F(CurveRetrieveTest, AReadRunsNoCallbacksAndLeavesNoChange)
{
    KFCurve* written = MixedCurve();
    std::string path = WriteCurveFile(folder, "calls.fbx", true, false, [&](FbxFieldIO& io) {
        FbxCurveFieldWriter out(io);
        written->StoreToFile(out);
    });
    // The target already holds MixedCurve's keys, and reading over them with a callback registered
    // must call it 0 times.
    KFCurve* curve = MixedCurve();
    int calls = 0;
    curve->CallbackRegister(&CountCalls, &calls);
    FbxStatus status;
    ASSERT_TRUE(ReadCurveFile(path, *curve, status));
    EXPECT_EQ(calls, 0);
    // Outside a block again: the next edit notifies at once.
    curve->KeySetValue(0, 9.0f);
    EXPECT_EQ(calls, 1);
    curve->CallbackUnregister(&CountCalls, &calls);
    KFCurve::Destroy(curve);
    KFCurve::Destroy(written);
}

TEST_F(CurveRetrieveTest, CreateFormsNeedADefaultField)
{
    // The body lacks a Default field.
    std::string path = TextCurveFile(folder, "KeyVer: 4008");
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    ASSERT_TRUE(io.ProjectOpen(path.c_str()));
    ASSERT_TRUE(io.FieldReadBegin("AnimationCurve"));
    ASSERT_TRUE(io.FieldReadBlockBegin());
    FbxCurveFieldReader in(io);
    // CreateFromFile and CreateOrRetrieve both give null, Retrieve gives false, and MixedCurve's
    // 10 keys stay as they were.
    EXPECT_EQ(KFCurve::CreateFromFile(in), nullptr);
    KFCurve* curve = MixedCurve();
    EXPECT_EQ(KFCurve::CreateOrRetrieve(in, curve), nullptr);
    EXPECT_FALSE(curve->Retrieve(in));
    EXPECT_EQ(curve->KeyGetCount(), 10);
    KFCurve::Destroy(curve);

    std::string second = TextCurveFile(folder, "Default: 4");
    FbxFieldIO io2(&status);
    io2.SetFbx7Mode(true);
    ASSERT_TRUE(io2.ProjectOpen(second.c_str()));
    ASSERT_TRUE(io2.FieldReadBegin("AnimationCurve"));
    ASSERT_TRUE(io2.FieldReadBlockBegin());
    FbxCurveFieldReader in2(io2);
    // With only Default: 4 present, CreateFromFile makes a curve whose default is 4.
    KFCurve* made = KFCurve::CreateFromFile(in2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDefaultValue(), 4.0f);
    KFCurve::Destroy(made);
}

// Every truncation and every flipped byte of a small written file either
// fails to open with a corruption code or reads curves that can be used.
TEST_F(CurveRetrieveTest, DamagedCurveFilesFailCleanly)
{
    KFCurve* written = MixedCurve();
    // Mode 0 is text, 1 is binary and 2 is compressed binary.
    for (int mode = 0; mode < 3; ++mode) {
        bool binary = mode > 0;
        SCOPED_TRACE(mode);
        // Writes a 4008 curve, closes that field, then opens a second "AnimationCurve" field
        // holding a 4005 list; WriteCurveFile closes the second field.
        std::string path = WriteCurveFile(folder, "good.fbx", binary, mode == 2, [&](FbxFieldIO& io) {
            FbxCurveFieldWriter out(io);
            written->StoreToFile(out, false, false, 4008);
            io.FieldWriteBlockEnd();
            io.FieldWriteEnd();
            io.FieldWriteBegin("AnimationCurve");
            io.FieldWriteBlockBegin();
            written->StoreToFile(out, false, false, 4005);
        });
        const std::string good = ReadWholeFile(path);
        // A failed open must report one of three codes. Otherwise every top-level "AnimationCurve"
        // field is read, Retrieve's result is ignored, and the curve is evaluated and destroyed.
        auto tryRead = [&](const std::string& bytes, size_t at) {
            ReadMemoryStream stream(bytes);
            FbxStatus status;
            FbxFieldIO io(&status);
            io.SetFbx7Mode(true);
            if (!io.ProjectOpenOnStream(&stream, nullptr)) {
                // Corrupted, or a head or version that is not ours.
                int code = status.GetCode();
                EXPECT_TRUE(code == FbxStatusInvalidFile || code == FbxStatusUnknownError ||
                            code == FbxStatusUnsupportedFileVersion)
                    << at << " " << code;
                return;
            }
            while (io.FieldReadBegin("AnimationCurve")) {
                if (io.FieldReadBlockBegin()) {
                    FbxCurveFieldReader in(io);
                    KFCurve* curve = KFCurve::Create();
                    curve->Retrieve(in);
                    for (int t = -3; t < 100; t += 7) curve->Evaluate(FbxTime(t * kSecond / 30));
                    KFCurve::Destroy(curve);
                    // The block is closed only when it was opened, but the field is always closed
                    // so the loop can go on to the next field.
                    io.FieldReadBlockEnd();
                }
                io.FieldReadEnd();
            }
        };
        // Every prefix is tried, from 0 bytes up to one byte short of the whole file.
        for (size_t at = 0; at < good.size(); ++at) tryRead(good.substr(0, at), at);
        for (size_t at = 0; at < good.size(); ++at) {
            std::string bytes = good;
            // XOR with 0x5A changes one byte at a time, always to a different value.
            bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
            tryRead(bytes, at);
        }
    }
    KFCurve::Destroy(written);
}

// A converter-like scene written by the FBX 7 writer: every
// "AnimationCurve" object read back through the curve class equals the
// curve of that id.
class CurveRetrieveSceneTest : public FbxIOManagerTest
{
};

TEST_F(CurveRetrieveSceneTest, CurvesOfAWrittenSceneReadBackExactly)
{
    // The writer takes the exporter object and the IO settings created here.
    FbxObject* exporter = FbxIOBase::Create(manager, "Exporter");
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    FbxScene* scene = FbxScene::Create(manager, "");
    fbx7_test_scenes::ConverterLikeScene made = fbx7_test_scenes::MakeConverterLikeScene(scene, 3, 12, 1);
    fbx7_test_scenes::AddBoneAnimation(scene, made, "motion", 40);
    // Curves keyed by unique id, so each curve read from the file can be matched to the curve
    // written under that id.
    std::map<long long, FbxAnimCurve*> curves;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimCurve>(); ++i) {
        FbxAnimCurve* curve = scene->GetSrcObject<FbxAnimCurve>(i);
        curves[static_cast<long long>(curve->GetUniqueID())] = curve;
    }
    ASSERT_EQ(curves.size(), 18u);
    // One curve with every kind of key and extrapolation.
    KFCurve* mixed = MixedCurve();
    // The map is ordered, so the curve with the smallest id gets MixedCurve's keys and a pre
    // Repetition of 3.
    FbxAnimCurve* first = curves.begin()->second;
    first->GetKFCurve()->CopyFrom(*mixed);
    first->SetPreExtrapolation(KFCurveExtrapolation::Repetition);
    first->SetPreExtrapolationCount(3);
    KFCurve::Destroy(mixed);

    for (int subFormat : {0, 1}) {
        SCOPED_TRACE(subFormat == 0 ? "binary" : "text");
        // Subformat 0 writes binary and 1 writes text, as the trace names them.
        Fbx7Writer* writer = static_cast<Fbx7Writer*>(Fbx7WriterCreate(*manager, exporter, subFormat, 0));
        writer->SetIOSettings(settings);
        MemoryStream out;
        ASSERT_TRUE(writer->FileCreateOnStream(&out, nullptr));
        ASSERT_TRUE(writer->Write(scene));
        writer->FileClose();
        delete writer;

        ReadMemoryStream in(out.Bytes());
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        ASSERT_TRUE(io.ProjectOpenOnStream(&in, nullptr)) << status.GetMessage().Buffer();
        ASSERT_TRUE(io.FieldReadBegin("Objects"));
        ASSERT_TRUE(io.FieldReadBlockBegin());
        size_t found = 0;
        while (io.FieldReadBegin("AnimationCurve")) {
            // The field's first value is read as the curve's id before its block is entered.
            long long id = io.FieldReadLL();
            ASSERT_TRUE(io.FieldReadBlockBegin());
            FbxCurveFieldReader reader(io);
            FbxAnimCurve* read = FbxAnimCurve::Create(manager, "");
            ASSERT_TRUE(read->Retrieve(reader));
            io.FieldReadBlockEnd();
            io.FieldReadEnd();
            auto original = curves.find(id);
            ASSERT_NE(original, curves.end()) << id;
            ++found;
            // Values are compared exactly only for binary; text values are allowed the printing
            // tolerance.
            ExpectSameCurve(*original->second->GetKFCurve(), *read->GetKFCurve(), subFormat == 0);
            EXPECT_EQ(read->GetPreExtrapolation(), original->second->GetPreExtrapolation());
            EXPECT_EQ(read->GetPreExtrapolationCount(), original->second->GetPreExtrapolationCount());
            EXPECT_EQ(read->GetPostExtrapolation(), original->second->GetPostExtrapolation());
            read->Destroy();
        }
        // Every written curve, all 18, must be found once per format.
        EXPECT_EQ(found, curves.size());
    }
}

} // namespace curve_retrieve_test
