// The PMD reader: the older fixed-record format read into the PMX-shaped
// model, with its optional tail of English names, toon names, rigid bodies
// and joints, and the side file of material names.
//
// Sections of this file: field helpers; the section readers in file order
// (header, vertices, indices, materials, bones, IK, morphs with the base
// morph's vertex list, display lists, English names, toons, rigid bodies,
// joints); ReadPMD, which runs them, and the side file; then each record's
// own ReadPMD (material, bone, IK, morph, rigid body, joint).
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/Paths.h"
#include "core/PoseMath.h"
#include "core/TextConvert.h"
#include "mmd/io/ImporterShared.h"
#include "mmd/io/ModelReader.h"
#include "mmd/io/PMXImporter.h"
#include "platform/Files.h"

namespace VELDRUN {
namespace {

// Fixed record sizes, checked against the bytes left before anything is allocated. 283 = 3 magic
// bytes, a 4-byte version, a 20-byte name and a 256-byte comment.
constexpr uint32_t kHeaderBytes = 283;
// 38 = position 12, normal 12, UV 8, two 16-bit bone indices 4, a weight byte and an edge byte.
constexpr uint32_t kVertexBytes = 38;
// 70 = colour 12, alpha 4, shininess 4, specular 12, ambient 12, toon and edge bytes 2, index
// count 4, and a 20-byte texture name.
constexpr uint32_t kMaterialBytes = 70;
// 39 = name 20, parent 2, tail 2, type 1, target 2 and position 12.
constexpr uint32_t kBoneBytes = 39;
// 11 = two bone indices 4, a link count 1, iterations 2 and an angle 4; each link then adds 2
// bytes.
constexpr uint32_t kIKBytes = 11;
// 25 = name 20, entry count 4 and category 1. Each entry is a 4-byte index plus a 12-byte offset.
constexpr uint32_t kMorphHeaderBytes = 25;
constexpr uint32_t kMorphEntryBytes = 16;
constexpr uint32_t kBoneFrameNameBytes = 50;
constexpr uint32_t kToonNameBytes = 100;
constexpr uint32_t kRigidBodyBytes = 83;
constexpr uint32_t kJointBytes = 124;

// PMX flags of the PMD bone types 0-9.
constexpr uint16_t kPMDTypeFlags[10] = {0x000A, 0x000E, 0x002E, 0, 0x004A, 0x010A, 0x004A, 0, 0x000A, 0x010A};
// Bone types that carry a target bone (4 and 5), and the type (9) whose target field holds a
// follow percentage.
constexpr uint8_t kPMDTypeUnderIK = 4;
constexpr uint8_t kPMDTypeUnderRotate = 5;
constexpr uint8_t kPMDTypeFollowRotate = 9;

// A fixed-size code page 932 field at the read position; empty when short.
WideString ReadField(ModelReader& r, uint32_t size) {
  // Sizes 20 and 256 use dedicated converters, and other sizes convert only up to the field's
  // length. The field is consumed even when it converts to an empty name.
  const uint8_t* p = ReadBytes(r, size);
  if (!p) return WideString();
  if (size == 20) return Cp932Field20ToWide(p);
  if (size == 256) return Cp932Field256ToWide(p);
  return Cp932ToWide(reinterpret_cast<const char*>(p), Cp932FieldLength(p, static_cast<int32_t>(size)));
}

// The bytes at the read position without consuming them; null when fewer
// than n remain.
const uint8_t* Peek(const ModelReader& r, uint64_t n) {
  // The read position is not advanced. This lets a variable-length record's size be checked before
  // the record is read.
  if (r.failed || RemainingBytes(r) < n) return nullptr;
  return r.buffer.bytes.data + r.buffer.readPosition;
}

// Little-endian.
uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A 16-bit bone reference: the bone when below the count, else -1.
int32_t BoneRef(uint16_t value, uint32_t boneCount) { return value < boneCount ? value : -1; }

bool ReadHeader(PMXModel& model, ModelReader& r) {
  // The whole header is checked once, so the fixed reads below cannot run short.
  if (RemainingBytes(r) < kHeaderBytes) return ClearAndFail(model);
  const uint8_t* magic = ReadBytes(r, 3);
  if (magic[0] != 0x50 || magic[1] != 0x6D || magic[2] != 0x64) {
    ConsolePrint("PMXImporter: Invalid magic. %c%c%c", magic[0], magic[1], magic[2]);
    return ClearAndFail(model);
  }
  model.fileType = kFileTypePMD;
  model.fileVersion = ReadFloat(r);
  // Only version 1.0 is accepted.
  if (model.fileVersion != 1.0f) {
    ConsolePrint("PMXImporter: Unsupported version. %f", static_cast<double>(model.fileVersion));
    return ClearAndFail(model);
  }
  model.SetModelNameJp(ReadField(r, 20));
  model.SetCommentJp(ReadField(r, 256));
  ConsolePrintW(u"PMXImporter: ModelName %s", model.modelNameJp.c_str());
  ConsolePrintW(u"PMXImporter: Comment %s", model.commentJp.c_str());
  return true;
}

bool ReadPMDVertices(PMXModel& model, ModelReader& r) {
  ConsolePrint("PMXImporter: Vertex.");
  uint32_t count = 0;
  // A model with no vertices is refused. CountFits makes sure count × 38 bytes remain before the
  // four arrays are sized.
  if (!ReadUInt32(r, count) || count == 0 || !CountFits(r, count, kVertexBytes)) return ClearAndFail(model);
  if (!model.positions.Resize(count) || !model.normals.Resize(count) || !model.uvs.Resize(count) ||
      !model.deforms.Resize(count)) {
    return ClearAndFail(model);
  }
  model.numVertex = count;
  for (uint32_t i = 0; i < count; ++i) {
    model.positions[i] = ConvertVectorZ(ReadVec3(r, {ScrubKind::eVertexPosition, i}));
    model.normals[i] = ConvertVectorZ(ReadVec3(r, {ScrubKind::eVertexNormal, i}));
    model.uvs[i] = ReadVec2(r, {ScrubKind::eVertexUV, i});
    VertexDeform d;
    d.deformType = kDeformBDEF2;
    // 0xFFFF marks an absent bone and is stored as -1.
    uint16_t b0 = ReadUInt16(r), b1 = ReadUInt16(r);
    d.boneIndex[0] = b0 == 0xFFFF ? -1 : b0;
    d.boneIndex[1] = b1 == 0xFFFF ? -1 : b1;
    d.boneIndex[2] = -1;
    d.boneIndex[3] = -1;
    // The byte is bone 0's weight in percent. For example, 70 gives weights 0.7 and 0.3.
    uint8_t w = ReadUInt8(r);
    d.weight[0] = static_cast<float>(w) / 100.0f;
    d.weight[1] = static_cast<float>(100 - w) / 100.0f;
    d.percent[0] = w;
    d.percent[1] = static_cast<uint8_t>(100 - w);
    // A nonzero edge byte turns the edge off for this vertex.
    uint8_t edge = ReadUInt8(r);
    d.noEdge = edge != 0 ? 1 : 0;
    d.edgeScale = edge == 0 ? 1.0f : 0.0f;
    model.deforms[i] = d;
  }
  // On a failed read, the model is cleared and ClearAndFail's result is returned.
  return !r.failed || ClearAndFail(model);
}

bool ReadPMDIndices(PMXModel& model, ModelReader& r) {
  ConsolePrint("PMXImporter: Index.");
  uint32_t count = 0;
  if (!ReadUInt32(r, count)) return ClearAndFail(model);
  // ReadRecords checks that count × 2 bytes remain before anything is copied.
  const uint8_t* p = ReadRecords(r, count, 2);
  if (!p || !model.indices.Resize(count)) return ClearAndFail(model);
  model.numIndex = count;
  uint32_t* out = model.indices.data;
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint32_t>(p[2 * i] | (p[2 * i + 1] << 8));
  // Swapping the first two indices reverses each triangle's winding, so 0,1,2 becomes 1,0,2. A
  // trailing partial triangle is left as read.
  for (uint32_t i = 0; i + 2 < count; i += 3) std::swap(out[i], out[i + 1]);
  if (!MakeIndicesSafe(model, "PMXImporter: Warning: Index(%d) is overflow.")) return ClearAndFail(model);
  return true;
}

bool ReadPMDMaterials(PMXModel& model, ModelReader& r) {
  ConsolePrint("PMXImporter: Material.");
  uint32_t count = 0;
  if (!ReadUInt32(r, count)) return ClearAndFail(model);
  // Unlike vertices, an empty material list is accepted.
  if (count == 0) return true;
  if (!CountFits(r, count, kMaterialBytes) || !model.materials.Reserve(count)) return ClearAndFail(model);
  // All objects exist before any record is read. Each record's result is ignored, and r.failed is
  // checked once afterwards.
  for (uint32_t i = 0; i < count; ++i) model.materials.PushBack(std::make_shared<PMXMaterial>(&model));
  for (uint32_t i = 0; i < count; ++i) PMXMaterial::ReadPMD(r, *model.materials[i], static_cast<int32_t>(i));
  if (r.failed) return ClearAndFail(model);
  ClampMaterialRanges(model);
  return true;
}

// False when the bones could not be read, or once their mapping passes
// `ceiling` (r.stopped).
bool ReadPMDBones(PMXModel& model, const XMLConfig& config, ModelReader& r, const CpuCeiling& ceiling) {
  ConsolePrint("PMXImporter: Bone.");
  uint16_t count = ReadUInt16(r);
  if (r.failed) return ClearAndFail(model);
  if (count != 0) {
    // Returns false without clearing when the meter stops the bones at the ceiling.
    if (!CountFits(r, count, kBoneBytes) || !model.bones.Reserve(count)) return ClearAndFail(model);
    BoneSectionMeter meter(model, ceiling, r);
    for (uint32_t i = 0; i < count; ++i) {
      // Every bone is created before any is read, so a parent, tail or target appearing later in
      // the file can already be linked by index.
      model.bones.PushBack(std::make_shared<PMXBone>(&model));
      if (!meter.Made()) return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      PMXBone::ReadPMD(*model.bones[i], r, static_cast<int32_t>(i), count);
      if (!meter.Read()) return false;
    }
    if (r.failed) return ClearAndFail(model);
  }
  // This also runs when there are no bones, before the early return below.
  DropMissingDeformBones(model);
  if (count == 0) return true;
  // Parent loops are broken before the bone order is copied and FinishBones runs. A false result
  // from FinishBones marks the read as stopped.
  BreakParentLoops(model);
  // PMD bones are evaluated in file order.
  model.sortedBones = model.bones;
  r.stopped = !FinishBones(model, config, ceiling);
  return !r.stopped;
}

bool ReadIKs(PMXModel& model, ModelReader& r, bool& allOK) {
  ConsolePrint("PMXImporter: IK.");
  uint16_t count = ReadUInt16(r);
  if (r.failed) return ClearAndFail(model);
  if (count == 0) return true;
  // CountFits covers only the fixed 11 bytes of each record. The links of each record are checked
  // as that record is reached.
  if (!CountFits(r, count, kIKBytes) || !model.ikList.Reserve(count)) return ClearAndFail(model);
  for (uint32_t i = 0; i < count; ++i) {
    auto ik = std::make_shared<PMXIK>(&model);
    model.ikList.PushBack(ik);
    const uint8_t* record = Peek(r, kIKBytes);
    // The link count is byte 4 of the record. With 3 links, 11 + 6 = 17 bytes must remain.
    if (!record || !Peek(r, kIKBytes + 2ull * record[4])) return ClearAndFail(model);
    // A bad bone reference does not stop the read. allOK turns the finished load into NotRead in
    // ReadPMD.
    if (!PMXIK::ReadPMD(r, *ik)) allOK = false;
  }
  return !r.failed || ClearAndFail(model);
}

// Every entry of the base morph names a model vertex; the base matches the
// model when every position is the model's.
void CheckBaseMorph(PMXModel& model, PMXMorph& base) {
  // Any out-of-range vertex drops the base morph's lists, and every other morph then loses its
  // entries in ResolveThroughBase. Exactly equal positions are skipped quickly. Otherwise an x, y
  // or z difference of kZeroThreshold or more marks the base as not matching, and the scan
  // continues.
  base.isMorphBaseVertex = 1;
  base.baseMatchesModel = 1;
  for (uint32_t i = 0; i < base.indexList.count; ++i) {
    uint32_t v = static_cast<uint32_t>(base.indexList[i]);
    if (v >= model.numVertex) {
      ConsolePrintW(u"Error: Morph [%d:%s] has invalid index.", base.index, base.nameJp.c_str());
      base.baseMatchesModel = 0;
      base.indexList.Release();
      base.offsetList.Release();
      return;
    }
    const Vec4& a = base.offsetList[i];
    const Vec4& b = model.positions[v];
    if (a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) continue;
    if (FloatAbs(a.x - b.x) >= kZeroThreshold || FloatAbs(a.y - b.y) >= kZeroThreshold ||
        FloatAbs(a.z - b.z) >= kZeroThreshold) {
      base.baseMatchesModel = 0;
    }
  }
}

// Positions in the base morph's list become model vertex indices.
void ResolveThroughBase(const PMXMorph& base, PMXMorph& morph) {
  // Each entry holds a position in the base morph's list. For example, entry value 5 becomes
  // base.indexList[5]. One out-of-range entry drops the whole morph, as does any entry when the
  // base lists were dropped.
  for (uint32_t i = 0; i < morph.indexList.count; ++i) {
    uint32_t at = static_cast<uint32_t>(morph.indexList[i]);
    if (at >= base.indexList.count) {
      ConsolePrintW(u"Error: Morph [%d:%s] has invalid index.", morph.index, morph.nameJp.c_str());
      morph.indexList.Release();
      morph.offsetList.Release();
      return;
    }
    morph.indexList[i] = base.indexList[at];
  }
}

// Without a base morph the entries cannot be resolved; those that do not
// name a model vertex are dropped so that applying the morph stays inside
// the vertex arrays.
void DropUnresolvable(const PMXModel& model, PMXMorph& morph) {
  // Compacts in place and keeps the original order. For example, indices 3, 900, 7 with 500
  // vertices become 3, 7.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < morph.indexList.count; ++i) {
    if (static_cast<uint32_t>(morph.indexList[i]) >= model.numVertex) continue;
    morph.indexList[kept] = morph.indexList[i];
    morph.offsetList[kept] = morph.offsetList[i];
    ++kept;
  }
  morph.indexList.Resize(kept);
  morph.offsetList.Resize(kept);
}

bool ReadPMDMorphs(PMXModel& model, ModelReader& r) {
  ConsolePrint("PMXImporter: Morph.");
  uint16_t count = ReadUInt16(r);
  if (r.failed) return ClearAndFail(model);
  if (count != 0 && (!CountFits(r, count, kMorphHeaderBytes) || !model.morphs.Reserve(count))) {
    return ClearAndFail(model);
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto morph = std::make_shared<PMXMorph>(&model);
    model.morphs.PushBack(morph);
    const uint8_t* header = Peek(r, kMorphHeaderBytes);
    if (!header) return ClearAndFail(model);
    uint32_t entries = LoadU32(header + 20);
    // Peek already proved 25 bytes remain, so the subtraction cannot wrap. The entry count sits at
    // byte 20, right after the name.
    if (RemainingBytes(r) - kMorphHeaderBytes < static_cast<uint64_t>(entries) * kMorphEntryBytes) {
      return ClearAndFail(model);
    }
    if (!PMXMorph::ReadPMD(*morph, r, static_cast<int32_t>(i))) return ClearAndFail(model);
    // The first category-0 morph becomes the base. Later category-0 morphs are treated like any
    // other morph.
    if (!model.baseMorph && morph->morphCategory == 0) model.baseMorph = morph;
  }
  if (model.baseMorph) {
    CheckBaseMorph(model, *model.baseMorph);
  } else {
    ConsolePrint("PMXImporter: Warning: Nothing baseMorph.");
  }
  for (auto& morph : model.morphs) {
    if (morph == model.baseMorph) continue;
    if (model.baseMorph) {
      ResolveThroughBase(*model.baseMorph, *morph);
    } else {
      DropUnresolvable(model, *morph);
    }
  }
  return true;
}

bool ReadMorphDisplay(PMXModel& model, ModelReader& r) {
  ConsolePrint("PMXImporter: MorphDisp.");
  uint8_t count = ReadUInt8(r);
  if (r.failed) return ClearAndFail(model);
  auto frame = std::make_shared<PMXDisplayFrame>(&model);
  // The expression frame is always added, even with no items, and takes the next display-frame
  // index.
  frame->index = static_cast<int32_t>(model.displayFrames.count);
  frame->nameJp = WideString(u"表情");
  frame->nameEn = WideString(u"Exp");
  frame->isSpecial = 1;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t morph = ReadUInt16(r);
    if (r.failed) return false;
    // Items naming a morph the model lacks are dropped.
    if (morph >= model.morphs.count) continue;
    PMXDisplayFrameItem item;
    item.type = 1;
    item.index = morph;
    frame->itemList.PushBack(item);
  }
  model.displayFrames.PushBack(frame);
  return true;
}

