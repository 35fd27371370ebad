/*
 * Implements layer elements: their typed direct and index arrays, how they are created and owned,
 * and the special storage behind material and user-data elements. Each element is built in
 * FbxMemAlloc storage, then named, typed, given its arrays and registered with its owner container
 * through SetOwner; Destroy unregisters and frees it. A material element's direct array uses
 * MaterialHolder, which fills an empty array from the owner node's materials on lock and pushes
 * the array's order back to the node on unlock. A user-data element's direct array holds one value
 * column per data type that has one; the element owns these columns and frees them in Clear.
 */
#include "fbx/scene/FbxLayerElement.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/object/FbxObject.h"
#include "fbx/scene/FbxLayerContainer.h"
#include "fbx/scene/FbxLayerElementContent.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace {

// The owner's node at an instance index, which lends a material element its
// materials; none while objects are destroyed without recursion.
FbxNode* MaterialNode(FbxLayerContainer* owner, int instance)
{
    // While GetNoRecursiveDestroy is set, no node is lent, so lock and unlock touch nothing.
    return owner && !FbxObject::GetNoRecursiveDestroy() ? owner->GetNode(instance) : nullptr;
}

// node must be non-null; the cast takes the node's material entries as surface materials.
FbxSurfaceMaterial* MaterialOf(const FbxNode* node, int index)
{
    return static_cast<FbxSurfaceMaterial*>(node->GetMaterial(index));
}

