// The PMX reader: header, vertices, indices, textures, materials, bones,
// morphs, display frames, rigid bodies and joints, converted at read time to
// the exported handedness.
//
// Sections of this file: the section readers in file order (vertices to
// joints, with the bone sort after reading) and ReadPMX, which runs them;
// then each record's own ReadPMX (material, bone, IK, morph, display frame,
// rigid body, joint).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "mmd/io/ImporterShared.h"
#include "mmd/io/ModelReader.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/RecordHandedness.h"

namespace VELDRUN {
namespace {

// Reads a PMX model into a PMXModel through one ModelReader, and each reader checks or sets that
// reader's failed flag. ReadPMXRecords checks the magic and the header, then runs the section
// readers in an order that later sections depend on: materials look up textures already
// registered, and bones, morphs, frames and joints check indices against counts already loaded.
// Each section checks with CountFits that its declared count fits the remaining bytes. Record
// sections then allocate all their records before reading any, so a bone can point at a bone read
// later. PMXImporter::ReadPMX turns a failure into Stopped or NotRead.
const char* const kUnknownFormat = "Error: PMXImporter: Unknown format.";

// Prints the shared format error and returns false, so a section reader can fail with a single
// return statement.
bool UnknownFormat() {
  ConsolePrint("%s", kUnknownFormat);
  return false;
}

// weight x 100 + 0.5, truncated, low 8 bits; values no integer can hold give 0.
uint8_t WeightPercent(float weight) {
  // Truncation is toward zero, so 0.25 gives 25.5 and then 25, and 1.0 gives 100. A negative
  // weight such as -0.3 gives -29.5, then -29, which is 227 in the low byte.
  double v = static_cast<double>(weight) * 100.0 + 0.5;
  // NaN fails both comparisons and gives 0, as does any value outside the 32-bit signed range, so
  // the int64 cast always sees a representable value.
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF);
}

bool ReadVertices(PMXModel& model, ModelReader& r) {
  ConsolePrint("[Vertices]");
  uint32_t count = 0;
  if (!ReadUInt32(r, count)) return UnknownFormat();
  ConsolePrint("numVertex %d", static_cast<int32_t>(count));
  const uint8_t bi = model.boneIndexSize;
  const uint32_t uvCount = model.additionalUVCount;
  // Rejects counts that cannot fit the remaining bytes at a minimal vertex size before anything is
  // allocated. For example, with no additional UVs and 2-byte bone indices, each vertex needs at
  // least 39 bytes, so 1000 vertices need 39000.
  if (!CountFits(r, count, 37 + 16ull * uvCount + IndexBytes(bi))) return UnknownFormat();
  model.numVertex = count;
  // Every per-vertex array is sized to the same count, and an allocation failure is recorded in
  // r.failed like a read failure.
  if (count) {
    bool ok = model.positions.Resize(count) && model.normals.Resize(count) && model.uvs.Resize(count) &&
              model.deforms.Resize(count);
    // uvCount is at most 4 here, because ReadPMXRecords rejects larger header values before
    // calling this.
    for (uint32_t k = 0; k < uvCount; ++k) ok = ok && model.additionalUVs[k].Resize(count);
    if (!ok) {
      r.failed = true;
      return UnknownFormat();
    }
  }
  // The loop stops on the first failed read, and the check after it turns that into the format
  // error.
  for (uint32_t i = 0; i < count && !r.failed; ++i) {
    model.positions[i] = ConvertVectorZ(ReadVec3(r, {ScrubKind::eVertexPosition, i}));
    model.normals[i] = ConvertVectorZ(ReadVec3(r, {ScrubKind::eVertexNormal, i}));
    model.uvs[i] = ReadVec2(r, {ScrubKind::eVertexUV, i});
    for (uint32_t k = 0; k < uvCount; ++k) model.additionalUVs[k][i] = ReadVec4(r, {ScrubKind::eVertexAdditionalUV, i});

    VertexDeform d;
    uint8_t type = ReadUInt8(r);
    // Values 0 to 4 are the deform types read below. Anything else stops the whole load here,
    // since the length of the rest of the record cannot be known.
    if (type >= 5) {
      ConsolePrint("Error: Unknown boneTransform %d", type);
      return false;
    }
    d.deformType = type;
    switch (type) {
      case kDeformBDEF1:
        d.boneIndex[0] = ReadIndex(r, bi);
        d.weight[0] = 1.0f;
        d.percent[0] = 100;
        break;
      case kDeformBDEF2:
      case kDeformSDEF:
        d.boneIndex[0] = ReadIndex(r, bi);
        d.boneIndex[1] = ReadIndex(r, bi);
        d.weight[0] = ReadFloat(r);
        // Only the first weight is stored in the file. For example, 0.3 gives 0.7 for the second
        // bone and percents of 30 and 70.
        d.weight[1] = 1.0f - d.weight[0];
        d.percent[0] = WeightPercent(d.weight[0]);
        d.percent[1] = WeightPercent(d.weight[1]);
        if (type == kDeformSDEF) {
          float raw[3];
          ReadRawVec3(r, raw);
          // The three SDEF points are read raw and flipped on Z into the deform record, matching
          // the conversion of positions.
          FlipPointZ(raw, d.sdefC);
          ReadRawVec3(r, raw);
          FlipPointZ(raw, d.sdefR0);
          ReadRawVec3(r, raw);
          FlipPointZ(raw, d.sdefR1);
        }
        break;
      default: {  // BDEF4, QDEF
        for (int k = 0; k < 4; ++k) d.boneIndex[k] = ReadIndex(r, bi);
        for (int k = 0; k < 4; ++k) d.weight[k] = ReadFloat(r);
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
          // The sum only counts slots with a bone index of at least 0 and a positive weight.
          if (d.boneIndex[k] >= 0 && d.weight[k] > 0.0f) sum += d.weight[k];
        }
        // Weights summing within kZeroThreshold of 1, or to zero, are kept as read. Otherwise all
        // four are divided, including slots left out of the sum. For example, 0.5, 0.3, 0.4 and 0
        // give a sum of 1.2, which yields about 0.417, 0.25, 0.333 and 0.
        if (sum > 0.0f && std::fabs(sum - 1.0f) > kZeroThreshold) {
          for (int k = 0; k < 4; ++k) d.weight[k] /= sum;
        }
        for (int k = 0; k < 4; ++k) d.percent[k] = WeightPercent(d.weight[k]);
        break;
      }
    }
    d.edgeScale = ReadFloat(r);
    // Any edge scale at or below the threshold, negatives included, marks the vertex as having no
    // edge.
    d.noEdge = d.edgeScale <= kZeroThreshold ? 1 : 0;
    model.deforms[i] = d;
  }
  if (r.failed) return UnknownFormat();
  return true;
}

