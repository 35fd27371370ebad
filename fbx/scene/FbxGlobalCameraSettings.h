#pragma once

#include "fbx/base/FbxStatus.h"
#include "fbx/base/FbxString.h"
#include "fbx/object/FbxObject.h"

class FbxCamera;
class FbxCameraSwitcher;
class FbxManager;
class FbxScene;

// A scene's default camera and its seven producer cameras. The cameras and
// their nodes live in the manager, outside the scene, so they are never
// written; these settings destroy them. A camera (or the switcher)
// destroyed by anyone else leaves its slot null.
class FbxGlobalCameraSettings final : public FbxObjectHolder
{
public:
    // The manager argument is not used: the cameras go to the scene's manager.
    FbxGlobalCameraSettings(FbxManager* manager, FbxScene* scene);
    ~FbxGlobalCameraSettings();
    FbxGlobalCameraSettings(const FbxGlobalCameraSettings&) = delete;
    // Copies the default camera, the viewing mode and the producer cameras'
    // values; the switcher is not copied.
    FbxGlobalCameraSettings& operator=(const FbxGlobalCameraSettings& other);

    void CreateProducerCameras();
    void ResetProducerCameras();
    void RemoveProducerCameras();
    // Reset to the class defaults, then the producer view's values.
    void SetProducerCamera(FbxCamera* camera, int projection, double positionX, double positionY, double positionZ,
                           double upX, double upY, double upZ);

    FbxCamera* GetProducerPerspective() const { return mProducerPerspective; }
    FbxCamera* GetProducerFront() const { return mProducerFront; }
    FbxCamera* GetProducerBack() const { return mProducerBack; }
    FbxCamera* GetProducerLeft() const { return mProducerLeft; }
    FbxCamera* GetProducerRight() const { return mProducerRight; }
    FbxCamera* GetProducerTop() const { return mProducerTop; }
    FbxCamera* GetProducerBottom() const { return mProducerBottom; }
    FbxCameraSwitcher* GetCameraSwitcher() const { return mCameraSwitcher; }
    // Destroys the node of the current switcher, which the new one replaces.
    // A switcher that other settings keep is refused (false), and the
    // current one stays.
    bool SetCameraSwitcher(FbxCameraSwitcher* switcher);
    void LetGo(FbxObject* object) override;

    bool IsProducerCamera(const FbxCamera* camera) const;
    // Copies the camera into the producer camera of that exact name.
    bool CopyProducerCamera(const char* name, const FbxCamera* camera) const;

    // Accepts a producer name, "Camera Switcher" or the name of a node of the scene.
    bool SetDefaultCamera(const char* name, FbxStatus* status = nullptr);
    const char* GetDefaultCamera() const { return mDefaultCamera.Buffer(); }
    void SetDefaultViewingMode(int mode) { mDefaultViewingMode = mode; }
    int GetDefaultViewingMode() const { return mDefaultViewingMode; }

private:
    FbxCamera* ProducerNamed(const char* name) const;

    FbxScene* mScene;
    FbxString mDefaultCamera;
    int mDefaultViewingMode = 0;
    FbxCamera* mProducerPerspective = nullptr;
    FbxCamera* mProducerFront = nullptr;
    FbxCamera* mProducerBack = nullptr;
    FbxCamera* mProducerLeft = nullptr;
    FbxCamera* mProducerRight = nullptr;
    FbxCamera* mProducerTop = nullptr;
    FbxCamera* mProducerBottom = nullptr;
    FbxCameraSwitcher* mCameraSwitcher = nullptr;
};
