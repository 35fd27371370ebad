// Object headers, "Properties70" with its "P" entries, blob data, the
// class loops with their collectors and the writer of remaining objects.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxCriteria.h"
#include "fbx/object/FbxObject.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <limits>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------- tables

Fbx7Definitions::~Fbx7Definitions()
{
    // Entries are allocated in Add and owned here. The by-name map holds the same pointers, so it
    // is cleared without deleting them again.
    for (int i = 0; i < mEntries.GetCount(); ++i) delete mEntries[i];
    mEntries.Clear();
    mByName.Clear();
}

Fbx7DefinitionEntry* Fbx7Definitions::Find(const char* typeName) const
{
    // A null name is looked up as an empty string. Add never stores an empty name, so a null or
    // empty name finds nothing.
    const auto* record = mByName.Find(FbxString(typeName ? typeName : ""));
    return record ? record->GetValue() : nullptr;
}

// Counts objects per type name. The first sighting of a name creates its entry with that class id
// and builtIn flag; later sightings only raise mCount, and their classId and builtIn are ignored.
// mTotal grows on every successful call: two calls with "Model" leave one entry and add 2 to
// mTotal.
bool Fbx7Definitions::Add(const char* typeName, const FbxClassId& classId, bool builtIn)
{
    if (!typeName || !typeName[0]) return false;
    if (Fbx7DefinitionEntry* entry = Find(typeName)) {
        ++entry->mCount;
    } else {
        // When allocation fails, false is returned and nothing is counted.
        entry = new (std::nothrow) Fbx7DefinitionEntry;
        if (!entry) return false;
        entry->mClassId = classId;
        entry->mTypeName = typeName;
        entry->mBuiltInClass = builtIn;
        // When the array refuses the entry, it is freed and never put in the map, so the list and
        // the map stay in step.
        if (mEntries.Add(entry) < 0) {
            delete entry;
            return false;
        }
        // The map is keyed by the name stored in the entry, not by the caller's pointer.
        mByName.Insert(entry->mTypeName, entry);
    }
    ++mTotal;
    return true;
}

// Keeps the list sorted by ascending depth, and stable: a new entry goes after every entry of
// equal or lower depth. With depths [0,0,1,2], adding depth 1 stops the scan at index 3, giving
// [0,0,1,1,2].
void Fbx7ClassObjectList::AddByDepth(FbxObject* object, int depth)
{
    int at = mEntries.GetCount();
    while (at > 0 && mEntries[at - 1].mDepth > depth) --at;
    mEntries.InsertAt(at, Entry{object, depth});
}

// Hands out the blob in slices of at most largest bytes, or all that is left when largest is 0 or
// below. A null data pointer restarts from the beginning. A 10-byte blob with largest 4 gives
// slices of 4, 4 and 2 bytes, then false.
bool FbxBlobValueHolder::ReadChunk(const void*& data, int& size, int largest)
{
    if (!data) mCursor = 0;
    int total = mBlob.GetSize();
    if (mCursor >= total) return false;
    int left = total - mCursor;
    size = largest > 0 && largest < left ? largest : left;
    data = static_cast<const char*>(mBlob.GetData()) + mCursor;
    mCursor += size;
    // An empty blob returns false on the first call.
    return size > 0;
}

// ---------------------------------------------------------------- header

int Fbx7Writer::GetReferenceDepth(const FbxObject* object)
{
    // The depth is the number of reference hops. It is capped at 65536 (1 << 16) hops.
    int depth = 0;
    // A reference chain that loops would never end; no object model
    // operation makes one, but the writer must not hang on it.
    for (FbxObject* reference = object ? object->GetReferenceObject() : nullptr; reference && depth < 1 << 16;
         reference = reference->GetReferenceObject())
        ++depth;
    return depth;
}