bool ReadBoneDisplay(PMXModel& model, ModelReader& r, AlignedArray<SharedHandle<PMXDisplayFrame>>& boneFrames) {
  ConsolePrint("PMXImporter: BoneFrameDisp.");
  uint8_t frameCount = ReadUInt8(r);
  if (r.failed) return ClearAndFail(model);
  for (uint32_t i = 0; i < frameCount; ++i) {
    // Each 50-byte name starts a bone frame. Frames are also kept in boneFrames, so items and
    // English names can find them by their number in the file.
    WideString name = ReadField(r, kBoneFrameNameBytes);
    if (r.failed) return ClearAndFail(model);
    auto frame = std::make_shared<PMXDisplayFrame>(&model);
    frame->index = static_cast<int32_t>(model.displayFrames.count);
    frame->nameJp = name;
    model.displayFrames.PushBack(frame);
    boneFrames.PushBack(frame);
  }

  ConsolePrint("PMXImporter: BoneDisp.");
  uint32_t count = 0;
  // Items are 3 bytes each: a 16-bit bone and an 8-bit frame number.
  if (!ReadUInt32(r, count) || !CountFits(r, count, 3)) return ClearAndFail(model);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t bone = ReadUInt16(r);
    uint8_t frame = ReadUInt8(r);
    // Items naming a bone the model lacks are dropped.
    if (frame >= boneFrames.count || bone >= model.bones.count) continue;
    PMXDisplayFrameItem item;
    item.type = 0;
    item.index = bone;
    boneFrames[frame]->itemList.PushBack(item);
  }
  return !r.failed || ClearAndFail(model);
}

