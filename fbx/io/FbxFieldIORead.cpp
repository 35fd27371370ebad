// Reading FBX files: head recognition, the header extension, sections, and
// field lists parsed from text or binary with a cursor over their values.
//
// Sections of this file: reading state and text/binary parsing helpers;
// Opening (files, streams, memory, header extension, binary section table,
// section choice); Fields and blocks (finding a field by name, entering and
// leaving blocks, counts); Values (the cursor's typed reads and the named
// forms); Arrays (typed array values, deflated or plain).
#include "fbx/io/FbxFieldIO.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxArrayCompressor.h"
#include "fbx/io/FbxBase64.h"
#include "fbx/io/FbxFieldStream.h"
#include "fbx/io/FbxFooterCode.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Deepest block nesting either parser accepts; deeper input fails, which bounds the recursion.
constexpr int kMaxReadDepth = 256;
constexpr const char* kCorrupted = "File is corrupted %s";

// Unlike CheckedTextReader's space test, this one leaves out vertical tab and form feed.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Text read item by item as sscanf would read it ("%c", "%s", "%d" and
// literal characters), but locale-free and with every number checked to
// fit an int: a longer one does not match.
class CheckedTextReader
{
public:
    CheckedTextReader(const char* text, size_t size) : mAt(text), mEnd(text + size) {}

    // Like "%c": takes the next byte, space or not.
    bool Char(char& c)
    {
        if (mAt == mEnd) return false;
        c = *mAt++;
        return true;
    }
    // Like a literal in a sscanf format: no space is skipped first, so "5 -" fails where "5-"
    // matches.
    bool Literal(char c)
    {
        if (mAt == mEnd || *mAt != c) return false;
        ++mAt;
        return true;
    }
    // Like "%s": skips space, then takes the run of non-space; false when nothing is left.
    bool Word(std::string& word)
    {
        SkipSpace();
        const char* start = mAt;
        while (mAt != mEnd && !IsSpace(*mAt)) ++mAt;
        word.assign(start, mAt);
        return mAt != start;
    }
    // Reads an optional sign and at least one digit; from_chars must use them all and fit an int.
    // "2147483648" is out of range and fails; a lone "-" fails for want of digits.
    bool Int(int& value)
    {
        SkipSpace();
        const char* start = mAt;
        if (mAt != mEnd && (*mAt == '+' || *mAt == '-')) ++mAt;
        const char* digits = mAt;
        while (mAt != mEnd && *mAt >= '0' && *mAt <= '9') ++mAt;
        if (mAt == digits) return false;
        // from_chars takes a '-' but no '+'.
        const auto result = std::from_chars(*start == '+' ? digits : start, mAt, value);
        return result.ec == std::errc() && result.ptr == mAt;
    }
    void SkipSpace()
    {
        while (mAt != mEnd && IsSpace(*mAt)) ++mAt;
    }

private:
    static bool IsSpace(char c) { return IsBlank(c) || c == '\v' || c == '\f'; }

    const char* mAt;
    const char* mEnd;
};

// Case-insensitive for ASCII letters only, and the lengths must match: "Project" matches
// "project", "Projects" does not.
bool SameAsciiWord(const std::string& word, const char* lower)
{
    size_t i = 0;
    for (; i < word.size() && lower[i]; ++i) {
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
        if (c != lower[i]) return false;
    }
    return i == word.size() && !lower[i];
}

// A creation time as "%d-%d-%d %d:%d:%d:%d" reads it, each number an int.
bool ReadCreationTimeText(const char* text, FbxLocalTime& t)
{
    // A null text reads as empty and fails at the first number.
    CheckedTextReader r(text, text ? std::strlen(text) : 0);
    if (!(r.Int(t.mYear) && r.Literal('-') && r.Int(t.mMonth) && r.Literal('-') && r.Int(t.mDay))) return false;
    r.SkipSpace();
    return r.Int(t.mHour) && r.Literal(':') && r.Int(t.mMinute) && r.Literal(':') && r.Int(t.mSecond) &&
           r.Literal(':') && r.Int(t.mMillisecond);
}

// The version a text head names; false when the line is no head, or when
// its numbers or the version made of them do not fit an int.
bool ReadTextHeadVersion(const char* line, size_t size, int& version)
{
    // Tries the full head ("; Product 7.4.0 project file") first and, only when that does not
    // parse, the short one without a revision. A full head that parses but has no '.' before its
    // revision is refused, not retried as short.
    char semicolon = 0, dot1 = 0, dot2 = 0;
    std::string product, word1, word2;
    int major = 0, minor = 0, revision = 0;
    bool recognised = false, shortForm = false;
    CheckedTextReader full(line, size);
    if (full.Char(semicolon) && full.Word(product) && full.Int(major) && full.Char(dot1) && full.Int(minor) &&
        full.Char(dot2) && full.Int(revision) && full.Word(word1) && full.Word(word2)) {
        recognised = dot2 == '.';
    } else {
        CheckedTextReader brief(line, size);
        recognised = shortForm = brief.Char(semicolon) && brief.Word(product) && brief.Int(major) &&
                                 brief.Char(dot1) && brief.Int(minor) && brief.Word(word1) && brief.Word(word2);
        revision = 0;
    }
    recognised = recognised && semicolon == ';' && dot1 == '.' && SameAsciiWord(word1, "project") &&
                 SameAsciiWord(word2, "file");
    if (!recognised) return false;
    // The minor keeps only its last digit and the revision its last two: 7.4.0 gives 7000 + 400 +
    // 0 = 7400, and 6.12.0 gives 6200.
    const long long wide = major * 1000LL + (minor % 10) * 100 + (revision % 100);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) return false;
    version = static_cast<int>(wide);
    // Old short heads name their version in the old numbering (seen with
    // the product words "Filmbox" and "FBX").
    if (shortForm) {
        // A short head whose major and minor match a row takes that row's third column as its
        // version; others keep the computed one.
        static const int kOld[][3] = {{1, 5, 1000}, {2, 7, 2001}, {3, 0, 3000},
                                      {4, 0, 4000}, {4, 1, 4001}, {4, 5, 4050}};
        for (const auto& o : kOld)
            if (major == o[0] && minor == o[1]) version = o[2];
    }
    return true;
}

// A sink that refuses more than the expected bytes, so a bad stream cannot
// inflate without bound.
class BoundedSink : public FbxByteSink
{
public:
    // Write takes at most the bytes left under the limit and returns how many it took: with a
    // limit of 8 and 6 stored, offering 5 stores 2 and returns 2. The caller compares the size of
    // mBytes with the expected one.
    explicit BoundedSink(size_t limit) : mLimit(limit) {}
    size_t Write(const void* data, size_t count) override
    {
        size_t n = count > mLimit - mBytes.size() ? mLimit - mBytes.size() : count;
        mBytes.append(static_cast<const char*>(data), n);
        return n;
    }
    std::string mBytes;

private:
    size_t mLimit;
};

// Element width for a binary array letter; 0 marks a letter that is no array type, which
// ParseBinaryValue refuses.
int ElementSize(char letter)
{
    switch (letter) {
    case 'c':
    case 'b':
        return 1;
    case 'h':
        return 2;
    case 'i':
    case 'f':
        return 4;
    case 'l':
    case 'd':
        return 8;
    default:
        return 0;
    }
}

} // namespace

