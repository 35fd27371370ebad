/*
 * Repairs and finishes a model after its reader has filled it. Index and material ranges are
 * clamped to the vertex and index lists, deform references past the bones are dropped, and parent
 * loops are cut. MapMecanimHumanoid needs loop-free parents before FinishBones computes per-bone
 * offsets and runs the humanoid mapping under the CPU ceiling. Rigid body and joint records are
 * read field by field in file order, with their coordinate conversions. FinishRead runs last and
 * refuses a model whose IK costs too much, before any value limiting or preparation.
 */
#include "mmd/io/ImporterShared.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "mmd/export/MecanimMapping.h"
#include "mmd/io/IKBudget.h"
#include "mmd/io/ModelReader.h"
#include "mmd/io/ModelValueLimits.h"
#include "mmd/model/RecordHandedness.h"

namespace VELDRUN {

// Prints one line per index entry at or past numVertex, with the entry number. It then collapses
// each triangle holding such an entry: with numVertex 10, (2, 15, 4) becomes (0, 0, 0). A trailing
// group of fewer than three entries is handled the same way. Returns false only when there are no
// vertices.
bool MakeIndicesSafe(PMXModel& model, const char* overflowFormat) {
  const uint32_t count = model.numIndex;
  uint32_t* out = model.indices.data;
  bool anyOverflow = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (out[i] >= model.numVertex) {
      ConsolePrint(overflowFormat, static_cast<int32_t>(i));
      anyOverflow = true;
    }
  }
  if (!anyOverflow) return true;
  // Without a vertex no index can be made valid.
  if (model.numVertex == 0) return false;
  // A triangle with a corner beyond the vertices collapses onto vertex 0,
  // so that the materials' index counts still line up.
  for (uint32_t t = 0; t < count; t += 3) {
    uint32_t end = std::min(count, t + 3);
    bool bad = false;
    for (uint32_t i = t; i < end; ++i) bad = bad || out[i] >= model.numVertex;
    if (bad) {
      for (uint32_t i = t; i < end; ++i) out[i] = 0;
    }
  }
  return true;
}

void ClampMaterialRanges(PMXModel& model) {
  // Index ranges stay inside the index list, so that walking a material's
  // range never leaves it.
  uint32_t consumed = 0;
  for (auto& material : model.materials) {
    // consumed never exceeds numIndex, so left cannot wrap. With 9 indices, counts 6, 6, 3 become
    // 6, 3, 0; a negative count becomes 0.
    uint32_t left = model.numIndex - consumed;
    if (material->numIndex < 0) material->numIndex = 0;
    if (static_cast<uint32_t>(material->numIndex) > left) material->numIndex = static_cast<int32_t>(left);
    consumed += static_cast<uint32_t>(material->numIndex);
  }
}

// Negative slots already mean no bone and are kept; a slot naming a bone past the list becomes -1.
void DropMissingDeformBones(PMXModel& model) {
  const uint32_t n = model.bones.count;
  for (auto& d : model.deforms) {
    for (int k = 0; k < 4; ++k) {
      if (d.boneIndex[k] >= 0 && !InRange(d.boneIndex[k], n)) d.boneIndex[k] = -1;
    }
  }
}

// In each loop the bone with the smallest file index goes to the root;
// afterwards every walk up the hierarchy ends.
void BreakParentLoops(PMXModel& model) {
  // Walks parent links from each unvisited bone. A walk stops at a bone without a valid parent or
  // at a finished one, and every bone on the path is finished afterwards, so each bone is walked
  // once.
  const uint32_t n = model.bones.count;
  std::vector<uint8_t> state(n, 0);  // 0 unvisited, 1 on the current path, 2 done
  std::vector<uint32_t> pathBones;
  for (uint32_t start = 0; start < n; ++start) {
    if (state[start]) continue;
    pathBones.clear();
    uint32_t cur = start;
    while (true) {
      state[cur] = 1;
      pathBones.push_back(cur);
      int32_t parent = model.bones[cur]->originalParentBoneID;
      if (!InRange(parent, n) || state[static_cast<uint32_t>(parent)] == 2) break;
      // The parent is on the current path, so the path from it to cur is a loop. With 3's parent
      // 5, 5's parent 4 and 4's parent 3, the walk from 3 finds [3, 5, 4] and bone 3 moves to the
      // root.
      if (state[static_cast<uint32_t>(parent)] == 1) {
        auto first = std::find(pathBones.begin(), pathBones.end(), static_cast<uint32_t>(parent));
        uint32_t victim = *std::min_element(first, pathBones.end());
        PMXBone& bone = *model.bones[victim];
        ConsolePrintW(u"Warning: Bone(%s) has a looping parent chain; parented to the root.", bone.nameJp.c_str());
        bone.originalParentBoneID = -1;
        bone.parentBone = model.rootBone;
        // parentedToRoot is set only when the model has a root bone.
        bone.parentedToRoot = model.rootBone ? 1 : 0;
        break;
      }
      cur = static_cast<uint32_t>(parent);
    }
    for (uint32_t b : pathBones) state[b] = 2;
  }
}

