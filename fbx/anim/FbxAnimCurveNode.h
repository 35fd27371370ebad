#pragma once

// A curve node ties one animatable property to the curves that animate it in
// one layer: one channel (a child property of "d") per scalar component,
// each channel holding its default value and its connected curves.

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxTime.h"
#include "fbx/object/FbxObject.h"

class FbxAnimCurve;
class FbxAnimStack;
class KFCurveNode;
class FbxScene;

class FbxAnimCurveNode : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxAnimCurveNode, FbxObject);

public:
    enum EKind
    {
        eKindOther = 0,
        eKindTranslation = 1,
        eKindRotation = 2,
        eKindScaling = 3,
        eKindQuaternion = 4,
    };

    static FbxAnimCurveNode* CreateCurveNodeForProperty(const FbxProperty& property, FbxScene* scene);
    // "Lcl Translation", "Lcl Rotation", "Lcl Scaling" give "T", "R", "S".
    static const char* GetShortName(const char* name);

    void SetKindFromDataType(const FbxDataType& type);

    // Channels.
    int GetChannelsCount() const;
    FbxProperty GetChannel(int index) const;
    FbxProperty GetChannel(const char* name) const;
    int GetChannelIndex(const char* name) const;
    FbxString GetChannelName(int index) const;
    float GetChannelValue(const char* name, float defaultValue) const;
    float GetChannelValueFloat(int index, float defaultValue) const;
    bool SetChannelValueDouble(int index, double value);
    void TrimChannels();

    // Curves.
    FbxAnimCurveNode* FindCurveNode(const char* name);
    int GetCurveCount(int channel, const char* curveNodeName = nullptr);
    FbxAnimCurve* GetCurve(int channel, int index = 0, const char* curveNodeName = nullptr);
    FbxAnimCurve* CreateCurve(const char* curveNodeName, const char* channelName = nullptr);
    FbxAnimCurve* CreateCurve(const char* curveNodeName, int channel);
    bool ConnectToChannel(FbxAnimCurve* curve, const char* channelName, bool prepend = false);
    bool ConnectToChannel(FbxAnimCurve* curve, int channel, bool prepend = false);
    bool DisconnectFromChannel(FbxAnimCurve* curve, int channel);
    static void SetCurveDefault(FbxObject* curve, double value);
    int SyncChannelsFromCurves();

    // Queries.
    bool IsComposite() const;
    bool IsAnimated(bool recursive = false) const;
    bool GetAnimationInterval(FbxTimeSpan& span) const;
    // One double per channel into the caller's buffer.
    void Evaluate(double* values, FbxTime time);
    int GetQuaternionInterpolation() const { return mQuaternionInterpolation; }
    bool SetQuaternionInterpolation(int mode);

    // The legacy view of this node, built on first use: one leaf per channel
    // (the view itself for one channel) holding the engine of the channel's
    // first curve, or a temporary engine with the channel value as default.
    // Borrowed engines are valid only while their curves live.
    KFCurveNode* GetKFCurveNode(bool onlyIfCreated = false);
    // Lets go of the curves' engines and the temporary flags.
    void ReleaseKFCurveNode();
    // Releases the view and destroys it with its temporary engines.
    void DestroyKFCurveNode();
    // Whether the channel's leaf holds a temporary engine.
    bool IsTemporaryCurve(int channel) const;
    // The caller takes over the channel's temporary engine.
    void ClearTemporaryFlag(int channel);

    // Child curve nodes: the curve-node sources of the root property.
    int GetSrcCurveNodeCount() const { return GetSrcObjectCount<FbxAnimCurveNode>(); }
    FbxAnimCurveNode* GetSrcCurveNode(int index) const { return GetSrcObject<FbxAnimCurveNode>(index); }

    // Every curve of every channel of every node of every layer of the stack.
    static void CollectStackCurves(const FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves);
    // Looks up every property's node in every layer, filling the evaluator's
    // cache; the array is left empty.
    static void ScanObjectCurveNodes(FbxObject* object, const FbxAnimStack* stack,
                                     FbxArray<FbxAnimCurveNode*>& nodes);

    FbxObject& Copy(const FbxObject& other) override;
    bool ConnectNotify(const FbxConnectEvent& event) override;

protected:
    FbxAnimCurveNode(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void DestructOwnParts(bool recursive) override;

private:
    FbxAnimCurveNode* FoundOrThis(const char* curveNodeName);
    // A new curve in the scene on the channel, with the default value.
    FbxAnimCurve* CreateCurveOn(const FbxProperty& channel, float defaultValue);
    bool IsAnimatedFlat() const;
    // A legacy view made from the channels as they are now.
    KFCurveNode* BuildKFCurveNode(uint8_t* temporaryFlags);

    uint8_t mChannelCount = 0;
    FbxProperty mChannels;
    int mKind = eKindOther;
    int16_t mQuaternionInterpolation = 0;
    int* mEvaluationHints = nullptr;
    int mEvaluationHintCount = 0;
    KFCurveNode* mLegacyView = nullptr;
    // One per channel while the view holds the curves' engines.
    uint8_t* mTemporaryFlags = nullptr;
    int mTemporaryFlagCount = 0;
};