bool ReadIndices(PMXModel& model, ModelReader& r) {
  ConsolePrint("[VertexIndices]");
  uint32_t count = 0;
  if (!ReadUInt32(r, count)) return ClearAndFail(model);
  ConsolePrint("numVertexIndex %d", static_cast<int32_t>(count));
  const uint8_t size = model.vertexIndexSize;
  // The size is both the record stride and the decode width below, so only these three widths can
  // be handled.
  if (size != 1 && size != 2 && size != 4) {
    ConsolePrint("Error: PMXImporter: Unsupported vertexIndexSize %d", size);
    return false;
  }
  // The whole index block is taken as one run of count times size bytes, and null means it is not
  // all there.
  const uint8_t* p = ReadRecords(r, count, size);
  if (!p || !model.indices.Resize(count)) return ClearAndFail(model);
  model.numIndex = count;
  uint32_t* out = model.indices.data;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* q = p + static_cast<size_t>(i) * size;
    // Indices are assembled little-endian. For example, the bytes 0x34 0x12 give 0x1234.
    if (size == 1) out[i] = q[0];
    else if (size == 2) out[i] = static_cast<uint32_t>(q[0] | (q[1] << 8));
    else out[i] = static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) |
                  (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[3]) << 24);
  }
  // Swapping the first two indices of each triangle reverses its winding to go with the Z flip.
  // For example, (0,1,2) becomes (1,0,2). One or two trailing indices that do not make a triangle
  // are left unchanged.
  for (uint32_t i = 0; i + 2 < count; i += 3) std::swap(out[i], out[i + 1]);
  if (!MakeIndicesSafe(model, "Warning: PMXImporter: Index(%d) is overflow.")) return ClearAndFail(model);
  return true;
}

bool ReadTextures(PMXModel& model, ModelReader& r) {
  ConsolePrint("[Textures]");
  uint32_t count = 0;
  if (!ReadUInt32(r, count)) return ClearAndFail(model);
  ConsolePrint("numTexture %d", static_cast<int32_t>(count));
  // Four bytes per texture is the smallest possible path record.
  if (!CountFits(r, count, 4)) return UnknownFormat();
  for (uint32_t i = 0; i < count && !r.failed; ++i) {
    WideString texturePath = ReadText(r, model.textEncoding);
    if (r.failed) break;
    ConsolePrintW(u"    %s", texturePath.c_str());
    // Paths are registered in file order. Materials later resolve their texture indices through
    // the same loader.
    model.textureLoader->GetOrCreate(model.folder, texturePath);
  }
  if (r.failed) return UnknownFormat();
  // The default toons are added only after every file texture is registered.
  model.AddDefaultToons();
  return true;
}

bool ReadMaterials(PMXModel& model, ModelReader& r) {
  ConsolePrint("[Materials]");
  uint32_t count = 0;
  if (!ReadUInt32(r, count)) return ClearAndFail(model);
  ConsolePrint("numMaterial %d", static_cast<int32_t>(count));
  // Gives a lower bound per material: 83 fixed bytes plus two texture indices.
  if (!CountFits(r, count, 83 + 2ull * IndexBytes(model.textureIndexSize))) return UnknownFormat();
  if (count && !model.materials.Reserve(count)) return UnknownFormat();
  // All materials are created before any is read, and each one keeps a pointer back to the model
  // for its index widths and texture loader.
  for (uint32_t i = 0; i < count; ++i) model.materials.PushBack(std::make_shared<PMXMaterial>(&model));
  for (uint32_t i = 0; i < count; ++i) {
    if (!model.materials[i]->ReadPMX(static_cast<int32_t>(i), r)) return false;
  }
  if (r.failed) return UnknownFormat();
  // Runs only once every material has its numIndex.
  ClampMaterialRanges(model);
  return true;
}

