#pragma once

#include "fbx/object/FbxObject.h"

// Base of the parts of a deformer: a skin's clusters and a blend shape's
// channels, connected to their deformer as sources.
// Moves an object from its current destination of class T to another one:
// true when it is there already, or the result of the new connection (true
// for none).
template <class T>
bool FbxMoveToDestination(FbxObject* object, T* destination)
{
    T* current = object->GetDstObject<T>();
    if (current == destination && current) return true;
    if (current) object->DisconnectDstObject(current);
    return destination ? object->ConnectDstObject(destination) : true;
}

class FbxSubDeformer : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxSubDeformer, FbxObject);

public:
    enum EType : int
    {
        eUnknown = 0,
        eCluster = 1,
        eBlendShapeChannel = 2,
    };

    FbxStringList GetTypeFlags() const override;
    virtual EType GetSubDeformerType() const { return eUnknown; }

    // Read from files only; the writer does not write it.
    void SetMultiLayer(bool multiLayer) { mMultiLayer = multiLayer; }
    bool GetMultiLayer() const { return mMultiLayer; }

protected:
    FbxSubDeformer(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void Construct(const FbxObject* from) override;

private:
    bool mMultiLayer = false;
};
