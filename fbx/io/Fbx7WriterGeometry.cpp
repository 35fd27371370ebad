#include "fbx/io/Fbx7Writer.h"

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerContainer.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"

#include <memory>
#include <new>

namespace {

using LE = FbxLayerElement;

// Holds a read lock on a layer element array for as long as its data is
// handed to the field layer.
template <class T>
class LockedRead
{
public:
    explicit LockedRead(FbxLayerElementArrayTemplate<T>& array)
        : mArray(array), mData(array.GetLocked(FbxLayerElementArray::eReadLock))
    {
    }
    ~LockedRead()
    {
        if (mData) mArray.Release(&mData);
    }
    LockedRead(const LockedRead&) = delete;
    LockedRead& operator=(const LockedRead&) = delete;
    const T* Data() const { return mData; }

private:
    FbxLayerElementArrayTemplate<T>& mArray;
    T* mData;
};

void RecordElement(FbxPointerMap& indices, const FbxLayerElement* element, int typedIndex)
{
    uintptr_t key = reinterpret_cast<uintptr_t>(element);
    if (!indices.SetValue(key, static_cast<uintptr_t>(typedIndex))) indices.Add(key, static_cast<uintptr_t>(typedIndex));
}

int RecordedIndex(const FbxPointerMap& indices, const FbxLayerElement* element)
{
    return static_cast<int>(indices.Find(reinterpret_cast<uintptr_t>(element)));
}

// Field names of the three vector elements.
struct VectorElementNames
{
    int type;
    const char* field;
    const char* data;
    const char* w;
    const char* index;
};

const VectorElementNames kNormalNames = {LE::eNormal, "LayerElementNormal", "Normals", "NormalsW", "NormalsIndex"};
const VectorElementNames kBinormalNames = {LE::eBinormal, "LayerElementBinormal", "Binormals", "BinormalsW",
                                           "BinormalsIndex"};
const VectorElementNames kTangentNames = {LE::eTangent, "LayerElementTangent", "Tangents", "TangentsW",
                                          "TangentsIndex"};

const char* const kBlendModeNames[] = {
    "Translucent", "Add",         "Modulate",   "Modulate2",   "Over",         "Normal",     "Dissolve",
    "Darken",      "Colorburn",   "Linearburn", "Darkercolor", "Lighten",      "Screen\t",   "Colordodge",
    "Lineardodge", "Lightercolor", "Softlight", "Hardlight\t", "Vividlight",   "Linearlight", "Pinlight",
    "Hardmix",     "Difference",  "Exclusion",  "Subtract",    "Divide",       "Hue",        "Saturation",
    "Color",       "Luminosity",  "Overlay",    "MaxBlend",
};

}  // namespace

// ---------------------------------------------------------------- names

const char* Fbx7Writer::GetMappingName(int mode)
{
    return FbxLayerElement::GetMappingModeName(mode);
}

const char* Fbx7Writer::GetReferenceModeName(int mode)
{
    return FbxLayerElement::GetReferenceModeName(mode);
}

const char* Fbx7Writer::GetBlendModeName(int mode)
{
    constexpr int count = static_cast<int>(sizeof kBlendModeNames / sizeof kBlendModeNames[0]);
    return mode >= 0 && mode < count ? kBlendModeNames[mode] : "Normal";
}

int Fbx7Writer::GetVersionNumber() const
{
    return GetWritableVersionNumber(mFileExportVersion.Buffer());
}

// ---------------------------------------------------------------- mesh

bool Fbx7Writer::WriteMesh(FbxMesh* mesh)
{
    if (!mesh || mesh->GetControlPointsCount() == 0) return true;
    WriteMeshSmoothness(mesh);
    WriteVertices(mesh);
    WritePolygonVertexIndex(mesh);
    WriteEdges(mesh);
    WriteGeometry(mesh);
    return true;
}

void Fbx7Writer::WriteMeshSmoothness(FbxMesh* mesh)
{
    if (mesh->GetMeshSmoothness() <= 1) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteNamedI("Smoothness", mesh->GetMeshSmoothness());
    fieldIO->FieldWriteNamedI("PreviewDivisionLevels", mesh->GetMeshPreviewDivisionLevels());
    fieldIO->FieldWriteNamedI("RenderDivisionLevels", mesh->GetMeshRenderDivisionLevels());
    fieldIO->FieldWriteNamedB("DisplaySubdivisions", mesh->GetDisplaySubdivisions());
    fieldIO->FieldWriteNamedI("BoundaryRule", mesh->GetBoundaryRule());
    fieldIO->FieldWriteNamedB("PreserveBorders", mesh->GetPreserveBorders());
    fieldIO->FieldWriteNamedB("PreserveHardEdges", mesh->GetPreserveHardEdges());
    fieldIO->FieldWriteNamedB("PropagateEdgeHardness", mesh->GetPropagateEdgeHardness());
}

