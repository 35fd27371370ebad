#pragma once
// The FBX 7 file writer: a document and its scene become the sections of an
// FBX 7 file, text or binary. Its members are defined by job:
//   Fbx7Writer.cpp               settings, creating and closing the file,
//                                Write, head, scene info, global settings,
//                                documents and references sections
//   Fbx7WriterPreprocess.cpp     preparing the scene for the write and
//                                undoing it after (hidden properties,
//                                savable flags, legacy blend-shape animation)
//   Fbx7WriterPreprocessKinds.cpp  the same for older versions: lights,
//                                  constraint links, characters
//   Fbx7WriterExternals.cpp      objects of other documents the written one
//                                links to: gathered for the write, restored
//   Fbx7WriterDefinitions.cpp    Definitions: objects counted by type, flags,
//                                property templates
//   Fbx7WriterObjects.cpp        object headers, Properties70, blobs and the
//                                class loops of the Objects section
//   Fbx7WriterObjectKinds.cpp    class loops of the kinds the converter does
//                                not make (poses, videos, textures, ...)
//   Fbx7WriterModels.cpp         Model objects of nodes, node attributes
//   Fbx7WriterGeometry.cpp       meshes: points, polygons, edges, normal, UV,
//                                material and colour elements, shapes
//   Fbx7WriterLayerElements.cpp  the other layer elements: polygon groups,
//                                smoothing, user data, visibility, creases,
//                                holes
//   Fbx7WriterDeformers.cpp      skins, clusters, blend shapes and their
//                                channels, materials
//   Fbx7WriterAnimation.cpp      animation stacks, layers, curve nodes, curves
//   Fbx7WriterConnections.cpp    Connections and Takes
//   Fbx7WriterThumbnail.cpp      the "Thumbnail" block of the preview image
//   Fbx7WriterSmallOps.cpp       small operations for outside callers
// Fbx7WriterTables.h holds the records the sections are collected into.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fbx/base/FbxArray.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/Fbx7WriterTables.h"

class FbxAffineMatrix;
class FbxBlendShape;
class FbxBlendShapeChannel;
class FbxCluster;
class FbxDocumentInfo;
class FbxGeometry;
class FbxGeometryBase;
class FbxGlobalSettings;
class FbxLayerContainer;
class FbxLight;
class FbxLayerElement;
class FbxLayerElementArray;
class FbxLayerElementTexture;
class FbxMesh;
class FbxPointerMap;
class FbxShape;
class FbxSkin;
class FbxSurfaceMaterial;
class FbxThumbnail;
class FbxVector4;
template <class T>
class FbxLayerElementArrayTemplate;
class FbxNode;
class FbxNodeAttribute;
class FbxSkeleton;
class FbxAnimStack;
class FbxAnimLayer;
class FbxAnimCurveNode;
class FbxAnimCurve;

// {referenced object, "Reference_N"} made by the References section.
class Fbx7ReferenceTable
{
public:
    struct Record
    {
        FbxObject* mObject;
        FbxString mName;
    };
    Fbx7ReferenceTable() = default;
    virtual ~Fbx7ReferenceTable();
    Fbx7ReferenceTable(const Fbx7ReferenceTable&) = delete;
    Fbx7ReferenceTable& operator=(const Fbx7ReferenceTable&) = delete;

    int GetCount() const { return mRecords.GetCount(); }
    const Record* GetAt(int index) const { return mRecords.GetAt(index, nullptr); }
    void Add(FbxObject* object, const FbxString& name);

private:
    FbxArray<Record*> mRecords;
};

class Fbx7Writer;

// Working state of one writer; every section writer operates on it.
struct Fbx7WriterImpl
{
    Fbx7WriterImpl(FbxManager& manager, FbxObject* exporter, Fbx7Writer& writer, FbxStatus& status);
    ~Fbx7WriterImpl();
    Fbx7WriterImpl(const Fbx7WriterImpl&) = delete;
    Fbx7WriterImpl& operator=(const Fbx7WriterImpl&) = delete;

