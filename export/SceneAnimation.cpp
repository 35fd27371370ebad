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

}  // namespace

RunOutcome SceneBuilder::CreateAnimations(SceneBuilder& builder, FbxNode* skeletonRoot) {
  ConsolePrint("Create Animation Begin.");
  if (builder.scene) {
    if (FbxGlobalSettings* settings = builder.scene->GetGlobalSettings()) {
      settings->SetTimeMode(kTimeMode30);
      settings->SetTimelineDefaultTimeSpan(FbxTimeSpan(FbxTime(0), FbxTime(0)));
    }
  }
  if (builder.run && skeletonRoot) {
    for (const RunMotion& motion : builder.run->motions) {
      const RunOutcome baked = CreateAnimation(builder, skeletonRoot, motion);
      if (baked != RunOutcome::Completed) return baked;
    }
    if (builder.config->globalSettings.animNullAnimationFlag > 0) CreateNullAnimation(builder, skeletonRoot);
  }
  ConsolePrint("Create Animation End.");
  return RunOutcome::Completed;
}

RunOutcome SceneBuilder::CreateAnimation(SceneBuilder& builder, FbxNode* skeletonRoot, const RunMotion& entry) {
  const SharedHandle<VMDMotion>& motion = entry.motion;
  if (!builder.model || !builder.scene || !skeletonRoot || !motion || !builder.run) return RunOutcome::Completed;
  const XMLConfig& config = *builder.config;

  WideString name = PathRemoveExtension(PathFileName(motion->path));
  if (config.globalSettings.addMotionNameExtFlag > 0) name += u".vmd";
  ConsolePrintW(u"CreateAnimation %s\n", name.c_str());
  const NarrowString stackName = WideToUtf8(name);
  FbxAnimStack* stack = FbxAnimStack::Create(builder.scene, stackName.c_str());
  FbxAnimLayer* layer = FbxAnimLayer::Create(builder.scene, "Base Layer");
  if (!stack || !layer) return RunOutcome::Completed;
  stack->AddMember(layer);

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
  const CpuCeiling& ceiling = builder.run->ceiling;
  const RunOutcome baked =
      BakeMotion(*builder.model, *motion, config, callbacks, entry.estimate, builder.run->physics, &ceiling);
  if (baked != RunOutcome::Completed) return baked;
  const std::string shown = "Motion " + std::string(WideToUtf8(motion->path).c_str());

  ConsolePrint("Phase2");
  // A model without root bone has no records to reduce.
  if (recorder.rootRecord && !recorder.ReduceKeys(ceiling)) {
    PrintCeilingStop(ceiling, (shown + ": in its key reduction").c_str());
    return RunOutcome::StoppedAtBound;
  }

  ConsolePrint("Phase3");
  BindAnimationCurves(walk, layer);
  if (range.end >= range.begin) WriteKeys(builder, walk, range.end - range.begin + 1);
  if (ceiling.Stopped()) {
    PrintCeilingStop(ceiling, (shown + ": in the writing of its keys").c_str());
    return RunOutcome::StoppedAtBound;
  }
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

void SceneBuilder::CreateNullAnimation(SceneBuilder& builder, FbxNode* skeletonRoot) {
  if (!builder.model || !builder.scene || !skeletonRoot) return;
  FbxAnimStack* stack = FbxAnimStack::Create(builder.scene, "Null");
  FbxAnimLayer* layer = FbxAnimLayer::Create(builder.scene, "Base Layer");
  if (!stack || !layer) return;
  stack->AddMember(layer);
  FbxAnimCurve* curve = GetPropertyCurve(skeletonRoot->LclTranslation, layer, "Z", true);
  if (!curve) return;
  curve->BeginKeyEdit();
  const int key = curve->KeyAdd(FbxTime(0));
  curve->KeySetValue(key, 0.0f);
  curve->KeySetInterpolation(key, KFCurveFlag::Constant);
  curve->EndKeyEdit();
}

}  // namespace VELDRUN
