// Encrypted binary files: the cipher layer block by block, the password
// field, and whole files written and read back through the field layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxBlockCipher.h"
#include "fbx/io/FbxEncryptedStream.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxFieldStream.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/io/FbxPasswordScramble.h"
#include "tests/fbx/io/Fbx7TestScenes.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace encrypted_file_test {

using VELDRUN::Testing::TestFolder;

// Sixteen bytes, like each cipher block checked below. One key is used both to write through
// FbxEncryptedStream and to decipher with FbxBlockCipher directly.
const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Given to the writers so each write stamps the same time, which lets files written separately
// compare equal.
void FixedClock(FbxLocalTime& time)
{
    time = FbxLocalTime();
    time.mYear = 2025;
    time.mMonth = 3;
    time.mDay = 4;
    time.mHour = 5;
    time.mMinute = 6;
    time.mSecond = 7;
    time.mMillisecond = 8;
}

// A document with nested blocks, every value kind and arrays large enough to
// be deflated, spread over many cipher blocks.
void WriteDocument(FbxFieldIO& io, const char* password)
{
    io.WriteHeader();
    io.WriteHeaderExtensionBlock(nullptr);
    io.BeginSection();
    io.FieldWriteObjectBegin("Model", "Model::Cube", "Mesh");
    io.FieldWriteNamedI("Version", 232);
    io.FieldWriteBegin("P");
    io.FieldWriteS("Lcl Translation");
    io.FieldWriteD(0.375);
    io.FieldWriteF(0.1f);
    io.FieldWriteLL(-1234567890123LL);
    io.FieldWriteC('x');
    io.FieldWriteB(true);
    io.FieldWriteEnd();
    const unsigned char raw[] = {0, 1, 2, 250, 251, 0, 7};
    io.FieldWriteNamedR("Raw", raw, sizeof raw);
    std::vector<double> vertices;
    for (int i = 0; i < 1500; ++i) vertices.push_back(i * 0.25 - 7.0);
    io.FieldWriteBegin("Vertices");
    io.FieldWriteArrayD(500, vertices.data(), 3);
    io.FieldWriteEnd();
    std::vector<int> indexes;
    // Every fifth index is negated and lowered by one, so 4 becomes -5 and 9 becomes -10.
    for (int i = 0; i < 37; ++i) indexes.push_back(i % 5 == 4 ? -i - 1 : i);
    io.FieldWriteBegin("PolygonVertexIndex");
    io.FieldWriteArrayI(static_cast<int>(indexes.size()), indexes.data());
    io.FieldWriteEnd();
    io.FieldWriteObjectEnd();
    // The password is set after the object block, so the "After" field follows it. ReadFile
    // detects a password by the NodeId field it adds.
    if (password) io.SetPassword(password);
    io.FieldWriteNamedS("After", "the password field");
}

// Writes the document as an FBX 7 file with compressed arrays and the fixed clock, then returns
// the bytes on disk. The checks are EXPECT, so a failed write still returns whatever was written.
std::string WriteFile(const std::string& path, bool encrypted, const char* password = nullptr)
{
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    io.SetCompressArrays(true);
    io.SetClock(&FixedClock);
    EXPECT_TRUE(io.ProjectCreate(path.c_str(), nullptr, 7400, true, encrypted)) << status.GetMessage().Buffer();
    WriteDocument(io, password);
    EXPECT_TRUE(io.CloseFile()) << status.GetMessage().Buffer();
    EXPECT_EQ(status.GetCode(), 0) << status.GetMessage().Buffer();
    return ReadWholeFile(path);
}

// Two lowercase digits per byte, high half first: 171 gives "ab".
std::string Hex(const void* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[b[i] >> 4];
        text += kDigits[b[i] & 15];
    }
    return text;
}

