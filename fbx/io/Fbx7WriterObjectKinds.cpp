// The class loops of the object kinds the converter does not make (poses,
// videos, textures, implementations, constraints and the like): each object
// is written as its header and its properties, in the fixed order of the
// Objects section, and only what these loops write is counted.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

namespace fbx7_object_kinds {

// Which option a loop needs besides being in a scene or a document.
enum KindOption
{
    // The loop runs with no option asked, since KindLoopRuns sends this value to its default case,
    // which returns true.
    eAlways,
    // The loop runs when the Character export option reads true; true is passed as the default
    // when the option is read.
    eCharacterOption,
    // The loop runs when either the Constraint or the Character export option reads true.
    eConstraintOrCharacterOption,
};

// One class loop: a class name that ClassNamed resolves at run time, and the option that gates the
// loop. An array of these fixes both which classes are written and the order they are written in.
struct KindLoop
{
    const char* className;
    KindOption option;
};

// Scene kinds after the deformers, in writing order.
const KindLoop kSceneMiddleKinds[] = {
    {"FbxVideo", eAlways},           {"FbxFileTexture", eAlways},        {"FbxCache", eAlways},
    {"FbxImplementation", eAlways},  {"FbxBindingTable", eAlways},       {"FbxBindingOperator", eAlways},
    {"FbxLayeredTexture", eAlways},  {"FbxProceduralTexture", eAlways},  {"FbxCharacterPose", eCharacterOption},
    {"FbxControlSetPlug", eCharacterOption}, {"FbxContainer", eAlways},  {"FbxSelectionNode", eAlways},
    {"FbxSelectionSet", eAlways},    {"FbxSceneReference", eAlways},
    {"FbxConstraint", eConstraintOrCharacterOption},
};

// Document kinds after the materials, in writing order.
const KindLoop kDocumentKinds[] = {
    {"FbxVideo", eAlways},          {"FbxFileTexture", eAlways},    {"FbxImplementation", eAlways},
    {"FbxBindingTable", eAlways},   {"FbxBindingOperator", eAlways}, {"FbxLayeredTexture", eAlways},
    {"FbxProceduralTexture", eAlways}, {"FbxCollection", eAlways},  {"FbxThumbnail", eAlways},
};

// Classes that the writer of remaining objects leaves to a class loop.
const char* const kOwnWriterClasses[] = {
    "FbxSurfaceMaterial", "FbxVideo",          "FbxTexture",         "FbxImplementation",
    "FbxBindingTable",    "FbxBindingOperator", "FbxFileTexture",    "FbxLayeredTexture",
    "FbxProceduralTexture", "FbxCollection",   "FbxSelectionNode",   "FbxSelectionSet",
    "FbxThumbnail",       "FbxCache",          "FbxDocument",        "FbxGeometry",
    "FbxMesh",            "FbxNurbs",          "FbxPatch",           "FbxNurbsCurve",
    "FbxBoundary",        "FbxNurbsSurface",   "FbxGeometryWeightedMap", "FbxSkin",
    "FbxBlendShape",      "FbxBlendShapeChannel", "FbxCluster",      "FbxVertexCacheDeformer",
    "FbxConstraint",      "FbxNode",           "FbxCharacter",       "FbxCharacterPose",
    "FbxControlSetPlug",  "FbxPose",           "FbxNodeAttribute",   "FbxLayerContainer",
    "FbxGenericNode",     "FbxGlobalSettings", "FbxDocumentInfo",    "FbxAnimCurve",
    "FbxAnimCurveNode",   "FbxAnimLayer",      "FbxAnimStack",       "FbxContainer",
    "FbxSceneReference",
};

}  // namespace fbx7_object_kinds

using namespace fbx7_object_kinds;

// Looks a class id up by name through the mKindClasses cache, so FbxManager::FindClass is asked at
// most once per name. Whatever FindClass returns is stored, including an invalid id, so a second
// lookup of an unknown name does not search again.
FbxClassId Fbx7Writer::ClassNamed(const char* className) const
{
    // The names are literals of this file; a write looks each up once.
    const auto found = mKindClasses.find(className);
    if (found != mKindClasses.end()) return found->second;
    const FbxClassId id = FbxManager::FindClass(className);
    mKindClasses.emplace(className, id);
    return id;
}