bool SortsBefore(const PMXBone& a, const PMXBone& b) {
  // Bones without the after-physics flag sort first.
  bool pa = (a.flags & kBoneAfterPhysics) != 0, pb = (b.flags & kBoneAfterPhysics) != 0;
  if (pa != pb) return !pa;
  // Layers are compared as unsigned, so a negative layer such as -1 becomes 4294967295 and sorts
  // after every non-negative layer.
  uint32_t la = static_cast<uint32_t>(a.transformLayerID), lb = static_cast<uint32_t>(b.transformLayerID);
  if (la != lb) return la < lb;
  // Ties fall back to file index, so no two bones compare equal.
  return a.index < b.index;
}

// False once the mapping passes `ceiling` (its line printed).
bool PostProcessBones(PMXModel& model, const XMLConfig& config, const CpuCeiling& ceiling) {
  // These steps run before the sort, so the sorted copy and the IK list see the cleaned parent and
  // deform links.
  DropMissingDeformBones(model);
  BreakParentLoops(model);

  // The keys are unique (file index last), so an ordinary sort gives the
  // order of the pairwise exchange sort.
  model.sortedBones = model.bones;
  // The sorted list copies only the handles, so both lists share the same bone objects.
  std::sort(model.sortedBones.begin(), model.sortedBones.end(),
            [](const SharedHandle<PMXBone>& a, const SharedHandle<PMXBone>& b) { return SortsBefore(*a, *b); });

  // IK entries are collected in the sorted order, not in file order.
  for (auto& bone : model.sortedBones) {
    if (bone->ik) model.ikList.PushBack(bone->ik);
  }

  return FinishBones(model, config, ceiling);
}

bool ReadBones(PMXModel& model, const XMLConfig& config, ModelReader& r, const CpuCeiling& ceiling) {
  ConsolePrint("[Bones]");
  uint32_t count = 0;
  if (!ReadUInt32(r, count)) return ClearAndFail(model);
  ConsolePrint("numBone %d", static_cast<int32_t>(count));
  // Gives the minimal bone record, so the count check happens before any bone is created.
  if (!CountFits(r, count, 26 + 2ull * IndexBytes(model.boneIndexSize))) return UnknownFormat();
  if (count && !model.bones.Reserve(count)) return UnknownFormat();
  // The meter checks the model against the ceiling after every bone is made and after every bone
  // is read, so an oversized model stops early.
  BoneSectionMeter meter(model, ceiling, r);
  for (uint32_t i = 0; i < count; ++i) {
    model.bones.PushBack(std::make_shared<PMXBone>(&model));
    if (!meter.Made()) return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Every bone already exists at this point, so parent, tail, inherit and IK indices that point
    // forward get the same handle that is filled in later.
    if (!model.bones[i]->ReadPMX(static_cast<int32_t>(i), r) || !meter.Read()) return false;
  }
  if (!PostProcessBones(model, config, ceiling)) {
    // Marks the stop as a ceiling refusal, which PMXImporter::ReadPMX reports as Stopped rather
    // than NotRead.
    r.stopped = true;
    return false;
  }
  // A failed read is only turned into the format error after post-processing has run on what was
  // read.
  if (r.failed) return UnknownFormat();
  return true;
}

// Count of an optional-looking section: readable only while the flag is
// clear and four bytes remain; otherwise the model is cleared.
bool ReadSectionCount(PMXModel& model, ModelReader& r, uint32_t& count) {
  // A failure left by an earlier section also lands here, and is not hidden by a count read from
  // leftover bytes.
  if (r.failed || RemainingBytes(r) < 4) {
    r.failed = true;
    return false;
  }
  return ReadUInt32(r, count);
}

bool ReadMorphs(PMXModel& model, ModelReader& r) {
  ConsolePrint("[Morphs]");
  uint32_t count = 0;
  if (!ReadSectionCount(model, r, count)) return ClearAndFail(model);
  ConsolePrint("numMorph %d", static_cast<int32_t>(count));
  if (!CountFits(r, count, 14)) return UnknownFormat();
  if (count && !model.morphs.Reserve(count)) return UnknownFormat();
  for (uint32_t i = 0; i < count; ++i) model.morphs.PushBack(std::make_shared<PMXMorph>(&model));
  // Each morph's result is not used. The loop relies on r.failed, so morphs that only drop
  // out-of-range offsets still count as read.
  for (uint32_t i = 0; i < count && !r.failed; ++i) model.morphs[i]->ReadPMX(static_cast<int32_t>(i), r);
  if (r.failed) return UnknownFormat();
  return true;
}

