/*
 * Implements FbxFile over two back ends: after OpenStream every operation forwards to the caller's
 * FbxStream, after Open or AdoptHandle it goes to a C FILE through stdio and platform helpers.
 * mIsOpen gates each call, so a closed object answers 0, null or false without touching either
 * back end. The free functions work on names rather than open objects, most through FbxFileStat.
 */
#include "fbx/base/FbxFile.h"

#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxPathUtils.h"

#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/Folders.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

// Default reader for streams: one single-byte Read per character, so the position ends just after
// the stopping character. A leading blank in word mode gives an empty text but a non-null result,
// since a byte was read.
char* FbxStream::ReadString(char* buffer, int size, bool stopAtFirstWhiteSpace)
{
    if (!buffer || size <= 0) return nullptr;
    int stored = 0;
    bool any = false;
    while (stored < size - 1) {
        char c;
        if (Read(&c, 1) != 1) break;
        any = true;
        if (stopAtFirstWhiteSpace) {
            if (c == ' ' || (c >= 9 && c <= 13)) break;
            buffer[stored++] = c;
        } else {
            buffer[stored++] = c;
            if (c == '\r' || c == '\n') break;
        }
    }
    buffer[stored] = 0;
    // Null only when the very first Read failed, as at the end of the stream.
    return any ? buffer : nullptr;
}

FbxFile::FbxFile() : mFile(nullptr), mStream(nullptr), mIsOpen(false), mIsStream(false), mMode(eNone) {}

FbxFile::~FbxFile() { FbxFile::Close(); }

bool FbxFile::OpenStream(FbxStream* stream, void* streamData, const char*)
{
    if (!stream || mIsOpen) return false;
    mStream = stream;
    mIsStream = true;
    mIsOpen = stream->Open(streamData);
    return mIsOpen;
}

bool FbxFile::Open(const char* fileName, int mode, bool binary)
{
    // An open object is never reopened: its handle would be lost.
    if (!fileName || mIsOpen) return false;
    struct stat st;
    // A read-only open fails early when the name cannot be stat'ed; a folder is refused in every
    // mode.
    if (mode == eReadOnly && !FbxFileStat(&st, fileName)) return false;
    if (FbxFolderExists(fileName)) return false;
    static const char* const kModes[6] = {nullptr, "r", "r+", "w", "w+", "a"};
    // mode indexes kModes, so the check keeps out the null entry 0 and anything past 5;
    // eCreateReadWrite (4) with binary gives "w+b", which with its terminator fills modeText
    // exactly.
    if (mode < eReadOnly || mode > eCreateAppend) return false;
    // Text and binary are the same on this platform; "b" is kept for clarity.
    char modeText[4] = {0};
    std::strcpy(modeText, kModes[mode]);
    if (binary) std::strcat(modeText, "b");
    FILE* f = FbxFileOpen(fileName, modeText);
    if (f) {
        mFile = f;
        mIsOpen = true;
        mIsStream = false;
        mMode = mode;
        mFileName = fileName;
    }
    return mIsOpen;
}

bool FbxFile::AdoptHandle(FILE* file, int mode, const char* fileName)
{
    if (!file) return false;
    if (mIsOpen || mode < eReadOnly || mode > eCreateAppend) {
        std::fclose(file);
        return false;
    }
    mFile = file;
    mIsOpen = true;
    mIsStream = false;
    mMode = mode;
    mFileName = fileName ? fileName : "";
    return true;
}

bool FbxFile::Close()
{
    // Closing a closed object succeeds. For a stream only the stream's Close result is returned;
    // the FILE branch reports whether fclose gave 0 and forgets the name and mode.
    if (!mIsOpen) return true;
    mIsOpen = false;
    if (mIsStream) return mStream ? mStream->Close() : true;
    int rc = mFile ? std::fclose(mFile) : 0;
    mFile = nullptr;
    mMode = eNone;
    mFileName.Clear();
    return rc == 0;
}

void FbxFile::Seek(long long offset, int origin)
{
    if (!mIsOpen) return;
    if (mIsStream) {
        mStream->Seek(offset, origin);
        return;
    }
    // Any origin other than eCurrent or eEnd seeks from the start; a stream gets the origin as
    // given and its result is dropped.
    int whence = origin == eCurrent ? SEEK_CUR : (origin == eEnd ? SEEK_END : SEEK_SET);
    VELDRUN::Platform::SeekStream(mFile, offset, whence);
}

long long FbxFile::Tell() const
{
    if (!mIsOpen) return 0;
    if (mIsStream) return mStream->GetPosition();
    return VELDRUN::Platform::StreamPosition(mFile);
}

size_t FbxFile::Read(void* buffer, size_t count)
{
    if (!mIsOpen || !buffer) return 0;
    if (mIsStream) return mStream->Read(buffer, count);
    return std::fread(buffer, 1, count, mFile);
}

char* FbxFile::ReadString(char* buffer, size_t size, bool word)
{
    if (!mIsOpen || !buffer) return nullptr;
    // Stream sizes are clamped to the int the stream interface takes.
    if (mIsStream) return mStream->ReadString(buffer, static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), word);
    if (word) {
        // "%<size-1>s"; a width of 0 would be no limit at all, so a buffer
        // without room for one character reads nothing.
        if (size < 2) return nullptr;
        char format[32];
        // For size 16 this builds "%15s"; fscanf skips leading white space and stops at the next,
        // leaving it unread.
        FbxFormatText(format, sizeof format, "%%%lu%s", static_cast<unsigned long>(size - 1), "s");
        return std::fscanf(mFile, format, buffer) == 1 ? buffer : nullptr;
    }
    if (size == 0) return nullptr;
    size_t stored = 0;
    bool any = false;
    // The FILE stays locked for the whole line so getc_unlocked may be used and no other thread
    // reads between characters.
    flockfile(mFile);
    while (stored + 1 < size) {
        int c = getc_unlocked(mFile);
        if (c == EOF) break;
        any = true;
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') break;
        // A CR ends the line; a following LF is kept with it when there is room, otherwise the
        // next character is pushed back, so "a\r\nb" gives "a\r\n" and, with a full buffer, the LF
        // is left for the next call.
        if (c == '\r') {
            int next = getc_unlocked(mFile);
            if (next == '\n' && stored + 1 < size) {
                buffer[stored++] = '\n';
            } else if (next != EOF) {
                ungetc(next, mFile);
            }
            break;
        }
    }
    funlockfile(mFile);
    buffer[stored] = 0;
    return any ? buffer : nullptr;
}