char Fbx7Writer::HexDigit(int value)
{
    // Maps 1 to 9 to '1'..'9' and 10 to 14 to 'a'..'e'. Every other value, 0 and 15 included,
    // returns 0, which means no digit is written: a lock value of 3 gives "L3", and 15 gives "L"
    // alone.
    if (value >= 1 && value <= 9) return static_cast<char>('0' + value);
    if (value >= 10 && value <= 14) return static_cast<char>('a' + value - 10);
    return 0;
}

// A linear search of the reference table by object pointer; the first record that matches gives
// the name.
bool Fbx7Writer::FindReferenceName(const FbxObject* object, FbxString& name) const
{
    const Fbx7ReferenceTable* table = mImpl->mReferences;
    if (!table || !object) return false;
    for (int i = 0; i < table->GetCount(); ++i) {
        const Fbx7ReferenceTable::Record* record = table->GetAt(i);
        if (record && record->mObject == object) {
            name = record->mName;
            return true;
        }
    }
    return false;
}

// Opens the object's field: type name, id, prefixed name, subtype, then "ReferenceTo" with the
// reference name and "Doc" with the document id when they apply. The field is left open: the
// caller writes the block and calls FieldWriteEnd.
bool Fbx7Writer::WriteObjectHeader(FbxObject* object, const char* typeName, const char* subType)
{
    if (!object || !typeName || !subType) return false;
    FbxObject* reference = object->GetReferenceObject();
    FbxString referenceName;
    // The check comes before FieldWriteBegin, so an object whose reference has no name in the
    // table fails without leaving a half-written field.
    if (reference && !FindReferenceName(reference, referenceName)) return false;

    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin(typeName);
    fieldIO->FieldWriteLL(GetObjectId(object));
    fieldIO->FieldWriteS(object->GetNameWithClassPrefix());
    fieldIO->FieldWriteS(subType);
    if (reference) {
        fieldIO->FieldWriteS("ReferenceTo");
        fieldIO->FieldWriteS(referenceName);
    }
    FbxDocument* document = object->GetDocument();
    // The "Doc" pair is written only when the object belongs to a document other than the one
    // being written.
    if (document != mImpl->mDocument) {
        fieldIO->FieldWriteS("Doc");
        fieldIO->FieldWriteLL(GetObjectId(document));
    }
    // WasObjectWritten reads this set; WriteObjects clears it when it starts.
    mImpl->mWrittenObjects.Insert(object);
    return true;
}

bool Fbx7Writer::WasObjectWritten(const FbxObject* object) const
{
    return object && mImpl->mWrittenObjects.Find(object) != nullptr;
}

// ---------------------------------------------------------------- properties

void Fbx7Writer::WriteProperties(FbxObject* object)
{
    // The "Properties70" block is opened only when a first property passes the filters, so an
    // object whose properties are all skipped writes no block.
    if (!object) return;
    FbxObject* reference = object->GetReferenceObject();
    const Fbx7DefinitionEntry* entry =
        mImpl->mDefinitions.Find(object->GetRuntimeClassId().GetObjectTypeName(true));
    bool skipDefaults = entry && entry->mTemplate;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    bool opened = false;
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        // For an object that references another, a property is skipped when the reference has a
        // property with the same name and an equal value. Each property scans the reference's
        // whole list.
        if (reference) {
            bool same = false;
            const char* name = property.GetNameAsCStr();
            for (FbxProperty other = reference->GetFirstProperty(); other.IsValid();
                 other = reference->GetNextProperty(other)) {
                if (strcmp(other.GetNameAsCStr(), name) == 0 && property.CompareValue(other)) {
                    same = true;
                    break;
                }
            }
            if (same) continue;
        }
        uint32_t flags = property.GetFlags();
        if (flags & FbxPropertyFlags::eNotSavable) continue;
        // When the definition entry for this type has a template, a property that still uses its
        // default value is skipped, unless it has lock or mute bits.
        if (skipDefaults && (flags & (FbxPropertyFlags::eLockedAll | FbxPropertyFlags::eMutedAll)) == 0 &&
            property.UsesDefaultValue())
            continue;
        if (!opened) {
            fieldIO->FieldWriteBegin("Properties70");
            fieldIO->FieldWriteBlockBegin();
            opened = true;
        }
        WritePropertyEntry(property);
    }
    if (opened) {
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    }
}