bool ReadDisplayFrames(PMXModel& model, ModelReader& r) {
  ConsolePrint("[DisplayFrames]");
  uint32_t count = 0;
  if (!ReadSectionCount(model, r, count)) return ClearAndFail(model);
  ConsolePrint("numDisplayFrame %d", static_cast<int32_t>(count));
  if (!CountFits(r, count, 13)) return UnknownFormat();
  if (count && !model.displayFrames.Reserve(count)) return UnknownFormat();
  for (uint32_t i = 0; i < count; ++i) model.displayFrames.PushBack(std::make_shared<PMXDisplayFrame>(&model));
  for (uint32_t i = 0; i < count && !r.failed; ++i) {
    // As with morphs, only r.failed ends the loop.
    PMXDisplayFrame::ReadPMX(r, *model.displayFrames[i], static_cast<int32_t>(i));
  }
  if (r.failed) return UnknownFormat();
  return true;
}

bool ReadRigidBodies(PMXModel& model, const XMLConfig& config, ModelReader& r) {
  ConsolePrint("[RigidBodies]");
  uint32_t count = 0;
  if (!ReadSectionCount(model, r, count)) return ClearAndFail(model);
  ConsolePrint("numRigidBody %d", static_cast<int32_t>(count));
  // Gives the minimal rigid-body record, with one bone index.
  if (!CountFits(r, count, 69 + IndexBytes(model.boneIndexSize))) return UnknownFormat();
  if (count && !model.rigidBodies.Reserve(count)) return UnknownFormat();
  for (uint32_t i = 0; i < count; ++i) model.rigidBodies.PushBack(std::make_shared<PMXRigidBody>(&model));
  for (uint32_t i = 0; i < count; ++i) {
    // A body that fails to read or to be created fails the whole section without printing the
    // format error.
    if (!PMXRigidBody::ReadPMX(r, *model.rigidBodies[i], static_cast<int32_t>(i), config)) return false;
  }
  // Built, not in the world: they enter once the driver's checks of the run
  // have passed (PMXModel::EnterPhysicsWorld). Entering makes Bullet's pairs
  // and walks its box tree, which for some models takes gigabytes or
  // minutes that a refused run should never spend.
  return true;
}

bool ReadJoints(PMXModel& model, ModelReader& r) {
  ConsolePrint("[Joints]");
  uint32_t count = 0;
  if (!ReadSectionCount(model, r, count)) return ClearAndFail(model);
  ConsolePrint("numJoint %d", static_cast<int32_t>(count));
  // Gives the minimal joint record, with two rigid-body indices.
  if (!CountFits(r, count, 105 + 2ull * IndexBytes(model.rigidBodyIndexSize))) return UnknownFormat();
  if (count && !model.joints.Reserve(count)) return UnknownFormat();
  for (uint32_t i = 0; i < count; ++i) model.joints.PushBack(std::make_shared<PMXJoint>(&model));
  for (uint32_t i = 0; i < count; ++i) {
    // Joints are read last, so both of their body indices can be checked against the full
    // rigid-body list.
    if (!PMXJoint::ReadPMX(r, *model.joints[i], static_cast<int32_t>(i))) return false;
  }
  return true;
}

// The records of a PMX file, read by `r`; false when they could not be, or
// once the bones' mapping passes `ceiling` (r.stopped).
bool ReadPMXRecords(PMXModel& model, const XMLConfig& config, ModelReader& r, const CpuCeiling& ceiling) {
  // Header.
  if (RemainingBytes(r) < 8) return UnknownFormat();
  // The 8-byte check covers the magic and the version float, so the magic read cannot fall short.
  const uint8_t* magic = ReadBytes(r, 4);
  if (!magic || std::memcmp(magic, "PMX ", 4) != 0) {
    // The four bytes that were found are printed to show what the buffer holds.
    if (magic) ConsolePrint("PMXImporter: Invalid magic. %c%c%c%c", magic[0], magic[1], magic[2], magic[3]);
    return false;
  }
  model.fileVersion = ReadFloat(r);
  model.fileType = kFileTypePMX;
  // The header size is a byte count that the next read takes whole.
  uint8_t headerSize = ReadUInt8(r);
  if (r.failed) return UnknownFormat();
  const uint8_t* header = ReadBytes(r, headerSize);
  if (!header) return UnknownFormat();
  uint8_t* fields[8] = {&model.textEncoding,      &model.additionalUVCount, &model.vertexIndexSize,
                        &model.textureIndexSize,  &model.materialIndexSize, &model.boneIndexSize,
                        &model.morphIndexSize,    &model.rigidBodyIndexSize};
  // Only the first eight header bytes are used. For example, a 10-byte header has its last two
  // bytes skipped, and a header shorter than 8 leaves the remaining fields as they were.
  for (uint32_t i = 0; i < 8 && i < headerSize; ++i) *fields[i] = header[i];
  // The model has four additional-UV arrays; a larger count is no PMX layout.
  if (model.additionalUVCount > 4) return UnknownFormat();

  // All four texts use the encoding just read from the header, and one failure check covers them
  // together.
  model.SetModelNameJp(ReadText(r, model.textEncoding));
  model.SetModelNameEn(ReadText(r, model.textEncoding));
  model.SetCommentJp(ReadText(r, model.textEncoding));
  model.SetCommentEn(ReadText(r, model.textEncoding));
  if (r.failed) return UnknownFormat();

  // Each section returns false on its own failure and has already printed why, so nothing more is
  // printed here.
  if (!ReadVertices(model, r)) return false;
  if (!ReadIndices(model, r)) return false;
  if (!ReadTextures(model, r)) return false;
  if (!ReadMaterials(model, r)) return false;
  if (!ReadBones(model, config, r, ceiling)) return false;
  if (!ReadMorphs(model, r)) return false;
  if (!ReadDisplayFrames(model, r)) return false;
  if (!ReadRigidBodies(model, config, r)) return false;
  if (!ReadJoints(model, r)) return false;

  // The model's texture list is taken from the loader only after every section has read
  // successfully.
  model.textures = model.textureLoader->textures;
  return true;
}

}  // namespace