void Fbx7Writer::WriteVertices(FbxMesh* mesh)
{
    WritePointArray("Vertices", mesh->GetControlPointsCount(), mesh->GetControlPoints(), mesh->GetPivot(), false);
}

void Fbx7Writer::WritePointArray(const char* fieldName, int count, const FbxVector4* points,
                                 const FbxAffineMatrix& pivot, bool withW)
{
    if (count < 1 || !points) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin(fieldName);
    if (!(pivot != FbxAffineMatrix())) {
        if (withW)
            fieldIO->FieldWriteArrayD(count, &points[0][0], 4);
        else
            fieldIO->FieldWriteArrayD(count, &points[0][0], 3, static_cast<int>(sizeof(FbxVector4)));
    } else {
        const int width = withW ? 4 : 3;
        std::unique_ptr<double[]> moved(new (std::nothrow) double[static_cast<size_t>(count) * width]);
        if (!moved) {
            mStatus.SetCode(FbxStatusInsufficientMemory, "Out of memory");
        } else {
            for (int i = 0; i < count; ++i) {
                FbxVector4 p = pivot.TransformPoint(points[i]);
                double* out = &moved[static_cast<size_t>(i) * width];
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                if (withW) out[3] = points[i][3];
            }
            fieldIO->FieldWriteArrayD(count, moved.get(), width);
        }
    }
    fieldIO->FieldWriteEnd();
}

void Fbx7Writer::WritePolygonVertexIndex(FbxMesh* mesh)
{
    const int polygons = mesh->GetPolygonCount();
    const int count = mesh->GetPolygonVertexCount();
    if (polygons <= 0 || count <= 0) return;
    const int* source = mesh->GetPolygonVertices();
    std::unique_ptr<int[]> corners(new (std::nothrow) int[static_cast<size_t>(count)]);
    if (!corners) {
        mStatus.SetCode(FbxStatusInsufficientMemory, "Out of memory");
        return;
    }
    for (int i = 0; i < count; ++i) corners[i] = source[i];
    // A polygon's last corner is stored complemented so readers find the
    // ends by sign. Each end is taken from the source, so an empty polygon
    // sharing its end with the one before cannot undo it.
    for (int p = 0; p < polygons; ++p) {
        int end = p + 1 < polygons ? mesh->GetPolygonVertexIndex(p + 1) - 1 : count - 1;
        if (end >= 0 && end < count) corners[end] = ~source[end];
    }
    mImpl->mFieldIO->FieldWriteBegin("PolygonVertexIndex");
    mImpl->mFieldIO->FieldWriteArrayI(count, corners.get());
    mImpl->mFieldIO->FieldWriteEnd();
}

void Fbx7Writer::WriteEdges(FbxMesh* mesh)
{
    const int count = mesh->GetMeshEdgeCount();
    if (count <= 0) return;
    mImpl->mFieldIO->FieldWriteBegin("Edges");
    mImpl->mFieldIO->FieldWriteArrayI(count, mesh->GetMeshEdges());
    mImpl->mFieldIO->FieldWriteEnd();
}

// ---------------------------------------------------------------- geometry

bool Fbx7Writer::WriteGeometry(FbxGeometry* geometry)
{
    if (!geometry) return true;
    mImpl->mFieldIO->FieldWriteNamedI("GeometryVersion", 124);
    FbxPointerMap indices(20);
    if (geometry->GetAttributeType() == FbxNodeAttribute::eMesh) {
        WriteLayerElementNormal(geometry, indices);
        WriteLayerElementBinormal(geometry, indices);
        WriteLayerElementTangent(geometry, indices);
        // Polygon groups come here; nothing on the export road makes them.
        WriteLayerElementColor(geometry, indices);
        WriteLayerElementUV(geometry, indices);
        // So do smoothing, user data, visibility, creases and holes.
    }
    WriteLayerElementMaterial(geometry, indices);
    WriteLayers(geometry, indices);
    return true;
}