// Placement-constructs T in FbxMemAlloc storage, forwarding the arguments, and returns null when
// allocation fails. Objects made here must be freed by destructor plus FbxMemFree, as
// DeleteWithHandlers does.
template <class T, class... Args>
T* NewWithHandlers(Args&&... args)
{
    void* memory = FbxMemAlloc(sizeof(T));
    return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

// Destroys and frees an object made by NewWithHandlers, then nulls the caller's pointer, so a
// second call does nothing.
template <class T>
void DeleteWithHandlers(T*& object)
{
    if (object)
    {
        object->~T();
        FbxMemFree(object);
        object = nullptr;
    }
}

// Storage holder of a material element's direct array: the array mirrors the
// materials of the owner's node at the instance index.
class MaterialHolder : public FbxLayerElementArrayHolder
{
public:
    // Each entry is one material pointer wide.
    MaterialHolder() : FbxLayerElementArrayHolder(sizeof(FbxSurfaceMaterial*)) {}

    // Nothing is fetched here; the node is looked up on each lock and unlock, so a later change of
    // owner or instance takes effect.
    void SetOwnerInstance(FbxLayerContainer* owner, int instance) override
    {
        mOwner = owner;
        mInstance = instance;
    }

    // An empty array takes the node's materials.
    void Lock() override
    {
        // Only an empty array is filled; an array with content keeps it. Example: a node with
        // materials A and B and an empty array gives [A, B].
        FbxNode* node = MaterialNode(mOwner, mInstance);
        if (!node || GetCount() != 0)
            return;
        int count = node->GetMaterialCount();
        // If SetCount fails, the array stays empty.
        if (count <= 0 || !SetCount(count))
            return;
        auto** data = static_cast<FbxSurfaceMaterial**>(GetData());
        for (int i = 0; i < count; ++i)
            data[i] = MaterialOf(node, i);
    }

    // The node's materials take the array's order; none the node had is lost.
    void Unlock() override
    {
        FbxNode* node = MaterialNode(mOwner, mInstance);
        if (!node)
            return;
        // A snapshot of the node's materials before the rewrite, used to restore any the array no
        // longer lists.
        std::vector<FbxSurfaceMaterial*> before = Materials(node);
        // All of the node's material connections are dropped and rebuilt in the array's order;
        // null entries are skipped.
        node->RootProperty().DisconnectAllSrcObject(FbxSurfaceMaterial::ClassId);
        auto** data = static_cast<FbxSurfaceMaterial**>(GetData());
        for (int i = 0, n = GetCount(); i < n; ++i)
        {
            if (data[i])
                node->AddMaterial(data[i]);
        }
        std::vector<FbxSurfaceMaterial*> now = Materials(node);
        // Materials the node had but the array lost are added back at the end. Example: node [A,
        // B, C] and array [C, A] give [C, A, B].
        for (FbxSurfaceMaterial* material : before)
        {
            bool connected = false;
            for (FbxSurfaceMaterial* m : now)
                connected = connected || m == material;
            if (!connected && material)
            {
                node->AddMaterial(material);
                // Recorded, so a material listed twice in before is added back only once.
                now.push_back(material);
            }
        }
    }

private:
    static std::vector<FbxSurfaceMaterial*> Materials(const FbxNode* node)
    {
        std::vector<FbxSurfaceMaterial*> list;
        for (int i = 0, count = node->GetMaterialCount(); i < count; ++i)
            list.push_back(MaterialOf(node, i));
        return list;
    }

    // The owner and instance the holder lends materials from; a null owner means no node.
    FbxLayerContainer* mOwner = nullptr;
    int mInstance = 0;
};

// Finishes a freshly built element by setting its name, data type and arrays, then its owner. A
// null element passes through as null. An element whose arrays cannot be allocated is destroyed
// and null is returned. Registration with the owner comes last, so a failed element is not listed.
template <class K>
K* CreateElement(K* element, FbxLayerContainer* owner, const char* name, const FbxDataType* dataType)
{
    if (!element)
        return nullptr;
    element->SetName(name);
    element->SetDataType(dataType);
    // Material and user-data elements run their own AllocateArrays here, so their holder or
    // columns exist before the owner is set.
    if (!element->AllocateArrays())
    {
        element->Destroy();
        return nullptr;
    }
    // Instance 0: a material element reads the materials of the owner's first node.
    element->SetOwner(owner, 0);
    return element;
}

template <class K>
K* CreateElement(FbxLayerContainer* owner, const char* name, const FbxDataType* dataType)
{
    return CreateElement(NewWithHandlers<K>(), owner, name, dataType);
}

const char* const kMappingNames[] = {"NoMappingInformation", "ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
const char* const kReferenceNames[] = {"Direct", "Index", "IndexToDirect"};

}  // namespace

// ---------------------------------------------------------------------------
// FbxLayerElement

const char* FbxLayerElement::GetMappingModeName(int mode)
{
    // A mode outside 0 to eAllSame gives the first name.
    return mode >= 0 && mode <= eAllSame ? kMappingNames[mode] : kMappingNames[0];
}

const char* FbxLayerElement::GetReferenceModeName(int mode)
{
    // A mode outside 0 to eIndexToDirect gives the first name.
    return mode >= 0 && mode <= eIndexToDirect ? kReferenceNames[mode] : kReferenceNames[0];
}

FbxLayerElement::~FbxLayerElement() = default;

// Moves the element between owners' registries: it leaves the old owner's list before joining the
// new one. The instance is ignored here; the material element's override keeps it.
void FbxLayerElement::SetOwner(FbxLayerContainer* owner, int /*instance*/)
{
    if (mOwner)
        mOwner->UnregisterElement(this);
    mOwner = owner;
    if (mOwner)
        mOwner->RegisterElement(this);
}

// Leaves the owner's list before destruction, so ClearLayers cannot reach the element again, then
// frees it the way NewWithHandlers allocated it; the element must not be used afterwards.
void FbxLayerElement::Destroy()
{
    if (mOwner)
        mOwner->UnregisterElement(this);
    mOwner = nullptr;
    this->~FbxLayerElement();
    FbxMemFree(this);
}

bool FbxLayerElement::ContentWriteTo(FbxStream& stream) const { return FbxLayerElementContent::Write(*this, stream); }

bool FbxLayerElement::ContentReadFrom(FbxStream& stream)
{
    FbxContentReader reader(stream);
    FbxLayerElementContent content;
    // Parsing, the fit check and applying run in that order and stop at the first failure, so
    // nothing is applied unless the content parsed and fits this element.
    return content.Parse(reader, FbxLayerElementContent::FormatOf(*this)) && content.Fits(*this) && content.Apply(*this);
}

// Base elements map no references; the material element overrides this and IndexToReference with
// the node's material list.
int FbxLayerElement::ReferenceToIndex(const void*) const { return -1; }

void* FbxLayerElement::IndexToReference(int) const { return nullptr; }

// ---------------------------------------------------------------------------
// FbxLayerElementTemplate

template <class T>
FbxLayerElementTemplate<T>::~FbxLayerElementTemplate()
{
    DeleteWithHandlers(mDirectArray);
    DeleteWithHandlers(mIndexArray);
}

// Returns true when either array reports eStatusOk after clearing; with no arrays, it returns
// false.
template <class T>
bool FbxLayerElementTemplate<T>::Clear()
{
    bool cleared = false;
    if (mDirectArray)
    {
        mDirectArray->Clear();
        cleared = mDirectArray->GetStatus() == FbxLayerElementArray::eStatusOk;
    }
    if (mIndexArray)
    {
        mIndexArray->Clear();
        cleared = cleared || mIndexArray->GetStatus() == FbxLayerElementArray::eStatusOk;
    }
    return cleared;
}

// Direct-array bytes plus one int per index. Example: 10 entries of stride 16 and 30 indices give
// 160 + 120 = 280.
template <class T>
int FbxLayerElementTemplate<T>::MemoryUsage() const
{
    int usage = 0;
    if (mDirectArray)
        usage += mDirectArray->GetCount() * mDirectArray->GetStride();
    if (mIndexArray)
        usage += mIndexArray->GetCount() * static_cast<int>(sizeof(int));
    return usage;
}

// Replaces both arrays with new empty ones. Returns false when either array or its storage holder
// could not be made; whatever was allocated stays for the destructor to free.
template <class T>
bool FbxLayerElementTemplate<T>::AllocateArrays()
{
    DeleteWithHandlers(mDirectArray);
    DeleteWithHandlers(mIndexArray);
    mDirectArray = NewWithHandlers<FbxLayerElementArrayTemplate<T>>();
    mIndexArray = NewWithHandlers<FbxLayerElementArrayTemplate<int>>();
    return mDirectArray && mIndexArray && mDirectArray->GetStorageHolder() && mIndexArray->GetStorageHolder();
}

// Copies only the arrays the source's reference mode uses, then both modes; an array the mode does
// not use keeps its old content. Example: a source in eIndex copies only the index array.
template <class T>
void FbxLayerElementTemplate<T>::Assign(const FbxLayerElementTemplate& source)
{
    if (&source == this)
        return;
    int mode = source.mReferenceMode;
    if ((mode == eDirect || mode == eIndexToDirect) && mDirectArray && source.mDirectArray)
    {
        // A user-data element's direct array holds the columns it owns:
        // copying the pointers would free a column twice.
        if constexpr (std::is_same_v<T, void*>)
            static_cast<FbxLayerElementUserData*>(this)->AssignColumns(
                static_cast<const FbxLayerElementUserData&>(source));
        else
            mDirectArray->Assign(*source.mDirectArray);
    }
    if ((mode == eIndex || mode == eIndexToDirect) && mIndexArray && source.mIndexArray)
        mIndexArray->Assign(*source.mIndexArray);
    mMappingMode = source.mMappingMode;
    mReferenceMode = source.mReferenceMode;
}

// Expands a ByPolygon index array to ByPolygonVertex on a mesh owner, repeating each polygon's
// index once per vertex. Returns 1 when the mapping already matches or the remap is done, -1 for a
// direct element or an unsupported mapping, and 0 when there is no index array or the owner is not
// a mesh. Example: indices [4, 7] on polygons of 3 and 4 vertices give [4, 4, 4, 7, 7, 7, 7].
template <class T>
int FbxLayerElementTemplate<T>::RemapIndexTo(int newMapping)
{
    if (mReferenceMode == eDirect)
        return -1;
    if (newMapping == mMappingMode)
        return 1;
    if (!mIndexArray)
        return 0;
    if (mMappingMode > eAllSame)
        return 1;
    if (mMappingMode != eByPolygon)
        return -1;
    if (!mOwner || mOwner->GetAttributeType() != FbxNodeAttribute::eMesh)
        return 0;
    // The cast holds because the owner reported eMesh.
    const FbxMesh& mesh = *static_cast<const FbxMesh*>(mOwner);
    if (newMapping > eAllSame)
        return 1;
    if (newMapping != eByPolygonVertex)
        return -1;

    int count = mIndexArray->GetCount();
    std::vector<int> remapped;
    for (int i = 0; i < count; ++i)
    {
        int index = mIndexArray->GetAt(i);
        // Index entry i is taken as the value of polygon i.
        int size = mesh.GetPolygonSize(i);
        for (int k = 0; k < size; ++k)
            remapped.push_back(index);
    }
    mIndexArray->Clear();
    mIndexArray->SetCount(static_cast<int>(remapped.size()));
    if (!remapped.empty())
    {
        int* data = mIndexArray->GetLocked(FbxLayerElementArray::eReadWriteLock);
        if (data)
        {
            std::memcpy(data, remapped.data(), remapped.size() * sizeof(int));
            mIndexArray->Release(&data);
        }
    }
    mMappingMode = eByPolygonVertex;
    return 1;
}

// Explicit instantiations for each value type the elements use; an element of another type needs
// its own line here.
template class FbxLayerElementTemplate<FbxVector4>;
template class FbxLayerElementTemplate<FbxVector2>;
template class FbxLayerElementTemplate<FbxColor>;
template class FbxLayerElementTemplate<int>;
template class FbxLayerElementTemplate<double>;
template class FbxLayerElementTemplate<bool>;
template class FbxLayerElementTemplate<void*>;
template class FbxLayerElementTemplate<FbxSurfaceMaterial*>;
template class FbxLayerElementTemplate<FbxTexture*>;

// ---------------------------------------------------------------------------
// Kinds

FbxLayerElementNormal* FbxLayerElementNormal::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementNormal>(owner, name, &FbxLayerElementNormalDT);
}

