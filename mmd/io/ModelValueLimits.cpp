// Clamps the values of a read model into a finite range, one warning per
// kind, and refreshes what the reader derived from the values it changed.
#include "mmd/io/ModelValueLimits.h"

#include <cmath>
#include <string>

#include "core/Console.h"
#include "core/TextConvert.h"
#include "mmd/io/ModelReader.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

void ValueTally::Note(float value, uint32_t element, const WideString* elementName) {
  if (count++ != 0 && element >= at) return;
  first = value;
  at = element;
  name = elementName ? WideToUtf8(*elementName).c_str() : "";
}

namespace model_value_limits {

// One kind of value (vertex positions, joint springs, ...): how many were
// clamped, or scrubbed to 0 as the file was read, and the first of them.
class ValueKind {
 public:
  ValueKind(const char* what, const char* element, ScrubKind scrubbed = ScrubKind::eNone,
            float largest = kLargestReadValue)
      : what_(what), element_(element), largest_(largest) {
    ScrubbedValues* read = ScrubbedValues::Current();
    if (read && scrubbed != ScrubKind::eNone) tally_ = read->Of(scrubbed);
  }

  // Clamps one value; true when it changed.
  bool Clamp(float& value, uint32_t at, const WideString* name = nullptr) {
    if (WithinReadBound(value, largest_)) return false;
    tally_.Note(value, at, name);
    clamped_ = true;
    value = ClampReadValue(value, largest_);
    return true;
  }
  // The x, y, z (and w) of a vector.
  bool Clamp3(Vec4& v, uint32_t at, const WideString* name = nullptr) {
    bool changed = Clamp(v.x, at, name);
    changed = Clamp(v.y, at, name) || changed;
    return Clamp(v.z, at, name) || changed;
  }
  bool Clamp4(Vec4& v, uint32_t at, const WideString* name = nullptr) {
    bool changed = Clamp3(v, at, name);
    return Clamp(v.w, at, name) || changed;
  }

  // Whether a value was clamped here (not counting the scrubbed ones, which
  // the reader's results already hold as 0).
  bool Changed() const { return clamped_; }

  void Report() const {
    if (!tally_.count) return;
    // " at bone 3 (name)"; nothing for a value of the model itself.
    std::string where;
    if (element_) where = std::string(" at ") + element_ + " " + std::to_string(tally_.at);
    if (!tally_.name.empty()) where += " (" + tally_.name + ")";
    ConsolePrint("PMXImporter: Warning: %u %s values beyond %g clamped; the first, %g%s.", tally_.count, what_,
                 static_cast<double>(largest_), static_cast<double>(tally_.first), where.c_str());
  }

