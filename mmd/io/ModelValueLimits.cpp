// Clamps the values of a read model into a finite range, one warning per
// kind, and refreshes what the reader derived from the values it changed.
#include "mmd/io/ModelValueLimits.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/Console.h"
#include "core/TextConvert.h"
#include "mmd/io/ModelReader.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

void ValueTally::Note(float value, uint32_t element, const WideString* elementName) {
  // The count always grows, but the reported value is the one at the lowest element index. The
  // first call records; later calls record only when their element is below the current one. For
  // example, notes at elements 7, 3 and 9 give count 3 with the first value taken from element 3.
  if (count++ != 0 && element >= at) return;
  first = value;
  at = element;
  // Without an element name, the stored name is empty, and Print then adds no parenthesised name.
  name = elementName ? WideToUtf8(*elementName).c_str() : "";
}

namespace model_value_limits {

// One kind of value (vertex positions, joint springs, ...): the values read
// as 0 (scrubbed as the file was read, or a NaN here) and the values
// clamped to the bound, each with the first of them, reported on lines of
// their own. A vector kind counts components, a scalar kind values.
class ValueKind {
 public:
  // The kind's zeroed tally starts as a copy of the reader's tally for its ScrubKind. Values
  // scrubbed during the read and NaNs found here are therefore reported on one line. Kinds without
  // a ScrubKind start empty.
  ValueKind(const char* what, const char* element, const char* unit, const ScrubbedValues* read = nullptr,
            ScrubKind scrubbed = ScrubKind::eNone, float largest = kLargestReadValue)
      : what_(what), element_(element), unit_(unit), largest_(largest) {
    if (read && scrubbed != ScrubKind::eNone) zeroed_ = read->Of(scrubbed);
  }

  // Clamps one value; true when it changed.
  bool Clamp(float& value, uint32_t at, const WideString* name = nullptr) {
    // Values inside the bound are left untouched and do not count. A NaN goes to the zeroed tally,
    // any other out-of-bound value to the clamped one.
    if (WithinReadBound(value, largest_)) return false;
    (std::isnan(value) ? zeroed_ : clamped_).Note(value, at, name);
    changed_ = true;
    value = ClampReadValue(value, largest_);
    return true;
  }
  // The x, y, z (and w) of a vector.
  bool Clamp3(Vec4& v, uint32_t at, const WideString* name = nullptr) {
    bool changed = Clamp(v.x, at, name);
    // Clamp is called before the ||, so every component is clamped even after an earlier one
    // changed; the other order would short-circuit and skip it.
    changed = Clamp(v.y, at, name) || changed;
    return Clamp(v.z, at, name) || changed;
  }
  bool Clamp4(Vec4& v, uint32_t at, const WideString* name = nullptr) {
    bool changed = Clamp3(v, at, name);
    return Clamp(v.w, at, name) || changed;
  }

  // Whether a value changed here (not counting the scrubbed ones, which the
  // reader's results already hold as 0).
  bool Changed() const { return changed_; }

  // Each kind prints at most two lines, its zeroed values first, and nothing when both tallies are
  // empty.
  void Report() const {
    if (zeroed_.count) Print(zeroed_, "read as 0");
    if (clamped_.count) {
      char done[64];
      std::snprintf(done, sizeof done, "beyond %g clamped to the bound", static_cast<double>(largest_));
      Print(clamped_, done);
    }
  }

 private:
  void Print(const ValueTally& tally, const char* done) const {
    // " at bone 3 (name)"; nothing for a value of the model itself.
    std::string where;
    // A kind with no element name, such as the file version, gets no " at ..." part.
    if (element_) where = std::string(" at ") + element_ + " " + std::to_string(tally.at);
    if (!tally.name.empty()) where += " (" + tally.name + ")";
    // For example: "PMXImporter: Warning: 1 vertex normal component read as 0; the first, inf at
    // vertex 12."
    ConsolePrint("PMXImporter: Warning: %u %s %s%s %s; the first, %g%s.", tally.count, what_, unit_,
                 tally.count == 1 ? "" : "s", done, static_cast<double>(tally.first), where.c_str());
  }