namespace {

// Double to an integer type by truncation toward zero; values beyond the
// type's range stop at its ends and NaN gives 0, where a plain cast would be
// undefined.
template <class T>
T TruncateLimit(double value)
{
    if (std::isnan(value)) return T(0);
    // For 64-bit types the int64 maximum of 9223372036854775807 becomes 9223372036854775808.0 as a
    // double. The >= test below therefore returns max for that value instead of casting it.
    constexpr double low = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= low) return std::numeric_limits<T>::lowest();
    if (value >= high) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// An animatable user property without finite limits gets its value as both.
void SettleLimits(FbxProperty& property, double value)
{
    // A side counts as open when it has no limit or the limit is infinite. Only when both sides
    // are open are both limits set; a user property with no limits and value 5 gets min and max of
    // 5.
    bool openMin = !property.HasMinLimit() || property.GetMinLimit() == -std::numeric_limits<double>::infinity();
    bool openMax = !property.HasMaxLimit() || property.GetMaxLimit() == std::numeric_limits<double>::infinity();
    if (openMin && openMax) {
        property.SetMinLimit(value);
        property.SetMaxLimit(value);
    }
}

// A limit in the type it is written as: integers truncate, doubles stand as
// they are (infinities included).
template <class T>
T LimitAs(double value)
{
    if constexpr (std::is_floating_point_v<T>)
        return value;
    else
        return TruncateLimit<T>(value);
}

// The value of a scalar "P" entry, then, for an animatable user property,
// its minimum and maximum written with writeLimit.
template <class Value, class Limit>
void WriteScalar(FbxFieldIO* fieldIO, FbxProperty& property, bool limits, std::type_identity_t<Value> value,
                 void (FbxFieldIO::*write)(Value), void (FbxFieldIO::*writeLimit)(Limit))
{
    (fieldIO->*write)(value);
    // Limits follow the value only for animatable user-defined properties.
    if (!limits) return;
    SettleLimits(property, static_cast<double>(value));
    (fieldIO->*writeLimit)(LimitAs<Limit>(property.GetMinLimit()));
    (fieldIO->*writeLimit)(LimitAs<Limit>(property.GetMaxLimit()));
}

// The same with the limits in the value's own type.
template <class Value>
void WriteScalar(FbxFieldIO* fieldIO, FbxProperty& property, bool limits, std::type_identity_t<Value> value,
                 void (FbxFieldIO::*write)(Value))
{
    // Passing the value writer twice writes the limits in the value's own type.
    WriteScalar(fieldIO, property, limits, value, write, write);
}

}  // namespace