 private:
  const char* what_;
  const char* element_;
  float largest_;
  ValueTally tally_;
  bool clamped_ = false;
};

void LimitVertices(PMXModel& model) {
  ValueKind position("vertex position", "vertex", ScrubKind::eVertexPosition),
      normal("vertex normal", "vertex", ScrubKind::eVertexNormal), uv("vertex UV", "vertex", ScrubKind::eVertexUV),
      extraUV("vertex additional UV", "vertex", ScrubKind::eVertexAdditionalUV), weight("vertex weight", "vertex"), sdef("vertex SDEF", "vertex"),
      edge("vertex edge scale", "vertex");
  for (uint32_t i = 0; i < model.positions.count; ++i) position.Clamp3(model.positions[i], i);
  for (uint32_t i = 0; i < model.normals.count; ++i) normal.Clamp3(model.normals[i], i);
  for (uint32_t i = 0; i < model.uvs.count; ++i) {
    uv.Clamp(model.uvs[i].x, i);
    uv.Clamp(model.uvs[i].y, i);
  }
  for (AlignedArray<Vec4>& layer : model.additionalUVs) {
    for (uint32_t i = 0; i < layer.count; ++i) extraUV.Clamp4(layer[i], i);
  }
  for (uint32_t i = 0; i < model.deforms.count; ++i) {
    VertexDeform& d = model.deforms[i];
    for (float& w : d.weight) weight.Clamp(w, i);
    for (float* v : {d.sdefC, d.sdefR0, d.sdefR1}) {
      for (int k = 0; k < 3; ++k) sdef.Clamp(v[k], i);
    }
    edge.Clamp(d.edgeScale, i);
  }
  for (const ValueKind* kind : {&position, &normal, &uv, &extraUV, &weight, &sdef, &edge}) kind->Report();
}

void LimitMaterials(PMXModel& model) {
  ValueKind colour("material colour", "material", ScrubKind::eMaterialColour), power("material specular power", "material"),
      edge("material edge size", "material");
  for (uint32_t i = 0; i < model.materials.count; ++i) {
    PMXMaterial* m = model.materials[i].get();
    if (!m) continue;
    bool mixed = colour.Clamp4(m->diffuse, i, &m->nameJp);
    mixed = colour.Clamp3(m->ambient, i, &m->nameJp) || mixed;
    colour.Clamp3(m->specular, i, &m->nameJp);
    colour.Clamp4(m->edgeColor, i, &m->nameJp);
    if (mixed) {
      m->mixedColor = MakeVec4((m->diffuse.x + m->ambient.x) * 0.5f, (m->diffuse.y + m->ambient.y) * 0.5f,
                               (m->diffuse.z + m->ambient.z) * 0.5f);
    }
    power.Clamp(m->shiness, i, &m->nameJp);
    edge.Clamp(m->edgeSize, i, &m->nameJp);
  }
  for (const ValueKind* kind : {&colour, &power, &edge}) kind->Report();
}

// True when a bone's rest position changed.
bool LimitBones(PMXModel& model) {
  ValueKind position("bone position", "bone", ScrubKind::eBonePosition),
      tail("bone tail offset", "bone", ScrubKind::eBoneTailOffset), rate("bone inherit rate", "bone"),
      axis("bone axis", "bone", ScrubKind::eBoneAxis), angle("IK angle", "bone"), limit("IK link limit", "bone", ScrubKind::eIKLinkLimit);
  for (uint32_t i = 0; i < model.bones.count; ++i) {
    PMXBone* b = model.bones[i].get();
    if (!b) continue;
    if (position.Clamp3(b->origin, i, &b->nameJp)) b->currentPosition = b->origin;
    tail.Clamp3(b->destinationOrigin, i, &b->nameJp);
    rate.Clamp(b->inherenceWeight, i, &b->nameJp);
    rate.Clamp(b->followCoef, i, &b->nameJp);
    axis.Clamp3(b->fixedAxis, i, &b->nameJp);
    axis.Clamp3(b->localAxisX, i, &b->nameJp);
    axis.Clamp3(b->localAxisZ, i, &b->nameJp);
  }
  // IK chains are named by their IK bone.
  for (const SharedHandle<PMXIK>& ik : model.ikList) {
    if (!ik) continue;
    const PMXBone* owner = ik->bone.get();
    const uint32_t at = owner ? static_cast<uint32_t>(owner->index) : 0;
    const WideString* name = owner ? &owner->nameJp : nullptr;
    angle.Clamp(ik->constraintAngle, at, name);
    for (PMXIKLink& link : ik->ikLinkList) {
      limit.Clamp3(link.lowerLimit, at, name);
      limit.Clamp3(link.upperLimit, at, name);
    }
  }
  for (const ValueKind* kind : {&position, &tail, &rate, &axis, &angle, &limit}) kind->Report();
  return position.Changed();
}

void LimitMorphs(PMXModel& model) {
  ValueKind group("group morph weight", "morph"), vertex("vertex morph offset", "morph", ScrubKind::eVertexMorphOffset),
      bone("bone morph offset", "morph", ScrubKind::eBoneMorphOffset), uv("UV morph offset", "morph", ScrubKind::eUVMorphOffset),
      material("material morph value", "morph", ScrubKind::eMaterialMorphValue);
  for (uint32_t i = 0; i < model.morphs.count; ++i) {
    PMXMorph* m = model.morphs[i].get();
    if (!m) continue;
    const WideString* name = &m->nameJp;
    for (float& w : m->weightList) group.Clamp(w, i, name);
    ValueKind& offsets = m->morphType == kMorphBone ? bone : vertex;
    for (Vec4& v : m->offsetList) offsets.Clamp3(v, i, name);
    for (Vec4& q : m->rotationList) bone.Clamp4(q, i, name);
    for (Vec4& v : m->uvOffsetList) uv.Clamp4(v, i, name);
    for (PMXMaterialMorphOffset& o : m->materialOffsetList) {
      for (Vec4* v : {&o.diffuse, &o.edgeColor, &o.textureTint, &o.sphereTint, &o.toonTint})
        material.Clamp4(*v, i, name);
      material.Clamp3(o.specular, i, name);
      material.Clamp3(o.ambient, i, name);
      material.Clamp(o.shiness, i, name);
      material.Clamp(o.edgeSize, i, name);
    }
  }
  for (const ValueKind* kind : {&group, &vertex, &bone, &uv, &material}) kind->Report();
}

// True when a value the physics objects are built from changed.
bool LimitBodiesAndJoints(PMXModel& model) {
  ValueKind size("rigid body size", "rigid body", ScrubKind::eRigidBodySize),
      position("rigid body position", "rigid body", ScrubKind::eRigidBodyPosition),
      rotation("rigid body rotation", "rigid body", ScrubKind::eRigidBodyRotation), mass("rigid body mass", "rigid body"),
      damping("rigid body damping", "rigid body"), bounce("rigid body restitution", "rigid body"),
      friction("rigid body friction", "rigid body");
  for (uint32_t i = 0; i < model.rigidBodies.count; ++i) {
    PMXRigidBody* b = model.rigidBodies[i].get();
    if (!b) continue;
    const WideString* name = &b->nameJp;
    size.Clamp3(b->size, i, name);
    position.Clamp3(b->position, i, name);
    rotation.Clamp3(b->rotation, i, name);
    mass.Clamp(b->mass, i, name);
    damping.Clamp(b->linearDamping, i, name);
    damping.Clamp(b->angularDamping, i, name);
    bounce.Clamp(b->restitution, i, name);
    friction.Clamp(b->friction, i, name);
  }
  ValueKind jointPosition("joint position", "joint", ScrubKind::eJointPosition),
      jointRotation("joint rotation", "joint", ScrubKind::eJointRotation),
      translationLimit("joint translation limit", "joint", ScrubKind::eJointTranslationLimit),
      rotationLimit("joint rotation limit", "joint", ScrubKind::eJointRotationLimit),
      spring("joint spring", "joint", ScrubKind::eJointSpring, kLargestSpring);
  for (uint32_t i = 0; i < model.joints.count; ++i) {
    PMXJoint* j = model.joints[i].get();
    if (!j) continue;
    const WideString* name = &j->nameJp;
    jointPosition.Clamp3(j->position, i, name);
    jointRotation.Clamp3(j->rotation, i, name);
    translationLimit.Clamp3(j->limitPosFrom, i, name);
    translationLimit.Clamp3(j->limitPosTo, i, name);
    rotationLimit.Clamp3(j->limitRotFrom, i, name);
    rotationLimit.Clamp3(j->limitRotTo, i, name);
    spring.Clamp3(j->springPosition, i, name);
    spring.Clamp3(j->springRotation, i, name);
  }
  bool changed = false;
  for (const ValueKind* kind : {&size, &position, &rotation, &mass, &damping, &bounce, &friction, &jointPosition,
                                &jointRotation, &translationLimit, &rotationLimit, &spring}) {
    kind->Report();
    changed = changed || kind->Changed();
  }
  return changed;
}

// The offsets from the parents, as the bone set-up computed them.
void RefreshBoneOffsets(PMXModel& model) {
  for (auto& bone : model.bones) {
    if (!bone) continue;
    Vec4 offset = bone->origin;
    if (bone->parentBone) {
      const Vec4& p = bone->parentBone->origin;
      offset = MakeVec4(offset.x - p.x, offset.y - p.y, offset.z - p.z);
    }
    offset.w = 0.0f;
    bone->parentOffset = offset;
    bone->parentOffsetLength = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
  }
  model.InitializeBonePoses();
}

}  // namespace model_value_limits

void LimitModelValues(PMXModel& model) {
  using namespace model_value_limits;
  ValueKind version("file version", nullptr);
  version.Clamp(model.fileVersion, 0);
  version.Report();
  LimitVertices(model);
  LimitMaterials(model);
  const bool bonesMoved = LimitBones(model);
  LimitMorphs(model);
  const bool bodiesChanged = LimitBodiesAndJoints(model);
  if (bonesMoved) RefreshBoneOffsets(model);
  // The bodies' frames and Bullet objects were made from the old values.
  if (bonesMoved || bodiesChanged) {
    for (auto& body : model.rigidBodies) {
      if (body) body->ComputeLocalTransform();
    }
    if (model.rigidBodies.count) model.SetupPhysics();
  }
}

}  // namespace VELDRUN