bool ReadEnglishNames(PMXModel& model, ModelReader& r, const AlignedArray<SharedHandle<PMXDisplayFrame>>& boneFrames) {
  ConsolePrint("PMXImporter: EnglishName.");
  // Field order: model name 20 bytes, comment 256, 20 per bone, 20 per morph after the first, and
  // then 50 per bone frame.
  model.SetModelNameEn(ReadField(r, 20));
  model.SetCommentEn(ReadField(r, 256));
  if (r.failed) return ClearAndFail(model);
  for (auto& bone : model.bones) bone->nameEn = ReadField(r, 20);
  // The base morph, first in the file, has no English name.
  for (uint32_t i = 1; i < model.morphs.count; ++i) model.morphs[i]->nameEn = ReadField(r, 20);
  for (auto& frame : boneFrames) frame->nameEn = ReadField(r, kBoneFrameNameBytes);
  return !r.failed || ClearAndFail(model);
}

bool ReadToons(PMXModel& model, ModelReader& r) {
  ConsolePrint("PMXImporter: Toon.");
  model.AddFirstToon();
  // All ten 100-byte names are checked up front. The material toon byte is later stored plus one,
  // so 0 becomes 1.
  if (RemainingBytes(r) < 10ull * kToonNameBytes) return ClearAndFail(model);
  for (int i = 0; i < 10; ++i) {
    WideString name = ReadField(r, kToonNameBytes);
    model.toonTextures.PushBack(model.textureLoader->GetOrCreate(model.folder, name));
  }
  return true;
}

