#pragma once

#include "fbx/scene/FbxLayerElement.h"

#include <cstddef>
#include <string>
#include <vector>

class FbxStream;

// Reads a stream and never past its end: every length is checked against the
// bytes that remain before anything is taken or allocated.
class FbxContentReader
{
public:
    explicit FbxContentReader(FbxStream& stream);
    bool Read(void* buffer, size_t size);
    bool ReadInt(int& value) { return Read(&value, sizeof value); }
    // True when count items of the size fit in what remains.
    bool Fits(long long count, size_t size) const;

private:
    FbxStream& mStream;
    long long mRemaining;
};

// Stream form of one element's direct array.
struct FbxLayerElementContentFormat
{
    size_t elementSize = 0;  // bytes of one stored element
    bool references = false; // written as 4-byte indices
    bool userData = false;   // written as typed columns
};

// One element's content, read in full before it is installed.
struct FbxLayerElementContent
{
    int directCount = 0;
    std::vector<unsigned char> direct;  // elements, or int indices for references
    struct Column
    {
        int valueType = 0;  // 0: no column
        int count = 0;
        std::vector<unsigned char> bytes;
    };
    std::vector<Column> columns;  // user data
    std::vector<int> indices;
    int mappingMode = 0;
    int referenceMode = 0;
    std::string name;

    static FbxLayerElementContentFormat FormatOf(const FbxLayerElement& element);
    // The format of the element a layer slot holds.
    static FbxLayerElementContentFormat FormatOfSlot(int type, bool isUV);

    static bool Write(const FbxLayerElement& element, FbxStream& stream);
    bool Parse(FbxContentReader& reader, const FbxLayerElementContentFormat& format);
    // False (the element unchanged) when the content does not fit the element.
    bool Fits(const FbxLayerElement& element) const;
    bool Apply(FbxLayerElement& element) const;
};
