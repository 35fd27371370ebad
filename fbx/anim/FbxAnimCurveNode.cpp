/*
 * Ties one property to its animation: the compound property "d" holds one child channel per scalar
 * component, and each channel carries a default value and has curves connected to it as sources.
 * CreateCurveNodeForProperty builds the channels from a property's type and current value. Channel
 * look-ups walk the children of "d" by index or by name, and the curve methods create, connect and
 * read curves on those channels, optionally on a child curve node found by short name. Evaluate
 * reads each channel's first curve, or the channel value where there is none, and goes through a
 * freshly built legacy view when quaternion interpolation is set. Connection changes on the root
 * property purge every evaluator's cache for the property at the other end.
 */
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/KFCurveNode.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"

#include <cstring>

FBX_OBJECT_IMPLEMENT(FbxAnimCurveNode)

namespace {

// Channel names for two to four components, taken in order, so a three-component vector gets X, Y
// and Z.
const char* const kXYZW[] = {"X", "Y", "Z", "W"};
// Channel names for a 4x4 matrix, one per element from 0 to 15, in the order the matrix's doubles
// are copied into the channels.
const char* const kMatrixChannels[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                       "8", "9", "A", "B", "C", "D", "E", "F"};

// Number of scalar channels of a value type code; 1 for anything else.
int ComponentCount(int typeCode)
{
    // Any other code counts as one channel, whatever the value's real width.
    // CreateCurveNodeForProperty then copies the whole value into that single channel.
    switch (typeCode) {
    case eFbxVector2: return 2;
    case eFbxVector: return 3;
    case eFbxVector4: return 4;
    case eFbxMatrix: return 16;
    default: return 1;
    }
}

// A null on either side counts as a mismatch, so callers can pass names from GetName without
// checking them first.
bool NameIs(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

} // namespace

// A null gives the empty string, and any name other than the three local transform names comes
// back unchanged, as the same pointer. Example: "Lcl Rotation" gives "R", and "Visibility" is
// returned as is.
const char* FbxAnimCurveNode::GetShortName(const char* name)
{
    if (!name) return "";
    if (std::strcmp(name, "Lcl Translation") == 0) return "T";
    if (std::strcmp(name, "Lcl Rotation") == 0) return "R";
    if (std::strcmp(name, "Lcl Scaling") == 0) return "S";
    return name;
}

// Only the data type's name is compared, not its type code, so a plain three-component vector
// property gets eKindOther.
void FbxAnimCurveNode::SetKindFromDataType(const FbxDataType& type)
{
    const char* name = type.GetName();
    if (NameIs(name, "Lcl Translation")) mKind = eKindTranslation;
    else if (NameIs(name, "Lcl Rotation")) mKind = eKindRotation;
    else if (NameIs(name, "Lcl Quaternion")) mKind = eKindQuaternion;
    else if (NameIs(name, "Lcl Scaling")) mKind = eKindScaling;
    else mKind = eKindOther;
}

// Only the channel count, kind and quaternion mode are reset here; the channels themselves hang
// under the compound property made in ConstructProperties.
void FbxAnimCurveNode::Construct(const FbxObject* from)
{
    FbxObject::Construct(from);
    mChannelCount = 0;
    mKind = eKindOther;
    mQuaternionInterpolation = 0;
}

void FbxAnimCurveNode::ConstructProperties(bool forceSet)
{
    FbxObject::ConstructProperties(forceSet);
    // Every channel look-up in this file starts from this property's first child.
    mChannels = FbxProperty::Create(this, FbxCompoundDT, "d", "");
}

void FbxAnimCurveNode::DestructOwnParts(bool recursive)
{
    // The per-channel hints that Evaluate hands to its curves are freed, and the count is reset to
    // zero with them, so a later Evaluate would allocate them afresh.
    if (mEvaluationHints) {
        FbxMemFree(mEvaluationHints);
        mEvaluationHints = nullptr;
        mEvaluationHintCount = 0;
    }
    // Destroys the legacy view together with its temporary engines before the base class takes
    // down the rest of the object.
    DestroyKFCurveNode();
    FbxObject::DestructOwnParts(recursive);
}

FbxObject& FbxAnimCurveNode::Copy(const FbxObject& other)
{
    // Besides the base copy, the only fields taken from the other node are the channel count and
    // the quaternion mode.
    if (CanCopyFrom(other)) {
        FbxObject::Copy(other);
        const auto& node = static_cast<const FbxAnimCurveNode&>(other);
        mChannelCount = node.mChannelCount;
        mQuaternionInterpolation = node.mQuaternionInterpolation;
    }
    return *this;
}

bool FbxAnimCurveNode::ConnectNotify(const FbxConnectEvent& event)
{
    // An event that lacks either end skips the cache handling and goes straight to the base class.
    if (event.mSource && event.mDestination) {
        // Whichever side asked, the property at the other end of the node's
        // root loses what evaluators remembered for it. Not only this scene's
        // evaluator: the property's owner may lie outside any scene (its
        // look-ups go through the manager's default evaluator) or in another
        // scene, and a remembered node that is then destroyed would be read
        // after it was freed.
        const FbxProperty& root = RootProperty();
        FbxProperty other;
        // For any other event type, other stays invalid, so no cache is purged.
        if (event.GetType() == FbxConnectEvent::eConnected || event.GetType() == FbxConnectEvent::eDisconnected) {
            if (event.GetSrc() == root) other = event.GetDst();
            else if (event.GetDst() == root) other = event.GetSrc();
        }
        if (other.IsValid()) FbxAnimEvaluator::RemovePropertyCacheOfAll(GetFbxManager(), other);
    }
    // The base notification runs in every case, after any purge.
    return FbxObject::ConnectNotify(event);
}

FbxAnimCurveNode* FbxAnimCurveNode::CreateCurveNodeForProperty(const FbxProperty& property, FbxScene* scene)
{
    // A null scene or an invalid property gives no node.
    if (!scene || !property.IsValid()) return nullptr;
    FbxManager* manager = scene->GetFbxManager();
    if (!manager) return nullptr;
    const FbxDataType type = property.GetPropertyDataType();
    const int typeCode = type.GetType();
    // Example: "Lcl Translation" is a three-component vector, so count is 3; a matrix gives 16; a
    // scalar or an unlisted type gives 1.
    const int count = ComponentCount(typeCode);
    const FbxString propertyName = property.GetName();

    auto* node = static_cast<FbxAnimCurveNode*>(
        manager->CreateObject(FbxAnimCurveNode::ClassId, GetShortName(propertyName.Buffer()), scene));
    if (!node) return nullptr;

    const char* nodeName = node->GetName();
    // The data type name wins. Failing that, a node named "T", "R" or "S" still gets the matching
    // kind, while a quaternion is recognised only by its type name.
    if (NameIs(type.GetName(), "Lcl Translation") || NameIs(nodeName, "T")) node->mKind = eKindTranslation;
    else if (NameIs(type.GetName(), "Lcl Rotation") || NameIs(nodeName, "R")) node->mKind = eKindRotation;
    else if (NameIs(type.GetName(), "Lcl Quaternion")) node->mKind = eKindQuaternion;
    else if (NameIs(type.GetName(), "Lcl Scaling") || NameIs(nodeName, "S")) node->mKind = eKindScaling;
    else node->mKind = eKindOther;

    // The buffer starts zeroed, so a single-channel type, which reads nothing here, leaves every
    // entry at 0.
    double values[16] = {};
    switch (count) {
    case 2: {
        FbxVector2D v = property.GetDouble2();
        std::memcpy(values, v.mData, sizeof(v.mData));
        break;
    }
    case 3: {
        FbxVector3D v = property.GetDouble3();
        std::memcpy(values, v.mData, sizeof(v.mData));
        break;
    }
    case 4: {
        FbxVector4D v = property.GetDouble4();
        std::memcpy(values, v.mData, sizeof(v.mData));
        break;
    }
    case 16: {
        FbxMatrix4x4 m = property.GetDouble4x4();
        // Sixteen is the largest count, so the narrowing cast on the next line to uint8_t cannot
        // lose anything.
        static_assert(sizeof(m) == sizeof(values), "a matrix is sixteen doubles");
        std::memcpy(values, &m, sizeof(values));
        break;
    }
    default: break;
    }
    node->mChannelCount = static_cast<uint8_t>(count);

    // A single channel keeps the property's own name and data type, and it takes the value through
    // CopyValue rather than as a double. Example: a property "Intensity" gives one channel named
    // "Intensity".
    if (count == 1) {
        FbxProperty channel = FbxProperty::CreateChild(node->mChannels, type, propertyName.Buffer(), "");
        channel.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        channel.CopyValue(property);
        return node;
    }
    // Example: a three-component vector gets number channels X, Y and Z, holding values[0] to
    // values[2]; a four-component vector adds W, and a matrix uses the sixteen matrix names.
    const char* const* names = count == 16 ? kMatrixChannels : kXYZW;
    for (int i = 0; i < count; ++i) {
        FbxProperty channel = FbxProperty::CreateChild(node->mChannels, FbxNumberDT, names[i], "");
        channel.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        channel.SetDouble(values[i]);
    }
    return node;
}

// ---------------------------------------------------------------- channels

int FbxAnimCurveNode::GetChannelsCount() const
{
    int count = 0;
    // The children of "d" are counted on every call, so the result can differ from mChannelCount
    // once channels have been added or trimmed.
    for (FbxProperty c = mChannels.GetChild(); c.IsValid(); c = c.GetSibling()) ++count;
    return count;
}

FbxProperty FbxAnimCurveNode::GetChannel(int index) const
{
    // The walk takes index steps along the siblings. An index past the end runs off the list and
    // returns the invalid property where the walk stopped.
    if (index < 0) return FbxProperty();
    FbxProperty c = mChannels.GetChild();
    for (int i = 0; i < index && c.IsValid(); ++i) c = c.GetSibling();
    return c;
}

FbxProperty FbxAnimCurveNode::GetChannel(const char* name) const
{
    // A null name gives the first channel and an empty name gives an invalid property; otherwise
    // the first channel whose name matches exactly, case included, is returned.
    if (!name) return mChannels.GetChild();
    if (!*name) return FbxProperty();
    for (FbxProperty c = mChannels.GetChild(); c.IsValid(); c = c.GetSibling())
        if (std::strcmp(c.GetNameAsCStr(), name) == 0) return c;
    return FbxProperty();
}

int FbxAnimCurveNode::GetChannelIndex(const char* name) const
{
    // A null or empty name yields 0, the first channel's index, and a name that matches nothing
    // yields -1.
    if (!name || !*name) return 0;
    int index = 0;
    for (FbxProperty c = mChannels.GetChild(); c.IsValid(); c = c.GetSibling(), ++index)
        if (std::strcmp(c.GetNameAsCStr(), name) == 0) return index;
    return -1;
}

FbxString FbxAnimCurveNode::GetChannelName(int index) const
{
    // The index is bounded by mChannelCount, the count recorded at creation or copy, not by the
    // children actually present.
    if (index < 0 || index >= mChannelCount) return FbxString("");
    return GetChannel(index).GetName();
}

float FbxAnimCurveNode::GetChannelValue(const char* name, float defaultValue) const
{
    FbxProperty channel = GetChannel(name);
    // The value is read through GetFloat, so a double channel is narrowed; a missing channel gives
    // the caller's default.
    return channel.IsValid() ? channel.GetFloat() : defaultValue;
}

float FbxAnimCurveNode::GetChannelValueFloat(int index, float defaultValue) const
{
    FbxProperty channel = GetChannel(index);
    return channel.IsValid() ? channel.GetFloat() : defaultValue;
}

bool FbxAnimCurveNode::SetChannelValueDouble(int index, double value)
{
    FbxProperty channel = GetChannel(index);
    // Returns false when the channel is missing or when the set itself fails.
    return channel.IsValid() && channel.SetDouble(value);
}

void FbxAnimCurveNode::TrimChannels()
{
    // Starts at the first channel past mChannelCount and destroys it and every later sibling. The
    // next sibling is taken before each Destroy, so the walk survives the removal. Example: with
    // mChannelCount 3 and four children, only the fourth child goes.
    FbxProperty c = GetChannel(static_cast<int>(mChannelCount));
    while (c.IsValid()) {
        FbxProperty next = c.GetSibling();
        c.Destroy();
        c = next;
    }
}

// ---------------------------------------------------------------- curves

FbxAnimCurveNode* FbxAnimCurveNode::FindCurveNode(const char* name)
{
    // The name is reduced to its short form first, so asking for "Lcl Rotation" searches for "R".
    const FbxString wanted(GetShortName(name));
    if (wanted.IsEmpty()) return nullptr;
    // This node answers at once when the wanted name begins with this node's own name.
    if (wanted.Find(GetName()) == 0) return this;
    // Depth-first over the child nodes, own short name compared exactly.
    FbxArray<FbxAnimCurveNode*> stack;
    stack.Add(this);
    while (stack.GetCount() > 0) {
        FbxAnimCurveNode* node = stack[stack.GetCount() - 1];
        stack.RemoveLast();
        if (wanted == GetShortName(node->GetName())) return node;
        // Children are pushed in reverse, so index 0 is popped first and the nodes are visited in
        // source order.
        for (int i = node->GetSrcCurveNodeCount() - 1; i >= 0; --i) stack.Add(node->GetSrcCurveNode(i));
    }
    return nullptr;
}

FbxAnimCurveNode* FbxAnimCurveNode::FoundOrThis(const char* curveNodeName)
{
    // A null name, or a name that finds no node, falls back to this node, so the curve queries
    // always read some node's channels.
    FbxAnimCurveNode* node = curveNodeName ? FindCurveNode(curveNodeName) : nullptr;
    return node ? node : this;
}

int FbxAnimCurveNode::GetCurveCount(int channel, const char* curveNodeName)
{
    FbxProperty c = FoundOrThis(curveNodeName)->GetChannel(channel);
    // Counts every curve on the channel. An invalid channel, such as an index past the end, gives
    // 0.
    return c.IsValid() ? c.GetSrcObjectCount<FbxAnimCurve>() : 0;
}

FbxAnimCurve* FbxAnimCurveNode::GetCurve(int channel, int index, const char* curveNodeName)
{
    FbxProperty c = FoundOrThis(curveNodeName)->GetChannel(channel);
    if (!c.IsValid() || index < 0) return nullptr;
    // The index counts only among the channel's curve sources; a negative index gives null.
    return c.GetSrcObject<FbxAnimCurve>(index);
}

FbxAnimCurve* FbxAnimCurveNode::CreateCurveOn(const FbxProperty& channel, float defaultValue)
{
    if (!channel.IsValid()) return nullptr;
    FbxScene* scene = GetScene();
    // The curve is created in this node's scene, so a node outside any scene cannot get new
    // curves.
    FbxAnimCurve* curve = scene ? FbxAnimCurve::Create(scene, "") : nullptr;
    if (!curve) return nullptr;
    FbxProperty(channel).ConnectSrcObject(curve, 0);
    // The default goes onto the new curve's engine after the connection is made.
    SetCurveDefault(curve, defaultValue);
    return curve;
}

FbxAnimCurve* FbxAnimCurveNode::CreateCurve(const char* curveNodeName, const char* channelName)
{
    // Unlike the queries, a null or empty curve node name gives no curve rather than falling back
    // to this node. FindCurveNode can still return this node itself.
    FbxAnimCurveNode* node = curveNodeName && *curveNodeName ? FindCurveNode(curveNodeName) : nullptr;
    if (!node) return nullptr;
    FbxProperty channel = node->GetChannel(channelName);
    return channel.IsValid() ? CreateCurveOn(channel, GetChannelValue(channelName, 0.0f)) : nullptr;
}

FbxAnimCurve* FbxAnimCurveNode::CreateCurve(const char* curveNodeName, int channelIndex)
{
    FbxAnimCurveNode* node = curveNodeName && *curveNodeName ? FindCurveNode(curveNodeName) : nullptr;
    if (!node) return nullptr;
    FbxProperty channel = node->GetChannel(channelIndex);
    return channel.IsValid() ? CreateCurveOn(channel, GetChannelValueFloat(channelIndex, 0.0f)) : nullptr;
}

namespace {

bool ConnectCurve(FbxProperty channel, FbxAnimCurve* curve, bool prepend)
{
    if (!channel.IsValid() || !curve) return false;
    // Appending just adds the connection. Order matters for prepend because the readers in this
    // file take source 0 as a channel's curve.
    if (!prepend) return channel.ConnectSrcObject(curve, 0);
    // Reconnecting the others after it makes the new curve the first.
    FbxArray<FbxObject*> old;
    // Every source is gathered, curves and other objects alike, before all of them are
    // disconnected.
    for (int i = 0, n = channel.GetSrcObjectCount(); i < n; ++i) old.Add(channel.GetSrcObject(i));
    channel.DisconnectAllSrcObject();
    bool connected = channel.ConnectSrcObject(curve, 0);
    // The reconnections are not checked, so the return value reflects only the new curve.
    for (int i = 0; i < old.GetCount(); ++i) channel.ConnectSrcObject(old[i], 0);
    return connected;
}

} // namespace

bool FbxAnimCurveNode::ConnectToChannel(FbxAnimCurve* curve, const char* channelName, bool prepend)
{
    return ConnectCurve(GetChannel(channelName), curve, prepend);
}

bool FbxAnimCurveNode::ConnectToChannel(FbxAnimCurve* curve, int channelIndex, bool prepend)
{
    return ConnectCurve(GetChannel(channelIndex), curve, prepend);
}

bool FbxAnimCurveNode::DisconnectFromChannel(FbxAnimCurve* curve, int channelIndex)
{
    // The index is checked against the live children, and a null curve gives false.
    if (channelIndex < 0 || channelIndex >= GetChannelsCount() || !curve) return false;
    return GetChannel(channelIndex).DisconnectSrcObject(curve);
}

void FbxAnimCurveNode::SetCurveDefault(FbxObject* object, double value)
{
    auto* curve = FbxCast<FbxAnimCurve>(object);
    KFCurve* engine = curve ? curve->GetKFCurve() : nullptr;
    // The engine's default is a float, so the double is narrowed. Objects that are not curves, or
    // curves with no engine, are ignored.
    if (engine) engine->SetDefaultValue(static_cast<float>(value));
}

int FbxAnimCurveNode::SyncChannelsFromCurves()
{
    // The channel count is returned whether or not any value changed.
    const int count = GetChannelsCount();
    for (int i = 0; i < count; ++i) {
        FbxAnimCurve* curve = GetChannel(i).GetSrcObject<FbxAnimCurve>(0);
        KFCurve* engine = curve ? curve->GetKFCurve() : nullptr;
        // Without a curve, the legacy view's engine for the channel speaks.
        if (!engine && mLegacyView && IsTemporaryCurve(i)) {
            KFCurveNode* leaf = mLegacyView->GetLeaf(i);
            engine = leaf ? leaf->FCurveGet() : nullptr;
        }
        // A channel that finds no engine keeps its stored value. Example: a channel whose first
        // curve has an engine default of 2.5 gets 2.5.
        if (engine) SetChannelValueDouble(i, engine->GetDefaultValue());
    }
    return count;
}

// ---------------------------------------------------------------- queries

bool FbxAnimCurveNode::IsComposite() const
{
    // A node is composite when it has child curve nodes but no curves connected to the node itself
    // and no channels.
    return GetSrcCurveNodeCount() > 0 && GetSrcObjectCount<FbxAnimCurve>() == 0 && GetChannelsCount() == 0;
}

bool FbxAnimCurveNode::IsAnimatedFlat() const
{
    for (FbxProperty c = mChannels.GetChild(); c.IsValid(); c = c.GetSibling()) {
        FbxAnimCurve* curve = c.GetSrcObject<FbxAnimCurve>(0);
        // Only each channel's first curve is checked, and it counts only if it has at least one
        // key.
        if (curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

bool FbxAnimCurveNode::IsAnimated(bool recursive) const
{
    // A non-recursive query on a composite node is false outright. A recursive query checks the
    // children before the node's own channels.
    if (!recursive && IsComposite()) return false;
    if (recursive)
        for (int i = 0, n = GetSrcCurveNodeCount(); i < n; ++i)
            if (GetSrcCurveNode(i)->IsAnimated(true)) return true;
    return IsAnimatedFlat();
}

bool FbxAnimCurveNode::GetAnimationInterval(FbxTimeSpan& span) const
{
    bool merged = false;
    for (int i = 0, n = GetSrcCurveNodeCount(); i < n; ++i)
        merged = GetSrcCurveNode(i)->GetAnimationInterval(span) || merged;
    for (FbxProperty c = mChannels.GetChild(); c.IsValid(); c = c.GetSibling()) {
        FbxAnimCurve* curve = c.GetSrcObject<FbxAnimCurve>(0);
        FbxTimeSpan interval;
        if (curve && curve->GetTimeInterval(interval)) {
            // The union includes whatever span held on entry, so the caller's starting span stays
            // part of the result. The method returns true only if some curve or child contributed.
            span.UnionAssign(interval, 1);
            merged = true;
        }
    }
    return merged;
}

void FbxAnimCurveNode::Evaluate(double* values, FbxTime time)
{
    const int count = GetChannelsCount();
    // The hints grow to the channel count and never shrink. New hints start at 0, and existing
    // ones keep their values between calls, so each channel index keeps its own hint.
    if (!mEvaluationHints || mEvaluationHintCount < count) {
        // At least one int is requested, so zero channels still get a buffer. If the resize fails,
        // the method returns and values is left untouched.
        void* memory = FbxMemResize(mEvaluationHints, sizeof(int) * (count > 0 ? count : 1));
        if (!memory) return;
        mEvaluationHints = static_cast<int*>(memory);
        for (int i = mEvaluationHintCount; i < count; ++i) mEvaluationHints[i] = 0;
        mEvaluationHintCount = count;
    }
    // Any positive mode sends the evaluation through a freshly built view, which is deleted after
    // each call. If building fails, the per-channel path below runs instead.
    if (mQuaternionInterpolation > 0) {
        // A view of its own, made from the curves as they are now, so that
        // no engine it borrows can be gone.
        KFCurveNode* view = BuildKFCurveNode(nullptr);
        if (view) {
            view->SetQuaternionInterpolation(mQuaternionInterpolation);
            view->Evaluate(values, time);
            delete view;
            return;
        }
    }
    int i = 0;
    for (FbxProperty c = mChannels.GetChild(); c.IsValid(); c = c.GetSibling(), ++i) {
        FbxAnimCurve* curve = c.GetSrcObject<FbxAnimCurve>(0);
        // values must hold one double per channel. Channel i gets its first curve's value at the
        // given time, or its stored value when it has no curve.
        values[i] = curve ? curve->Evaluate(time, &mEvaluationHints[i]) : c.GetDouble();
    }
}

bool FbxAnimCurveNode::SetQuaternionInterpolation(int mode)
{
    // Only values above 4 are rejected. The mode is also pushed to an existing legacy view so the
    // two stay in step.
    if (mode > 4) return false;
    mQuaternionInterpolation = static_cast<int16_t>(mode);
    if (mLegacyView) mLegacyView->SetQuaternionInterpolation(mode);
    return true;
}

// ---------------------------------------------------------------- stack helpers

void FbxAnimCurveNode::CollectStackCurves(const FbxAnimStack* stack, FbxArray<FbxAnimCurve*>& curves)
{
    // The array is cleared first, even when the stack is null.
    curves.Clear();
    if (!stack) return;
    for (int l = 0, nl = stack->GetSrcObjectCount<FbxAnimLayer>(); l < nl; ++l) {
        FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
        for (int n = 0, nn = layer->GetSrcObjectCount<FbxAnimCurveNode>(); n < nn; ++n) {
            FbxAnimCurveNode* node = layer->GetSrcObject<FbxAnimCurveNode>(n);
            // Every curve on each channel is collected, not only the first.
            for (FbxProperty c = node->mChannels.GetChild(); c.IsValid(); c = c.GetSibling())
                for (int k = 0, nk = c.GetSrcObjectCount<FbxAnimCurve>(); k < nk; ++k)
                    curves.Add(c.GetSrcObject<FbxAnimCurve>(k));
        }
    }
}

void FbxAnimCurveNode::ScanObjectCurveNodes(FbxObject* object, const FbxAnimStack* stack,
                                            FbxArray<FbxAnimCurveNode*>& nodes)
{
    nodes.Clear();
    if (!object || !stack) return;
    for (int l = 0, nl = stack->GetSrcObjectCount<FbxAnimLayer>(); l < nl; ++l) {
        FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
        for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
            p.GetCurveNode(layer, false);
    }
}