// Every field of the current block with its values, in file order; the
// encryption marker and the password field are left to the callers.
void DumpBlock(FbxFieldIO& io, std::string& out, int depth)
{
    std::vector<std::string> names;
    for (int i = 0; i < io.FieldGetCount(); ++i) names.push_back(io.FieldGetName(i));
    for (size_t i = 0; i < names.size(); ++i) {
        int occurrence = 0;
        // Counts earlier fields of the same name, including skipped ones, so each repeat opens its
        // own instance: the third "P" gets occurrence 2.
        for (size_t k = 0; k < i; ++k) occurrence += names[k] == names[i];
        // The encryption marker and the password field exist only in some files; leaving them out
        // lets dumps of plain and encrypted files be compared.
        if (names[i] == "EncryptionType" || names[i] == "NodeId") continue;
        // A field that cannot be opened is written as "<missing name>" so the loss shows up in the
        // comparison.
        if (!io.FieldReadBegin(names[i].c_str(), occurrence)) {
            out += "<missing " + names[i] + ">";
            continue;
        }
        out += std::string(static_cast<size_t>(depth), ' ') + names[i] + ":";
        while (io.FieldReadGetCount() > 0) {
            char type = io.FieldReadGetType();
            out += std::string(" ") + type + "=";
            int count = 0;
            switch (type) {
            case 'S':
                out += io.FieldReadS();
                break;
            case 'R': {
                int size = 0;
                const void* bytes = io.FieldReadR(&size);
                out += Hex(bytes, static_cast<size_t>(size));
                break;
            }
            // Floats go through the double reader too, and both are compared by their exact bytes
            // rather than by printed text.
            case 'D':
            case 'F': {
                double value = io.FieldReadD();
                out += Hex(&value, sizeof value);
                break;
            }
            case 'd': {
                const double* values = io.FieldReadArrayD(count);
                out += Hex(values, sizeof(double) * static_cast<size_t>(count));
                break;
            }
            case 'i': {
                const int* values = io.FieldReadArrayI(count);
                out += Hex(values, sizeof(int) * static_cast<size_t>(count));
                break;
            }
            // Any other type code is read as a 64-bit integer and printed in decimal.
            default:
                out += std::to_string(io.FieldReadLL());
                break;
            }
        }
        out += "\n";
        // Nested blocks are dumped one space deeper, then closed before the field is.
        if (io.FieldReadIsBlock() && io.FieldReadBlockBegin()) {
            DumpBlock(io, out, depth + 1);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    }
}

// What ReadFile learned. encryptionType stays -1 when the header extension or its EncryptionType
// field is absent.
struct ReadBack
{
    bool opened = false;
    int code = 0;
    std::string message;
    std::string content;
    int encryptionType = -1;
    bool hasPasswordField = false;
};

ReadBack ReadFile(const std::string& path, bool checkCRC = true)
{
    ReadBack r;
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    r.opened = io.ProjectOpen(path.c_str(), nullptr, checkCRC);
    r.code = status.GetCode();
    r.message = status.GetMessage().Buffer();
    if (!r.opened) {
        // Nothing of a refused file stays readable.
        EXPECT_EQ(io.FieldGetCount(), 0) << path;
        EXPECT_EQ(io.GetSectionCount(), 0) << path;
        EXPECT_FALSE(io.FieldReadBegin("Model")) << path;
        return r;
    }
    r.hasPasswordField = io.FieldGetInstanceCount("NodeId") > 0;
    if (io.FieldReadBegin("FBXHeaderExtension") && io.FieldReadBlockBegin()) {
        r.encryptionType = io.FieldReadNamedI("EncryptionType", -1);
        io.FieldReadBlockEnd();
        io.FieldReadEnd();
    }
    // Reading the header extension moved the position, so it is reset before DumpBlock walks the
    // top level from its first field.
    io.FieldReadResetPosition();
    DumpBlock(io, r.content, 0);
    return r;
}

// ---------------------------------------------------------------- cipher layer

TEST(EncryptedStream, BlocksAreEncipheredOneByOneAndReadBackWhole)
{
    TestFolder folder;
    const std::string path = folder.File("layer.bin");
    // Seven clear bytes go to the inner stream before the layer wraps it. The layer reports
    // positions from there on, so the offsets below add kClear.
    const size_t kClear = 7;
    std::string plain;
    {
        auto* inner = new FbxFieldStream();
        ASSERT_TRUE(inner->Open(path.c_str(), FbxFile::eCreateReadWrite, true, 0));
        inner->Write("CLEAR!!", kClear);
        FbxEncryptedStream layer(kKey, kClear, inner, FbxFieldStream::eOpenWrite);
        ASSERT_TRUE(layer.IsCipherReady());
        EXPECT_EQ(layer.Tell(), static_cast<long long>(kClear));
        // Pieces of every size, some spanning blocks.
        unsigned seed = 7;
        while (plain.size() < 700) {
            // A fixed-seed linear congruential step keeps the piece lengths, 1 to 40, the same on
            // each run. Each piece repeats one letter picked by the length of the text so far.
            seed = seed * 1103515245u + 12345u;
            std::string piece(1 + (seed >> 16) % 40, static_cast<char>('a' + plain.size() % 26));
            EXPECT_EQ(layer.Write(piece.data(), piece.size()), piece.size());
            plain += piece;
        }
        // Patches: inside the held block, in a block long written, across two
        // old blocks, then back to the end.
        struct Patch
        {
            size_t at;
            const char* text;
        } patches[] = {{plain.size() - 3, "XYZ"}, {5, "first"}, {250, "straddles a boundary"}, {0, "@"}};
        for (const Patch& p : patches) {
            ASSERT_EQ(layer.Seek(static_cast<long long>(kClear + p.at), FbxFile::eBegin), 0);
            layer.Write(p.text, std::strlen(p.text));
            // The same patch is applied to plain, which stays the expected clear text.
            plain.replace(p.at, std::strlen(p.text), p.text);
        }
        ASSERT_EQ(layer.Seek(static_cast<long long>(kClear + plain.size()), FbxFile::eBegin), 0);
        layer.Write("END", 3);
        plain += "END";
        EXPECT_EQ(layer.GetError(), 0);
        EXPECT_TRUE(layer.Close());
    }
    const std::string file = ReadWholeFile(path);
    // Blocks round up: a 701-byte text needs 44 blocks, or 704 bytes, with the last three bytes
    // zero.
    const size_t blocks = (plain.size() + 15) / 16;
    ASSERT_EQ(file.size(), kClear + 16 * blocks);
    EXPECT_EQ(file.substr(0, kClear), "CLEAR!!");
    std::string padded = plain + std::string(16 * blocks - plain.size(), '\0');
    FbxBlockCipher cipher(kKey);
    for (size_t i = 0; i < blocks; ++i) {
        unsigned char out[16];
        // Each block deciphers on its own with just the key, so blocks do not depend on each
        // other.
        ASSERT_TRUE(cipher.Decipher(reinterpret_cast<const unsigned char*>(file.data() + kClear + 16 * i), out));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), padded.substr(16 * i, 16)) << "block " << i;
    }
    // A patched word does not show up in the file's bytes.
    EXPECT_EQ(file.find("first"), std::string::npos);

    // Opened through the layer: it stands at the start of the body.
    FbxEncryptedStream reader(kKey, kClear, new FbxFieldStream(), FbxFieldStream::eClosed);
    ASSERT_TRUE(reader.Open(path.c_str(), FbxFile::eReadOnly, true, 0));
    EXPECT_EQ(reader.Tell(), static_cast<long long>(kClear));
    std::string back(padded.size() + 100, '#');
    // The read stops at the last block present.
    EXPECT_EQ(reader.Read(back.data(), back.size()), padded.size());
    back.resize(padded.size());
    EXPECT_EQ(back, padded);
    // A line read stops after its line feed.
    ASSERT_EQ(reader.Seek(static_cast<long long>(kClear + 1), FbxFile::eBegin), 0);
    char line[8];
    // No line feed occurs in the text, so the read stops when the 8-byte buffer holds seven
    // characters and its terminator.
    ASSERT_NE(reader.ReadString(line, sizeof line, false), nullptr);
    EXPECT_EQ(std::string(line), plain.substr(1, 7));
    // A zero-size buffer yields null.
    EXPECT_EQ(reader.ReadString(line, 0, false), nullptr);
}

