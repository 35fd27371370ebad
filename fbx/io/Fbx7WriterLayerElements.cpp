// Layer elements of a mesh beyond the converter's own kinds: polygon groups,
// smoothing, user data, visibility, creases and holes.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/base/FbxContainers.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerContainer.h"
#include "fbx/scene/FbxLayerElement.h"

namespace fbx7_layer_elements {

using LE = FbxLayerElement;

// Field names of one kind with a single value column.
struct ScalarElementNames
{
    int type;
    const char* field;
    const char* data;
    const char* index;
    int version;
};

const ScalarElementNames kPolygonGroupNames = {LE::ePolygonGroup, "LayerElementPolygonGroup", "PolygonGroup",
                                               "PolygonGroupIndex", 101};
const ScalarElementNames kSmoothingNames = {LE::eSmoothing, "LayerElementSmoothing", "Smoothing", "SmoothingIndex",
                                            102};
const ScalarElementNames kVisibilityNames = {LE::eVisibility, "LayerElementVisibility", "Visibility",
                                             "VisibilityIndex", 101};
const ScalarElementNames kEdgeCreaseNames = {LE::eEdgeCrease, "LayerElementEdgeCrease", "EdgeCrease",
                                             "EdgeCreaseIndex", 101};
const ScalarElementNames kVertexCreaseNames = {LE::eVertexCrease, "LayerElementVertexCrease", "VertexCrease",
                                               "VertexCreaseIndex", 101};
const ScalarElementNames kHoleNames = {LE::eHole, "LayerElementHole", "Hole", "HoleIndex", 101};

// Reads an untyped array under a read lock of the value type, for as long as
// the field layer needs its data.
class ColumnRead
{
public:
    // Locks the array for reading at construction; the held array must outlive this object,
    // because the destructor releases through the stored reference.
    ColumnRead(FbxLayerElementArray& array, int valueType)
        : mArray(array), mValueType(valueType), mData(array.GetLocked(FbxLayerElementArray::eReadLock, valueType))
    {
    }
    ~ColumnRead()
    {
        // The release happens only when the lock produced a pointer, so a failed lock is never
        // released.
        if (mData) mArray.Release(&mData, mValueType);
    }
    // Copying is deleted so that each lock is released exactly once.
    ColumnRead(const ColumnRead&) = delete;
    ColumnRead& operator=(const ColumnRead&) = delete;
    // Null when the read lock failed; callers check this before casting.
    const void* Data() const { return mData; }

private:
    FbxLayerElementArray& mArray;
    int mValueType;
    void* mData;
};

}  // namespace fbx7_layer_elements

using namespace fbx7_layer_elements;

// Writes the whole array as one field of the given name and returns true, or writes nothing and
// returns false when the array is empty, has an unsupported value type or cannot be locked.
bool Fbx7Writer::WriteValueColumn(const char* fieldName, FbxLayerElementArray& array)
{
    const int count = array.GetCount();
    const int valueType = array.GetValueType();
    if (count <= 0) return false;
    // Only bool, int, float and number columns have an array writer; any other value type is
    // skipped without a field.
    if (valueType != eFbxBool && valueType != eFbxInteger && valueType != eFbxFloat && valueType != eFbxNumber)
        return false;
    // The lock lives until the function returns, so it is released after FieldWriteEnd has
    // consumed the data.
    ColumnRead column(array, valueType);
    if (!column.Data()) return false;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin(fieldName);
    switch (valueType) {
    case eFbxBool: fieldIO->FieldWriteArrayB(count, static_cast<const bool*>(column.Data())); break;
    case eFbxInteger: fieldIO->FieldWriteArrayI(count, static_cast<const int*>(column.Data())); break;
    case eFbxFloat: fieldIO->FieldWriteArrayF(count, static_cast<const float*>(column.Data())); break;
    // Only eFbxNumber reaches the default branch, so its values are written as doubles.
    default: fieldIO->FieldWriteArrayD(count, static_cast<const double*>(column.Data())); break;
    }
    fieldIO->FieldWriteEnd();
    return true;
}

