/*
 * Writes a layer element's arrays, mapping mode, reference mode and name to a stream, and reads
 * them back in separate steps. Write emits, in order, the direct content (for user data a column
 * count, then each column's value type and array), the index array, the two modes, and the name
 * length and bytes. Parse reads that layout into this object's buffers through FbxContentReader,
 * which bounds every allocation by the bytes left in the stream. Fits then checks the parsed shape
 * against an element, and Apply copies it in. References travel as ints through the element's
 * ReferenceToIndex and IndexToReference.
 */
#include "fbx/scene/FbxLayerElementContent.h"

#include "fbx/base/FbxFile.h"

#include <cstring>

namespace {

// These are the only value types a parsed user data column may carry besides 0.
bool HasContentColumn(int valueType)
{
    return valueType == eFbxBool || valueType == eFbxInteger || valueType == eFbxFloat || valueType == eFbxNumber;
}

// A zero size succeeds without calling Write, so empty arrays and names need no valid data
// pointer.
bool WriteBytes(FbxStream& stream, const void* data, size_t size)
{
    return size == 0 || stream.Write(data, size) == size;
}

bool WriteInt(FbxStream& stream, int value) { return WriteBytes(stream, &value, sizeof value); }

// Count and elements of an array as stored; references go through the
// element's index form.
bool WriteArray(FbxStream& stream, FbxLayerElementArray* array, const FbxLayerElement* referrer,
                int (*toIndex)(const FbxLayerElement*, const void*))
{
    // A null array is written as count 0 with no elements; Parse reads that back as an empty
    // array.
    int count = array ? array->GetCount() : 0;
    if (count < 0)
        return false;
    if (!WriteInt(stream, count))
        return false;
    if (count == 0)
        return true;
    // The read lock is held until the Release below, so both write paths see a fixed block.
    void* data = array->GetLocked(FbxLayerElementArray::eReadLock, array->GetValueType());
    if (!data)
        return false;
    bool ok;
    if (toIndex)
    {
        // Each pointer becomes one int, so a reference array of 3 elements writes 3 * sizeof(int)
        // bytes whatever the pointer size.
        std::vector<int> indices(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            indices[static_cast<size_t>(i)] = toIndex(referrer, static_cast<void**>(data)[i]);
        ok = WriteBytes(stream, indices.data(), indices.size() * sizeof(int));
    }
    else
    {
        // Plain elements go out raw, count times stride bytes.
        ok = WriteBytes(stream, data, static_cast<size_t>(count) * static_cast<size_t>(array->GetStride()));
    }
    array->Release(&data, array->GetValueType());
    return ok;
}

// Sets an array to the bytes read; false when the array refuses.
bool FillArray(FbxLayerElementArray* array, int count, const void* bytes)
{
    // The caller's bytes must hold count * stride bytes. Any status other than eStatusOk after
    // SetCount stops the fill before a copy.
    array->SetCount(count);
    if (array->GetStatus() != FbxLayerElementArray::eStatusOk)
        return false;
    // With count 0 there is nothing to copy, so no lock is taken.
    if (count == 0)
        return true;
    void* data = array->GetLocked(FbxLayerElementArray::eReadWriteLock, array->GetValueType());
    if (!data)
        return false;
    std::memcpy(data, bytes, static_cast<size_t>(count) * static_cast<size_t>(array->GetStride()));
    array->Release(&data, array->GetValueType());
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

FbxContentReader::FbxContentReader(FbxStream& stream) : mStream(stream), mRemaining(0)
{
    // mRemaining stays 0 if the position can't be read or either seek fails. In that case every
    // later Read and every Fits with a non-zero size and positive count refuses.
    long long position = stream.GetPosition();
    if (position < 0 || stream.Seek(0, 2) != 0)
        return;
    long long end = stream.GetPosition();
    if (stream.Seek(position, 0) != 0)
        return;
    mRemaining = end > position ? end - position : 0;
}

bool FbxContentReader::Fits(long long count, size_t size) const
{
    // Dividing instead of multiplying avoids overflow. Example: with 10 bytes left and size 4, 10
    // / 4 = 2, so count 2 fits and count 3 does not.
    if (count < 0)
        return false;
    return size == 0 || static_cast<unsigned long long>(count) <= static_cast<unsigned long long>(mRemaining) / size;
}

bool FbxContentReader::Read(void* buffer, size_t size)
{
    // A size larger than the bytes left is refused before the stream is touched.
    if (!Fits(1, size))
        return false;
    if (size == 0)
        return true;
    if (mStream.Read(buffer, size) != size)
    {
        // After a short read the bytes left are unknown, so zeroing mRemaining makes every later
        // non-empty Read fail.
        mRemaining = 0;
        return false;
    }
    mRemaining -= static_cast<long long>(size);
    return true;
}

// ---------------------------------------------------------------------------

FbxLayerElementContentFormat FbxLayerElementContent::FormatOf(const FbxLayerElement& element)
{
    FbxLayerElementContentFormat format;
    // User data is recognized by its dynamic type; its columns carry their own value types, so no
    // element size is set.
    if (dynamic_cast<const FbxLayerElementUserData*>(&element))
    {
        format.userData = true;
        return format;
    }
    int type = element.mDirectArray ? element.mDirectArray->GetValueType() : 0;
    format.references = type == eFbxReference;
    format.elementSize = FbxValueSize(type);
    return format;
}

// This gives the expected format for a layer slot type when no element is at hand. Texture slots
// hold UV vectors when isUV is set, and references otherwise. Any other unlisted type keeps the
// default format.
FbxLayerElementContentFormat FbxLayerElementContent::FormatOfSlot(int type, bool isUV)
{
    FbxLayerElementContentFormat format;
    switch (type)
    {
    case FbxLayerElement::eNormal:
    case FbxLayerElement::eBinormal:
    case FbxLayerElement::eTangent:
    case FbxLayerElement::eVertexColor: format.elementSize = FbxValueSize(eFbxVector4); break;
    case FbxLayerElement::eMaterial: format.references = true; break;
    case FbxLayerElement::ePolygonGroup:
    case FbxLayerElement::eSmoothing: format.elementSize = FbxValueSize(eFbxInteger); break;
    case FbxLayerElement::eUV: format.elementSize = FbxValueSize(eFbxVector2); break;
    case FbxLayerElement::eVertexCrease:
    case FbxLayerElement::eEdgeCrease: format.elementSize = FbxValueSize(eFbxNumber); break;
    case FbxLayerElement::eHole:
    case FbxLayerElement::eVisibility: format.elementSize = FbxValueSize(eFbxBool); break;
    case FbxLayerElement::eUserData: format.userData = true; break;
    default:
        if (type >= FbxLayerElement::eTextureBegin && type <= FbxLayerElement::eTextureEnd)
        {
            if (isUV)
                format.elementSize = FbxValueSize(eFbxVector2);
            else
                format.references = true;
        }
        break;
    }
    return format;
}

bool FbxLayerElementContent::Write(const FbxLayerElement& element, FbxStream& stream)
{
    FbxLayerElementContentFormat format = FormatOf(element);
    if (format.userData)
    {
        // Column values, never the column addresses.
        const auto& userData = static_cast<const FbxLayerElementUserData&>(element);
        int columns = userData.GetDirectArrayCount();
        if (!WriteInt(stream, columns))
            return false;
        for (int i = 0; i < columns; ++i)
        {
            FbxLayerElementArray* column = userData.GetDirectArrayVoid(i);
            // A missing column is written as type 0 and, through WriteArray, count 0.
            if (!WriteInt(stream, column ? column->GetValueType() : 0))
                return false;
            if (!WriteArray(stream, column, nullptr, nullptr))
                return false;
        }
    }
    else
    {
        // The unary plus below turns this capture-free lambda into the plain function pointer
        // WriteArray takes.
        auto toIndex = [](const FbxLayerElement* referrer, const void* reference) {
            return referrer->ReferenceToIndex(reference);
        };
        if (!WriteArray(stream, element.mDirectArray, &element, format.references ? +toIndex : nullptr))
            return false;
    }
    if (!WriteArray(stream, element.mIndexArray, nullptr, nullptr))
        return false;
    // The name goes out as a length, then that many bytes with no terminator.
    int nameLength = static_cast<int>(element.mName.Length());
    return WriteInt(stream, element.mMappingMode) && WriteInt(stream, element.mReferenceMode) &&
           WriteInt(stream, nameLength) && WriteBytes(stream, element.mName.Buffer(), static_cast<size_t>(nameLength));
}

bool FbxLayerElementContent::Parse(FbxContentReader& reader, const FbxLayerElementContentFormat& format)
{
    // Fields are read in the order Write emits them. Any failed read or bound check returns false
    // and leaves this object partly filled.
    if (!reader.ReadInt(directCount) || directCount < 0)
        return false;
    if (format.userData)
    {
        // Each column takes at least its type and count.
        if (!reader.Fits(directCount, 2 * sizeof(int)))
            return false;
        // The Fits check above bounds this resize by the stream size, so a huge count cannot force
        // a large allocation.
        columns.resize(static_cast<size_t>(directCount));
        for (Column& column : columns)
        {
            if (!reader.ReadInt(column.valueType) || !reader.ReadInt(column.count) || column.count < 0)
                return false;
            if (column.valueType != 0 && !HasContentColumn(column.valueType))
                return false;
            // Type 0 marks a missing column and must come with no elements, matching what Write
            // produces for it.
            if (column.valueType == 0 && column.count != 0)
                return false;
            // Example: a float column with count 3 reads 3 * FbxValueSize(eFbxFloat) bytes.
            size_t size = FbxValueSize(column.valueType);
            if (!reader.Fits(column.count, size))
                return false;
            column.bytes.resize(static_cast<size_t>(column.count) * size);
            if (!reader.Read(column.bytes.data(), column.bytes.size()))
                return false;
        }
    }
    else
    {
        // References are stored as int indices, so each reads sizeof(int) bytes. A size of 0 means
        // the format has no element size, and it is refused.
        size_t size = format.references ? sizeof(int) : format.elementSize;
        if (size == 0 || !reader.Fits(directCount, size))
            return false;
        direct.resize(static_cast<size_t>(directCount) * size);
        if (!reader.Read(direct.data(), direct.size()))
            return false;
    }
    int indexCount = 0;
    // Fits also refuses a negative index count before the resize.
    if (!reader.ReadInt(indexCount) || !reader.Fits(indexCount, sizeof(int)))
        return false;
    indices.resize(static_cast<size_t>(indexCount));
    if (!reader.Read(indices.data(), indices.size() * sizeof(int)))
        return false;
    // The name length must be non-negative and no larger than the bytes left.
    int nameLength = 0;
    if (!reader.ReadInt(mappingMode) || !reader.ReadInt(referenceMode) || !reader.ReadInt(nameLength) ||
        !reader.Fits(nameLength, 1))
        return false;
    name.assign(static_cast<size_t>(nameLength), '\0');
    return reader.Read(name.data(), name.size());
}

bool FbxLayerElementContent::Fits(const FbxLayerElement& element) const
{
    // Apply does no checks of its own; this tests the array presence, byte counts and column types
    // it depends on.
    if (!element.mDirectArray || !element.mIndexArray)
        return false;
    FbxLayerElementContentFormat format = FormatOf(element);
    if (!format.userData)
        return columns.empty() && (format.references ? sizeof(int) : format.elementSize) * static_cast<size_t>(directCount) == direct.size();
    const auto& userData = static_cast<const FbxLayerElementUserData&>(element);
    if (static_cast<int>(columns.size()) != userData.GetDirectArrayCount())
        return false;
    for (size_t i = 0; i < columns.size(); ++i)
    {
        FbxLayerElementArray* column = userData.GetDirectArrayVoid(static_cast<int>(i));
        if ((column ? column->GetValueType() : 0) != columns[i].valueType)
            return false;
    }
    return true;
}

bool FbxLayerElementContent::Apply(FbxLayerElement& element) const
{
    FbxLayerElementContentFormat format = FormatOf(element);
    if (format.userData)
    {
        const auto& userData = static_cast<const FbxLayerElementUserData&>(element);
        for (size_t i = 0; i < columns.size(); ++i)
        {
            FbxLayerElementArray* column = userData.GetDirectArrayVoid(static_cast<int>(i));
            // A missing column is skipped. Fits has matched it to a parsed type 0, which Parse
            // allows only with count 0.
            if (column && !FillArray(column, columns[i].count, columns[i].bytes.data()))
                return false;
        }
    }
    else if (format.references)
    {
        // Each parsed int index becomes a pointer through IndexToReference before the copy.
        std::vector<void*> references(static_cast<size_t>(directCount));
        const int* read = reinterpret_cast<const int*>(direct.data());
        for (int i = 0; i < directCount; ++i)
            references[static_cast<size_t>(i)] = element.IndexToReference(read[i]);
        if (!FillArray(element.mDirectArray, directCount, references.data()))
            return false;
    }
    else if (!FillArray(element.mDirectArray, directCount, direct.data()))
    {
        return false;
    }
    // A failure here or above leaves the arrays already filled changed. The modes and name below
    // are set only when every fill succeeds.
    if (!FillArray(element.mIndexArray, static_cast<int>(indices.size()), indices.data()))
        return false;
    element.mMappingMode = mappingMode;
    element.mReferenceMode = referenceMode;
    element.mName = name.c_str();
    return true;
}
