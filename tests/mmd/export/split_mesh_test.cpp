// Mesh split: the table of characteristic cases, and random small meshes
// against a plain transcription of the rules that scans every triangle for
// every question (the production split answers them through an index).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mmd/export/MeshSplit.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/ConsoleCapture.h"

using namespace VELDRUN;
using VELDRUN::Testing::Captured;

namespace {

// ---------- models built in code ----------

struct MeshBuilder {
  std::unique_ptr<PMXModel> model = std::make_unique<PMXModel>();

  // Each vertex pushes a position, a normal and a deform together, so the three arrays stay the
  // same length, and numVertex is refreshed from positions.count after every push.
  void Vertex(float x, float y = 0, float z = 0, int32_t deform = kDeformBDEF1) {
    model->positions.PushBack(MakeVec4(x, y, z));
    model->normals.PushBack(MakeVec4(0, 1, 0));
    VertexDeform d;
    d.deformType = deform;
    model->deforms.PushBack(d);
    model->numVertex = model->positions.count;
  }
  // Triangle t is indices 3t to 3t+2, the layout that Corner and the material map rely on; the
  // indices are not checked against the vertex count.
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    model->indices.PushBack(a);
    model->indices.PushBack(b);
    model->indices.PushBack(c);
    model->numIndex = model->indices.count;
  }
  // Materials cover consecutive index ranges in push order, and numIndex counts indices rather
  // than triangles, so 9 means three triangles; an alpha below 1 makes the material transparent
  // for the XDEF extra rule.
  void Material(int32_t numIndex, float alpha = 1.0f) {
    auto m = std::make_shared<PMXMaterial>(model.get());
    m->index = static_cast<int32_t>(model->materials.count);
    m->numIndex = numIndex;
    m->diffuse = MakeVec4(1, 1, 1, alpha);
    model->materials.PushBack(m);
  }
  // Each listed vertex gets a nonzero offset; an empty list gives a vertex morph with no offsets,
  // which the split skips. The returned reference points into the object held by model->morphs, so
  // it stays valid while the model lives.
  PMXMorph& Morph(std::initializer_list<int32_t> vertices, int32_t type = kMorphVertex) {
    auto m = std::make_shared<PMXMorph>(model.get());
    m->index = static_cast<int32_t>(model->morphs.count);
    m->morphType = type;
    for (int32_t v : vertices) {
      m->indexList.PushBack(v);
      m->offsetList.PushBack(MakeVec4(0, 0.1f, 0));
    }
    model->morphs.PushBack(m);
    return *m;
  }
};

// Six triangles over two materials: t0 and t1 share an edge, t2 and t3
// share an edge, t4 and t5 share an edge; t6 is a collapsed piece (all its
// corners at one point) in a third material.
MeshBuilder BaseMesh() {
  MeshBuilder b;
  // Vertex i sits at (i, i % 3, 0), so v0 to v11 are all distinct points.
  for (int i = 0; i < 12; ++i) b.Vertex(static_cast<float>(i), static_cast<float>(i % 3));
  for (int i = 0; i < 3; ++i) b.Vertex(100, 5, 5);  // v12-v14
  b.Triangle(0, 1, 2);
  b.Triangle(1, 2, 3);
  b.Triangle(4, 5, 6);
  b.Triangle(5, 6, 7);
  b.Triangle(8, 9, 10);
  b.Triangle(9, 10, 11);
  b.Triangle(12, 13, 14);
  // 9 + 9 + 3 = 21 indices, exactly the index count, so t0-t2 use material 0, t3-t5 material 1 and
  // t6 material 2; t2 and t3 share an edge across a material boundary.
  b.Material(9);  // t0-t2
  b.Material(9);  // t3-t5
  b.Material(3);  // t6
  return b;
}

// Lists the indices whose flag is nonzero, in ascending order, for comparison with the expected
// lists.
std::vector<int> Marked(const AlignedArray<uint8_t>& flags) {
  std::vector<int> out;
  for (uint32_t i = 0; i < flags.count; ++i)
    if (flags[i]) out.push_back(static_cast<int>(i));
  return out;
}

// The defaults turn on only the morph split. The field order matches both the SplitMesh arguments
// and the bits of the random test, from xdef at bit 0 to morphCombine at bit 5.
struct Flags {
  bool xdef = false, xdefExtra = false, xdefExtraAlpha = false;
  bool morph = true, morphExtra = false, morphCombine = false;
};

