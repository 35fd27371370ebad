// Field, block and single-value writers of both syntaxes, the file head,
// the header extension, the section start and the binary footer.
//
// Sections of this file: Low-level output (bytes, text, patched offsets);
// Fields and blocks (records and their ends); Single values (numbers,
// strings, raw data, embedded files); Named forms (a field with one value);
// Head, header extension, section start, footer.
#include "fbx/io/FbxFieldIO.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxBase64.h"
#include "fbx/io/FbxFieldStream.h"
#include "fbx/io/FbxNumberText.h"
#include "fbx/io/FbxFooterCode.h"
#include "fbx/io/FbxIOBase.h"

#include <bit>
#include <climits>
#include <cstring>

// Header words are copied from memory as they lie (WriteHeader memcpy's the version word) and
// WriteWord32 swaps only when mBigEndian is set, so the binary layout depends on a little-endian
// host.
static_assert(std::endian::native == std::endian::little, "binary FBX words are laid out for a little-endian host");

namespace {

// Written as the Creator value of the header extension, and with kCreatorBuild appended as the
// Creator of each binary section.
constexpr const char* kCreator = "FBX Core/FBX Plugins version 2015.1";
constexpr const char* kCreatorBuild = " build=20140408";
constexpr const char* kFieldNotOpened = "Write field error : Field not opened";
constexpr const char* kNullValue = "Write field error : NULL value";
// Characters that force a text field name into quotes in FieldWriteBegin.
constexpr const char* kNameSpecials = "@:;, \t\n\r";
// GetMaxRawSize returns this for text files in Fbx7 mode, kTextRawLimit for other text files, and
// kBinaryRawLimit (the int maximum) for binary files.
constexpr int kTextRawLimitFbx7 = 2688;
constexpr int kTextRawLimit = 762;
constexpr int kBinaryRawLimit = 2147483647;
// FieldWriteEmbeddedFile reads the file in pieces of this many bytes, so memory use does not grow
// with the file.
constexpr size_t kEmbedChunk = 524288;

// The escape table of text strings and chars; the order is the escape set.
struct Escape
{
    // The character replaced in text output.
    char mCharacter;
    // The replacement written in its place.
    const char* mText;
    // Byte count of mText, kept so writers need no strlen.
    int mLength;
};
// Both WriteStringText and FieldWriteC go through FindEscape, so a change here changes quoted
// strings and char values alike.
const Escape kEscapes[3] = {{'"', "&quot;", 6}, {'\n', "&lf;", 4}, {'\r', "&cr;", 4}};

// Linear search over the three entries; returns null for any character written as it is.
const Escape* FindEscape(char c)
{
    for (const Escape& e : kEscapes)
        if (e.mCharacter == c) return &e;
    return nullptr;
}

// The wrap column of a field at a given nesting depth, used as mTextColumn and mWrapIndent after
// the name. Depth 0 gives 4 and depth 3 gives 13. The result is capped at INT_MAX / 2, so adding a
// capped growth in Wrap still fits in an int.
int ColumnAtDepth(int depth)
{
    long long d = depth;
    long long column = d * d + 4;
    return column > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(column);
}

} // namespace

// ---------------------------------------------------------------------------
// Low-level output

void FbxFieldIO::Write(const void* data, size_t size)
{
    // A zero size writes nothing, so callers can pass empty pieces without checking.
    if (size) mStream->Write(data, size);
}

void FbxFieldIO::WriteText(const char* text)
{
    Write(text, std::strlen(text));
}

void FbxFieldIO::WriteRepeated(char character, int count)
{
    // Filled once, then written in runs of up to 64 bytes; a count of 70 writes 64 and then 6. A
    // count of zero or less writes nothing.
    char run[64];
    std::memset(run, character, sizeof run);
    while (count > 0) {
        int n = count < 64 ? count : 64;
        Write(run, static_cast<size_t>(n));
        count -= n;
    }
}

// The column is advanced after the token is already written, so a line can run one token past
// mLineLimit before it breaks. The break starts the next line with mWrapIndent spaces and sets the
// column to that indent.
void FbxFieldIO::Wrap(int grownBy)
{
    mTextColumn += grownBy;
    if (mTextColumn > mLineLimit) {
        Write("\n", 1);
        WriteRepeated(' ', mWrapIndent);
        mTextColumn = mWrapIndent;
    }
}

void FbxFieldIO::WriteWord32(uint32_t value)
{
    // In big-endian mode the word is reversed before writing; otherwise it is written in host
    // order, which is little-endian.
    if (mBigEndian) value = __builtin_bswap32(value);
    Write(&value, 4);
}