// One value of a field as parsed. mType is the binary letter, or for text files 'S' (quoted
// string), 'T' (bare token) or 'a' (array); mInt holds integer letters sign-extended, mDouble 'F'
// and 'D', mCount the element count of an array.
struct FbxFieldIO::ReadValue
{
    char mType = 0;
    long long mInt = 0;
    double mDouble = 0.0;
    // Strings, raw bytes, binary array elements (host order), text tokens and
    // the element text of text arrays.
    std::string mBytes;
    int mCount = 0;
};

// The whole file in memory, parsed into lists of fields whose blocks are lists again. mStack is
// the path of lists entered with FieldReadBlockBegin; the list on top is the one name searches
// use, and its mCurrent and the selected field's cursor are the reading position.
struct FbxFieldIO::ReadState
{
    struct List;
    struct Field
    {
        std::string mName;
        std::vector<ReadValue> mValues;
        // Index of the next value NextValue returns.
        size_t mCursor = 0;
        // Set by FieldReadEnd so an unended search skips this field and finds the next one of the
        // same name.
        bool mEnded = false;
        // Non-null only for a field that has a block.
        std::unique_ptr<List> mChildren;
    };
    struct List
    {
        std::vector<Field> mFields;
        // Index of the selected field; -1 when none is selected.
        int mCurrent = -1;
    };

    // For an encrypted file, DecipherBody replaces the ciphertext here with the plain body.
    std::string mFile;
    size_t mHeadSize = 0;
    // Where the document's top level starts: after the head, or after the
    // clear part of an encrypted file.
    size_t mBodyStart = 27;
    bool mBinary = false;
    bool mBigEndian = false;
    // Section 0 is parsed once and kept; any other section is parsed into mSelected when selected,
    // replacing the one before.
    std::unique_ptr<List> mSection0;
    std::unique_ptr<List> mSelected;
    // The bottom entry is the section's top list; FieldReadBlockEnd never pops it.
    std::vector<List*> mStack;
    // Shared by decoded raw data and converted arrays: each such read overwrites it, so a pointer
    // from one is good only until the next.
    std::string mScratch;

    List* Current() const { return mStack.empty() ? nullptr : mStack.back(); }
    Field* CurrentField() const
    {
        List* list = Current();
        if (!list || list->mCurrent < 0 || list->mCurrent >= static_cast<int>(list->mFields.size())) return nullptr;
        return &list->mFields[static_cast<size_t>(list->mCurrent)];
    }
    // Recursively clears selections, ended marks and cursors, so the list reads as freshly opened.
    static void Rewind(List& list)
    {
        list.mCurrent = -1;
        for (Field& f : list.mFields) {
            f.mEnded = false;
            f.mCursor = 0;
            if (f.mChildren) Rewind(*f.mChildren);
        }
    }