// Writes one "P" field: hierarchical name, type name, data type name, flag letters, then the
// value. Non-savable or invalid properties write nothing.
void Fbx7Writer::WritePropertyEntry(FbxProperty& property)
{
    if (!property.IsValid()) return;
    uint32_t flags = property.GetFlags();
    if (flags & FbxPropertyFlags::eNotSavable) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    FbxDataType dataType = property.GetPropertyDataType();
    const char* dataTypeName = dataType.GetName();
    if (!dataTypeName) dataTypeName = "";
    bool animatable = (flags & FbxPropertyFlags::eAnimatable) != 0;
    bool userDefined = (flags & FbxPropertyFlags::eUserDefined) != 0;
    // Animatable properties use the data type name; others use the name from FbxDataTypeFileName.
    const char* typeName = animatable ? dataTypeName : FbxDataTypeFileName(dataType);

    fieldIO->FieldWriteBegin("P");
    fieldIO->FieldWriteS(property.GetHierarchicalName());
    fieldIO->FieldWriteS(typeName);
    // The third string is empty when the two names match ignoring case.
    fieldIO->FieldWriteS(strcasecmp(dataTypeName, typeName) == 0 ? "" : dataTypeName);

    // At most nine letters are written (A, +, U, H, L and a digit, M and a digit), plus the
    // terminator, so 12 bytes are enough.
    char letters[12];
    int n = 0;
    if (animatable) {
        letters[n++] = 'A';
        if (flags & FbxPropertyFlags::eAnimated) letters[n++] = '+';
    }
    if (userDefined) letters[n++] = 'U';
    if (flags & FbxPropertyFlags::eHidden) letters[n++] = 'H';
    // Lock bits are shifted down by 7 and mute bits by 11. A nonzero result writes its letter,
    // then a digit from HexDigit when it gives one.
    if (int lock = static_cast<int>((flags & FbxPropertyFlags::eLockedAll) >> 7)) {
        letters[n++] = 'L';
        if (char digit = HexDigit(lock)) letters[n++] = digit;
    }
    if (int mute = static_cast<int>((flags & FbxPropertyFlags::eMutedAll) >> 11)) {
        letters[n++] = 'M';
        if (char digit = HexDigit(mute)) letters[n++] = digit;
    }
    letters[n] = 0;
    fieldIO->FieldWriteS(letters);

    bool limits = animatable && userDefined;
    switch (property.GetValueType()) {
    case eFbxByte: WriteScalar(fieldIO, property, limits, property.GetInt8(), &FbxFieldIO::FieldWriteByte); break;
    case eFbxUByte: WriteScalar(fieldIO, property, limits, property.GetUInt8(), &FbxFieldIO::FieldWriteUByte); break;
    case eFbxShort: WriteScalar(fieldIO, property, limits, property.GetInt16(), &FbxFieldIO::FieldWriteShort); break;
    case eFbxUShort: WriteScalar(fieldIO, property, limits, property.GetUInt16(), &FbxFieldIO::FieldWriteUShort); break;
    case eFbxUInteger: WriteScalar(fieldIO, property, limits, property.GetUInt32(), &FbxFieldIO::FieldWriteUI); break;
    case eFbxLongLong: WriteScalar(fieldIO, property, limits, property.GetInt64(), &FbxFieldIO::FieldWriteLL); break;
    case eFbxULongLong: WriteScalar(fieldIO, property, limits, property.GetUInt64(), &FbxFieldIO::FieldWriteULL); break;
    // A half float is written as a float, with its limits written as doubles.
    case eFbxHalfFloat:
        WriteScalar(fieldIO, property, limits, property.GetHalfFloat().ToFloat(), &FbxFieldIO::FieldWriteF,
                    &FbxFieldIO::FieldWriteD);
        break;
    // Bools, floats, vectors and matrices write no limits, even for animatable user properties.
    case eFbxBool: fieldIO->FieldWriteB(property.GetBool()); break;
    case eFbxInteger: WriteScalar(fieldIO, property, limits, property.GetInt(), &FbxFieldIO::FieldWriteI); break;
    case eFbxFloat: fieldIO->FieldWriteF(property.GetFloat()); break;
    case eFbxNumber: WriteScalar(fieldIO, property, limits, property.GetDouble(), &FbxFieldIO::FieldWriteD); break;
    case eFbxVector2: fieldIO->FieldWriteDn(property.GetDouble2().mData, 2); break;
    case eFbxVector: fieldIO->FieldWriteD3(property.GetDouble3().mData); break;
    case eFbxVector4: fieldIO->FieldWriteD4(property.GetDouble4().mData); break;
    case eFbxMatrix: {
        FbxMatrix4x4 matrix = property.GetDouble4x4();
        for (int row = 0; row < 4; ++row) fieldIO->FieldWriteD4(matrix[row].mData);
        break;
    }
    // The value is written first. For user-defined enums the items follow, joined with "~" and a
    // null item written as empty: items a, b and c give "a~b~c".
    case eFbxEnum:
        fieldIO->FieldWriteI(property.GetInt());
        if (userDefined) {
            FbxString items;
            int count = property.GetEnumCount();
            for (int i = 0; i < count; ++i) {
                if (i > 0) items += "~";
                const char* item = property.GetEnumValue(i);
                items += item ? item : "";
            }
            fieldIO->FieldWriteS(items);
        }
        break;
    case eFbxKString: fieldIO->FieldWriteS(property.GetString()); break;
    case eFbxTime: fieldIO->FieldWriteT(property.GetTime()); break;
    // A reference property carries no value in its "P" field.
    case eFbxReference: break;
    case eFbxBlob: {
        FbxBlobValueHolder holder(property.GetBlob());
        WriteBinaryData(holder);
        break;
    }
    // A distance is its value as a float followed by its unit name.
    case eFbxDistance: {
        FbxDistance distance = property.GetDistance();
        fieldIO->FieldWriteF(distance.GetValue());
        fieldIO->FieldWriteS(distance.GetUnitName());
        break;
    }
    case eFbxDateTime: fieldIO->FieldWriteS(property.GetDateTime().ToString()); break;
    default: break;
    }
    // This closes the "P" field for every value type, including those the switch skips.
    fieldIO->FieldWriteEnd();
}