ModelLoad PMXImporter::ReadPMX(PMXModel& model, const XMLConfig& config, FileBuffer& file, const CpuCeiling& ceiling) {
  ModelReader r(file);
  // r.stopped separates a refusal at the ceiling from a malformed or truncated file.
  if (!ReadPMXRecords(model, config, r, ceiling)) return r.stopped ? ModelLoad::Stopped : ModelLoad::NotRead;
  return FinishRead(model, config, r.scrubbed);
}

bool PMXMaterial::ReadPMX(int32_t materialIndex, ModelReader& r) {
  Reset();
  index = materialIndex;
  const uint8_t encoding = model->textEncoding;
  const uint8_t ti = model->textureIndexSize;
  nameJp = ReadText(r, encoding);
  nameEn = ReadText(r, encoding);
  // One scrub site, naming this material, covers all of its colour reads.
  const ScrubSite colour{ScrubKind::eMaterialColour, static_cast<uint32_t>(index), &nameJp};
  diffuse = ReadVec4(r, colour);
  specular = ReadVec3(r, colour);
  shiness = ReadFloat(r);
  ambient = ReadVec3(r, colour);
  // Only RGB is averaged. For example, a diffuse x of 0.8 and an ambient x of 0.4 give 0.6.
  mixedColor = MakeVec4((diffuse.x + ambient.x) * 0.5f, (diffuse.y + ambient.y) * 0.5f,
                        (diffuse.z + ambient.z) * 0.5f);
  uint8_t drawFlags = ReadUInt8(r);
  // flags keeps the whole byte, including bits above the five unpacked here.
  flags = drawFlags;
  isDrawBothFaces = (drawFlags >> 0) & 1;
  isDrawGroundShadow = (drawFlags >> 1) & 1;
  isDrawSelfShadowMap = (drawFlags >> 2) & 1;
  isDrawSelfShadow = (drawFlags >> 3) & 1;
  isDrawEdge = (drawFlags >> 4) & 1;
  edgeColor = ReadVec4(r, colour);
  edgeSize = ReadFloat(r);
  textureID = ReadIndex(r, ti);
  additionalTextureID = ReadIndex(r, ti);
  // The texture IDs are kept even without a loader, and only the lookups are skipped.
  if (model->textureLoader) {
    texture = model->textureLoader->Get(textureID);
    sphereTexture = model->textureLoader->Get(additionalTextureID);
  }
  sphereMode = ReadUInt8(r);
  uint8_t sharedToon = ReadUInt8(r);
  if (sharedToon) {
    uint8_t number = ReadUInt8(r);
    // Shared toon n maps to toonID n+1 and toonTextures[n+1]. For example, 255 wraps toonID to 0,
    // and its lookup index of 256 is still checked in 32-bit arithmetic, so it sets no texture.
    toonID = static_cast<uint8_t>(number + 1);
    if (static_cast<uint32_t>(number) + 1 < model->toonTextures.count) toonTexture = model->toonTextures[number + 1u];
  } else {
    toonTextureID = ReadIndex(r, ti);
    if (model->textureLoader) toonTexture = model->textureLoader->Get(toonTextureID);
    // toonID 0 marks a toon taken from the model's own textures.
    toonID = 0;
  }
  memo = ReadText(r, encoding);
  numIndex = ReadInt32(r);
  if (!r.failed) ConsolePrintW(u"   %d:%s - numIndex %d", index, nameJp.c_str(), numIndex);
  return !r.failed;
}

