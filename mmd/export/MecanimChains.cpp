#include "mmd/export/MecanimChains.h"

#include <utility>

#include "core/Console.h"

namespace VELDRUN::mecanim {

bool ChainLevels::IsThumbSecondSegment(const PMXBone& bone) {
  return bone.nameJp == u"左親指１" || bone.nameJp == u"左親指1" || bone.nameJp == u"右親指１" ||
         bone.nameJp == u"右親指1";
}

int32_t ChainLevels::ChainRole(RoleKind kind, int32_t role) { return role >= 1 && role <= ChainEnd(kind) ? role : 0; }

int ChainLevels::DuplicateClass(int32_t role, int32_t mode) { return 2 * role + (mode == kMatchExact ? 0 : 1); }

void ChainLevels::PrintRole(const char16_t* format, int32_t role, const PMXBone& bone) {
  ConsolePrintW(format, role, bone.nameJp.c_str());
}

ChainLevels::ChainLevels(const PMXModel* model, const std::vector<PMXBone*>& also) : tree_(model, also) {
  thumbAt_.resize(static_cast<size_t>(tree_.Size()));
  for (int place = 0; place < tree_.Size(); ++place) {  // parents first
    const int node = tree_.AtPlace(place), parent = tree_.Parent(node);
    int& thumb = thumbAt_[static_cast<size_t>(node)];
    thumb = IsThumbSecondSegment(tree_.Bone(node)) ? node : parent >= 0 ? thumbAt_[static_cast<size_t>(parent)] : -1;
  }
  work_ = kWorkPerBoneStep * static_cast<uint64_t>(tree_.Size());
}

void ChainLevels::Begin(int32_t level) {
  for (RoleKind kind : kChainKinds) {
    if (level == 2) BeginValidation(kind);
    if (level == 3) BeginDuplicates(kind);
    if (level == 4) BeginCandidates(kind);
  }
  work_ += kWorkPerBoneStep * static_cast<uint64_t>(tree_.Size());
}

void ChainLevels::Step(int32_t level, PMXBone& bone) {
  const int node = tree_.NodeOf(&bone);
  if (node < 0) return;
  if (level == 2) ValidateChains(bone, node);
  if (level == 3) ClearChainDuplicates(bone, node);
  if (level == 4) SettleCandidates(bone, node);
}

uint64_t ChainLevels::TakeWork() { return std::exchange(work_, 0); }

// ---- level 2: chain validation ----

void ChainLevels::BeginValidation(RoleKind kind) {
  const size_t n = static_cast<size_t>(tree_.Size());
  const int32_t end = RequiredEnd(kind);
  std::vector<int32_t> role(n);
  for (size_t i = 0; i < n; ++i) role[i] = ChainRole(kind, RoleType(tree_.Bone(static_cast<int>(i)), kind));
  std::vector<int> same(n, -1), before(n, -1), wristAbove(kind == kHandKind ? n : 0, -1);
  tree_.ForEachWithAncestors(
      ChainEnd(kind) + 1,
      [&](int node) { return role[static_cast<size_t>(node)] ? role[static_cast<size_t>(node)] : -1; },
      [&](int node, const auto& nearest) {
        const int32_t r = role[static_cast<size_t>(node)];
        if (r) same[static_cast<size_t>(node)] = nearest(r);
        if (r >= 2) before[static_cast<size_t>(node)] = nearest(r - 1);
        if (kind == kHandKind) wristAbove[static_cast<size_t>(node)] = nearest(kHandWrist);
      });
  Validation& v = validation_[kind];
  v.held = AncestorMembers(std::move(same));
  v.before = std::move(before);
  v.wristAbove = std::move(wristAbove);
  v.leading = tree_.PlacedByClass(end + 1, [&](int node) {
    const int32_t r = role[static_cast<size_t>(node)];
    return r >= 2 && r <= end ? r : -1;
  });
}

// Roles r - 1 down to 1 appear in that order among the ancestors. In the
// hand chain a thumb's "親指1" stands for the missing first segment, so it
// may hang directly below the wrist.
bool ChainLevels::ChainAbove(RoleKind kind, int node, int32_t role) {
  Validation& v = validation_[kind];
  const bool thumbRule = kind == kHandKind;
  int32_t wanted = role - 1;
  int at = node;
  if (thumbRule && wanted == kHandFinger1 && IsThumbSecondSegment(tree_.Bone(node))) wanted = kHandWrist;
  while (wanted > 0) {
    const int from =
        thumbRule && wanted == kHandWrist ? v.wristAbove[static_cast<size_t>(at)] : v.before[static_cast<size_t>(at)];
    const int found = v.held.NearestIn(from);
    if (thumbRule && wanted == kHandFinger1) {
      // A thumb's second segment on the way up does for the first finger
      // segment when it comes first.
      const int parent = tree_.Parent(at);
      const int thumb = parent >= 0 ? thumbAt_[static_cast<size_t>(parent)] : -1;
      if (thumb >= 0 && (found < 0 || tree_.Depth(thumb) > tree_.Depth(found))) {
        at = thumb;
        wanted = kHandWrist;
        continue;
      }
    }
    if (found < 0) return false;
    at = found;
    --wanted;
    if (thumbRule && wanted == kHandFinger1 && IsThumbSecondSegment(tree_.Bone(at))) wanted = kHandWrist;
  }
  return true;
}

// Downward chain test: some descendant holds the wanted role, and below
// it the next, and so on to `end`. A role found unable to lead there now
// never will again (roles are only cleared), so it leaves the index.
bool ChainLevels::ChainBelow(RoleKind kind, int node, int32_t wanted, int32_t end) {
  if (wanted < 2 || wanted > end) return false;
  PlacedMembers& leading = validation_[kind].leading[static_cast<size_t>(wanted)];
  const int last = tree_.Leave(node);
  for (int place = leading.FirstIn(tree_.Enter(node) + 1, last); place >= 0; place = leading.FirstIn(place + 1, last)) {
    if (wanted == end || ChainBelow(kind, tree_.AtPlace(place), wanted + 1, end)) return true;
    leading.Remove(place);
    work_ += kWorkPerIndexEntry;
  }
  return false;
}

void ChainLevels::ValidateChains(PMXBone& bone, int node) {
  for (RoleKind kind : kChainKinds) {
    const int32_t role = RoleType(bone, kind);
    if (!role) continue;
    // A path that reaches the required end has the optional one below it
    // or lacks it; either way the chain is complete.
    const int32_t end = RequiredEnd(kind);
    const bool passed =
        (role == 1 || ChainAbove(kind, node, role)) && (role >= end || ChainBelow(kind, node, role + 1, end));
    if (passed) {
      PrintRole(u"Level1 Passed %d - %s", role, bone);
      work_ += kWorkPerLine;
      continue;
    }
    ClearRole(bone, kind);
    if (!ChainRole(kind, role)) continue;
    Validation& v = validation_[kind];
    v.held.Remove(node);
    if (role >= 2 && role <= end) v.leading[static_cast<size_t>(role)].Remove(tree_.Enter(node));
    work_ += kWorkPerIndexEntry;
  }
}

// ---- level 3: duplicates along a chain ----

void ChainLevels::BeginDuplicates(RoleKind kind) {
  const size_t n = static_cast<size_t>(tree_.Size());
  std::vector<int> classOf(n, -1);
  for (size_t i = 0; i < n; ++i) {
    PMXBone& bone = tree_.Bone(static_cast<int>(i));
    const int32_t role = ChainRole(kind, RoleType(bone, kind));
    if (role) classOf[i] = DuplicateClass(role, RoleMode(bone, kind));
  }
  const int classes = DuplicateClass(ChainEnd(kind), kMatchPrefix) + 1;
  std::vector<int> same(n, -1), otherMode(n, -1);
  tree_.ForEachWithAncestors(
      classes, [&](int node) { return classOf[static_cast<size_t>(node)]; },
      [&](int node, const auto& nearest) {
        const int c = classOf[static_cast<size_t>(node)];
        if (c < 0) return;
        same[static_cast<size_t>(node)] = nearest(c);
        otherMode[static_cast<size_t>(node)] = nearest(c ^ 1);
      });
  Duplicates& d = duplicates_[kind];
  d.placed = tree_.PlacedByClass(classes, [&](int node) { return classOf[static_cast<size_t>(node)]; });
  d.held = AncestorMembers(std::move(same));
  d.otherMode = std::move(otherMode);
  d.classOf = std::move(classOf);
}

void ChainLevels::ClearDuplicate(RoleKind kind, int node) {
  Duplicates& d = duplicates_[kind];
  ClearRole(tree_.Bone(node), kind);
  d.held.Remove(node);
  d.placed[static_cast<size_t>(d.classOf[static_cast<size_t>(node)])].Remove(tree_.Enter(node));
  work_ += kWorkPerIndexEntry;
}

// Every member still held at or above `from`, in its class.
void ChainLevels::ClearAbove(RoleKind kind, int from) {
  AncestorMembers& held = duplicates_[kind].held;
  for (int a = held.NearestIn(from); a >= 0; a = held.NearestIn(held.Above(a))) ClearDuplicate(kind, a);
}

// Every descendant of the node of class c still held.
void ChainLevels::ClearBelow(RoleKind kind, int node, int c) {
  PlacedMembers& placed = duplicates_[kind].placed[static_cast<size_t>(c)];
  for (int place; (place = placed.FirstIn(tree_.Enter(node) + 1, tree_.Leave(node))) >= 0;)
    ClearDuplicate(kind, tree_.AtPlace(place));
}

void ChainLevels::ClearChainDuplicates(PMXBone& bone, int node) {
  for (RoleKind kind : kChainKinds) {
    const int32_t role = ChainRole(kind, RoleType(bone, kind));
    if (!role) continue;
    Duplicates& d = duplicates_[kind];
    const int32_t mode = RoleMode(bone, kind);
    if (kind == kArmKind && role == kArmTorso) {
      // The lowest torso bone is the one the arms hang from.
      ClearAbove(kind, d.held.Above(node));
      ClearAbove(kind, d.otherMode[static_cast<size_t>(node)]);
      continue;
    }
    // Above: the same role found in a later pass; below: found in the
    // same pass or a later one.
    if (mode == kMatchExact) ClearAbove(kind, d.otherMode[static_cast<size_t>(node)]);
    ClearBelow(kind, node, DuplicateClass(role, kMatchPrefix));
    if (mode == kMatchExact) ClearBelow(kind, node, DuplicateClass(role, kMatchExact));
  }
}

// ---- level 4: competing candidates ----

void ChainLevels::BeginCandidates(RoleKind kind) {
  std::map<CandidateKey, Candidates>& groups = candidates_[kind];
  groups.clear();
  for (int node = 0; node < tree_.FileCount(); ++node) {
    PMXBone& bone = tree_.Bone(node);
    const int32_t role = RoleType(bone, kind);
    if (!role) continue;
    Candidates& c = groups[CandidateKey{role, bone.boneSide, bone.fingerType}];
    (RoleMode(bone, kind) == kMatchExact ? c.exact : c.prefix).push_back(node);
  }
}

void ChainLevels::ClearSubtree(RoleKind kind, int node) {
  const int last = tree_.Leave(node);
  for (int place = tree_.Enter(node); place <= last; ++place) ClearRole(tree_.Bone(tree_.AtPlace(place)), kind);
  work_ += kWorkPerIndexEntry * static_cast<uint64_t>(last - tree_.Enter(node) + 1);
}

// Every other bone of the same role, side and finger competes: the one
// found in the later pass loses its subtree's roles of the kind. (The
// side and finger of a bone holding a role never change: a finger's
// names hold no other kind's role.)
void ChainLevels::SettleCandidates(PMXBone& bone, int node) {
  for (RoleKind kind : kChainKinds) {
    const int32_t role = RoleType(bone, kind);
    if (!role) continue;
    const auto found = candidates_[kind].find(CandidateKey{role, bone.boneSide, bone.fingerType});
    if (found == candidates_[kind].end()) continue;
    Candidates& c = found->second;
    auto competes = [&](int other, int32_t mode) {
      PMXBone& o = tree_.Bone(other);
      return &o != &bone && RoleType(o, kind) == role && o.boneSide == bone.boneSide &&
             o.fingerType == bone.fingerType && RoleMode(o, kind) == mode;
    };
    if (RoleMode(bone, kind) == kMatchExact) {
      for (int other : c.prefix) {
        if (!competes(other, kMatchPrefix)) continue;
        PrintRole(u"RemoveHierarchy %d - %s", role, tree_.Bone(other));
        work_ += kWorkPerLine;
        ClearSubtree(kind, other);
      }
      c.prefix.clear();
      continue;
    }
    while (c.firstExact < c.exact.size() && !competes(c.exact[c.firstExact], kMatchExact)) ++c.firstExact;
    if (c.firstExact < c.exact.size()) {
      PrintRole(u"RemoveHierarchy %d - %s", role, bone);
      work_ += kWorkPerLine;
      ClearSubtree(kind, node);
    }
  }
}

}  // namespace VELDRUN::mecanim
