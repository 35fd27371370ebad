// Mesh split. Every "triangles touching this vertex" question goes through a
// vertex-to-triangle index built once, so the split stays close to linear in
// the size of the model instead of scanning every triangle per vertex.
#include "mmd/export/MeshSplit.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/Console.h"

namespace VELDRUN {
namespace {

// Absolute tolerance: two positions closer than this in every axis count as one point, and a
// length at or below it counts as zero in the tangent frame.
constexpr float kPositionEpsilon = 1.1920929e-7f;

// Releases before refilling so the flags hold exactly n zeros, whatever a reused part held before.
void ZeroFlags(AlignedArray<uint8_t>& flags, uint32_t n) {
  flags.Release();
  flags.ResizeFill(n, 0);
}

// A part with the bookkeeping that keeps repeated operations cheap.
struct WorkPart {
  SplitMeshPart part;
  // Each vertex appears once, as MarkVertex skips flagged ones, so walks over the part's vertices
  // cost the part's size rather than the model's.
  std::vector<uint32_t> markedVertices;  // in marking order
  // One byte per material, set once the material's whole triangle list has been marked, so the
  // extra expansion never repeats a material.
  std::vector<uint8_t> expandedMaterials;  // materials whose triangles are all marked
};

// The first collected position is the reference; any later one that differs
// from it in x, y or z by the epsilon or more sets `differs`.
struct PositionCollector {
  explicit PositionCollector(const AlignedArray<Vec4>& p) : positions(p) {}
  const AlignedArray<Vec4>& positions;
  bool first = true;
  bool differs = false;
  Vec4 reference;

  // Vertices past the position array are ignored and w is never compared. With reference (0, 0,
  // 0), a later (0, 0, 1e-8) leaves differs false while (0, 0, 1e-6) sets it; once set, differs
  // stays set.
  void Collect(uint32_t v) {
    if (v >= positions.count) return;
    const Vec4& p = positions[v];
    if (first) {
      first = false;
      reference = p;
      return;
    }
    if (std::fabs(p.x - reference.x) >= kPositionEpsilon || std::fabs(p.y - reference.y) >= kPositionEpsilon ||
        std::fabs(p.z - reference.z) >= kPositionEpsilon)
      differs = true;
  }
};

// Holds the model plus two indexes built once in the constructor (vertex to triangles, material to
// triangles); the const methods write only the part they are given.
class MeshSplitter {
 public:
  explicit MeshSplitter(PMXModel& model);

  void InitMorphPart(WorkPart& w) const;
  void InitRemainderPart(WorkPart& w, const std::vector<std::unique_ptr<WorkPart>>& work) const;
  void AddMorphToPart(WorkPart& w, uint32_t morphIndex, bool extra) const;
  bool MorphTouchesPart(WorkPart& w, uint32_t morphIndex) const;
  bool ExtractXDEFTriangles(WorkPart& w, bool extra, bool extraAlpha) const;
  bool MarkPartVertices(WorkPart& w) const;
  void MarkPartMaterials(WorkPart& w) const;