bool Fbx7Writer::IsOfClassNamed(const FbxClassId& classId, const char* className) const
{
    const FbxClassId other = ClassNamed(className);
    // A name with no registered class gives false for every class id, instead of handing an
    // invalid id to Is.
    return other.IsValid() && classId.Is(other);
}

bool Fbx7Writer::IsObjectOfClassNamed(const FbxObject* object, const char* className) const
{
    // A null object gives false.
    return object && IsOfClassNamed(object->GetRuntimeClassId(), className);
}

// Tells whether objects of this class are left to a class loop rather than to the writer of
// remaining objects. The cache is keyed by the class record, so the name list is walked at most
// once per class.
bool Fbx7Writer::HasOwnWriter(const FbxClassId& classId) const
{
    // Asked for every object counted: the answer is kept per class.
    const void* key = classId.GetRecord();
    const auto known = mOwnWriterAnswers.find(key);
    if (known != mOwnWriterAnswers.end()) return known->second;
    // Exclusive collections keep the generic writer although they are
    // collections.
    bool own = false;
    // The exclusive test comes first because such a collection would otherwise match FbxCollection
    // in the list.
    if (!IsOfClassNamed(classId, "FbxCollectionExclusive"))
        for (const char* name : kOwnWriterClasses)
            if (IsOfClassNamed(classId, name)) {
                own = true;
                break;
            }
    // Negative answers are stored too, so a class outside the list is also answered from the cache
    // the next time.
    mOwnWriterAnswers.emplace(key, own);
    return own;
}

// option carries a KindOption value; any value other than the two gated ones, eAlways included,
// lets the loop run.
bool Fbx7Writer::KindLoopRuns(int option) const
{
    switch (option) {
    case eCharacterOption: return GetBool("Export|AdvOptGrp|Fbx|Character", true);
    case eConstraintOrCharacterOption:
        // Either option is enough: with Constraint off and Character on, the constraint loop still
        // runs.
        return GetBool("Export|AdvOptGrp|Fbx|Constraint", true) || GetBool("Export|AdvOptGrp|Fbx|Character", true);
    default: return true;
    }
}

// Gives the type name an object is counted under in Definitions and written with in its header. A
// character constraint is filed as "Character" while the Character option is on; every other
// object gets its class's object type name.
const char* Fbx7Writer::GetDefinitionTypeName(const FbxObject* object) const
{
    if (IsCharacterConstraint(object) && GetBool("Export|AdvOptGrp|Fbx|Character", true)) return "Character";
    return object->GetRuntimeClassId().GetObjectTypeName(true);
}

// Writes one object of a kind loop as a properties-only object. Returns false, with nothing
// written, for documents and for exclusive collections.
bool Fbx7Writer::WriteKindObject(FbxObject* object)
{
    // Documents are written in the Documents section, exclusive
    // collections by the writer of the remaining objects.
    if (object->Is(FbxDocument::ClassId) || IsObjectOfClassNamed(object, "FbxCollectionExclusive")) return false;
    // The header type comes from GetDefinitionTypeName, so it matches the name the object was
    // counted under; the subtype is the object's own type name.
    return WritePropertiesOnlyObject(object, GetDefinitionTypeName(object), object->GetTypeName());
}

bool Fbx7Writer::WriteKindObjects(const char* className, FbxDocument* container)
{
    const FbxClassId id = ClassNamed(className);
    // A class the manager does not know counts as done, so an unregistered kind writes nothing and
    // does not fail the section.
    if (!id.IsValid()) return true;
    // This returns the result of WriteClassObjects, which is false only when the write is
    // cancelled or container is null.
    return WriteClassObjects(id, container, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteKindObject(object);
    });
}

// A vertex cache deformer is a "Deformer" block holding only its properties. When BeginObjectBody
// declines the object, true is still returned so the calling loop goes on.
bool Fbx7Writer::WriteVertexCacheDeformer(FbxObject* deformer)
{
    if (!BeginObjectBody(deformer, "Deformer", 100)) return true;
    ProgressStep(deformer);
    WriteProperties(deformer);
    // This closes the block that BeginObjectBody opened.
    EndBlockField();
    return true;
}

// Called by WriteSceneObjects inside the Model option branch, after the node attributes and before
// the models.
void Fbx7Writer::WriteSceneKindsBeforeModels(FbxScene* scene)
{
    WriteKindObjects("FbxGeometryWeightedMap", scene);
}

