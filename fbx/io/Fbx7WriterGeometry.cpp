/*
 * Writes the geometry part of a mesh or another geometry. WriteMesh writes smoothness, control
 * points, the polygon-vertex index with complemented polygon ends, and edges, then hands over to
 * WriteGeometry for the layer elements. Each element block records its typed index in a pointer
 * map keyed by the element's address. WriteLayers runs after all element blocks and reads those
 * indices back to list what each layer holds. Shapes are written as pivot-adjusted offsets from
 * their base at the points that moved, with normal deltas where the base has normals. When the
 * version number is 201100, each blend shape channel's first target is written as a named Shape
 * block inside the geometry.
 */
#include "fbx/io/Fbx7Writer.h"

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerContainer.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxShape.h"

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
    // Takes the read lock at construction. Data() is null when no lock was granted, and every
    // caller checks for that.
    explicit LockedRead(FbxLayerElementArrayTemplate<T>& array)
        : mArray(array), mData(array.GetLocked(FbxLayerElementArray::eReadLock))
    {
    }
    ~LockedRead()
    {
        // Releases only a lock that was actually obtained.
        if (mData) mArray.Release(&mData);
    }
    // Copying is deleted, so the lock is released exactly once.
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
    // Sets the value on an existing entry and adds an entry only when SetValue reports failure, so
    // the latest typed index recorded for an element is the one kept.
    if (!indices.SetValue(key, static_cast<uintptr_t>(typedIndex))) indices.Add(key, static_cast<uintptr_t>(typedIndex));
}

int RecordedIndex(const FbxPointerMap& indices, const FbxLayerElement* element)
{
    // The key is the element's address, so only elements recorded by BeginElement during the
    // current WriteGeometry map are found.
    return static_cast<int>(indices.Find(reinterpret_cast<uintptr_t>(element)));
}

// Field names of the three vector elements.
struct VectorElementNames
{
    // type selects the set. field names the block, data the xyz array, w the array of fourth
    // components, and index the index array.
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

// Looked up by position in GetBlendModeName, so the order must follow the blend mode numbers.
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
    // Any mode outside 0 to count - 1, including a negative one, gives Normal. Mode 5 also gives
    // Normal, from the table.
    return mode >= 0 && mode < count ? kBlendModeNames[mode] : "Normal";
}

int Fbx7Writer::GetVersionNumber() const
{
    // Parsed from the export version string on every call.
    return GetWritableVersionNumber(mFileExportVersion.Buffer());
}

void Fbx7Writer::WriteArrayField(const char* fieldName, int count, const int* values)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin(fieldName);
    fieldIO->FieldWriteArrayI(count, values);
    fieldIO->FieldWriteEnd();
}

void Fbx7Writer::WriteArrayField(const char* fieldName, int count, const double* values, int tupleSize, int stride)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin(fieldName);
    // tupleSize and stride go straight to the field layer. Callers pass stride as
    // sizeof(FbxVector4) to take three or one of the four doubles in each vector.
    fieldIO->FieldWriteArrayD(count, values, tupleSize, stride);
    fieldIO->FieldWriteEnd();
}

// Closes a block opened with FieldWriteBlockBegin and the field around it. Element blocks, object
// bodies and nested blocks all end here.
void Fbx7Writer::EndBlockField()
{
    mImpl->mFieldIO->FieldWriteBlockEnd();
    mImpl->mFieldIO->FieldWriteEnd();
}

// ---------------------------------------------------------------- mesh

bool Fbx7Writer::WriteMesh(FbxMesh* mesh)
{
    // A mesh without control points writes nothing, not even its layers. The order of the calls is
    // the order of the fields in the output.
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
    // A smoothness of 0 or 1 writes none of the subdivision fields.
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
    // Control points are written without w, moved by the mesh pivot when that pivot differs from a
    // default matrix.
    WritePointArray("Vertices", mesh->GetControlPointsCount(), mesh->ReadControlPoints(), mesh->GetPivot(), false);
}