// Binary record headers hold offsets in 32-bit words, so any offset above 0xFFFFFFFF is refused.
// Only the first error is kept: a status that is already set is not overwritten.
bool FbxFieldIO::CheckOffset(uint64_t offset)
{
    if (offset <= 0xFFFFFFFFull) return true;
    if (mStatus->GetCode() == FbxStatusSuccess)
        mStatus->SetCode(FbxStatusUnknownError,
                         "Unable to write file %s: a binary FBX file cannot hold offsets beyond 4 GiB",
                         mMessageName.Buffer());
    return false;
}

// Fills in the 12-byte start of a record header, written as zeros, with its end offset, value
// count and value byte total. It then returns to the current write position. An mStart of 0 marks
// a level with no record yet, as right after FieldWriteBlockBegin, and there is nothing to patch.
bool FbxFieldIO::Patch(int level, uint64_t end)
{
    // The record at this level ends where the next one, or the closing null record, starts.
    BlockEntry& entry = mBlocks[level];
    if (entry.mStart == 0) return true;
    if (!CheckOffset(end)) return false;
    long long back = mStream->Tell();
    mStream->Seek(static_cast<long long>(entry.mStart), FbxFile::eBegin);
    WriteWord32(static_cast<uint32_t>(end));
    WriteWord32(entry.mValueCount);
    WriteWord32(entry.mValueBytes);
    entry.mEnd = end;
    mStream->Seek(back, FbxFile::eBegin);
    return true;
}

// Adds one value and its bytes (type letter included) to the record currently open at mBlockLevel;
// Patch later writes these totals into its header.
void FbxFieldIO::BinaryValueWritten(uint32_t bytes)
{
    BlockEntry& entry = mBlocks[mBlockLevel];
    entry.mValueCount += 1;
    entry.mValueBytes += bytes;
}

// Ends a nested list. The last child is patched to end here, and a 13-byte all-zero record takes
// its place at this level.
void FbxFieldIO::WriteNullRecord()
{
    if (!CanWrite()) return;
    uint64_t position = static_cast<uint64_t>(mStream->Tell());
    if (!Patch(mBlockLevel, position)) return;
    // The null record becomes the level's entry, so a later Patch of this level would point at it.
    mBlocks[mBlockLevel] = BlockEntry{position, 0, 0, 0};
    static const unsigned char kNull[13] = {};
    Write(kNull, sizeof kNull);
    CheckStreamError();
}

// ---------------------------------------------------------------------------
// Fields and blocks

void FbxFieldIO::FieldWriteBegin(const char* name)
{
    // In text mode the name goes out at once. In binary mode a 13-byte header is reserved and
    // filled by Patch when the next record at this level starts.
    if (!CanWrite()) return;
    // mOpenValueCount is 0 outside a field, 1 in a field with no value yet, and one more for each
    // value written. Values compare it with 1 to know whether they need a leading comma.
    if (mOpenValueCount != 0)
        mStatus->SetCode(FbxStatusUnknownError, "Begin Field error: last field not closed");
    if (!name) name = "";
    size_t length = std::strlen(name);
    mOpenValueCount = 1;
    if (!mBinary) {
        WriteRepeated('\t', mTextDepth);
        // Quoting in text. An empty name writes nothing before ": ". A name that starts with a
        // quote but does not end with one gets a closing quote; a lone `"` becomes `""`. A name
        // that ends with a quote but does not start with one gets an opening quote. An unquoted
        // name holding a special character is wrapped in quotes. Anything else, including a fully
        // quoted name, goes out as it is.
        if (length == 0) {
        } else if (name[0] == '"' && (length == 1 || name[length - 1] != '"')) {
            Write(name, length);
            Write("\"", 1);
        } else if (name[length - 1] == '"' && name[0] != '"') {
            Write("\"", 1);
            Write(name, length);
        } else if (name[0] != '"' && std::strpbrk(name, kNameSpecials)) {
            Write("\"", 1);
            Write(name, length);
            Write("\"", 1);
        } else {
            Write(name, length);
        }
        Write(": ", 2);
        // Wrapping of this field's values starts from the column for the current depth, not from
        // the real width of the name.
        mTextColumn = mWrapIndent = ColumnAtDepth(mTextDepth);
        CheckStreamError();
        return;
    }
    // A quoted name is stored without its quotes.
    if (length != 0 && name[0] == '"') {
        ++name;
        --length;
        if (length != 0 && name[length - 1] == '"') --length;
    }
    // The name length is held in the single byte at header[12].
    if (length > 255) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to write file %s: field name longer than 255 bytes (%.40s...)",
                         mMessageName.Buffer(), name);
        return;
    }
    uint64_t position = static_cast<uint64_t>(mStream->Tell());
    // A new record at this level ends the previous sibling, so that sibling is patched with this
    // record's position.
    if (!CheckOffset(position) || !Patch(mBlockLevel, position)) return;
    mBlocks[mBlockLevel] = BlockEntry{position, 0, 0, 0};
    unsigned char header[13] = {};
    // Bytes 0 to 11 stay zero until Patch fills them.
    header[12] = static_cast<unsigned char>(length);
    Write(header, sizeof header);
    Write(name, length);
    CheckStreamError();
}

