/*
 * Builds, resets, looks up and destroys a scene's seven producer cameras, and keeps the default
 * camera name and viewing mode. CreateProducerCameras makes each camera with a node named for its
 * view and holds it through Hold. ResetProducerCameras then gives every camera and node fixed view
 * values through SetProducerCamera. RemoveWithNode leaves the holder and destroys the first node,
 * while LetGo clears any slot whose object goes away elsewhere. Name lookups compare against
 * kProducerNames, and ProducerNamed depends on its camera array having that same order.
 */
#include "fbx/scene/FbxGlobalCameraSettings.h"

#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

#include <cstring>

namespace {

// The names SetDefaultCamera and CopyProducerCamera recognise, in the order
// they are compared.
const char* const kPerspectiveName = "Producer Perspective";
// ProducerNamed pairs these seven entries by index with its own camera array (Perspective, Top,
// Front, Back, Right, Left, Bottom), so a change to this order must be made there too. The node
// names in CreateProducerCameras repeat these texts separately.
const char* const kProducerNames[] = {kPerspectiveName, "Producer Top",   "Producer Front", "Producer Back",
                                      "Producer Right", "Producer Left", "Producer Bottom"};

// Destroys the first node of an attribute, and with it the attribute when no
// other node uses it; an attribute without node stays. The holder lets go
// first, since the attribute may outlive the node.
template <class T>
void RemoveWithNode(T*& attribute, const FbxObjectHolder* holder)
{
    if (attribute) {
        attribute->LeaveHolder(holder);
        // Only node 0 is destroyed; a node-less attribute is left alone and just dropped from the
        // slot below.
        if (FbxNode* node = attribute->GetNode(0)) node->Destroy(false);
    }
    // The slot is cleared in every case, so a second call on the same slot does nothing.
    attribute = nullptr;
}

}  // namespace

// mScene must be set before CreateProducerCameras runs, since the cameras and nodes are created
// with the manager taken from it.
FbxGlobalCameraSettings::FbxGlobalCameraSettings(FbxManager*, FbxScene* scene) : mScene(scene)
{
    CreateProducerCameras();
}

FbxGlobalCameraSettings::~FbxGlobalCameraSettings() { RemoveProducerCameras(); }

void FbxGlobalCameraSettings::CreateProducerCameras()
{
    // Without a scene, the manager passed to the Create calls is null.
    FbxManager* manager = mScene ? mScene->GetFbxManager() : nullptr;
    struct View
    {
        FbxCamera** mCamera;
        const char* mNodeName;
    };
    const View views[] = {
        {&mProducerPerspective, kPerspectiveName}, {&mProducerFront, "Producer Front"},
        {&mProducerBack, "Producer Back"},         {&mProducerLeft, "Producer Left"},
        {&mProducerRight, "Producer Right"},       {&mProducerTop, "Producer Top"},
        {&mProducerBottom, "Producer Bottom"},
    };
    for (const View& view : views) {
        *view.mCamera = Hold(FbxCamera::Create(manager, ""));
        FbxNode* node = FbxNode::Create(manager, view.mNodeName);
        // If the node is not created, the camera stays without one; SetProducerCamera then only
        // sets the camera, and RemoveWithNode later just clears the slot.
        if (node) node->SetNodeAttribute(*view.mCamera);
    }
    // Values are applied only once the cameras and nodes exist, since SetProducerCamera also
    // writes each node's visibility and translation.
    ResetProducerCameras();
}

