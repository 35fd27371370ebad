/*
 * Empties a loaded model in a fixed order and looks up its bones and morphs. Clear resets each
 * element before dropping it, since handles between elements can form cycles, and the destructor
 * takes the same path. Name lookups try exact, then prefix, then substring passes and return the
 * first match of the earliest pass, so list order decides only within a pass.
 */
#include "mmd/model/PMXModel.h"

#include <cstdio>

namespace VELDRUN {
namespace {

// Resets every element (dropping the handles between elements, which can
// form cycles) and then releases the list.
template <typename T>
void ReleaseList(AlignedArray<SharedHandle<T>>& list) {
  for (auto& element : list) {
    if (element) element->Reset();
  }
  list.Release();
}

void ReleaseBone(SharedHandle<PMXBone>& bone) {
  if (bone) bone->Reset();
  bone.reset();
}

bool StartsWith(const WideString& name, const WideString& prefix) {
  // An empty prefix matches any name, so an empty query in the prefix pass takes the first bone.
  return name.size() >= prefix.size() && name.view().substr(0, prefix.size()) == prefix.view();
}

bool Contains(const WideString& name, const WideString& piece) {
  // find of an empty piece returns 0, so an empty query matches every name here too.
  return name.view().find(piece.view()) != std::u16string_view::npos;
}

// The three name passes over a bone list: equals, then prefix, then contains.
template <typename Accept>
SharedHandle<PMXBone> FindInPasses(const AlignedArray<SharedHandle<PMXBone>>& list, int passes, Accept accept) {
  // Passes are the outer loop: with query A and the list AB, A, pass 0 returns the second bone
  // before pass 1 could return the first.
  for (int pass = 0; pass < passes; ++pass) {
    for (const auto& bone : list) {
      if (bone && accept(*bone, pass)) return bone;
    }
  }
  return {};
}

bool NameMatches(const WideString& name, const WideString& query, int pass) {
  switch (pass) {
    case 0:
      return name == query;
    case 1:
      return StartsWith(name, query);
    default:
      return Contains(name, query);
  }
}

}  // namespace

PMXModel::PMXModel() = default;

PMXModel::~PMXModel() { Clear(); }

void PMXModel::Clear() {
  boundingBoxMin = Vec4();
  boundingBoxMax = Vec4();
  boundingBoxSize = Vec4();
  textureLoader.reset();
  // Each extra bone is reset before its handle drops, like the list elements below.
  ReleaseBone(rootBone);
  ReleaseBone(charBone);
  ReleaseBone(leftThumbBone);
  ReleaseBone(rightThumbBone);
  if (baseMorph) baseMorph->Reset();
  baseMorph.reset();
  // Constraints go before the bodies they connect.
  ReleaseList(joints);
  simulatedBodies.Release();
  ReleaseList(rigidBodies);
  ReleaseList(ikList);
  ikLinkBones.Release();
  ReleaseList(sortedBones);
  ReleaseList(bones);
  ReleaseList(morphs);
  ReleaseList(displayFrames);
  ReleaseList(materials);
  textures.Release();
  toonTextures.Release();
  splitParts.Release();
  materialMap.Release();
  indices.Release();
  numIndex = 0;
  deforms.Release();
  uvs.Release();
  for (auto& uv : additionalUVs) uv.Release();
  positions.Release();
  normals.Release();
  tangents.Release();
  binormals.Release();
  numVertex = 0;
  textEncoding = additionalUVCount = vertexIndexSize = textureIndexSize = 0;
  materialIndexSize = boneIndexSize = morphIndexSize = rigidBodyIndexSize = 0;
  modelNameJp = WideString();
  modelNameEn = WideString();
  commentJp = WideString();
  commentEn = WideString();
  fileVersion = 0;
  fileType = kFileTypeNone;
  path = WideString();
  folder = WideString();
  physicsEnabled = 0;
  // The world handle goes last, after every joint and body has been reset.
  physicsWorld.reset();
}

void PMXModel::AddDefaultToons() {
  if (!textureLoader) return;
  // Eleven files, toon0.bmp then toon01.bmp to toon10.bmp, appended in that order after any toons
  // already present.
  for (int n = 0; n <= 10; ++n) {
    char name[24];  // room for any int, which the optimiser cannot rule out
    if (n == 0) std::snprintf(name, sizeof name, "toon0.bmp");
    else std::snprintf(name, sizeof name, "toon%02d.bmp", n);
    std::u16string wide(name, name + std::char_traits<char>::length(name));
    toonTextures.PushBack(textureLoader->GetOrCreate(folder, WideString(std::u16string_view(wide))));
  }
}

void PMXModel::AddFirstToon() {
  if (!textureLoader) return;
  toonTextures.PushBack(textureLoader->GetOrCreate(folder, WideString(u"toon0.bmp")));
}

SharedHandle<PMXBone> PMXModel::FindBone(const WideString& name) const {
  return FindInPasses(bones, 1, [&](const PMXBone& b, int pass) { return NameMatches(b.nameJp, name, pass); });
}

SharedHandle<PMXBone> PMXModel::FindBoneForMotion(const WideString& name, bool allowPrefix) const {
  // allowPrefix adds the prefix pass but never the substring pass.
  return FindInPasses(bones, allowPrefix ? 2 : 1,
                      [&](const PMXBone& b, int pass) { return NameMatches(b.nameJp, name, pass); });
}

SharedHandle<PMXMorph> PMXModel::FindMorphForMotion(const WideString& name, bool allowPrefix) const {
  // Same passes as FindBoneForMotion, written out because FindInPasses takes only bone lists.
  for (int pass = 0; pass < (allowPrefix ? 2 : 1); ++pass) {
    for (const auto& morph : morphs) {
      if (morph && NameMatches(morph->nameJp, name, pass)) return morph;
    }
  }
  return {};
}

SharedHandle<PMXBone> PMXModel::FindBoneByName(const WideString& name) const {
  // Searches evaluation order, not file order, through all three passes.
  return FindInPasses(sortedBones, 3, [&](const PMXBone& b, int pass) { return NameMatches(b.nameJp, name, pass); });
}

SharedHandle<PMXBone> PMXModel::FindBoneByNames(const WideString& name1, const WideString& name2) const {
  return FindInPasses(sortedBones, 3, [&](const PMXBone& b, int pass) {
    // Both names are tried within each pass, so an exact match of name2 beats a prefix match of
    // name1.
    return NameMatches(b.nameJp, name1, pass) || NameMatches(b.nameJp, name2, pass);
  });
}

SharedHandle<PMXBone> PMXModel::FindHandBone(int32_t handBoneType, const WideString& name) const {
  return FindInPasses(sortedBones, 3, [&](const PMXBone& b, int pass) {
    // A bone matches by either its current or its saved hand type.
    return (b.handBoneType == handBoneType || b.savedHandBoneType == handBoneType) && NameMatches(b.nameJp, name, pass);
  });
}

SharedHandle<PMXBone> PMXModel::FindBoneByIndex(int32_t fileIndex) const {
  for (const auto& bone : bones) {
    // Compares the stored file index, not the bone's position in the list.
    if (bone && bone->index == fileIndex) return bone;
  }
  return {};
}

SharedHandle<PMXBone> PMXModel::FindBoneByNode(const FbxNode* node) const {
  // A null node returns early, so bones without an FBX node are never matched.
  if (!node) return {};
  for (const auto& bone : bones) {
    if (bone && bone->fbxNode == node) return bone;
  }
  return {};
}

void PMXModel::GetChildBones(const PMXBone* bone, AlignedArray<SharedHandle<PMXBone>>& out) const {
  // out is emptied first; a null bone collects the bones whose parent handle is empty.
  out.Release();
  for (const auto& b : bones) {
    if (b && b->parentBone.get() == bone) out.PushBack(b);
  }
}

SharedHandle<PMXMorph> PMXModel::GetMorph(int32_t morphIndex) const {
  // The unsigned cast rejects negative indices along with those past the count.
  if (static_cast<uint32_t>(morphIndex) >= morphs.count) return {};
  return morphs[static_cast<uint32_t>(morphIndex)];
}

}  // namespace VELDRUN
