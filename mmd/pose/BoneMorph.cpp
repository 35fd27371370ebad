// Bone morphs: each writes its offsets, scaled by its weight, into the morph
// translation and rotation of its bones; the model's pass over all of them
// writes only the offsets that are not assigned again after them.
#include <cmath>
#include <unordered_map>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {
namespace {

PMXBone* BoneByFileIndex(const PMXModel& model, int32_t fileIndex) {
  // Bones normally sit at their file index; fall back to the search.
  if (fileIndex >= 0 && static_cast<uint32_t>(fileIndex) < model.bones.count) {
    PMXBone* b = model.bones[static_cast<uint32_t>(fileIndex)].get();
    if (b && b->index == fileIndex) return b;
  }
  return model.FindBoneByIndex(fileIndex).get();
}

// Entries a bone morph reads: those with an index, an offset and a rotation.
uint32_t EntryCount(const PMXMorph& morph) {
  uint32_t n = morph.indexList.count;
  if (morph.offsetList.count < n) n = morph.offsetList.count;
  if (morph.rotationList.count < n) n = morph.rotationList.count;
  return n;
}

// Assigns offset i of the morph at weight w to the bone.
void AssignOffset(PMXBone& bone, const PMXMorph& morph, uint32_t i, float w) {
  const Vec4& t = morph.offsetList[i];
  const Vec4& r = morph.rotationList[i];
  if (std::fabs(w) < kZeroThreshold) {
    bone.morphTranslation = Vec4();
    bone.morphRotation = IdentityQuaternion();
  } else if (std::fabs(w - 1.0f) < kZeroThreshold) {
    bone.morphTranslation = MakeVec4(t.x, t.y, t.z);
    bone.morphRotation = r;
  } else {
    bone.morphTranslation = MakeVec4(t.x * w, t.y * w, t.z * w);
    bone.morphRotation = QuaternionFraction(r, w);
  }
}

// A bone morph of this model: one of another model's (or none's) assigns
// into that model's bones, as ApplyBoneMorph does, outside the plan.
bool IsBoneMorphOf(const PMXModel& model, const SharedHandle<PMXMorph>& morph) {
  return morph && morph->morphType == kMorphBone && morph->model == &model;
}

// True when the morph's plan was made from the lists the model and the
// morph hold now.
bool PlanStands(const PMXModel& model, const PMXMorph& morph) {
  const PMXMorph::BoneMorphPlan& plan = morph.bonePlan;
  return plan.madeFrom[0] == &model && plan.madeFrom[1] == model.bones.data && plan.madeFrom[2] == model.morphs.data &&
         plan.madeFrom[3] == morph.indexList.data && plan.madeCounts[0] == model.bones.count &&
         plan.madeCounts[1] == model.morphs.count && plan.madeCounts[2] == EntryCount(morph);
}

// Makes every bone morph's plan: each bone goes to the last offset, in the
// order of the morphs and their entries, that assigns it. Bones are found
// as BoneByFileIndex finds them (the first of an index), through one map of
// the file indices.
void PlanBoneMorphs(PMXModel& model) {
  std::unordered_map<int32_t, PMXBone*> byIndex;
  for (const auto& b : model.bones)
    if (b) byIndex.emplace(b->index, b.get());
  auto find = [&](int32_t fileIndex) -> PMXBone* {
    const auto it = byIndex.find(fileIndex);
    return it == byIndex.end() ? nullptr : it->second;
  };
  struct Owner {
    PMXMorph* morph;
    uint32_t offset;
  };
  std::unordered_map<PMXBone*, Owner> owners;
  for (const auto& m : model.morphs) {
    if (!IsBoneMorphOf(model, m)) continue;
    m->bonePlan.owned.Release();
    const uint32_t n = EntryCount(*m);
    for (uint32_t i = 0; i < n; ++i)
      if (PMXBone* bone = find(m->indexList[i])) owners[bone] = Owner{m.get(), i};
  }
  for (const auto& [bone, owner] : owners)
    owner.morph->bonePlan.owned.PushBack(PMXMorph::BoneMorphPlan::Owned{bone, owner.offset});
  for (const auto& m : model.morphs) {
    if (!IsBoneMorphOf(model, m)) continue;
    PMXMorph::BoneMorphPlan& plan = m->bonePlan;
    plan.madeFrom[0] = &model;
    plan.madeFrom[1] = model.bones.data;
    plan.madeFrom[2] = model.morphs.data;
    plan.madeFrom[3] = m->indexList.data;
    plan.madeCounts[0] = model.bones.count;
    plan.madeCounts[1] = model.morphs.count;
    plan.madeCounts[2] = EntryCount(*m);
  }
}

}  // namespace

void PMXMorph::ApplyBoneMorph(PMXMorph& morph) {
  if (morph.morphType != kMorphBone || !morph.model) return;
  const float w = morph.weight;
  const uint32_t n = EntryCount(morph);
  for (uint32_t i = 0; i < n; ++i) {
    PMXBone* bone = BoneByFileIndex(*morph.model, morph.indexList[i]);
    if (bone) AssignOffset(*bone, morph, i, w);
  }
}

void PMXMorph::ApplyBoneMorphs(PMXModel& model) {
  bool planned = true;
  for (const auto& m : model.morphs)
    if (IsBoneMorphOf(model, m) && !PlanStands(model, *m)) planned = false;
  if (!planned) PlanBoneMorphs(model);
  for (const auto& m : model.morphs) {
    if (!IsBoneMorphOf(model, m)) {
      if (m) ApplyBoneMorph(*m);
      continue;
    }
    if (std::fabs(m->weight) < kZeroThreshold) continue;
    for (const BoneMorphPlan::Owned& owned : m->bonePlan.owned) AssignOffset(*owned.bone, *m, owned.offset, m->weight);
  }
}

}  // namespace VELDRUN