 private:
  // A triangle's material is read from the map entry of its first corner; it is -1 when the map is
  // shorter, as after a failed BuildMaterialMap.
  int32_t TriangleMaterial(uint32_t t) const {
    uint32_t e = 3 * t;
    return e < model_.materialMap.count ? model_.materialMap[e] : -1;
  }
  // No bounds check: callers pass t below triangleCount_, whose three index entries exist because
  // triangleCount_ is indices.count / 3.
  uint32_t Corner(uint32_t t, int c) const { return model_.indices[3 * t + static_cast<uint32_t>(c)]; }
  bool Transparent(int32_t material) const {
    return material >= 0 && static_cast<uint32_t>(material) < materialCount_ &&
           model_.materials[static_cast<uint32_t>(material)]->diffuse.w < 1.0f;
  }
  // A vertex without a deform record counts as BDEF, so it never by itself puts a triangle into
  // the SDEF/QDEF part.
  bool IsBDEF(uint32_t v) const {
    if (v >= model_.deforms.count) return true;
    int32_t type = model_.deforms[v].deformType;
    return type == kDeformBDEF1 || type == kDeformBDEF2 || type == kDeformBDEF4;
  }
  // Out-of-range corners are never marked, and the flag check keeps markedVertices free of
  // duplicates.
  void MarkVertex(WorkPart& w, uint32_t v) const {
    if (v >= vertexCount_ || w.part.flags.vertices[v]) return;
    w.part.flags.vertices[v] = 1;
    w.markedVertices.push_back(v);
  }
  // Needs t below triangleCount_; the triangle flag is set even when some corner is out of range.
  void MarkTriangle(WorkPart& w, uint32_t t) const {
    w.part.flags.triangles[t] = 1;
    for (int c = 0; c < 3; ++c) MarkVertex(w, Corner(t, c));
  }
  // Visits v's triangles in ascending order, each once even when two of its corners are v; v must
  // be below vertexCount_.
  template <typename F>
  void ForTrianglesOf(uint32_t v, F&& f) const {
    for (uint32_t k = vertexStart_[v]; k < vertexStart_[v + 1]; ++k) f(vertexTriangles_[k]);
  }

