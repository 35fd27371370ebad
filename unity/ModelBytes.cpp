/*
 * Writes the model's data into an "MDL1" container. `WriteModelHeader` goes first and is shared
 * with the extra file. Then come chunks in this fixed order: materials, bones with the extra bones
 * appended, IKs, morphs, display frames, rigid bodies and joints. A chunk's first record fixes its
 * stride, so every record in a chunk must push the same number of fixed ints, floats and bytes,
 * and anything of varying length goes to the variable pools. Each list entry is read through
 * `OrEmpty`, and positions and rotations pass through the side-file conversion helpers before they
 * are written.
 */
#include "unity/ModelBytes.h"

#include <algorithm>

#include "core/Paths.h"
#include "core/PoseMath.h"
#include "core/TextConvert.h"
#include "mmd/model/RecordHandedness.h"
#include "unity/SideFileValues.h"

namespace VELDRUN {

// Entries come in the order root, char, left thumb, right thumb, for those bones that exist. The
// root bone is included only when its index is negative. The flags are written as they stand into
// the record's first int.
std::vector<ExtraBoneEntry> CollectExtraBones(const PMXModel& model) {
  std::vector<ExtraBoneEntry> extras;
  if (model.rootBone && model.rootBone->index < 0) extras.push_back({model.rootBone.get(), 0x80000000u, 1});
  if (model.charBone) extras.push_back({model.charBone.get(), 0xC0000000u, 1});
  if (model.leftThumbBone) extras.push_back({model.leftThumbBone.get(), 0x08000000u, 0});
  if (model.rightThumbBone) extras.push_back({model.rightThumbBone.get(), 0x88000000u, 0});
  return extras;
}

// This adds five ints and three floats. Record pools are still empty when `StorePreRecordSizes`
// runs here, so it must run before any chunk opens.
void WriteModelHeader(BytesFileWriter& writer, const PMXModel& model, const XMLConfig& config) {
  writer.PushHeaderInt(model.fileType);
  writer.PushHeaderInt(0);
  writer.PushHeaderInt(0);
  writer.PushHeaderInt(static_cast<int32_t>(model.numVertex));
  writer.PushHeaderInt(static_cast<int32_t>(model.numIndex));
  writer.PushHeaderFloat(model.fileVersion);
  writer.PushHeaderFloat(static_cast<float>(config.globalSettings.vertexScale));
  writer.PushHeaderFloat(static_cast<float>(config.globalSettings.importScale));
  writer.StorePreRecordSizes();
}

// All three components are scaled, x is negated and w is 0. For v=(1,2,3) and s=0.5 the result is
// (-0.5,1,1.5,0).
Vec4 ScaleFlipPosition(const Vec4& v, float s) { return MakeVec4(-(s * v.x), s * v.y, s * v.z, 0.0f); }

namespace {

// The wide name is converted to UTF-8, then de-duplicated by `AddString`.
int32_t Name(BytesFileWriter& writer, const WideString& text) { return writer.AddString(WideToUtf8(text)); }

// Ints 4-11 and the origin, common to file bones and extra bones.
void WriteBoneCommon(BytesFileWriter& writer, const PMXBone& bone) {
  writer.PushInt(Name(writer, bone.nameJp));
  writer.PushInt(Name(writer, bone.nameEn));
  writer.PushInt(writer.AddString(bone.skeletonName));
  writer.PushInt(bone.parentBoneID);
  // `sortedBoneID` fills two consecutive slots.
  writer.PushInt(bone.sortedBoneID);
  writer.PushInt(bone.sortedBoneID);
  writer.PushInt(bone.originalParentBoneID);
  writer.PushInt(bone.originalSortedBoneID);
}

// Each record has 14 fixed ints with the placeholders and 18 floats.
void WriteMaterials(BytesFileWriter& writer, const PMXModel& model) {
  writer.BeginChunk("MATR");
  for (uint32_t i = 0; i < model.materials.count; ++i) {
    const PMXMaterial& m = OrEmpty(model.materials[i]);
    writer.BeginRecord();
    writer.PushInt(0);
    writer.PushInt(Name(writer, m.nameJp));
    writer.PushInt(Name(writer, m.nameEn));
    // The material's position in the list is stored as a text in the string table.
    writer.PushInt(writer.AddString(IntToString(static_cast<int32_t>(i))));
    writer.PushInt(m.flags);
    writer.PushInt(m.sphereMode);
    writer.PushInt(m.toonID);
    writer.PushInt(m.textureID);
    writer.PushInt(m.additionalTextureID);
    writer.PushInt(m.toonTextureID);
    writer.PushInt(m.numIndex);
    writer.PushVec4(m.diffuse);
    writer.PushVec3(m.specular);
    writer.PushFloat(m.shiness);
    writer.PushVec3(m.ambient);
    writer.PushVec4(m.edgeColor);
    writer.PushFloat(m.edgeSize);
    writer.EndRecord();
  }
}

// PMD records carry three type-specific ints and PMX records carry four, so the stride differs by
// file type but is the same within a file. `WriteExtraBoneRecord` pushes the same counts in each
// branch, so the extra bones can share this chunk.
void WriteBones(BytesFileWriter& writer, const PMXModel& model) {
  const bool pmd = model.fileType == kFileTypePMD;
  writer.BeginChunk("BONE");
  for (const SharedHandle<PMXBone>& handle : model.bones) {
    const PMXBone& bone = OrEmpty(handle);
    writer.BeginRecord();
    writer.PushInt(bone.isLimitAngleX ? 1 : 0);
    WriteBoneCommon(writer, bone);
    if (pmd) {
      writer.PushInt(bone.boneType);
      writer.PushInt(bone.childBoneID);
      writer.PushInt(bone.targetBoneID);
    } else {
      writer.PushInt(bone.transformLayerID);
      writer.PushInt(bone.flags);
      writer.PushInt(bone.inherenceParentBoneID);
      writer.PushInt(bone.externalID);
    }
    writer.PushVec3(FilePosition(bone.origin));
    writer.PushFloat(pmd ? bone.followCoef : bone.inherenceWeight);
    writer.EndRecord();
  }
  // Extra bones are appended after every file bone, in the same chunk.
  for (const ExtraBoneEntry& extra : CollectExtraBones(model)) {
    WriteExtraBoneRecord(writer, model, *extra.bone, extra.flags, extra.pmdBoneType);
  }
}

// Each record has 8 fixed ints and 1 float. Each link adds two variable ints, plus six floats when
// it has a limit: two links with one limited give 4 ints and 6 floats.
void WriteIKs(BytesFileWriter& writer, const PMXModel& model) {
  writer.BeginChunk("IK__");
  for (const SharedHandle<PMXIK>& handle : model.ikList) {
    const PMXIK& ik = OrEmpty(handle);
    writer.BeginRecord();
    writer.PushInt(0);
    writer.PushInt(BoneIndexOf(ik.bone));
    writer.PushInt(BoneIndexOf(ik.target));
    writer.PushInt(ik.iteration);
    writer.PushInt(static_cast<int32_t>(ik.ikLinkList.count));
    writer.PushFloat(ik.constraintAngle);
    for (const PMXIKLink& link : ik.ikLinkList) {
      writer.PushVarInt(BoneIndexOf(link.bone));
      writer.PushVarInt(link.hasAngularLimit ? 1 : 0);
      if (link.hasAngularLimit) {
        // The limits are copied, so the model's own values stay as they are when the conversion
        // runs.
        Vec4 lower = link.lowerLimit, upper = link.upperLimit;
        ConvertRotationLimitRange(lower, upper);
        writer.PushVarVec3(lower);
        writer.PushVarVec3(upper);
      }
    }
    writer.EndRecord();
  }
}

// A PMD base morph that only repeats the model's own vertex positions
// carries nothing for the importer.
bool IsRedundantBaseMorph(const PMXModel& model, const PMXMorph& morph) {
  return model.fileType == kFileTypePMD && morph.isMorphBaseVertex && morph.baseMatchesModel;
}

// `n` is the shorter of the index list and the type's data list, so neither is read past its end.
// `n` is a fixed int, and each entry adds its index to the variable ints. By type, a group adds 1
// float, a vertex 3, a bone 7, a UV 4, and a material 1 int and 28 floats.
void WriteMorphOffsets(BytesFileWriter& writer, const PMXModel& model, const PMXMorph& morph, float scale) {
  const AlignedArray<int32_t>& indices = morph.indexList;
  uint32_t n = 0;
  switch (morph.morphType) {
    case kMorphGroup: n = std::min(indices.count, morph.weightList.count); break;
    case kMorphVertex: n = std::min(indices.count, morph.offsetList.count); break;
    case kMorphBone: n = std::min({indices.count, morph.offsetList.count, morph.rotationList.count}); break;
    case kMorphMaterial: n = std::min(indices.count, morph.materialOffsetList.count); break;
    default:
      // Types past the known ones have no offsets the importer could read;
      // their records keep the chunk's stride with an entry count of 0.
      if (morph.morphType >= kMorphUV && morph.morphType <= kMorphUVA4) {
        n = std::min(indices.count, morph.uvOffsetList.count);
      }
      break;
  }
  writer.PushInt(static_cast<int32_t>(n));
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t index = indices[i];
    writer.PushVarInt(index);
    switch (morph.morphType) {
      case kMorphGroup: writer.PushVarFloat(morph.weightList[i]); break;
      case kMorphVertex: {
        Vec4 offset = morph.offsetList[i];
        // For a base-vertex morph, the model position at that index is subtracted first. An index
        // outside `positions` keeps the raw offset. For example, offset (1.2,0,0) minus position
        // (1,0,0) gives (0.2,0,0), which with scale 2 is written as (-0.4,0,0).
        if (morph.isMorphBaseVertex && index >= 0 && static_cast<uint32_t>(index) < model.positions.count) {
          const Vec4& p = model.positions[static_cast<uint32_t>(index)];
          offset = MakeVec4(offset.x - p.x, offset.y - p.y, offset.z - p.z);
        }
        writer.PushVarVec3(ScaleFlipPosition(offset, scale));
        break;
      }
      case kMorphBone:
        writer.PushVarVec3(FilePosition(morph.offsetList[i]));
        writer.PushVarVec4(FlipQuaternionXY(morph.rotationList[i]));
        break;
      case kMorphMaterial: {
        const PMXMaterialMorphOffset& o = morph.materialOffsetList[i];
        writer.PushVarInt(o.operation);
        writer.PushVarVec4(o.diffuse);
        writer.PushVarVec3(o.specular);
        writer.PushVarFloat(o.shiness);
        writer.PushVarVec3(o.ambient);
        writer.PushVarVec4(o.edgeColor);
        writer.PushVarFloat(o.edgeSize);
        writer.PushVarVec4(o.textureTint);
        writer.PushVarVec4(o.sphereTint);
        writer.PushVarVec4(o.toonTint);
        break;
      }
      // This branch runs only for UV types, since every other type outside the named cases has `n`
      // of 0.
      default: writer.PushVarVec4(morph.uvOffsetList[i]); break;
    }
  }
}

// The scale is `importScale` times `vertexScale`: 0.5 and 2 give 1.
void WriteMorphs(BytesFileWriter& writer, const PMXModel& model, const XMLConfig& config) {
  const float scale =
      static_cast<float>(config.globalSettings.importScale * config.globalSettings.vertexScale);
  writer.BeginChunk("MRPH");
  for (const SharedHandle<PMXMorph>& handle : model.morphs) {
    const PMXMorph& morph = OrEmpty(handle);
    // The skip comes before `BeginRecord`, so a dropped morph leaves no record and no placeholders
    // behind.
    if (IsRedundantBaseMorph(model, morph)) continue;
    writer.BeginRecord();
    writer.PushInt(morph.isMorphBaseVertex ? 1 : 0);
    writer.PushInt(Name(writer, morph.nameJp));
    writer.PushInt(Name(writer, morph.nameEn));
    writer.PushInt(morph.morphCategory);
    writer.PushInt(morph.morphType);
    WriteMorphOffsets(writer, model, morph, scale);
    writer.EndRecord();
  }
}

// The item count is a fixed int, and each item adds two variable ints.
void WriteDisplayFrames(BytesFileWriter& writer, const PMXModel& model) {
  writer.BeginChunk("DISP");
  for (const SharedHandle<PMXDisplayFrame>& handle : model.displayFrames) {
    const PMXDisplayFrame& frame = OrEmpty(handle);
    writer.BeginRecord();
    writer.PushInt(frame.isSpecial ? 1 : 0);
    writer.PushInt(Name(writer, frame.nameJp));
    writer.PushInt(Name(writer, frame.nameEn));
    writer.PushInt(static_cast<int32_t>(frame.itemList.count));
    for (const PMXDisplayFrameItem& item : frame.itemList) {
      writer.PushVarInt(item.type);
      writer.PushVarInt(item.index);
    }
    writer.EndRecord();
  }
}

// Each record has 11 ints with the placeholders and 14 floats.
void WriteRigidBodies(BytesFileWriter& writer, const PMXModel& model) {
  writer.BeginChunk("RGBD");
  for (const SharedHandle<PMXRigidBody>& handle : model.rigidBodies) {
    const PMXRigidBody& body = OrEmpty(handle);
    writer.BeginRecord();
    writer.PushInt(body.freezed ? 1 : 0);
    writer.PushInt(Name(writer, body.nameJp));
    writer.PushInt(Name(writer, body.nameEn));
    writer.PushInt(body.boneID);
    writer.PushInt(body.collisionGroupID);
    writer.PushInt(body.collisionMask);
    writer.PushInt(body.shapeType);
    writer.PushInt(body.rigidBodyType);
    writer.PushVec3(body.size);
    writer.PushVec3(FilePosition(body.position));
    writer.PushVec3(FileEulerRotation(body.rotation));
    writer.PushFloat(body.mass);
    writer.PushFloat(body.linearDamping);
    writer.PushFloat(body.angularDamping);
    writer.PushFloat(body.restitution);
    writer.PushFloat(body.friction);
    writer.EndRecord();
  }
}

// Each record has 9 ints with the placeholders and 24 floats.
void WriteJoints(BytesFileWriter& writer, const PMXModel& model) {
  writer.BeginChunk("JOIN");
  for (const SharedHandle<PMXJoint>& handle : model.joints) {
    const PMXJoint& joint = OrEmpty(handle);
    writer.BeginRecord();
    writer.PushInt(0);
    writer.PushInt(Name(writer, joint.nameJp));
    writer.PushInt(Name(writer, joint.nameEn));
    writer.PushInt(0);  // spring six-degree-of-freedom, the only type
    writer.PushInt(joint.targetRigidBodyIDA);
    writer.PushInt(joint.targetRigidBodyIDB);
    writer.PushVec3(FilePosition(joint.position));
    writer.PushVec3(FileEulerRotation(joint.rotation));
    Vec4 posLower = joint.limitPosFrom, posUpper = joint.limitPosTo;
    ConvertTranslationLimitRange(posLower, posUpper);
    writer.PushVec3(posLower);
    writer.PushVec3(posUpper);
    Vec4 rotLower = joint.limitRotFrom, rotUpper = joint.limitRotTo;
    ConvertRotationLimitRange(rotLower, rotUpper);
    writer.PushVec3(rotLower);
    writer.PushVec3(rotUpper);
    writer.PushVec3(joint.springPosition);
    writer.PushVec3(joint.springRotation);
    writer.EndRecord();
  }
}

}  // namespace