    // ---- Binary records -------------------------------------------------
    uint32_t Word(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, mFile.data() + at, 4);
        return mBigEndian ? __builtin_bswap32(v) : v;
    }
    // Reverses a value of width bytes in place for big-endian files and does nothing otherwise.
    void Swap(void* bytes, int width) const
    {
        if (!mBigEndian) return;
        unsigned char* b = static_cast<unsigned char*>(bytes);
        for (int i = 0; i < width / 2; ++i) std::swap(b[i], b[width - 1 - i]);
    }

    // memcpy reads from any alignment.
    template <class T>
    static T Load(const unsigned char* bytes)
    {
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // Width of a single value of this letter; 0 for other letters.
    static int SingleWidth(char letter)
    {
        switch (letter) {
        case 'C':
        case 'Z':
        case 'B':
            return 1;
        case 'Y':
            return 2;
        case 'I':
        case 'F':
            return 4;
        case 'L':
        case 'D':
            return 8;
        default:
            return 0;
        }
    }

    // Reads one typed value at at, never past end, and advances at past it. Single values are
    // fixed width; 'S' and 'R' carry a 4-byte length; arrays carry a 12-byte header of count,
    // encoding and byte length, then plain or deflated elements. False for any value that does not
    // fit or is not understood.
    bool ParseBinaryValue(size_t& at, size_t end, ReadValue& v) const
    {
        if (at >= end) return false;
        v.mType = mFile[at++];
        if (int width = SingleWidth(v.mType)) {
            // Compared as end - at, which cannot wrap since at < end was checked above.
            if (end - at < static_cast<size_t>(width)) return false;
            unsigned char b[8] = {};
            std::memcpy(b, mFile.data() + at, static_cast<size_t>(width));
            // The bytes are put into host order before Load reinterprets them.
            Swap(b, width);
            at += static_cast<size_t>(width);
            switch (v.mType) {
            case 'C':
                // 'C' goes through plain char, whose signedness the platform picks; 'Z' is always
                // signed.
                v.mInt = static_cast<char>(b[0]);
                break;
            case 'Z':
                v.mInt = static_cast<signed char>(b[0]);
                break;
            case 'B':
                // Any non-zero byte reads as 1.
                v.mInt = b[0] != 0;
                break;
            case 'Y':
                v.mInt = Load<int16_t>(b);
                break;
            case 'I':
                v.mInt = Load<int32_t>(b);
                break;
            case 'L':
                v.mInt = Load<int64_t>(b);
                break;
            case 'F':
                v.mDouble = Load<float>(b);
                break;
            default:
                v.mDouble = Load<double>(b);
                break;
            }
            return true;
        }
        switch (v.mType) {
        case 'S':
        case 'R': {
            if (end - at < 4) return false;
            size_t length = Word(at);
            at += 4;
            // A declared length past end fails instead of reading beyond the record.
            if (end - at < length) return false;
            v.mBytes.assign(mFile.data() + at, length);
            at += length;
            if (v.mType == 'S') {
                // "Name\0\1Class" was written for "Class::Name".
                size_t mark = v.mBytes.find(std::string("\0\1", 2));
                // For example "Cube\0\1Model" becomes "Model::Cube"; only the first mark is used.
                if (mark != std::string::npos)
                    v.mBytes = v.mBytes.substr(mark + 2) + "::" + v.mBytes.substr(0, mark);
            }
            return true;
        }
        default: {
            int size = ElementSize(v.mType);
            // An array needs its 12-byte header: element count, encoding and byte length of the
            // data.
            if (size == 0 || end - at < 12) return false;
            uint32_t count = Word(at);
            uint32_t encoding;
            std::memcpy(&encoding, mFile.data() + at + 4, 4);
            uint32_t length = Word(at + 8);
            at += 12;
            if (end - at < length) return false;
            // Bytes the elements take, at most INT_MAX so later int counts hold: 1000 'd' elements
            // give 8000.
            unsigned long long expected = static_cast<unsigned long long>(count) * static_cast<unsigned>(size);
            if (expected > 0x7FFFFFFFull) return false;
            if (encoding == 0) {
                // Plain data must be exactly count times size bytes.
                if (length != expected) return false;
                v.mBytes.assign(mFile.data() + at, length);
            } else if (encoding == 1) {
                // Inflating stops at the expected bytes and must produce exactly that many; a zero
                // length with encoding 1 fails.
                BoundedSink sink(static_cast<size_t>(expected));
                FbxArrayCompressor compressor;
                long long used = length ? compressor.Inflate(sink, mFile.data() + at, length) : -1;
                if (used <= 0 || sink.mBytes.size() != expected) return false;
                v.mBytes.swap(sink.mBytes);
            } else {
                return false;
            }
            at += length;
            // Each element is swapped on its own, so arrays end up in host order like single
            // values.
            if (mBigEndian)
                for (size_t i = 0; i + static_cast<size_t>(size) <= v.mBytes.size(); i += static_cast<size_t>(size))
                    Swap(&v.mBytes[i], size);
            v.mCount = static_cast<int>(count);
            return true;
        }
        }
    }

    // Records from at up to and including the null record that ends them.
    bool ParseBinaryList(size_t& at, size_t limit, List& list, int depth) const
    {
        if (depth > kMaxReadDepth) return false;
        for (;;) {
            // Fewer than 13 bytes left, or at beyond limit (where limit - at wraps), means the
            // list was never closed.
            if (limit - at < 13 || at > limit) return false;
            uint32_t end = Word(at);
            uint32_t count = Word(at + 4);
            uint32_t valueBytes = Word(at + 8);
            size_t nameLength = static_cast<unsigned char>(mFile[at + 12]);
            if (end == 0 && count == 0 && valueBytes == 0 && nameLength == 0) {
                at += 13;
                return true;
            }
            size_t valuesAt = at + 13 + nameLength;
            // The end must lie within limit and after the name, and the values must fit before it.
            if (end > limit || valuesAt > end || end - valuesAt < valueBytes) return false;
            Field field;
            field.mName.assign(mFile.data() + at + 13, nameLength);
            size_t valuesEnd = valuesAt + valueBytes;
            size_t p = valuesAt;
            // Reserving is capped at 4096 so a huge declared count cannot allocate before its
            // values are checked.
            field.mValues.reserve(count < 4096 ? count : 4096);
            for (uint32_t i = 0; i < count; ++i) {
                ReadValue v;
                if (!ParseBinaryValue(p, valuesEnd, v)) return false;
                field.mValues.push_back(std::move(v));
            }
            // The values must fill their declared byte length exactly.
            if (p != valuesEnd) return false;
            // Any bytes between the values and end are a child list, which must end exactly at
            // end.
            if (valuesEnd < end) {
                field.mChildren.reset(new List());
                if (!ParseBinaryList(p, end, *field.mChildren, depth + 1) || p != end) return false;
            }
            list.mFields.push_back(std::move(field));
            at = end;
        }
    }

    // ---- Text -------------------------------------------------------------
    struct TextCursor
    {
        const char* p;
        const char* end;
        // Stops at line feeds, since a line end finishes a field's values.
        void SkipSpaces()
        {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
        }
        // Blanks, line ends and comments.
        void SkipAll()
        {
            for (;;) {
                while (p < end && IsBlank(*p)) ++p;
                // A ';' starts a comment that runs to the line end.
                if (p < end && *p == ';') {
                    while (p < end && *p != '\n') ++p;
                    continue;
                }
                return;
            }
        }
    };

    // Decodes "&quot;", "&lf;" and "&cr;"; any other '&' is kept as is. "a&quot;b" gives a"b: p
    // moves 5 and the loop's ++ makes 6.
    static std::string Unescape(const char* from, const char* to)
    {
        std::string out;
        out.reserve(static_cast<size_t>(to - from));
        for (const char* p = from; p < to; ++p) {
            if (*p == '&') {
                size_t left = static_cast<size_t>(to - p);
                if (left >= 6 && std::memcmp(p, "&quot;", 6) == 0) {
                    out += '"';
                    p += 5;
                    continue;
                }
                if (left >= 4 && std::memcmp(p, "&lf;", 4) == 0) {
                    out += '\n';
                    p += 3;
                    continue;
                }
                if (left >= 4 && std::memcmp(p, "&cr;", 4) == 0) {
                    out += '\r';
                    p += 3;
                    continue;
                }
            }
            out += *p;
        }
        return out;
    }

    // Reads one text value: a quoted string as 'S' (it ends at the next quote, escapes decoded),
    // "*N { a: ... }" as an 'a' array holding the element text and N, anything else as a 'T' token
    // ending at ',', '{', '}' or a blank.
    static bool ParseTextValue(TextCursor& c, ReadValue& v)
    {
        if (c.p >= c.end) return false;
        if (*c.p == '"') {
            const char* start = ++c.p;
            while (c.p < c.end && *c.p != '"') ++c.p;
            if (c.p >= c.end) return false;
            v.mType = 'S';
            v.mBytes = Unescape(start, c.p);
            ++c.p;
            return true;
        }
        if (*c.p == '*') {
            ++c.p;
            long long n = 0;
            std::from_chars_result r = std::from_chars(c.p, c.end, n);
            // N must lie between 0 and INT_MAX to become mCount.
            if (r.ec != std::errc() || n < 0 || n > 0x7FFFFFFF) return false;
            c.p = r.ptr;
            c.SkipAll();
            if (c.p >= c.end || *c.p != '{') return false;
            ++c.p;
            c.SkipAll();
            // The "a:" before the elements is optional.
            if (c.p < c.end && *c.p == 'a') {
                ++c.p;
                c.SkipSpaces();
                if (c.p >= c.end || *c.p != ':') return false;
                ++c.p;
            }
            const char* start = c.p;
            while (c.p < c.end && *c.p != '}') ++c.p;
            if (c.p >= c.end) return false;
            v.mType = 'a';
            v.mBytes.assign(start, c.p);
            v.mCount = static_cast<int>(n);
            ++c.p;
            return true;
        }
        const char* start = c.p;
        while (c.p < c.end && *c.p != ',' && *c.p != '{' && *c.p != '}' && !IsBlank(*c.p)) ++c.p;
        // Embedded content starts with an empty value: "Content: , ...".
        if (c.p == start && (c.p >= c.end || *c.p != ',')) return false;
        v.mType = 'T';
        v.mBytes.assign(start, c.p);
        return true;
    }

    // Reads "Name: values" fields, where values may wrap after a ',' and a '{' after them opens a
    // block. A '}' closes a block and fails at the top level; the end of text is accepted only at
    // the top level.
    static bool ParseTextList(TextCursor& c, List& list, bool inBlock, int depth)
    {
        if (depth > kMaxReadDepth) return false;
        for (;;) {
            c.SkipAll();
            if (c.p >= c.end) return !inBlock;
            if (*c.p == '}') {
                if (!inBlock) return false;
                ++c.p;
                return true;
            }
            Field field;
            if (*c.p == '"') {
                const char* start = ++c.p;
                while (c.p < c.end && *c.p != '"') ++c.p;
                if (c.p >= c.end) return false;
                field.mName.assign(start, c.p);
                ++c.p;
            } else {
                // An unquoted name runs to the ':' or the line end; a line without ':' fails the
                // whole parse below.
                const char* start = c.p;
                while (c.p < c.end && *c.p != ':' && *c.p != '\n') ++c.p;
                field.mName.assign(start, c.p);
            }
            if (c.p >= c.end || *c.p != ':') return false;
            ++c.p;
            c.SkipSpaces();
            bool block = false;
            if (c.p < c.end && *c.p == '{') {
                block = true;
            } else if (c.p < c.end && *c.p != '\n' && *c.p != ';') {
                for (;;) {
                    ReadValue v;
                    if (!ParseTextValue(c, v)) return false;
                    field.mValues.push_back(std::move(v));
                    // Values may continue on wrapped lines after a ','.
                    const char* back = c.p;
                    c.SkipAll();
                    if (c.p < c.end && *c.p == ',') {
                        ++c.p;
                        c.SkipAll();
                        continue;
                    }
                    if (c.p < c.end && *c.p == '{') {
                        block = true;
                    } else {
                        // Nothing follows: the cursor goes back to just after the value, and the
                        // next field is found at the loop's start.
                        c.p = back;
                    }
                    break;
                }
            }
            if (block) {
                ++c.p;
                field.mChildren.reset(new List());
                if (!ParseTextList(c, *field.mChildren, true, depth + 1)) return false;
            }
            list.mFields.push_back(std::move(field));
        }
    }
};