// The material map is built first because the split reads it; the console output is captured so
// the NullVertices messages can be checked.
std::string RunSplit(PMXModel& m, const Flags& f) {
  BuildMaterialMap(m);
  return Captured([&] { SplitMesh(m, f.xdef, f.xdefExtra, f.xdefExtraAlpha, f.morph, f.morphExtra, f.morphCombine); });
}

// ---------- the table ----------

struct SplitCase {
  const char* name;
  void (*setup)(MeshBuilder&);
  Flags flags;
  // When a remainder part exists it is part 0, followed by the XDEF part and then the morph parts.
  std::vector<std::vector<int>> triangles;  // per part, in part order
  std::vector<std::vector<int>> morphs;     // per part
  const char* output;                       // expected substring of the console ("" for none)
};

// For example, in "same material counts as contact", morph 0 on v0 reaches t0 and morph 1 on v4
// reaches t2; both triangles are in material 0, so the two morphs share part {0, 2}, and the rest
// becomes part 0.
const SplitCase kCases[] = {
    {"shared vertex joins one part", [](MeshBuilder& b) { b.Morph({0}), b.Morph({1}); }, Flags{},
     {{2, 3, 4, 5, 6}, {0, 1}}, {{}, {0, 1}}, ""},
    {"nothing shared gives two parts", [](MeshBuilder& b) { b.Morph({0}), b.Morph({11}); }, Flags{},
     {{1, 2, 3, 4, 6}, {0}, {5}}, {{}, {0}, {1}}, ""},
    {"same material counts as contact", [](MeshBuilder& b) { b.Morph({0}), b.Morph({4}); }, Flags{},
     {{1, 3, 4, 5, 6}, {0, 2}}, {{}, {0, 1}}, ""},
    {"combine puts every candidate into one part", [](MeshBuilder& b) { b.Morph({0}), b.Morph({11}); },
     Flags{false, false, false, true, false, true}, {{1, 2, 3, 4, 6}, {0, 5}}, {{}, {0, 1}}, ""},
    {"extra takes every triangle of the touched materials", [](MeshBuilder& b) { b.Morph({0}); },
     Flags{false, false, false, true, true, false}, {{3, 4, 5, 6}, {0, 1, 2}}, {{}, {0}}, ""},
    {"collapsed morph joins the first part it is tested against",
     [](MeshBuilder& b) { b.Morph({0}), b.Morph({12, 13}); }, Flags{}, {{1, 2, 3, 4, 5}, {0, 6}}, {{}, {0, 1}},
     "NullVertices morphID = 1\n"},
    {"a collapsed first part takes every later morph",
     [](MeshBuilder& b) { b.Morph({12}), b.Morph({11}); }, Flags{}, {{0, 1, 2, 3, 4}, {5, 6}}, {{}, {0, 1}},
     "NullVertices morphID = 0, vertexCount = 3\nNullVertices morphID = 1\n"},
    {"a collapse is measured from the first vertex in vertex order",
     [](MeshBuilder& b) {
       // Within the tolerance of v13, but v14 is not within it of v12.
       auto ulps = [](int n) {
         float x = 0.25f;  // one step is 2^-25
         for (int i = 0; i < n; ++i) x = std::nextafter(x, 1.0f);
         return x;
       };
       // v12 is 0.25, v13 is two steps above it and v14 five steps above it. The part of the morph
       // on v13 takes t6, and its vertices are scanned from v12, so v14 counts as apart and the
       // part is not collapsed; the morph on v11 then forms its own part.
       b.model->positions[12] = MakeVec4(ulps(0), 5, 5);
       b.model->positions[13] = MakeVec4(ulps(2), 5, 5);
       b.model->positions[14] = MakeVec4(ulps(5), 5, 5);
       b.Morph({13}), b.Morph({11});
     },
     Flags{}, {{0, 1, 2, 3, 4}, {6}, {5}}, {{}, {0}, {1}}, ""},
    {"matching PMD base morph forms no part",
     [](MeshBuilder& b) {
       // A base morph that matches the model is no candidate, so only the remainder part remains,
       // holding every triangle.
       PMXMorph& base = b.Morph({0, 11});
       base.isMorphBaseVertex = 1;
       base.baseMatchesModel = 1;
     },
     Flags{}, {{0, 1, 2, 3, 4, 5, 6}}, {{}}, ""},
    {"PMD base morph that differs is split like any morph",
     [](MeshBuilder& b) {
       // Without baseMatchesModel the base morph is an ordinary candidate.
       PMXMorph& base = b.Morph({0});
       base.isMorphBaseVertex = 1;
     },
     Flags{}, {{1, 2, 3, 4, 5, 6}, {0}}, {{}, {0}}, ""},
    {"bone morphs and empty vertex morphs are no candidates",
     [](MeshBuilder& b) { b.Morph({0}, kMorphBone), b.Morph({}); }, Flags{}, {{0, 1, 2, 3, 4, 5, 6}}, {{}}, ""},
    {"SDEF triangles get a part of their own",
     [](MeshBuilder& b) { b.model->deforms[3].deformType = kDeformSDEF; },
     Flags{true, false, false, false, false, false}, {{0, 2, 3, 4, 5, 6}, {1}}, {{}, {}}, ""},
    {"XDEF extra grows only over a transparent material",
     [](MeshBuilder& b) {
       // QDEF on v3 makes t1 a seed. With material 0 transparent, the part grows to t0, which
       // shares corners with t1 in the same material; t2 shares no corner with t1.
       b.model->deforms[3].deformType = kDeformQDEF;
       b.model->materials[0]->diffuse.w = 0.5f;
     },
     Flags{true, true, false, false, false, false}, {{2, 3, 4, 5, 6}, {0, 1}}, {{}, {}}, ""},
    {"XDEF extra on an opaque material keeps the seed only",
     [](MeshBuilder& b) { b.model->deforms[3].deformType = kDeformQDEF; },
     Flags{true, true, false, false, false, false}, {{0, 2, 3, 4, 5, 6}, {1}}, {{}, {}}, ""},
    {"XDEF extra alpha grows over any material",
     [](MeshBuilder& b) { b.model->deforms[3].deformType = kDeformSDEF; },
     Flags{true, true, true, false, false, false}, {{2, 3, 4, 5, 6}, {0, 1}}, {{}, {}}, ""},
    {"XDEF part comes before the morph parts and skips their triangles",
     [](MeshBuilder& b) {
       // SDEF on v3 and v8 seeds t1 and t4. The morph on v11 has already claimed t5, so the XDEF
       // part is {1, 4}, and the remainder {0, 2, 3, 6} is placed ahead of it.
       b.model->deforms[3].deformType = kDeformSDEF;
       b.model->deforms[8].deformType = kDeformSDEF;
       b.Morph({11});
     },
     Flags{true, false, false, true, false, false}, {{0, 2, 3, 6}, {1, 4}, {5}}, {{}, {}, {0}}, ""},
};