    FbxFieldIO* mFieldIO = nullptr;
    FbxManager& mManager;
    FbxStatus& mStatus;
    FbxObject* mExporter;
    Fbx7Writer& mWriter;
    Fbx7ReferenceTable* mReferences = nullptr;
    int mMode = 1;
    FbxIOSettings* mIOSettings = nullptr;
    Fbx7Definitions mDefinitions;
    // Objects whose header was written in this write.
    FbxSet<const FbxObject*> mWrittenObjects;
    FbxScene* mScene = nullptr;
    FbxDocument* mDocument = nullptr;
    FbxProgress* mProgress = nullptr;
    bool mTemplatesInProgress = true;
    bool mCancelled = false;
    // Units the passes without progress steps have walked since the
    // callback was last asked (see Fbx7Writer::PollCancel).
    uint64_t mPollUnits = 0;
};

// The writer of the three FBX 7 formats. Mode 0 writes text, 1 binary and
// 2 encrypted binary.
class Fbx7Writer : public FbxWriter
{
public:
    enum { eASCII = 0, eBINARY = 1, eENCRYPTED = 2 };

    Fbx7Writer(FbxManager& manager, FbxObject* exporter, int mode, int formatIndex, FbxStatus& status);
    ~Fbx7Writer() override;

    bool FileCreateOnStream(FbxStream* stream, void* streamData) override;
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override { return mImpl->mFieldIO != nullptr; }
    void SetDefaultWriteOptions() override;
    bool Write(FbxDocument* document) override;
    void WriteObjectProperties(FbxObject* object) override;
    void SetIOSettings(FbxIOSettings* settings) override;
    void SetProgress(FbxProgress* progress) override { mImpl->mProgress = progress; }
    bool SupportsStreams() const override { return true; }

    bool WriteDocument(FbxDocument* document, FbxFieldIO* callerFieldIO = nullptr);

    // The number that names an object in the file: 0 for the root node of
    // the scene being written, else the object's process-wide id, so two
    // runs on the same input write the same numbers.
    int64_t GetObjectId(const FbxObject* object) const;

    int GetMode() const { return mImpl->mMode; }
    FbxFieldIO* GetFieldIO() const { return mImpl->mFieldIO; }
    // Clock for the files this writer creates (null: the local time).
    void SetClock(FbxFieldIO::ClockProc clock);

    // The units of work (objects, connections) a pass that takes no
    // progress steps of its own walks between two questions to the progress
    // callback: about a millisecond of the cheapest of them.
    static constexpr uint64_t kPollStride = 4096;

    // Documents in writing order: the document, then its sub-documents
    // depth first in source order, each once; the list is filled afresh.
    static void CollectDocuments(FbxArray<FbxDocument*>& list, FbxDocument* document);

private:
    // The container, then the documents among its sources, each followed
    // by those inside it (depth first, in source order). once: a document
    // reached a second time is skipped. A document is never taken inside
    // itself.
    static void CollectNested(FbxObject* container, bool once, std::vector<FbxObject*>& containers);
    void ProgressStep(const FbxObject* object);
    // Counts `units` walked by a pass that steps no progress (the externals
    // collapse, the references, the counting of the definitions, the class
    // loops' gathering, the connections); every kPollStride units the
    // progress callback is asked, without a step (percentage and status
    // stay), so that such a pass can be cancelled as an object loop can.
    // True once the write is cancelled.
    bool PollCancel(uint64_t units = 1);
    bool PrepareFieldIO();
    int ExportFileVersion();
    void ReadCompressionOptions();
    void ReadPasswordOptions();
    bool GetBool(const char* path, bool fallback) const;
    void WriteBanner(const char* title);
    bool SectionFailed();