FbxLayerElementBinormal* FbxLayerElementBinormal::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementBinormal>(owner, name, &FbxLayerElementBinormalDT);
}

FbxLayerElementTangent* FbxLayerElementTangent::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementTangent>(owner, name, &FbxLayerElementTangentDT);
}

FbxLayerElementPolygonGroup* FbxLayerElementPolygonGroup::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementPolygonGroup>(owner, name, &FbxLayerElementPolygonGroupDT);
}

FbxLayerElementUV* FbxLayerElementUV::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementUV>(owner, name, &FbxLayerElementUVDT);
}

FbxLayerElementVertexColor* FbxLayerElementVertexColor::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementVertexColor>(owner, name, &FbxLayerElementVertexColorDT);
}

FbxLayerElementSmoothing* FbxLayerElementSmoothing::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementSmoothing>(owner, name, &FbxLayerElementSmoothingDT);
}

FbxLayerElementCrease* FbxLayerElementCrease::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementCrease>(owner, name, &FbxLayerElementCreaseDT);
}

FbxLayerElementHole* FbxLayerElementHole::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementHole>(owner, name, &FbxLayerElementHoleDT);
}

FbxLayerElementVisibility* FbxLayerElementVisibility::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementVisibility>(owner, name, &FbxLayerElementVisibilityDT);
}