void FbxGlobalCameraSettings::ResetProducerCameras()
{
    // Resetting also brings the default camera back to the perspective view and the viewing mode
    // back to 0.
    mDefaultCamera = kPerspectiveName;
    mDefaultViewingMode = 0;
    const int orthogonal = FbxCamera::eOrthogonal;
    // Perspective sits at (0, 75, 300); each orthogonal view sits 10000 units out on its axis,
    // which equals the far plane set in SetProducerCamera. Top and Bottom, placed on the Y axis,
    // take up vector (0, 0, -1); all others take +Y.
    SetProducerCamera(mProducerPerspective, FbxCamera::ePerspective, 0.0, 75.0, 300.0, 0.0, 1.0, 0.0);
    SetProducerCamera(mProducerFront, orthogonal, 0.0, 0.0, 10000.0, 0.0, 1.0, 0.0);
    SetProducerCamera(mProducerBack, orthogonal, 0.0, 0.0, -10000.0, 0.0, 1.0, 0.0);
    SetProducerCamera(mProducerLeft, orthogonal, -10000.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    SetProducerCamera(mProducerRight, orthogonal, 10000.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    SetProducerCamera(mProducerTop, orthogonal, 0.0, 10000.0, 0.0, 0.0, 0.0, -1.0);
    SetProducerCamera(mProducerBottom, orthogonal, 0.0, -10000.0, 0.0, 0.0, 0.0, -1.0);
}

void FbxGlobalCameraSettings::SetProducerCamera(FbxCamera* camera, int projection, double positionX,
                                                double positionY, double positionZ, double upX, double upY,
                                                double upZ)
{
    // A slot emptied by LetGo or RemoveProducerCameras is skipped.
    if (!camera) return;
    // Reset comes first so that it does not undo the values set below.
    camera->Reset();
    const FbxDouble3 position{{positionX, positionY, positionZ}};
    // Straight to the properties: the clamping setters are not wanted here.
    camera->FieldOfView.Set(40.0);
    // The focal length is computed from the same 40 degrees, so the two lens properties agree.
    camera->FocalLength.Set(camera->ComputeFocalLength(40.0));
    camera->NearPlane.Set(0.1);
    camera->FarPlane.Set(10000.0);
    camera->ProjectionType.Set(projection);
    camera->UpVector.Set(FbxDouble3{{upX, upY, upZ}});
    camera->Position.Set(position);
    // Node values come after the camera's and are skipped when the camera has no node.
    FbxNode* node = camera->GetNode(0);
    if (!node) return;
    node->SetVisibility(false);
    node->Show.Set(false);
    // The node is placed at the camera's position, so both report the same location.
    node->LclTranslation.Set(position);
}

void FbxGlobalCameraSettings::RemoveProducerCameras()
{
    // The destructor calls this too; since every slot ends up null, a later call has nothing left
    // to remove.
    RemoveWithNode(mProducerPerspective, this);
    RemoveWithNode(mProducerTop, this);
    RemoveWithNode(mProducerBottom, this);
    RemoveWithNode(mProducerFront, this);
    RemoveWithNode(mProducerBack, this);
    RemoveWithNode(mProducerRight, this);
    RemoveWithNode(mProducerLeft, this);
    RemoveWithNode(mCameraSwitcher, this);
}

// A null switcher skips both checks, so the current switcher and its node are removed and true is
// returned.
bool FbxGlobalCameraSettings::SetCameraSwitcher(FbxCameraSwitcher* switcher)
{
    // The current switcher would go with its node and be kept freed.
    if (switcher && switcher == mCameraSwitcher) return true;
    // A switcher that other settings keep stays theirs: kept by both, it
    // would be left freed in one of them when the other ends it.
    if (switcher && !switcher->SetHolder(this)) return false;
    // Stored before the former's node goes, so that a new switcher taken
    // along with it is let go of.
    FbxCameraSwitcher* former = mCameraSwitcher;
    mCameraSwitcher = switcher;
    RemoveWithNode(former, this);
    return true;
}

void FbxGlobalCameraSettings::LetGo(FbxObject* object)
{
    // Slots are matched by pointer identity, and every slot holding the object is cleared.
    for (FbxCamera** camera : {&mProducerPerspective, &mProducerFront, &mProducerBack, &mProducerLeft, &mProducerRight,
                               &mProducerTop, &mProducerBottom})
        if (*camera == object) *camera = nullptr;
    if (mCameraSwitcher == object) mCameraSwitcher = nullptr;
}

bool FbxGlobalCameraSettings::IsProducerCamera(const FbxCamera* camera) const
{
    // Without this check, a null camera would match any slot already cleared by LetGo.
    if (!camera) return false;
    for (const FbxCamera* producer : {mProducerPerspective, mProducerFront, mProducerBack, mProducerLeft,
                                      mProducerRight, mProducerTop, mProducerBottom})
        if (camera == producer) return true;
    return false;
}

FbxCamera* FbxGlobalCameraSettings::ProducerNamed(const char* name) const
{
    FbxCamera* const cameras[] = {mProducerPerspective, mProducerTop,  mProducerFront, mProducerBack,
                                  mProducerRight,       mProducerLeft, mProducerBottom};
    // The bound 7 is the length of both arrays. name must not be null; CopyProducerCamera checks
    // it first. A known name whose slot was cleared gives null.
    for (int i = 0; i < 7; ++i)
        if (std::strcmp(name, kProducerNames[i]) == 0) return cameras[i];
    return nullptr;
}

bool FbxGlobalCameraSettings::CopyProducerCamera(const char* name, const FbxCamera* camera) const
{
    // A null or empty name and a null camera are refused before the lookup.
    if (!name || !*name || !camera) return false;
    FbxCamera* producer = ProducerNamed(name);
    // Fails both for an unknown name and for a producer whose slot has been cleared.
    if (!producer) return false;
    producer->Copy(*camera);
    return true;
}

bool FbxGlobalCameraSettings::SetDefaultCamera(const char* name, FbxStatus* status)
{
    // The status is cleared first, so a success leaves no code from an earlier call.
    if (status) status->Clear();
    if (!name || !*name) {
        // A null or empty name sets code 3 and leaves the default camera unchanged.
        if (status) status->SetCode(3);
        return false;
    }
    // "Camera Switcher" is accepted whether or not a switcher is set.
    bool known = std::strcmp(name, "Camera Switcher") == 0;
    for (const char* producer : kProducerNames) known = known || std::strcmp(name, producer) == 0;
    // Scene nodes are searched only when the name matched no fixed name; without a scene, only the
    // fixed names pass. For example, "Producer Top" is accepted at once, while a name with no node
    // of that name sets code 1 and changes nothing.
    if (!known && mScene) known = mScene->FindSrcObject(FbxNode::ClassId, name, 0) != nullptr;
    if (!known) {
        if (status) status->SetCode(1, "Unable to find specified camera");
        return false;
    }
    mDefaultCamera = name;
    return true;
}

FbxGlobalCameraSettings& FbxGlobalCameraSettings::operator=(const FbxGlobalCameraSettings& other)
{
    if (this == &other) return *this;
    mDefaultCamera = other.mDefaultCamera;
    mDefaultViewingMode = other.mDefaultViewingMode;
    // Both arrays list the slots in the same order, so index i pairs a slot with its counterpart,
    // and a pair is skipped when either side is null. Only camera values are copied: each side
    // keeps its own cameras and nodes.
    FbxCamera* const own[] = {mProducerPerspective, mProducerTop,  mProducerBottom, mProducerFront,
                              mProducerBack,        mProducerRight, mProducerLeft};
    const FbxCamera* const theirs[] = {other.mProducerPerspective, other.mProducerTop,  other.mProducerBottom,
                                       other.mProducerFront,       other.mProducerBack, other.mProducerRight,
                                       other.mProducerLeft};
    for (int i = 0; i < 7; ++i)
        if (own[i] && theirs[i]) own[i]->Copy(*theirs[i]);
    return *this;
}