void FbxFieldIO::FieldWriteEnd()
{
    if (!CanWrite()) return;
    // A binary record has no terminator; its end comes from the patched header.
    if (!mBinary) Write("\n", 1);
    mOpenValueCount = 0;
    CheckStreamError();
}

void FbxFieldIO::FieldWriteBlockBegin()
{
    if (!CanWrite()) return;
    // A missing field only sets the status; the block still opens.
    if (mOpenValueCount == 0) mStatus->SetCode(FbxStatusInvalidParameter, kFieldNotOpened);
    mOpenValueCount = 0;
    if (mBinary) {
        // One slot is kept free, so mBlockLevel + 1 always indexes inside mBlocks.
        if (mBlockLevel + 1 >= kBlockStackSize) {
            mStatus->SetCode(FbxStatusUnknownError, "Unable to write file %s: fields nested deeper than %d levels",
                             mMessageName.Buffer(), kBlockStackSize - 1);
            return;
        }
        ++mBlockLevel;
        // A zero mStart tells Patch that the first child has no earlier sibling to end.
        mBlocks[mBlockLevel] = BlockEntry{0, 0, 0, 0};
    } else {
        Write(" {\n", 3);
    }
    // The depth counts in binary mode as well, so FieldWriteBlockEnd can detect an unmatched end
    // in both modes.
    ++mTextDepth;
    CheckStreamError();
}

void FbxFieldIO::FieldWriteBlockEnd()
{
    if (!CanWrite()) return;
    // An end without a begin would index below the block stack.
    if (mTextDepth == 0 || (mBinary && mBlockLevel == 0)) {
        mStatus->SetCode(FbxStatusInvalidParameter, "Write field error : Block not opened");
        return;
    }
    if (mBinary) {
        // The null record patches the last child and ends the child list. The parent record is
        // patched later, when the next record at its level starts, so its end covers its children
        // and this null record.
        WriteNullRecord();
        --mBlockLevel;
        --mTextDepth;
    } else {
        --mTextDepth;
        WriteRepeated('\t', mTextDepth);
        // No newline here; the FieldWriteEnd that closes the field writes it.
        Write("}", 1);
    }
    mOpenValueCount = 0;
    CheckStreamError();
}

// Opens a field with one string value and a block, plus a Type child when type is not null. It
// must be closed with FieldWriteObjectEnd.
void FbxFieldIO::FieldWriteObjectBegin(const char* name, const char* text, const char* type)
{
    FieldWriteBegin(name);
    FieldWriteS(text);
    FieldWriteBlockBegin();
    if (type) FieldWriteNamedS("Type", type);
}

void FbxFieldIO::FieldWriteObjectEnd()
{
    FieldWriteBlockEnd();
    FieldWriteEnd();
}

void FbxFieldIO::WriteComment(const char* text)
{
    // Binary files take no comments, and the call does nothing for them.
    if (mStatus->GetCode() != FbxStatusSuccess || mBinary) return;
    if (!mStream || !mStream->IsOpen()) {
        mStatus->SetCode(FbxStatusUnknownError, "File not opened");
        return;
    }
    WriteRepeated('\t', mTextDepth);
    // A null or empty text writes an indented empty line.
    if (text && *text) {
        Write(";", 1);
        WriteCommentText(text);
    }
    Write("\n", 1);
    CheckStreamError();
}

// Writes the text in runs between control characters. For example "a\tb" becomes "a b" and "a\nb"
// becomes "a&lf;b".
void FbxFieldIO::WriteCommentText(const char* text)
{
    // A comment ends at the end of its line: a line break inside one would
    // start a line that readers take for content, so names with line breaks
    // take the escapes of text strings, and other control characters
    // (form feed, tab, ...) become spaces.
    const char* run = text;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Bytes 0x80 and above pass unchanged, so multibyte characters are kept.
        if (c >= 0x20 && c != 0x7F) continue;
        if (p > run) Write(run, static_cast<size_t>(p - run));
        if (c == '\n')
            Write("&lf;", 4);
        else if (c == '\r')
            Write("&cr;", 4);
        else
            Write(" ", 1);
        run = p + 1;
    }
    // The tail after the last replaced character.
    WriteText(run);
}

// ---------------------------------------------------------------------------
// Single values

bool FbxFieldIO::NumberPrologue()
{
    // Returns false only when CanWrite fails. A value written with no field open sets the status,
    // but the value is still written.
    if (!CanWrite()) return false;
    if (mOpenValueCount == 0) mStatus->SetCode(FbxStatusInvalidParameter, kFieldNotOpened);
    return true;
}

void FbxFieldIO::NumberEpilogue()
{
    ++mOpenValueCount;
}

