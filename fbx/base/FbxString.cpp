// The FBX side's text. Sections of this file: construction, assignment,
// appending, access and comparison, search, editing, substrings and tokens,
// concatenation, formatting, and conversions between text encodings.
#include "fbx/base/FbxString.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/TextCodec.h"

// A read-only single terminator; any writer must first check Owns(), as ReplaceChar, Upper and
// Lower do.
const char FbxString::sEmptyBuffer[1] = {0};

namespace {

// Big enough for "%f" of any double (up to 309 integer digits), so that
// large values are never cut.
constexpr size_t kFloatTextSize = 352;
// "%d" of the lowest int, -2147483648, is 11 characters plus the terminator, 12 bytes, so 20
// always fits.
constexpr size_t kIntTextSize = 20;

// Returns the snprintf count, which equals the written length because the buffer always fits; e.g.
// -2147483648 gives 11.
size_t IntText(char* buffer, int value)
{
    return static_cast<size_t>(snprintf(buffer, kIntTextSize, "%d", value));
}

// Returns strlen rather than the snprintf count so the length matches what the buffer holds even
// after an encoding error empties it; e.g. 1.5 gives "1.500000", 8.
size_t FloatText(char* buffer, double value)
{
    if (snprintf(buffer, kFloatTextSize, "%f", value) < 0)
        buffer[0] = 0;
    return strlen(buffer);
}

// Inclusive at the end, so the terminator counts as inside: begin 0x1000 and length 5 accept
// 0x1005. Comparing as integers lets unrelated pointers be tested.
bool Inside(const char* pointer, const char* begin, size_t length)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    uintptr_t b = reinterpret_cast<uintptr_t>(begin);
    return p >= b && p <= b + length;
}

