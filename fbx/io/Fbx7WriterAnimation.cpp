// Animation stacks, layers, curve nodes and curves of the Objects section.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/io/FbxCurveFieldWriter.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxScene.h"

// Writes the four animation classes as whole groups in a fixed order: every stack, then every
// layer, every curve node, every curve. It stops at the first group whose writer reports failure.
// With the Animation export option off it writes nothing and reports success, so the rest of the
// file still goes out.
bool Fbx7Writer::WriteAnimation(FbxDocument* document)
{
    if (!GetBool("Export|AdvOptGrp|Fbx|Animation", true)) return true;
    // The lambda downcasts with static_cast, relying on the objects having been gathered under
    // FbxAnimStack::ClassId; the three calls below pair each class id with its writer in the same
    // way.
    bool ok = WriteClassObjects(FbxAnimStack::ClassId, document, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteAnimStack(static_cast<FbxAnimStack*>(object));
    });
    if (ok) ok = WriteClassObjects(FbxAnimLayer::ClassId, document, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteAnimLayer(static_cast<FbxAnimLayer*>(object));
    });
    if (ok) ok = WriteClassObjects(FbxAnimCurveNode::ClassId, document, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteAnimCurveNode(static_cast<FbxAnimCurveNode*>(object));
    });
    if (ok) ok = WriteClassObjects(FbxAnimCurve::ClassId, document, [](Fbx7Writer& writer, FbxObject* object) {
        return writer.WriteAnimCurve(static_cast<FbxAnimCurve*>(object));
    });
    return ok;
}

bool Fbx7Writer::WriteAnimStack(FbxAnimStack* stack)
{
    // A false header means the stack gets no object block, yet the method still returns true so
    // the animation groups keep going.
    if (!WriteObjectHeader(stack, "AnimationStack", stack->GetTypeName())) return true;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // The block opened here holds the stack's properties and, for older versions, the thumbnail;
    // it is closed, and the field ended, once both are written.
    fieldIO->FieldWriteBlockBegin();
    ProgressStep(stack);
    WriteProperties(stack);
    FbxScene* scene = mImpl->mScene;
    FbxDocumentInfo* info = scene ? scene->GetDocumentInfo() : nullptr;
    // Only for file versions up to 201400 does the scene thumbnail go inside the stack's block;
    // with a newer version, no scene or no document info, the block holds just the stack's
    // properties.
    if (GetVersionNumber() <= 201400 && info) {
        if (FbxThumbnail* thumbnail = info->GetSceneThumbnail()) {
            ProgressStep(thumbnail);
            WriteProperties(thumbnail);
            WriteThumbnail(thumbnail);
        }
    }
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    return true;
}

// Layers and curve nodes carry only properties, so both go through WritePropertiesOnlyObject and
// always report success.
bool Fbx7Writer::WriteAnimLayer(FbxAnimLayer* layer)
{
    WritePropertiesOnlyObject(layer, "AnimationLayer", layer->GetTypeName());
    return true;
}

bool Fbx7Writer::WriteAnimCurveNode(FbxAnimCurveNode* curveNode)
{
    WritePropertiesOnlyObject(curveNode, "AnimationCurveNode", curveNode->GetTypeName());
    return true;
}

bool Fbx7Writer::WriteAnimCurve(FbxAnimCurve* curve)
{
    // A curve without keys has no object, and so no connection either.
    if (curve->KeyGetCount() == 0) return true;
    if (!WriteObjectHeader(curve, "AnimationCurve", curve->GetTypeName())) return true;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBlockBegin();
    ProgressStep(curve);
    WriteProperties(curve);
    FbxCurveFieldWriter out(*fieldIO);
    // Every version but 201100 stores the curve directly with the second argument false; 201100
    // goes through WriteLegacyCurve instead.
    if (GetVersionNumber() != 201100) {
        curve->Store(out, false);
    } else {
        WriteLegacyCurve(*curve, out);
    }
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    return true;
}

// FBX 2011 output takes this path from WriteAnimCurve, and the curve is always stored with the
// second argument true, whether or not a copy is made.
void Fbx7Writer::WriteLegacyCurve(FbxAnimCurve& curve, KFCurveFieldWriter& out)
{
    // FBX 2011 readers know no clamp-progressive tangents: such keys go out
    // as user tangents with the curve's own slopes, on a copy.
    constexpr int kClampProgressive = 0x6000;
    constexpr int kTangentUser = 0x400;
    int count = curve.KeyGetCount();
    bool any = false;
    // The scan stops at the first key whose mode has all bits of kClampProgressive set; a mode
    // holding only part of the mask, such as 0x2000, gives 0x2000 & 0x6000 = 0x2000, not 0x6000,
    // and does not count.
    for (int i = 0; i < count && !any; ++i)
        any = (curve.KeyGetTangentMode(i, true) & kClampProgressive) == kClampProgressive;
    FbxScene* scene = curve.GetScene();
    // With no such key, or a curve outside any scene, no copy is made and the curve itself is
    // stored unchanged.
    FbxAnimCurve* copy = any && scene ? FbxAnimCurve::Create(scene, curve.GetName()) : nullptr;
    if (!copy) {
        curve.Store(out, true);
        return;
    }
    // The copy takes every key, so the loop below tests each key again and rewrites only those
    // whose mode matches.
    copy->CopyFrom(curve, true);
    for (int i = 0; i < copy->KeyGetCount(); ++i) {
        if ((copy->KeyGetTangentMode(i, true) & kClampProgressive) != kClampProgressive) continue;
        FbxTime time = copy->KeyGetTime(i);
        copy->KeySetTangentMode(i, kTangentUser);
        // Slopes are evaluated on the original curve at the key's time, so switching the copy's
        // mode first cannot change the values read back.
        copy->KeySetLeftDerivative(i, curve.EvaluateLeftDerivative(time));
        copy->KeySetRightDerivative(i, curve.EvaluateRightDerivative(time));
    }
    copy->Store(out, true);
    // The copy exists only to be stored and is destroyed right after, leaving the scene's curve as
    // it was.
    copy->Destroy();
}