TEST(EncryptedStream, ABlockCutShortIsNotDeciphered)
{
    TestFolder folder;
    const std::string path = folder.File("short.bin");
    {
        auto* inner = new FbxFieldStream();
        ASSERT_TRUE(inner->Open(path.c_str(), FbxFile::eCreateReadWrite, true, 0));
        FbxEncryptedStream layer(kKey, 0, inner, FbxFieldStream::eOpenWrite);
        std::string text(40, 'q');
        layer.Write(text.data(), text.size());
        ASSERT_TRUE(layer.Close());
    }
    std::string file = ReadWholeFile(path);
    // 40 bytes fill two blocks and part of a third, stored as 48.
    ASSERT_EQ(file.size(), 48u);
    VELDRUN::Testing::TestFolder other;
    // Cut to 40 bytes, the third block is 8 bytes short. The read returns the 32 bytes of the two
    // whole blocks and sets an error.
    std::string cut = other.Write("cut.bin", std::vector<uint8_t>(file.begin(), file.begin() + 40));
    auto* inner = new FbxFieldStream();
    ASSERT_TRUE(inner->Open(cut.c_str(), FbxFile::eReadOnly, true, 0));
    FbxEncryptedStream reader(kKey, 0, inner, FbxFieldStream::eOpenRead);
    char back[64];
    EXPECT_EQ(reader.Read(back, sizeof back), 32u);
    EXPECT_NE(reader.GetError(), 0);
}

