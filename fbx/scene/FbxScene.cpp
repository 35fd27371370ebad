/*
 * Builds, clears, copies and tears down a scene document, and answers queries over the objects
 * connected as sources of its root property. Construct makes the root node, the plain light and
 * camera settings, a global-settings object and an evaluator, then copies settings from a model
 * scene when it is given one. Clear keeps the root node and evaluator aside while every other
 * source is destroyed, then reconnects them, while DestructOwnParts lets everything go. The active
 * animation stack is a cached pointer, reset to null by Construct, Clear and DestructOwnParts and
 * otherwise kept until SetActiveAnimStack replaces it.
 */
#include "fbx/scene/FbxScene.h"

#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalCameraSettings.h"
#include "fbx/scene/FbxGlobalLightSettings.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"

#include <cstring>
#include <new>

FBX_OBJECT_IMPLEMENT(FbxScene)


namespace {

// Indexed by node-attribute type code; GetAttributeClassId reads it only for codes 0 to 21.
const char* const kAttributeClasses[22] = {
    "FbxNodeAttribute", "FbxNull", "FbxMarker", "FbxSkeleton", "FbxMesh", "FbxNurbs", "FbxPatch", "FbxCamera",
    "FbxCameraStereo", "FbxCameraSwitcher", "FbxLight", "FbxOpticalReference", "FbxMarker", "FbxNurbsCurve",
    "FbxTrimNurbsSurface", "FbxBoundary", "FbxNurbsSurface", "FbxShape", "FbxLODGroup", "FbxSubDiv",
    "FbxCachedEffect", "FbxLine"};

}  // namespace

void FbxScene::Construct(const FbxObject* from)
{
    FbxDocument::Construct(from);
    // Held, so that LetGo clears mRootNode when the node is destroyed.
    mRootNode = Hold(FbxNode::Create(this, "RootNode"));
    // With nothrow a failed allocation leaves null, and every later copy or delete of the settings
    // checks for that.
    mLightSettings = new (std::nothrow) FbxGlobalLightSettings();
    mCameraSettings = new (std::nothrow) FbxGlobalCameraSettings(GetFbxManager(), this);
    // Not kept in a member; GetGlobalSettings finds it again as the first root-property source of
    // its class.
    FbxGlobalSettings::Create(this, "GlobalSettings");
    mEvaluator = CreateEvaluator();
    mActiveAnimStack = nullptr;
    // A null or non-scene model casts to null, and only the defaults made above remain.
    const FbxScene* model = FbxCast<FbxScene>(from);
    if (model) {
        if (mLightSettings && model->mLightSettings) *mLightSettings = *model->mLightSettings;
        if (mCameraSettings && model->mCameraSettings) *mCameraSettings = *model->mCameraSettings;
        FbxGlobalSettings* own = GetGlobalSettings();
        FbxGlobalSettings* theirs = model->GetGlobalSettings();
        if (own && theirs) own->Copy(*theirs);
    }
}

FbxObject* FbxScene::CreateEvaluator()
{
    return FbxAnimEvalClassic::Create(this, "FbxCoreSceneEvaluator");
}

void FbxScene::ResetEvaluator(FbxObject* evaluator) const
{
    // A null evaluator is ignored, so callers need not check.
    if (evaluator) FbxAnimEvaluator::ResetEvaluatorObject(evaluator);
}

FbxScene::~FbxScene() { DeleteSettings(); }

// The camera settings' destruction destroys the producer cameras and nodes.
void FbxScene::DeleteSettings()
{
    // Deleting null does nothing, and nulling the pointers lets this run twice: once from
    // DestructOwnParts and again from the destructor.
    delete mLightSettings;
    mLightSettings = nullptr;
    delete mCameraSettings;
    mCameraSettings = nullptr;
}

void FbxScene::DestructOwnParts(bool recursive)
{
    // A root node taken out of the scene outlives it.
    if (mRootNode) mRootNode->LeaveHolder(this);
    // Only the cached pointers are cleared here; when recursive is true the objects themselves go
    // with the other root-property sources in the loop below.
    mEvaluator = nullptr;
    mActiveAnimStack = nullptr;
    DeleteSettings();
    ReleaseNamedPointerMaps();
    ClearTakeInfos();
    if (FbxDocumentInfo* info = GetDocumentInfo()) {
        if (FbxThumbnail* thumbnail = info->GetSceneThumbnail()) {
            const int links = thumbnail->GetSrcObjectCount() + thumbnail->GetDstObjectCount() +
                              thumbnail->RootProperty().GetSrcPropertyCount() +
                              thumbnail->RootProperty().GetDstPropertyCount();
            // The thumbnail is destroyed only when at most one connection of any kind remains, so
            // one still linked elsewhere survives.
            if (links <= 1) thumbnail->Destroy(false);
        }
    }
    if (recursive) {
        // A source already being destroyed (the scene is one of its own
        // sources' sources) is left to that destruction.
        for (int i = 0; FbxObject* source = RootProperty().GetSrcObject(i);) {
            if (source->IsBeingDestroyed())
                ++i;
            else
                source->Destroy(false);
        }
    }
    FbxDocument::DestructOwnParts(recursive);
}