// Deletes the state where its type is complete.
void FbxFieldIO::DestroyReadState(ReadState* state)
{
    delete state;
}

// The file bytes as read, with the deciphered body for encrypted files; null when not reading.
const std::string* FbxFieldIO::ReadBytes() const
{
    return mRead ? &mRead->mFile : nullptr;
}

// ---------------------------------------------------------------------------
// Opening

bool FbxFieldIO::ProjectOpen(const char* name, FbxReader* reader, bool checkCRC, bool selectFirstSection,
                             FbxHeaderInfo* info)
{
    // Any file opened before is closed first.
    CloseFile();
    FbxString path = name ? name : "";
    // An old multi-file project keeps its content in a side folder.
    FbxString sideFolder = FbxPathChangeExtension(path, ".fbd");
    if (!path.IsEmpty() && FbxFolderExists(sideFolder)) {
        FbxString text = sideFolder + "/Project.txt";
        path = FbxFileExists(text) ? text : sideFolder + "/Project.bin";
    }
    return OpenNamed(path, reader, true, selectFirstSection, info, checkCRC);
}

// Opens the named file as given, without the side-folder lookup and with a lenient head check: an
// unreadable text head is taken as version 1000.
bool FbxFieldIO::ProjectOpenDirect(const char* name, FbxReader* reader, bool checkCRC, bool selectFirstSection,
                                   FbxHeaderInfo* info)
{
    CloseFile();
    return OpenNamed(FbxString(name ? name : ""), reader, false, selectFirstSection, info, checkCRC);
}

bool FbxFieldIO::OpenNamed(const FbxString& path, FbxReader* reader, bool strict, bool selectFirstSection,
                           FbxHeaderInfo* info, bool checkCRC)
{
    // The names are set before opening so the error message names the path.
    mFullName = path;
    mFolder = FbxPathGetFolder(path);
    mShortName = FbxPathGetFileName(path, true);
    mMessageName = path;
    mReader = reader;
    mStream = new (std::nothrow) FbxFieldStream();
    if (!mStream || path.IsEmpty() || !mStream->Open(path, FbxFile::eReadOnly, true, mCacheSize)) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to open file %s", mMessageName.Buffer());
        FullReset();
        return false;
    }
    return OpenCommon(strict, info, selectFirstSection, checkCRC);
}

bool FbxFieldIO::ProjectOpenOnStream(FbxStream* stream, void* streamData, FbxReader* reader, bool checkCRC,
                                     bool selectFirstSection, FbxHeaderInfo* info)
{
    CloseFile();
    mReader = reader;
    mStream = new (std::nothrow) FbxFieldStream();
    if (!mStream || !mStream->OpenOnStream(stream, streamData, "rb")) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to open stream %p with data %p", static_cast<void*>(stream),
                         streamData);
        FullReset();
        return false;
    }
    return OpenCommon(true, info, selectFirstSection, checkCRC);
}

// Reads and checks the opened stream and optionally selects section 0; either failure closes
// everything again.
bool FbxFieldIO::OpenCommon(bool strict, FbxHeaderInfo* info, bool selectFirstSection, bool checkCRC)
{
    mAccessMode = 0;
    // A file refused, whether by its head or by its first section, is
    // closed: nothing of it stays open behind the failure.
    if (!ReadOpenedFile(strict, info, checkCRC) || (selectFirstSection && !SelectSection(0))) {
        FullReset();
        return false;
    }
    return true;
}

// Reads the whole stream into memory in 64 KiB chunks, decides binary or text from the head,
// parses section 0, reads the header extension, checks the version, deciphers an encrypted body
// into section 0 and locates the sections.
bool FbxFieldIO::ReadOpenedFile(bool strict, FbxHeaderInfo* info, bool checkCRC)
{
    mRead = new (std::nothrow) ReadState();
    if (!mRead) {
        mStatus->SetCode(FbxStatusInsufficientMemory);
        return false;
    }
    std::string& file = mRead->mFile;
    char chunk[65536];
    for (;;) {
        size_t n = mStream->Read(chunk, sizeof chunk);
        if (n == 0) break;
        file.append(chunk, n);
    }
    if (mStream->GetError() != 0) {
        ReportStreamError("Unable to open file");
        return false;
    }
    int version = 0;
    // A binary head is 27 bytes: a 21-byte signature, an endianness byte at 22 (non-zero for
    // big-endian) and the version word at 23.
    if (file.size() >= 27 && std::memcmp(file.data(), "Kaydara FBX Binary  \0", 21) == 0) {
        mBinary = true;
        mBigEndian = file[22] != 0;
        mRead->mBinary = true;
        mRead->mBigEndian = mBigEndian;
        // Read with Word, which is why mBigEndian is set first.
        version = static_cast<int>(mRead->Word(23));
        mRead->mHeadSize = 27;
    } else {
        // The first line, at most 64 bytes, up to a line feed or a NUL.
        size_t n = 0;
        while (n < 64 && n < file.size() && file[n] != '\n' && file[n] != '\0') ++n;
        if (!ReadTextHeadVersion(file.data(), n, version)) {
            // Strict opens refuse an unreadable head; others read the file as version 1000.
            if (strict) {
                mStatus->SetCode(FbxStatusUnknownError, kCorrupted, mMessageName.Buffer());
                return false;
            }
            version = 1000;
        }
    }
    mFileVersion = version;
    mModernVersion = version >= 2000;

    // Section 0 is parsed once: the header extension lives in it.
    mRead->mSection0.reset(new ReadState::List());
    bool parsed;
    // The binary parse starts after the head; afterwards clearEnd is just past section 0's null
    // record, where an encrypted file's key material begins. The text parse starts at the file's
    // start, where a recognised head line begins with ';' and is skipped as a comment.
    size_t clearEnd = 27;
    if (mBinary) {
        parsed = mRead->ParseBinaryList(clearEnd, file.size(), *mRead->mSection0, 0);
    } else {
        ReadState::TextCursor c{file.data(), file.data() + file.size()};
        parsed = ReadState::ParseTextList(c, *mRead->mSection0, false, 0);
    }
    if (!parsed) {
        mStatus->SetCode(FbxStatusInvalidFile, kCorrupted, mMessageName.Buffer());
        return false;
    }
    // It may replace mFileVersion with FBXVersion, so the version check comes after it.
    if (!ReadHeaderExtension(info)) return false;

    int major = mFileVersion / 1000;
    // For example 7400 fails unless mFbx7Mode is set, and 8000 always fails; the section lists are
    // left with one entry holding the refused version.
    if (major > 7 || (major == 7 && !mFbx7Mode)) {
        int minor = (mFileVersion % 1000) / 100, revision = mFileVersion % 100;
        mStatus->SetCode(FbxStatusUnsupportedFileVersion, "FBX file version %d.%d.%d is not supported in this product",
                         major, minor, revision);
        mSectionOffsets.Clear();
        mSectionVersions.Clear();
        mSectionVersions.Add(mFileVersion);
        return false;
    }
    if (mEncrypted) {
        // The header extension stays in clear; the document's fields, read
        // from the deciphered body, join it in section 0.
        size_t bodyStart = 0;
        if (!DecipherBody(file, clearEnd, checkCRC, bodyStart)) return false;
        mRead->mBodyStart = bodyStart;
        size_t at = bodyStart;
        // The body's fields are appended after the header extension's in section 0.
        if (!mRead->ParseBinaryList(at, file.size(), *mRead->mSection0, 0)) {
            mStatus->SetCode(FbxStatusInvalidFile, kCorrupted, mMessageName.Buffer());
            return false;
        }
    }
    // The stream goes back to just after the head, where a reader of the
    // stream itself would go on.
    size_t headEnd = 27;
    if (!mBinary) {
        size_t lineEnd = file.find('\n');
        // The head line ends after its line feed when that lies within 64 bytes: a feed at 40
        // gives 41. Without one, the end is 64, or the file's size if smaller.
        headEnd = lineEnd == std::string::npos || lineEnd >= 64 ? (file.size() < 64 ? file.size() : 64) : lineEnd + 1;
    }
    mStream->ClearError();
    mStream->Seek(static_cast<long long>(headEnd), FbxFile::eBegin);
    // A text file is one section at offset 0.
    if (mBinary) return FindBinarySections();
    mSectionOffsets.Add(0);
    mSectionVersions.Add(mFileVersion);
    return true;
}

