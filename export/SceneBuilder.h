#pragma once
// The working record of one scene construction and every routine that fills
// the scene from the prepared model: meshes, skeleton with skins, animation
// bake, blend shapes and materials. Scene-builder matrices are 16 floats with
// the basis rows in elements 0-2, 4-6, 8-10 and the origin in 12-14.
#include <cstdint>
#include <vector>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/MotionRecorder.h"
#include "export/RunContext.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"

class FbxAnimCurve;
class FbxAnimLayer;
class FbxManager;
class FbxMesh;
class FbxNode;
class FbxProperty;
class FbxScene;
class FbxSkin;
class FbxSurfacePhong;

namespace VELDRUN {

struct SceneAnimationWalk;
struct SceneSkeletonWalk;

// One mesh of a split model; all empty when the part has no vertex.
struct SceneMeshPart {
  FbxMesh* mesh = nullptr;
  FbxNode* node = nullptr;
  FbxSkin* skin = nullptr;
};

// A Phong material made for a model material, in creation order.
struct SceneMaterialEntry {
  FbxSurfacePhong* phong = nullptr;
  SharedHandle<PMXMaterial> material;
};

// Per bone file index, the model vertices that weight it (an entry above 0,
// among the entries their deform type uses, that names the bone), in
// increasing order: the clusters read these instead of every vertex per bone.
struct SceneBoneVertices {
  bool built = false;
  std::vector<uint32_t> start;  // bones + 1 entries: bone d's vertices are list[start[d]..start[d + 1])
  std::vector<uint32_t> list;
  // Per split part, each model vertex's point in the part's mesh (-1: not in it).
  std::vector<std::vector<int32_t>> partPoints;
  void Build(const PMXModel& model);
};

struct SceneBuilder {
  // The inputs of one construction, as CreateScene receives them; `run`
  // outlives the builder (a builder of meshes, skeleton or materials alone
  // gets a context without motions).
  SceneBuilder(const SharedHandle<PMXModel>& model_, FbxManager* manager_, FbxScene* scene_, RunContext& run_)
      : model(model_), run(run_), manager(manager_), scene(scene_) {}
  SceneBuilder(const SceneBuilder&) = delete;
  SceneBuilder& operator=(const SceneBuilder&) = delete;

  SharedHandle<PMXModel> model;
  // The run: its configuration, its motions with their estimates, the
  // physics meter the bakes charge and its CPU ceiling.
  RunContext& run;
  FbxManager* manager = nullptr;
  FbxScene* scene = nullptr;

  // Single-mesh case only.
  FbxMesh* mesh = nullptr;
  FbxNode* meshNode = nullptr;
  FbxSkin* skin = nullptr;

  AlignedArray<SceneMeshPart> parts;  // split case only, one per model part
  AlignedArray<SceneMaterialEntry> materials;
  SceneBoneVertices boneVertices;  // made by the first cluster
  SceneSkeletonWalk* skeletonWalk = nullptr;  // the bone-node walk under way, if any
  // A bone node or a skin of the skeleton could not be made.
  bool skeletonIncomplete = false;
  // The skeleton passed the run's ceiling: its walk made no node more.
  bool skeletonStopped = false;
  // Bone nodes and materials take seconds only for big models (thousands
  // of bones, tens of thousands of materials): each charges its work here,
  // in units of about a microsecond, and the run's ceiling is read once
  // 10 ms' worth has come since the last read, so the scene of a model of
  // up to some 200 bones and 700 materials never reads it here.
  // sceneMeter.Passed(work) is true once the ceiling is found passed.
  static constexpr uint64_t kWorkPerCeilingRead = 10000;
  CeilingMeter sceneMeter{run.ceiling, kWorkPerCeilingRead, CeilingMeter::FirstRead::AfterAStride};

  const XMLConfig& Config() const { return run.config; }
  const GlobalSettingsBlock& Settings() const { return run.config.globalSettings; }
  // vertexScale in single precision, the factor of every exported length.
  float Scale() const { return static_cast<float>(run.config.globalSettings.vertexScale); }

  // --- scene and meshes (ExportFbx / SceneBuilder*.cpp) ---
  // Fills an empty scene, the run's motions baked within its physics meter:
  // Completed; StoppedAtBound at the first bake stopped at a bound of the
  // run, or when the run passes its CPU ceiling as the bone nodes, the
  // blend shapes or the materials are made; SceneNotMade, after a line,
  // without a model or scene, or when a mesh, the skeleton or a take cannot
  // be made (the scene is then not to be saved).
  static RunOutcome CreateScene(const SharedHandle<PMXModel>& model, FbxManager* manager, FbxScene* scene,
                                RunContext& run);
  // The single mesh "U_CharMesh" on node "U_Char"; null when it cannot be made.
  static FbxNode* CreateMesh(SceneBuilder& builder);
  // The mesh of one part under parentNode; nothing for a part without vertex.
  // False when the part's mesh or node cannot be made.
  static bool CreateSplitMesh(SceneBuilder& builder, FbxNode* parentNode, int32_t partIndex);