bool ReadPMDRigidBodies(PMXModel& model, const XMLConfig& config, ModelReader& r, bool& allOK) {
  ConsolePrint("PMXImporter: RigidBody.");
  uint32_t count = 0;
  if (!ReadUInt32(r, count)) return ClearAndFail(model);
  if (count == 0) return true;
  if (!CountFits(r, count, kRigidBodyBytes) || !model.rigidBodies.Reserve(count)) return ClearAndFail(model);
  // A rigid body that fails to build makes allOK false, and the remaining bodies are still read.
  for (uint32_t i = 0; i < count; ++i) model.rigidBodies.PushBack(std::make_shared<PMXRigidBody>(&model));
  for (uint32_t i = 0; i < count; ++i) {
    if (!PMXRigidBody::ReadPMD(*model.rigidBodies[i], r, static_cast<int32_t>(i), config)) allOK = false;
  }
  // Built, not in the world, as for a PMX model (PMXImporterPMX.cpp).
  return !r.failed || ClearAndFail(model);
}

bool ReadPMDJoints(PMXModel& model, ModelReader& r) {
  ConsolePrint("PMXImporter: Joint.");
  uint32_t count = 0;
  if (!ReadUInt32(r, count)) return ClearAndFail(model);
  if (count == 0) return true;
  if (!CountFits(r, count, kJointBytes) || !model.joints.Reserve(count)) return ClearAndFail(model);
  for (uint32_t i = 0; i < count; ++i) model.joints.PushBack(std::make_shared<PMXJoint>(&model));
  for (uint32_t i = 0; i < count; ++i) {
    PMXJoint& joint = *model.joints[i];
    // A joint whose constraint is not set up is only logged. It neither stops the read nor changes
    // allOK.
    if (!PMXJoint::ReadPMD(joint, static_cast<int32_t>(i), r) && !r.failed) {
      ConsolePrint("PMXImporter: Don't setup constraint %d.", joint.index);
    }
  }
  return !r.failed || ClearAndFail(model);
}