// Reads FBXHeaderExtension from section 0: FBXVersion replaces the head's version when positive,
// and in binary files EncryptionType 1 marks the file encrypted. The info blocks read depend on
// FBXHeaderVersion: camera above 1000, time stamp and creator above 1001, flags above 1002.
// Section 0 is rewound afterwards and the stack cleared, so it later reads from its start.
bool FbxFieldIO::ReadHeaderExtension(FbxHeaderInfo* info)
{
    mRead->mStack.assign(1, mRead->mSection0.get());
    bool ok = true;
    if (FieldReadBegin("FBXHeaderExtension")) {
        if (!FieldReadBlockBegin()) return false;
        int headerVersion = FieldReadNamedI("FBXHeaderVersion", 0);
        int fileVersion = FieldReadNamedI("FBXVersion", 0);
        if (fileVersion > 0) mFileVersion = fileVersion;
        if (info) info->mFileVersion = mFileVersion;
        if (mBinary) {
            int encryption = FieldReadNamedI("EncryptionType", 0);
            if (encryption == 1) {
                mEncrypted = true;
            } else if (encryption != 0) {
                mStatus->SetCode(FbxStatusUnknownError, "Encryption type is not supported");
                ok = false;
            }
        }
        if (info) {
            if (headerVersion > 1000 && FieldReadBegin("CurrentCameraResolution")) {
                if (FieldReadBlockBegin()) {
                    info->mCameraResolutionPresent = true;
                    info->mCameraName = FieldReadNamedS("CameraName");
                    info->mCameraResolutionMode = FieldReadNamedS("CameraResolutionMode");
                    info->mCameraResolutionW = FieldReadNamedD("CameraResolutionW");
                    info->mCameraResolutionH = FieldReadNamedD("CameraResolutionH");
                    FieldReadBlockEnd();
                }
                FieldReadEnd();
            }
            if (headerVersion > 1001) {
                if (FieldReadBegin("CreationTimeStamp")) {
                    if (FieldReadBlockBegin()) {
                        // The time stamp fields are read only when its Version is above 999.
                        if (FieldReadNamedI("Version", 0) > 999) {
                            info->mTimeStampPresent = true;
                            info->mTimeStamp.mYear = FieldReadNamedI("Year");
                            info->mTimeStamp.mMonth = FieldReadNamedI("Month");
                            info->mTimeStamp.mDay = FieldReadNamedI("Day");
                            info->mTimeStamp.mHour = FieldReadNamedI("Hour");
                            info->mTimeStamp.mMinute = FieldReadNamedI("Minute");
                            info->mTimeStamp.mSecond = FieldReadNamedI("Second");
                            info->mTimeStamp.mMillisecond = FieldReadNamedI("Millisecond");
                        }
                        FieldReadBlockEnd();
                    }
                    FieldReadEnd();
                }
                info->mCreator = FieldReadNamedS("Creator");
            }
            if (headerVersion > 1002 && FieldReadBegin("OtherFlags")) {
                if (FieldReadBlockBegin()) {
                    info->mPLE = FieldReadNamedI("FlagPLE") == 1;
                    info->mIOPlugin = FieldReadNamedI("FlagIOPlugin") == 1;
                    FieldReadBlockEnd();
                }
                FieldReadEnd();
            }
            info->ReadExtraHeaderFields(this);
        }
        FieldReadBlockEnd();
        FieldReadEnd();
    }
    ReadState::Rewind(*mRead->mSection0);
    mRead->mStack.clear();
    return ok;
}

// Walks back from the end: 144 bytes before the 16-byte-aligned end lie a word giving the distance
// back to the section's start and its version, and the section before has its pair 144 bytes
// before that start. For a 10000-byte file the first pair is at 9856; a distance of 3000 gives a
// start at 6856 and the next pair at 6712. The offsets are stored in file order.
bool FbxFieldIO::FindBinarySections()
{
    const std::string& file = mRead->mFile;
    std::vector<std::pair<size_t, int>> found;
    const size_t first = mRead->mBodyStart;
    size_t blockAt = (file.size() & ~static_cast<size_t>(15));
    blockAt = blockAt >= 144 + first ? blockAt - 144 : 0;
    size_t previousStart = file.size();
    while (blockAt >= first) {
        uint32_t relative = mRead->Word(blockAt);
        int version = static_cast<int>(mRead->Word(blockAt + 4));
        // A zero version is read as 4000.
        if (version == 0) version = 4000;
        // A distance of 0 or one larger than the pair's own offset ends the walk: the rest is a
        // single section starting at first.
        if (relative == 0 || relative > blockAt) {
            found.emplace_back(first, version);
            break;
        }
        size_t start = blockAt - relative;
        // The start must move strictly back and stay inside the body, so a looping chain ends.
        if (start >= previousStart || start < first) break;
        found.emplace_back(start, version);
        previousStart = start;
        // Too little room before start for another pair: the rest is the first section, with the
        // file's version.
        if (start < 144 + first) {
            found.emplace_back(first, mFileVersion);
            break;
        }
        blockAt = start - 144;
    }
    if (found.empty()) found.emplace_back(first, mFileVersion);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        mSectionOffsets.Add(static_cast<long long>(it->first));
        mSectionVersions.Add(it->second);
    }
    return true;
}

// Selects a section with its footer required.
bool FbxFieldIO::SelectSection(int index)
{
    return SelectSectionChecked(index, false);
}

// Checks section 0 as for an update, where the last section may end at the file's end with no
// footer, then deselects it so a later SelectSection can run.
bool FbxFieldIO::CheckSectionForUpdate()
{
    if (!SelectSectionChecked(0, true)) return false;
    mCurrentSection = -1;
    mRead->mStack.clear();
    return true;
}