// Writes the size, then a block. When the size is above 0, the block holds a "BinaryData" field of
// raw chunks no larger than GetMaxRawSize. An empty blob writes size 0 and an empty block.
void Fbx7Writer::WriteBinaryData(FbxBlobValueHolder& source)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    int size = source.GetSize();
    fieldIO->FieldWriteI(size);
    fieldIO->FieldWriteBlockBegin();
    if (size > 0) {
        fieldIO->FieldWriteBegin("BinaryData");
        int largest = fieldIO->GetMaxRawSize();
        // Starting from null makes ReadChunk begin at the start of the blob.
        const void* data = nullptr;
        int chunk = 0;
        while (source.ReadChunk(data, chunk, largest)) fieldIO->FieldWriteR(data, chunk);
        fieldIO->FieldWriteEnd();
    }
    fieldIO->FieldWriteBlockEnd();
}

// ---------------------------------------------------------------- arrays

void Fbx7Writer::WriteDoubleArray(int count, const double* values)
{
    // A count of zero or less writes no field at all; the same holds for every array writer below.
    if (count > 0) mImpl->mFieldIO->FieldWriteArrayD(count, values);
}

void Fbx7Writer::WriteFloatArray(int count, const float* values)
{
    if (count > 0) mImpl->mFieldIO->FieldWriteArrayF(count, values);
}

void Fbx7Writer::WriteIntArray(int count, const int* values)
{
    if (count > 0) mImpl->mFieldIO->FieldWriteArrayI(count, values);
}

void Fbx7Writer::WriteBoolArray(int count, const bool* values)
{
    if (count > 0) mImpl->mFieldIO->FieldWriteArrayB(count, values);
}

void Fbx7Writer::WriteByteArray(int count, const unsigned char* values)
{
    if (count > 0) mImpl->mFieldIO->FieldWriteArrayUC(count, values);
}

// ---------------------------------------------------------------- class loops

void Fbx7Writer::CollectClassObjects(const FbxClassId& classId, FbxObject* container, Fbx7ClassObjectList& list)
{
    // Gathers the container and its nested containers, then every source of each that matches the
    // class, ordered by reference depth through AddByDepth. A cancel stops the collection, leaving
    // a partial list.
    std::vector<FbxObject*> containers;
    CollectNested(container, false, containers);
    FbxCriteria criteria = FbxCriteria::ObjectType(classId);
    for (FbxObject* at : containers) {
        // The count of a class goes over every source, whatever it finds.
        if (PollCancel(static_cast<uint64_t>(at->GetSrcObjectCount()))) return;
        // The sources are read from the root property with the class criteria.
        int count = at->RootProperty().GetSrcObjectCount(criteria);
        for (int i = 0; i < count; ++i) {
            if (PollCancel()) return;
            FbxObject* object = at->RootProperty().GetSrcObject(criteria, i);
            list.AddByDepth(object, GetReferenceDepth(object));
        }
    }
}