void Fbx7Writer::WritePointArray(const char* fieldName, int count, const FbxVector4* points,
                                 const FbxAffineMatrix& pivot, bool withW)
{
    if (count < 1 || !points) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin(fieldName);
    // For a default pivot the points are written straight from the array: with w when asked,
    // otherwise three of every four doubles by stride.
    if (!(pivot != FbxAffineMatrix())) {
        if (withW)
            fieldIO->FieldWriteArrayD(count, &points[0][0], 4);
        else
            fieldIO->FieldWriteArrayD(count, &points[0][0], 3, static_cast<int>(sizeof(FbxVector4)));
    } else {
        // Otherwise each point is transformed into a packed copy three or four wide. The w kept is
        // the original point's, not the transformed one's.
        const int width = withW ? 4 : 3;
        std::unique_ptr<double[]> moved(new (std::nothrow) double[static_cast<size_t>(count) * width]);
        if (!moved) {
            // On allocation failure only the status is set, and the field is closed with no array
            // in it.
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
    // The copy is needed because the source corners must not be changed in place.
    for (int i = 0; i < count; ++i) corners[i] = source[i];
    // A polygon's last corner is stored complemented so readers find the
    // ends by sign. Each end is taken from the source, so an empty polygon
    // sharing its end with the one before cannot undo it.
    for (int p = 0; p < polygons; ++p) {
        // A polygon ends at the corner just before the next one starts, or at the last corner for
        // the final polygon. With starts 0, 3 and 7 and count 10 the ends are 2, 6 and 9. A
        // triangle 4, 5, 6 at corners 0 to 2 writes its last corner as ~6 = -7.
        int end = p + 1 < polygons ? mesh->GetPolygonVertexIndex(p + 1) - 1 : count - 1;
        // An empty first polygon gives an end of -1, which the range check skips.
        if (end >= 0 && end < count) corners[end] = ~source[end];
    }
    WriteArrayField("PolygonVertexIndex", count, corners.get());
}

void Fbx7Writer::WriteEdges(FbxMesh* mesh)
{
    const int count = mesh->GetMeshEdgeCount();
    // Nothing is written when the mesh has no edges.
    if (count <= 0) return;
    WriteArrayField("Edges", count, mesh->GetMeshEdges());
}

// ---------------------------------------------------------------- geometry

bool Fbx7Writer::WriteGeometry(FbxGeometry* geometry)
{
    if (!geometry) return true;
    // GeometryVersion is written for every geometry. The per-vertex elements are written only for
    // meshes, while materials, the layer list and legacy shapes apply to every geometry.
    mImpl->mFieldIO->FieldWriteNamedI("GeometryVersion", 124);
    // Shared by every element writer and WriteLayers. WriteLayers must run after them so that
    // every typed index it looks up has been recorded.
    FbxPointerMap indices(20);
    if (geometry->GetAttributeType() == FbxNodeAttribute::eMesh) {
        WriteLayerElementNormal(geometry, indices);
        WriteLayerElementBinormal(geometry, indices);
        WriteLayerElementTangent(geometry, indices);
        WriteLayerElementPolygonGroup(geometry, indices);
        WriteLayerElementColor(geometry, indices);
        WriteLayerElementUV(geometry, indices);
        WriteLayerElementSmoothing(geometry, indices);
        WriteLayerElementUserData(geometry, indices);
        WriteLayerElementVisibility(geometry, indices);
        WriteLayerElementEdgeCrease(geometry, indices);
        WriteLayerElementVertexCrease(geometry, indices);
        WriteLayerElementHole(geometry, indices);
    }
    WriteLayerElementMaterial(geometry, indices);
    WriteLayers(geometry, indices);
    WriteLegacyShapes(geometry);
    return true;
}

void Fbx7Writer::WriteVectorElements(FbxLayerContainer* geometry, FbxPointerMap& indices, int type)
{
    // Any type other than normal or binormal uses the tangent names.
    const VectorElementNames& names = type == LE::eNormal ? kNormalNames
                                      : type == LE::eBinormal ? kBinormalNames
                                                              : kTangentNames;
    // Version numbers from 201400 up get element version 102 and the extra W array.
    const int version = GetVersionNumber() >= 201400 ? 102 : 101;
    WriteElementBlocks(geometry, indices, type, names.field, version, kKeepEveryReference, [&](FbxLayerElement& base) {
        auto& element = static_cast<FbxLayerElementTemplate<FbxVector4>&>(base);
        FbxLayerElementArrayTemplate<FbxVector4>& direct = element.GetDirectArray();
        const int count = direct.GetCount();
        if (count > 0) {
            LockedRead<FbxVector4> vectors(direct);
            if (vectors.Data()) {
                // Points at the x of the first vector. With a stride of one vector, each entry
                // writes x, y and z, and first + 3 with a tuple of 1 writes each w.
                const double* first = &vectors.Data()[0][0];
                WriteArrayField(names.data, count, first, 3, static_cast<int>(sizeof(FbxVector4)));
                if (version == 102) {
                    WriteArrayField(names.w, count, first + 3, 1, static_cast<int>(sizeof(FbxVector4)));
                }
            }
        }
        // Any reference mode other than direct also writes the index array.
        if (element.GetReferenceMode() != LE::eDirect) WriteIntArrayField(names.index, element.GetIndexArray());
    });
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
    // A count of zero, or above the array's size, writes nothing, so no read goes past the data.
    if (count <= 0 || count > array.GetCount()) return;
    LockedRead<int> values(array);
    if (!values.Data()) return;
    WriteArrayField(fieldName, count, values.Data());
}

void Fbx7Writer::BeginElement(FbxPointerMap& indices, const FbxLayerElement& element, const char* fieldName,
                              int typedIndex, int version)
{
    // Records the typed index before writing, so that WriteLayers can find it. The header is the
    // field with the typed index as its value, then Version, Name and the mapping and reference
    // names. The caller writes the data and closes the block with EndBlockField.
    RecordElement(indices, &element, typedIndex);
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin(fieldName);
    fieldIO->FieldWriteI(typedIndex);
    fieldIO->FieldWriteBlockBegin();
    fieldIO->FieldWriteNamedI("Version", version);
    fieldIO->FieldWriteNamedS("Name", element.GetName());
    fieldIO->FieldWriteNamedS("MappingInformationType", GetMappingName(element.GetMappingMode()));
    fieldIO->FieldWriteNamedS("ReferenceInformationType", GetReferenceModeName(element.GetReferenceMode()));
}

void Fbx7Writer::WriteElementBlocks(FbxLayerContainer* geometry, FbxPointerMap& indices, int type,
                                    const char* fieldName, int version, int leftOut,
                                    const std::function<void(FbxLayerElement&)>& body)
{
    if (!geometry) return;
    // The typed index is the element's position among the layers that hold this type. Skipped
    // elements leave gaps: with three layers and the second left out, the blocks carry 0 and 2.
    const int layers = geometry->GetLayerCountOfType(type);
    for (int i = 0; i < layers; ++i) {
        FbxLayer* layer = geometry->GetLayerOfType(i, type);
        FbxLayerElement* element = layer ? layer->GetLayerElementOfType(type) : nullptr;
        // An element whose reference mode equals leftOut gets no block and no recorded index.
        if (!element || element->GetReferenceMode() == leftOut) continue;
        BeginElement(indices, *element, fieldName, i, version);
        body(*element);
        EndBlockField();
    }
}

void Fbx7Writer::WriteLayerElementMaterial(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    // Direct materials are the node's own list; there is nothing to write.
    WriteElementBlocks(geometry, indices, LE::eMaterial, "LayerElementMaterial", 101, LE::eDirect,
                       [&](FbxLayerElement& base) {
                           auto& element = static_cast<FbxLayerElementMaterial&>(base);
                           FbxLayerElementArrayTemplate<int>& materials = element.GetIndexArray();
                           const int available = materials.GetCount();
                           // AllSame needs one index; an empty array has none to give.
                           const int count = element.GetMappingMode() == LE::eAllSame && available > 0 ? 1 : available;
                           WriteIndexRun("Materials", materials, count);
                       });
}

void Fbx7Writer::WriteLayerElementColor(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    // Index-only colour elements are left out.
    WriteElementBlocks(geometry, indices, LE::eVertexColor, "LayerElementColor", 101, LE::eIndex,
                       [&](FbxLayerElement& base) {
                           auto& element = static_cast<FbxLayerElementVertexColor&>(base);
                           FbxLayerElementArrayTemplate<FbxColor>& direct = element.GetDirectArray();
                           const int count = direct.GetCount();
                           if (count > 0) {
                               LockedRead<FbxColor> colors(direct);
                               // Each colour is written as four doubles, starting at its mRed.
                               if (colors.Data()) WriteArrayField("Colors", count, &colors.Data()[0].mRed, 4);
                           }
                           // Only the index-to-direct mode writes ColorIndex.
                           if (element.GetReferenceMode() == LE::eIndexToDirect)
                               WriteIntArrayField("ColorIndex", element.GetIndexArray());
                       });
}

void Fbx7Writer::WriteLayerElementUV(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    const int layers = geometry->GetLayerCount();
    // UV elements are grouped by channel across all layers, and each channel counts its own typed
    // index from 0. The field name is the channel's UV slot name.
    for (int channel = LE::eTextureBegin; channel <= LE::eTextureEnd; ++channel) {
        int typedIndex = 0;
        for (int l = 0; l < layers; ++l) {
            FbxLayer* layer = geometry->GetLayer(l);
            FbxLayerElementUV* element = layer ? layer->GetUVs(channel) : nullptr;
            // Index-only UV elements are skipped before the increment, so they use up no typed
            // index and leave no gap.
            if (!element || element->GetReferenceMode() == LE::eIndex) continue;
            BeginElement(indices, *element, FbxLayer::GetUVSlotName(channel), typedIndex++, 101);
            FbxLayerElementArrayTemplate<FbxVector2>& direct = element->GetDirectArray();
            const int count = direct.GetCount();
            if (count > 0) {
                LockedRead<FbxVector2> uvs(direct);
                if (uvs.Data()) {
                    WriteArrayField("UV", count, &uvs.Data()[0][0], 2);
                }
            }
            if (element->GetReferenceMode() == LE::eIndexToDirect) WriteIntArrayField("UVIndex", element->GetIndexArray());
            EndBlockField();
        }
    }
}

void Fbx7Writer::WriteLayers(FbxLayerContainer* geometry, FbxPointerMap& indices)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // TypedIndex is the index BeginElement recorded for this element's address.
    auto writeEntry = [&](const char* type, const FbxLayerElement* element) {
        fieldIO->FieldWriteBegin("LayerElement");
        fieldIO->FieldWriteBlockBegin();
        fieldIO->FieldWriteNamedS("Type", type);
        fieldIO->FieldWriteNamedI("TypedIndex", RecordedIndex(indices, element));
        EndBlockField();
    };
    int written = 0;
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
        const FbxLayer* layer = geometry->GetLayer(l);
        if (!layer) continue;
        bool holdsAny = false;
        // A layer is listed when it has any element from normal to the last texture type, or any
        // UV channel. Empty layers are skipped, and the listed layers are numbered 0, 1, 2 and so
        // on without gaps.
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
            // UV types are skipped here and listed per channel below, together with textures.
            if (type == LE::eUV) continue;
            if (const FbxLayerElement* element = layer->GetLayerElementOfType(type))
                writeEntry(FbxLayer::GetTypeName(type), element);
        }
        for (int channel = LE::eTextureBegin; channel <= LE::eTextureEnd; ++channel) {
            // Within each channel the texture entry comes before the UV entry.
            if (const FbxLayerElement* textures = layer->GetTextures(channel))
                writeEntry(FbxLayer::GetTextureSlotName(channel), textures);
            if (const FbxLayerElement* uvs = layer->GetUVs(channel)) writeEntry(FbxLayer::GetUVSlotName(channel), uvs);
        }
        EndBlockField();
    }
}