// True while the meter stays under the ceiling; once it passes, prints the stop line and marks the
// reader stopped, so the bone section is abandoned.
bool BoneSectionMeter::Count(uint64_t work) {
  if (!meter_.Passed(work)) return true;
  PrintCeilingStop(ceiling_, "Model", model_.path, "as its bones are read");
  reader_.stopped = true;
  return false;
}

// Needs sortedBones with parentBone set, each bone.index below the bone count, and parents without
// loops as BreakParentLoops leaves them.
bool FinishBones(PMXModel& model, const XMLConfig& config, const CpuCeiling& ceiling) {
  const uint32_t n = model.bones.count;
  std::vector<int32_t> weighted(n, 0);
  for (const auto& d : model.deforms) {
    // Counts deform slots with positive weight per bone; a vertex naming one bone in two slots
    // counts twice.
    for (int k = 0; k < 4; ++k) {
      if (InRange(d.boneIndex[k], n) && d.weight[k] > 0.0f) ++weighted[static_cast<uint32_t>(d.boneIndex[k])];
    }
  }
  for (uint32_t i = 0; i < model.sortedBones.count; ++i) {
    PMXBone& bone = *model.sortedBones[i];
    bone.originalSortedBoneID = static_cast<int32_t>(i);
    // A bone without a parent keeps its origin as its offset. With origin (0, 10, 0) and parent at
    // (0, 8, 0), the offset is (0, 2, 0) and its length 2.
    Vec4 offset = bone.origin;
    if (bone.parentBone) {
      offset = MakeVec4(bone.origin.x - bone.parentBone->origin.x, bone.origin.y - bone.parentBone->origin.y,
                        bone.origin.z - bone.parentBone->origin.z);
    }
    offset.w = 0.0f;
    bone.parentOffset = offset;
    bone.parentOffsetLength = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    bone.weightedVertexCount = weighted[static_cast<uint32_t>(bone.index)];
  }

  // On false the roles stay half mapped and the bone poses are not initialised.
  if (!MapMecanimHumanoid(model, config.globalSettings.handBone4MecanimModThumb0 != 0, ceiling)) {
    PrintCeilingStop(ceiling, "Model", model.path, "as its bones are mapped to humanoid roles");
    return false;
  }

  model.InitializeBonePoses();
  return true;
}

namespace {

// The three floats of a vector, as the record's conversions take them.
struct Floats3 {
  float v[3];
  // Copies x, y and z into the array form that the rigid body and joint rotation conversions take.
  explicit Floats3(const Vec4& from) : v{from.x, from.y, from.z} {}
};

}  // namespace

void ReadRigidBodyPhysics(ModelReader& r, PMXRigidBody& body) {
  const uint32_t at = static_cast<uint32_t>(body.index);
  // Fields are read in the record's order; each ScrubSite tags a read with its kind, the record's
  // index and its name.
  body.position = ConvertVectorZ(ReadVec3(r, {ScrubKind::eRigidBodyPosition, at, &body.nameJp}));
  const Floats3 rotation(ReadVec3(r, {ScrubKind::eRigidBodyRotation, at, &body.nameJp}));
  body.rotation = ConvertRigidBodyRotation(rotation.v);
  body.mass = ReadFloat(r);
  body.linearDamping = ReadFloat(r);
  body.angularDamping = ReadFloat(r);
  body.restitution = ReadFloat(r);
  body.friction = ReadFloat(r);
  body.rigidBodyType = ReadUInt8(r);
}

void ReadJointFrameAndLimits(ModelReader& r, PMXJoint& joint) {
  const uint32_t at = static_cast<uint32_t>(joint.index);
  const ScrubSite translationLimit{ScrubKind::eJointTranslationLimit, at, &joint.nameJp};
  const ScrubSite rotationLimit{ScrubKind::eJointRotationLimit, at, &joint.nameJp};
  const ScrubSite spring{ScrubKind::eJointSpring, at, &joint.nameJp};
  joint.position = ConvertVectorZ(ReadVec3(r, {ScrubKind::eJointPosition, at, &joint.nameJp}));
  const Floats3 rotation(ReadVec3(r, {ScrubKind::eJointRotation, at, &joint.nameJp}));
  joint.rotation = ConvertJointRotation(rotation.v);
  joint.limitPosFrom = ReadVec3(r, translationLimit);
  joint.limitPosTo = ReadVec3(r, translationLimit);
  joint.limitRotFrom = ReadVec3(r, rotationLimit);
  joint.limitRotTo = ReadVec3(r, rotationLimit);
  // Each limit pair is converted only after both its ends are read, since the conversions take the
  // range as a whole.
  ConvertTranslationLimitRange(joint.limitPosFrom, joint.limitPosTo);
  ConvertRotationLimitRange(joint.limitRotFrom, joint.limitRotTo);
  // Both spring vectors share one site kind.
  joint.springPosition = ReadVec3(r, spring);
  joint.springRotation = ReadVec3(r, spring);
}

ModelLoad FinishRead(PMXModel& model, const XMLConfig& config, const ScrubbedValues& scrubbed) {
  // A refused model skips value limiting and preparation.
  if (!CheckIKWork(model)) return ModelLoad::Refused;
  LimitModelValues(model, scrubbed);
  model.PrepareAfterLoad(config);
  return ModelLoad::Loaded;
}

}  // namespace VELDRUN