// Works the same way for nodes, except that the nodes are read from the object's own sources and
// the excluded node is left out.
void Fbx7Writer::CollectNodesExcept(FbxObject* container, Fbx7ClassObjectList& list, const FbxNode* excluded)
{
    std::vector<FbxObject*> containers;
    CollectNested(container, false, containers);
    FbxCriteria criteria = FbxCriteria::ObjectType(FbxNode::ClassId);
    for (FbxObject* at : containers) {
        if (PollCancel(static_cast<uint64_t>(at->GetSrcObjectCount()))) return;
        int count = at->GetSrcObjectCount(criteria);
        for (int i = 0; i < count; ++i) {
            if (PollCancel()) return;
            FbxObject* object = at->GetSrcObject(criteria, i);
            if (object != excluded) list.AddByDepth(object, GetReferenceDepth(object));
        }
    }
}

// Takes every source of each container that IsGenericObject accepts. Cancellation is polled once
// per source, with no weight by count.
void Fbx7Writer::CollectGenericObjects(FbxObject* container, Fbx7ClassObjectList& list)
{
    std::vector<FbxObject*> containers;
    CollectNested(container, false, containers);
    for (FbxObject* at : containers) {
        int count = at->GetSrcObjectCount();
        for (int i = 0; i < count; ++i) {
            if (PollCancel()) return;
            FbxObject* object = at->GetSrcObject(i);
            if (IsGenericObject(object)) list.AddByDepth(object, GetReferenceDepth(object));
        }
    }
}

// Returns false, with nothing written, when cancelled, when container is null or when the class is
// invalid; otherwise it returns true whatever the body returns.
bool Fbx7Writer::WriteClassObjects(const FbxClassId& classId, FbxObject* container, ClassBodyWriter body)
{
    if (mImpl->mCancelled || !container || !classId.IsValid()) return false;
    Fbx7ClassObjectList list;
    CollectClassObjects(classId, container, list);
    // The steps stop asking once the progress reads its total (a write may
    // step more objects than it counted): the loop asks on its own as well.
    for (int i = 0; i < list.GetCount() && !PollCancel(); ++i) {
        FbxObject* object = list[i].mObject;
        // The body runs only for non-null savable objects that are of the class.
        if (object && object->Is(classId) && object->GetObjectFlags(FbxObject::eFlagSavable)) body(*this, object);
    }
    return true;
}

// Writes the objects that CollectGenericObjects accepts, each as a properties-only object under
// its class's object type name.
bool Fbx7Writer::WriteRemainingObjects(FbxDocument* document)
{
    if (!document) return false;
    Fbx7ClassObjectList list;
    CollectGenericObjects(document, list);
    for (int i = 0; i < list.GetCount() && !PollCancel(); ++i) {
        FbxObject* object = list[i].mObject;
        if (object)
            WritePropertiesOnlyObject(object, object->GetRuntimeClassId().GetObjectTypeName(true),
                                      object->GetTypeName());
    }
    return true;
}

// Header, block, progress step, properties, then the block and field are closed. When the header
// fails, nothing is written and false is returned.
bool Fbx7Writer::WritePropertiesOnlyObject(FbxObject* object, const char* typeName, const char* subType)
{
    if (!WriteObjectHeader(object, typeName, subType)) return false;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBlockBegin();
    ProgressStep(object);
    WriteProperties(object);
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    return true;
}

// Only a scene has global settings; for any other document nothing is written and true is still
// returned.
bool Fbx7Writer::WriteGlobalSettingsObject(FbxDocument* document)
{
    if (document && document->Is(FbxScene::ClassId))
        WriteGlobalSettings(static_cast<FbxScene*>(document)->GetGlobalSettings());
    return true;
}

// ---------------------------------------------------------------- Objects

void Fbx7Writer::WriteMaterialObjects(FbxDocument* container)
{
    WriteClassObjects(FbxSurfaceMaterial::ClassId, container, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteMaterial(static_cast<FbxSurfaceMaterial*>(object));
    });
}