void Fbx7Writer::WriteVectorElements(FbxLayerContainer* geometry, FbxPointerMap& indices, int type)
{
    const VectorElementNames& names = type == LE::eNormal ? kNormalNames
                                      : type == LE::eBinormal ? kBinormalNames
                                                              : kTangentNames;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    const int version = GetVersionNumber() >= 201400 ? 102 : 101;
    const int layers = geometry->GetLayerCountOfType(type);
    for (int i = 0; i < layers; ++i) {
        FbxLayer* layer = geometry->GetLayerOfType(i, type);
        auto* element = layer ? static_cast<FbxLayerElementTemplate<FbxVector4>*>(layer->GetLayerElementOfType(type))
                              : nullptr;
        if (!element) continue;
        RecordElement(indices, element, i);
        fieldIO->FieldWriteBegin(names.field);
        fieldIO->FieldWriteI(i);
        fieldIO->FieldWriteBlockBegin();
        WriteElementHead(*element, version);
        FbxLayerElementArrayTemplate<FbxVector4>& direct = element->GetDirectArray();
        const int count = direct.GetCount();
        if (count > 0) {
            LockedRead<FbxVector4> vectors(direct);
            if (vectors.Data()) {
                const double* first = &vectors.Data()[0][0];
                fieldIO->FieldWriteBegin(names.data);
                fieldIO->FieldWriteArrayD(count, first, 3, static_cast<int>(sizeof(FbxVector4)));
                fieldIO->FieldWriteEnd();
                if (version == 102) {
                    fieldIO->FieldWriteBegin(names.w);
                    fieldIO->FieldWriteArrayD(count, first + 3, 1, static_cast<int>(sizeof(FbxVector4)));
                    fieldIO->FieldWriteEnd();
                }
            }
        }
        if (element->GetReferenceMode() != LE::eDirect) WriteIntArrayField(names.index, element->GetIndexArray());
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    }
}

void Fbx7Writer::WriteLayerElementNormal(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    WriteVectorElements(geometry, indices, LE::eNormal);
}

void Fbx7Writer::WriteLayerElementBinormal(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    WriteVectorElements(geometry, indices, LE::eBinormal);
}

void Fbx7Writer::WriteLayerElementTangent(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    WriteVectorElements(geometry, indices, LE::eTangent);
}

void Fbx7Writer::WriteIntArrayField(const char* fieldName, FbxLayerElementArrayTemplate<int>& array)
{
    WriteIndexRun(fieldName, array, array.GetCount());
}

void Fbx7Writer::WriteIndexRun(const char* fieldName, FbxLayerElementArrayTemplate<int>& array, int count)
{
    if (count <= 0 || count > array.GetCount()) return;
    LockedRead<int> values(array);
    if (!values.Data()) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin(fieldName);
    fieldIO->FieldWriteArrayI(count, values.Data());
    fieldIO->FieldWriteEnd();
}

void Fbx7Writer::WriteElementHead(const FbxLayerElement& element, int version)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteNamedI("Version", version);
    fieldIO->FieldWriteNamedS("Name", element.GetName());
    fieldIO->FieldWriteNamedS("MappingInformationType", GetMappingName(element.GetMappingMode()));
    fieldIO->FieldWriteNamedS("ReferenceInformationType", GetReferenceModeName(element.GetReferenceMode()));
}

void Fbx7Writer::WriteLayerElementMaterial(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    const int layers = geometry->GetLayerCountOfType(LE::eMaterial);
    for (int i = 0; i < layers; ++i) {
        FbxLayer* layer = geometry->GetLayerOfType(i, LE::eMaterial);
        FbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
        // Direct materials are the node's own list; there is nothing to write.
        if (!element || element->GetReferenceMode() == LE::eDirect) continue;
        RecordElement(indices, element, i);
        fieldIO->FieldWriteBegin("LayerElementMaterial");
        fieldIO->FieldWriteI(i);
        fieldIO->FieldWriteBlockBegin();
        WriteElementHead(*element, 101);
        FbxLayerElementArrayTemplate<int>& materials = element->GetIndexArray();
        const int available = materials.GetCount();
        // AllSame needs one index; an empty array has none to give.
        const int count = element->GetMappingMode() == LE::eAllSame && available > 0 ? 1 : available;
        WriteIndexRun("Materials", materials, count);
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    }
}