// Makes a section's top list the reading position; refused while another section is selected. In
// binary files a FileId must match FbxFooterCode of the section's CreationTime, and the 16 bytes
// after the content must match the footer code. Finally a "NodeId" or "Param2a" field marks the
// file password-protected.
bool FbxFieldIO::SelectSectionChecked(int index, bool footerMayBeMissing)
{
    if (!mRead || mCurrentSection >= 0) return false;
    if (index < 0 || index >= mSectionVersions.GetCount()) {
        mStatus->SetCode(FbxStatusUnknownError, "Section %d does not exist in %s", index, mMessageName.Buffer());
        return false;
    }
    ReadState::List* list = nullptr;
    size_t contentEnd = 0;
    if (index == 0) {
        list = mRead->mSection0.get();
        if (mBinary) {
            // Where the top level ends: after its null record.
            size_t at = mRead->mBodyStart;
            // Follows the top-level records' end offsets to the null record; contentEnd is just
            // after it.
            for (;;) {
                uint32_t end = mRead->Word(at);
                if (end == 0) break;
                at = end;
            }
            contentEnd = at + 13;
        }
    } else {
        mRead->mSelected.reset(new ReadState::List());
        size_t at = static_cast<size_t>(mSectionOffsets[index]);
        if (!mRead->ParseBinaryList(at, mRead->mFile.size(), *mRead->mSelected, 0)) {
            mStatus->SetCode(FbxStatusInvalidFile, kCorrupted, mMessageName.Buffer());
            return false;
        }
        contentEnd = at;
        list = mRead->mSelected.get();
    }
    ReadState::Rewind(*list);
    mRead->mStack.assign(1, list);
    mCurrentSection = index;
    if (mBinary) {
        // FileId and the footer code after the content both derive from the
        // creation time under the footer scramble.
        bool hasId = FieldGetInstanceCount("FileId") > 0 || FieldGetInstanceCount("Source") > 0;
        bool hasTime = FieldGetInstanceCount("CreationTime") > 0;
        bool ok = true;
        bool timeRead = false;
        if (hasTime) {
            FbxString text = FieldReadNamedS("CreationTime");
            FbxLocalTime t;
            timeRead = ReadCreationTimeText(text.Buffer(), t);
            if (timeRead) mCreationTime = t;
        }
        // An id is checked against the time it is made from: a time that
        // cannot be read checks nothing.
        if (hasId && hasTime && !timeRead) {
            ok = false;
        } else if (hasId && hasTime && FieldReadBegin("FileId")) {
            int size = 0;
            const void* id = FieldReadR(&size);
            unsigned char expectedId[16], expectedCode[16];
            FbxFooterCode(mCreationTime, true, expectedId);
            FbxFooterCode(mCreationTime, false, expectedCode);
            // The footer may be missing only in an update check, for the last section, when its
            // content ends the file.
            const bool footerMissing = footerMayBeMissing && index == mSectionVersions.GetCount() - 1 &&
                                       contentEnd == mRead->mFile.size();
            ok = size == 16 && std::memcmp(id, expectedId, 16) == 0 &&
                 (footerMissing || (contentEnd + 16 <= mRead->mFile.size() &&
                                    std::memcmp(mRead->mFile.data() + contentEnd, expectedCode, 16) == 0));
            FieldReadEnd();
        } else if (!hasId && !hasTime) {
            // With neither id nor time, the last section is refused if 16 or more bytes follow its
            // content.
            ok = !(index == mSectionVersions.GetCount() - 1 && contentEnd + 16 <= mRead->mFile.size());
        }
        // The named reads above ended fields, so the list is rewound.
        ReadState::Rewind(*list);
        if (!ok) {
            mStatus->SetCode(FbxStatusInvalidFile, kCorrupted, mMessageName.Buffer());
            mCurrentSection = -1;
            mRead->mStack.clear();
            return false;
        }
    }
    // A password field marks the file as protected until its password is given.
    mStoredPassword.Clear();
    // "NodeId", which SetPassword writes, is looked for first; the first present field gives the
    // stored password.
    for (const char* name : {"NodeId", "Param2a"}) {
        if (FieldGetInstanceCount(name) == 0) continue;
        // AcceptPassword clears this once the password matches.
        mPasswordProtected = true;
        mStoredPassword = FieldReadNamedS(name);
        break;
    }
    ReadState::Rewind(*list);
    return true;
}

// ---------------------------------------------------------------------------
// Fields and blocks

bool FbxFieldIO::FieldReadBegin(const char* name)
{
    return SelectField(name, 0, true);
}

bool FbxFieldIO::FieldReadBegin(const char* name, int occurrence)
{
    return SelectField(name, occurrence, false);
}

// Selects a field of the current list and rewinds its cursor. occurrence counts same-named fields,
// skipping ended ones when unendedOnly: with fields A, B, A, the first FieldReadBegin("A") picks
// index 0, and once that is ended the next picks index 2; occurrence 1 picks index 2 either way.
bool FbxFieldIO::SelectField(const char* name, int occurrence, bool unendedOnly)
{
    ReadState::List* list = mRead ? mRead->Current() : nullptr;
    if (!list || !name || occurrence < 0) return false;
    for (size_t i = 0; i < list->mFields.size(); ++i) {
        ReadState::Field& f = list->mFields[i];
        if ((unendedOnly && f.mEnded) || f.mName != name || occurrence-- != 0) continue;
        list->mCurrent = static_cast<int>(i);
        f.mCursor = 0;
        return true;
    }
    return false;
}

// Ended fields are counted too.
int FbxFieldIO::FieldGetInstanceCount(const char* name) const
{
    ReadState::List* list = mRead ? mRead->Current() : nullptr;
    if (!list || !name) return 0;
    int n = 0;
    for (const ReadState::Field& f : list->mFields) n += f.mName == name;
    return n;
}

int FbxFieldIO::FieldGetCount() const
{
    ReadState::List* list = mRead ? mRead->Current() : nullptr;
    return list ? static_cast<int>(list->mFields.size()) : 0;
}

const char* FbxFieldIO::FieldGetName(int index) const
{
    ReadState::List* list = mRead ? mRead->Current() : nullptr;
    if (!list || index < 0 || index >= static_cast<int>(list->mFields.size())) return nullptr;
    return list->mFields[static_cast<size_t>(index)].mName.c_str();
}

void FbxFieldIO::FieldReadResetPosition()
{
    if (ReadState::List* list = mRead ? mRead->Current() : nullptr) ReadState::Rewind(*list);
}

// The field is marked ended so a later unended search moves past it.
void FbxFieldIO::FieldReadEnd()
{
    if (!mRead) return;
    if (ReadState::Field* f = mRead->CurrentField()) f->mEnded = true;
    mRead->Current()->mCurrent = -1;
}

bool FbxFieldIO::FieldReadIsBlock() const
{
    ReadState::Field* f = mRead ? mRead->CurrentField() : nullptr;
    return f && f->mChildren;
}

// A field without a block is reported as corruption.
bool FbxFieldIO::FieldReadBlockBegin()
{
    ReadState::Field* f = mRead ? mRead->CurrentField() : nullptr;
    if (!f || !f->mChildren) {
        mStatus->SetCode(FbxStatusInvalidFile, kCorrupted, mMessageName.Buffer());
        return false;
    }
    mRead->mStack.push_back(f->mChildren.get());
    return true;
}

// The bottom list is never popped; the parent's selection stays, so FieldReadEnd after this ends
// the block field.
void FbxFieldIO::FieldReadBlockEnd()
{
    if (mRead && mRead->mStack.size() > 1) mRead->mStack.pop_back();
}

// Values still after the cursor.
int FbxFieldIO::FieldReadGetCount() const
{
    ReadState::Field* f = mRead ? mRead->CurrentField() : nullptr;
    return f ? static_cast<int>(f->mValues.size() - f->mCursor) : 0;
}

int FbxFieldIO::FieldReadGetValueCount() const
{
    ReadState::Field* f = mRead ? mRead->CurrentField() : nullptr;
    return f ? static_cast<int>(f->mValues.size()) : 0;
}

const FbxFieldIO::ReadValue* FbxFieldIO::PeekValue() const
{
    ReadState::Field* f = mRead ? mRead->CurrentField() : nullptr;
    if (!f || f->mCursor >= f->mValues.size()) return nullptr;
    return &f->mValues[f->mCursor];
}

FbxFieldIO::ReadValue* FbxFieldIO::NextValue()
{
    ReadState::Field* f = mRead ? mRead->CurrentField() : nullptr;
    if (!f || f->mCursor >= f->mValues.size()) return nullptr;
    return &f->mValues[f->mCursor++];
}