// ---------------------------------------------------------------- shapes

bool Fbx7Writer::CollectShapeIndices(const FbxGeometryBase& base, const FbxGeometryBase& shape, FbxArray<int>& indices)
{
    // Lists the control points where the shape differs from the base in x, y or z, ignoring w.
    // When the point counts differ it returns false with an empty list.
    indices.Clear();
    const int count = base.GetControlPointsCount();
    if (count != shape.GetControlPointsCount()) return false;
    const FbxVector4* from = base.ReadControlPoints();
    // A shape holding only the points it moves, the others read from this
    // base: only the listed ones can differ.
    if (shape.GetAttributeType() == FbxNodeAttribute::eShape &&
        static_cast<const FbxShape&>(shape).SharesPointsWith(base)) {
        const auto& moved = static_cast<const FbxShape&>(shape);
        const int* listed = moved.GetMovedPointIndices();
        const FbxVector4* to = moved.GetMovedPoints();
        for (int k = 0; k < moved.GetMovedPointCount(); ++k) {
            const int i = listed[k];
            // Each listed point is compared at its own base index i against the moved point at
            // position k.
            if (!(from[i][0] == to[k][0] && from[i][1] == to[k][1] && from[i][2] == to[k][2])) indices.Add(i);
        }
        return indices.GetCount() > 0;
    }
    const FbxVector4* to = shape.ReadControlPoints();
    for (int i = 0; i < count; ++i) {
        // NaN never compares equal, so it counts as moved.
        if (!(from[i][0] == to[i][0] && from[i][1] == to[i][1] && from[i][2] == to[i][2])) indices.Add(i);
    }
    // False when nothing moved. WriteShape then writes point 0 with a zero offset.
    return indices.GetCount() > 0;
}