FbxLayerElementTexture* FbxLayerElementTexture::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementTexture>(owner, name, &FbxLayerElementTextureDT);
}

int FbxLayerElementTexture::MemoryUsage() const
{
    // Adds a fixed int and double to the arrays' usage.
    return FbxLayerElementTemplate<FbxTexture*>::MemoryUsage() + static_cast<int>(sizeof(int) + sizeof(double));
}

// --- material

FbxLayerElementMaterial* FbxLayerElementMaterial::Create(FbxLayerContainer* owner, const char* name)
{
    return CreateElement<FbxLayerElementMaterial>(owner, name, &FbxLayerElementMaterialDT);
}

// The direct array's storage is swapped for a MaterialHolder and pointed at the element's current
// owner and instance; during CreateElement these are set afterwards through SetOwner.
bool FbxLayerElementMaterial::AllocateArrays()
{
    if (!FbxLayerElementTemplate<FbxSurfaceMaterial*>::AllocateArrays())
        return false;
    MaterialHolder* holder = NewWithHandlers<MaterialHolder>();
    if (!holder)
        return false;
    mDirectArray->SetStorageHolder(holder);
    mDirectArray->SetOwnerInstance(mOwner, mInstance);
    return true;
}

// Keeps the holder's owner and instance in step with the element, so lock and unlock read the
// right node.
void FbxLayerElementMaterial::SetOwner(FbxLayerContainer* owner, int instance)
{
    FbxLayerElement::SetOwner(owner, instance);
    mInstance = instance;
    if (mDirectArray)
        mDirectArray->SetOwnerInstance(owner, instance);
}