// 'S' when no value is left.
char FbxFieldIO::FieldReadGetType() const
{
    const ReadValue* v = PeekValue();
    return v ? v->mType : 'S';
}

// ---------------------------------------------------------------------------
// Values

namespace {

// An integer text as the 64-bit pattern it names: signed, else unsigned
// (kept as its bits, as binary files keep it), else a number with a
// fraction or exponent cut to an integer when it fits. False otherwise.
bool TextInteger(const char* b, const char* e, long long& out)
{
    std::from_chars_result r = std::from_chars(b, e, out);
    if (r.ec == std::errc() && r.ptr == e) return true;
    unsigned long long u = 0;
    r = std::from_chars(b, e, u);
    if (r.ec == std::errc() && r.ptr == e) {
        out = static_cast<long long>(u);
        return true;
    }
    double d = 0;
    r = std::from_chars(b, e, d);
    if (r.ec != std::errc() || !std::isfinite(d) || std::fabs(d) >= 9.2e18) return false;
    out = static_cast<long long>(d);
    return true;
}

template <class V>
long long IntOf(const V& v)
{
    switch (v.mType) {
    case 'F':
    case 'D':
        return std::isfinite(v.mDouble) && std::fabs(v.mDouble) < 9.2e18 ? static_cast<long long>(v.mDouble) : 0;
    case 'T': {
        long long i = 0;
        if (TextInteger(v.mBytes.data(), v.mBytes.data() + v.mBytes.size(), i)) return i;
        return (v.mBytes == "Y" || v.mBytes == "T") ? 1 : 0;
    }
    case 'S':
    case 'R':
    case 'a':
        return 0;
    default:
        return v.mType >= 'a' && v.mType <= 'z' ? 0 : v.mInt;
    }
}

// The value as unsigned. Binary files share one letter between the signed
// and unsigned numbers of a width and the value is kept sign-extended, so
// an unsigned read takes only the bits of that width: an unsigned byte of
// 250 reads back as 250, not as the 64-bit pattern of -6.
template <class V>
unsigned long long UnsignedOf(const V& v)
{
    const unsigned long long bits = static_cast<unsigned long long>(IntOf(v));
    switch (v.mType) {
    case 'Z':
        return static_cast<uint8_t>(bits);
    case 'Y':
        return static_cast<uint16_t>(bits);
    case 'I':
        return static_cast<uint32_t>(bits);
    default:
        return bits;
    }
}

template <class V>
double DoubleOf(const V& v)
{
    switch (v.mType) {
    case 'F':
    case 'D':
        return v.mDouble;
    case 'T': {
        double d = 0;
        const char* b = v.mBytes.data();
        std::from_chars(b, b + v.mBytes.size(), d);
        return d;
    }
    case 'S':
    case 'R':
    case 'a':
        return 0;
    default:
        return v.mType >= 'a' && v.mType <= 'z' ? 0 : static_cast<double>(v.mInt);
    }
}

// Element text of a text array as values of T.
template <class T>
void ParseTextArray(const std::string& text, std::vector<T>& out)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && (IsBlank(*p) || *p == ',')) ++p;
        if (p >= end) break;
        const char* start = p;
        while (p < end && *p != ',' && !IsBlank(*p)) ++p;
        T value{};
        if constexpr (std::is_floating_point_v<T>) {
            double d = 0;
            std::from_chars(start, p, d);
            value = static_cast<T>(d);
        } else {
            // An element outside T (an unsigned element read as signed, or
            // the reverse) keeps its low bits, as a binary array gives them.
            std::from_chars_result r = std::from_chars(start, p, value);
            // "4294967295" read as int is out of range, goes through TextInteger and keeps its low
            // 32 bits, -1.
            if (r.ec != std::errc() || r.ptr != p) {
                long long bits = 0;
                value = TextInteger(start, p, bits) ? static_cast<T>(bits) : T{};
            }
        }
        out.push_back(value);
    }
}

} // namespace

char FbxFieldIO::FieldReadC()
{
    ReadValue* v = NextValue();
    if (!v) return 0;
    if (v->mType == 'T' || v->mType == 'S') {
        std::string text = v->mType == 'T' ? ReadState::Unescape(v->mBytes.data(), v->mBytes.data() + v->mBytes.size())
                                           : v->mBytes;
        return text.empty() ? 0 : text[0];
    }
    return static_cast<char>(IntOf(*v));
}

// Only 'S' and 'T' give text, and the pointer lives with the read state; any other value still
// advances the cursor and gives "".
const char* FbxFieldIO::FieldReadS()
{
    ReadValue* v = NextValue();
    if (!v || (v->mType != 'S' && v->mType != 'T')) return "";
    return v->mBytes.c_str();
}

int FbxFieldIO::FieldReadI()
{
    ReadValue* v = NextValue();
    return v ? static_cast<int>(IntOf(*v)) : 0;
}

long long FbxFieldIO::FieldReadLL()
{
    ReadValue* v = NextValue();
    return v ? IntOf(*v) : 0;
}

unsigned long long FbxFieldIO::FieldReadULL()
{
    ReadValue* v = NextValue();
    return v ? UnsignedOf(*v) : 0;
}

float FbxFieldIO::FieldReadF()
{
    // Read as double, then narrowed.
    return static_cast<float>(FieldReadD());
}

double FbxFieldIO::FieldReadD()
{
    ReadValue* v = NextValue();
    return v ? DoubleOf(*v) : 0.0;
}

bool FbxFieldIO::FieldReadB()
{
    // Any non-zero integer reads as true.
    return FieldReadLL() != 0;
}

short FbxFieldIO::FieldReadShort()
{
    return static_cast<short>(FieldReadLL());
}

unsigned short FbxFieldIO::FieldReadUShort()
{
    return static_cast<unsigned short>(FieldReadULL());
}

unsigned int FbxFieldIO::FieldReadUI()
{
    return static_cast<unsigned int>(FieldReadULL());
}

signed char FbxFieldIO::FieldReadByte()
{
    return static_cast<signed char>(FieldReadLL());
}

unsigned char FbxFieldIO::FieldReadUByte()
{
    return static_cast<unsigned char>(FieldReadULL());
}

// 'R' values give their bytes; 'S' values are Base64-decoded into mScratch, good until the next
// scratch read; anything else gives null with size 0.
const void* FbxFieldIO::FieldReadR(int* size)
{
    if (size) *size = 0;
    ReadValue* v = NextValue();
    if (!v) return nullptr;
    if (v->mType == 'R') {
        if (size) *size = static_cast<int>(v->mBytes.size());
        return v->mBytes.data();
    }
    if (v->mType != 'S' || v->mBytes.size() > 0x7FFFFFF0u) return nullptr;
    std::string& out = mRead->mScratch;
    // Room for the decoded bytes: 8 characters give 9 bytes.
    out.assign(v->mBytes.size() / 4 * 3 + 3, '\0');
    int n = FbxBase64Decode(v->mBytes.data(), static_cast<int>(v->mBytes.size()), out.data(),
                            static_cast<int>(out.size()));
    if (n < 0) return nullptr;
    if (size) *size = n;
    return out.data();
}

void FbxFieldIO::FieldReadFn(float* values, int count)
{
    // Values that are missing read as 0.
    for (int i = 0; values && i < count; ++i) values[i] = FieldReadF();
}

void FbxFieldIO::FieldReadDn(double* values, int count)
{
    for (int i = 0; values && i < count; ++i) values[i] = FieldReadD();
}