size_t Clamp(int start, size_t length)
{
    // Compared as unsigned, so a negative start lands past the end.
    size_t s = static_cast<unsigned int>(start);
    // E.g. start 9 with length 4 gives 4, so searches begin at the terminator and find nothing.
    return s > length ? length : s;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

FbxString::FbxString(const char* text) : mData(EmptyBuffer())
{
    // A null text leaves the string empty.
    if (text)
        Assign(strlen(text), text);
}

FbxString::FbxString(const char* text, int count) : mData(EmptyBuffer())
{
    // Without an own buffer Assign copies exactly count bytes, so text must have that many
    // readable bytes; any zero among them ends the text for Length().
    if (text && count > 0)
        Assign(static_cast<size_t>(count), text);
}

FbxString::FbxString(const FbxString& other) : mData(EmptyBuffer())
{
    // Copies only up to the other string's first zero, as Length() uses strlen.
    Assign(other.Length(), other.mData);
}

FbxString::FbxString(char character, int count) : mData(EmptyBuffer())
{
    if (count <= 0)
        return;
    // E.g. 'x' and 3 give "xxx" in 4 bytes. Allocation failure leaves the string empty.
    char* buffer = static_cast<char*>(FbxMemAlloc(static_cast<size_t>(count) + 1));
    if (!buffer)
        return;
    memset(buffer, static_cast<unsigned char>(character), static_cast<size_t>(count));
    buffer[count] = 0;
    mData = buffer;
}

FbxString::FbxString(int value) : mData(EmptyBuffer())
{
    char text[kIntTextSize];
    Assign(IntText(text, value), text);
}

FbxString::FbxString(float value) : mData(EmptyBuffer())
{
    char text[kFloatTextSize];
    Assign(FloatText(text, value), text);
}

FbxString::FbxString(double value) : mData(EmptyBuffer())
{
    char text[kFloatTextSize];
    Assign(FloatText(text, value), text);
}

FbxString::~FbxString()
{
    if (Owns())
        FbxMemFree(mData);
    mData = EmptyBuffer();
}

void FbxString::InitConcat(size_t length1, const char* text1, size_t length2, const char* text2)
{
    // E.g. "ab" and "cde" give total 5 and a 6-byte buffer; a total of 0 keeps the empty buffer.
    size_t total = length1 + length2;
    char* buffer = EmptyBuffer();
    if (total)
    {
        buffer = static_cast<char*>(FbxMemAlloc(total + 1));
        // On allocation failure the string keeps its previous text.
        if (!buffer)
            return;
        if (length1)
            memcpy(buffer, text1, length1);
        if (length2)
            memcpy(buffer + length1, text2, length2);
        buffer[total] = 0;
    }
    // The old buffer goes last: the ranges may point into it.
    if (Owns())
        FbxMemFree(mData);
    mData = buffer;
}

// ---------------------------------------------------------------------------
// Assignment

bool FbxString::ResizeBuffer(size_t size)
{
    // An unowned buffer is passed as nullptr, so the shared empty text is never resized or freed.
    // On failure mData stays as it was.
    char* buffer = static_cast<char*>(FbxMemResize(Owns() ? mData : nullptr, size));
    if (!buffer)
        return false;
    mData = buffer;
    return true;
}

FbxString& FbxString::Assign(size_t count, const char* source)
{
    // A count of 0 or a null source empties the string.
    if (count == 0 || !source)
        return Clear();
    if (Owns())
    {
        size_t length = strlen(mData);
        if (Inside(source, mData, length))
        {
            // A range of our own text: move it down before shrinking, and
            // never read past our own terminator.
            size_t offset = static_cast<size_t>(source - mData);
            // E.g. "hello" with source at mData + 2 and count 10: offset 2, count cut to 3, giving
            // "llo" in 4 bytes. A source at our terminator leaves count 0 and clears.
            if (count > length - offset)
                count = length - offset;
            if (count == 0)
                return Clear();
            memmove(mData, source, count);
            mData[count] = 0;
            ResizeBuffer(count + 1);
            return *this;
        }
        // Same length: the buffer is reused with no resize.
        if (length == count)
        {
            memcpy(mData, source, count);
            mData[count] = 0;
            return *this;
        }
    }
    // On resize failure the old text is kept.
    if (!ResizeBuffer(count + 1))
        return *this;
    memcpy(mData, source, count);
    mData[count] = 0;
    return *this;
}

FbxString& FbxString::operator=(const FbxString& other)
{
    // Self-assignment takes the own-range path with offset 0 and the full length, so the memmove
    // changes nothing.
    return Assign(other.Length(), other.mData);
}

FbxString& FbxString::operator=(const char* text)
{
    if (!text)
        return Clear();
    return Assign(strlen(text), text);
}

FbxString& FbxString::operator=(char character)
{
    // Always allocates, so assigning '\0' leaves an owned buffer that reads as empty. Allocation
    // failure keeps the old text.
    char* buffer = static_cast<char*>(FbxMemAlloc(2));
    if (!buffer)
        return *this;
    buffer[0] = character;
    buffer[1] = 0;
    if (Owns())
        FbxMemFree(mData);
    mData = buffer;
    return *this;
}

FbxString& FbxString::operator=(int value)
{
    char text[kIntTextSize];
    return Assign(IntText(text, value), text);
}

FbxString& FbxString::operator=(float value)
{
    char text[kFloatTextSize];
    return Assign(FloatText(text, value), text);
}

FbxString& FbxString::operator=(double value)
{
    char text[kFloatTextSize];
    return Assign(FloatText(text, value), text);
}

FbxString& FbxString::AssignN(const char* text, size_t count)
{
    if (!text)
        return Clear();
    // strnlen stops at the first zero or count, whichever comes first: "abcdef" with 3 gives
    // "abc".
    return Assign(strnlen(text, count), text);
}

FbxString& FbxString::Clear()
{
    if (Owns())
        FbxMemFree(mData);
    mData = EmptyBuffer();
    return *this;
}

char* FbxString::DetachBuffer()
{
    // The caller takes the returned buffer; nullptr when the string held the shared empty text.
    // The string is left empty.
    char* buffer = Owns() ? mData : nullptr;
    mData = EmptyBuffer();
    return buffer;
}

bool FbxString::AllocBuffer(int length, char*& oldBuffer)
{
    // A negative length clears the string, returns false and hands back no old buffer.
    oldBuffer = nullptr;
    if (length < 0)
    {
        Clear();
        return false;
    }
    // The old buffer is handed back unfreed so the caller can still read from it while filling the
    // new one, as CopySubString does; the caller then frees it.
    oldBuffer = Owns() ? mData : nullptr;
    mData = EmptyBuffer();
    if (length == 0)
        return true;
    char* buffer = static_cast<char*>(FbxMemAlloc(static_cast<size_t>(length) + 1));
    if (!buffer)
        return false;
    // Only the terminator is set: the caller must fill the first length bytes before the text is
    // read. On allocation failure the string is empty and false returns.
    buffer[length] = 0;
    mData = buffer;
    return true;
}

bool FbxString::NewBuffer(int length)
{
    char* old = nullptr;
    bool result = AllocBuffer(length, old);
    // Unlike AllocBuffer, the old text is dropped at once.
    FbxMemFree(old);
    return result;
}

// ---------------------------------------------------------------------------
// Appending

FbxString& FbxString::AppendBytes(size_t count, const char* source)
{
    if (count == 0 || !source)
        return *this;
    size_t length = Length();
    size_t offset = 0;
    // Inside() includes the terminator, so a source there gives offset = length and, below, a
    // count of 0 and nothing appended.
    bool own = Owns() && Inside(source, mData, length);
    if (own)
    {
        // Appending (part of) ourselves: remember the offset, the resize
        // may move the buffer.
        offset = static_cast<size_t>(source - mData);
        if (count > length - offset)
            count = length - offset;
        if (count == 0)
            return *this;
    }
    if (!ResizeBuffer(length + count + 1))
        return *this;
    // E.g. "abc" appended to itself: offset 0, count 3, buffer grown to 7, then copied from the
    // possibly moved buffer, giving "abcabc".
    memcpy(mData + length, own ? mData + offset : source, count);
    mData[length + count] = 0;
    return *this;
}

FbxString& FbxString::operator+=(const char* text)
{
    if (text)
        AppendBytes(strlen(text), text);
    return *this;
}

FbxString& FbxString::operator+=(const FbxString& other)
{
    return AppendBytes(other.Length(), other.mData);
}

FbxString& FbxString::operator+=(char character)
{
    size_t length = Length();
    // Appending '\0' grows the buffer by one but leaves Length() unchanged.
    if (!ResizeBuffer(length + 2))
        return *this;
    mData[length] = character;
    mData[length + 1] = 0;
    return *this;
}

FbxString& FbxString::operator+=(int value)
{
    char text[kIntTextSize];
    return AppendBytes(IntText(text, value), text);
}

FbxString& FbxString::operator+=(float value)
{
    char text[kFloatTextSize];
    return AppendBytes(FloatText(text, value), text);
}

FbxString& FbxString::operator+=(double value)
{
    char text[kFloatTextSize];
    return AppendBytes(FloatText(text, value), text);
}

FbxString& FbxString::AppendN(const char* text, size_t count)
{
    // A null text or a count of 0 empties the whole string, whereas operator+=(const char*) with
    // null leaves it as is.
    if (!text || count == 0)
        return Clear();
    return AppendBytes(strnlen(text, count), text);
}

// ---------------------------------------------------------------------------
// Access and comparison

size_t FbxString::Length() const
{
    // strlen on each call, so loops that call Length() rescan the text each time.
    return mData ? strlen(mData) : 0;
}

const char* FbxString::DataAt(int index) const
{
    // An index equal to Length() or beyond, or negative, gives the empty text, never nullptr.
    if (index < 0 || static_cast<size_t>(index) >= Length())
        return EmptyBuffer();
    return mData + index;
}

char FbxString::CharAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= Length())
        return 0;
    return mData[index];
}