// A number record is its type letter followed by width bytes; widths are 1, 2, 4 or 8, so 9 bytes
// suffice.
void FbxFieldIO::WriteBinaryNumber(char letter, const void* bytes, int width)
{
    unsigned char record[9];
    record[0] = static_cast<unsigned char>(letter);
    std::memcpy(record + 1, bytes, static_cast<size_t>(width));
    if (mBigEndian)
        for (int i = 0; i < width / 2; ++i) std::swap(record[1 + i], record[width - i]);
    Write(record, static_cast<size_t>(width) + 1);
    // The letter is counted with the bytes; a double adds 9 to the record's value bytes.
    BinaryValueWritten(static_cast<uint32_t>(width) + 1);
}

void FbxFieldIO::WriteNumberText(const char* text, int length)
{
    Write(text, static_cast<size_t>(length));
    Wrap(length);
}

// One number value: the letter and bytes in binary, the text (with a leading
// "," after the first value) in text files.
#define FBX_NUMBER_VALUE(letter, value, formatCall, errorText)                     \
    do {                                                                           \
        if (!NumberPrologue()) return;                                             \
        if (mBinary) {                                                             \
            WriteBinaryNumber(letter, &(value), static_cast<int>(sizeof(value)));  \
        } else {                                                                   \
            char text[FbxNumberTextSize + 1];                                      \
            int lead = 0;                                                          \
            if (mOpenValueCount > 1) text[lead++] = ',';                           \
            char* out = text + lead;                                               \
            int n = formatCall;                                                    \
            WriteNumberText(text, lead + n);                                       \
        }                                                                          \
        NumberEpilogue();                                                          \
        CheckStreamError(errorText);                                               \
    } while (0)

// A char is a 'C' record in binary. In text it is written as the character itself, or as its
// escape: a second value '"' writes ",&quot;" and advances the column by 7.
void FbxFieldIO::FieldWriteC(char value)
{
    if (!NumberPrologue()) return;
    if (mBinary) {
        WriteBinaryNumber('C', &value, 1);
    } else {
        char text[8];
        int lead = 0;
        if (mOpenValueCount > 1) text[lead++] = ',';
        const Escape* e = FindEscape(value);
        if (e) {
            Write(text, static_cast<size_t>(lead));
            Write(e->mText, static_cast<size_t>(e->mLength));
            Wrap(lead + e->mLength);
        } else {
            text[lead] = value;
            WriteNumberText(text, lead + 1);
        }
    }
    NumberEpilogue();
    CheckStreamError();
}

void FbxFieldIO::FieldWriteB(bool value)
{
    // A bool is stored as an 'I' record holding 0 or 1, and as 0 or 1 in text.
    int v = static_cast<unsigned char>(value ? 1 : 0);
    FBX_NUMBER_VALUE('I', v, FbxFormatInteger(out, v), nullptr);
}

void FbxFieldIO::FieldWriteF(float value)
{
    FBX_NUMBER_VALUE('F', value, FbxFormatFloatTrimmed(out, value), nullptr);
}

void FbxFieldIO::FieldWriteFn(const float* values, int count)
{
    // A null array writes nothing, and so does a count of zero or less.
    if (!values) return;
    for (int i = 0; i < count; ++i) FieldWriteF(values[i]);
}

void FbxFieldIO::FieldWriteD(double value)
{
    FBX_NUMBER_VALUE('D', value, FbxFormatDouble(out, value), nullptr);
}

void FbxFieldIO::FieldWriteDn(const double* values, int count)
{
    if (!values) return;
    for (int i = 0; i < count; ++i) FieldWriteD(values[i]);
}

void FbxFieldIO::FieldWriteI(int value)
{
    FBX_NUMBER_VALUE('I', value, FbxFormatInteger(out, value), "Write error");
}

void FbxFieldIO::FieldWriteUI(unsigned int value)
{
    FBX_NUMBER_VALUE('I', value, FbxFormatInteger(out, value), "Write error");
}

void FbxFieldIO::FieldWriteLL(long long value)
{
    FBX_NUMBER_VALUE('L', value, FbxFormatInteger(out, value), "Write error");
}

void FbxFieldIO::FieldWriteULL(unsigned long long value)
{
    FBX_NUMBER_VALUE('L', value, FbxFormatInteger(out, value), "Write error");
}

void FbxFieldIO::FieldWriteShort(short value)
{
    FBX_NUMBER_VALUE('Y', value, FbxFormatInteger(out, value), "Write error");
}

void FbxFieldIO::FieldWriteUShort(unsigned short value)
{
    FBX_NUMBER_VALUE('Y', value, FbxFormatInteger(out, value), "Write error");
}

void FbxFieldIO::FieldWriteByte(signed char value)
{
    FBX_NUMBER_VALUE('Z', value, FbxFormatInteger(out, static_cast<int>(value)), "Write error");
}