// Builds a bone record with the same counts as a file bone of the same file type. The
// type-specific ints are filled with -1, plus a 0 for PMX, and the weight is 0.
void WriteExtraBoneRecord(BytesFileWriter& writer, const PMXModel& model, const PMXBone& bone, uint32_t flags,
                          int32_t pmdBoneType) {
  writer.BeginRecord();
  writer.PushInt(static_cast<int32_t>(flags));
  WriteBoneCommon(writer, bone);
  if (model.fileType == kFileTypePMD) {
    writer.PushInt(pmdBoneType);
    writer.PushInt(-1);
    writer.PushInt(-1);
  } else {
    writer.PushInt(-1);
    writer.PushInt(0);
    writer.PushInt(-1);
    writer.PushInt(-1);
  }
  writer.PushVec3(FilePosition(bone.origin));
  writer.PushFloat(0.0f);
  writer.EndRecord();
}

bool WriteModelBytes(const PMXModel& model, const XMLConfig& config, const std::string& path,
                     Platform::OutputSet& outputs, const CpuCeiling& ceiling) {
  BytesFileWriter writer(ceiling);
  writer.SetMagic("MDL1");
  WriteModelHeader(writer, model, config);
  // Each writer opens its chunk even for an empty list, so the table can hold chunks with zero
  // records.
  WriteMaterials(writer, model);
  WriteBones(writer, model);
  WriteIKs(writer, model);
  WriteMorphs(writer, model, config);
  WriteDisplayFrames(writer, model);
  WriteRigidBodies(writer, model);
  WriteJoints(writer, model);
  const bool written = writer.WriteFile(path, outputs);
  // The pools are released whether or not the file was written.
  writer.Free();
  return written;
}

}  // namespace VELDRUN