// Keeps the owner and moves to another instance; this also passes through unregistering and
// registering with the same owner.
void FbxLayerElementMaterial::SetInstance(int instance) { SetOwner(mOwner, instance); }

// The position of the material in the node's list, compared by pointer; -1 when the material is
// absent, the reference is null or there is no node.
int FbxLayerElementMaterial::ReferenceToIndex(const void* reference) const
{
    const FbxNode* node = MaterialNode(mOwner, mInstance);
    if (!node || !reference)
        return -1;
    for (int i = 0, n = node->GetMaterialCount(); i < n; ++i)
    {
        if (MaterialOf(node, i) == reference)
            return i;
    }
    return -1;
}

void* FbxLayerElementMaterial::IndexToReference(int index) const
{
    const FbxNode* node = MaterialNode(mOwner, mInstance);
    if (!node || index < 0 || index >= node->GetMaterialCount())
        return nullptr;
    return MaterialOf(node, index);
}

// --- user data

namespace {

// Only these value types get a column array; any other type leaves a null slot.
bool HasColumn(int valueType)
{
    return valueType == eFbxBool || valueType == eFbxInteger || valueType == eFbxFloat || valueType == eFbxNumber;
}

}  // namespace

// Each name is copied into an FbxString that this element owns and frees in Clear; a copy that
// cannot be allocated is skipped, leaving fewer names than types.
FbxLayerElementUserData::FbxLayerElementUserData(int id, const FbxArray<FbxDataType>& dataTypes,
                                                 const FbxArray<const char*>& dataNames)
    : mId(id), mDataTypes(dataTypes)
{
    for (const char* name : dataNames)
    {
        FbxString* copy = NewWithHandlers<FbxString>(name);
        if (copy)
            mDataNames.Add(copy);
    }
}

FbxLayerElementUserData* FbxLayerElementUserData::Create(FbxLayerContainer* owner, const char* name, int id,
                                                         const FbxArray<FbxDataType>& dataTypes,
                                                         const FbxArray<const char*>& dataNames)
{
    return CreateElement(NewWithHandlers<FbxLayerElementUserData>(id, dataTypes, dataNames), owner, name,
                         &FbxLayerElementUserDataDT);
}

// Builds an ownerless element with the source's id, types, names and name, then copies each
// column's values into its own columns. The names array points into the source's strings only
// while the copy is constructed.
FbxLayerElementUserData* FbxLayerElementUserData::CreateCopy(const FbxLayerElementUserData& source)
{
    FbxArray<const char*> names;
    for (const FbxString* name : source.mDataNames)
        names.Add(name->Buffer());
    FbxLayerElementUserData* copy =
        CreateElement(NewWithHandlers<FbxLayerElementUserData>(source.mId, source.mDataTypes, names), nullptr,
                      source.GetName(), &FbxLayerElementUserDataDT);
    if (!copy)
        return nullptr;
    copy->AssignColumns(source);
    return copy;
}

// The qualified call runs this class's Clear, freeing the columns and names before the template
// destructor frees the arrays.
FbxLayerElementUserData::~FbxLayerElementUserData() { FbxLayerElementUserData::Clear(); }