void FbxFieldIO::FieldWriteUByte(unsigned char value)
{
    FBX_NUMBER_VALUE('Z', value, FbxFormatInteger(out, static_cast<unsigned>(value)), "Write error");
}

#undef FBX_NUMBER_VALUE

// Sections of version above 2000 store the raw tick count as an 'L' value. Older ones store
// seconds as a double: the ticks divided by FbxTicksPerSecond.
void FbxFieldIO::FieldWriteT(FbxTime value)
{
    if (GetCurrentSectionVersion() > 2000)
        FieldWriteLL(value.Get());
    else
        FieldWriteD(static_cast<double>(value.Get()) / static_cast<double>(FbxTicksPerSecond));
}

void FbxFieldIO::FieldWriteTimeSpan(const FbxTimeSpan& span)
{
    // Two values in the current field: the start, then the stop.
    FieldWriteT(span.GetStart());
    FieldWriteT(span.GetStop());
}

void FbxFieldIO::WriteStringText(const char* value, size_t length)
{
    // Values after the first start with a comma and a space.
    bool later = mOpenValueCount > 1;
    if (later)
        Write(", \"", 3);
    else
        Write("\"", 1);
    // Pieces between escape characters go straight from the caller's text.
    const char* piece = value;
    const char* end = value + length;
    for (const char* p = value; p < end; ++p) {
        const Escape* e = FindEscape(*p);
        if (!e) continue;
        Write(piece, static_cast<size_t>(p - piece));
        Write(e->mText, static_cast<size_t>(e->mLength));
        piece = p + 1;
    }
    Write(piece, static_cast<size_t>(end - piece));
    Write("\"", 1);
    // The column grows by the raw length, not the escaped one. A second value "ab" adds 3 + 2 + 1
    // = 6.
    long long grown = (later ? 3 : 1) + static_cast<long long>(length) + 1;
    Wrap(grown > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(grown));
}

// A binary string is 'S', a 32-bit length and the bytes, with no terminator. The value bytes
// counted are the length plus 5.
void FbxFieldIO::WriteStringBinary(const char* value, size_t length)
{
    // "Class::Name" is stored as the name, 0x00 0x01, the class.
    const char* split = static_cast<const char*>(memmem(value, length, "::", 2));
    // The length plus the 5-byte prefix must fit the 32-bit value-bytes total.
    if (length > 0xFFFFFFFFull - 5) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to write file %s: string longer than 4 GiB",
                         mMessageName.Buffer());
        return;
    }
    unsigned char letter = 'S';
    Write(&letter, 1);
    WriteWord32(static_cast<uint32_t>(length));
    if (split) {
        size_t before = static_cast<size_t>(split - value);
        Write(split + 2, length - before - 2);
        Write("\0\1", 2);
        Write(value, before);
    } else {
        Write(value, length);
    }
    BinaryValueWritten(static_cast<uint32_t>(length) + 5);
}

void FbxFieldIO::FieldWriteS(const char* value)
{
    if (!CanWrite()) return;
    // A null string is refused before anything is written, and the value count does not change.
    if (!value) {
        mStatus->SetCode(FbxStatusInvalidParameter, kNullValue);
        return;
    }
    if (mOpenValueCount == 0) mStatus->SetCode(FbxStatusInvalidParameter, kFieldNotOpened);
    size_t length = std::strlen(value);
    if (mBinary)
        WriteStringBinary(value, length);
    else
        WriteStringText(value, length);
    ++mOpenValueCount;
    CheckStreamError();
}

void FbxFieldIO::FieldWriteS(const FbxString& value)
{
    FieldWriteS(value.Buffer());
}

int FbxFieldIO::GetMaxRawSize() const
{
    if (mBinary) return kBinaryRawLimit;
    return mFbx7Mode ? kTextRawLimitFbx7 : kTextRawLimit;
}

// Each piece of 3072 bytes encodes to exactly 4096 characters, which fills text, with no padding.
// Only the last, shorter piece can end in "=" padding.
void FbxFieldIO::WriteRawBase64(const void* data, size_t size)
{
    // Pieces of a multiple of 3 bytes encode exactly like the whole.
    const size_t kPiece = 3072;
    char text[4096];
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t done = 0; done < size;) {
        size_t n = size - done < kPiece ? size - done : kPiece;
        int written = FbxBase64Encode(bytes + done, static_cast<int>(n), text, sizeof text);
        if (written > 0) Write(text, static_cast<size_t>(written));
        done += n;
    }
}