// ---------------------------------------------------------------- password form

TEST(PasswordScramble, KeepsOnlyASaltedHash)
{
    FbxString a = FbxScramblePassword("open sesame", kFbxPasswordKeyDefault);
    FbxString b = FbxScramblePassword("open sesame", kFbxPasswordKeyDefault);
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_NE(a, b);  // a new salt every time
    EXPECT_EQ(std::string(a.Buffer()).find("sesame"), std::string::npos);
    EXPECT_TRUE(FbxPasswordMatches(a, "open sesame", kFbxPasswordKeyDefault));
    EXPECT_TRUE(FbxPasswordMatches(b, "open sesame", kFbxPasswordKeyDefault));
    EXPECT_FALSE(FbxPasswordMatches(a, "open sesamE", kFbxPasswordKeyDefault));
    EXPECT_FALSE(FbxPasswordMatches(a, "", kFbxPasswordKeyDefault));
    // The same password under another key text does not match.
    EXPECT_FALSE(FbxPasswordMatches(a, "open sesame", "another key text"));
    std::string damaged = a.Buffer();
    // Flips the stored text's last character between '0' and '1' so it differs in exactly one
    // place.
    damaged.back() = damaged.back() == '0' ? '1' : '0';
    // Each of these is refused: the empty string, the clear password itself, the damaged form, one
    // extra character, the first character removed, and a string starting "s1$" followed by 97
    // 'g's.
    const std::string malformed[] = {"", "open sesame", damaged, std::string(a.Buffer()) + "0",
                                     std::string(a.Buffer()).substr(1), "s1$" + std::string(97, 'g')};
    for (const std::string& stored : malformed)
        EXPECT_FALSE(FbxPasswordMatches(stored.c_str(), "open sesame", kFbxPasswordKeyDefault)) << stored;
}

// ---------------------------------------------------------------- whole files