  const char* what_;
  const char* element_;
  const char* unit_;
  float largest_;
  ValueTally zeroed_;
  ValueTally clamped_;
  bool changed_ = false;
};

// The units a kind counts in.
constexpr const char* kComponent = "component";
constexpr const char* kValue = "value";

void LimitVertices(PMXModel& model, const ScrubbedValues& read) {
  // The weight, SDEF and edge kinds have no ScrubKind because their fields are not read through
  // the scrubbing primitives, so only values found here are counted for them.
  ValueKind position("vertex position", "vertex", kComponent, &read, ScrubKind::eVertexPosition),
      normal("vertex normal", "vertex", kComponent, &read, ScrubKind::eVertexNormal),
      uv("vertex UV", "vertex", kComponent, &read, ScrubKind::eVertexUV),
      extraUV("vertex additional UV", "vertex", kComponent, &read, ScrubKind::eVertexAdditionalUV),
      weight("vertex weight", "vertex", kValue), sdef("vertex SDEF", "vertex", kComponent),
      edge("vertex edge scale", "vertex", kValue);
  for (uint32_t i = 0; i < model.positions.count; ++i) position.Clamp3(model.positions[i], i);
  for (uint32_t i = 0; i < model.normals.count; ++i) normal.Clamp3(model.normals[i], i);
  for (uint32_t i = 0; i < model.uvs.count; ++i) {
    uv.Clamp(model.uvs[i].x, i);
    uv.Clamp(model.uvs[i].y, i);
  }
  for (AlignedArray<Vec4>& layer : model.additionalUVs) {
    // The index restarts for each layer, so the reported element is the vertex index, not a
    // position across all layers.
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

void LimitMaterials(PMXModel& model, const ScrubbedValues& read) {
  ValueKind colour("material colour", "material", kComponent, &read, ScrubKind::eMaterialColour),
      power("material specular power", "material", kValue), edge("material edge size", "material", kValue);
  for (uint32_t i = 0; i < model.materials.count; ++i) {
    PMXMaterial* m = model.materials[i].get();
    if (!m) continue;
    // Only diffuse and ambient feed mixedColor, so only their changes trigger a recompute;
    // specular and edge colour changes do not.
    bool mixed = colour.Clamp4(m->diffuse, i, &m->nameJp);
    mixed = colour.Clamp3(m->ambient, i, &m->nameJp) || mixed;
    colour.Clamp3(m->specular, i, &m->nameJp);
    colour.Clamp4(m->edgeColor, i, &m->nameJp);
    if (mixed) {
      // mixedColor is recomputed as the mean of the clamped diffuse and ambient. For example,
      // diffuse.x 1 and ambient.x 0 give 0.5.
      m->mixedColor = MakeVec4((m->diffuse.x + m->ambient.x) * 0.5f, (m->diffuse.y + m->ambient.y) * 0.5f,
                               (m->diffuse.z + m->ambient.z) * 0.5f);
    }
    power.Clamp(m->shiness, i, &m->nameJp);
    edge.Clamp(m->edgeSize, i, &m->nameJp);
  }
  for (const ValueKind* kind : {&colour, &power, &edge}) kind->Report();
}

// True when a bone's rest position changed.
bool LimitBones(PMXModel& model, const ScrubbedValues& read) {
  ValueKind position("bone position", "bone", kComponent, &read, ScrubKind::eBonePosition),
      tail("bone tail offset", "bone", kComponent, &read, ScrubKind::eBoneTailOffset),
      rate("bone inherit rate", "bone", kValue), axis("bone axis", "bone", kComponent, &read, ScrubKind::eBoneAxis),
      angle("IK angle", "bone", kValue), limit("IK link limit", "bone", kComponent, &read, ScrubKind::eIKLinkLimit);
  for (uint32_t i = 0; i < model.bones.count; ++i) {
    PMXBone* b = model.bones[i].get();
    if (!b) continue;
    // The current position follows a moved rest position, so the pose starts from the clamped
    // origin.
    if (position.Clamp3(b->origin, i, &b->nameJp)) b->currentPosition = b->origin;
    tail.Clamp3(b->destinationOrigin, i, &b->nameJp);
    rate.Clamp(b->inherenceWeight, i, &b->nameJp);
    // The inherit weight and the follow coefficient share one kind, so they are counted and
    // reported together.
    rate.Clamp(b->followCoef, i, &b->nameJp);
    axis.Clamp3(b->fixedAxis, i, &b->nameJp);
    axis.Clamp3(b->localAxisX, i, &b->nameJp);
    axis.Clamp3(b->localAxisZ, i, &b->nameJp);
  }
  // IK chains are named by their IK bone.
  for (const SharedHandle<PMXIK>& ik : model.ikList) {
    if (!ik) continue;
    const PMXBone* owner = ik->bone.get();
    // An IK chain without its IK bone is reported at element 0 with no name.
    const uint32_t at = owner ? static_cast<uint32_t>(owner->index) : 0;
    const WideString* name = owner ? &owner->nameJp : nullptr;
    angle.Clamp(ik->constraintAngle, at, name);
    for (PMXIKLink& link : ik->ikLinkList) {
      limit.Clamp3(link.lowerLimit, at, name);
      limit.Clamp3(link.upperLimit, at, name);
    }
  }
  for (const ValueKind* kind : {&position, &tail, &rate, &axis, &angle, &limit}) kind->Report();
  // Only rest positions feed the parent offsets and body frames, so a clamped tail or axis does
  // not force a refresh.
  return position.Changed();
}

void LimitMorphs(PMXModel& model, const ScrubbedValues& read) {
  ValueKind group("group morph weight", "morph", kValue),
      vertex("vertex morph offset", "morph", kComponent, &read, ScrubKind::eVertexMorphOffset),
      bone("bone morph offset", "morph", kComponent, &read, ScrubKind::eBoneMorphOffset),
      uv("UV morph offset", "morph", kComponent, &read, ScrubKind::eUVMorphOffset),
      material("material morph", "morph", kValue, &read, ScrubKind::eMaterialMorphValue);
  for (uint32_t i = 0; i < model.morphs.count; ++i) {
    PMXMorph* m = model.morphs[i].get();
    if (!m) continue;
    const WideString* name = &m->nameJp;
    for (float& w : m->weightList) group.Clamp(w, i, name);
    // A bone morph's offsetList holds bone translations; any other morph type's offsetList is
    // counted as vertex offsets.
    ValueKind& offsets = m->morphType == kMorphBone ? bone : vertex;
    for (Vec4& v : m->offsetList) offsets.Clamp3(v, i, name);
    // Bone morph rotations are clamped in all four components under the bone morph kind.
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
bool LimitBodiesAndJoints(PMXModel& model, const ScrubbedValues& read) {
  ValueKind size("rigid body size", "rigid body", kComponent, &read, ScrubKind::eRigidBodySize),
      position("rigid body position", "rigid body", kComponent, &read, ScrubKind::eRigidBodyPosition),
      rotation("rigid body rotation", "rigid body", kComponent, &read, ScrubKind::eRigidBodyRotation),
      mass("rigid body mass", "rigid body", kValue),
      damping("rigid body damping", "rigid body", kValue), bounce("rigid body restitution", "rigid body", kValue),
      friction("rigid body friction", "rigid body", kValue);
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
  ValueKind jointPosition("joint position", "joint", kComponent, &read, ScrubKind::eJointPosition),
      jointRotation("joint rotation", "joint", kComponent, &read, ScrubKind::eJointRotation),
      translationLimit("joint translation limit", "joint", kComponent, &read, ScrubKind::eJointTranslationLimit),
      rotationLimit("joint rotation limit", "joint", kComponent, &read, ScrubKind::eJointRotationLimit),
      spring("joint spring", "joint", kComponent, &read, ScrubKind::eJointSpring, kLargestSpring);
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
    // Report runs before the ||, so every kind is reported even after one has already set changed.
    changed = changed || kind->Changed();
  }
  return changed;
}

// The offsets from the parents, as the bone set-up computed them.
void RefreshBoneOffsets(PMXModel& model) {
  // Every bone is recomputed, not only the moved ones, because a moved parent changes its
  // children's offsets. For example, origin (1,2,0) with parent (1,0,0) gives offset (0,2,0) and
  // length 2.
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
  // The poses are rebuilt after all offsets are in place, because they are derived from them.
  model.InitializeBonePoses();
}

}  // namespace model_value_limits

void LimitModelValues(PMXModel& model, const ScrubbedValues& read) {
  using namespace model_value_limits;
  ValueKind version("file version", nullptr, kValue);
  // The file version is clamped like any scalar value, at element 0 and with no element name in
  // its warning.
  version.Clamp(model.fileVersion, 0);
  version.Report();
  LimitVertices(model, read);
  LimitMaterials(model, read);
  const bool bonesMoved = LimitBones(model, read);
  LimitMorphs(model, read);
  const bool bodiesChanged = LimitBodiesAndJoints(model, read);
  // Offsets are refreshed only after every kind is limited; morph limits never move rest
  // positions.
  if (bonesMoved) RefreshBoneOffsets(model);
  // The bodies' frames and Bullet objects were made from the old values.
  if (bonesMoved || bodiesChanged) {
    for (auto& body : model.rigidBodies) {
      // Each body's local frame is recomputed, since it depends on its own values and on the bone
      // positions.
      if (body) body->ComputeLocalTransform();
    }
    // Physics is rebuilt only when the model has rigid bodies.
    if (model.rigidBodies.count) model.RebuildPhysics();
  }
}

}  // namespace VELDRUN