// Makes gtest print the case name rather than the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, PartsAndMessages) {
  const SplitCase& c = GetParam();
  MeshBuilder b = BaseMesh();
  c.setup(b);
  std::string out = RunSplit(*b.model, c.flags);
  PMXModel& m = *b.model;
  ASSERT_EQ(m.splitParts.count, c.triangles.size());
  for (uint32_t p = 0; p < m.splitParts.count; ++p) {
    SCOPED_TRACE(p);
    const PMXMeshPart& part = m.splitParts[p];
    EXPECT_EQ(Marked(part.triangles), c.triangles[p]);
    EXPECT_EQ(Marked(part.morphs), c.morphs[p]);
    // Every corner of a part's triangle is a vertex of the part.
    for (int t : Marked(part.triangles))
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(part.vertices[m.indices[3 * t + k]]);
    // Part flag arrays are sized by the whole model and indexed by global material and vertex
    // numbers.
    EXPECT_EQ(part.materials.count, m.materials.count);
    EXPECT_EQ(part.vertices.count, m.positions.count);
  }
  // An empty expected output means no NullVertices message may appear at all; otherwise a
  // substring match is enough.
  if (*c.output) {
    EXPECT_NE(out.find(c.output), std::string::npos) << out;
  } else {
    EXPECT_EQ(out.find("NullVertices"), std::string::npos) << out;
  }
}