void Fbx7Writer::WriteLayerElementColor(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    const int layers = geometry->GetLayerCountOfType(LE::eVertexColor);
    for (int i = 0; i < layers; ++i) {
        FbxLayer* layer = geometry->GetLayerOfType(i, LE::eVertexColor);
        FbxLayerElementVertexColor* element = layer ? layer->GetVertexColors() : nullptr;
        if (!element || element->GetReferenceMode() == LE::eIndex) continue;
        RecordElement(indices, element, i);
        fieldIO->FieldWriteBegin("LayerElementColor");
        fieldIO->FieldWriteI(i);
        fieldIO->FieldWriteBlockBegin();
        WriteElementHead(*element, 101);
        FbxLayerElementArrayTemplate<FbxColor>& direct = element->GetDirectArray();
        const int count = direct.GetCount();
        if (count > 0) {
            LockedRead<FbxColor> colors(direct);
            if (colors.Data()) {
                fieldIO->FieldWriteBegin("Colors");
                fieldIO->FieldWriteArrayD(count, &colors.Data()[0].mRed, 4);
                fieldIO->FieldWriteEnd();
            }
        }
        if (element->GetReferenceMode() == LE::eIndexToDirect) WriteIntArrayField("ColorIndex", element->GetIndexArray());
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    }
}

void Fbx7Writer::WriteLayerElementUV(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    const int layers = geometry->GetLayerCount();
    for (int channel = LE::eTextureBegin; channel <= LE::eTextureEnd; ++channel) {
        int typedIndex = 0;
        for (int l = 0; l < layers; ++l) {
            FbxLayer* layer = geometry->GetLayer(l);
            FbxLayerElementUV* element = layer ? layer->GetUVs(channel) : nullptr;
            if (!element || element->GetReferenceMode() == LE::eIndex) continue;
            RecordElement(indices, element, typedIndex);
            fieldIO->FieldWriteBegin(FbxLayer::GetUVSlotName(channel));
            fieldIO->FieldWriteI(typedIndex++);
            fieldIO->FieldWriteBlockBegin();
            WriteElementHead(*element, 101);
            FbxLayerElementArrayTemplate<FbxVector2>& direct = element->GetDirectArray();
            const int count = direct.GetCount();
            if (count > 0) {
                LockedRead<FbxVector2> uvs(direct);
                if (uvs.Data()) {
                    fieldIO->FieldWriteBegin("UV");
                    fieldIO->FieldWriteArrayD(count, &uvs.Data()[0][0], 2);
                    fieldIO->FieldWriteEnd();
                }
            }
            if (element->GetReferenceMode() == LE::eIndexToDirect) WriteIntArrayField("UVIndex", element->GetIndexArray());
            fieldIO->FieldWriteBlockEnd();
            fieldIO->FieldWriteEnd();
        }
    }
}

void Fbx7Writer::WriteLayers(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    auto writeEntry = [&](const char* type, const FbxLayerElement* element) {
        fieldIO->FieldWriteBegin("LayerElement");
        fieldIO->FieldWriteBlockBegin();
        fieldIO->FieldWriteNamedS("Type", type);
        fieldIO->FieldWriteNamedI("TypedIndex", RecordedIndex(indices, element));
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    };
    int written = 0;
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
        const FbxLayer* layer = geometry->GetLayer(l);
        if (!layer) continue;
        bool holdsAny = false;
        for (int type = LE::eNormal; type <= LE::eTextureEnd && !holdsAny; ++type)
            holdsAny = layer->GetLayerElementOfType(type) != nullptr;
        for (int channel = LE::eTextureBegin; channel <= LE::eTextureEnd && !holdsAny; ++channel)
            holdsAny = layer->GetUVs(channel) != nullptr;
        if (!holdsAny) continue;

        fieldIO->FieldWriteBegin("Layer");
        fieldIO->FieldWriteI(written++);
        fieldIO->FieldWriteBlockBegin();
        fieldIO->FieldWriteNamedI("Version", 100);
        for (int type = LE::eNormal; type <= LE::eVisibility; ++type) {
            if (type == LE::eUV) continue;
            if (const FbxLayerElement* element = layer->GetLayerElementOfType(type))
                writeEntry(FbxLayer::GetTypeName(type), element);
        }
        for (int channel = LE::eTextureBegin; channel <= LE::eTextureEnd; ++channel) {
            if (const FbxLayerElement* textures = layer->GetTextures(channel))
                writeEntry(FbxLayer::GetTextureSlotName(channel), textures);
            if (const FbxLayerElement* uvs = layer->GetUVs(channel)) writeEntry(FbxLayer::GetUVSlotName(channel), uvs);
        }
        fieldIO->FieldWriteBlockEnd();
        fieldIO->FieldWriteEnd();
    }
}