    bool WriteHeader(FbxDocument* document);
    void WriteSceneInfo(FbxDocumentInfo* info);
    void WriteThumbnail(FbxThumbnail* thumbnail);
    void WriteGlobalSettings(FbxGlobalSettings* settings);
    bool WriteDocumentsSection(FbxDocument* document);
    bool WriteDocumentEntry(FbxDocument* document, bool isSubDocument);
    bool WriteReferences(FbxDocument* document, Fbx7ReferenceTable& table);
    // "DocumentPath": the names of the documents from the outermost one down
    // to the document.
    void WriteDocumentPath(FbxDocument* document);
    void WriteDefinitions(FbxDocument* document);
    void WriteObjects(FbxDocument* document);
    void WriteConnections(FbxDocument* document);
    void WriteTakes(FbxDocument* document);

    // Object headers, properties and class loops.
public:
    // Begins the object's field with its id, prefixed name and sub-type;
    // false with nothing written for null names or an unknown reference.
    bool WriteObjectHeader(FbxObject* object, const char* typeName, const char* subType);
    // "Properties70" of the object; nothing when no entry passes the filters.
    void WriteProperties(FbxObject* object);
    // One "P" field. May set the limits of an animatable user property.
    void WritePropertyEntry(FbxProperty& property);
    // The blob of the open "P" field: size, then a block with "BinaryData".
    void WriteBinaryData(FbxBlobValueHolder& source);
    // Whether WriteObjectHeader wrote the object (connections name no other).
    bool WasObjectWritten(const FbxObject* object) const;
    static int GetReferenceDepth(const FbxObject* object);
    static char HexDigit(int value);
    bool FindReferenceName(const FbxObject* object, FbxString& name) const;
    bool WriteRemainingObjects(FbxDocument* document);
    bool WriteGlobalSettingsObject(FbxDocument* document);
    // Header, progress step and properties in a block; false when the
    // header is refused.
    bool WritePropertiesOnlyObject(FbxObject* object, const char* typeName, const char* subType);
    // The gatherings of the class loops walk every source of the
    // container's documents: a cancel leaves the list short (the loop that
    // reads it then writes nothing).
    void CollectClassObjects(const FbxClassId& classId, FbxObject* container, Fbx7ClassObjectList& list);
    void CollectNodesExcept(FbxObject* container, Fbx7ClassObjectList& list, const FbxNode* excluded);
    void CollectGenericObjects(FbxObject* container, Fbx7ClassObjectList& list);
    void WriteDoubleArray(int count, const double* values);
    void WriteFloatArray(int count, const float* values);
    void WriteIntArray(int count, const int* values);
    void WriteBoolArray(int count, const bool* values);
    void WriteByteArray(int count, const unsigned char* values);
    FbxIOSettings* GetIOSettings() const { return mImpl->mIOSettings; }
    void SetWriteMode(int mode) { mImpl->mMode = mode; }
    // Only a model's "Version" field (232).
    bool WriteModelVersion();
    // The object header with the object's own type name as sub-type; false
    // for a null type name.
    bool WriteObjectHeaderIfNamed(FbxObject* object, const char* typeName);
    static bool AppendNamedRecord(Fbx7NamedRecordList& records, int number, const char* name);
    // The position of the element's texture at the index among the
    // document's textures; -1 when it is not one of them.
    static int FindTextureIndex(FbxDocument* document, FbxLayerElementTexture* element, int index);
    // The loop of one class: body for each savable instance while the write
    // is not cancelled; false when cancelled before or without container.
    using ClassBodyWriter = bool (*)(Fbx7Writer& writer, FbxObject* object);
    bool WriteClassObjects(const FbxClassId& classId, FbxObject* container, ClassBodyWriter body);
    // Kinds the converter does not make: header and properties each, in
    // their places of the Objects section.
    bool WriteKindObject(FbxObject* object);
    bool WriteKindObjects(const char* className, FbxDocument* container);
    bool WriteVertexCacheDeformer(FbxObject* deformer);
    // Whether the class is left to a class loop by the writer of the
    // remaining objects.
    bool HasOwnWriter(const FbxClassId& classId) const;
    // The type name an object is counted and written under: "Character"
    // for a character constraint, else its class's object type name.
    const char* GetDefinitionTypeName(const FbxObject* object) const;
    // A constraint of the character type (7).
    static bool IsCharacterConstraint(const FbxObject* object);
private:
    void WriteSceneObjects(FbxScene* scene);
    void WriteDocumentObjects(FbxDocument* document);
    void WriteMaterialObjects(FbxDocument* container);
    void WriteDeformerObjects(FbxDocument* container);
    void WriteVertexCacheDeformers(FbxDocument* container);
    void WriteSceneKindsBeforeModels(FbxScene* scene);
    void WriteSceneKindsBeforeMaterials(FbxScene* scene);
    void WriteSceneKindsAfterDeformers(FbxScene* scene);
    void WriteDocumentKindsAfterMaterials(FbxDocument* document);
    bool KindLoopRuns(int option) const;
    // Classes found by name, looked up once per write (null ids for classes
    // that are not registered).
    FbxClassId ClassNamed(const char* className) const;
    bool IsOfClassNamed(const FbxClassId& classId, const char* className) const;
    bool IsObjectOfClassNamed(const FbxObject* object, const char* className) const;
    // Whether a class loop of the document being written takes the object
    // (under the current options).
    bool IsWrittenByClassLoop(const FbxObject* object) const;

