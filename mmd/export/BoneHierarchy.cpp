/*
 * Lays a model's bones out as index arrays. Nodes are numbered by first appearance, parents are
 * read and parent loops are cut. A depth-first order then gives each node an enter and a leave
 * place, so that its subtree is one run of places. The constructor's steps must keep this order,
 * because Order reaches only nodes under a root, and a loop left in place would drop out of the
 * order. AncestorMembers and PlacedMembers link a removed member past itself; later queries jump
 * over removed members and shorten the links they pass.
 */
#include "mmd/export/BoneHierarchy.h"

#include <algorithm>
#include <utility>

namespace VELDRUN {

BoneHierarchy::BoneHierarchy(const PMXModel* model, const std::vector<PMXBone*>& also) {
  auto add = [this](PMXBone* bone) {
    // emplace fails for a bone already numbered, so a duplicate, or an entry of also that is a
    // model bone, keeps its first node; null is skipped.
    if (bone && node_.emplace(bone, Size()).second) bones_.push_back(bone);
  };
  if (model) {
    bones_.reserve(model->bones.count);
    for (const auto& bone : model->bones) add(bone.get());
  }
  fileCount_ = Size();
  for (PMXBone* bone : also) add(bone);
  parent_.resize(bones_.size());
  // A parent that is not one of these nodes maps to -1 through NodeOf, which makes the bone a
  // root.
  for (size_t i = 0; i < bones_.size(); ++i) parent_[i] = NodeOf(bones_[i]->parentBone.get());
  CutLoops();
  Order();
}

int BoneHierarchy::NodeOf(const PMXBone* bone) const {
  const auto it = node_.find(bone);
  return it == node_.end() ? -1 : it->second;
}

// Walks up from each node until it reaches a root or a finished node. Meeting a node already on
// the current path closes a loop, and the loop's smallest node loses its parent. With parents 0→1,
// 1→2 and 2→1, starting at 0 gives the path 0, 1, 2 and the loop {1, 2}; node 1 becomes a root
// while 0 keeps parent 1.
void BoneHierarchy::CutLoops() {
  std::vector<uint8_t> state(bones_.size(), 0);  // 0 unvisited, 1 on the current path, 2 done
  std::vector<int> path;
  for (int start = 0; start < Size(); ++start) {
    path.clear();
    for (int node = start; node >= 0 && state[static_cast<size_t>(node)] != 2; node = Parent(node)) {
      if (state[static_cast<size_t>(node)] == 1) {
        const auto loop = std::find(path.begin(), path.end(), node);
        parent_[static_cast<size_t>(*std::min_element(loop, path.end()))] = -1;
        break;
      }
      state[static_cast<size_t>(node)] = 1;
      path.push_back(node);
    }
    for (int node : path) state[static_cast<size_t>(node)] = 2;
  }
}

void BoneHierarchy::Order() {
  const size_t n = bones_.size();
  // Children in file order, as runs of one array.
  std::vector<int> firstChild(n + 1, 0), children(n);
  for (int p : parent_) {
    if (p >= 0) ++firstChild[static_cast<size_t>(p) + 1];
  }
  // Prefix sums turn the counts into starts: parents [-1, 0, 0] count [0, 2, 0, 0] and sum to [0,
  // 2, 2, 2], so node 0's children fill slots 0 and 1.
  for (size_t i = 0; i < n; ++i) firstChild[i + 1] += firstChild[i];
  std::vector<int> filled(firstChild.begin(), firstChild.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    if (parent_[i] >= 0) children[static_cast<size_t>(filled[static_cast<size_t>(parent_[i])]++)] = static_cast<int>(i);
  }

  depth_.assign(n, 0);
  enter_.assign(n, 0);
  order_.clear();
  order_.reserve(n);
  std::vector<int> stack;
  // Roots here, and children below, are pushed in reverse so that the stack pops them in ascending
  // node order.
  for (size_t root = n; root-- > 0;) {
    if (parent_[root] < 0) stack.push_back(static_cast<int>(root));
  }
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    enter_[static_cast<size_t>(node)] = static_cast<int>(order_.size());
    order_.push_back(node);
    for (int c = firstChild[static_cast<size_t>(node) + 1]; c-- > firstChild[static_cast<size_t>(node)];) {
      const int child = children[static_cast<size_t>(c)];
      depth_[static_cast<size_t>(child)] = depth_[static_cast<size_t>(node)] + 1;
      stack.push_back(child);
    }
  }
  // A subtree's places end where its last descendant's do.
  std::vector<int> size(n, 1);
  // In reverse depth-first order every descendant comes before its parent, so a size is complete
  // before it is added upward; a root with two leaf children gets size 3, enter 0 and leave 2.
  for (size_t place = n; place-- > 0;) {
    const int node = order_[place];
    if (parent_[static_cast<size_t>(node)] >= 0)
      size[static_cast<size_t>(parent_[static_cast<size_t>(node)])] += size[static_cast<size_t>(node)];
  }
  leave_.resize(n);
  for (size_t i = 0; i < n; ++i) leave_[i] = enter_[i] + size[i] - 1;
}

AncestorMembers::AncestorMembers(std::vector<int> above) : above_(std::move(above)), link_(above_.size()) {
  for (size_t i = 0; i < link_.size(); ++i) link_[i] = static_cast<int>(i);
}

int AncestorMembers::NearestIn(int member) {
  int in = member;
  while (in >= 0 && link_[static_cast<size_t>(in)] != in) in = link_[static_cast<size_t>(in)];
  // Every member passed now links straight to it.
  while (member >= 0 && link_[static_cast<size_t>(member)] != member) {
    const int next = link_[static_cast<size_t>(member)];
    link_[static_cast<size_t>(member)] = in;
    member = next;
  }
  return in;
}

// The extra last index is a sentinel that is never removed; it stands for no held place.
PlacedMembers::PlacedMembers(std::vector<int> places) : places_(std::move(places)), next_(places_.size() + 1) {
  for (size_t i = 0; i < next_.size(); ++i) next_[i] = static_cast<int>(i);
}

int PlacedMembers::NextHeld(int index) {
  int held = index;
  while (next_[static_cast<size_t>(held)] != held) held = next_[static_cast<size_t>(held)];
  while (next_[static_cast<size_t>(index)] != index) {
    const int next = next_[static_cast<size_t>(index)];
    next_[static_cast<size_t>(index)] = held;
    index = next;
  }
  return held;
}

// For places [2, 5, 9] with 5 removed, FirstIn(3, 8) starts at index 1, skips to index 2 and
// returns -1, since 9 is past 8.
int PlacedMembers::FirstIn(int from, int to) {
  const auto at = std::lower_bound(places_.begin(), places_.end(), from);
  const int held = NextHeld(static_cast<int>(at - places_.begin()));
  if (held == static_cast<int>(places_.size()) || places_[static_cast<size_t>(held)] > to) return -1;
  return places_[static_cast<size_t>(held)];
}

void PlacedMembers::Remove(int place) {
  const auto at = std::lower_bound(places_.begin(), places_.end(), place);
  if (at == places_.end() || *at != place) return;
  const size_t i = static_cast<size_t>(at - places_.begin());
  // Links only one step ahead, and NextHeld shortens longer chains later. A second Remove of the
  // same place finds it already linked and does nothing.
  if (next_[i] == static_cast<int>(i)) next_[i] = static_cast<int>(i) + 1;
}

}  // namespace VELDRUN
