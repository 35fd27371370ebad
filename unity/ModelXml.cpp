// The model XML: the model's lists as elements, written to the output's
// temporary as the document is made.
#include "unity/ModelXml.h"

#include <cerrno>
#include <iterator>
#include <memory>

#include "core/OutputMessages.h"
#include "core/Paths.h"
#include "core/PoseMath.h"
#include "core/TextConvert.h"
#include "mmd/export/MecanimMapping.h"
#include "mmd/model/RecordHandedness.h"
#include "platform/AtomicFile.h"
#include "unity/BytesFileWriter.h"
#include "unity/ModelBytes.h"
#include "unity/SideFileValues.h"

namespace VELDRUN {
namespace {

// Maps a code to its table entry, counting codes from `first`, and gives an empty string for any
// code outside the table. For example, FileTypeName(2) gives i = 2 - 1 = 1, which is "PMX", while
// FileTypeName(0) gives i = -1, which is "".
template <size_t N>
NarrowString TableText(const char* const (&table)[N], int32_t code, int32_t first = 0) {
  // The subtraction is done in 64 bits, so extreme int32 codes such as INT32_MIN with first = 1
  // cannot overflow before the range check.
  const int64_t i = static_cast<int64_t>(code) - first;
  if (i < 0 || i >= static_cast<int64_t>(N)) return NarrowString();
  return NarrowString(table[i]);
}

// Model text: UTF-16 escaped for element content, then UTF-8.
NarrowString Text(const WideString& text) { return WideToUtf8(XmlEscape(text)); }

// Writes `value` exactly as given. Model text reaches it already escaped through Text, and
// skeletonName through XmlEscapeUtf8.
void Element(XmlWriter& w, const char* name, const NarrowString& value) {
  w.BeginElement(name);
  w.WriteString(value);
  w.EndElement();
}
// Wide model text is escaped while still UTF-16 and only then converted to UTF-8.
void TextElement(XmlWriter& w, const char* name, const WideString& value) { Element(w, name, Text(value)); }
void IntElement(XmlWriter& w, const char* name, int32_t value) {
  w.BeginElement(name);
  w.WriteInt(value);
  w.EndElement();
}
void UIntElement(XmlWriter& w, const char* name, uint32_t value) {
  w.BeginElement(name);
  w.WriteUInt(value);
  w.EndElement();
}
void BoolElement(XmlWriter& w, const char* name, uint8_t value) {
  w.BeginElement(name);
  w.WriteBool(value);
  w.EndElement();
}
void FloatElement(XmlWriter& w, const char* name, float value) {
  w.BeginElement(name);
  w.WriteFloat(value);
  w.EndElement();
}
void DoubleElement(XmlWriter& w, const char* name, double value) {
  w.BeginElement(name);
  w.WriteDouble(value);
  w.EndElement();
}
// Only x, y and z become the element; the w component of the Vec4 is dropped.
void Vector(XmlWriter& w, const char* name, const Vec4& v) { w.WriteVectorXYZ(name, v.x, v.y, v.z); }

// This block has a fixed size, so it is written without reading the ceiling meter.
void WriteGlobalSettings(XmlWriter& w, const PMXModel& model, const XMLConfig& config) {
  w.BeginElement("globalSettings");
  Element(w, "fileType", FileTypeName(model.fileType));
  FloatElement(w, "fileVersion", model.fileVersion);
  TextElement(w, "modelNameJp", model.modelNameJp);
  TextElement(w, "modelNameEn", model.modelNameEn);
  TextElement(w, "commentJp", model.commentJp);
  TextElement(w, "commentEn", model.commentEn);
  UIntElement(w, "numVertex", model.numVertex);
  UIntElement(w, "numIndex", model.numIndex);
  DoubleElement(w, "vertexScale", config.globalSettings.vertexScale);
  DoubleElement(w, "importScale", config.globalSettings.importScale);
  w.EndElement();
}

// Writes file textures first, then, for PMD only, the toon textures. Because of this order, toon
// entry t sits at position textures.count + t, which ToonTextureID relies on. An empty handle
// still writes a Texture with an empty fileName, so later positions do not shift. When the meter
// reports a pass, the function returns with textureList left open.
void WriteTextureList(XmlWriter& w, const PMXModel& model, CeilingMeter& meter) {
  w.BeginElement("textureList");
  auto texture = [&w](const SharedHandle<PMXTexture>& handle) {
    w.BeginElement("Texture");
    TextElement(w, "fileName", handle ? handle->path : WideString());
    w.EndElement();
  };
  for (const SharedHandle<PMXTexture>& t : model.textures) {
    if (meter.Passed()) return;
    texture(t);
  }
  // PMX toon references are plain texture indices, so only PMD appends the toon list.
  if (model.fileType == kFileTypePMD) {
    for (const SharedHandle<PMXTexture>& t : model.toonTextures) {
      if (meter.Passed()) return;
      texture(t);
    }
  }
  w.EndElement();
}

// A PMD material with a shared toon points into the toon entries that
// follow the textures in textureList.
int32_t ToonTextureID(const PMXModel& model, const PMXMaterial& m) {
  // Toon 0 is never remapped, and t must also be in range with a filled slot. For example, with 5
  // textures and toonID 3, the result is 5 + 3 = 8. Any other case falls back to the material's
  // own toonTextureID.
  const uint32_t t = m.toonID;
  if (model.fileType == kFileTypePMD && t != 0 && t < model.toonTextures.count && model.toonTextures[t]) {
    return static_cast<int32_t>(model.textures.count + t);
  }
  return m.toonTextureID;
}

// One Material per slot, in file order. materialName is the slot number i, not a text, so the
// importer can match materials by position.
void WriteMaterialList(XmlWriter& w, const PMXModel& model, CeilingMeter& meter) {
  w.BeginElement("materialList");
  for (uint32_t i = 0; i < model.materials.count; ++i) {
    if (meter.Passed()) return;
    // An empty slot is written with default values rather than skipped, so the positions of later
    // materials stay unchanged.
    const PMXMaterial& m = OrEmpty(model.materials[i]);
    w.BeginElement("Material");
    TextElement(w, "nameJp", m.nameJp);
    TextElement(w, "nameEn", m.nameEn);
    IntElement(w, "materialName", static_cast<int32_t>(i));
    w.WriteColorRGBA("diffuse", m.diffuse.x, m.diffuse.y, m.diffuse.z, m.diffuse.w);
    w.WriteColorRGB("specular", m.specular.x, m.specular.y, m.specular.z);
    FloatElement(w, "shiness", m.shiness);
    w.WriteColorRGB("ambient", m.ambient.x, m.ambient.y, m.ambient.z);
    Element(w, "sphereMode", SphereModeName(m.sphereMode));
    UIntElement(w, "toonID", m.toonID);
    w.WriteColorRGBA("edgeColor", m.edgeColor.x, m.edgeColor.y, m.edgeColor.z, m.edgeColor.w);
    FloatElement(w, "edgeSize", m.edgeSize);
    IntElement(w, "textureID", m.textureID);
    IntElement(w, "additionalTextureID", m.additionalTextureID);
    IntElement(w, "toonTextureID", ToonTextureID(model, m));
    UIntElement(w, "flags", static_cast<uint32_t>(m.flags));
    BoolElement(w, "isDrawBothFaces", m.isDrawBothFaces);
    BoolElement(w, "isDrawGroundShadow", m.isDrawGroundShadow);
    BoolElement(w, "isDrawSelfShadowMap", m.isDrawSelfShadowMap);
    BoolElement(w, "isDrawSelfShadow", m.isDrawSelfShadow);
    BoolElement(w, "isDrawEdge", m.isDrawEdge);
    UIntElement(w, "numIndex", static_cast<uint32_t>(m.numIndex));
    w.EndElement();
  }
  w.EndElement();
}

// Names and export indices, common to file bones and extra bones.
void WriteBoneIdentity(XmlWriter& w, const PMXBone& bone) {
  TextElement(w, "nameJp", bone.nameJp);
  TextElement(w, "nameEn", bone.nameEn);
  Element(w, "skeletonName", XmlEscapeUtf8(bone.skeletonName));
  IntElement(w, "parentBoneID", bone.parentBoneID);
  IntElement(w, "sortedBoneID", bone.sortedBoneID);
  IntElement(w, "originalParentBoneID", bone.originalParentBoneID);
  IntElement(w, "originalSortedBoneID", bone.originalSortedBoneID);
}

// Each role element is written only for a nonzero code. For body, arm, leg, hand and head, the
// name tables start at code 1, so 0 means the bone has no such role.
void WriteBoneRoles(XmlWriter& w, const PMXBone& bone) {
  if (bone.bodyBoneType) Element(w, "bodyBoneType", BodyBoneTypeName(bone.bodyBoneType));
  if (bone.armBoneType) Element(w, "armBoneType", ArmBoneTypeName(bone.armBoneType));
  if (bone.legBoneType) Element(w, "legBoneType", LegBoneTypeName(bone.legBoneType));
  if (bone.handBoneType) Element(w, "handBoneType", HandBoneTypeName(bone.handBoneType));
  if (bone.headBoneType) Element(w, "headBoneType", HeadBoneTypeName(bone.headBoneType));
  if (bone.humanType) {
    w.BeginElement("humanType");
    w.WriteText(HumanTypeName(bone.humanType).c_str());
    w.EndElement();
  }
}

// Writes the PMX flags word and then one 0/1 element per bit. The bits also select which optional
// rows follow: bit 0 chooses a destination bone index over a destination offset, bit 8 or 9 adds
// inherence, bit 10 adds the fixed axis, bit 11 adds the local axes and bit 13 adds externalID.
// For example, flags 0x0301 set bits 0, 8 and 9, so the output has destinationBoneID,
// inherenceParentBoneID and inherenceWeight.
void WritePmxBoneRows(XmlWriter& w, const PMXBone& bone) {
  const uint32_t f = bone.flags;
  // Extracts bit n as 0 or 1. For example, with f = 0x24, bit(2) and bit(5) are 1 and every other
  // bit is 0.
  auto bit = [f](int n) { return static_cast<int32_t>((f >> n) & 1u); };
  UIntElement(w, "transformLayerID", static_cast<uint32_t>(bone.transformLayerID));
  UIntElement(w, "flags", f);
  IntElement(w, "destination", bit(0));
  IntElement(w, "isRotate", bit(1));
  IntElement(w, "isTranslate", bit(2));
  IntElement(w, "isVisible", bit(3));
  IntElement(w, "isControllable", bit(4));
  IntElement(w, "isIK", bit(5));
  IntElement(w, "inherenceLocal", bit(7));
  IntElement(w, "isInherenceRotate", bit(8));
  IntElement(w, "isInherenceTranslate", bit(9));
  IntElement(w, "isFixedAxis", bit(10));
  IntElement(w, "isLocalAxis", bit(11));
  IntElement(w, "isTransformAfterPhysics", bit(12));
  IntElement(w, "isTransformExternalParent", bit(13));
  if (bit(0)) {
    IntElement(w, "destinationBoneID", BoneIndexOf(bone.destinationBone));
  } else {
    // The offset goes back to file coordinates, (x, y, -z). The axis vectors below are written as
    // stored.
    Vector(w, "destinationOrigin", FilePosition(bone.destinationOrigin));
  }
  if (bit(8) || bit(9)) {
    IntElement(w, "inherenceParentBoneID", bone.inherenceParentBoneID);
    FloatElement(w, "inherenceWeight", bone.inherenceWeight);
  }
  if (bit(10)) Vector(w, "fixedAxis", bone.fixedAxis);
  if (bit(11)) {
    Vector(w, "localAxisX", bone.localAxisX);
    Vector(w, "localAxisZ", bone.localAxisZ);
  }
  if (bit(13)) UIntElement(w, "externalID", static_cast<uint32_t>(bone.externalID));
}

// File bones come first, in file order, followed by the extra bones, so the extra bones' positions
// continue after the file's bone count. additionalFlags is 1 only when isLimitAngleX is set. PMD
// and PMX each add their own rows, and any other file type gets neither.
void WriteBoneList(XmlWriter& w, const PMXModel& model, CeilingMeter& meter) {
  w.BeginElement("boneList");
  for (const SharedHandle<PMXBone>& handle : model.bones) {
    if (meter.Passed()) return;
    const PMXBone& bone = OrEmpty(handle);
    w.BeginElement("Bone");
    WriteBoneIdentity(w, bone);
    Vector(w, "origin", FilePosition(bone.origin));
    UIntElement(w, "additionalFlags", bone.isLimitAngleX ? 1u : 0u);
    BoolElement(w, "isLimitAngleX", bone.isLimitAngleX);
    WriteBoneRoles(w, bone);
    if (model.fileType == kFileTypePMD) {
      Element(w, "boneType", BoneTypeName(bone.boneType));
      IntElement(w, "targetBoneID", bone.targetBoneID);
      IntElement(w, "childBoneID", bone.childBoneID);
      FloatElement(w, "followCoef", bone.followCoef);
    } else if (model.fileType == kFileTypePMX) {
      WritePmxBoneRows(w, bone);
    }
    w.EndElement();
  }
  // The extra bones are not metered. They follow the file bones even when the ceiling was found
  // passed, as long as the loop above ran to its end.
  for (const ExtraBoneEntry& extra : CollectExtraBones(model)) {
    WriteBoneElement(w, model, *extra.bone, extra.flags, extra.pmdBoneType);
  }
  w.EndElement();
}

// Bone references become file indices through BoneIndexOf, with -1 for an empty handle. A ceiling
// pass inside a link list returns with IK, ikLinkList and ikList all left open.
void WriteIKList(XmlWriter& w, const PMXModel& model, CeilingMeter& meter) {
  w.BeginElement("ikList");
  for (const SharedHandle<PMXIK>& handle : model.ikList) {
    if (meter.Passed()) return;
    const PMXIK& ik = OrEmpty(handle);
    w.BeginElement("IK");
    IntElement(w, "destBoneID", BoneIndexOf(ik.bone));
    IntElement(w, "targetBoneID", BoneIndexOf(ik.target));
    UIntElement(w, "iteration", static_cast<uint32_t>(ik.iteration));
    FloatElement(w, "constraintAngle", ik.constraintAngle);
    w.BeginElement("ikLinkList");
    for (const PMXIKLink& link : ik.ikLinkList) {
      if (meter.Passed()) return;
      w.BeginElement("IKLink");
      IntElement(w, "boneID", BoneIndexOf(link.bone));
      BoolElement(w, "hasAngularLimit", link.hasAngularLimit);
      if (link.hasAngularLimit) {
        // The limits are converted on copies, so the model's own links keep their stored values.
        Vec4 lower = link.lowerLimit, upper = link.upperLimit;
        ConvertRotationLimitRange(lower, upper);
        Vector(w, "lowerLimit", lower);
        Vector(w, "upperLimit", upper);
      }
      w.EndElement();
    }
    w.EndElement();
    w.EndElement();
  }
  w.EndElement();
}

// PMD writes the category under the name expType, while PMX writes both the category and the morph
// type. Files that are neither get only the names and flags.
void WriteMorphList(XmlWriter& w, const PMXModel& model, CeilingMeter& meter) {
  w.BeginElement("morphList");
  for (const SharedHandle<PMXMorph>& handle : model.morphs) {
    if (meter.Passed()) return;
    const PMXMorph& morph = OrEmpty(handle);
    w.BeginElement("Morph");
    TextElement(w, "nameJp", morph.nameJp);
    TextElement(w, "nameEn", morph.nameEn);
    UIntElement(w, "additionalFlags", morph.isMorphBaseVertex ? 1u : 0u);
    BoolElement(w, "isMorphBaseVertex", morph.isMorphBaseVertex);
    if (model.fileType == kFileTypePMD) {
      Element(w, "expType", MorphCategoryName(morph.morphCategory));
    } else if (model.fileType == kFileTypePMX) {
      Element(w, "morphCategory", MorphCategoryName(morph.morphCategory));
      Element(w, "morphType", MorphTypeName(morph.morphType));
    }
    // The choice depends on morphType alone, whatever the file type. Group, bone and material
    // morphs list their indices as int elements, while vertex and UV morphs get no indexList.
    if (morph.morphType == kMorphGroup || morph.morphType == kMorphBone || morph.morphType == kMorphMaterial) {
      w.BeginElement("indexList");
      for (int32_t index : morph.indexList) {
        if (meter.Passed()) return;
        IntElement(w, "int", index);
      }
      w.EndElement();
    }
    w.EndElement();
  }
  w.EndElement();
}

// Each frame's items are written as a type name plus an index into the bone or morph list chosen
// by that type.
void WriteDisplayFrameList(XmlWriter& w, const PMXModel& model, CeilingMeter& meter) {
  w.BeginElement("displayFrameList");
  for (const SharedHandle<PMXDisplayFrame>& handle : model.displayFrames) {
    if (meter.Passed()) return;
    const PMXDisplayFrame& frame = OrEmpty(handle);
    w.BeginElement("DisplayFrame");
    TextElement(w, "nameJp", frame.nameJp);
    TextElement(w, "nameEn", frame.nameEn);
    UIntElement(w, "additionalFlags", frame.isSpecial ? 1u : 0u);
    BoolElement(w, "isSpecial", frame.isSpecial);
    w.BeginElement("itemList");
    for (const PMXDisplayFrameItem& item : frame.itemList) {
      if (meter.Passed()) return;
      w.BeginElement("Item");
      Element(w, "type", DisplayItemTypeName(item.type));
      IntElement(w, "index", item.index);
      w.EndElement();
    }
    w.EndElement();
    w.EndElement();
  }
  w.EndElement();
}

// The shape size goes out as width, height and depth from x, y and z. Position returns to file
// coordinates as (x, y, -z), and rotation as (-x, -y, z).
void WriteRigidBodyList(XmlWriter& w, const PMXModel& model, CeilingMeter& meter) {
  w.BeginElement("rigidBodyList");
  for (const SharedHandle<PMXRigidBody>& handle : model.rigidBodies) {
    if (meter.Passed()) return;
    const PMXRigidBody& body = OrEmpty(handle);
    w.BeginElement("RigidBody");
    TextElement(w, "nameJp", body.nameJp);
    TextElement(w, "nameEn", body.nameEn);
    UIntElement(w, "additionalFlags", body.freezed ? 1u : 0u);
    BoolElement(w, "freezed", body.freezed);
    IntElement(w, "boneID", body.boneID);
    UIntElement(w, "collisionGroupID", static_cast<uint32_t>(body.collisionGroupID));
    UIntElement(w, "collisionMask", static_cast<uint32_t>(body.collisionMask));
    Element(w, "shapeType", ShapeTypeName(body.shapeType));
    FloatElement(w, "shapeWidth", body.size.x);
    FloatElement(w, "shapeHeight", body.size.y);
    FloatElement(w, "shapeDepth", body.size.z);
    Vector(w, "position", FilePosition(body.position));
    Vector(w, "rotation", FileEulerRotation(body.rotation));
    FloatElement(w, "mass", body.mass);
    FloatElement(w, "linearDamping", body.linearDamping);
    FloatElement(w, "angularDamping", body.angularDamping);
    FloatElement(w, "restitution", body.restitution);
    FloatElement(w, "friction", body.friction);
    IntElement(w, "rigidBodyType", body.rigidBodyType);
    w.EndElement();
  }
  w.EndElement();
}

// jointType is always the first table entry. The position and rotation limit ranges are converted
// on copies, and the spring values are written as stored.
void WriteJointList(XmlWriter& w, const PMXModel& model, CeilingMeter& meter) {
  w.BeginElement("jointList");
  for (const SharedHandle<PMXJoint>& handle : model.joints) {
    if (meter.Passed()) return;
    const PMXJoint& joint = OrEmpty(handle);
    w.BeginElement("Joint");
    TextElement(w, "nameJp", joint.nameJp);
    TextElement(w, "nameEn", joint.nameEn);
    Element(w, "jointType", JointTypeName(0));
    IntElement(w, "targetRigidBodyIDA", joint.targetRigidBodyIDA);
    IntElement(w, "targetRigidBodyIDB", joint.targetRigidBodyIDB);
    Vector(w, "position", FilePosition(joint.position));
    Vector(w, "rotation", FileEulerRotation(joint.rotation));
    Vec4 posLower = joint.limitPosFrom, posUpper = joint.limitPosTo;
    ConvertTranslationLimitRange(posLower, posUpper);
    Vector(w, "limitPosFrom", posLower);
    Vector(w, "limitPosTo", posUpper);
    Vec4 rotLower = joint.limitRotFrom, rotUpper = joint.limitRotTo;
    ConvertRotationLimitRange(rotLower, rotUpper);
    Vector(w, "limitRotFrom", rotLower);
    Vector(w, "limitRotTo", rotUpper);
    Vector(w, "springPosition", joint.springPosition);
    Vector(w, "springRotation", joint.springRotation);
    w.EndElement();
  }
  w.EndElement();
}

}  // namespace

// Codes start at 1: 1 is PMD, 2 is PMX, and anything else is "".
NarrowString FileTypeName(int32_t code) {
  static const char* const t[] = {"PMD", "PMX"};
  return TableText(t, code, 1);
}
NarrowString SphereModeName(int32_t code) {
  static const char* const t[] = {"None", "Multiply", "Adding", "SubTexture"};
  return TableText(t, code);
}
NarrowString MorphTypeName(int32_t code) {
  static const char* const t[] = {"Group", "Vertex", "Bone", "UV", "UVA1", "UVA2", "UVA3", "UVA4", "Material"};
  return TableText(t, code);
}
NarrowString MorphCategoryName(int32_t code) {
  static const char* const t[] = {"Base", "EyeBrow", "Eye", "Lip", "Other"};
  return TableText(t, code);
}
NarrowString DisplayItemTypeName(int32_t code) {
  static const char* const t[] = {"Bone", "Morph"};
  return TableText(t, code);
}
NarrowString ShapeTypeName(int32_t code) {
  static const char* const t[] = {"Sphere", "Box", "Capsule"};
  return TableText(t, code);
}
NarrowString JointTypeName(int32_t code) {
  static const char* const t[] = {"Spring6DOF"};
  return TableText(t, code);
}
// Zero-based, with ten entries: 0 is Rotate, 9 is FollowRotate, and 10 or above gives "".
NarrowString BoneTypeName(int32_t code) {
  static const char* const t[] = {"Rotate",  "RotateAndMove", "IKDestination", "Unknown", "UnderIK",
                                  "UnderRotate", "IKTarget", "NoDisp", "Twist", "FollowRotate"};
  return TableText(t, code);
}
// Starts at 1, so code 1 is HipMaster and code 0 gives "", matching the zero test in
// WriteBoneRoles.
NarrowString BodyBoneTypeName(int32_t code) {
  static const char* const t[] = {"HipMaster", "Torso", "Torso2", "Neck"};
  return TableText(t, code, 1);
}
NarrowString ArmBoneTypeName(int32_t code) {
  static const char* const t[] = {"Torso", "Shoulder", "Arm", "Elbow", "Wrist"};
  return TableText(t, code, 1);
}
NarrowString LegBoneTypeName(int32_t code) {
  static const char* const t[] = {"HipMaster", "Hip", "Knee", "Foot", "Toes"};
  return TableText(t, code, 1);
}
NarrowString HandBoneTypeName(int32_t code) {
  static const char* const t[] = {"Wrist", "Finger1", "Finger2", "Finger3"};
  return TableText(t, code, 1);
}
NarrowString HeadBoneTypeName(int32_t code) {
  static const char* const t[] = {"Neck", "Head", "Eye"};
  return TableText(t, code, 1);
}
NarrowString HumanTypeName(int32_t code) { return TableText(HumanTypeNames, code); }

// An extra bone gets only its flags, identity and roles, plus the boneType from pmdBoneType for
// PMD. It has no origin and no PMX flag rows. Here additionalFlags comes before the names, whereas
// file bones write it after the names.
void WriteBoneElement(XmlWriter& w, const PMXModel& model, const PMXBone& bone, uint32_t additionalFlags,
                      int32_t pmdBoneType) {
  w.BeginElement("Bone");
  UIntElement(w, "additionalFlags", additionalFlags);
  WriteBoneIdentity(w, bone);
  WriteBoneRoles(w, bone);
  if (model.fileType == kFileTypePMD) Element(w, "boneType", BoneTypeName(pmdBoneType));
  w.EndElement();
}

namespace {

// The document into `w`: false, the document unfinished, once the run's
// ceiling is found passed. Every element list can be as long as the model
// makes it: each record counts toward the next reading of the ceiling.
bool WriteDocument(XmlWriter& w, const PMXModel& model, const XMLConfig& config, const CpuCeiling& ceiling) {
  // One meter runs across all the lists, so its stride counts records through the list boundaries
  // rather than restarting for each list.
  CeilingMeter meter(ceiling, kSideFileCeilingStride);
  w.BeginDocument();
  w.BeginElement("MMDModel");
  WriteGlobalSettings(w, model, config);
  WriteTextureList(w, model, meter);
  WriteMaterialList(w, model, meter);
  WriteBoneList(w, model, meter);
  WriteIKList(w, model, meter);
  WriteMorphList(w, model, meter);
  WriteDisplayFrameList(w, model, meter);
  WriteRigidBodyList(w, model, meter);
  WriteJointList(w, model, meter);
  w.EndElement();
  // The result is read from the ceiling itself. A pass found in any list therefore makes the whole
  // document false, even though the later list functions were still called.
  return !ceiling.Stopped();
}

}  // namespace

// The text is taken only when the document finished, so a ceiling pass returns an empty string.
// The writer's buffer is freed in either case.
NarrowString BuildModelXml(const PMXModel& model, const XMLConfig& config, const CpuCeiling& ceiling) {
  XmlWriter w;
  NarrowString text;
  if (WriteDocument(w, model, config, ceiling)) w.AssignTo(text);
  w.Free();
  return text;
}

// An empty path is reported with ENOENT and never reaches Create. When Create fails, it supplies
// the cause through the pointer.
bool WriteModelXml(const PMXModel& model, const XMLConfig& config, const std::string& path,
                   Platform::OutputSet& outputs, const CpuCeiling& ceiling) {
  int cause = path.empty() ? ENOENT : 0;
  std::unique_ptr<Platform::AtomicFile> file;
  if (!path.empty()) file = outputs.Create(path, &cause);
  if (!file) {
    PrintOutputNotWritten(outputs, path, cause);
    return false;
  }
  // The document goes to its temporary as it is made: a model can make it
  // hundreds of megabytes, which are never held whole.
  XmlWriter w;
  Platform::AtomicFile& temporary = *file;
  // Each chunk the writer produces goes straight into the output's temporary file.
  w.StreamTo([&temporary](const char* data, size_t size) { return temporary.Write(data, size); });
  // Past the ceiling the temporary goes with its file.
  if (!WriteDocument(w, model, config, ceiling)) return false;
  // A failed flush takes its cause from the temporary file's error number, and that nonzero cause
  // makes the next line skip Hold.
  if (!w.Flush()) cause = file->ErrorNumber();
  // Success requires both a clean flush and a successful Hold. A failed Hold sets the cause, which
  // is reported below.
  if (cause == 0 && outputs.Hold(path, std::move(file), &cause)) return true;
  PrintOutputNotWritten(outputs, path, cause);
  return false;
}

}  // namespace VELDRUN