bool FbxString::CharInSet(char character, const char* set)
{
    // strchr also matches the set's terminator, so character 0 counts as in any non-null set.
    return set && strchr(set, character) != nullptr;
}

int FbxString::Compare(const char* text) const
{
    int result = strcmp(mData ? mData : "", text ? text : "");
    // Folded to -1, 0 or 1; a null on either side compares as "".
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int FbxString::CompareIgnoreCase(const char* text) const
{
    // Unlike Compare, the strcasecmp result is returned unfolded, so only its sign is meaningful.
    return strcasecmp(mData ? mData : "", text ? text : "");
}

// ---------------------------------------------------------------------------
// Search

int FbxString::Find(char character, int start) const
{
    size_t s = Clamp(start, Length());
    // E.g. "banana" searching 'a' from 2 scans "nana" and returns 3. Searching for character 0
    // returns Length().
    const char* found = strchr(mData + s, character);
    return found ? static_cast<int>(found - mData) : -1;
}

int FbxString::Find(const char* pattern, int start) const
{
    // A null pattern returns 0, as if found at the start; an empty pattern matches at the clamped
    // start.
    if (!pattern)
        return 0;
    size_t s = Clamp(start, Length());
    const char* found = strstr(mData + s, pattern);
    return found ? static_cast<int>(found - mData) : -1;
}

int FbxString::FindAnyOf(const char* set, int start) const
{
    if (!set)
        return -1;
    size_t s = Clamp(start, Length());
    const char* found = strpbrk(mData + s, set);
    return found ? static_cast<int>(found - mData) : -1;
}

int FbxString::FindLast(char character) const
{
    // strrchr(mData, 0) finds the terminator, so character 0 gives Length().
    const char* found = strrchr(mData, character);
    return found ? static_cast<int>(found - mData) : -1;
}

// ---------------------------------------------------------------------------
// Editing

bool FbxString::ReplaceNext(const char* pattern, const char* replacement, int& start)
{
    if (!pattern || !replacement)
        return false;
    int position = Find(pattern, start);
    if (position < 0)
        return false;
    size_t length = Length();
    size_t patternLength = strlen(pattern);
    size_t replacementLength = strlen(replacement);
    size_t at = static_cast<size_t>(position);
    // E.g. "a-b-c" with "-" to "+" from 0: position 1, tail 5 - 1 - 1 = 3, total 5, giving
    // "a+b-c".
    size_t tail = length - at - patternLength;
    size_t total = at + replacementLength + tail;
    // Built aside: the replacement may point into our own buffer.
    char* buffer = EmptyBuffer();
    if (total)
    {
        buffer = static_cast<char*>(FbxMemAlloc(total + 1));
        // On allocation failure the text and start are unchanged.
        if (!buffer)
            return false;
        memcpy(buffer, mData, at);
        memcpy(buffer + at, replacement, replacementLength);
        memcpy(buffer + at + replacementLength, mData + at + patternLength, tail);
        buffer[total] = 0;
    }
    if (Owns())
        FbxMemFree(mData);
    mData = buffer;
    // The next search starts after the inserted text, so a replacement that contains the pattern
    // is not scanned again.
    start = static_cast<int>(at + replacementLength);
    return true;
}

bool FbxString::Replace(const char* pattern, const char* replacement, int start)
{
    // start is taken by value, so only the first match at or after it is replaced and the caller's
    // variable is left alone.
    return ReplaceNext(pattern, replacement, start);
}

bool FbxString::ReplaceAll(const char* pattern, const char* replacement)
{
    // An empty pattern matches behind every insertion and would never end.
    if (!pattern || !*pattern || !replacement)
        return false;
    // Each pass replaces our buffer, so texts taken from it are copied first.
    size_t length = Length();
    FbxString patternCopy;
    FbxString replacementCopy;
    if (Owns() && Inside(pattern, mData, length))
        pattern = (patternCopy = pattern).Data();
    if (Owns() && Inside(replacement, mData, length))
        replacement = (replacementCopy = replacement).Data();
    // E.g. "aa" with "a" to "aa": the first pass gives "aaa" with start 2, the second "aaaa" with
    // start 4, then no match remains and the loop ends.
    int start = 0;
    while (ReplaceNext(pattern, replacement, start))
    {
    }
    return start > 0;
}

bool FbxString::ReplaceChar(char oldCharacter, char newCharacter)
{
    bool replaced = false;
    // The shared empty text is never written, and holds nothing to replace.
    if (!Owns())
        return false;
    for (char* p = mData; *p; ++p)
    {
        if (*p == oldCharacter)
        {
            *p = newCharacter;
            replaced = true;
            // A new character of 0 cuts the text there, so the scan stops: "a.b.c" with '.' to 0
            // gives "a".
            if (newCharacter == 0)
                break;
        }
    }
    return replaced;
}

FbxString FbxString::Upper() const
{
    // The copy is converted in place; the cast to unsigned char keeps toupper defined for bytes
    // above 127.
    FbxString result(*this);
    if (result.Owns())
        for (char* p = result.mData; *p; ++p)
            *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return result;
}

FbxString FbxString::Lower() const
{
    // The copy is converted in place; the cast to unsigned char keeps tolower defined for bytes
    // above 127.
    FbxString result(*this);
    if (result.Owns())
        for (char* p = result.mData; *p; ++p)
            *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return result;
}

FbxString FbxString::Trim(int side, char character) const
{
    size_t length = Length();
    auto trimmed = [character](char c) {
        // A character of 0 trims any isspace() character; otherwise only that exact character.
        return character == 0 ? isspace(static_cast<unsigned char>(c)) != 0 : c == character;
    };
    size_t begin = 0;
    size_t end = length;
    // eTrimEnd trims only the end and eTrimStart only the start; any other side trims both.
    if (side != eTrimEnd)
        while (begin < end && trimmed(mData[begin]))
            ++begin;
    if (side != eTrimStart)
        while (end > begin && trimmed(mData[end - 1]))
            --end;
    FbxString result;
    // E.g. "  ab " trimming both gives begin 2 and end 4, so "ab". An empty range leaves the
    // result empty.
    result.Assign(end - begin, mData + begin);
    return result;
}

FbxString FbxString::Pad(int alignment, size_t width, char fill) const
{
    size_t length = Length();
    if (width == 0)
        return FbxString();
    // Text longer than width is cut to width; text that already fills it, or an alignment outside
    // 0 to 2, returns the kept part unpadded.
    size_t kept = length < width ? length : width;
    if (kept == width || alignment < 0 || alignment > 2)
        return FbxString(mData, static_cast<int>(kept));
    size_t missing = width - kept;
    // Alignment 0 puts the fill after the text, 1 before it, 2 splits it with any odd unit after:
    // "ab", width 5, alignment 2 with '*' gives missing 3, before 1, "*ab**".
    size_t before = alignment == 0 ? 0 : (alignment == 1 ? missing : missing / 2);
    FbxString result;
    char* buffer = static_cast<char*>(FbxMemAlloc(width + 1));
    // On allocation failure the unpadded text returns.
    if (!buffer)
        return FbxString(mData, static_cast<int>(kept));
    memset(buffer, static_cast<unsigned char>(fill), width);
    memcpy(buffer + before, mData, kept);
    buffer[width] = 0;
    result.mData = buffer;
    return result;
}

// ---------------------------------------------------------------------------
// Substrings and tokens

bool FbxString::CopySubString(FbxString& destination, int count, int start) const
{
    size_t length = Length();
    // The unsigned cast makes a negative start fail as too large. A start equal to the length is
    // allowed and yields an empty substring and true.
    if (static_cast<size_t>(static_cast<unsigned int>(start)) > length || count < 0)
    {
        destination.Clear();
        return false;
    }
    size_t available = length - static_cast<size_t>(start);
    // E.g. "hello", count 10, start 3: available 2, so "lo".
    if (static_cast<size_t>(count) > available)
        count = static_cast<int>(available);
    // Taken before the destination changes: it may be this very string.
    const char* source = mData + start;
    char* old = nullptr;
    // AllocBuffer leaves the old buffer allocated, so source stays readable until it is freed
    // after the copy.
    bool result = destination.AllocBuffer(count, old);
    if (result && count > 0)
        memcpy(destination.mData, source, static_cast<size_t>(count));
    FbxMemFree(old);
    return result;
}

FbxString FbxString::Mid(int start, int count) const
{
    FbxString result;
    CopySubString(result, count, start);
    return result;
}

FbxString FbxString::Mid(int start) const
{
    FbxString result;
    // The full length as count is cut to whatever follows start.
    CopySubString(result, static_cast<int>(Length()), start);
    return result;
}

FbxString FbxString::Left(int count) const
{
    FbxString result;
    // A negative count makes CopySubString fail, giving an empty result.
    CopySubString(result, count, 0);
    return result;
}

FbxString FbxString::Right(int count) const
{
    FbxString result;
    int length = static_cast<int>(Length());
    // E.g. "hello".Right(2) starts at 3, giving "lo"; a count above the length starts at 0. A
    // negative count puts start past the end, giving an empty result.
    int start = count > length ? 0 : length - count;
    CopySubString(result, count, start);
    return result;
}

int FbxString::TokenCount(const char* delimiters) const
{
    // A null set becomes "", so the whole text is one token.
    if (!delimiters)
        delimiters = "";
    int count = 0;
    bool inToken = false;
    for (const char* p = mData; *p; ++p)
    {
        // *p is never 0 here, so strchr cannot match the set's terminator.
        bool delimiter = strchr(delimiters, *p) != nullptr;
        // A token is counted where a run of non-delimiters begins: "a,,b," with "," gives 2.
        if (!delimiter && !inToken)
            ++count;
        inToken = !delimiter;
    }
    return count;
}

FbxString FbxString::Token(int index, const char* delimiters) const
{
    FbxString result;
    // Checking against TokenCount first guarantees that the endless loop below reaches index.
    if (index < 0 || index >= TokenCount(delimiters))
        return result;
    if (!delimiters)
        delimiters = "";
    const char* p = mData;
    for (int i = 0;; ++i)
    {
        // Skip leading delimiters, then measure the token. E.g. "a,,b", Token(1, ","): pass 0
        // takes "a"; pass 1 skips ",," and takes "b".
        p += strspn(p, delimiters);
        size_t length = strcspn(p, delimiters);
        if (i == index)
        {
            result.Assign(length, p);
            return result;
        }
        p += length;
    }
}

// ---------------------------------------------------------------------------
// Concatenation

FbxString operator+(const FbxString& left, const FbxString& right)
{
    FbxString result;
    // Built into a fresh result, so either side may be the string the result is later assigned to.
    result.InitConcat(left.Length(), left.Data(), right.Length(), right.Data());
    return result;
}

FbxString operator+(const FbxString& left, const char* right)
{
    FbxString result;
    result.InitConcat(left.Length(), left.Data(), right ? strlen(right) : 0, right);
    return result;
}

FbxString operator+(const char* left, const FbxString& right)
{
    FbxString result;
    result.InitConcat(left ? strlen(left) : 0, left, right.Length(), right.Data());
    return result;
}

FbxString operator+(const FbxString& left, char right)
{
    FbxString result;
    // The character goes in as a one-byte range at the parameter's own address.
    result.InitConcat(left.Length(), left.Data(), 1, &right);
    return result;
}

FbxString operator+(char left, const FbxString& right)
{
    FbxString result;
    result.InitConcat(1, &left, right.Length(), right.Data());
    return result;
}

FbxString operator+(const FbxString& left, int right)
{
    char text[kIntTextSize];
    FbxString result;
    result.InitConcat(left.Length(), left.Data(), IntText(text, right), text);
    return result;
}

FbxString operator+(int left, const FbxString& right)
{
    char text[kIntTextSize];
    FbxString result;
    result.InitConcat(IntText(text, left), text, right.Length(), right.Data());
    return result;
}

FbxString operator+(const FbxString& left, float right)
{
    char text[kFloatTextSize];
    FbxString result;
    // The number is spelled with "%f", six decimals: 2.5 appends "2.500000".
    result.InitConcat(left.Length(), left.Data(), FloatText(text, right), text);
    return result;
}

FbxString operator+(const FbxString& left, double right)
{
    char text[kFloatTextSize];
    FbxString result;
    result.InitConcat(left.Length(), left.Data(), FloatText(text, right), text);
    return result;
}

FbxString operator+(float left, const FbxString& right)
{
    char text[kFloatTextSize];
    FbxString result;
    result.InitConcat(FloatText(text, left), text, right.Length(), right.Data());
    return result;
}

// ---------------------------------------------------------------------------
// Formatting

int FbxFormatTextV(char* buffer, size_t size, const char* format, va_list arguments)
{
    // A null buffer or a size of 0 writes nothing and returns 0.
    if (!buffer || size == 0)
        return 0;
    if (!format)
    {
        buffer[0] = 0;
        return 0;
    }
    int written = vsnprintf(buffer, size, format, arguments);
    if (written < 0)
    {
        buffer[0] = 0;
        return 0;
    }
    // Returns the characters actually stored, not vsnprintf's would-be length: size 4 with "hello"
    // stores "hel" and returns 3. A format error leaves the buffer empty and returns 0.
    return static_cast<size_t>(written) < size ? written : static_cast<int>(size - 1);
}

int FbxFormatText(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The argument list is consumed once here and released right after.
    int written = FbxFormatTextV(buffer, size, format, arguments);
    va_end(arguments);
    return written;
}

// ---------------------------------------------------------------------------
// Text conversions. Malformed input becomes U+FFFD, as the system
// converters do without their strict flag: one for each byte of a bad
// UTF-8 sequence.

namespace {

size_t WideLength(const char16_t* text)
{
    size_t length = 0;
    // text must not be null; counts 16-bit units up to the first zero unit.
    while (text[length])
        ++length;
    return length;
}

void ToWide(const char* text, char16_t*& result, size_t* count)
{
    result = nullptr;
    if (!text)
        return;
    size_t length = strlen(text);
    if (count)
        *count = length + 1;
    // UTF-16 never needs more units than the UTF-8 text has bytes.
    result = static_cast<char16_t*>(FbxMemAllocZeroed(length + 1, sizeof(char16_t)));
    if (result)
        result[VELDRUN::Platform::Utf8ToUtf16Units(text, length, VELDRUN::Platform::BadUtf8::kReplacementPerByte,
                                                   result)] = 0;
}

// UTF-16 to UTF-8 into a buffer of at least the given size, grown when the
// text needs more.
void ToUtf8(const char16_t* text, char*& result, size_t* count, size_t size)
{
    const size_t length = WideLength(text);
    // The first call, with no destination, measures the bytes needed; the second writes them.
    size_t needed = VELDRUN::Platform::Utf16ToUtf8Bytes(text, length, nullptr) + 1;
    if (size < needed)
        size = needed;
    if (count)
        *count = size;
    // On allocation failure result is null, though count is already set.
    result = static_cast<char*>(FbxMemAlloc(size));
    if (result)
        result[VELDRUN::Platform::Utf16ToUtf8Bytes(text, length, result)] = 0;
}

// An 8-bit text through UTF-16 and back; the buffer is at least the
// source's size when sourceSized is set.
void Recode8(const char* text, char*& result, size_t* count, bool sourceSized)
{
    result = nullptr;
    if (!text)
        return;
    char16_t* wide = nullptr;
    ToWide(text, wide, nullptr);
    if (!wide)
        return;
    // Reading the 8-bit text as UTF-8 and writing it back makes malformed bytes become U+FFFD,
    // three bytes each in UTF-8. With sourceSized unset a size of 0 gives a buffer of exactly the
    // needed length.
    ToUtf8(wide, result, count, sourceSized ? strlen(text) + 1 : 0);
    // The UTF-16 intermediate is only needed here and is released once the UTF-8 copy exists.
    FbxMemFree(wide);
}

} // namespace

void FbxTextUTF8ToWide(const char* text, char16_t*& result, size_t* count)
{
    ToWide(text, result, count);
}

void FbxTextWideToUTF8(const char16_t* text, char*& result, size_t* count)
{
    result = nullptr;
    if (!text)
        return;
    // Reserves 8 bytes per unit plus terminator: 3 units give a 32-byte buffer, which count
    // reports.
    ToUtf8(text, result, count, 8 * (WideLength(text) + 1));
}

void FbxTextWideToAnsi(const char16_t* text, char*& result, size_t* count)
{
    result = nullptr;
    if (!text)
        return;
    // Output is UTF-8 as well; 2 bytes per unit plus 2 are reserved and grown if needed: 3 units
    // give 8, while three CJK characters need 9 plus 1, so 10.
    ToUtf8(text, result, count, 2 * WideLength(text) + 2);
}

void FbxTextAnsiToWide(const char* text, char16_t*& result, size_t* count)
{
    // The 8-bit input is read as UTF-8, exactly as FbxTextUTF8ToWide does.
    ToWide(text, result, count);
}

void FbxTextAnsiToUTF8(const char* text, char*& result, size_t* count)
{
    // The buffer is sized to the recoded text alone.
    Recode8(text, result, count, false);
}

void FbxTextUTF8ToAnsi(const char* text, char*& result, size_t* count)
{
    // The buffer is at least the source's size plus the terminator, grown if replacements lengthen
    // the text.
    Recode8(text, result, count, true);
}