// The records of a PMD file, read by `r`; false when they could not be, or
// once the bones' mapping passes `ceiling` (r.stopped). allOK false: read,
// though an IK chain's or a rigid body's records are not whole.
bool ReadPMDRecords(PMXModel& model, const XMLConfig& config, ModelReader& r, bool& allOK, const CpuCeiling& ceiling) {
  // Sections are read in file order. Bones come before IK and morphs before their display list,
  // because those records are checked against the bone and morph counts.
  if (!ReadHeader(model, r)) return false;
  if (!ReadPMDVertices(model, r)) return false;
  if (!ReadPMDIndices(model, r)) return false;
  if (!ReadPMDMaterials(model, r)) return false;
  if (!ReadPMDBones(model, config, r, ceiling)) return false;
  if (!ReadIKs(model, r, allOK)) return false;
  if (!ReadPMDMorphs(model, r)) return false;
  if (!ReadMorphDisplay(model, r)) return false;
  AlignedArray<SharedHandle<PMXDisplayFrame>> boneFrames;
  if (!ReadBoneDisplay(model, r, boneFrames)) return false;
  // The textures are taken after the materials have added theirs to the loader.
  model.textures = model.textureLoader->textures;

  // A file ending after the bone display list is the basic format and gets the default toons.
  // Otherwise a flag byte says whether English names follow, then the toons, then optional rigid
  // bodies and joints.
  if (RemainingBytes(r) == 0) {
    ConsolePrint("PMXImporter: Basic format(Not extended).");
    model.AddDefaultToons();
  } else {
    uint8_t english = ReadUInt8(r);
    if (r.failed) return ClearAndFail(model);
    if (english && !ReadEnglishNames(model, r, boneFrames)) return false;
    if (!ReadToons(model, r)) return false;
    if (RemainingBytes(r) != 0) {
      if (!ReadPMDRigidBodies(model, config, r, allOK)) return false;
      if (!ReadPMDJoints(model, r)) return false;
    }
  }
  return true;
}

}  // namespace