// Chooses which arrays to write from the reference mode. eIndex writes only the index array, under
// the data name. eIndexToDirect writes the direct array and then the index array under the index
// name. Every other mode writes only the direct array.
void Fbx7Writer::WriteElementValues(const FbxLayerElement& element, FbxLayerElementArray& direct, const char* dataName,
                                    const char* indexName)
{
    // With "Index" the index array is the data itself (a polygon's group
    // number); with "IndexToDirect" the values come with their indices.
    const int reference = element.GetReferenceMode();
    if (reference == LE::eIndex) {
        WriteValueColumn(dataName, element.GetIndexArray());
        return;
    }
    WriteValueColumn(dataName, direct);
    if (reference == LE::eIndexToDirect) WriteValueColumn(indexName, element.GetIndexArray());
}

// Looks up the field names for the element type and writes one block per element of that type,
// with its values in each block.
void Fbx7Writer::WriteScalarElements(FbxLayerContainer* geometry, FbxPointerMap& indices, int type)
{
    const ScalarElementNames* names = nullptr;
    // A linear search over the six name tables. Their types are distinct, so at most one entry
    // matches.
    for (const ScalarElementNames* candidate : {&kPolygonGroupNames, &kSmoothingNames, &kVisibilityNames,
                                                &kEdgeCreaseNames, &kVertexCreaseNames, &kHoleNames})
        if (candidate->type == type) names = candidate;
    // A type with no table, such as user data, writes nothing here.
    if (!names) return;
    WriteElementBlocks(geometry, indices, type, names->field, names->version, kKeepEveryReference,
                       [&](FbxLayerElement& element) {
                           // The names pointer refers to one of the file-scope tables, so
                           // capturing it by reference in the lambda stays valid for the whole
                           // call.
                           WriteElementValues(element, element.GetDirectArray(), names->data, names->index);
                       });
}

// Each of these six wrappers forwards one fixed element type to WriteScalarElements.
void Fbx7Writer::WriteLayerElementPolygonGroup(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    WriteScalarElements(geometry, indices, LE::ePolygonGroup);
}

void Fbx7Writer::WriteLayerElementSmoothing(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    WriteScalarElements(geometry, indices, LE::eSmoothing);
}

void Fbx7Writer::WriteLayerElementVisibility(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    WriteScalarElements(geometry, indices, LE::eVisibility);
}

void Fbx7Writer::WriteLayerElementEdgeCrease(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    WriteScalarElements(geometry, indices, LE::eEdgeCrease);
}

void Fbx7Writer::WriteLayerElementVertexCrease(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    WriteScalarElements(geometry, indices, LE::eVertexCrease);
}

void Fbx7Writer::WriteLayerElementHole(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    WriteScalarElements(geometry, indices, LE::eHole);
}

// User data cannot use the scalar path, because one element carries several typed, named columns.
void Fbx7Writer::WriteLayerElementUserData(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    WriteElementBlocks(geometry, indices, LE::eUserData, "LayerElementUserData", 101, kKeepEveryReference,
                       [&](FbxLayerElement& base) {
                           // The cast relies on WriteElementBlocks passing only elements of type
                           // eUserData to this callback.
                           auto& element = static_cast<FbxLayerElementUserData&>(base);
                           // The Id is written before any column block.
                           fieldIO->FieldWriteNamedI("Id", element.GetId());
                           // One block per named column; a column of a type without values
                           // still names itself, so a reader keeps the element's layout.
                           for (int c = 0; c < element.GetDirectArrayCount(); ++c) {
                               const FbxDataType dataType = element.GetDataType(c);
                               const char* typeName = dataType.GetName();
                               // Null type or column names are written as empty strings, so the
                               // Type and UserDataName fields are always present.
                               const char* dataName = element.GetDataName(c);
                               fieldIO->FieldWriteBegin("UserDataArray");
                               fieldIO->FieldWriteBlockBegin();
                               fieldIO->FieldWriteNamedS("Type", typeName ? typeName : "");
                               fieldIO->FieldWriteNamedS("UserDataName", dataName ? dataName : "");
                               // When a column has no array, its block still holds its Type and
                               // name but no UserData field.
                               if (FbxLayerElementArray* column = element.GetDirectArrayVoid(c))
                                   WriteValueColumn("UserData", *column);
                               EndBlockField();
                           }
                           // The columns share one index array.
                           if (element.GetReferenceMode() != LE::eDirect)
                               WriteValueColumn("UserDataIndex", element.GetIndexArray());
                       });
}