void Fbx7Writer::WriteShapeNormals(FbxShape* shape, FbxGeometry* base, const FbxArray<int>& indices)
{
    // Writes one xyz normal delta per listed index, and only for a mesh whose first normal layer
    // holds a normal element.
    if (base->GetAttributeType() != FbxNodeAttribute::eMesh) return;
    const FbxLayer* baseLayer = base->GetLayerOfType(0, LE::eNormal);
    FbxLayerElementNormal* baseNormals = baseLayer ? baseLayer->GetNormals() : nullptr;
    if (!baseNormals) return;
    const int listed = indices.GetCount();
    // Zero-initialised by the trailing (), so an entry that is never filled is written as a zero
    // delta.
    std::unique_ptr<double[]> deltas(new (std::nothrow) double[static_cast<size_t>(listed) * 3]());
    if (!deltas) {
        mStatus.SetCode(FbxStatusInsufficientMemory, "Out of memory");
        return;
    }

    const FbxLayer* shapeLayer = shape->GetLayerOfType(0, LE::eNormal);
    FbxLayerElementNormal* shapeNormals = shapeLayer ? shapeLayer->GetNormals() : nullptr;
    const int mapping = baseNormals->GetMappingMode();
    const int reference = baseNormals->GetReferenceMode();
    // Deltas are computed only when the shape's normals share the base's mapping and reference
    // modes, and the mapping is by vertex or by polygon vertex.
    if (shapeNormals && shapeNormals->GetMappingMode() == mapping &&
        shapeNormals->GetReferenceMode() == reference &&
        (mapping == LE::eByVertex || mapping == LE::eByPolygonVertex)) {
        FbxLayerElementArrayTemplate<FbxVector4>& baseArray = baseNormals->GetDirectArray();
        FbxLayerElementArrayTemplate<FbxVector4>& shapeArray = shapeNormals->GetDirectArray();
        FbxLayerElementArrayTemplate<int>& indexArray = baseNormals->GetIndexArray();
        // Deltas exist where both direct arrays have an entry.
        const int baseCount = baseArray.GetCount();
        // An entry past the end of the shorter array yields no delta.
        const int deltaCount = baseCount < shapeArray.GetCount() ? baseCount : shapeArray.GetCount();
        // Direct reference reads no index array, so indexCount is 0.
        const int indexCount = reference == LE::eDirect ? 0 : indexArray.GetCount();
        LockedRead<FbxVector4> from(baseArray);
        LockedRead<FbxVector4> to(shapeArray);
        LockedRead<int> lookup(indexArray);

        // A by-polygon-vertex element is read at the first corner of each
        // control point.
        std::unique_ptr<int[]> firstCorner;
        if (mapping == LE::eByPolygonVertex) {
            FbxMesh* mesh = static_cast<FbxMesh*>(base);
            const int points = base->GetControlPointsCount();
            firstCorner.reset(new (std::nothrow) int[static_cast<size_t>(points > 0 ? points : 1)]);
            if (!firstCorner) {
                mStatus.SetCode(FbxStatusInsufficientMemory, "Out of memory");
                return;
            }
            for (int i = 0; i < points; ++i) firstCorner[i] = -1;
            const int* corners = mesh->GetPolygonVertices();
            // Scanning backwards leaves each point with the lowest corner that uses it: corners
            // [2, 0, 2] give point 2 corner 0. A point that no polygon uses keeps -1.
            for (int q = mesh->GetPolygonVertexCount() - 1; q >= 0; --q)
                if (corners[q] >= 0 && corners[q] < points) firstCorner[corners[q]] = q;
        }

        const FbxAffineMatrix pivot = base->GetPivot();
        const int points = base->GetControlPointsCount();
        for (int k = 0; k < listed; ++k) {
            const int c = indices[k];
            // Where the element keeps control point c's entry.
            int q = c;
            if (mapping == LE::eByPolygonVertex) q = c >= 0 && c < points ? firstCorner[c] : -1;
            int p = q;
            // p is q itself, or lookup[q] through the index array. For example, c 4 with first
            // corner 9 and lookup[9] = 3 reads entry 3.
            if (reference != LE::eDirect) p = q >= 0 && q < indexCount && lookup.Data() ? lookup.Data()[q] : -1;
            if (p < 0 || p >= deltaCount || !from.Data() || !to.Data()) continue;
            // Both normals go through the pivot as points before they are subtracted.
            FbxVector4 a = pivot.TransformPoint(to.Data()[p]);
            FbxVector4 b = pivot.TransformPoint(from.Data()[p]);
            for (int axis = 0; axis < 3; ++axis) deltas[static_cast<size_t>(k) * 3 + axis] = a[axis] - b[axis];
        }
    }
    // Once the base has normals the array is always written, all zeros when the modes did not
    // match.
    WriteArrayField("Normals", listed, deltas.get(), 3);
}

