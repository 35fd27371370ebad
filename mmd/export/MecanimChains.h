#pragma once
// The humanoid mapping's levels after the names: chains validated,
// duplicates along a chain cleared, competing candidates settled, over one
// model's hierarchy as its indexes.
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "mmd/export/BoneHierarchy.h"
#include "mmd/export/MecanimRoles.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN::mecanim {

// Levels 2 to 4, each a bone at a time as the evaluation order comes: every
// bone's step reads the roles as the steps before it left them, as a walk
// of the hierarchy from that bone would, but through indexes that each
// role leaves once, so that a level costs about as much for 100,000 bones
// in one chain as for 100,000 side by side. Each level's index is built
// from the roles as the level begins.
class ChainLevels {
 public:
  // The hierarchy of the model's bones and of `also` (see BoneHierarchy).
  ChainLevels(const PMXModel* model, const std::vector<PMXBone*>& also);

  // Indexes `level` (2, 3 or 4) from the roles as they stand.
  void Begin(int32_t level);
  // The step of the level begun last for one bone of the hierarchy (none
  // for another bone).
  void Step(int32_t level, PMXBone& bone);
  // The work done since the last call, in kWorkPer... units: the indexes
  // built, roles cleared or passed over, console lines.
  uint64_t TakeWork();

 private:
  // One kind's roles at level 2: those still held, for the upward test
  // (nearest first), and those that may still lead down to the chain's
  // required end, for the downward one.
  struct Validation {
    AncestorMembers held{{}};
    std::vector<int> before;             // nearest ancestor holding the role before the node's own
    std::vector<int> wristAbove;         // hand chain: the nearest wrist above every node
    std::vector<PlacedMembers> leading;  // by role
  };

  // One kind's roles at level 3 by role and match mode (class 2 x role +
  // mode), above a bone and within its subtree.
  struct Duplicates {
    AncestorMembers held{{}};
    std::vector<int> otherMode;         // nearest ancestor of the node's role in the other mode
    std::vector<int> classOf;           // -1 for none
    std::vector<PlacedMembers> placed;  // by class
  };

  // The bones of one role, side and finger in file order, by match mode.
  struct Candidates {
    std::vector<int> exact, prefix;
    size_t firstExact = 0;  // those before it hold the role no longer
  };
  using CandidateKey = std::tuple<int32_t, int32_t, int32_t>;  // role, side, finger

  // A thumb's second segment, which the hand chain lets stand for its
  // first.
  static bool IsThumbSecondSegment(const PMXBone& bone);
  // A role value that has a place in its kind's chain, or 0.
  static int32_t ChainRole(RoleKind kind, int32_t role);
  // The class of a role and match mode at level 3.
  static int DuplicateClass(int32_t role, int32_t mode);
  static void PrintRole(const char16_t* format, int32_t role, const PMXBone& bone);

  void BeginValidation(RoleKind kind);
  bool ChainAbove(RoleKind kind, int node, int32_t role);
  bool ChainBelow(RoleKind kind, int node, int32_t wanted, int32_t end);
  void ValidateChains(PMXBone& bone, int node);

  void BeginDuplicates(RoleKind kind);
  void ClearDuplicate(RoleKind kind, int node);
  void ClearAbove(RoleKind kind, int from);
  void ClearBelow(RoleKind kind, int node, int c);
  void ClearChainDuplicates(PMXBone& bone, int node);

  void BeginCandidates(RoleKind kind);
  void ClearSubtree(RoleKind kind, int node);
  void SettleCandidates(PMXBone& bone, int node);

  BoneHierarchy tree_;
  std::vector<int> thumbAt_;  // the nearest thumb's second segment at or above every node
  Validation validation_[4];
  Duplicates duplicates_[4];
  std::map<CandidateKey, Candidates> candidates_[4];
  uint64_t work_ = 0;
};

}  // namespace VELDRUN::mecanim