// gtest parameter names allow only letters, digits and underscores, so every other character
// becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, SplitTable, testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(SplitMesh, MaterialMapCoversRangesAndMarksTheRest) {
  MeshBuilder b = BaseMesh();
  // The map is per index: with numIndex 1 only index 18 maps to material 2, and indices 19 and 20
  // are -1.
  b.model->materials[2]->numIndex = 1;  // t6 only partly covered
  BuildMaterialMap(*b.model);
  const AlignedArray<int32_t>& map = b.model->materialMap;
  ASSERT_EQ(map.count, 21u);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[8], 0);
  EXPECT_EQ(map[9], 1);
  EXPECT_EQ(map[17], 1);
  EXPECT_EQ(map[18], 2);
  EXPECT_EQ(map[19], -1);
  EXPECT_EQ(map[20], -1);
}

// ---------- a plain transcription of the rules ----------

struct RefPart {
  // Per-material, per-triangle, per-morph and per-vertex flags in the layout of PMXMeshPart; null
  // stays true while every vertex of the part lies at one point.
  std::vector<uint8_t> mat, tri, morph, vert;
  bool null = false;
};

class ReferenceSplit {
 public:
  // T drops a trailing partial triangle when the index count is not a multiple of 3.
  explicit ReferenceSplit(const PMXModel& m)
      : m_(m), V(m.positions.count), T(m.indices.count / 3), M(m.materials.count), N(m.morphs.count) {}

  // Morph parts are built first, in candidate order; the XDEF part and then the remainder are
  // inserted at the front, so the result runs remainder, XDEF, then morph parts.
  std::vector<RefPart> Run(const Flags& f) {
    std::vector<RefPart> work;
    if (f.morph) {
      std::vector<uint32_t> cand;
      for (uint32_t i = 0; i < N; ++i) {
        const PMXMorph& mo = *m_.morphs[i];
        if (mo.morphType == kMorphVertex && mo.offsetList.count > 0 && !(mo.isMorphBaseVertex && mo.baseMatchesModel))
          cand.push_back(i);
      }
      std::vector<uint8_t> assigned(N, 0);
      // Each unassigned candidate seeds a part. The sweep repeats until nothing is added, because
      // a morph added late can make an earlier rejected one touch the part.
      for (uint32_t i : cand) {
        if (assigned[i]) continue;
        assigned[i] = 1;
        RefPart p = MorphPart();
        Add(p, i, f.morphExtra);
        for (bool added = true; added;) {
          added = false;
          for (uint32_t j : cand) {
            if (j == i || assigned[j]) continue;
            if (f.morphCombine || Touches(p, j)) {
              Add(p, j, f.morphExtra);
              assigned[j] = 1;
              added = true;
            }
          }
        }
        work.push_back(p);
      }
    }
    if (f.xdef) {
      // The XDEF part draws only on triangles left over by the morph parts, and it is kept only if
      // it ends up with a triangle.
      RefPart p = Remainder(work);
      if (Extract(p, f.xdefExtra, f.xdefExtraAlpha)) work.insert(work.begin(), p);
    }
    RefPart rest = Remainder(work);
    // With no triangles left, MarkVertices returns false and no remainder part is made.
    if (MarkVertices(rest)) {
      MarkMaterials(rest);
      work.insert(work.begin(), rest);
    }
    return work;
  }

  // Messages appear here in the order the production split prints them, and the whole text is
  // compared.
  std::string log;

 private:
  // The first in-range vertex collected becomes the reference, and differs is set once any later
  // vertex is off by the tolerance or more on any axis; out-of-range indices are ignored.
  struct Collector {
    const PMXModel& m;
    bool first = true, differs = false;
    Vec4 ref;
    explicit Collector(const PMXModel& model) : m(model) {}
    void Collect(uint32_t v) {
      if (v >= m.positions.count) return;
      Vec4 p = m.positions[v];
      if (first) {
        first = false;
        ref = p;
      } else if (std::fabs(p.x - ref.x) >= 1.1920929e-7f || std::fabs(p.y - ref.y) >= 1.1920929e-7f ||
                 std::fabs(p.z - ref.z) >= 1.1920929e-7f) {
        differs = true;
      }
    }
  };

  // A triangle's material is the map entry of its first index, -1 when no material covers it.
  int32_t Mat(uint32_t t) const { return m_.materialMap[3 * t]; }
  uint32_t Corner(uint32_t t, int c) const { return m_.indices[3 * t + c]; }
  bool HasCorner(uint32_t t, uint32_t v) const { return Corner(t, 0) == v || Corner(t, 1) == v || Corner(t, 2) == v; }
  // Formats into a 256-byte buffer, so longer text is cut, and appends a newline to match a
  // console line.
  void Print(const char* fmt, ...) {
    char buf[256];
    va_list a;
    va_start(a, fmt);
    vsnprintf(buf, sizeof buf, fmt, a);
    va_end(a);
    log += buf;
    log += "\n";
  }