bool PMXBone::ReadPMX(int32_t boneIndex, ModelReader& r) {
  Reset();
  index = boneIndex;
  const uint8_t encoding = model->textEncoding;
  const uint8_t bi = model->boneIndexSize;
  // This is the allocated count, not the number of bones read so far, so indices pointing at later
  // bones are accepted.
  const uint32_t boneCount = model->bones.count;
  SetName(ReadText(r, encoding));
  nameEn = ReadText(r, encoding);
  const uint32_t at = static_cast<uint32_t>(index);
  origin = ConvertVectorZ(ReadVec3(r, {ScrubKind::eBonePosition, at, &nameJp}));

  int32_t parent = ReadIndex(r, bi);
  // A parent out of range, including -1, is recorded as -1 and attached to the model's root bone
  // when there is one.
  if (InRange(parent, boneCount)) {
    originalParentBoneID = parent;
    parentBone = model->bones[static_cast<uint32_t>(parent)];
  } else {
    originalParentBoneID = -1;
    if (model->rootBone) {
      parentBone = model->rootBone;
      parentedToRoot = 1;
    }
  }
  transformLayerID = ReadInt32(r);
  // The flag bits decide which optional fields follow, so the reads below must keep this order.
  flags = ReadUInt16(r);

  if (flags & kBoneTailIsBone) {
    // An out-of-range tail index is dropped without a warning.
    int32_t tail = ReadIndex(r, bi);
    if (InRange(tail, boneCount)) {
      destinationBoneID = tail;
      destinationBone = model->bones[static_cast<uint32_t>(tail)];
    }
  } else {
    destinationOrigin = ConvertVectorZ(ReadVec3(r, {ScrubKind::eBoneTailOffset, at, &nameJp}));
  }

  if (flags & (kBoneInheritRotation | kBoneInheritTranslation)) {
    int32_t inherit = ReadIndex(r, bi);
    // The weight is read whatever the index is, so the stream stays aligned.
    inherenceWeight = ReadFloat(r);
    if (InRange(inherit, boneCount)) {
      inherenceParentBoneID = inherit;
      inherenceParentBone = model->bones[static_cast<uint32_t>(inherit)];
    } else if (!r.failed) {
      ConsolePrintW(u"Warning: Bone(%s) is nothing inherenceParentBoneID(%d).", nameJp.c_str(), inherit);
    }
  }
  const ScrubSite axis{ScrubKind::eBoneAxis, at, &nameJp};
  if (flags & kBoneFixedAxis) fixedAxis = ConvertVectorZ(ReadVec3(r, axis));
  if (flags & kBoneLocalAxes) {
    localAxisX = ConvertVectorZ(ReadVec3(r, axis));
    localAxisZ = ConvertVectorZ(ReadVec3(r, axis));
  }
  if (flags & kBoneExternalParent) externalID = ReadInt32(r);
  if (flags & kBoneIK) {
    ik = std::make_shared<PMXIK>(model);
    SharedHandle<PMXBone> self;
    // The IK's own bone has to be the same shared handle stored in the model. It is found by
    // checking that slot index really holds this object, and otherwise stays empty.
    if (InRange(index, boneCount) && model->bones[static_cast<uint32_t>(index)].get() == this) {
      self = model->bones[static_cast<uint32_t>(index)];
    }
    // A failed IK read ends this bone's read at once.
    if (!ik->ReadPMX(self, r)) return false;
  }
  // The current position starts at the rest origin.
  currentPosition = origin;
  if (!r.failed) ConsolePrintW(u"   %d:%s", index, nameJp.c_str());
  return !r.failed;
}

bool PMXIK::ReadPMX(const SharedHandle<PMXBone>& ownBone, ModelReader& r) {
  const uint8_t bi = model->boneIndexSize;
  const uint32_t boneCount = model->bones.count;
  // ownBone may be empty, and the scrub site and chain marking below both check for that.
  bone = ownBone;
  int32_t targetIndex = ReadIndex(r, bi);
  if (InRange(targetIndex, boneCount)) {
    target = model->bones[static_cast<uint32_t>(targetIndex)];
  } else if (!r.failed) {
    ConsolePrint("Warning: IK is nothing targetBoneID(%d).", targetIndex);
  }
  iteration = ReadInt32(r);
  constraintAngle = ReadFloat(r);
  int32_t linkCount = ReadInt32(r);
  // Link records are at least a flag byte and one bone index each.
  if (r.failed || !CountFits(r, linkCount, 1 + IndexBytes(bi))) return false;
  if (linkCount && !ikLinkList.Resize(static_cast<uint32_t>(linkCount))) {
    r.failed = true;
    return false;
  }
  for (int32_t i = 0; i < linkCount && !r.failed; ++i) {
    PMXIKLink& link = ikLinkList[static_cast<uint32_t>(i)];
    int32_t linkIndex = ReadIndex(r, bi);
    if (InRange(linkIndex, boneCount)) {
      link.bone = model->bones[static_cast<uint32_t>(linkIndex)];
    } else if (!r.failed) {
      ConsolePrint("Warning: IKLink nothing boneID(%d).", linkIndex);
    }
    link.hasAngularLimit = ReadUInt8(r) != 0 ? 1 : 0;
    if (link.hasAngularLimit) {
      // Named by the IK bone, as LimitModelValues names IK values.
      const ScrubSite limit{ScrubKind::eIKLinkLimit, bone ? static_cast<uint32_t>(bone->index) : 0u,
                            bone ? &bone->nameJp : nullptr};
      // The limits are read as stored, then converted as a pair once both are known.
      link.lowerLimit = ReadVec3(r, limit);
      link.upperLimit = ReadVec3(r, limit);
      ConvertRotationLimitRange(link.lowerLimit, link.upperLimit);
    }
  }
  // Bones are marked only after the loop, so only links that resolved are flagged.
  if (bone) bone->inIKChain = 1;
  if (target) target->inIKChain = 1;
  for (auto& link : ikLinkList) {
    if (link.bone) link.bone->inIKChain = 1;
  }
  return !r.failed;
}