void FbxScene::Clear()
{
    mActiveAnimStack = nullptr;
    // The root node and evaluator are disconnected first so that the destroy loop below spares
    // them; they are reconnected after FbxDocument::Clear.
    if (mRootNode) RootProperty().DisconnectSrcObject(mRootNode);
    if (mEvaluator) RootProperty().DisconnectSrcObject(mEvaluator);
    if (mCameraSettings) mCameraSettings->ResetProducerCameras();
    while (FbxObject* source = RootProperty().GetSrcObject(0)) source->Destroy(true);
    if (mLightSettings) mLightSettings->RestoreDefaultSettings();
    FbxString empty;
    // An empty name makes GetActiveAnimStack fall back to the first stack once stacks exist again.
    ActiveAnimStackName.FbxProperty::Set(&empty, eFbxKString, true);
    ClearTakeInfos();
    FbxDocument::Clear();
    if (mRootNode) RootProperty().ConnectSrcObject(mRootNode, 0);
    if (mEvaluator) {
        ResetEvaluator(mEvaluator);
        RootProperty().ConnectSrcObject(mEvaluator, 0);
    } else {
        // With no evaluator to reuse, a fresh one is made.
        mEvaluator = CreateEvaluator();
    }
    FbxManager* manager = GetFbxManager();
    // The old global settings were destroyed with the other sources, so a new one is made and
    // connected.
    if (manager) RootProperty().ConnectSrcObject(FbxGlobalSettings::Create(manager, "GlobalSettings"), 0);
    if (manager && manager->GetDefaultEvaluatorObject()) ResetEvaluator(manager->GetDefaultEvaluatorObject());
}

void FbxScene::LetGo(FbxObject* object)
{
    if (object == mRootNode) mRootNode = nullptr;
    FbxDocument::LetGo(object);
}

FbxObject& FbxScene::Copy(const FbxObject& other)
{
    // The static_cast below relies on this check.
    if (!CanCopyFrom(other)) return *this;
    FbxDocument::Copy(other);
    const auto& scene = static_cast<const FbxScene&>(other);
    if (mLightSettings && scene.mLightSettings) *mLightSettings = *scene.mLightSettings;
    if (mCameraSettings && scene.mCameraSettings) *mCameraSettings = *scene.mCameraSettings;
    FbxGlobalSettings* own = GetGlobalSettings();
    FbxGlobalSettings* theirs = scene.GetGlobalSettings();
    if (own && theirs) own->Copy(*theirs);
    // A copy shares the source scene's named pointer maps rather than keeping its own.
    ShareNamedPointerMaps(scene);
    return *this;
}

FbxGlobalSettings* FbxScene::GetGlobalSettings() const
{
    return static_cast<FbxGlobalSettings*>(RootProperty().GetSrcObject(FbxGlobalSettings::ClassId, 0));
}

FbxObject* FbxScene::GetActiveAnimStack()
{
    if (mActiveAnimStack) return mActiveAnimStack;
    FbxClassId stackClass = FbxAnimStack::ClassId;
    if (!stackClass.IsValid()) return nullptr;
    const int count = RootProperty().GetSrcObjectCount(stackClass);
    // Names are compared only when there are several stacks. For stacks "Take1" and "Take2" with
    // the name "Take2", the second is taken; with no match, or with a single stack, slot 0 is
    // used, which is null when there are no stacks.
    if (count > 1) {
        const FbxString wanted = ActiveAnimStackName.GetString();
        for (int i = 0; i < count && !mActiveAnimStack; ++i) {
            FbxObject* stack = RootProperty().GetSrcObject(stackClass, i);
            if (stack && wanted == stack->GetName()) mActiveAnimStack = stack;
        }
    }
    if (!mActiveAnimStack) mActiveAnimStack = RootProperty().GetSrcObject(stackClass, 0);
    return mActiveAnimStack;
}

void FbxScene::SetActiveAnimStack(FbxObject* stack)
{
    // Setting the same stack again does not reset the evaluator.
    if (stack == mActiveAnimStack) return;
    mActiveAnimStack = stack;
    ResetEvaluator(mEvaluator);
}

int FbxScene::GetMemberCount(const char* className) const
{
    // An unregistered class name gives an invalid id, so the count is 0 and the lookups below
    // return null.
    FbxClassId id = FbxManager::FindClass(className);
    return id.IsValid() ? RootProperty().GetSrcObjectCount(id) : 0;
}

FbxObject* FbxScene::GetMember(const char* className, int index) const
{
    FbxClassId id = FbxManager::FindClass(className);
    return id.IsValid() ? RootProperty().GetSrcObject(id, index) : nullptr;
}

FbxObject* FbxScene::FindMember(const char* className, const char* name) const
{
    FbxClassId id = FbxManager::FindClass(className);
    return id.IsValid() ? RootProperty().FindSrcObject(id, name, 0) : nullptr;
}

int FbxScene::GetNodeCount() const { return RootProperty().GetSrcObjectCount(FbxNode::ClassId); }

FbxNode* FbxScene::GetNode(int index) const
{
    return static_cast<FbxNode*>(RootProperty().GetSrcObject(FbxNode::ClassId, index));
}

bool FbxScene::AddNode(FbxNode* node) { return RootProperty().ConnectSrcObject(node, 0); }

bool FbxScene::RemoveNode(FbxNode* node) { return RootProperty().DisconnectSrcObject(node); }

FbxNode* FbxScene::FindNodeByName(const char* name) const
{
    // A null name finds nothing; otherwise the first node of that name in source order wins.
    if (!name) return nullptr;
    for (int i = 0; i < GetNodeCount(); ++i) {
        FbxNode* node = GetNode(i);
        if (node && strcmp(node->GetName(), name) == 0) return node;
    }
    return nullptr;
}

FbxClassId FbxScene::GetAttributeClassId(int attributeType)
{
    // For example, 4 gives "FbxMesh", while -1 or 30 gives "FbxNodeAttribute".
    const char* name = attributeType >= 0 && attributeType <= 21 ? kAttributeClasses[attributeType] : "FbxNodeAttribute";
    return FbxManager::FindClass(name);
}