// The checks run in this order: size, open field, data. Each failure sets the status and returns
// false with nothing written. Unlike number and string values, a raw value with no field open is
// refused.
bool FbxFieldIO::FieldWriteR(const void* data, int size)
{
    if (!CanWrite()) return false;
    if (size < 0 || size > GetMaxRawSize()) {
        mStatus->SetCode(FbxStatusUnknownError, "Raw data size too large for current file mode");
        return false;
    }
    if (mOpenValueCount == 0) {
        mStatus->SetCode(FbxStatusInvalidParameter, kFieldNotOpened);
        return false;
    }
    if (!data) {
        mStatus->SetCode(FbxStatusInvalidParameter, kNullValue);
        return false;
    }
    if (mBinary) {
        unsigned char letter = 'R';
        Write(&letter, 1);
        WriteWord32(static_cast<uint32_t>(size));
        Write(data, static_cast<size_t>(size));
        BinaryValueWritten(static_cast<uint32_t>(size) + 5);
    } else {
        bool later = mOpenValueCount > 1;
        // A later raw value starts on a new line with a one-space indent.
        if (later)
            Write(",\n \"", 4);
        else
            Write("\"", 1);
        WriteRawBase64(data, static_cast<size_t>(size));
        Write("\"", 1);
        // Base64 takes (size + 2) / 3 * 4 characters. A first value of 10 bytes adds 1 + 16 + 1 =
        // 18 to the column.
        mTextColumn += (later ? 3 : 1) + (size + 2) / 3 * 4 + 1;
    }
    ++mOpenValueCount;
    return CheckStreamError();
}

bool FbxFieldIO::FieldWriteEmbeddedFile(const char* path, const char* secondPath)
{
    // A folder is refused. If the first path cannot be opened, secondPath is tried, unless it is
    // null or a folder.
    if (!CanWrite() || !path || FbxFolderExists(path)) return false;
    FbxFile file;
    if (!file.Open(path, FbxFile::eReadOnly, true) &&
        !(secondPath && !FbxFolderExists(secondPath) && file.Open(secondPath, FbxFile::eReadOnly, true)))
        return false;
    // Files are recorded by path, not by secondPath. A path already embedded returns true and
    // writes nothing more.
    if (mEmbeddedNames.FindEntry(path)) return true;
    mEmbeddedNames.Add(path, nullptr);
    if (mOpenValueCount == 0) mStatus->SetCode(FbxStatusInvalidParameter, kFieldNotOpened);
    file.Seek(0, FbxFile::eEnd);
    // The size comes from seeking to the end. In binary it goes into the 'R' header before any
    // content is read.
    long long size = file.Tell();
    file.Seek(0, FbxFile::eBegin);
    if (size < 0 || (mBinary && size > kBinaryRawLimit)) {
        mStatus->SetCode(FbxStatusUnknownError, "Raw data size too large for current file mode");
        return false;
    }
    unsigned char* chunk = static_cast<unsigned char*>(FbxMemAlloc(kEmbedChunk));
    if (!chunk) {
        mStatus->SetCode(FbxStatusInsufficientMemory);
        return false;
    }
    if (mBinary) {
        unsigned char letter = 'R';
        Write(&letter, 1);
        WriteWord32(static_cast<uint32_t>(size));
        BinaryValueWritten(static_cast<uint32_t>(size) + 5);
    }
    // The raw header counts as a value, so in text every chunk takes the
    // opening of a later value.
    ++mOpenValueCount;
    long long left = size;
    bool ok = true;
    while (left > 0) {
        // The last piece takes what is left. A file of 600000 bytes is read as 524288 bytes and
        // then 75712.
        size_t want = left < static_cast<long long>(kEmbedChunk) ? static_cast<size_t>(left) : kEmbedChunk;
        size_t got = file.Read(chunk, want);
        if (got != want) {
            mStatus->SetCode(FbxStatusUnknownError, "Unable to read embedded file %s", path);
            ok = false;
            break;
        }
        if (mBinary) {
            Write(chunk, got);
        } else {
            // In text mode each piece becomes its own quoted Base64 value on a new line.
            Write(",\n \"", 4);
            WriteRawBase64(chunk, got);
            Write("\"", 1);
            mTextColumn += 3 + static_cast<int>((got + 2) / 3 * 4) + 1;
            ++mOpenValueCount;
        }
        left -= static_cast<long long>(got);
    }
    // The buffer is freed on both the read-failure path and the normal path.
    FbxMemFree(chunk);
    return CheckStreamError() && ok;
}

// ---------------------------------------------------------------------------
// Named forms

#define FBX_NAMED(name, call) \
    do {                      \
        FieldWriteBegin(name); \
        call;                 \
        FieldWriteEnd();      \
    } while (0)