size_t FbxFile::Write(const void* buffer, size_t count)
{
    if (!mIsOpen || !buffer) return 0;
    if (mIsStream) return mStream->Write(buffer, count);
    return std::fwrite(buffer, 1, count, mFile);
}

bool FbxFile::Print(const char* format, ...)
{
    // Formats into a 16 KiB stack buffer; vsnprintf returns the full length, which tells a cut
    // text apart.
    if (!mIsOpen || mIsStream || !format) return false;
    char text[16384];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A text that does not fit is not printed at all (never a cut one).
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) return false;
    return std::fputs(text, mFile) >= 0;
}

bool FbxFile::Truncate(long long size)
{
    if (!mIsOpen || mIsStream || size < 0) return false;
    return VELDRUN::Platform::TruncateStream(mFile, size);
}

bool FbxFile::EndOfFile() const
{
    // For a stream this always answers false, so only a short Read shows its end.
    if (!mIsOpen || mIsStream) return false;
    return std::feof(mFile) != 0;
}

long long FbxFile::GetSize()
{
    if (!mIsOpen) return 0;
    // Measures by seeking to the end and back, so the position is kept but the call is not const,
    // and for a stream it relies on its eEnd seek.
    long long position = Tell();
    Seek(0, eEnd);
    long long size = Tell();
    Seek(position, eBegin);
    return size;
}

int FbxFile::GetError() const
{
    if (!mIsOpen) return 0;
    if (mIsStream) return mStream->GetError();
    return std::ferror(mFile);
}

void FbxFile::ClearError()
{
    if (!mIsOpen) return;
    if (mIsStream)
        mStream->ClearError();
    else
        std::clearerr(mFile);
}

FILE* FbxFileOpen(const char* fileName, const char* mode)
{
    if (!fileName || !mode) return nullptr;
    return std::fopen(fileName, mode);
}

bool FbxFileDelete(const char* fileName) { return fileName && VELDRUN::Platform::RemoveFileNative(fileName); }

bool FbxFileRename(const char* oldName, const char* newName)
{
    return oldName && newName && VELDRUN::Platform::RenameNative(oldName, newName);
}

bool FbxFileStat(struct stat* record, const char* fileName)
{
    return record && fileName && VELDRUN::Platform::StatNative(fileName, *record);
}

bool FbxFileExists(const char* fileName)
{
    struct stat st;
    return FbxFileStat(&st, fileName);
}

long long FbxFileGetSize(const char* fileName)
{
    struct stat st;
    return FbxFileStat(&st, fileName) ? static_cast<long long>(st.st_size) : 0;
}

bool FbxFileIsReadOnly(const char* fileName)
{
    struct stat st;
    return FbxFileStat(&st, fileName) && (st.st_mode & S_IWUSR) == 0;
}

int FbxFileGetModificationTime(const char* fileName)
{
    struct stat st;
    if (!FbxFileStat(&st, fileName)) return 0;
    // The low 32 bits of the seconds are reinterpreted as int, so values past 2^31 come out
    // negative.
    return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(st.st_mtime) & 0xFFFFFFFFu));
}

bool FbxFileSetModificationTime(const char* fileName, int time)
{
    if (!fileName) return false;
    // The name is made absolute first; access and modification time both get the one value.
    FbxString full = FbxPathFull(fileName);
    return VELDRUN::Platform::SetFileTimesNative(full.Buffer(), time, time);
}

bool FbxFileSetTimes(const char* fileName, const struct utimbuf* times)
{
    return fileName && times && VELDRUN::Platform::SetFileTimesNative(fileName, times->actime, times->modtime);
}

bool FbxFileCopy(const char* destination, const char* source)
{
    struct stat src, dst;
    if (!destination || !source || !FbxFileStat(&src, source)) return false;
    // Opening the destination "wb" would empty the source first.
    if (FbxFileStat(&dst, destination) && src.st_dev == dst.st_dev && src.st_ino == dst.st_ino) return false;
    FILE* in = FbxFileOpen(source, "rb");
    if (!in) return false;
    // Written like every output: beside the destination, renamed over it
    // when complete, so a failed copy keeps the old destination.
    VELDRUN::Platform::AtomicFile out;
    if (!out.OpenNative(destination)) {
        std::fclose(in);
        return false;
    }
    const size_t kBlock = 1048576;
    char* buffer = static_cast<char*>(FbxMemAlloc(kBlock));
    bool ok = false;
    if (buffer) {
        for (;;) {
            size_t n = std::fread(buffer, 1, kBlock, in);
            // fread gives 0 both at the end and on an error; ferror tells them apart, and a failed
            // allocation leaves ok false.
            if (n == 0) {
                ok = !std::ferror(in);
                break;
            }
            if (!out.Write(buffer, n)) break;
        }
    }
    std::fclose(in);
    // Commit runs only when every block was read and written, through the short-circuit.
    ok = ok && out.Commit();
    FbxMemFree(buffer);
    return ok;
}