    // Definitions and property templates.
public:
    Fbx7DefinitionEntry* FindDefinition(const char* typeName) const;
    bool AddDefinition(FbxObject* object);
    bool AddDefinitionByTypeName(const char* typeName, const FbxClassId& classId, bool builtIn);
    void CollectDefinitions(FbxDocument* document);
    void MarkDefinitionFlags();
    void WritePropertyTemplate(const FbxClassId& classId);
    bool IsGenericObject(const FbxObject* object) const;
private:
    // Whether the Objects section writes the object, so that it is counted.
    bool IsCountedObject(FbxObject* object) const;

    // Models and node attributes.
public:
    bool WriteModels(FbxScene* scene, bool allNodes);
    bool WriteModel(FbxNode* node);
    bool WriteModelBody(FbxNode* node);
    bool WriteNodeAttribute(FbxNodeAttribute* attribute);
    bool WriteNodeAttributeBody(FbxNodeAttribute* attribute);
    void WriteNull(FbxNodeAttribute* attribute);
    void WriteSkeleton(FbxSkeleton* skeleton);
    void WriteTypeFlags(FbxNode* node);
    void WriteNodeProperties(FbxNode* node);
    void WriteNodeTypeFlags(FbxNode* node);
private:

    // Geometry, layer elements and shapes.
public:
    // The number of the version name the file is written for (201400 for
    // "FBX201400"); selects the legacy forms.
    int GetVersionNumber() const;
    // Body of a "Geometry" object of a mesh, after its properties; a mesh
    // without control points writes nothing.
    bool WriteMesh(FbxMesh* mesh);
    void WriteMeshSmoothness(FbxMesh* mesh);
    void WriteVertices(FbxMesh* mesh);
    void WritePolygonVertexIndex(FbxMesh* mesh);
    void WriteEdges(FbxMesh* mesh);
    // count points as x, y, z (and w): straight from the storage under an
    // identity pivot, else moved by the pivot (w kept).
    void WritePointArray(const char* fieldName, int count, const FbxVector4* points, const FbxAffineMatrix& pivot,
                         bool withW);
    // "GeometryVersion", the layer elements and the "Layer" blocks.
    bool WriteGeometry(FbxGeometry* geometry);
    // The element writers record each written element with its typed index
    // in indices, which WriteLayers then reads.
    void WriteLayerElementNormal(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementBinormal(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementTangent(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementColor(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementUV(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementMaterial(FbxLayerContainer* geometry, FbxPointerMap& indices);
    // Kinds the converter does not make. Each writes its values under the
    // kind's own name; with "Index" reference the index array is the data.
    void WriteLayerElementPolygonGroup(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementSmoothing(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementUserData(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementVisibility(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementEdgeCrease(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementVertexCrease(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayerElementHole(FbxLayerContainer* geometry, FbxPointerMap& indices);
    void WriteLayers(FbxLayerContainer* geometry, FbxPointerMap& indices);
    // The array as ints when it has entries.
    void WriteIntArrayField(const char* fieldName, FbxLayerElementArrayTemplate<int>& array);
    static const char* GetMappingName(int mode);
    static const char* GetReferenceModeName(int mode);
    static const char* GetBlendModeName(int mode);
    // Body of a shape's "Geometry" object (in FBX 2011 files a "Shape"
    // field inside its base geometry): the moved control points and their
    // offsets, and normal offsets over a base mesh with normals.
    bool WriteShape(FbxShape* shape);
    // Control points that moved from base to shape, ascending; false (and
    // no entries) when none moved or the counts differ.
    static bool CollectShapeIndices(const FbxGeometryBase& base, const FbxGeometryBase& shape, FbxArray<int>& indices);

private:
    void WriteShapeNormals(FbxShape* shape, FbxGeometry* base, const FbxArray<int>& indices);
    void WriteLegacyShapes(FbxGeometry* geometry);
    void WriteVectorElements(FbxLayerContainer* geometry, FbxPointerMap& indices, int type);
    void WriteScalarElements(FbxLayerContainer* geometry, FbxPointerMap& indices, int type);
    void WriteElementValues(const FbxLayerElement& element, FbxLayerElementArray& direct, const char* dataName,
                            const char* indexName);
    // A bool, int, float or double array as one field; false (nothing
    // written) for an empty array or another value type.
    bool WriteValueColumn(const char* fieldName, FbxLayerElementArray& array);
    // A field holding one array (count tuples); the caller checks the count.
    void WriteArrayField(const char* fieldName, int count, const int* values);
    void WriteArrayField(const char* fieldName, int count, const double* values, int tupleSize = 1, int stride = 0);
    // Closes the block of the current field and the field.
    void EndBlockField();
    // Records the element, begins its field with the typed index and writes
    // its version, name and modes into the opened block.
    void BeginElement(FbxPointerMap& indices, const FbxLayerElement& element, const char* fieldName, int typedIndex,
                      int version);
    // One element block per layer holding an element of the type, in layer
    // order, under the element's index among those layers: its head, body's
    // fields, the block's end. Elements of reference mode leftOut (or none,
    // kKeepEveryReference) get no block.
    static constexpr int kKeepEveryReference = -1;
    void WriteElementBlocks(FbxLayerContainer* geometry, FbxPointerMap& indices, int type, const char* fieldName,
                            int version, int leftOut, const std::function<void(FbxLayerElement&)>& body);
    // The first count entries; nothing when count is 0 or past the array.
    void WriteIndexRun(const char* fieldName, FbxLayerElementArrayTemplate<int>& array, int count);

    // Deformers and materials.
public:
    // Whole "Deformer" and "Material" objects; an object whose header is
    // refused is skipped. Each returns true.
    bool WriteSkin(FbxSkin* skin);
    // "Transform" is the inverse of the link matrix times the transform
    // matrix, "TransformLink" the link matrix.
    bool WriteCluster(FbxCluster* cluster);
    bool WriteBlendShape(FbxBlendShape* blendShape);
    bool WriteBlendShapeChannel(FbxBlendShapeChannel* channel);
    // Lambert and Phong materials carry their legacy values ("Diffuse",
    // "Opacity", ...) as properties created for the write only.
    bool WriteMaterial(FbxSurfaceMaterial* material);

private:
    // 16 doubles, rows in order.
    void WriteMatrixField(const char* fieldName, const FbxAffineMatrix& matrix);
    // Header (sub-type: the object's type name), block and "Version"; false
    // with nothing written when the header is refused.
    bool BeginObjectBody(FbxObject* object, const char* typeName, int version);

    // Animation objects.
public:
    bool WriteAnimation(FbxDocument* document);
    bool WriteAnimStack(FbxAnimStack* stack);
    bool WriteAnimLayer(FbxAnimLayer* layer);
    bool WriteAnimCurveNode(FbxAnimCurveNode* curveNode);
    bool WriteAnimCurve(FbxAnimCurve* curve);
private:
    void WriteLegacyCurve(FbxAnimCurve& curve, class KFCurveFieldWriter& out);

    // Connections and takes.
public:
    void WriteObjectConnections(FbxDocument* document, FbxObject* object);
    bool WriteConnectionOO(FbxDocument* document, FbxObject* source, FbxObject* destination);
    bool WriteConnectionOD(FbxObject* source, FbxObject* destination);
    bool WriteDocumentConnection(FbxDocument* document, FbxDocument* subDocument);
    bool WriteConnectionOP(FbxDocument* document, FbxObject* source, const FbxProperty& property);
    bool WriteConnectionPO(FbxDocument* document, const FbxProperty& source, FbxObject* destination);
    bool WriteConnectionPP(FbxDocument* document, const FbxProperty& source, const FbxProperty& destination);
private:
    void WriteConnectionComment(const FbxString& source, const FbxString& destination);
    // Only objects the file holds may be named by a connection.
    bool IsConnectable(const FbxObject* object) const;

    // Scene preprocessing and externals.
public:
    // Adapt a scene to an older file version for the write, and undo what
    // was only meant for the file.
    bool PreprocessScene(FbxScene& scene) override;
    bool PostprocessScene(FbxScene& scene) override;
    // Marks the property not savable until PostprocessScene; a property
    // already not savable is left alone.
    void HideProperty(FbxObject* object, const FbxProperty& property);
    int GetHiddenPropertyCount() const { return static_cast<int>(mHiddenProperties.size()); }
    // Makes only the "Externals" document; true when it exists afterwards.
    bool CreateExternalsDocument(FbxDocument* document);

private:
    struct HiddenProperty
    {
        FbxObject* mObject;
        FbxString mName;
    };
    void ConvertBlendShapeAnimationLegacy(FbxScene& scene);
    // Lights, constraints and characters of the scene, by file version.
    void PreprocessSceneKinds(FbxScene& scene, int version);
    void PostprocessSceneKinds(FbxScene& scene, int version);
    void PrepareLegacyLight(FbxLight& light);
    // "HotSpot" and "Cone angle" carry the values and the animation of the
    // inner and outer angles for the write.
    void CopyLightAngles(FbxScene& scene, FbxLight& light);
    void RelinkConstraints(FbxScene& scene);
    void SetSavableForWrite(FbxObject* object, bool savable);
    bool WriteExternals(FbxDocument* document);
    void RestoreExternals();
    bool CollapseDocument(FbxDocument* document);
    bool CollapseConnections(FbxDocument* document);
    FbxDocument* GetExternalDocumentCopy(FbxDocument* foreign);
    // A new document named as the foreign one inside parentCopy, recorded
    // as its copy; null when it cannot be made.
    FbxDocument* CopyExternalDocument(FbxDocument* foreign, FbxDocument* parentCopy);
    void MoveToDocument(FbxObject* object, FbxDocument* target);

    std::vector<HiddenProperty> mHiddenProperties;
    // Area lights written as point lights; they get their kind back.
    std::vector<FbxLight*> mLegacyAreaLights;
    // Angle properties, curve nodes and curves made for the write only.
    std::vector<HiddenProperty> mCreatedAngleProperties;
    std::vector<FbxObject*> mCreatedAngleObjects;
    // Objects made unsavable for the write; only these get the flag back.
    std::vector<FbxObject*> mUnsavedObjects;
    FbxDocument* mExternals = nullptr;
    // Moved objects with the document each had before its first move, in
    // the order of moving.
    std::vector<std::pair<FbxObject*, FbxDocument*>> mExternalObjects;
    std::unordered_map<FbxObject*, FbxDocument*> mExternalObjectIndex;
    std::unordered_map<FbxDocument*, FbxDocument*> mExternalDocuments;
    // The same copies in the order they were made.
    std::vector<FbxDocument*> mExternalCopies;


    mutable std::unordered_map<const char*, FbxClassId> mKindClasses;
    mutable std::unordered_map<const void*, bool> mOwnWriterAnswers;

    FbxFieldIO::ClockProc mClock = nullptr;
    Fbx7WriterImpl* mImpl;
};