// Each named form is one field holding the values of one value call.
void FbxFieldIO::FieldWriteNamedC(const char* name, char value) { FBX_NAMED(name, FieldWriteC(value)); }
void FbxFieldIO::FieldWriteNamedB(const char* name, bool value) { FBX_NAMED(name, FieldWriteB(value)); }
void FbxFieldIO::FieldWriteNamedS(const char* name, const char* value) { FBX_NAMED(name, FieldWriteS(value)); }
void FbxFieldIO::FieldWriteNamedFbxString(const char* name, const FbxString& value)
{
    FBX_NAMED(name, FieldWriteS(value));
}
void FbxFieldIO::FieldWriteNamedF(const char* name, float value) { FBX_NAMED(name, FieldWriteF(value)); }
void FbxFieldIO::FieldWriteNamedFn(const char* name, const float* values, int count)
{
    FBX_NAMED(name, FieldWriteFn(values, count));
}
void FbxFieldIO::FieldWriteNamedD(const char* name, double value) { FBX_NAMED(name, FieldWriteD(value)); }
void FbxFieldIO::FieldWriteNamedDn(const char* name, const double* values, int count)
{
    FBX_NAMED(name, FieldWriteDn(values, count));
}
void FbxFieldIO::FieldWriteNamedI(const char* name, int value) { FBX_NAMED(name, FieldWriteI(value)); }
void FbxFieldIO::FieldWriteNamedLL(const char* name, long long value) { FBX_NAMED(name, FieldWriteLL(value)); }
void FbxFieldIO::FieldWriteNamedShort(const char* name, short value) { FBX_NAMED(name, FieldWriteShort(value)); }
void FbxFieldIO::FieldWriteNamedUShort(const char* name, unsigned short value)
{
    FBX_NAMED(name, FieldWriteUShort(value));
}
void FbxFieldIO::FieldWriteNamedByte(const char* name, signed char value) { FBX_NAMED(name, FieldWriteByte(value)); }
void FbxFieldIO::FieldWriteNamedUByte(const char* name, unsigned char value)
{
    FBX_NAMED(name, FieldWriteUByte(value));
}
void FbxFieldIO::FieldWriteNamedT(const char* name, FbxTime value) { FBX_NAMED(name, FieldWriteT(value)); }
void FbxFieldIO::FieldWriteNamedTimeSpan(const char* name, const FbxTimeSpan& span)
{
    FBX_NAMED(name, FieldWriteTimeSpan(span));
}
void FbxFieldIO::FieldWriteNamedR(const char* name, const void* data, int size)
{
    FBX_NAMED(name, FieldWriteR(data, size));
}

#undef FBX_NAMED

// ---------------------------------------------------------------------------
// Head, header extension, section start, footer

bool FbxFieldIO::WriteHeader()
{
    // An earlier error stops the header. The binary head is 27 bytes: 20 bytes of text, three
    // fixed bytes and a 32-bit version word.
    if (mStatus->GetCode() != FbxStatusSuccess) return false;
    if (!mStream || !mStream->IsOpen()) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to create file %s", mMessageName.Buffer());
        return false;
    }
    if (mBinary) {
        unsigned char head[27];
        std::memcpy(head, "Kaydara FBX Binary  ", 20);
        head[20] = 0x00;
        head[21] = 0x1A;
        head[22] = 0x00;
        // File versions up to 5999 write 3000 in the version word; later versions write their own
        // number.
        uint32_t word = mFileVersion <= 5999 ? 3000u : static_cast<uint32_t>(mFileVersion);
        std::memcpy(head + 23, &word, 4);
        Write(head, sizeof head);
    } else {
        int major, minor, revision;
        // The text head is a block of comment lines, the first giving the version split into three
        // parts.
        FbxSplitFileVersion(mFileVersion, major, minor, revision);
        char first[96];
        FbxFormatText(first, sizeof first, " FBX %d.%d.%d project file", major, minor, revision);
        WriteComment(first);
        WriteComment(" Copyright (C) the veldrun authors.");
        WriteComment(" All rights reserved.");
        WriteComment(" ----------------------------------------------------");
        WriteComment("");
    }
    if (!CheckStreamError()) return false;
    // Set only after the head reached the stream without error.
    mHeaderWritten = 1;
    return true;
}

void FbxFieldIO::WriteHeaderExtensionBegin()
{
    FieldWriteBegin("FBXHeaderExtension");
    FieldWriteBlockBegin();
}