bool Fbx7Writer::WriteShape(FbxShape* shape)
{
    FbxGeometry* base = shape ? shape->GetBaseGeometry() : nullptr;
    if (!base) return true;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    FbxArray<int> indices;
    const bool moved = CollectShapeIndices(*base, *shape, indices);
    // A shape with no moved point is written as point 0 with a zero offset, so the arrays are
    // never empty.
    if (!moved) {
        indices.Clear();
        indices.Add(0);
    }
    const int listed = indices.GetCount();

    // Version number 201100 wraps the shape in a named Shape block. Otherwise a Version field goes
    // into the block the caller opened, and the shape's progress step and properties follow the
    // arrays.
    const bool legacy = GetVersionNumber() == 201100;
    if (legacy) {
        fieldIO->FieldWriteBegin("Shape");
        fieldIO->FieldWriteS(shape->GetName());
        fieldIO->FieldWriteBlockBegin();
    } else {
        fieldIO->FieldWriteNamedI("Version", 100);
    }

    WriteArrayField("Indexes", listed, indices.GetArray());

    std::unique_ptr<double[]> offsets(new (std::nothrow) double[static_cast<size_t>(listed) * 3]());
    if (!offsets) {
        mStatus.SetCode(FbxStatusInsufficientMemory, "Out of memory");
        return true;
    }
    if (moved) {
        const FbxAffineMatrix pivot = base->GetPivot();
        const FbxVector4* from = base->ReadControlPoints();
        for (int k = 0; k < listed; ++k) {
            // Offsets are shape minus base, both through the base's pivot. With an identity pivot,
            // a point at (1, 2, 3) moved to (1, 2, 5) gives (0, 0, 2).
            FbxVector4 a = pivot.TransformPoint(shape->GetControlPointAt(indices[k]));
            FbxVector4 b = pivot.TransformPoint(from[indices[k]]);
            for (int axis = 0; axis < 3; ++axis) offsets[static_cast<size_t>(k) * 3 + axis] = a[axis] - b[axis];
        }
    }
    WriteArrayField("Vertices", listed, offsets.get(), 3);

    WriteShapeNormals(shape, base, indices);

    if (legacy) {
        EndBlockField();
    } else {
        ProgressStep(shape);
        WriteProperties(shape);
    }
    return true;
}

void Fbx7Writer::WriteLegacyShapes(FbxGeometry* geometry)
{
    // Runs only for version number 201100, and not for trim NURBS surfaces.
    if (GetVersionNumber() != 201100 || geometry->GetAttributeType() == FbxNodeAttribute::eTrimNurbsSurface) return;
    const int blendShapes = geometry->GetDeformerCount(FbxDeformer::eBlendShape);
    for (int d = 0; d < blendShapes; ++d) {
        auto* blendShape = static_cast<FbxBlendShape*>(geometry->GetDeformer(d, FbxDeformer::eBlendShape));
        if (!blendShape) continue;
        for (int c = 0; c < blendShape->GetBlendShapeChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            // Each channel contributes only its first target shape. Channels without targets are
            // skipped.
            FbxShape* target = channel && channel->GetTargetShapeCount() > 0 ? channel->GetTargetShape(0) : nullptr;
            if (target) WriteShape(target);
        }
    }
}
