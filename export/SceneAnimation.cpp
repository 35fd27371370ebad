// The bake of every motion into one animation stack each: the model's own
// bake plays the motion, every frame is recorded per bone node, the key
// reduction thins the frames and the kept ones become linear keys.
#include "export/SceneAnimation.h"

#include <string>

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "core/Paths.h"
#include "core/TextConvert.h"
#include "export/SceneBuilder.h"
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxTime.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "mmd/bake/Bake.h"

namespace VELDRUN {
namespace {

// FBX time mode of 30 frames per second.
constexpr int kTimeMode30 = 6;

void PrintProgress(int32_t frame, int32_t end) { ConsolePrint("%d/%d", frame, end); }

// A stack of the scene with its one layer "Base Layer"; null, after a line
// naming the take, when either cannot be made.
FbxAnimLayer* CreateTake(FbxScene* scene, const char* name) {
  FbxAnimStack* stack = FbxAnimStack::Create(scene, name);
  FbxAnimLayer* layer = stack ? FbxAnimLayer::Create(scene, "Base Layer") : nullptr;
  if (!layer) {
    ConsolePrint("[Error] FBX: the animation stack %s or its layer could not be made.", name);
    return nullptr;
  }
  stack->AddMember(layer);
  return layer;
}

// Takes without a skeleton root would be stacks without a key: the scene is
// not to be saved as if the motions were in it.
RunOutcome NoSkeletonRoot() {
  ConsolePrint("[Error] FBX: the animation stacks have no skeleton root to key.");
  return RunOutcome::SceneNotMade;
}

}  // namespace

RunOutcome SceneBuilder::CreateAnimations(SceneBuilder& builder, FbxNode* skeletonRoot) {
  ConsolePrint("Create Animation Begin.");
  if (builder.scene) {
    if (FbxGlobalSettings* settings = builder.scene->GetGlobalSettings()) {
      settings->SetTimeMode(kTimeMode30);
      settings->SetTimelineDefaultTimeSpan(FbxTimeSpan(FbxTime(0), FbxTime(0)));
    }
  }
  if (!skeletonRoot) return NoSkeletonRoot();
  for (const RunMotion& motion : builder.run.motions) {
    const RunOutcome baked = CreateAnimation(builder, skeletonRoot, motion);
    if (baked != RunOutcome::Completed) return baked;
  }
  if (builder.Settings().animNullAnimationFlag > 0) {
    const RunOutcome made = CreateNullAnimation(builder, skeletonRoot);
    if (made != RunOutcome::Completed) return made;
  }
  ConsolePrint("Create Animation End.");
  return RunOutcome::Completed;
}

RunOutcome SceneBuilder::CreateAnimation(SceneBuilder& builder, FbxNode* skeletonRoot, const RunMotion& entry) {
  const SharedHandle<VMDMotion>& motion = entry.motion;
  // A take left out would be a file that passes for one with every motion.
  if (!builder.model || !builder.scene) return SceneObjectNotMade(NarrowString("the scene"));
  if (!motion) return SceneObjectNotMade(NarrowString("the animation stack of a missing motion"));
  if (!skeletonRoot) return NoSkeletonRoot();
  const XMLConfig& config = builder.Config();

  WideString name = PathRemoveExtension(PathFileName(motion->path));
  if (config.globalSettings.addMotionNameExtFlag > 0) name += u".vmd";
  ConsolePrintW(u"CreateAnimation %s\n", name.c_str());
  const NarrowString stackName = WideToUtf8(name);
  FbxAnimLayer* layer = CreateTake(builder.scene, stackName.c_str());
  if (!layer) return RunOutcome::SceneNotMade;

  MotionRecorder recorder;
  SceneAnimationWalk walk;
  BakeRange range;
  BakeCallbacks callbacks;
  callbacks.begin = [&](PMXModel&, const BakeRange& r) {
    range = r;
    recorder.Setup(config, builder.model, r.end - r.begin);
    PrepareAnimationWalk(builder, skeletonRoot, recorder, walk);
    ConsolePrint("Phase1");
  };
  callbacks.frame = [&](PMXModel&, const BakeFrame& frame) { RecordFrame(builder, walk, frame.index); };
  callbacks.progress = PrintProgress;
  const CpuCeiling& ceiling = builder.run.ceiling;
  const BakeResult baked =
      BakeMotion(*builder.model, *motion, config, callbacks, builder.run.physics, ceiling);
  if (baked != BakeResult::Finished) return OutcomeOf(baked);

  ConsolePrint("Phase2");
  // A model without root bone has no records to reduce.
  if (recorder.rootRecord && !recorder.ReduceKeys(ceiling))
    return StopAtCeiling(ceiling, CeilingStopPlace("Motion", motion->path, "in its key reduction"));

  ConsolePrint("Phase3");
  // A take without some of its curves would be saved as if it were whole.
  if (!BindAnimationCurves(walk, layer)) {
    ConsolePrint("[Error] FBX: the curves of the animation stack %s could not be made.", stackName.c_str());
    return RunOutcome::SceneNotMade;
  }
  if (range.end >= range.begin) WriteKeys(builder, walk, range.end - range.begin + 1);
  if (ceiling.Stopped())
    return StopAtCeiling(ceiling, CeilingStopPlace("Motion", motion->path, "in the writing of its keys"));
  BakeProgress progress(range.end - range.begin);
  int32_t lastReported = range.begin - 1;
  for (int32_t i = range.begin; i <= range.end; ++i) {
    if (progress.Due(i - range.begin)) {
      PrintProgress(i, range.end);
      lastReported = i;
    }
  }
  if (lastReported != range.end) PrintProgress(range.end, range.end);
  return RunOutcome::Completed;
}

RunOutcome SceneBuilder::CreateNullAnimation(SceneBuilder& builder, FbxNode* skeletonRoot) {
  if (!builder.model || !builder.scene) return SceneObjectNotMade(NarrowString("the scene"));
  if (!skeletonRoot) return NoSkeletonRoot();
  FbxAnimLayer* layer = CreateTake(builder.scene, "Null");
  if (!layer) return RunOutcome::SceneNotMade;
  FbxAnimCurve* curve = GetPropertyCurve(skeletonRoot->LclTranslation, layer, "Z", true);
  if (!curve) {
    ConsolePrint("[Error] FBX: the curve of the animation stack Null could not be made.");
    return RunOutcome::SceneNotMade;
  }
  curve->BeginKeyEdit();
  const int key = curve->KeyAdd(FbxTime(0));
  curve->KeySetValue(key, 0.0f);
  curve->KeySetInterpolation(key, KFCurveFlag::Constant);
  curve->EndKeyEdit();
  return RunOutcome::Completed;
}

}  // namespace VELDRUN