ModelLoad PMXImporter::ReadPMD(PMXModel& model, const XMLConfig& config, FileBuffer& file, const CpuCeiling& ceiling) {
  ModelReader r(file);
  bool allOK = true;
  // A stop at the CPU ceiling is reported apart from a file that could not be read.
  if (!ReadPMDRecords(model, config, r, allOK, ceiling)) return r.stopped ? ModelLoad::Stopped : ModelLoad::NotRead;
  const ModelLoad read = FinishRead(model, config, r.scrubbed);
  // FinishRead's Refused or Stopped passes through unchanged. A load left with incomplete IK or
  // rigid-body records becomes NotRead.
  return read == ModelLoad::Loaded && !allOK ? ModelLoad::NotRead : read;
}

void PMXImporter::ReadPMDSideFile(PMXModel& model) {
  // The side file has the model's path with ".txt" in place of its extension.
  WideString sidePath = PathRemoveExtension(model.path);
  sidePath += WideString(u".txt");
  // Only regular files: opening a FIFO or a device could block.
  if (!Platform::IsRegularFile(sidePath.str())) return;
  FileBuffer side;
  {
    FileHandle file;
    if (!file.Open(sidePath, "rb")) return;
    if (!side.ReadAll(file)) return;
  }
  const uint8_t* p = side.Data();
  const uint32_t size = side.Size();
  uint32_t line = 0, start = 0, i = 0;
  // Line k names material k. CR, LF or CRLF ends a line. Reading stops at the end of the file or
  // once every material is named, so "a\r\nb" names two materials "a" and "b", and an empty line
  // gives an empty name.
  while (start < size && line < model.materials.count) {
    i = start;
    while (i < size && p[i] != '\r' && p[i] != '\n') ++i;
    model.materials[line]->nameJp = Cp932ToWide(reinterpret_cast<const char*>(p + start), i - start);
    ++line;
    // A CRLF pair is consumed as one line break.
    if (i < size && p[i] == '\r' && i + 1 < size && p[i + 1] == '\n') ++i;
    start = i + 1;
  }
  side.Free();
}

bool PMXMaterial::ReadPMD(ModelReader& r, PMXMaterial& m, int32_t materialIndex) {
  m.Reset();
  m.index = materialIndex;
  PMXModel* model = m.model;
  float rgb[3];
  ReadRawVec3(r, rgb);
  float alpha = ReadFloat(r);
  m.shiness = ReadFloat(r);
  float raw[3];
  ReadRawVec3(r, raw);
  m.specular = MakeVec4(raw[0], raw[1], raw[2]);
  ReadRawVec3(r, raw);
  m.ambient = MakeVec4(raw[0], raw[1], raw[2]);
  // The mixed colour averages diffuse and ambient. For example, (1,0,0) and (0,0,1) give (0.5, 0,
  // 0.5).
  m.mixedColor = MakeVec4((rgb[0] + raw[0]) * 0.5f, (rgb[1] + raw[1]) * 0.5f, (rgb[2] + raw[2]) * 0.5f);
  uint8_t toon = ReadUInt8(r);
  uint8_t edge = ReadUInt8(r);
  uint32_t indexCount = 0;
  ReadUInt32(r, indexCount);
  WideString textureName = ReadField(r, 20);

  m.toonID = static_cast<uint8_t>(toon + 1);
  m.isDrawEdge = edge != 0 ? 1 : 0;
  m.numIndex = static_cast<int32_t>(indexCount);
  m.edgeColor = MakeVec4(0, 0, 0, 1.0f);
  m.edgeSize = 1.0f;
  // Both faces are drawn for any alpha below the float just under 1, and this is decided before
  // alpha is snapped below.
  m.isDrawBothFaces = alpha < 0.9999998807907104f ? 1 : 0;
  m.isDrawGroundShadow = m.isDrawEdge;
  // Self shadows are turned off only for alphas within kZeroThreshold of 0.98. For example, an
  // alpha of 0.98 loses self shadows, draws both faces, and is then stored as 1.
  const bool selfShadow = FloatAbs(alpha - 0.9800000190734863f) >= kZeroThreshold;
  m.isDrawSelfShadowMap = selfShadow ? 1 : 0;
  m.isDrawSelfShadow = selfShadow ? 1 : 0;
  if (alpha >= 0.9799998998641968f) alpha = 1.0f;
  m.diffuse = MakeVec4(rgb[0], rgb[1], rgb[2], alpha);
  // Bits: 0 both faces, 1 ground shadow, 2 self-shadow map, 3 self shadow, 4 edge.
  m.flags = m.isDrawBothFaces | (m.isDrawGroundShadow << 1) | (m.isDrawSelfShadowMap << 2) |
            (m.isDrawSelfShadow << 3) | (m.isDrawEdge << 4);

  PMXTextureLoader* loader = model ? model->textureLoader.get() : nullptr;
  if (loader && !textureName.empty()) {
    auto sphereModeOf = [](const PMXTexture& t) { return t.isSphere ? (t.isAdditiveSphere ? 2 : 1) : 0; };
    // A "*" splits the texture from the sphere texture, so "a.bmp*b.sph" loads a.bmp as the
    // texture and b.sph as the sphere. Without a star, a texture the loader marks as a sphere
    // moves to the sphere slot. The sphere mode is 0 for none, 1 for sphere and 2 for additive.
    int32_t star = textureName.FindChars(u"*", 1);
    if (star >= 0) {
      WideString before(textureName.c_str(), star);
      WideString after(textureName.c_str() + star + 1, static_cast<int64_t>(textureName.size()) - star - 1);
      m.texture = loader->GetOrCreate(model->folder, before);
      m.sphereTexture = loader->GetOrCreate(model->folder, after);
      m.sphereMode = sphereModeOf(*m.sphereTexture);
    } else {
      m.texture = loader->GetOrCreate(model->folder, textureName);
      if (m.texture->isSphere) {
        m.sphereMode = sphereModeOf(*m.texture);
        m.sphereTexture = std::move(m.texture);
        m.texture.reset();
      }
    }
    m.textureID = loader->IndexOf(m.texture.get());
    m.additionalTextureID = loader->IndexOf(m.sphereTexture.get());
  }
  return true;
}