bool PMXMorph::ReadPMX(int32_t morphIndex, ModelReader& r) {
  Reset();
  index = morphIndex;
  const uint8_t encoding = model->textEncoding;
  nameJp = ReadText(r, encoding);
  nameEn = ReadText(r, encoding);
  morphCategory = ReadUInt8(r);
  morphType = ReadUInt8(r);
  int32_t count = ReadInt32(r);
  // Stops before the type is used to size anything.
  if (r.failed) return false;
  const uint32_t at = static_cast<uint32_t>(index);

  const uint32_t vi = IndexBytes(model->vertexIndexSize);
  uint64_t each = 0;
  // Gives the minimal bytes per offset for each type, for the count check below. Types not named
  // here take the default size.
  switch (morphType) {
    case kMorphGroup: each = IndexBytes(model->morphIndexSize) + 4; break;
    case kMorphVertex: each = vi + 12; break;
    case kMorphBone: each = IndexBytes(model->boneIndexSize) + 28; break;
    case kMorphMaterial: each = IndexBytes(model->materialIndexSize) + 113; break;
    default: each = vi + 16; break;
  }
  if (morphType <= kMorphMaterial) {
    if (!CountFits(r, count, each)) return false;
    uint32_t n = static_cast<uint32_t>(count);
    if (n && !indexList.Reserve(n)) {
      r.failed = true;
      return false;
    }
    // Offsets naming an element the model lacks are dropped, so that
    // applying the morph stays inside the model's tables.
    const uint32_t numVertex = model->numVertex, numBone = model->bones.count;
    const uint32_t numMorph = model->morphs.count, numMaterial = model->materials.count;
    for (uint32_t i = 0; i < n && !r.failed; ++i) {
      switch (morphType) {
        case kMorphGroup: {
          int32_t target = ReadIndex(r, model->morphIndexSize);
          float w = ReadFloat(r);
          // Every value is read before the range check, so a dropped entry still consumes its
          // bytes.
          if (r.failed || !InRange(target, numMorph)) continue;
          indexList.PushBack(target);
          weightList.PushBack(w);
          break;
        }
        case kMorphVertex: {
          int32_t v = ReadIndex(r, model->vertexIndexSize);
          Vec4 offset = ConvertVectorZ(ReadVec3(r, {ScrubKind::eVertexMorphOffset, at, &nameJp}));
          if (r.failed || !InRange(v, numVertex)) continue;
          indexList.PushBack(v);
          offsetList.PushBack(offset);
          break;
        }
        case kMorphBone: {
          int32_t b = ReadIndex(r, model->boneIndexSize);
          const ScrubSite offset{ScrubKind::eBoneMorphOffset, at, &nameJp};
          Vec4 translation = ConvertVectorZ(ReadVec3(r, offset));
          // The rotation is flipped on X and Y, while the translation is flipped on Z.
          Vec4 rotation = FlipQuaternionXY(ReadQuaternion(r, offset));
          if (r.failed || !InRange(b, numBone)) continue;
          indexList.PushBack(b);
          offsetList.PushBack(translation);
          rotationList.PushBack(rotation);
          break;
        }
        case kMorphMaterial: {
          int32_t m = ReadIndex(r, model->materialIndexSize);
          PMXMaterialMorphOffset o;
          o.operation = ReadUInt8(r);
          const ScrubSite value{ScrubKind::eMaterialMorphValue, at, &nameJp};
          o.diffuse = ReadVec4(r, value);
          o.specular = ReadVec3(r, value);
          o.shiness = ReadFloat(r);
          o.ambient = ReadVec3(r, value);
          o.edgeColor = ReadVec4(r, value);
          o.edgeSize = ReadFloat(r);
          o.textureTint = ReadVec4(r, value);
          o.sphereTint = ReadVec4(r, value);
          o.toonTint = ReadVec4(r, value);
          // -1 stands for every material.
          if (r.failed || (m != -1 && !InRange(m, numMaterial))) continue;
          indexList.PushBack(m);
          materialOffsetList.PushBack(o);
          break;
        }
        default: {  // UV and additional UV
          int32_t v = ReadIndex(r, model->vertexIndexSize);
          // UV offsets are stored without handedness conversion.
          Vec4 offset = ReadVec4(r, {ScrubKind::eUVMorphOffset, at, &nameJp});
          if (r.failed || !InRange(v, numVertex)) continue;
          indexList.PushBack(v);
          uvOffsetList.PushBack(offset);
          break;
        }
      }
    }
  }
  if (!r.failed) ConsolePrintW(u"   %d:%s morphType:%d", index, nameJp.c_str(), morphType);
  return !r.failed;
}