TEST(EncryptedFile, ReadsBackAsTheSameContentAsThePlainBinaryForm)
{
    TestFolder folder;
    const std::string plainBytes = WriteFile(folder.File("plain.fbx"), false);
    const ReadBack plain = ReadFile(folder.File("plain.fbx"));
    ASSERT_TRUE(plain.opened) << plain.message;
    EXPECT_EQ(plain.encryptionType, 0);
    ASSERT_NE(plain.content.find("Model::Cube"), std::string::npos);
    EXPECT_NE(plainBytes.find("the password field"), std::string::npos);

    // The same path is rewritten on each pass, once without a password and once with one.
    for (const char* password : {static_cast<const char*>(nullptr), "open sesame"}) {
        SCOPED_TRACE(password ? password : "no password");
        const std::string bytes = WriteFile(folder.File("secret.fbx"), true, password);
        // The body is not legible; the header extension stays in clear.
        EXPECT_EQ(bytes.find("the password field"), std::string::npos);
        EXPECT_EQ(bytes.find("Model::Cube"), std::string::npos);
        EXPECT_EQ(bytes.find("sesame"), std::string::npos);
        EXPECT_NE(bytes.find("FBXHeaderExtension"), std::string::npos);
        const ReadBack back = ReadFile(folder.File("secret.fbx"));
        ASSERT_TRUE(back.opened) << back.message;
        EXPECT_EQ(back.encryptionType, 1);
        // The NodeId field exists only when a password was given.
        EXPECT_EQ(back.hasPasswordField, password != nullptr);
        // With EncryptionType and NodeId left out of the dump, the encrypted and plain files read
        // the same.
        EXPECT_EQ(back.content, plain.content);
    }
}

TEST(EncryptedFile, APasswordIsAcceptedOnlyWhenItIsTheFilesOwn)
{
    TestFolder folder;
    const std::string path = folder.File("locked.fbx");
    WriteFile(path, true, "open sesame");
    struct Case
    {
        const char* key;
        const char* password;
        bool accepted;
    } cases[] = {
        {nullptr, "open sesame", true},   {nullptr, "open sesam", false},
        {nullptr, "", false},             {nullptr, nullptr, false},
        {"another key text", "open sesame", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password ? c.password : "null");
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        // Opening with a key text other than the writer's refuses even the right password.
        if (c.key) io.SetPasswordKey(c.key);
        ASSERT_TRUE(io.ProjectOpen(path.c_str(), nullptr, true)) << status.GetMessage().Buffer();
        EXPECT_TRUE(io.IsPasswordProtected());
        EXPECT_EQ(io.AcceptPassword(c.password), c.accepted);
        EXPECT_EQ(io.IsPasswordProtected(), !c.accepted);
        // A refusal leaves code 5 in the status and keeps the file locked; acceptance leaves 0 and
        // unlocks it.
        EXPECT_EQ(status.GetCode(), c.accepted ? 0 : 5);
    }
    // A file written without a password opens without one.
    WriteFile(folder.File("open.fbx"), true);
    // Given a null status. A file with no password accepts any.
    FbxFieldIO io(nullptr);
    io.SetFbx7Mode(true);
    ASSERT_TRUE(io.ProjectOpen(folder.File("open.fbx").c_str(), nullptr, true));
    EXPECT_FALSE(io.IsPasswordProtected());
    EXPECT_TRUE(io.AcceptPassword("anything"));
}

TEST(EncryptedFile, AnyFlippedByteFailsTheCrcCheck)
{
    TestFolder folder;
    const std::string bytes = WriteFile(folder.File("crc.fbx"), true);
    ASSERT_GT(bytes.size(), 1000u);
    // The head and the header extension stay in clear; what follows them is
    // the key material, the enciphered body and the CRC.
    const size_t clearEnd = Word32At(bytes, 27) + 13;
    ASSERT_LT(clearEnd, 600u);
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        // Even offsets flip the top bit and odd ones the bottom bit: offset 10 flips 0x80, offset
        // 11 flips 0x01.
        damaged[at] = static_cast<char>(damaged[at] ^ (at % 2 ? 0x01 : 0x80));
        // Each damaged copy is read from memory, rewound to 0 before opening.
        MemoryStream stream;
        stream.Write(damaged.data(), damaged.size());
        stream.Seek(0, 0);
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        // Damage in the clear part can already make the file unreadable
        // (a broken record, an unknown version); past it the CRC speaks.
        ASSERT_FALSE(io.ProjectOpenOnStream(&stream, nullptr, nullptr, true)) << at;
        ASSERT_NE(status.GetCode(), 0) << at;
        if (at >= clearEnd) {
            ASSERT_EQ(status.GetCode(), 1) << at;
            ASSERT_STREQ(status.GetMessage().Buffer(), "CRC check failed") << at;
        }
        // Whatever the failure, nothing of the damaged file is left readable.
        ASSERT_EQ(io.FieldGetCount(), 0) << at;
    }
}