// Copies column values pairwise by index, up to this element's type count; a missing column on
// either side is skipped.
void FbxLayerElementUserData::AssignColumns(const FbxLayerElementUserData& source)
{
    for (int i = 0; i < mDataTypes.GetCount(); ++i)
    {
        FbxLayerElementArray* column = GetDirectArrayVoid(i);
        FbxLayerElementArray* from = source.GetDirectArrayVoid(i);
        if (column && from)
            column->Assign(*from);
    }
}

// The direct array gets one slot per data type: a new column for each value type HasColumn
// accepts, null for any other. Example: bool, then a type outside HasColumn, then float give
// column, null, column. Returns false when a column cannot be made; the columns already made stay
// for Clear to free.
bool FbxLayerElementUserData::AllocateArrays()
{
    if (!FbxLayerElementTemplate<void*>::AllocateArrays())
        return false;
    int count = mDataTypes.GetCount();
    if (count == 0)
        return true;
    mDirectArray->SetCount(count);
    void** columns = static_cast<void**>(mDirectArray->GetLocked(FbxLayerElementArray::eReadWriteLock, eFbxReference));
    if (!columns)
        return false;
    bool ok = true;
    for (int i = 0; i < count; ++i)
    {
        int type = mDataTypes[i].GetType();
        columns[i] = nullptr;
        if (HasColumn(type))
        {
            columns[i] = NewWithHandlers<FbxLayerElementArray>(type);
            ok = ok && columns[i];
        }
    }
    mDirectArray->Release(reinterpret_cast<void**>(&columns), eFbxReference);
    return ok;
}

// Frees each column and nulls its slot, so the direct array can be cleared without leaving
// dangling pointers.
void FbxLayerElementUserData::DestroyColumns()
{
    if (!mDirectArray || mDirectArray->GetCount() <= 0)
        return;
    void** columns = static_cast<void**>(mDirectArray->GetLocked(FbxLayerElementArray::eReadWriteLock, eFbxReference));
    if (!columns)
        return;
    for (int i = 0, n = mDirectArray->GetStorageHolder()->GetCount(); i < n; ++i)
    {
        auto* column = static_cast<FbxLayerElementArray*>(columns[i]);
        DeleteWithHandlers(column);
        columns[i] = nullptr;
    }
    mDirectArray->Release(reinterpret_cast<void**>(&columns), eFbxReference);
}

// Columns are freed before the arrays that point at them are cleared, then names and types are
// dropped, leaving an element with no data types; always returns true.
bool FbxLayerElementUserData::Clear()
{
    DestroyColumns();
    for (FbxString*& name : mDataNames)
        DeleteWithHandlers(name);
    mDataNames.Clear();
    mDataTypes.Clear();
    if (mDirectArray)
        mDirectArray->Clear();
    if (mIndexArray)
        mIndexArray->Clear();
    return true;
}

// Template usage plus fixed byte counts: 4 for the id, 8 per data type and 4 per name.
int FbxLayerElementUserData::MemoryUsage() const
{
    return FbxLayerElementTemplate<void*>::MemoryUsage() + 4 + 8 * mDataTypes.GetCount() + 4 * mDataNames.GetCount();
}

FbxDataType FbxLayerElementUserData::GetDataType(int index) const { return mDataTypes.GetAt(index, FbxUndefinedDT); }

const char* FbxLayerElementUserData::GetDataName(int index) const
{
    return mDataNames.IsValidIndex(index) ? mDataNames[index]->Buffer() : nullptr;
}

// Reads the column pointer straight from the storage holder, without a lock; null when the index
// is outside the types or the array.
FbxLayerElementArray* FbxLayerElementUserData::GetDirectArrayVoid(int index) const
{
    if (!mDirectArray || !mDataTypes.IsValidIndex(index) || index >= mDirectArray->GetStorageHolder()->GetCount())
        return nullptr;
    return static_cast<FbxLayerElementArray**>(mDirectArray->GetStorageHolder()->GetData())[index];
}

bool FbxLayerElementUserData::ContentWriteTo(FbxStream& stream) const
{
    return FbxLayerElementContent::Write(*this, stream);
}

bool FbxLayerElementUserData::ContentReadFrom(FbxStream& stream)
{
    return FbxLayerElement::ContentReadFrom(stream);
}