bool PMXDisplayFrame::ReadPMX(ModelReader& r, PMXDisplayFrame& frame, int32_t frameIndex) {
  frame.Reset();
  frame.index = frameIndex;
  PMXModel* model = frame.model;
  const uint8_t encoding = model->textEncoding;
  frame.nameJp = ReadText(r, encoding);
  frame.nameEn = ReadText(r, encoding);
  frame.isSpecial = ReadUInt8(r) != 0 ? 1 : 0;
  int32_t count = ReadInt32(r);
  // The item type is unknown until it is read, so the smaller index width gives the lower bound.
  // For example, a 2-byte bone index and a 1-byte morph index give 2 bytes per item.
  uint32_t smallest = std::min(IndexBytes(model->boneIndexSize), IndexBytes(model->morphIndexSize));
  if (r.failed || !CountFits(r, count, 1 + smallest)) return false;
  uint32_t n = static_cast<uint32_t>(count);
  if (n && !frame.itemList.Reserve(n)) {
    r.failed = true;
    return false;
  }
  for (uint32_t i = 0; i < n && !r.failed; ++i) {
    uint8_t type = ReadUInt8(r);
    // Any type other than bone (0) or morph (1) ends this frame's read.
    if (type != 0 && type != 1) return false;
    int32_t item = ReadIndex(r, type == 0 ? model->boneIndexSize : model->morphIndexSize);
    // Items naming a bone or morph the model lacks are dropped.
    uint32_t limit = type == 0 ? model->bones.count : model->morphs.count;
    if (r.failed || !InRange(item, limit)) continue;
    PMXDisplayFrameItem entry;
    entry.type = type;
    entry.index = item;
    frame.itemList.PushBack(entry);
  }
  if (!r.failed) ConsolePrintW(u"   %d:%s", frame.index, frame.nameJp.c_str());
  return !r.failed;
}

bool PMXRigidBody::ReadPMX(ModelReader& r, PMXRigidBody& body, int32_t bodyIndex, const XMLConfig& config) {
  body.Reset();
  body.index = bodyIndex;
  PMXModel* model = body.model;
  const uint8_t encoding = model->textEncoding;
  body.nameJp = ReadText(r, encoding);
  body.nameEn = ReadText(r, encoding);
  body.boneID = ReadIndex(r, model->boneIndexSize);
  body.collisionGroupID = ReadUInt8(r);
  body.collisionMask = ReadUInt16(r);
  body.shapeType = ReadUInt8(r);
  float raw[3];
  ReadRawVec3(r, raw);
  // The size is taken raw, with no handedness conversion.
  body.size = MakeVec4(raw[0], raw[1], raw[2]);
  ReadRigidBodyPhysics(r, body);
  if (r.failed) return false;
  // The scaled size starts equal to the size as read.
  body.scaledSize = body.size;
  body.LinkBone(config);
  if (body.bone) {
    const Vec4& o = body.bone->origin;
    // The position becomes relative to the linked bone's origin. For example, a body at (0,10,0)
    // with a bone origin of (0,8,0) gives (0,2,0).
    body.position = MakeVec4(body.position.x - o.x, body.position.y - o.y, body.position.z - o.z);
  }
  // The local transform is built only after the position has been made relative.
  body.ComputeLocalTransform();
  if (r.failed) return false;
  return body.CreateBody();
}

bool PMXJoint::ReadPMX(ModelReader& r, PMXJoint& joint, int32_t jointIndex) {
  joint.Reset();
  joint.index = jointIndex;
  PMXModel* model = joint.model;
  const uint8_t encoding = model->textEncoding;
  joint.nameJp = ReadText(r, encoding);
  joint.nameEn = ReadText(r, encoding);
  joint.jointType = ReadUInt8(r);
  joint.targetRigidBodyIDA = ReadIndex(r, model->rigidBodyIndexSize);
  joint.targetRigidBodyIDB = ReadIndex(r, model->rigidBodyIndexSize);
  const uint32_t bodyCount = model->rigidBodies.count;
  // An out-of-range ID is kept as read, but its body handle is left empty.
  if (InRange(joint.targetRigidBodyIDA, bodyCount)) {
    joint.rigidBodyA = model->rigidBodies[static_cast<uint32_t>(joint.targetRigidBodyIDA)];
  }
  if (InRange(joint.targetRigidBodyIDB, bodyCount)) {
    joint.rigidBodyB = model->rigidBodies[static_cast<uint32_t>(joint.targetRigidBodyIDB)];
  }
  ReadJointFrameAndLimits(r, joint);
  // A truncated joint fails the read like every other record.
  if (r.failed) return false;
  ConsolePrintW(u"   %d:%s", joint.index, joint.nameJp.c_str());
  // The joint's result is whether its constraint could be created.
  return joint.CreateConstraint();
}

}  // namespace VELDRUN