  PMXModel& model_;
  uint32_t vertexCount_ = 0;
  uint32_t triangleCount_ = 0;
  uint32_t materialCount_ = 0;
  uint32_t morphCount_ = 0;
  // Triangles of every vertex (each triangle once per distinct corner).
  std::vector<uint32_t> vertexStart_;
  std::vector<uint32_t> vertexTriangles_;
  // Triangles of every material.
  std::vector<uint32_t> materialStart_;
  std::vector<uint32_t> materialTriangles_;
};

MeshSplitter::MeshSplitter(PMXModel& model)
    : model_(model),
      vertexCount_(model.positions.count),
      triangleCount_(model.indices.count / 3),
      materialCount_(model.materials.count),
      morphCount_(model.morphs.count) {
  // Counting pass: each distinct in-range corner adds one to vertexStart_[v + 1], leaving slot 0
  // at zero for the prefix sum.
  vertexStart_.assign(vertexCount_ + 1, 0);
  // A corner counts only if it is in range and differs from every earlier corner of its triangle,
  // so a triangle (4, 4, 7) is listed once under 4 and once under 7.
  auto distinctCorner = [&](uint32_t t, int c) {
    uint32_t v = Corner(t, c);
    if (v >= vertexCount_) return false;
    for (int d = 0; d < c; ++d)
      if (Corner(t, d) == v) return false;
    return true;
  };
  for (uint32_t t = 0; t < triangleCount_; ++t)
    for (int c = 0; c < 3; ++c)
      if (distinctCorner(t, c)) ++vertexStart_[Corner(t, c) + 1];
  // The prefix sum turns counts into start offsets: counts [0, 2, 1] for two vertices become [0,
  // 2, 3], so vertex 1's triangles sit at [2, 3).
  for (uint32_t v = 0; v < vertexCount_; ++v) vertexStart_[v + 1] += vertexStart_[v];
  vertexTriangles_.resize(vertexStart_[vertexCount_]);
  // fill is each vertex's next free slot; the second pass uses the same corner test as the first,
  // so the slots fill exactly.
  std::vector<uint32_t> fill(vertexStart_.begin(), vertexStart_.end() - 1);
  for (uint32_t t = 0; t < triangleCount_; ++t)
    for (int c = 0; c < 3; ++c)
      if (distinctCorner(t, c)) vertexTriangles_[fill[Corner(t, c)]++] = t;

  // The same counting sort keyed by material; triangles whose material is -1 or past the last
  // material appear in no list.
  materialStart_.assign(materialCount_ + 1, 0);
  for (uint32_t t = 0; t < triangleCount_; ++t) {
    int32_t m = TriangleMaterial(t);
    if (m >= 0 && static_cast<uint32_t>(m) < materialCount_) ++materialStart_[static_cast<uint32_t>(m) + 1];
  }
  for (uint32_t m = 0; m < materialCount_; ++m) materialStart_[m + 1] += materialStart_[m];
  materialTriangles_.resize(materialStart_[materialCount_]);
  fill.assign(materialStart_.begin(), materialStart_.end() - 1);
  for (uint32_t t = 0; t < triangleCount_; ++t) {
    int32_t m = TriangleMaterial(t);
    if (m >= 0 && static_cast<uint32_t>(m) < materialCount_) materialTriangles_[fill[static_cast<uint32_t>(m)]++] = t;
  }
}

// Leaves an empty part flagged null: with no vertices yet, all of them trivially share one
// position, so the first morph added decides.
void MeshSplitter::InitMorphPart(WorkPart& w) const {
  PMXMeshPart& f = w.part.flags;
  ZeroFlags(f.materials, materialCount_);
  ZeroFlags(f.triangles, triangleCount_);
  ZeroFlags(f.morphs, morphCount_);
  ZeroFlags(f.vertices, vertexCount_);
  w.part.null = 1;
  w.markedVertices.clear();
  w.expandedMaterials.assign(materialCount_, 0);
}

// Starts from every triangle and removes those taken by any part in work, so a triangle lands in
// at most one part; the cost is triangles times parts.
void MeshSplitter::InitRemainderPart(WorkPart& w, const std::vector<std::unique_ptr<WorkPart>>& work) const {
  InitMorphPart(w);
  w.part.null = 0;
  AlignedArray<uint8_t>& triangles = w.part.flags.triangles;
  for (uint32_t t = 0; t < triangleCount_; ++t) triangles[t] = 1;
  for (const auto& other : work) {
    const AlignedArray<uint8_t>& taken = other->part.flags.triangles;
    for (uint32_t t = 0; t < triangleCount_; ++t)
      if (taken[t]) triangles[t] = 0;
  }
}

// Marks the morph, each of its in-range vertices, every triangle touching them with all their
// corners, and those triangles' materials, so a part reaches beyond the morph's own vertices.
void MeshSplitter::AddMorphToPart(WorkPart& w, uint32_t morphIndex, bool extra) const {
  PMXMeshPart& f = w.part.flags;
  f.morphs[morphIndex] = 1;
  // Captured before marking: the one-point test below runs only while the part is still null, and
  // a part once cleared is never tested again.
  const bool wasNull = w.part.null != 0;
  const PMXMorph& morph = *model_.morphs[morphIndex];
  for (int32_t index : morph.indexList) {
    if (index < 0 || static_cast<uint32_t>(index) >= vertexCount_) continue;
    uint32_t v = static_cast<uint32_t>(index);
    MarkVertex(w, v);
    ForTrianglesOf(v, [&](uint32_t t) {
      MarkTriangle(w, t);
      int32_t m = TriangleMaterial(t);
      if (m >= 0 && static_cast<uint32_t>(m) < materialCount_) f.materials[static_cast<uint32_t>(m)] = 1;
    });
  }
  // With extra, the part takes each whole material a morph reaches, not just the triangles around
  // the morph's vertices.
  if (extra) {
    // A material's triangles stay marked once marked, so each material is
    // expanded once per part.
    for (uint32_t m = 0; m < materialCount_; ++m) {
      if (!f.materials[m] || w.expandedMaterials[m]) continue;
      w.expandedMaterials[m] = 1;
      for (uint32_t k = materialStart_[m]; k < materialStart_[m + 1]; ++k) MarkTriangle(w, materialTriangles_[k]);
    }
  }
  if (wasNull) {
    // The reference is the first marked vertex in vertex order.
    uint32_t first = vertexCount_;
    for (uint32_t v : w.markedVertices)
      if (v < first) first = v;
    // The smallest marked vertex is collected first as the reference and again in the loop, which
    // changes nothing; the loop stops at the first vertex that differs.
    PositionCollector collector(model_.positions);
    if (first < vertexCount_) collector.Collect(first);
    for (uint32_t v : w.markedVertices) {
      collector.Collect(v);
      if (collector.differs) break;
    }
    // A part whose vertices all sit on one point stays null and logs its size, which makes
    // MorphTouchesPart let the next candidate join it.
    if (collector.differs) {
      w.part.null = 0;
    } else {
      ConsolePrint("NullVertices morphID = %d, vertexCount = %u", static_cast<int32_t>(morphIndex),
                   static_cast<uint32_t>(w.markedVertices.size()));
    }
  }
}

// True when the morph should join the part. Only vertex morphs can join; an empty one, one already
// in the part, or any morph while the part is null joins without further checks.
bool MeshSplitter::MorphTouchesPart(WorkPart& w, uint32_t morphIndex) const {
  const PMXMorph& morph = *model_.morphs[morphIndex];
  if (morph.morphType != kMorphVertex) return false;
  if (morph.indexList.count == 0) return true;
  const PMXMeshPart& f = w.part.flags;
  if (f.morphs[morphIndex] || w.part.null) {
    ConsolePrint("NullVertices morphID = %d", static_cast<int32_t>(morphIndex));
    return true;
  }
  // The collector gathers the morph's vertices and every corner of their triangles, so the
  // one-point test below covers all the surface the morph would bring in.
  PositionCollector collector(model_.positions);
  for (int32_t index : morph.indexList) {
    if (index < 0 || static_cast<uint32_t>(index) >= vertexCount_) continue;
    uint32_t v = static_cast<uint32_t>(index);
    // Overlap tests: a shared vertex, a shared triangle, or a triangle whose material the part
    // already holds each return at once.
    if (f.vertices[v]) return true;
    collector.Collect(v);
    for (uint32_t k = vertexStart_[v]; k < vertexStart_[v + 1]; ++k) {
      uint32_t t = vertexTriangles_[k];
      if (f.triangles[t]) return true;
      for (int c = 0; c < 3; ++c) collector.Collect(Corner(t, c));
      int32_t m = TriangleMaterial(t);
      if (m >= 0 && static_cast<uint32_t>(m) < materialCount_ && f.materials[static_cast<uint32_t>(m)]) return true;
    }
  }
  if (collector.differs) return false;
  // A morph whose vertices all lie on one point joins any part.
  ConsolePrint("NullVertices morphID = %d", static_cast<int32_t>(morphIndex));
  return true;
}

// Keeps from the remainder only the triangles with at least one non-BDEF corner, optionally grows
// them, then marks vertices and materials; false when nothing is left, so the caller drops the
// part.
bool MeshSplitter::ExtractXDEFTriangles(WorkPart& w, bool extra, bool extraAlpha) const {
  AlignedArray<uint8_t>& triangles = w.part.flags.triangles;
  // Copy of the remainder: growth may only re-add triangles that were free before the BDEF filter,
  // never triangles held by morph parts.
  std::vector<uint8_t> candidates(triangles.begin(), triangles.end());
  for (uint32_t t = 0; t < triangleCount_; ++t) {
    // A triangle with BDEF2, BDEF4 and SDEF corners stays; one with BDEF1, BDEF2 and BDEF4 corners
    // is dropped.
    if (triangles[t] && IsBDEF(Corner(t, 0)) && IsBDEF(Corner(t, 1)) && IsBDEF(Corner(t, 2))) triangles[t] = 0;
  }
  if (extra) {
    // Grow the kept triangles over shared vertices within one material; a
    // triangle added shares its seed's material and so spreads the same way.
    auto spreads = [&](uint32_t t) { return extraAlpha || Transparent(TriangleMaterial(t)); };
    // Stack of triangles still to spread from. Each triangle is pushed at most once because its
    // flag is set before the push, so growth is linear in the vertex-triangle index.
    std::vector<uint32_t> queue;
    for (uint32_t t = 0; t < triangleCount_; ++t)
      if (triangles[t] && spreads(t)) queue.push_back(t);
    while (!queue.empty()) {
      uint32_t t = queue.back();
      queue.pop_back();
      int32_t material = TriangleMaterial(t);
      for (int c = 0; c < 3; ++c) {
        uint32_t v = Corner(t, c);
        if (v >= vertexCount_) continue;
        ForTrianglesOf(v, [&](uint32_t u) {
          // With extraAlpha, triangles of an opaque material or of material -1 spread too, as long
          // as the neighbour's material equals the seed's.
          if (triangles[u] || !candidates[u] || TriangleMaterial(u) != material) return;
          triangles[u] = 1;
          queue.push_back(u);
        });
      }
    }
  }
  bool any = MarkPartVertices(w);
  if (any) MarkPartMaterials(w);
  return any;
}

// True when the part holds any triangle; the remainder parts use it to decide whether to keep the
// part.
bool MeshSplitter::MarkPartVertices(WorkPart& w) const {
  bool any = false;
  for (uint32_t t = 0; t < triangleCount_; ++t) {
    if (!w.part.flags.triangles[t]) continue;
    any = true;
    for (int c = 0; c < 3; ++c) MarkVertex(w, Corner(t, c));
  }
  return any;
}

// Walks materials by their numIndex ranges rather than by materialMap. A material is flagged as
// soon as any index in its range names a marked vertex, even if none of its triangles is in the
// part.
void MeshSplitter::MarkPartMaterials(WorkPart& w) const {
  PMXMeshPart& f = w.part.flags;
  const uint32_t indexCount = model_.indices.count;
  uint32_t start = 0;
  for (uint32_t m = 0; m < materialCount_ && start < indexCount; ++m) {
    int32_t n = model_.materials[m]->numIndex;
    // numIndex 6 then 3 gives ranges [0, 6) and [6, 9). A non-positive count gives an empty range,
    // end is clamped to the index count, and end < start catches a sum that wrapped.
    uint32_t end = n > 0 ? start + static_cast<uint32_t>(n) : start;
    if (end > indexCount || end < start) end = indexCount;
    for (uint32_t e = start; e < end; ++e) {
      uint32_t v = model_.indices[e];
      if (v < vertexCount_ && f.vertices[v]) {
        f.materials[m] = 1;
        break;
      }
    }
    start = end;
  }
}

}  // namespace

// Materials take consecutive index entries by numIndex: counts 3 and 6 over 12 entries give three
// 0s, six 1s, then three -1s, and a negative count takes none. If the fill fails the map stays
// empty and every triangle reads as material -1.
void BuildMaterialMap(PMXModel& model) {
  const uint32_t count = model.indices.count;
  model.materialMap.Release();
  if (!model.materialMap.ResizeFill(count, -1)) return;
  uint32_t entry = 0;
  for (uint32_t m = 0; m < model.materials.count && entry < count; ++m) {
    int32_t n = model.materials[m]->numIndex;
    for (int32_t k = 0; k < n && entry < count; ++k) model.materialMap[entry++] = static_cast<int32_t>(m);
  }
}

// Morph parts are built first, then the SDEF/QDEF part from what they left, then the rest from
// what all of them left. The last two are inserted at the front, giving the order rest, SDEF/QDEF,
// morph parts.
void SplitMesh(PMXModel& model, bool xdef, bool xdefExtra, bool xdefExtraAlpha, bool morph, bool morphExtra,
               bool morphCombine) {
  MeshSplitter splitter(model);
  std::vector<std::unique_ptr<WorkPart>> work;

  if (morph) {
    // Vertex morphs with indices, skipping a base-vertex morph whose base matches the model.
    std::vector<uint32_t> candidates;
    for (uint32_t i = 0; i < model.morphs.count; ++i) {
      const PMXMorph& m = *model.morphs[i];
      if (m.morphType != kMorphVertex || m.indexList.count == 0) continue;
      if (m.isMorphBaseVertex && m.baseMatchesModel) continue;
      candidates.push_back(i);
    }
    std::vector<uint8_t> assigned(model.morphs.count, 0);
    for (uint32_t i : candidates) {
      // Each unassigned candidate seeds a new part; with morphCombine every remaining candidate
      // joins the first part, leaving one morph part.
      if (assigned[i]) continue;
      assigned[i] = 1;
      auto part = std::make_unique<WorkPart>();
      splitter.InitMorphPart(*part);
      splitter.AddMorphToPart(*part, i, morphExtra);
      bool added = true;
      // Sweeps repeat until one adds nothing, because a morph added late can make an earlier
      // rejected candidate touch the part; the worst case is candidates squared times morph size.
      while (added) {
        added = false;
        for (uint32_t j : candidates) {
          if (assigned[j]) continue;
          if (morphCombine || splitter.MorphTouchesPart(*part, j)) {
            splitter.AddMorphToPart(*part, j, morphExtra);
            assigned[j] = 1;
            added = true;
          }
        }
      }
      work.push_back(std::move(part));
    }
  }

  if (xdef) {
    auto part = std::make_unique<WorkPart>();
    splitter.InitRemainderPart(*part, work);
    // Dropped when it has no triangles; morph parts are always kept.
    if (splitter.ExtractXDEFTriangles(*part, xdefExtra, xdefExtraAlpha)) work.insert(work.begin(), std::move(part));
  }

  auto rest = std::make_unique<WorkPart>();
  splitter.InitRemainderPart(*rest, work);
  if (splitter.MarkPartVertices(*rest)) {
    splitter.MarkPartMaterials(*rest);
    work.insert(work.begin(), std::move(rest));
  }

  // Only the flags are kept, and null and the bookkeeping go with work. If Reserve fails,
  // splitParts stays empty.
  model.splitParts.Release();
  if (!model.splitParts.Reserve(static_cast<uint32_t>(work.size()))) return;
  for (auto& w : work) model.splitParts.PushBack(std::move(w->part.flags));
}

// h is the length of the normal's horizontal part. At or below the epsilon the normal is nearly
// vertical and has no horizontal direction, so the tangent falls back to x = 1.
void ComputeTangentFrame(const Vec4& n, Vec4& tangent, Vec4& binormal) {
  float h = std::sqrt(n.x * n.x + n.z * n.z);
  Vec4 t;
  if (h <= kPositionEpsilon) {
    t.x = 1.0f;
  } else {
    Matrix3 r;
    // A quarter turn about Y is applied to the unit horizontal direction (ux, 0, uz), so for a
    // normal that is not vertical the tangent is horizontal and of unit length.
    EulerToMatrix3(r, 0.0f, 1.5707964f, 0.0f);
    float ux = n.x / h, uz = n.z / h;
    t.x = r.row[0].x * ux + r.row[0].z * uz;
    t.y = r.row[1].x * ux + r.row[1].z * uz;
    t.z = r.row[2].x * ux + r.row[2].z * uz;
  }
  Vec4 b;
  // The binormal is normal x tangent, normalised; when it is near zero, as for a zero normal, it
  // falls back to z = 1.
  b.x = n.y * t.z - n.z * t.y;
  b.y = n.z * t.x - n.x * t.z;
  b.z = n.x * t.y - n.y * t.x;
  float len = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
  if (len <= kPositionEpsilon) {
    b = Vec4();
    b.z = 1.0f;
  } else {
    b.x /= len;
    b.y /= len;
    b.z /= len;
  }
  // w is 0 so both act as directions.
  t.w = 0.0f;
  b.w = 0.0f;
  tangent = t;
  binormal = b;
}

}  // namespace VELDRUN