bool PMXBone::ReadPMD(PMXBone& bone, ModelReader& r, int32_t boneIndex, uint32_t boneCount) {
  bone.Reset();
  bone.index = boneIndex;
  PMXModel* model = bone.model;
  bone.SetName(ReadField(r, 20));
  uint16_t parent = ReadUInt16(r);
  uint16_t tail = ReadUInt16(r);
  uint8_t type = ReadUInt8(r);
  // For type 9 this field is a percentage, so 50 gives a follow coefficient of 0.5. For types 4
  // and 5 it is a bone index, kept only when it is within the bone count.
  int16_t target = static_cast<int16_t>(ReadUInt16(r));
  bone.origin = ConvertVectorZ(ReadVec3(r, {ScrubKind::eBonePosition, static_cast<uint32_t>(boneIndex), &bone.nameJp}));
  bone.currentPosition = bone.origin;
  bone.boneType = type;

  bone.originalParentBoneID = BoneRef(parent, boneCount);
  bone.childBoneID = BoneRef(tail, boneCount);
  bone.targetBoneID = target;
  const bool hasTarget = type == kPMDTypeUnderIK || type == kPMDTypeUnderRotate;
  if (hasTarget && !InRange(bone.targetBoneID, boneCount)) bone.targetBoneID = -1;
  if (type == kPMDTypeFollowRotate) bone.followCoef = static_cast<float>(target) / 100.0f;

  // Parents come from the bones created up front. A bone without a parent hangs on the root bone.
  if (model && bone.originalParentBoneID >= 0) {
    bone.parentBone = model->bones[static_cast<uint32_t>(bone.originalParentBoneID)];
  } else if (model && model->rootBone) {
    bone.parentBone = model->rootBone;
    bone.parentedToRoot = 1;
  }
  if (model && bone.childBoneID >= 0) bone.childBone = model->bones[static_cast<uint32_t>(bone.childBoneID)];
  if (hasTarget) {
    if (model && bone.targetBoneID >= 0) {
      bone.targetBone = model->bones[static_cast<uint32_t>(bone.targetBoneID)];
    } else if (!r.failed) {
      ConsolePrintW(u"Warning: Bone(%s) is nothing targetBoneID(%d).", bone.nameJp.c_str(), bone.targetBoneID);
    }
  }
  // Types 10 and above get no flags.
  bone.flags = type < 10 ? kPMDTypeFlags[type] : 0;
  // Type 5 inherits from its target bone at weight 1. Type 9 inherits from its tail bone at the
  // follow coefficient.
  if (type == kPMDTypeUnderRotate) {
    bone.inherenceParentBoneID = bone.targetBoneID;
    bone.inherenceWeight = 1.0f;
    bone.inherenceParentBone = bone.targetBone;
  } else if (type == kPMDTypeFollowRotate) {
    bone.inherenceParentBoneID = bone.childBoneID;
    bone.inherenceWeight = bone.followCoef;
    bone.inherenceParentBone = bone.childBone;
  }
  return true;
}