TEST(EncryptedFile, ATruncatedFileIsRefusedWithNothingRead)
{
    TestFolder folder;
    const std::string bytes = WriteFile(folder.File("whole.fbx"), true);
    const size_t n = bytes.size();
    // Cuts run from an empty file through the head to a few bytes short of the end.
    const size_t lengths[] = {0, 20, 27, 200, n / 2, n - 160, n - 17, n - 16, n - 5, n - 4, n - 1};
    for (size_t length : lengths) {
        std::string path = folder.Write("cut" + std::to_string(length) + ".fbx",
                                        std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        for (bool checkCRC : {true, false}) {
            // A cut of whole blocks leaves a body of the right shape: only
            // the CRC tells.
            if (!checkCRC && length > 27 && (n - length) % 16 == 0) continue;
            SCOPED_TRACE(std::to_string(length) + (checkCRC ? " with CRC check" : " without CRC check"));
            ReadBack back = ReadFile(path, checkCRC);
            EXPECT_FALSE(back.opened);
            EXPECT_NE(back.code, 0);
            EXPECT_FALSE(back.message.empty());
        }
    }
    // The whole file opens without a CRC check, so the refusals above come from the cuts.
    EXPECT_TRUE(ReadFile(folder.File("whole.fbx"), false).opened);
}

// A whole scene through the FBX 7 writer: the encrypted form reads back as
// the binary one, its password given through the option tree.
class EncryptedSceneTest : public FbxIOManagerTest
{
};

TEST_F(EncryptedSceneTest, TheWriterEncryptedModeReadsBackAsTheBinaryMode)
{
    TestFolder folder;
    FbxIOBase* exporter = FbxIOBase::Create(manager, "Exporter");
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    FbxScene* scene = FbxScene::Create(manager, "");
    fbx7_test_scenes::ConverterLikeScene made = fbx7_test_scenes::MakeConverterLikeScene(scene, 6, 40, 2);
    fbx7_test_scenes::AddBoneAnimation(scene, made, "Take", 20);
    std::string contents[2];
    // Password_Enable is on only for the encrypted pass, though the password is set in both; the
    // binary file then has no password field.
    for (int mode : {Fbx7Writer::eBINARY, Fbx7Writer::eENCRYPTED}) {
        settings->SetBoolOption("Export|AdvOptGrp|Fbx|Password_Enable", mode == Fbx7Writer::eENCRYPTED);
        settings->SetStringOption("Export|AdvOptGrp|Fbx|Password", "open sesame");
        FbxWriter* writer = Fbx7WriterCreate(*manager, exporter, mode == Fbx7Writer::eBINARY ? 0 : 2, 0);
        ASSERT_NE(writer, nullptr);
        writer->SetIOSettings(settings);
        // The fixed clock keeps the header times of the two files equal for the final comparison.
        static_cast<Fbx7Writer*>(writer)->SetClock(&FixedClock);
        const std::string path = folder.File(mode == Fbx7Writer::eBINARY ? "binary.fbx" : "encrypted.fbx");
        ASSERT_TRUE(writer->FileCreate(path.c_str()));
        ASSERT_TRUE(writer->Write(scene)) << exporter->GetStatus().GetMessage().Buffer();
        ASSERT_TRUE(writer->FileClose()) << exporter->GetStatus().GetMessage().Buffer();
        // The test owns the writer and deletes it after closing the file.
        delete writer;
        ReadBack back = ReadFile(path);
        ASSERT_TRUE(back.opened) << back.message;
        EXPECT_EQ(back.encryptionType, mode == Fbx7Writer::eENCRYPTED ? 1 : 0);
        EXPECT_EQ(back.hasPasswordField, mode == Fbx7Writer::eENCRYPTED);
        EXPECT_NE(back.content.find("Objects"), std::string::npos);
        contents[mode == Fbx7Writer::eBINARY ? 0 : 1] = back.content;
    }
    // The encrypted scene reads back with the same dump as the binary one.
    EXPECT_EQ(contents[1], contents[0]);
}

}  // namespace encrypted_file_test