// Binary files keep ticks as 'L' and seconds otherwise; text sections from version 2001 keep
// ticks.
FbxTime FbxFieldIO::FieldReadT()
{
    const ReadValue* v = PeekValue();
    if (!v) return FbxTime();
    bool ticks = mBinary ? v->mType == 'L' : GetCurrentSectionVersion() >= 2001;
    if (ticks) return FbxTime(FieldReadLL());
    FbxTime t;
    t.SetSeconds(FieldReadD());
    return t;
}

bool FbxFieldIO::FieldReadTimeSpan(FbxTimeSpan& span)
{
    // Needs two values left; otherwise false with span unchanged.
    if (FieldReadGetCount() < 2) return false;
    FbxTime start = FieldReadT();
    FbxTime stop = FieldReadT();
    span.Set(start, stop);
    return true;
}

// Selects the first unended field with the name, reads its first value and ends it, so repeated
// calls with one name read successive fields of that name. A missing field gives defaultValue.
#define FBX_NAMED_READ(type, call)                 \
    {                                              \
        if (!FieldReadBegin(name)) return defaultValue; \
        type value = call;                         \
        FieldReadEnd();                            \
        return value;                              \
    }

char FbxFieldIO::FieldReadNamedC(const char* name, char defaultValue) FBX_NAMED_READ(char, FieldReadC())
FbxString FbxFieldIO::FieldReadNamedS(const char* name, const char* defaultValue)
    FBX_NAMED_READ(FbxString, FbxString(FieldReadS()))
int FbxFieldIO::FieldReadNamedI(const char* name, int defaultValue) FBX_NAMED_READ(int, FieldReadI())
long long FbxFieldIO::FieldReadNamedLL(const char* name, long long defaultValue)
    FBX_NAMED_READ(long long, FieldReadLL())
unsigned long long FbxFieldIO::FieldReadNamedULL(const char* name, unsigned long long defaultValue)
    FBX_NAMED_READ(unsigned long long, FieldReadULL())
float FbxFieldIO::FieldReadNamedF(const char* name, float defaultValue) FBX_NAMED_READ(float, FieldReadF())
double FbxFieldIO::FieldReadNamedD(const char* name, double defaultValue) FBX_NAMED_READ(double, FieldReadD())
bool FbxFieldIO::FieldReadNamedB(const char* name, bool defaultValue) FBX_NAMED_READ(bool, FieldReadB())
short FbxFieldIO::FieldReadNamedShort(const char* name, short defaultValue) FBX_NAMED_READ(short, FieldReadShort())
unsigned short FbxFieldIO::FieldReadNamedUShort(const char* name, unsigned short defaultValue)
    FBX_NAMED_READ(unsigned short, FieldReadUShort())
unsigned int FbxFieldIO::FieldReadNamedUI(const char* name, unsigned int defaultValue)
    FBX_NAMED_READ(unsigned int, FieldReadUI())
signed char FbxFieldIO::FieldReadNamedByte(const char* name, signed char defaultValue)
    FBX_NAMED_READ(signed char, FieldReadByte())
unsigned char FbxFieldIO::FieldReadNamedUByte(const char* name, unsigned char defaultValue)
    FBX_NAMED_READ(unsigned char, FieldReadUByte())
FbxTime FbxFieldIO::FieldReadNamedT(const char* name, FbxTime defaultValue) FBX_NAMED_READ(FbxTime, FieldReadT())

#undef FBX_NAMED_READ

void FbxFieldIO::FieldReadNamedFn(const char* name, float* values, const float* defaults, int count)
{
    if (!values) return;
    // With no field, the defaults are copied, or zeros when defaults is null.
    if (!FieldReadBegin(name)) {
        for (int i = 0; i < count; ++i) values[i] = defaults ? defaults[i] : 0.0f;
        return;
    }
    FieldReadFn(values, count);
    FieldReadEnd();
}

void FbxFieldIO::FieldReadNamedDn(const char* name, double* values, const double* defaults, int count)
{
    if (!values) return;
    if (!FieldReadBegin(name)) {
        for (int i = 0; i < count; ++i) values[i] = defaults ? defaults[i] : 0.0;
        return;
    }
    FieldReadDn(values, count);
    FieldReadEnd();
}

const void* FbxFieldIO::FieldReadNamedR(const char* name, int* size, const void* defaultData, int defaultSize)
{
    // A missing field gives the default data and size.
    if (!FieldReadBegin(name)) {
        if (size) *size = defaultSize;
        return defaultData;
    }
    // The bytes live in the field or the scratch text, which ending the
    // field keeps.
    const void* data = FieldReadR(size);
    FieldReadEnd();
    return data;
}

// ---------------------------------------------------------------------------
// Arrays

template <class T>
const T* FbxFieldIO::ReadArray(int& count, char letter)
{
    count = 0;
    const ReadValue* v = PeekValue();
    if (!v) return nullptr;
    std::string& scratch = mRead->mScratch;
    if (v->mType == letter) {
        NextValue();
        // Count from the byte size: 8000 bytes of doubles give 1000.
        count = static_cast<int>(v->mBytes.size() / sizeof(T));
        if constexpr (std::is_same_v<T, bool>) {
            // Bytes other than 0 and 1 are no bools.
            scratch.assign(v->mBytes.size(), '\0');
            for (size_t i = 0; i < v->mBytes.size(); ++i) scratch[i] = v->mBytes[i] != 0;
            return reinterpret_cast<const T*>(scratch.data());
        }
        return reinterpret_cast<const T*>(v->mBytes.data());
    }
    if (v->mType != 'a') return nullptr;
    NextValue();
    std::vector<T> values;
    using Parsed = std::conditional_t<std::is_same_v<T, bool>, int, T>;
    std::vector<Parsed> parsed;
    ParseTextArray(v->mBytes, parsed);
    scratch.assign(parsed.size() * sizeof(T), '\0');
    for (size_t i = 0; i < parsed.size(); ++i) {
        T value = static_cast<T>(parsed[i]);
        std::memcpy(&scratch[i * sizeof(T)], &value, sizeof(T));
    }
    count = static_cast<int>(parsed.size());
    return reinterpret_cast<const T*>(scratch.data());
}

const double* FbxFieldIO::FieldReadArrayD(int& count) { return ReadArray<double>(count, 'd'); }
const float* FbxFieldIO::FieldReadArrayF(int& count) { return ReadArray<float>(count, 'f'); }
const int* FbxFieldIO::FieldReadArrayI(int& count) { return ReadArray<int>(count, 'i'); }
// Signed and unsigned arrays share a letter; the same bytes are read as either.
const unsigned int* FbxFieldIO::FieldReadArrayUI(int& count) { return ReadArray<unsigned int>(count, 'i'); }
const long long* FbxFieldIO::FieldReadArrayLL(int& count) { return ReadArray<long long>(count, 'l'); }
const unsigned long long* FbxFieldIO::FieldReadArrayULL(int& count)
{
    return ReadArray<unsigned long long>(count, 'l');
}
const signed char* FbxFieldIO::FieldReadArrayC(int& count) { return ReadArray<signed char>(count, 'c'); }
const unsigned char* FbxFieldIO::FieldReadArrayUC(int& count) { return ReadArray<unsigned char>(count, 'c'); }
const short* FbxFieldIO::FieldReadArrayS16(int& count) { return ReadArray<short>(count, 'h'); }
const unsigned short* FbxFieldIO::FieldReadArrayU16(int& count) { return ReadArray<unsigned short>(count, 'h'); }
const bool* FbxFieldIO::FieldReadArrayB(int& count) { return ReadArray<bool>(count, 'b'); }