bool PMXIK::ReadPMD(ModelReader& r, PMXIK& ik) {
  PMXModel* model = ik.model;
  const uint32_t boneCount = model ? model->bones.count : 0;
  bool ok = true;
  // Indices are read as signed 16-bit values, so 0xFFFF becomes -1 and fails the range check. A
  // missing bone makes the result false, but reading continues so the stream stays aligned.
  auto boneAt = [&](uint16_t value) -> SharedHandle<PMXBone> {
    int32_t i = static_cast<int16_t>(value);
    if (InRange(i, boneCount)) return model->bones[static_cast<uint32_t>(i)];
    ok = false;
    return {};
  };
  ik.bone = boneAt(ReadUInt16(r));
  ik.target = boneAt(ReadUInt16(r));
  uint8_t n = ReadUInt8(r);
  ik.iteration = ReadUInt16(r);
  ik.constraintAngle = ReadFloat(r) * kPi;
  if (r.failed) return false;
  // Links whose bone is missing are kept, with an empty handle.
  if (n && !ik.ikLinkList.Resize(n)) return false;
  for (uint32_t i = 0; i < n; ++i) ik.ikLinkList[i].bone = boneAt(ReadUInt16(r));
  if (ik.bone) ik.bone->inIKChain = 1;
  if (ik.target) ik.target->inIKChain = 1;
  for (auto& link : ik.ikLinkList) {
    if (link.bone) link.bone->inIKChain = 1;
  }
  return ok && !r.failed;
}

bool PMXMorph::ReadPMD(PMXMorph& morph, ModelReader& r, int32_t morphIndex) {
  morph.Reset();
  morph.index = morphIndex;
  morph.nameJp = ReadField(r, 20);
  uint32_t count = 0;
  ReadUInt32(r, count);
  morph.morphCategory = ReadUInt8(r);
  morph.morphType = kMorphVertex;
  // A morph with no entries is valid. Only a failed read makes the result false.
  if (r.failed || count == 0) return !r.failed;
  // r.failed is set here so the caller clears the model.
  if (!CountFits(r, count, kMorphEntryBytes) || !morph.indexList.Resize(count) || !morph.offsetList.Resize(count)) {
    r.failed = true;
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    ReadUInt32(r, v);
    morph.indexList[i] = static_cast<int32_t>(v);
    morph.offsetList[i] =
        ConvertVectorZ(ReadVec3(r, {ScrubKind::eVertexMorphOffset, static_cast<uint32_t>(morphIndex), &morph.nameJp}));
  }
  return !r.failed;
}

bool PMXRigidBody::ReadPMD(PMXRigidBody& body, ModelReader& r, int32_t bodyIndex, const XMLConfig& config) {
  body.Reset();
  body.index = bodyIndex;
  body.nameJp = ReadField(r, 20);
  uint16_t bone = ReadUInt16(r);
  // 0xFFFF becomes -1. Other bone numbers are stored as read.
  body.boneID = bone == 0xFFFF ? -1 : bone;
  body.collisionGroupID = ReadUInt8(r);
  body.collisionMask = ReadUInt16(r);
  body.shapeType = ReadUInt8(r);
  body.size = ReadVec3(r, {ScrubKind::eRigidBodySize, static_cast<uint32_t>(bodyIndex), &body.nameJp});
  body.scaledSize = body.size;
  ReadRigidBodyPhysics(r, body);
  if (r.failed) return false;
  // The position is already relative to the bone.
  body.LinkBone(config);
  body.ComputeLocalTransform();
  return body.CreateBody();
}

bool PMXJoint::ReadPMD(PMXJoint& joint, int32_t jointIndex, ModelReader& r) {
  joint.Reset();
  joint.index = jointIndex;
  PMXModel* model = joint.model;
  joint.nameJp = ReadField(r, 20);
  uint32_t a = 0, b = 0;
  ReadUInt32(r, a);
  ReadUInt32(r, b);
  joint.targetRigidBodyIDA = static_cast<int32_t>(a);
  joint.targetRigidBodyIDB = static_cast<int32_t>(b);
  const uint32_t bodyCount = model ? model->rigidBodies.count : 0;
  // The raw IDs are kept as read. Handles are set only for bodies that exist.
  if (a < bodyCount) joint.rigidBodyA = model->rigidBodies[a];
  if (b < bodyCount) joint.rigidBodyB = model->rigidBodies[b];
  ReadJointFrameAndLimits(r, joint);
  if (r.failed) return false;
  // The result reports whether the constraint was set up; ReadPMDJoints only logs a failure.
  return joint.CreateConstraint();
}

}  // namespace VELDRUN