  // --- skeleton, skins and clusters (SceneSkeleton*.cpp) ---
  // Makes the skins, the bone nodes and attaches the skins; returns the
  // skeleton root node (not yet attached to the scene's root). A skeleton
  // stopped at the run's ceiling (skeletonStopped) is not whole.
  static FbxNode* CreateSkeleton(SceneBuilder& builder);
  // `walk`, the walk under way for this model and configuration, answers
  // from the bones it has asked already (a walk asks every bone).
  static bool IsBoneExported(const PMXModel& model, const PMXBone& bone, const XMLConfig& config,
                             SceneSkeletonWalk* walk = nullptr);
  // The node operations below run within one walk without recursion: inside
  // a walk under way each makes at most one node and leaves what hangs
  // under it to the walk; called alone, each runs its walk to the end.
  static FbxNode* CreateBoneNode(SceneBuilder& builder, FbxNode* parentNode, const Matrix4& parentBind,
                                 PMXBone* bone);
  static void CreateChildNodes(SceneBuilder& builder, FbxNode* node, const Matrix4& bind, PMXBone* bone);
  static FbxNode* CreateExtraBoneNode(const Matrix4& parentBind, FbxNode* parentNode, PMXBone* slot,
                                      SceneBuilder& builder);
  static FbxNode* CreateThumb0Node(const Matrix4& parentBind, FbxNode* parentNode, SceneBuilder& builder,
                                   PMXBone* slot);
  static FbxNode* CreateCharNode(const Matrix4& parentBind, FbxNode* parentNode, SceneBuilder& builder,
                                 PMXBone* slot);

  // --- blend shapes and materials (SceneMaterials*.cpp, SceneBlendShapes*.cpp) ---
  // partIndex -1: the single mesh. Completed, also when there is nothing to
  // make; SceneNotMade, after a line, without a model or scene, or when the
  // blend shape, one of its channels or shapes, or a Phong material cannot
  // be made or attached; StoppedAtBound, after the run's stop line, when the
  // run passes its CPU ceiling as the shapes or the materials are made.
  static RunOutcome CreateBlendShapes(SceneBuilder& builder, int32_t partIndex);
  static RunOutcome CreateMaterials(SceneBuilder& builder, int32_t partIndex);

  // --- animation bake (SceneAnimation*.cpp) ---
  // One stack per motion of the run, then "Null" when configured; stops at
  // the first that does not answer Completed. SceneNotMade, after a line,
  // without a skeleton root to key.
  static RunOutcome CreateAnimations(SceneBuilder& builder, FbxNode* skeletonRoot);
  // The bake charges the run's physics meter. SceneNotMade, after a line,
  // without a model, scene, motion or skeleton root, or when the stack, its
  // layer or one of its curves cannot be made.
  static RunOutcome CreateAnimation(SceneBuilder& builder, FbxNode* skeletonRoot, const RunMotion& motion);
  // The same for the stack "Null" with its one key (no motion), and when
  // its curve cannot be made.
  static RunOutcome CreateNullAnimation(SceneBuilder& builder, FbxNode* skeletonRoot);

  // --- frame recording and key writing (SceneAnimation*.cpp) ---
  // The file bone of the node, else the extra-bone slot whose node it is.
  PMXBone* FindBoneByNode(const FbxNode* node) const;
  // The walk of one motion: classes ("Nothing bone. %s" for a node without
  // bone, whose subtree is left out) and records, from the skeleton root.
  static void PrepareAnimationWalk(SceneBuilder& builder, FbxNode* skeletonRoot, MotionRecorder& recorder,
                                   SceneAnimationWalk& walk);
  // The curves of the channels that keep at least one key, in the layer;
  // false when one of them (or its curve node) cannot be made.
  static bool BindAnimationCurves(SceneAnimationWalk& walk, FbxAnimLayer* layer);
  // One posed frame into the records, through the walk's frame sink.
  static void RecordFrame(SceneBuilder& builder, SceneAnimationWalk& walk, int32_t frameIndex);
  // Linear keys at 30 frames per second on every kept frame of the first
  // frameCount frames, one curve at a time.
  static void WriteKeys(SceneBuilder& builder, SceneAnimationWalk& walk, int32_t frameCount);
};

// An object the scene needs could not be made: one line, "[Error] FBX:
// <what> could not be made.", and SceneNotMade (the scene is not to be
// saved, since a file without it would pass for a whole one).
RunOutcome SceneObjectNotMade(const NarrowString& what);

// One entry per flag: the number of set flags before it when set, else -1.
// Returns the number of set flags.
int32_t MakeIndexRemap(const AlignedArray<uint8_t>& flags, AlignedArray<int32_t>& remap);

// TAB " * / : < > ? \ | and a trailing '.' become '_'.
NarrowString SanitizeFileName(const NarrowString& text);

// The curve of one channel of a property's curve node in a layer.
FbxAnimCurve* GetPropertyCurve(FbxProperty& property, FbxAnimLayer* layer, const char* channel, bool create);

}  // namespace VELDRUN
