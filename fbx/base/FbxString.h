#pragma once

#include <cstdarg>
#include <cstddef>

#include "fbx/base/FbxMemory.h"

// The FBX side's text: one pointer to a NUL-terminated buffer of exactly
// length + 1 bytes, or to a shared static empty byte. The length is never
// stored; every change reallocates to the exact size.
class FbxString
{
public:
    enum EPaddingType { eRight = 0, eLeft = 1, eBoth = 2 };
    enum ETrimSide { eTrimEnd = 0, eTrimStart = 1, eTrimBoth = 2 };

    FbxString() : mData(EmptyBuffer()) {}
    FbxString(const char* text);
    FbxString(const char* text, int count);
    FbxString(const FbxString& other);
    FbxString(FbxString&& other) noexcept : mData(other.mData) { other.mData = EmptyBuffer(); }
    FbxString(char character, int count);
    explicit FbxString(int value);
    explicit FbxString(float value);
    explicit FbxString(double value);
    ~FbxString();

    // Replaces the content by two byte ranges laid end to end.
    void InitConcat(size_t length1, const char* text1, size_t length2, const char* text2);

    // Assignment.
    FbxString& Assign(size_t count, const char* source);
    FbxString& operator=(const FbxString& other);
    FbxString& operator=(FbxString&& other) noexcept
    {
        Swap(other);
        return *this;
    }
    FbxString& operator=(const char* text);
    FbxString& operator=(char character);
    FbxString& operator=(int value);
    FbxString& operator=(float value);
    FbxString& operator=(double value);
    FbxString& AssignN(const char* text, size_t count);

    FbxString& Clear();
    void Empty() { Clear(); }
    void FreeBuffer() { Clear(); }
    // Raw initialisation of storage that holds no buffer; frees nothing.
    void Init() { mData = EmptyBuffer(); }
    // Hands the owned buffer to the caller (null when empty), who frees it
    // with FbxMemFree.
    char* DetachBuffer();
    bool AllocBuffer(int length, char*& oldBuffer);
    bool NewBuffer(int length);
    void Swap(FbxString& other) noexcept
    {
        char* data = mData;
        mData = other.mData;
        other.mData = data;
    }

    // Appending.
    FbxString& AppendBytes(size_t count, const char* source);
    FbxString& operator+=(const char* text);
    FbxString& operator+=(const FbxString& other);
    FbxString& operator+=(char character);
    FbxString& operator+=(int value);
    FbxString& operator+=(float value);
    FbxString& operator+=(double value);
    FbxString& AppendN(const char* text, size_t count);

    // Access.
    const char* Data() const { return mData; }
    const char* Buffer() const { return mData; }
    char* MutableData() { return mData; }
    operator const char*() const { return mData; }
    size_t Length() const;
    size_t Size() const { return Length(); }
    bool IsEmpty() const { return mData == nullptr || mData[0] == 0; }
    const char* DataAt(int index) const;
    char CharAt(int index) const;
    static bool CharInSet(char character, const char* set);

    // Comparison, bytes as unsigned values; a null C string is the empty text.
    int Compare(const char* text) const;
    int CompareIgnoreCase(const char* text) const;
    bool operator==(const FbxString& other) const { return Compare(other.mData) == 0; }
    bool operator!=(const FbxString& other) const { return Compare(other.mData) != 0; }
    bool operator<(const FbxString& other) const { return Compare(other.mData) < 0; }
    bool operator<=(const FbxString& other) const { return Compare(other.mData) <= 0; }
    bool operator>=(const FbxString& other) const { return Compare(other.mData) >= 0; }
    bool operator>(const FbxString& other) const { return Compare(other.mData) > 0; }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator<(const char* text) const { return Compare(text) < 0; }
    bool operator<=(const char* text) const { return Compare(text) <= 0; }
    bool operator>=(const char* text) const { return Compare(text) >= 0; }
    bool operator>(const char* text) const { return Compare(text) > 0; }

    // Search; -1 when not found. Start indices are clamped to the length and
    // a negative start counts as past the end.
    int Find(char character, int start = 0) const;
    int Find(const char* pattern, int start = 0) const;
    int FindAnyOf(const char* set, int start = 0) const;
    int FindLast(char character) const;

    // Editing.
    bool ReplaceNext(const char* pattern, const char* replacement, int& start);
    bool Replace(const char* pattern, const char* replacement, int start = 0);
    bool ReplaceAll(const char* pattern, const char* replacement);
    bool ReplaceChar(char oldCharacter, char newCharacter);
    FbxString Upper() const;
    FbxString Lower() const;
    FbxString Trim(int side = eTrimBoth, char character = 0) const;
    FbxString Pad(int alignment, size_t width, char fill = ' ') const;

    // Substrings and tokens.
    bool CopySubString(FbxString& destination, int count, int start) const;
    FbxString Mid(int start, int count) const;
    FbxString Mid(int start) const;
    FbxString Left(int count) const;
    FbxString Right(int count) const;
    int TokenCount(const char* delimiters) const;
    FbxString Token(int index, const char* delimiters) const;

private:
    static char* EmptyBuffer() { return const_cast<char*>(sEmptyBuffer); }
    bool Owns() const { return mData != sEmptyBuffer && mData != nullptr; }
    // Resizes the owned buffer to size bytes; false (string unchanged) when
    // the allocation fails.
    bool ResizeBuffer(size_t size);

    static const char sEmptyBuffer[1];
    char* mData;
};

static_assert(sizeof(FbxString) == sizeof(void*), "FbxString must stay one pointer");

FbxString operator+(const FbxString& left, const FbxString& right);
FbxString operator+(const FbxString& left, const char* right);
FbxString operator+(const char* left, const FbxString& right);
FbxString operator+(const FbxString& left, char right);
FbxString operator+(char left, const FbxString& right);
FbxString operator+(const FbxString& left, int right);
FbxString operator+(int left, const FbxString& right);
FbxString operator+(const FbxString& left, float right);
FbxString operator+(const FbxString& left, double right);
FbxString operator+(float left, const FbxString& right);

inline bool operator==(const char* left, const FbxString& right) { return right.Compare(left) == 0; }
inline bool operator!=(const char* left, const FbxString& right) { return right.Compare(left) != 0; }
inline bool operator<(const char* left, const FbxString& right) { return right.Compare(left) > 0; }
inline bool operator<=(const char* left, const FbxString& right) { return right.Compare(left) >= 0; }
inline bool operator>=(const char* left, const FbxString& right) { return right.Compare(left) <= 0; }
inline bool operator>(const char* left, const FbxString& right) { return right.Compare(left) < 0; }

// Formatted print into a caller buffer: at most size - 1 characters and a
// NUL; returns the number of characters written (output that does not fit
// is cut).
int FbxFormatText(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int FbxFormatTextV(char* buffer, size_t size, const char* format, va_list arguments);

// Text conversions. Each sets the result to null first, returns at once on
// a null input, and leaves a new buffer to the caller (free with FbxMemFree).
// On this platform the ANSI code page is UTF-8.
void FbxTextUTF8ToWide(const char* text, char16_t*& result, size_t* count = nullptr);
void FbxTextWideToUTF8(const char16_t* text, char*& result, size_t* count = nullptr);
void FbxTextWideToAnsi(const char16_t* text, char*& result, size_t* count = nullptr);
void FbxTextAnsiToWide(const char* text, char16_t*& result, size_t* count = nullptr);
void FbxTextAnsiToUTF8(const char* text, char*& result, size_t* count = nullptr);
void FbxTextUTF8ToAnsi(const char* text, char*& result, size_t* count = nullptr);
