// Curve-key query and clock of the IO base.
#include "fbx/io/FbxIOHelpers.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/object/FbxObject.h"

#include <ctime>

bool FbxCurveHasKeys(FbxObject* object, const char* propertyName, const char* channelName)
{
    const bool noProperty = !propertyName || !*propertyName;
    // Only the property name is checked here. An empty channel name still goes on to
    // GetChannelIndex.
    if (!object || noProperty) return false;
    FbxProperty property = object->FindProperty(propertyName);
    if (!property.IsValid()) return false;
    FbxAnimCurveNode* node = property.GetCurveNodeOfCurrentStack(false);
    if (!node) return false;
    int channel = node->GetChannelIndex(channelName);
    // A channel the node lacks gives a negative index, and so false.
    if (channel < 0) return false;
    FbxAnimCurve* curve = node->GetCurve(channel);
    // A curve with no keys counts the same as no curve.
    return curve && curve->KeyGetCount() > 0;
}

long long FbxCurrentTimeSeconds()
{
    return static_cast<long long>(std::time(nullptr));
}