  // A new morph part starts as null because it has no vertices yet.
  RefPart MorphPart() const {
    RefPart p;
    p.mat.assign(M, 0);
    p.tri.assign(T, 0);
    p.morph.assign(N, 0);
    p.vert.assign(V, 0);
    p.null = true;
    return p;
  }
  // Takes every triangle that no earlier part holds; it is never null.
  RefPart Remainder(const std::vector<RefPart>& work) const {
    RefPart p = MorphPart();
    p.null = false;
    p.tri.assign(T, 1);
    for (const RefPart& q : work)
      for (uint32_t t = 0; t < T; ++t)
        if (q.tri[t]) p.tri[t] = 0;
    return p;
  }
  void MarkTriangle(RefPart& p, uint32_t t) const {
    p.tri[t] = 1;
    for (int c = 0; c < 3; ++c) p.vert[Corner(t, c)] = 1;
  }
  // Out-of-range morph vertices are skipped. Each triangle with the vertex as a corner is marked
  // along with its material, and extra then takes every triangle of a marked material. While the
  // part is still null, its vertices are rescanned in ascending order, so the lowest-numbered
  // vertex is the reference; if all lie at one point, the message gives the part's vertex count,
  // e.g. 3 for the morph on v12.
  void Add(RefPart& p, uint32_t i, bool extra) {
    p.morph[i] = 1;
    bool wasNull = p.null;
    for (int32_t v : m_.morphs[i]->indexList) {
      if (v < 0 || static_cast<uint32_t>(v) >= V) continue;
      p.vert[v] = 1;
      for (uint32_t t = 0; t < T; ++t) {
        if (!HasCorner(t, static_cast<uint32_t>(v))) continue;
        MarkTriangle(p, t);
        if (Mat(t) != -1) p.mat[Mat(t)] = 1;
      }
    }
    if (extra)
      for (uint32_t t = 0; t < T; ++t)
        if (Mat(t) != -1 && p.mat[Mat(t)]) MarkTriangle(p, t);
    if (wasNull) {
      Collector c(m_);
      uint32_t count = 0;
      for (uint32_t v = 0; v < V; ++v) {
        if (!p.vert[v]) continue;
        ++count;
        c.Collect(v);
        if (c.differs) break;
      }
      if (c.differs) {
        p.null = false;
      } else {
        Print("NullVertices morphID = %d, vertexCount = %u", static_cast<int>(i), count);
      }
    }
  }
  // A part that already holds the morph, or is collapsed, takes it with a message. Otherwise
  // contact means a shared vertex, a shared triangle or a marked material of a triangle on a morph
  // vertex. A morph whose vertices and their triangles' corners all lie at one point also touches,
  // so it joins the first part it is tested against.
  bool Touches(RefPart& p, uint32_t j) {
    const PMXMorph& mo = *m_.morphs[j];
    if (mo.morphType != kMorphVertex) return false;
    if (mo.offsetList.count == 0) return true;
    if (p.morph[j] || p.null) {
      Print("NullVertices morphID = %d", static_cast<int>(j));
      return true;
    }
    Collector c(m_);
    for (int32_t v : mo.indexList) {
      if (v < 0 || static_cast<uint32_t>(v) >= V) continue;
      if (p.vert[v]) return true;
      c.Collect(static_cast<uint32_t>(v));
      for (uint32_t t = 0; t < T; ++t) {
        if (!HasCorner(t, static_cast<uint32_t>(v))) continue;
        if (p.tri[t]) return true;
        for (int k = 0; k < 3; ++k) c.Collect(Corner(t, k));
        if (Mat(t) != -1 && p.mat[Mat(t)]) return true;
      }
    }
    if (c.differs) return false;
    Print("NullVertices morphID = %d", static_cast<int>(j));
    return true;
  }
  bool Bdef(uint32_t v) const {
    int32_t d = m_.deforms[v].deformType;
    return d == kDeformBDEF1 || d == kDeformBDEF2 || d == kDeformBDEF4;
  }
  // A material of -1 is never transparent.
  bool Transparent(int32_t mat) const { return mat >= 0 && m_.materials[mat]->diffuse.w < 1.0f; }
  // cand keeps the available triangles, and seeds are those with at least one non-BDEF corner.
  // With extra, a seed grows to available triangles of its own material that share a corner, but
  // only from transparent materials unless alpha is set; visited lets each triangle spread once,
  // and the sweeps repeat until nothing is added.
  bool Extract(RefPart& p, bool extra, bool alpha) {
    std::vector<uint8_t> cand = p.tri;
    for (uint32_t t = 0; t < T; ++t)
      if (p.tri[t] && Bdef(Corner(t, 0)) && Bdef(Corner(t, 1)) && Bdef(Corner(t, 2))) p.tri[t] = 0;
    if (extra) {
      std::vector<uint8_t> visited(T, 0);
      for (bool added = true; added;) {
        added = false;
        for (uint32_t t = 0; t < T; ++t) {
          if (!p.tri[t] || visited[t]) continue;
          visited[t] = 1;
          if (!alpha && !Transparent(Mat(t))) continue;
          for (uint32_t u = 0; u < T; ++u) {
            if (p.tri[u] || !cand[u] || Mat(u) != Mat(t)) continue;
            bool shares = HasCorner(u, Corner(t, 0)) || HasCorner(u, Corner(t, 1)) || HasCorner(u, Corner(t, 2));
            if (!shares) continue;
            p.tri[u] = 1;
            added = true;
          }
        }
      }
    }
    bool any = MarkVertices(p);
    if (any) MarkMaterials(p);
    return any;
  }
  bool MarkVertices(RefPart& p) const {
    bool any = false;
    for (uint32_t t = 0; t < T; ++t)
      if (p.tri[t]) {
        any = true;
        MarkTriangle(p, t);
      }
    return any;
  }
  // Materials come from the index ranges, not the map: a material is marked if any index in its
  // range names a vertex of the part, even one reached through another material's triangle. Ranges
  // are clamped to the index count, and a negative numIndex counts as zero.
  void MarkMaterials(RefPart& p) const {
    uint32_t start = 0;
    for (uint32_t k = 0; k < M; ++k) {
      uint32_t end = std::min<uint32_t>(start + static_cast<uint32_t>(std::max(0, m_.materials[k]->numIndex)),
                                        m_.indices.count);
      for (uint32_t e = start; e < end; ++e)
        if (p.vert[m_.indices[e]]) p.mat[k] = 1;
      start = end;
    }
  }

