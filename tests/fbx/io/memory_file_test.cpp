/*
 * Tests files written into and read from a caller's memory block. It checks FbxMemoryStream's
 * bounds for reads, writes and seeks, FbxFieldStream opened on memory, and FbxFieldIO creating
 * into and opening from a block. Further tests compare each combined create form with the head and
 * section written in separate calls, and check encryption and passwords for each form. They also
 * find or make side folders and drive writes into a full device through a caller stream. ClockA
 * and ClockB fix the creation time, so written byte images repeat and can be compared.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxFieldStream.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace memory_file_test {

using VELDRUN::Testing::TestFolder;

void ClockA(FbxLocalTime& t)
{
    // A fixed local time, so two files written with this clock carry the same creation stamp and
    // can be compared byte for byte.
    t = FbxLocalTime();
    t.mYear = 2026, t.mMonth = 12, t.mDay = 13, t.mHour = 23, t.mMinute = 30, t.mSecond = 1, t.mMillisecond = 2;
}

void ClockB(FbxLocalTime& t)
{
    // ClockA with only the year changed, so a stamp kept from ClockA can be told apart from one
    // taken with ClockB.
    ClockA(t);
    t.mYear = 2001;
}

// Counts the entries other than "." and ".."; a folder that cannot be opened counts 0.
size_t EntryCount(const std::string& folder)
{
    size_t n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        closedir(dir);
    }
    return n;
}

FbxHeaderInfo Info(int version)
{
    // Only the file version is set; the other members keep their default values.
    FbxHeaderInfo info;
    info.mFileVersion = version;
    return info;
}

// The memory file: every operation stays inside the caller's block. Blocks
// live on the heap at their exact size, so the sanitizer sees any overrun.
TEST(MemoryFile, ReadsWritesAndSeeksStayInsideTheBlock)
{
    enum Op { kWrite, kRead };
    struct Case
    {
        const char* what;
        size_t size;
        long long seekTo;  // from the start, before the operation
        Op op;
        size_t count;
        size_t done;       // bytes the operation reports
        bool error;        // error indicator afterwards
        long long position;
    } cases[] = {
        {"write that fits", 8, 0, kWrite, 8, 8, false, 8},
        {"write past the capacity stores what fits", 8, 3, kWrite, 10, 5, true, 8},
        {"write at the end", 8, 8, kWrite, 1, 0, true, 8},
        {"read inside", 8, 2, kRead, 4, 4, false, 6},
        {"read past the end returns what is left", 8, 6, kRead, 4, 2, false, 8},
        {"read at the end", 8, 8, kRead, 4, 0, false, 8},
        {"empty block", 0, 0, kWrite, 1, 0, true, 0},
    };
    // Example: a write of 10 at position 3 in an 8-byte block stores 5 (bytes 3 to 7), sets the
    // error with errno ENOSPC and leaves the position at 8.
    for (const Case& c : cases) {
        std::vector<unsigned char> block(c.size);
        // Bytes 'a', 'b' and so on, so any byte a write did not touch can be checked against its
        // starting value.
        for (size_t i = 0; i < c.size; ++i) block[i] = static_cast<unsigned char>('a' + i);
        // With size 0 the vector's data pointer may be null, so the vector's own address is passed
        // to give Open a non-null block of zero length.
        FbxMemoryStream memory(c.size ? block.data() : reinterpret_cast<unsigned char*>(&block), c.size);
        ASSERT_TRUE(memory.Open(nullptr)) << c.what;
        ASSERT_EQ(memory.Seek(c.seekTo, 0), 0) << c.what;
        std::vector<unsigned char> data(c.count, 'Z');
        // Cleared, so an ENOSPC seen afterwards must come from this operation.
        errno = 0;
        size_t done = c.op == kWrite ? memory.Write(data.data(), c.count) : memory.Read(data.data(), c.count);
        EXPECT_EQ(done, c.done) << c.what;
        EXPECT_EQ(memory.GetError() != 0, c.error) << c.what;
        if (c.error) {
            EXPECT_EQ(errno, ENOSPC) << c.what;
        }
        EXPECT_EQ(memory.GetPosition(), c.position) << c.what;
        if (c.op == kWrite) {
            // After a write, the used count equals the end position: 8 for the capped write from
            // 3.
            EXPECT_EQ(memory.GetUsed(), static_cast<size_t>(c.position)) << c.what;
            // Only bytes from seekTo up to seekTo + done hold 'Z'; in the capped case those are
            // bytes 3 to 7.
            for (size_t i = 0; i < c.size; ++i)
                EXPECT_EQ(block[i], i >= static_cast<size_t>(c.seekTo) && i < static_cast<size_t>(c.seekTo) + done
                                        ? 'Z'
                                        : 'a' + i)
                    << c.what << " byte " << i;
        } else {
            EXPECT_EQ(std::string(data.begin(), data.begin() + static_cast<long>(done)),
                      std::string(block.begin() + c.seekTo, block.begin() + c.seekTo + static_cast<long>(done)))
                << c.what;
        }
    }
}

TEST(MemoryFile, SeeksOutsideTheBlockAreRefused)
{
    // Origins 0, 1 and 2 count from the start, the current position and the end. From position 4
    // in 8 bytes, a seek that lands in 0 to 8 returns 0; any other seek, including the extreme
    // offsets whose sums would overflow, returns -1 and leaves the position at 4.
    struct Case
    {
        long long offset;
        int origin;
        int result;
        long long position;  // from position 4 in a block of 8
    } cases[] = {
        {8, 0, 0, 8},          {9, 0, -1, 4},        {-1, 0, -1, 4},        {-4, 1, 0, 0},
        {-5, 1, -1, 4},        {4, 1, 0, 8},         {5, 1, -1, 4},         {0, 2, 0, 8},
        {1, 2, -1, 4},         {-8, 2, 0, 0},        {LLONG_MAX, 1, -1, 4}, {LLONG_MIN, 1, -1, 4},
        {LLONG_MIN, 2, -1, 4}, {LLONG_MAX, 0, -1, 4},
    };
    std::vector<unsigned char> block(8);
    for (const auto& c : cases) {
        FbxMemoryStream memory(block.data(), block.size());
        ASSERT_TRUE(memory.Open(nullptr));
        memory.SetPosition(4);
        EXPECT_EQ(memory.Seek(c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
        EXPECT_EQ(memory.GetPosition(), c.position) << c.offset << " from " << c.origin;
    }
    FbxMemoryStream memory(block.data(), block.size());
    ASSERT_TRUE(memory.Open(nullptr));
    // SetPosition returns nothing; the out-of-range values 9 and -1 leave GetPosition at 0.
    memory.SetPosition(9);
    EXPECT_EQ(memory.GetPosition(), 0);
    memory.SetPosition(-1);
    EXPECT_EQ(memory.GetPosition(), 0);
    // A null block cannot be opened, and a write on the unopened stream stores 0 bytes.
    FbxMemoryStream none(nullptr, 8);
    EXPECT_FALSE(none.Open(nullptr));
    EXPECT_EQ(none.Write("x", 1), 0u);
}

// Once written to, the block holds a file of the bytes written so far: its
// end and what a read returns stop there.
TEST(MemoryFile, AWrittenBlockEndsAtItsLastWrittenByte)
{
    std::vector<unsigned char> block(8, 'a');
    FbxMemoryStream memory(block.data(), block.size());
    ASSERT_TRUE(memory.Open(nullptr));
    // Before any write, the end is the block's size, 8.
    ASSERT_EQ(memory.Seek(0, 2), 0);
    EXPECT_EQ(memory.GetPosition(), 8);
    ASSERT_EQ(memory.Seek(0, 0), 0);
    ASSERT_EQ(memory.Write("01234", 5), 5u);
    // After 5 bytes are written the end is 5, not 8, so a read of 8 from position 2 returns only
    // "234".
    ASSERT_EQ(memory.Seek(0, 2), 0);
    EXPECT_EQ(memory.GetPosition(), 5);
    ASSERT_EQ(memory.Seek(2, 0), 0);
    char back[8];
    EXPECT_EQ(memory.Read(back, sizeof back), 3u);
    EXPECT_EQ(std::string(back, 3), "234");
}

TEST(MemoryFile, FieldStreamOpensOnMemory)
{
    std::vector<unsigned char> block(16);
    FbxFieldStream stream;
    ASSERT_TRUE(stream.OpenOnMemory(block.data(), block.size()));
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.Write("0123456789", 10), 10u);
    EXPECT_EQ(stream.GetMemoryUsed(), 10u);
    EXPECT_EQ(stream.Seek(2, FbxFile::eBegin), 0);
    EXPECT_EQ(stream.Write("ab", 2), 2u);
    EXPECT_EQ(stream.GetError(), 0);
    // Past the end: what fits, then the error indicator with its cause.
    stream.Seek(12, FbxFile::eBegin);
    // From 12 in a 16-byte block only 4 of the 8 bytes fit; the error indicator is set, and the
    // cause is ENOSPC.
    EXPECT_EQ(stream.Write("ABCDEFGH", 8), 4u);
    EXPECT_NE(stream.GetError(), 0);
    EXPECT_EQ(stream.GetErrorNumber(), ENOSPC);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 10), "01ab456789");
    EXPECT_TRUE(stream.Close());
    EXPECT_FALSE(stream.IsOpen());

    // A new open drops the old memory; a null block fails.
    ASSERT_TRUE(stream.OpenOnMemory(block.data(), 4));
    EXPECT_EQ(stream.GetMemoryUsed(), 0u);
    // Zeroed, so the 4 bytes read form a terminated string.
    char read[8] = {};
    EXPECT_EQ(stream.Read(read, 8), 4u);
    EXPECT_STREQ(read, "01ab");
    EXPECT_FALSE(stream.OpenOnMemory(nullptr, 4));
    EXPECT_FALSE(stream.IsOpen());

    // A layer forwards to its inner stream.
    FbxFieldStream outer(0, new FbxFieldStream(), FbxFieldStream::eClosed, true);
    ASSERT_TRUE(outer.OpenOnMemory(block.data(), block.size()));
    EXPECT_EQ(outer.Write("xy", 2), 2u);
    EXPECT_EQ(outer.GetMemoryUsed(), 2u);
}

// Writes a small scene body after the head, header extension and section.
void WriteBody(FbxFieldIO& io)
{
    io.FieldWriteBegin("Objects");
    io.FieldWriteBlockBegin();
    io.FieldWriteNamedI("Count", 3);
    io.FieldWriteNamedS("Name", "Model::Cube");
    io.FieldWriteBlockEnd();
    io.FieldWriteEnd();
}

TEST(MemoryFile, AFileWrittenIntoMemoryEqualsTheStreamFormAndReadsBack)
{
    // For binary and then text: a reference is written to a growable MemoryStream, then the same
    // content goes into a block of exactly the reference's size; the two must match byte for byte,
    // and the block must read back.
    for (bool binary : {true, false}) {
        FbxHeaderInfo info = Info(7400);
        MemoryStream reference;
        FbxStatus referenceStatus;
        {
            FbxFieldIO io(&referenceStatus);
            // The same clock in both writes makes the creation stamps, and so the bytes, equal.
            io.SetClock(&ClockA);
            io.SetFbx7Mode(true);
            ASSERT_TRUE(io.ProjectCreateOnStreamWithHeader(&reference, nullptr, nullptr, binary, false, &info));
            WriteBody(io);
            ASSERT_TRUE(io.CloseFile());
        }
        // Sized from the reference, so a fitting write fills the whole block and GetMemoryUsed
        // equals its size.
        std::vector<unsigned char> block(reference.Bytes().size());
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetClock(&ClockA);
        io.SetFbx7Mode(true);
        ASSERT_TRUE(io.ProjectCreateOnMemory(block.data(), block.size(), nullptr, binary, false, &info));
        WriteBody(io);
        ASSERT_TRUE(io.CloseFile()) << status.GetMessage().Buffer();
        ASSERT_EQ(io.GetMemoryUsed(), block.size());
        EXPECT_EQ(std::string(block.begin(), block.end()), reference.Bytes()) << binary;
        if (binary) {
            EXPECT_EQ(block.size() % 16, 0u);
        }

        FbxFieldIO reader(&status);
        reader.SetFbx7Mode(true);
        ASSERT_TRUE(reader.ProjectOpenOnMemory(block.data(), io.GetMemoryUsed())) << status.GetMessage().Buffer();
        // 2 after an open, where a create gives 1.
        EXPECT_EQ(reader.GetAccessMode(), 2);
        EXPECT_EQ(reader.IsBinary(), binary);
        EXPECT_EQ(reader.GetFileVersion(), 7400);
        ASSERT_TRUE(reader.FieldReadBegin("Objects"));
        ASSERT_TRUE(reader.FieldReadBlockBegin());
        EXPECT_EQ(reader.FieldReadNamedI("Count"), 3);
        EXPECT_STREQ(reader.FieldReadNamedS("Name"), "Model::Cube");
        reader.FieldReadBlockEnd();
        reader.FieldReadEnd();
    }
    FbxStatus status;
    FbxFieldIO reader(&status);
    // A null block fails to open, with an error status.
    EXPECT_FALSE(reader.ProjectOpenOnMemory(nullptr, 10));
    EXPECT_EQ(status.GetCode(), 1);
}

TEST(MemoryFile, ABlockTooSmallFailsWithItsCauseAndNothingOutsideIsTouched)
{
    // Sizes that cut the head, the header extension and the section start
    // (the combined create fails), and sizes that cut only the body or the
    // binary footer (the close fails).
    std::vector<double> values(100, 0.25);
    auto writeBody = [&](FbxFieldIO& io) {
        io.FieldWriteBegin("Values");
        io.FieldWriteArrayD(100, values.data());
        io.FieldWriteEnd();
    };
    for (bool binary : {true, false}) {
        FbxHeaderInfo info = Info(7400);
        MemoryStream reference;
        size_t created;
        {
            FbxStatus status;
            FbxFieldIO io(&status);
            io.SetFbx7Mode(true);
            ASSERT_TRUE(io.ProjectCreateOnStreamWithHeader(&reference, nullptr, nullptr, binary, false, &info));
            // created is the size after the combined create alone: the head, the header extension
            // and the section start.
            created = reference.Bytes().size();
            writeBody(io);
            ASSERT_TRUE(io.CloseFile());
        }
        const size_t full = reference.Bytes().size();
        // Sizes below created make the create fail. created and the sizes above it pass the create
        // but fail at CloseFile, because the body or the footer does not fit; full - 1 shows that
        // one byte short is already too little.
        const size_t sizes[] = {1, 10, 26, 27, 100, created - 1, created, created + 13, full - 100, full - 1};
        for (size_t size : sizes) {
            // One guard byte on each side that must survive.
            std::vector<unsigned char> storage(size + 2, 0xA5);
            FbxStatus status;
            FbxFieldIO io(&status);
            io.SetFbx7Mode(true);
            EXPECT_EQ(io.ProjectCreateOnMemory(storage.data() + 1, size, nullptr, binary, false, &info),
                      size >= created)
                << binary << " " << size;
            // The body is written even after a failed create; these calls must store nothing past
            // the block.
            writeBody(io);
            EXPECT_FALSE(io.CloseFile()) << binary << " " << size;
            EXPECT_EQ(status.GetCode(), 1) << binary << " " << size;
            EXPECT_NE(std::string(status.GetMessage()).find(std::strerror(ENOSPC)), std::string::npos)
                << binary << " " << size << ": " << status.GetMessage().Buffer();
            // For each size in the list the block ends up full: the writes store what fits before
            // reporting ENOSPC.
            EXPECT_EQ(io.GetMemoryUsed(), size) << binary << " " << size;
            EXPECT_EQ(storage.front(), 0xA5) << binary << " " << size;
            EXPECT_EQ(storage.back(), 0xA5) << binary << " " << size;
        }
    }
}

TEST(CombinedCreate, EveryFormWritesTheHeadHeaderAndSectionOfTheInfoVersion)
{
    TestFolder folder;
    struct Case
    {
        const FbxHeaderInfo* info;
        const char* firstLine;
    };
    FbxHeaderInfo v7100 = Info(7100);
    FbxHeaderInfo v0 = Info(0);
    // Version 0 and a null info both lead to 7.4.0, while 7100 is kept.
    const Case cases[] = {{&v7100, "; FBX 7.1.0 project file"}, {&v0, "; FBX 7.4.0 project file"},
                          {nullptr, "; FBX 7.4.0 project file"}};
    int n = 0;
    for (const Case& c : cases) {
        // Pieces one by one on a stream: the reference.
        MemoryStream pieces;
        {
            FbxStatus status;
            FbxFieldIO io(&status);
            io.SetClock(&ClockA);
            // With no info, 0 is passed, which the create maps to 7400 as the version cases in the
            // lifecycle tests show.
            ASSERT_TRUE(io.ProjectCreateOnStream(&pieces, nullptr, nullptr, c.info ? c.info->mFileVersion : 0, false,
                                                 false));
            ASSERT_TRUE(io.ProjectWriteHeaderAndSection(c.info));
            ASSERT_TRUE(io.CloseFile());
        }
        EXPECT_EQ(pieces.Bytes().substr(0, pieces.Bytes().find('\n')), c.firstLine);

        std::string named = folder.File("named" + std::to_string(n));
        // The exact-name form writes a ".txt" name unchanged, while ProjectCreate would append
        // ".fbx".
        std::string exact = folder.File("exact" + std::to_string(n) + ".txt");
        MemoryStream combined;
        std::vector<unsigned char> block(pieces.Bytes().size());
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetClock(&ClockA);
        // One io serves all four forms in turn; each create comes after the previous close.
        ASSERT_TRUE(io.ProjectCreateWithHeader(named.c_str(), nullptr, false, false, c.info));
        ASSERT_TRUE(io.CloseFile());
        ASSERT_TRUE(io.ProjectCreateOnStreamWithHeader(&combined, nullptr, nullptr, false, false, c.info));
        ASSERT_TRUE(io.CloseFile());
        ASSERT_TRUE(io.ProjectCreateOnMemory(block.data(), block.size(), nullptr, false, false, c.info));
        ASSERT_TRUE(io.CloseFile());
        ASSERT_TRUE(io.ProjectCreateExactName(exact.c_str(), nullptr, false, false, c.info));
        ASSERT_TRUE(io.CloseFile()) << status.GetMessage().Buffer();
        // The reference was written in separate calls, so each combined form must write the same
        // head, header and section bytes.
        EXPECT_EQ(ReadWholeFile(named + ".fbx"), pieces.Bytes());
        EXPECT_EQ(combined.Bytes(), pieces.Bytes());
        EXPECT_EQ(std::string(block.begin(), block.end()), pieces.Bytes());
        EXPECT_EQ(ReadWholeFile(exact), pieces.Bytes());
        ++n;
    }
    // Only the files asked for, under their names: no temporaries left.
    EXPECT_EQ(EntryCount(folder.path()), 6u);
}

TEST(CombinedCreate, TheExactNameFormKeepsNameAndCreationTime)
{
    TestFolder folder;
    std::string earlier = folder.File("earlier");
    std::string exact = folder.File("scene.v2");
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetClock(&ClockA);
    ASSERT_TRUE(io.ProjectCreate(earlier.c_str(), nullptr, 7400, true, false));
    ASSERT_TRUE(io.CloseFile());
    // The clock now gives the year 2001, yet the checks below find ClockA's 2026 time, taken by
    // the earlier create on this object.
    io.SetClock(&ClockB);
    ASSERT_TRUE(io.ProjectCreateExactName(exact.c_str(), nullptr, true, false, nullptr));
    EXPECT_EQ(io.GetFullName(), FbxString(exact.c_str()));
    EXPECT_STREQ(io.GetShortName(), "scene.v2");
    // Year-month-day hour:minute:second:millisecond, here ClockA's time with the milliseconds as
    // 002.
    EXPECT_EQ(io.GetCreationTimeText(), FbxString("2026-12-13 23:30:01:002"));
    ASSERT_TRUE(io.CloseFile());
    EXPECT_NE(ReadWholeFile(exact).find("2026-12-13 23:30:01:002"), std::string::npos);

    // A failure names the file by folder and short name.
    std::string missing = folder.File("none/scene");
    EXPECT_FALSE(io.ProjectCreateExactName(missing.c_str(), nullptr, false, false, nullptr));
    // rfind at 0 tests a prefix: the message starts with the path as given, with no ".fbx", then
    // ": " and the system's text.
    EXPECT_EQ(std::string(status.GetMessage()).rfind("Unable to create file " + missing + ": ", 0), 0u)
        << status.GetMessage().Buffer();
}

TEST(CombinedCreate, EncryptedFilesAreWrittenAndReadBackByEveryForm)
{
    TestFolder folder;
    // Forms that only create get their head and section here.
    struct Form
    {
        const char* what;
        // Each form receives all three targets but writes to one; the other two stay empty or
        // unchanged, which is how the bytes are found later.
        bool (*create)(FbxFieldIO&, const std::string&, MemoryStream&, std::vector<unsigned char>&);
        // True when the create also writes the head and section; otherwise
        // ProjectWriteHeaderAndSection follows the create.
        bool headed;
    };
    const Form forms[] = {
        {"by name",
         [](FbxFieldIO& io, const std::string& name, MemoryStream&, std::vector<unsigned char>&) {
             return io.ProjectCreate(name.c_str(), nullptr, 7400, true, true);
         },
         false},
        {"by name with header",
         [](FbxFieldIO& io, const std::string& name, MemoryStream&, std::vector<unsigned char>&) {
             return io.ProjectCreateWithHeader(name.c_str(), nullptr, true, true, nullptr);
         },
         true},
        {"by exact name",
         [](FbxFieldIO& io, const std::string& name, MemoryStream&, std::vector<unsigned char>&) {
             return io.ProjectCreateExactName(name.c_str(), nullptr, true, true, nullptr);
         },
         true},
        {"on a stream",
         [](FbxFieldIO& io, const std::string&, MemoryStream& s, std::vector<unsigned char>&) {
             return io.ProjectCreateOnStream(&s, nullptr, nullptr, 7400, true, true);
         },
         false},
        {"on a stream with header",
         [](FbxFieldIO& io, const std::string&, MemoryStream& s, std::vector<unsigned char>&) {
             return io.ProjectCreateOnStreamWithHeader(&s, nullptr, nullptr, true, true, nullptr);
         },
         true},
        {"in memory",
         [](FbxFieldIO& io, const std::string&, MemoryStream&, std::vector<unsigned char>& b) {
             return io.ProjectCreateOnMemory(b.data(), b.size(), nullptr, true, true, nullptr);
         },
         true},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        const std::string name = folder.File("secret.fbx");
        // Removes the file left by the previous form, so the file read back belongs to this one.
        std::remove(name.c_str());
        MemoryStream stream;
        // Filled with 0x5A, so a changed first byte shows that the memory form wrote into it.
        std::vector<unsigned char> block(8192, 0x5A);
        size_t memoryUsed = 0;
        {
            FbxStatus status;
            FbxFieldIO io(&status);
            ASSERT_TRUE(form.create(io, name, stream, block)) << status.GetMessage().Buffer();
            if (!form.headed) {
                ASSERT_TRUE(io.ProjectWriteHeaderAndSection(nullptr));
            }
            EXPECT_TRUE(io.IsEncrypted());
            // SetPassword succeeds here because the file is encrypted; the password test below has
            // it fail on files without encryption.
            EXPECT_TRUE(io.SetPassword("secret"));
            EXPECT_TRUE(io.IsPasswordProtected());
            io.FieldWriteNamedS("Hidden", "behind the cipher");
            EXPECT_TRUE(io.CloseFile()) << status.GetMessage().Buffer();
            EXPECT_EQ(status.GetCode(), 0) << status.GetMessage().Buffer();
            memoryUsed = io.GetMemoryUsed();
        }
        // The bytes come from the stream if it received any, else from the block if its first byte
        // changed, else from the named file.
        std::string bytes = !stream.Bytes().empty() ? stream.Bytes()
                            : block[0] != 0x5A     ? std::string(block.begin(), block.begin() + memoryUsed)
                                                   : ReadWholeFile(name);
        // Neither the field text nor the password appears as plain text in the written bytes.
        EXPECT_EQ(bytes.find("behind the cipher"), std::string::npos);
        EXPECT_EQ(bytes.find("secret"), std::string::npos);
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        bool opened;
        if (!stream.Bytes().empty()) {
            stream.Seek(0, 0);
            opened = io.ProjectOpenOnStream(&stream, nullptr, nullptr, true);
        } else if (block[0] != 0x5A) {
            opened = io.ProjectOpenOnMemory(block.data(), bytes.size(), nullptr, true);
        } else {
            opened = io.ProjectOpen(name.c_str(), nullptr, true);
        }
        ASSERT_TRUE(opened) << status.GetMessage().Buffer();
        EXPECT_TRUE(io.IsEncrypted());
        // A wrong password is refused first, and then the right one is accepted on the same open
        // file.
        EXPECT_FALSE(io.AcceptPassword("wrong"));
        EXPECT_TRUE(io.AcceptPassword("secret"));
        EXPECT_EQ(io.FieldReadNamedS("Hidden"), FbxString("behind the cipher"));
    }
}

TEST(Password, IsNeverWrittenOutsideEncryptedFiles)
{
    struct Case
    {
        bool binary;
        const char* password;
    } cases[] = {{true, "secret"}, {false, "secret"}, {true, ""}, {true, nullptr}, {false, nullptr}};
    // Binary and text files, with real, empty and null passwords: SetPassword fails on a file
    // without encryption, adds no bytes and leaves the status at 0.
    for (const Case& c : cases) {
        MemoryFieldFile f(c.binary);
        ASSERT_TRUE(f.io.ProjectWriteHeaderAndSection(nullptr));
        size_t before = f.Bytes().size();
        EXPECT_FALSE(f.io.SetPassword(c.password)) << c.binary;
        EXPECT_EQ(f.Bytes().size(), before) << c.binary;
        EXPECT_FALSE(f.io.IsPasswordProtected());
        EXPECT_EQ(f.status.GetCode(), 0) << f.status.GetMessage().Buffer();
        EXPECT_TRUE(f.io.CloseFile());
        // The closed file contains no "NodeId" text.
        EXPECT_EQ(f.Bytes().find("NodeId"), std::string::npos);
    }
}

TEST(SideFolder, IsFoundOrMadeBesideTheFile)
{
    TestFolder folder;
    ASSERT_EQ(mkdir(folder.File("scene.fbd").c_str(), 0755), 0);
    FbxStatus status;
    FbxFieldIO io(&status);
    EXPECT_TRUE(io.GetSideFolder(".fbm", true).IsEmpty());  // no file
    ASSERT_TRUE(io.ProjectCreate(folder.File("scene").c_str(), nullptr, 7400, false, false));
    // An existing folder is returned with a trailing "/" even without create; a missing folder
    // gives an empty path unless create is true, in which case it is made.
    EXPECT_EQ(io.GetSideFolder(".fbd", false), FbxString((folder.File("scene.fbd") + "/").c_str()));
    EXPECT_TRUE(io.GetSideFolder(".fbm", false).IsEmpty());
    EXPECT_FALSE(FbxFolderExists(folder.File("scene.fbm").c_str()));
    EXPECT_EQ(io.GetSideFolder(".fbm", true), FbxString((folder.File("scene.fbm") + "/").c_str()));
    EXPECT_TRUE(FbxFolderExists(folder.File("scene.fbm").c_str()));
    EXPECT_EQ(status.GetCode(), 0);
    io.CloseFile();

    // A plain file of the folder's name cannot become the folder.
    ASSERT_TRUE(VELDRUN::Testing::WriteTestFile(folder.File("other.fbm"), "x"));
    ASSERT_TRUE(io.ProjectCreate(folder.File("other").c_str(), nullptr, 7400, false, false));
    EXPECT_TRUE(io.GetSideFolder(".fbm", true).IsEmpty());
    // The failed make sets code 1, and the message names the folder path with its trailing "/".
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_EQ(std::string(status.GetMessage()), "Unable to create directory " + folder.File("other.fbm") + "/");
    io.CloseFile();
}

// A caller stream over a C runtime file: its own buffer hides the failure
// until the close.
class CFileStream : public FbxStream
{
public:
    explicit CFileStream(const char* path) : mPath(path) {}
    int GetState() override { return mFile ? eOpen : eClosed; }
    // Opens the path for binary writing; the argument is ignored.
    bool Open(void*) override { return (mFile = std::fopen(mPath, "wb")) != nullptr; }
    bool Close() override
    {
        // False when there is no file or fclose fails, which is where stdio reports a failed
        // buffered write; mFile is cleared in both cases.
        bool ok = mFile && std::fclose(mFile) == 0;
        mFile = nullptr;
        return ok;
    }
    bool Flush() override { return mFile && std::fflush(mFile) == 0; }
    size_t Write(const void* data, size_t size) override { return mFile ? std::fwrite(data, 1, size, mFile) : 0; }
    // Write-only: a read returns 0 bytes.
    size_t Read(void*, size_t) const override { return 0; }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    // fseek writes out stdio's pending output first, so a write error can show up at a seek before
    // the close.
    int Seek(const long long& offset, int origin) override { return mFile ? std::fseek(mFile, offset, origin) : -1; }
    long long GetPosition() const override { return mFile ? std::ftell(mFile) : 0; }
    void SetPosition(long long position) override { Seek(position, 0); }
    // Passes on ferror, the stdio indicator that a failed write sets.
    int GetError() const override { return mFile ? std::ferror(mFile) : 0; }
    void ClearError() override
    {
        if (mFile) std::clearerr(mFile);
    }

private:
    const char* mPath;
    FILE* mFile = nullptr;
};

TEST(FullDevice, EveryWriteToAFullDeviceEndsInAnErrorStatus)
{
    // /dev/full can be opened, but writes to it fail with ENOSPC; where it is absent the test is
    // skipped.
    if (!FbxFileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Small text files fail only when the C runtime flushes at close; the
    // seeks of binary record patches flush earlier; a large file fails
    // while it is written.
    for (int values : {1, 200000}) {
        for (bool binary : {false, true}) {
            CFileStream full("/dev/full");
            FbxStatus status;
            FbxFieldIO io(&status);
            io.SetFbx7Mode(true);
            bool created = io.ProjectCreateOnStreamWithHeader(&full, nullptr, nullptr, binary, false, nullptr);
            std::vector<double> data(static_cast<size_t>(values), 1.5);
            io.FieldWriteBegin("Values");
            io.FieldWriteArrayD(values, data.data());
            io.FieldWriteEnd();
            bool closed = io.CloseFile();
            // Either the create or the close must fail; which one depends on when stdio flushes to
            // the device.
            EXPECT_FALSE(created && closed) << values << " " << binary;
            EXPECT_EQ(status.GetCode(), 1) << values << " " << binary;
            EXPECT_NE(std::string(status.GetMessage()).find(std::strerror(ENOSPC)), std::string::npos)
                << values << " " << binary << ": " << status.GetMessage().Buffer();
        }
    }
}

} // namespace memory_file_test