// Written after the models and before the materials; poses follow generic nodes.
void Fbx7Writer::WriteSceneKindsBeforeMaterials(FbxScene* scene)
{
    WriteKindObjects("FbxGenericNode", scene);
    WriteKindObjects("FbxPose", scene);
}

// Called between the clusters and the blend shapes in WriteDeformerObjects; an unregistered class
// writes nothing.
void Fbx7Writer::WriteVertexCacheDeformers(FbxDocument* container)
{
    const FbxClassId id = ClassNamed("FbxVertexCacheDeformer");
    if (!id.IsValid()) return;
    WriteClassObjects(id, container, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteVertexCacheDeformer(object);
    });
}

// Cancellation is checked before each class is collected, so a cancel stops at the next loop. The
// option of each loop is read anew per loop.
void Fbx7Writer::WriteSceneKindsAfterDeformers(FbxScene* scene)
{
    for (const KindLoop& loop : kSceneMiddleKinds) {
        if (mImpl->mCancelled) return;
        if (KindLoopRuns(loop.option)) WriteKindObjects(loop.className, scene);
    }
}

// Document loops have no option gates, only the cancel check.
void Fbx7Writer::WriteDocumentKindsAfterMaterials(FbxDocument* document)
{
    for (const KindLoop& loop : kDocumentKinds) {
        if (mImpl->mCancelled) return;
        WriteKindObjects(loop.className, document);
    }
}

// Mirrors the class loops for the current options and for scene or document writing: true means
// one of the loops writes this object. This answer must follow the same rules as the loops.
bool Fbx7Writer::IsWrittenByClassLoop(const FbxObject* object) const
{
    const bool model = GetBool("Export|AdvOptGrp|Fbx|Model", true);
    const bool animation = GetBool("Export|AdvOptGrp|Fbx|Animation", true);
    // Stacks, layers and curve nodes depend only on the Animation option.
    if (object->Is(FbxAnimStack::ClassId) || object->Is(FbxAnimLayer::ClassId) ||
        object->Is(FbxAnimCurveNode::ClassId))
        return animation;
    // A curve with no keys is never counted, even with animation on: KeyGetCount() of 0 gives
    // false.
    if (object->Is(FbxAnimCurve::ClassId))
        return animation && static_cast<const FbxAnimCurve*>(object)->KeyGetCount() > 0;
    // These stand in the header section.
    if (object->Is(FbxGlobalSettings::ClassId) || object->Is(FbxDocumentInfo::ClassId)) return true;
    // Materials and nodes give true with no option asked.
    if (object->Is(FbxSurfaceMaterial::ClassId) || object->Is(FbxNode::ClassId)) return true;

    // While a scene is set, the scene loops' rules apply, in the order WriteSceneObjects uses.
    if (mImpl->mScene) {
        // Node attributes and weighted maps are gated by Model, as both of their loops sit inside
        // the Model branch of WriteSceneObjects.
        if (object->Is(FbxNodeAttribute::ClassId)) return model;
        if (IsObjectOfClassNamed(object, "FbxGeometryWeightedMap")) return model;
        // Generic nodes, poses and vertex cache deformers are written with no option asked.
        for (const char* name : {"FbxGenericNode", "FbxPose", "FbxVertexCacheDeformer"})
            if (IsObjectOfClassNamed(object, name)) return true;
        // Skins, clusters, blend shapes and their channels are all written by
        // WriteDeformerObjects, with no option asked.
        if (object->Is(FbxSkin::ClassId) || object->Is(FbxCluster::ClassId) || object->Is(FbxBlendShape::ClassId) ||
            object->Is(FbxBlendShapeChannel::ClassId))
            return true;
        // The first table entry whose class matches decides, using that loop's option; for
        // example, a constraint gives true when either Constraint or Character is on.
        for (const KindLoop& loop : kSceneMiddleKinds)
            if (IsObjectOfClassNamed(object, loop.className)) return KindLoopRuns(loop.option);
        // Any other object falls to the writer of remaining objects.
        return false;
    }
    // In a document, node attributes are written with no Model gate, as in WriteDocumentObjects.
    if (object->Is(FbxNodeAttribute::ClassId)) return true;
    // Document kinds have no options, so a class match alone gives true.
    for (const KindLoop& loop : kDocumentKinds)
        if (IsObjectOfClassNamed(object, loop.className)) return true;
    return false;
}