  const PMXModel& m_;
  uint32_t V, T, M, N;
};

std::vector<uint8_t> ToVector(const AlignedArray<uint8_t>& a) { return std::vector<uint8_t>(a.begin(), a.end()); }

// A random small mesh: few distinct positions (so that collapsed morphs and
// position ties happen), random materials with gaps, deform types, alpha and
// morphs of mixed types.
MeshBuilder RandomMesh(std::mt19937& rng) {
  // Both bounds are inclusive.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  MeshBuilder b;
  int vertexCount = pick(3, 24);
  int distinct = pick(1, 6);
  for (int v = 0; v < vertexCount; ++v) {
    // pick(0, distinct) allows distinct + 1 points, so vertices often coincide.
    int p = pick(0, distinct);
    int deform = pick(0, 9) < 8 ? pick(0, 2) : pick(3, 4);
    // Offsets below the position tolerance make "same point" depend on
    // which vertex is the reference.
    float jitter = static_cast<float>(pick(0, 2)) * 1e-7f;
    b.Vertex(static_cast<float>(p) * 0.001f + jitter, static_cast<float>(p * 2 % 3), 0, deform);
  }
  int triangles = pick(1, 30);
  // Corners are drawn independently, so triangles may repeat a vertex.
  for (int t = 0; t < triangles; ++t)
    b.Triangle(static_cast<uint32_t>(pick(0, vertexCount - 1)), static_cast<uint32_t>(pick(0, vertexCount - 1)),
               static_cast<uint32_t>(pick(0, vertexCount - 1)));
  int left = triangles * 3;
  int materials = pick(1, 4);
  for (int k = 0; k < materials; ++k) {
    // The last material can leave up to three indices uncovered, giving -1 map entries; the clamp
    // handles earlier materials having taken more than was left.
    int n = k + 1 == materials ? left - pick(0, 3) : pick(0, left);
    if (n < 0) n = 0;
    left -= n;
    b.Material(n, pick(0, 2) == 0 ? 0.5f : 1.0f);
  }
  int morphs = pick(0, 8);
  for (int i = 0; i < morphs; ++i) {
    // About one morph in six is a bone morph, and n = 0 leaves an empty vertex morph.
    PMXMorph& mo = b.Morph({}, pick(0, 5) == 0 ? kMorphBone : kMorphVertex);
    int n = pick(0, 4);
    for (int k = 0; k < n; ++k) {
      mo.indexList.PushBack(pick(0, vertexCount - 1));
      mo.offsetList.PushBack(MakeVec4(0, 1, 0));
    }
    if (pick(0, 7) == 0) {
      mo.isMorphBaseVertex = 1;
      mo.baseMatchesModel = static_cast<uint8_t>(pick(0, 1));
    }
  }
  return b;
}

