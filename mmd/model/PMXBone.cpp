/*
 * Returns a bone to its constructed state while keeping its owner, and sets the name flags from
 * pieces of the Japanese name.
 */
#include "mmd/model/PMXBone.h"

#include <memory>

#include "mmd/model/PMXIK.h"
#include "mmd/model/PMXRigidBody.h"

namespace VELDRUN {
namespace {

bool EndsWith(std::u16string_view name, std::u16string_view tail) {
  return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
}

}  // namespace

PMXBone::PMXBone(PMXModel* owner) : model(owner) {}

void PMXBone::Reset() {
  PMXModel* owner = model;
  // The owner is read first, as destroy_at ends the object and construct_at then rebuilds every
  // field from its default.
  std::destroy_at(this);
  std::construct_at(this, owner);
}

void PMXBone::SetName(const WideString& name) {
  nameJp = name;
  std::u16string_view v = nameJp.view();
  auto has = [&](std::u16string_view piece) { return v.find(piece) != std::u16string_view::npos; };
  // The side flags match anywhere in the name, so both can be set; the leg and ankle flags need
  // the piece as a suffix.
  isLeft = !v.empty() && has(u"左");
  isRight = !v.empty() && has(u"右");
  isLeg = EndsWith(v, u"左足") || EndsWith(v, u"右足");
  isLimitAngleX = !v.empty() && has(u"ひざ");
  isAnkle = EndsWith(v, u"左足首") || EndsWith(v, u"右足首");
}

}  // namespace VELDRUN