void Fbx7Writer::WriteDeformerObjects(FbxDocument* container)
{
    WriteClassObjects(FbxSkin::ClassId, container, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteSkin(static_cast<FbxSkin*>(object));
    });
    WriteClassObjects(FbxCluster::ClassId, container, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteCluster(static_cast<FbxCluster*>(object));
    });
    WriteVertexCacheDeformers(container);
    WriteClassObjects(FbxBlendShape::ClassId, container, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteBlendShape(static_cast<FbxBlendShape*>(object));
    });
    WriteClassObjects(FbxBlendShapeChannel::ClassId, container, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteBlendShapeChannel(static_cast<FbxBlendShapeChannel*>(object));
    });
}

// The scene order: plugin parameters, node attributes and weighted maps (with Model on), models,
// generic nodes and poses, materials, deformers, the middle kinds, then animation. Cancellation is
// checked between the steps.
void Fbx7Writer::WriteSceneObjects(FbxScene* scene)
{
    WritePluginParameters(*mImpl->mFieldIO, true);
    if (mImpl->mCancelled) return;
    if (GetBool("Export|AdvOptGrp|Fbx|Model", true)) {
        WriteClassObjects(FbxNodeAttribute::ClassId, scene, [](Fbx7Writer& writer, FbxObject* object) {
            return writer.WriteNodeAttribute(static_cast<FbxNodeAttribute*>(object));
        });
        if (mImpl->mCancelled) return;
        WriteSceneKindsBeforeModels(scene);
    }
    if (mImpl->mCancelled) return;
    // Models are written only when the scene has a root node.
    if (scene->GetRootNode()) WriteModels(scene, false);
    if (mImpl->mCancelled) return;
    WriteSceneKindsBeforeMaterials(scene);
    if (mImpl->mCancelled) return;
    WriteMaterialObjects(scene);
    WriteDeformerObjects(scene);
    if (mImpl->mCancelled) return;
    WriteSceneKindsAfterDeformers(scene);
    if (mImpl->mCancelled) return;
    WriteAnimation(scene);
}

// The document order: materials, document kinds, node attributes, nodes, then animation, with no
// option gates.
void Fbx7Writer::WriteDocumentObjects(FbxDocument* document)
{
    WriteMaterialObjects(document);
    if (mImpl->mCancelled) return;
    WriteDocumentKindsAfterMaterials(document);
    if (mImpl->mCancelled) return;
    WriteClassObjects(FbxNodeAttribute::ClassId, document, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteNodeAttribute(static_cast<FbxNodeAttribute*>(object));
    });
    if (mImpl->mCancelled) return;
    WriteClassObjects(FbxNode::ClassId, document, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteModel(static_cast<FbxNode*>(object));
    });
    if (mImpl->mCancelled) return;
    WriteAnimation(document);
}

// Clears the written set, then fills the "Objects" block through the scene or document path. When
// not cancelled, the global settings object and the remaining objects follow.
void Fbx7Writer::WriteObjects(FbxDocument* document)
{
    if (!document) return;
    mImpl->mWrittenObjects.Clear();
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    WriteBanner(" Object properties");
    fieldIO->FieldWriteBegin("Objects");
    fieldIO->FieldWriteBlockBegin();
    // The scene path is taken only when the writer's scene is this very document.
    if (FbxScene* scene = mImpl->mScene; scene == document)
        WriteSceneObjects(scene);
    else
        WriteDocumentObjects(document);
    if (!mImpl->mCancelled) {
        int major = 0, minor = 0, revision = 0;
        // GlobalSettings is written here only when section 0's version has a minor part of 0.
        FbxSplitFileVersion(fieldIO->GetSectionVersion(0), major, minor, revision);
        if (minor == 0) WriteGlobalSettingsObject(document);
        WriteRemainingObjects(document);
    }
    // The block is closed even after a cancel, so the field nesting stays balanced.
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
}