TEST(SplitMesh, MatchesThePlainRulesOnRandomMeshes) {
  // A fixed seed makes every failing round reproducible.
  std::mt19937 rng(20240611u);
  for (int round = 0; round < 400; ++round) {
    MeshBuilder b = RandomMesh(rng);
    // The step runs from 1 to 5 depending on the round, so across rounds all 64 flag combinations
    // are covered while each round tries only a subset.
    for (int bits = 0; bits < 64; bits += 1 + (round % 5)) {
      Flags f{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0, (bits & 32) != 0};
      SCOPED_TRACE(testing::Message() << "round " << round << " flags " << bits);
      // The map must exist before the reference reads it, since Mat looks it up.
      BuildMaterialMap(*b.model);
      ReferenceSplit ref(*b.model);
      std::vector<RefPart> expected = ref.Run(f);
      std::string out = RunSplit(*b.model, f);
      ASSERT_EQ(b.model->splitParts.count, expected.size());
      for (uint32_t p = 0; p < expected.size(); ++p) {
        const PMXMeshPart& part = b.model->splitParts[p];
        ASSERT_EQ(ToVector(part.triangles), expected[p].tri) << "part " << p;
        ASSERT_EQ(ToVector(part.vertices), expected[p].vert) << "part " << p;
        ASSERT_EQ(ToVector(part.materials), expected[p].mat) << "part " << p;
        ASSERT_EQ(ToVector(part.morphs), expected[p].morph) << "part " << p;
      }
      // Count, order and text of the messages must all match.
      ASSERT_EQ(out, ref.log);
    }
  }
}

// ---------- tangents ----------

TEST(TangentFrame, RowsOfNormals) {
  struct Row {
    Vec4 n, t, b;
  };
  const float s = std::sqrt(0.5f);
  const Row rows[] = {
      {MakeVec4(0, 1, 0), MakeVec4(1, 0, 0), MakeVec4(0, 0, -1)},
      {MakeVec4(0, -1, 0), MakeVec4(1, 0, 0), MakeVec4(0, 0, 1)},
      // A horizontal normal is turned a right angle about Y.
      {MakeVec4(1, 0, 0), MakeVec4(0, 0, -1), MakeVec4(0, 1, 0)},
      {MakeVec4(0, 0, 1), MakeVec4(1, 0, 0), MakeVec4(0, 1, 0)},
      {MakeVec4(s, 0, s), MakeVec4(s, 0, -s), MakeVec4(0, 1, 0)},
      // A zero normal keeps the fallback binormal.
      {MakeVec4(0, 0, 0), MakeVec4(1, 0, 0), MakeVec4(0, 0, 1)},
  };
  for (const Row& r : rows) {
    Vec4 t, b;
    // Both outputs are expected to have w equal to 0.
    ComputeTangentFrame(r.n, t, b);
    SCOPED_TRACE(testing::Message() << r.n.x << " " << r.n.y << " " << r.n.z);
    EXPECT_NEAR(t.x, r.t.x, 1e-6f);
    EXPECT_NEAR(t.y, r.t.y, 1e-6f);
    EXPECT_NEAR(t.z, r.t.z, 1e-6f);
    EXPECT_NEAR(b.x, r.b.x, 1e-6f);
    EXPECT_NEAR(b.y, r.b.y, 1e-6f);
    EXPECT_NEAR(b.z, r.b.z, 1e-6f);
    EXPECT_EQ(t.w, 0.0f);
    EXPECT_EQ(b.w, 0.0f);
  }
}

}  // namespace