// This is the inside of the FBXHeaderExtension block, so WriteHeaderExtensionBegin must come first
// and WriteHeaderExtensionEnd after it; WriteHeaderExtensionBlock does all three.
void FbxFieldIO::WriteHeaderExtension(const FbxHeaderInfo* info)
{
    FieldWriteNamedI("FBXHeaderVersion", 1003);
    FieldWriteNamedI("FBXVersion", mFileVersion);
    // Binary files only; text files have no EncryptionType field.
    if (mBinary) FieldWriteNamedI("EncryptionType", mEncrypted ? 1 : 0);
    // The camera block is written only when info is not null, marks the camera resolution as
    // present, and has a resolution mode.
    if (info && info->mCameraResolutionPresent && !info->mCameraResolutionMode.IsEmpty()) {
        FieldWriteBegin("CurrentCameraResolution");
        FieldWriteBlockBegin();
        FieldWriteNamedS("CameraName", info->mCameraName);
        FieldWriteNamedS("CameraResolutionMode", info->mCameraResolutionMode);
        FieldWriteNamedD("CameraResolutionW", info->mCameraResolutionW);
        FieldWriteNamedD("CameraResolutionH", info->mCameraResolutionH);
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }
    // The time stamp comes from mCreationTime. The same time also yields the FileId and the footer
    // code, so it must be set before the section begins.
    FieldWriteBegin("CreationTimeStamp");
    FieldWriteBlockBegin();
    FieldWriteNamedI("Version", 1000);
    FieldWriteNamedI("Year", mCreationTime.mYear);
    FieldWriteNamedI("Month", mCreationTime.mMonth);
    FieldWriteNamedI("Day", mCreationTime.mDay);
    FieldWriteNamedI("Hour", mCreationTime.mHour);
    FieldWriteNamedI("Minute", mCreationTime.mMinute);
    FieldWriteNamedI("Second", mCreationTime.mSecond);
    FieldWriteNamedI("Millisecond", mCreationTime.mMillisecond);
    FieldWriteBlockEnd();
    FieldWriteEnd();
    FieldWriteNamedS("Creator", kCreator);
    // A file of a plug-in writer says so.
    if (mWriter && !mWriter->IsInternalPlugin()) {
        FieldWriteBegin("OtherFlags");
        FieldWriteBlockBegin();
        FieldWriteNamedI("FlagIOPlugin", 1);
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }
}

void FbxFieldIO::WriteHeaderExtensionEnd()
{
    FieldWriteBlockEnd();
    FieldWriteEnd();
}

void FbxFieldIO::WriteHeaderExtensionBlock(const FbxHeaderInfo* info)
{
    WriteHeaderExtensionBegin();
    WriteHeaderExtension(info);
    WriteHeaderExtensionEnd();
}

// Returns false on a stream error, reporting it only if no status is set yet.
bool FbxFieldIO::BeginSection()
{
    if (!mStream || !mStream->IsOpen()) return false;
    if (mStream->GetError() != 0) {
        if (mStatus->GetCode() == FbxStatusSuccess) ReportStreamError(nullptr);
        return false;
    }
    // An encrypted body starts here, under the cipher layer.
    if (mEncrypted && !BeginEncryptedBody()) return false;
    // The offset is taken after the encrypted body begins, so it marks the section start under the
    // cipher layer. WriteFooter measures its relative offset from here.
    mSectionOffsets.Add(mStream->Tell());
    mSectionVersions.Add(mFileVersion);
    mCurrentSection = mSectionVersions.GetCount() - 1;
    if (mBinary) WriteSectionIds();
    return true;
}

// Each binary section starts with three named fields: a 16-byte FileId from the creation time, the
// creation time as text, and the creator with its build suffix.
void FbxFieldIO::WriteSectionIds()
{
    unsigned char fileId[16];
    FbxFooterCode(mCreationTime, true, fileId);
    FieldWriteNamedR("FileId", fileId, 16);
    FieldWriteNamedS("CreationTime", GetCreationTimeText());
    FieldWriteNamedS("Creator", FbxString(kCreator) + kCreatorBuild);
}

// The footer is the 16-byte code and padding to the next multiple of 16, then a 144-byte block:
// offset word, version word, 120 zeros and the 16-byte tail. It therefore always ends on a
// multiple of 16.
bool FbxFieldIO::WriteFooter()
{
    if (!CanWrite() || !mBinary) return false;
    unsigned char code[16];
    FbxFooterCode(mCreationTime, false, code);
    Write(code, sizeof code);
    uint64_t position = static_cast<uint64_t>(mStream->Tell());
    // The padding is always 1 to 16 bytes, never 0. At position 100 it is 12, giving a block
    // offset of 112; at position 96 it is a full 16.
    size_t padding = 16 - static_cast<size_t>(position % 16);
    static const unsigned char kZeros[128] = {};
    Write(kZeros, padding);
    uint64_t blockOffset = position + padding;
    uint64_t sectionStart = mCurrentSection >= 0 ? static_cast<uint64_t>(mSectionOffsets[mCurrentSection]) : 0;
    // For any section after the first, the word holds the block's distance from the section start;
    // the first section, or no current section, writes 0.
    uint64_t relative = mCurrentSection > 0 ? blockOffset - sectionStart : 0;
    if (!CheckOffset(blockOffset) || !CheckOffset(relative)) return false;
    WriteWord32(static_cast<uint32_t>(relative));
    WriteWord32(static_cast<uint32_t>(GetCurrentSectionVersion()));
    Write(kZeros, 120);
    Write(FbxFooterTail, 16);
    return CheckStreamError();
}
