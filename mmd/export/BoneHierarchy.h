#pragma once
// A model's bone hierarchy as index arrays, for walks that must stay linear
// in the bones however deep or wide the hierarchy: each bone's parent and
// depth and its place in one depth-first order, where a bone's descendants
// follow it in one run of places. Beside it two kinds of member sets that
// only ever lose members: the nearest member above a bone, and the members
// inside a bone's subtree.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// Members, each of one class, that leave and never come back: the nearest
// member still in at or above a given member of its class.
class AncestorMembers {
 public:
  // above[node]: the nearest proper ancestor of the node's own class, or -1
  // (for a node of no class, never asked for). Every node starts in.
  explicit AncestorMembers(std::vector<int> above);
  // The nearest member still in at or above `member`, walking its class;
  // -1 for none (and for `member` -1).
  int NearestIn(int member);
  void Remove(int member) { link_[static_cast<size_t>(member)] = above_[static_cast<size_t>(member)]; }
  int Above(int member) const { return above_[static_cast<size_t>(member)]; }

 private:
  std::vector<int> above_;
  std::vector<int> link_;  // itself while in, else towards the nearest above
};

// One class's members by their places in the depth-first order, leaving
// and never coming back: the first member still in within a run of places.
class PlacedMembers {
 public:
  PlacedMembers() = default;
  // `places` ascending.
  explicit PlacedMembers(std::vector<int> places);
  // The smallest place in [from, to] still held, or -1.
  int FirstIn(int from, int to);
  // No effect on a place not held.
  void Remove(int place);

 private:
  int NextHeld(int index);

  std::vector<int> places_;
  std::vector<int> next_{0};  // itself while held, else towards the next held index
};

class BoneHierarchy {
 public:
  // The model's bones in file order, each once (nodes 0 .. FileCount() - 1),
  // then those of `also` not among them. A parent outside these bones (the
  // extra root) counts as none; a loop of parents is cut above its first
  // bone in file order, as the readers cut it. No model: `also` alone.
  BoneHierarchy(const PMXModel* model, const std::vector<PMXBone*>& also);

  int Size() const { return static_cast<int>(bones_.size()); }
  int FileCount() const { return fileCount_; }
  PMXBone& Bone(int node) const { return *bones_[static_cast<size_t>(node)]; }
  // The node of a bone, or -1.
  int NodeOf(const PMXBone* bone) const;
  int Parent(int node) const { return parent_[static_cast<size_t>(node)]; }
  int Depth(int node) const { return depth_[static_cast<size_t>(node)]; }
  // The node's place in the depth-first order, and that of its last
  // descendant (its own when it has none).
  int Enter(int node) const { return enter_[static_cast<size_t>(node)]; }
  int Leave(int node) const { return leave_[static_cast<size_t>(node)]; }
  int AtPlace(int place) const { return order_[static_cast<size_t>(place)]; }

  // Calls f(node, nearest) for every node in depth-first order (parents
  // first), where nearest(c) is the node's nearest proper ancestor of class
  // c, or -1. classOf(node) is the node's class in [0, classes), or -1.
  template <typename ClassOf, typename F>
  void ForEachWithAncestors(int classes, ClassOf classOf, F f) const {
    std::vector<std::vector<int>> onPath(static_cast<size_t>(classes));
    std::vector<int> open;  // the nodes from a root down to the last one visited
    for (int place = 0; place < Size(); ++place) {
      const int node = AtPlace(place);
      while (!open.empty() && Leave(open.back()) < place) {
        const int c = classOf(open.back());
        if (c >= 0) onPath[static_cast<size_t>(c)].pop_back();
        open.pop_back();
      }
      f(node, [&](int c) {
        const std::vector<int>& path = onPath[static_cast<size_t>(c)];
        return path.empty() ? -1 : path.back();
      });
      const int c = classOf(node);
      if (c >= 0) onPath[static_cast<size_t>(c)].push_back(node);
      open.push_back(node);
    }
  }

  // The members of each class in [0, classes) by their places, classOf as
  // for ForEachWithAncestors.
  template <typename ClassOf>
  std::vector<PlacedMembers> PlacedByClass(int classes, ClassOf classOf) const {
    std::vector<std::vector<int>> places(static_cast<size_t>(classes));
    for (int place = 0; place < Size(); ++place) {
      const int c = classOf(AtPlace(place));
      if (c >= 0) places[static_cast<size_t>(c)].push_back(place);
    }
    std::vector<PlacedMembers> members;
    members.reserve(places.size());
    for (auto& p : places) members.emplace_back(std::move(p));
    return members;
  }

 private:
  void CutLoops();
  void Order();

  std::vector<PMXBone*> bones_;
  std::unordered_map<const PMXBone*, int> node_;
  int fileCount_ = 0;
  std::vector<int> parent_, depth_, enter_, leave_, order_;
};

}  // namespace VELDRUN
