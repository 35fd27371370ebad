// Non-finite and huge numbers in a model file: the conversion reads them as
// 0 or clamps them to the bound, with one warning per kind and outcome
// naming the count and the first value, and writes only finite numbers into
// the scene and the side files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/OldOutputs.h"
#include "tests/fixtures/PmdWriter.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN::Testing;

namespace model_values_test {

// A quiet NaN is written into a field to make the reader's read-as-0 path run; the patterns expect
// it printed as something ending in "nan", so a sign before it is allowed.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Infinity is negated in some rows for a signed bound; which path it takes, read as 0 or clamped,
// depends on the field, as each row's expected pattern states.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Finite, below the readers' scrubbing of 2^127 and above, so it reaches the
// model as it stands.
constexpr float kHuge = 1e38f;

// Every float of a side file, header and records alike, is finite; the
// first that is not is named.
std::string FirstNonFiniteFloat(const std::string& path) {
  // Parses the side file and scans every float it holds; it returns "" only when all are finite,
  // so EXPECT_EQ against "" prints where the first bad one is.
  ChunkFile file;
  std::string error;
  // A file that fails to parse also returns a non-empty text, so a missing or broken side file
  // fails the check rather than passing it.
  if (!ParseChunkFile(ReadFileBytes(path), file, &error)) return path + ": " + error;
  auto bad = [](float v) { return !std::isfinite(v); };
  // Header floats are checked before any chunk, so a bad header is named even when records are bad
  // too.
  if (std::any_of(file.headerFloats.begin(), file.headerFloats.end(), bad)) return path + ": header";
  for (const Chunk& chunk : file.chunks) {
    for (size_t r = 0; r < chunk.records.size(); ++r) {
      const ChunkRecord& record = chunk.records[r];
      // Both the fixed floats and the variable-length floats of a record are scanned; the record
      // index counts from 0 within its chunk.
      if (std::any_of(record.floats.begin(), record.floats.end(), bad) ||
          std::any_of(record.varFloats.begin(), record.varFloats.end(), bad)) {
        return path + ": " + chunk.tag + " record " + std::to_string(r);
      }
    }
  }
  // An empty result means every float of the header and every record is finite.
  return "";
}

// Linear search by exact name; it returns -1 when no bone has the name, and callers index with the
// result unchecked, so every name they pass must exist in the sample model.
int32_t BoneNamed(const PmxModel& m, const std::string& name) {
  for (size_t i = 0; i < m.bones.size(); ++i)
    if (m.bones[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

// Index of the first vertex with the given deform type, or -1 when none has it; the rows that use
// it rely on the sample holding vertices of types 1 and 3.
int32_t FirstVertexOfType(const PmxModel& m, uint8_t type) {
  for (size_t i = 0; i < m.vertices.size(); ++i)
    if (m.vertices[i].deformType == type) return static_cast<int32_t>(i);
  return -1;
}

// The first rigid body the physics moves (the hair chain).
size_t FirstSimulatedBody(const PmxModel& m) {
  // Mode 0 is taken as a body that follows its bone; any other mode is one the physics moves.
  for (size_t i = 0; i < m.bodies.size(); ++i)
    if (m.bodies[i].mode != 0) return i;
  // With no simulated body this falls back to body 0, so rows that add 1 or 2 to the result depend
  // on the sample's hair chain being there.
  return 0;
}

// One row of the parameterised suite: a model edit and the console lines it must produce.
struct ValueCase {
  const char* name;
  bool pmd;  // the sample as a PMD model, else as a PMX model
  // Applied to the PMX sample for both formats, before any PMD conversion.
  std::function<void(PmxModel&)> editPmx;
  // Applied after PmdFromPmx, so it can set values on the PMD model that the PMX edit would not
  // carry over.
  std::function<void(PmdModel&)> editPmd;
  const char* warning;           // pattern of the one warning line (TextSearch.h)
  // When set, the warning lines must be exactly these two, in this order.
  const char* second = nullptr;  // pattern of a second line, if one is due
};

// The sample model and its walk, converted in a folder of their own.
struct ValueConversion {
  // Each conversion gets a folder of its own, so the output names checked later (m.fbx, m.xml, the
  // .bytes files) come from this run alone.
  TestFolder dir;
  std::string model;
  std::string motion;
  ProcessResult result;

  // Builds the model, edits it, writes it and the walk into the folder, then runs the converter as
  // a separate process there; the whole run happens in the constructor, so `result` is ready once
  // it returns.
  explicit ValueConversion(const ValueCase& c) {
    PmxModel pmx = MannequinPmxModel();
    if (c.editPmx) c.editPmx(pmx);
    // The PMD path converts the already edited PMX first, so a PMX edit that PmdFromPmx carries
    // over reaches the PMD file as well.
    if (c.pmd) {
      PmdModel pmd = PmdFromPmx(pmx);
      if (c.editPmd) c.editPmd(pmd);
      model = dir.Write("m.pmd", WritePmd(pmd));
    } else {
      model = dir.Write("m.pmx", WritePmx(pmx));
    }
    // The walk motion is the same for every row, so only the model edit differs between
    // conversions.
    motion = dir.Write("walk.vmd", WriteVmd(SampleWalkMotion()));
    ProcessOptions options;
    options.workingDirectory = dir.path();
    // A CPU limit of 120 seconds for the child; a run that hits it shows as timedOut and fails the
    // ASSERT below.
    options.cpuSeconds = 120;
    result = RunVeldrun({model, motion}, options);
  }
};

// gtest prints a parameter with this, so a failing row is named rather than dumped as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ModelValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ModelValue, ReadAsZeroOrClampedWithAWarningAndWrittenFinite) {
  const ValueCase& c = GetParam();
  ValueConversion run(c);
  const ProcessResult& r = run.result;
  // Each later check reads the process result, so a run that did not start or timed out stops the
  // test here.
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  // A bad value must not make the conversion fail: it is read as 0 or clamped and the run goes on
  // to exit 0.
  ASSERT_EQ(r.exitCode, 0) << r.out;

  // The lines for the kind, and none for any other.
  const std::vector<std::string> lines = r.Lines();
  std::vector<std::string> warnings;
  for (const std::string& line : lines) {
    // Only lines with one of the two outcome phrases count, so other warnings the run prints do
    // not affect the count, while an extra warning of either outcome does.
    if (line.find(" read as 0; the first, ") != std::string::npos ||
        line.find(" clamped to the bound; the first, ") != std::string::npos) {
      warnings.push_back(line);
    }
  }
  std::vector<const char*> expected = {c.warning};
  if (c.second) expected.push_back(c.second);
  // Exactly the expected number of outcome lines: one per kind and outcome, never one per value.
  ASSERT_EQ(warnings.size(), expected.size()) << r.out;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Lines are compared in console order; in the two-line row the read-as-0 line is expected
    // before the clamped one.
    EXPECT_TRUE(MatchesPattern(warnings[i], expected[i])) << warnings[i];
  }

  // The outputs are named after the model's stem, m, and the side file of the motion after the
  // motion's stem, walk.
  const std::string fbx = ReadFileText(run.dir.File("m.fbx"));
  ASSERT_FALSE(fbx.empty());
  // Text outputs are scanned for printed infinities and NaNs; the NonFiniteToken test below fixes
  // what counts as one.
  EXPECT_FALSE(HasNonFiniteToken(fbx));
  const std::string xml = ReadFileText(run.dir.File("m.xml"));
  ASSERT_FALSE(xml.empty());
  EXPECT_FALSE(HasNonFiniteToken(xml));
  // The binary side files are parsed and every float is checked, since a non-finite value there
  // would not show in any text scan.
  for (const char* side : {"m.model.bytes", "m.extra.bytes", "walk.anim.bytes"}) {
    EXPECT_EQ(FirstNonFiniteFloat(run.dir.File(side)), "");
  }
}

// Warning patterns: the count in the unit the kind counts in (components
// of a vector, values of a scalar), what was done, and the first value with
// the element holding it.
#define READ_AS_ZERO(count, kind, first, where) \
  "PMXImporter: Warning: " count " " kind " read as 0; the first, " first " at " where "."
// Rows with a bound of 1e+06 use the reader's general bound; the joint spring rows use 1e+09.
#define CLAMPED(count, kind, bound, first, where) \
  "PMXImporter: Warning: " count " " kind " beyond " bound " clamped to the bound; the first, " first " at " where "."

INSTANTIATE_TEST_SUITE_P(
    ModelFields, ModelValue,
    ::testing::Values(
        ValueCase{"VertexPosition", false, [](PmxModel& m) { m.vertices[0].position[0] = kHuge; }, nullptr,
                  CLAMPED("1", "vertex position component", "1e+06", "1e+38", "vertex 0")},
        ValueCase{"VertexNormal", false, [](PmxModel& m) { m.vertices[5].normal[1] = -kHuge; }, nullptr,
                  CLAMPED("1", "vertex normal component", "1e+06", "-1e+38", "vertex 5")},
        // Not finite in a vector: read as 0 (scrubbed), and counted too.
        ValueCase{"VertexNormalNaN", false, [](PmxModel& m) { m.vertices[4].normal[0] = kNaN; }, nullptr,
                  READ_AS_ZERO("1", "vertex normal component", "*nan", "vertex 4")},
        // Components of several vertices, counted as components; the
        // ones read as 0 and the one clamped each get their own line.
        ValueCase{"VertexNormalsReadAsZeroAndClamped", false,
                  [](PmxModel& m) {
                    // Vertex 6 gives three components, and together with vertex 4's infinity that
                    // makes 4 read as 0; vertex 4 comes before vertex 6, so the first named is inf
                    // at vertex 4, not a NaN.
                    for (float& v : m.vertices[6].normal) v = kNaN;
                    m.vertices[4].normal[2] = kInf;
                    // The huge but finite value is clamped rather than read as 0, so it gets a
                    // line of its own.
                    m.vertices[1].normal[0] = kHuge;
                  },
                  nullptr, READ_AS_ZERO("4", "vertex normal components", "inf", "vertex 4"),
                  CLAMPED("1", "vertex normal component", "1e+06", "1e+38", "vertex 1")},
        ValueCase{"VertexUV", false, [](PmxModel& m) { m.vertices[2].uv[1] = kHuge; }, nullptr,
                  CLAMPED("1", "vertex UV component", "1e+06", "1e+38", "vertex 2")},
        // The second weight is one less the first: both are NaN.
        ValueCase{"VertexWeight", false,
                  [](PmxModel& m) { m.vertices[static_cast<size_t>(FirstVertexOfType(m, 1))].weights[0] = kNaN; },
                  nullptr, READ_AS_ZERO("2", "vertex weight values", "*nan", "vertex <n>")},
        ValueCase{"VertexSdef", false,
                  [](PmxModel& m) { m.vertices[static_cast<size_t>(FirstVertexOfType(m, 3))].sdefR0[1] = kInf; },
                  nullptr, CLAMPED("1", "vertex SDEF component", "1e+06", "inf", "vertex <n>")},
        ValueCase{"VertexEdgeScale", false, [](PmxModel& m) { m.vertices[7].edgeScale = -kInf; }, nullptr,
                  CLAMPED("1", "vertex edge scale value", "1e+06", "-inf", "vertex 7")},
        ValueCase{"MaterialColour", false, [](PmxModel& m) { m.materials[1].ambient[2] = kHuge; }, nullptr,
                  CLAMPED("1", "material colour component", "1e+06", "1e+38", "material 1 (顔)")},
        ValueCase{"MaterialSpecularPower", false, [](PmxModel& m) { m.materials[0].specularPower = kNaN; }, nullptr,
                  READ_AS_ZERO("1", "material specular power value", "*nan", "material 0 (*)")},
        ValueCase{"MaterialEdgeSize", false, [](PmxModel& m) { m.materials[2].edgeSize = kInf; }, nullptr,
                  CLAMPED("1", "material edge size value", "1e+06", "inf", "material 2 (髪)")},
        // Every bone below it moves with its rest position (a body on
        // such a bone, whose position the file gives in the model, would
        // be far from it and clamped too).
        ValueCase{"BonePosition", false,
                  [](PmxModel& m) { m.bones[static_cast<size_t>(BoneNamed(m, "下半身"))].position[1] = kHuge; },
                  nullptr, CLAMPED("1", "bone position component", "1e+06", "1e+38", "bone <n> (下半身)")},
        ValueCase{"BoneTailOffset", false,
                  [](PmxModel& m) {
                    // The tail offset is only read when the bone's tail is not given as another
                    // bone, so the flag is cleared first.
                    PmxBone& b = m.bones[static_cast<size_t>(BoneNamed(m, "髪3"))];
                    // The complement is cast back to uint16_t because ~ on the promoted int would
                    // not fit the flags field.
                    b.flags &= static_cast<uint16_t>(~kPmxBoneTailIsBone);
                    b.tailOffset[0] = -kHuge;
                  },
                  nullptr, CLAMPED("1", "bone tail offset component", "1e+06", "-1e+38", "bone <n> (髪3)")},
        ValueCase{"BoneInheritRate", false,
                  [](PmxModel& m) {
                    // Inheritance is switched on so that the inherit rate field is present and
                    // read.
                    PmxBone& b = m.bones[static_cast<size_t>(BoneNamed(m, "首"))];
                    b.flags |= kPmxBoneInheritRotation | kPmxBoneInheritTranslation | kPmxBoneMovable;
                    // The inherit parent must be a real bone index; BoneNamed supplies it from the
                    // sample.
                    b.inheritParent = BoneNamed(m, "上半身");
                    // A NaN rate is expected to be read as 0 and not clamped.
                    b.inheritRate = kNaN;
                  },
                  nullptr, READ_AS_ZERO("1", "bone inherit rate value", "*nan", "bone <n> (首)")},
        ValueCase{"BoneFixedAxis", false,
                  [](PmxModel& m) {
                    // The fixed axis is only in the file when its flag is set, so the flag is set
                    // before the axis value.
                    PmxBone& b = m.bones[static_cast<size_t>(BoneNamed(m, "頭"))];
                    b.flags |= kPmxBoneFixedAxis;
                    b.fixedAxis[2] = kHuge;
                  },
                  nullptr, CLAMPED("1", "bone axis component", "1e+06", "-1e+38", "bone <n> (頭)")},
        ValueCase{"IKAngle", false,
                  [](PmxModel& m) {
                    // Only the first IK bone is edited; the break keeps the count at 1.
                    for (PmxBone& b : m.bones)
                      if (b.flags & kPmxBoneIK) {
                        b.ikAngle = kInf;
                        break;
                      }
                  },
                  nullptr, CLAMPED("1", "IK angle value", "1e+06", "inf", "bone <n> (*)")},
        ValueCase{"IKLinkLimit", false,
                  [](PmxModel& m) {
                    // The limit is only stored when the link has hasLimit set, so it is turned on
                    // before the huge upper value goes in.
                    for (PmxBone& b : m.bones)
                      if ((b.flags & kPmxBoneIK) && !b.ikLinks.empty()) {
                        b.ikLinks[0].hasLimit = true;
                        b.ikLinks[0].upper[1] = kHuge;
                        break;
                      }
                  },
                  nullptr, CLAMPED("1", "IK link limit component", "1e+06", "-1e+38", "bone <n> (*)")},
        ValueCase{"GroupMorphWeight", false, [](PmxModel& m) { m.morphs[3].group[1].weight = kInf; }, nullptr,
                  CLAMPED("1", "group morph weight value", "1e+06", "inf", "morph 3 (笑顔)")},
        ValueCase{"VertexMorphOffset", false, [](PmxModel& m) { m.morphs[0].vertices[1].offset[0] = kHuge; },
                  nullptr, CLAMPED("1", "vertex morph offset component", "1e+06", "1e+38", "morph 0 (まばたき)")},
        ValueCase{"BoneMorphOffset", false, [](PmxModel& m) { m.morphs[2].bones[0].translation[1] = -kHuge; },
                  nullptr, CLAMPED("1", "bone morph offset component", "1e+06", "-1e+38", "morph 2 (腕上げ)")},
        ValueCase{"UVMorphOffset", false,
                  [](PmxModel& m) {
                    // The sample holds no UV morph, so one of type 3 is added with a single offset
                    // on vertex 4.
                    PmxMorph uv;
                    uv.name = "UV";
                    uv.type = 3;
                    uv.uvs = {{4, {0.1f, kHuge, 0, 0}}};
                    // Pushed after the sample's morphs, it takes the next index, which the pattern
                    // expects to be 5.
                    m.morphs.push_back(uv);
                  },
                  nullptr, CLAMPED("1", "UV morph offset component", "1e+06", "1e+38", "morph 5 (UV)")},
        ValueCase{"MaterialMorphValue", false, [](PmxModel& m) { m.morphs[4].materials[0].specularPower = kNaN; },
                  nullptr, READ_AS_ZERO("1", "material morph value", "*nan", "morph 4 (青ざめ)")},
        ValueCase{"RigidBodySize", false, [](PmxModel& m) { m.bodies[FirstSimulatedBody(m)].size[0] = kNaN; },
                  nullptr, READ_AS_ZERO("1", "rigid body size component", "*nan", "rigid body 2 (髪1)")},
        ValueCase{"RigidBodyPosition", false,
                  [](PmxModel& m) { m.bodies[FirstSimulatedBody(m) + 1].position[1] = kHuge; }, nullptr,
                  CLAMPED("1", "rigid body position component", "1e+06", "1e+38", "rigid body 3 (髪2)")},
        ValueCase{"RigidBodyRotation", false, [](PmxModel& m) { m.bodies[0].rotation[2] = kHuge; }, nullptr,
                  CLAMPED("1", "rigid body rotation component", "1e+06", "1e+38", "rigid body 0 (頭)")},
        ValueCase{"RigidBodyRotationNaN", false, [](PmxModel& m) { m.bodies[0].rotation[1] = kNaN; }, nullptr,
                  READ_AS_ZERO("1", "rigid body rotation component", "*nan", "rigid body 0 (頭)")},
        ValueCase{"RigidBodyMass", false, [](PmxModel& m) { m.bodies[FirstSimulatedBody(m)].mass = kInf; },
                  nullptr, CLAMPED("1", "rigid body mass value", "1e+06", "inf", "rigid body 2 (髪1)")},
        ValueCase{"RigidBodyDamping", false,
                  [](PmxModel& m) { m.bodies[FirstSimulatedBody(m) + 2].angularDamping = kNaN; }, nullptr,
                  READ_AS_ZERO("1", "rigid body damping value", "*nan", "rigid body 4 (髪3)")},
        ValueCase{"RigidBodyFriction", false, [](PmxModel& m) { m.bodies[FirstSimulatedBody(m)].friction = -kInf; },
                  nullptr, CLAMPED("1", "rigid body friction value", "1e+06", "-inf", "rigid body 2 (髪1)")},
        ValueCase{"JointPosition", false, [](PmxModel& m) { m.joints[1].position[0] = kHuge; }, nullptr,
                  CLAMPED("1", "joint position component", "1e+06", "1e+38", "joint 1 (髪2)")},
        ValueCase{"JointTranslationLimit", false, [](PmxModel& m) { m.joints[0].positionUpper[1] = kHuge; }, nullptr,
                  CLAMPED("1", "joint translation limit component", "1e+06", "1e+38", "joint 0 (髪1)")},
        ValueCase{"JointRotationLimit", false, [](PmxModel& m) { m.joints[2].rotationLower[2] = -kHuge; }, nullptr,
                  CLAMPED("1", "joint rotation limit component", "1e+06", "-1e+38", "joint 2 (髪3)")},
        // Springs have a range of their own: real models hold 1e5.
        ValueCase{"JointSpring", false, [](PmxModel& m) { m.joints[0].springPosition[1] = kHuge; }, nullptr,
                  CLAMPED("1", "joint spring component", "1e+09", "1e+38", "joint 0 (髪1)")},
        ValueCase{"PmdVertexPosition", true, nullptr, [](PmdModel& m) { m.vertices[3].position[1] = kHuge; },
                  CLAMPED("1", "vertex position component", "1e+06", "1e+38", "vertex 3")},
        ValueCase{"PmdVertexNormalNaN", true, nullptr, [](PmdModel& m) { m.vertices[6].normal[2] = kNaN; },
                  READ_AS_ZERO("1", "vertex normal component", "*nan", "vertex 6")},
        ValueCase{"PmdVertexNormalsNaN", true, nullptr,
                  [](PmdModel& m) {
                    // Vertex 8 gives three NaN components and vertex 9 one more, 4 in all; vertex
                    // 8 comes first, so it is the one named.
                    for (float& v : m.vertices[8].normal) v = kNaN;
                    m.vertices[9].normal[0] = kNaN;
                  },
                  READ_AS_ZERO("4", "vertex normal components", "*nan", "vertex 8")},
        ValueCase{"PmdMaterialColour", true, nullptr, [](PmdModel& m) { m.materials[0].diffuse[1] = kNaN; },
                  READ_AS_ZERO("1", "material colour component", "*nan", "material 0")},
        ValueCase{"PmdIKAngle", true, nullptr, [](PmdModel& m) { m.iks[0].angle = -kInf; },
                  CLAMPED("1", "IK angle value", "1e+06", "-inf", "bone <n> (*)")},
        ValueCase{"PmdRigidBodyMass", true, nullptr, [](PmdModel& m) { m.bodies[2].mass = kNaN; },
                  READ_AS_ZERO("1", "rigid body mass value", "*nan", "rigid body 2 (*)")},
        ValueCase{"PmdJointSpring", true, nullptr, [](PmdModel& m) { m.joints[0].springRotation[0] = kHuge; },
                  CLAMPED("1", "joint spring component", "1e+09", "1e+38", "joint 0 (*)")}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

#undef READ_AS_ZERO
#undef CLAMPED

// The scan the conversions' text files are checked with.
TEST(NonFiniteToken, FindsPrintedInfinitiesAndNaNsOnly) {
  // Each text paired with whether HasNonFiniteToken must find a printed infinity or NaN in it.
  const struct {
    const char* text;
    bool found;
  } cases[] = {
      {"1.5,-inf,2", true}, {"x: nan", true},     {"INFINITY", true},     {"-NaN\n", true},   {"inf", true},
      {"\xe6\x97\xa5nan", true}, {"infinite", false}, {"information", false}, {"banana", false},
      {"Nano", false},      {"_nan", false},       {"1e+38,0.5", false},   {"", false},
  };
  // Matching is case-insensitive and needs a token boundary: a letter or underscore next to it
  // ("infinite", "_nan", "banana") hides it, while a comma, space, minus, newline or a non-ASCII
  // byte before it does not.
  for (const auto& c : cases) EXPECT_EQ(HasNonFiniteToken(c.text), c.found) << c.text;
}

// The patterns the console lines are checked with: a wildcard takes what it
// stands for and nothing more, and a line matches whole.
TEST(LinePattern, WildcardsTakeOnlyWhatTheyStandFor) {
  // Each case is a text, a pattern and whether the whole text must match.
  const struct {
    const char* text;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"needs 128 MB", "needs <n> MB", true},
      {"needs  MB", "needs <n> MB", false},
      {"needs -5 MB", "needs <n> MB", false},
      {"needs 5x MB", "needs <n> MB", false},
      {"steps 686123 of", "steps 686<d><d><d> of", true},
      {"steps 6861234 of", "steps 686<d><d><d> of", false},
      {"Motion /t/w.vmd: at", "Motion *w.vmd: at", true},
      {"Motion w.vmd: at", "Motion *w.vmd: at", true},
      {"Motion /t/w.vmd: at 3", "Motion *w.vmd: at", false},
      {"x: 1\ny: 2", "x: *2", false},
      {"(顔) at 3.", "(*) at <n>.", true},
      {"", "*", true},
      {"Model: 1", "<a>: <n>", true},
      {"Mo del: 1", "<a>: <n>", false},
  };
  // <n> takes one or more digits and no sign; <d> takes exactly one digit; * takes any run within
  // a line, possibly empty; <a> takes a run without spaces; and a newline in the text is never
  // taken by a wildcard.
  for (const auto& c : cases) EXPECT_EQ(MatchesPattern(c.text, c.pattern), c.matches) << c.text << " / " << c.pattern;

  // A line of a longer text, whole; the parts in order.
  std::vector<std::string> parts;
  // HasLineMatching tries each line on its own; the parts are what the wildcards took, left to
  // right, here 20 and 7.
  EXPECT_TRUE(HasLineMatching("Export FBX.\nlast frame 20 needs 7 MB\n", "last frame <n> needs <n> MB", &parts));
  EXPECT_EQ(parts, (std::vector<std::string>{"20", "7"}));
  // A * takes part too: after 12 and 345, the rest of the line, " {", is the third part.
  EXPECT_TRUE(MatchesPattern("C: 12,345 {", "C: <n>,<n>*", &parts));
  EXPECT_EQ(parts, (std::vector<std::string>{"12", "345", " {"}));
  // The line must match from its first character, so text before the pattern makes it fail.
  EXPECT_FALSE(HasLineMatching("a last frame 20 needs 7 MB\n", "last frame <n> needs <n> MB"));
  // An empty pattern matches the empty line between a and b.
  EXPECT_TRUE(HasLineMatching("a\n\nb", ""));
}

// The names the rows compare with a temporary's random letters masked: only
// an output's temporary, a name of its own, loses its six letters or digits.
TEST(TemporaryLetters, OnlyATemporarysOwnAreMasked) {
  // Each case is a text and how it must read once its temporaries' letters are masked.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {".m.fbx.AbC123", ".m.fbx.XXXXXX"},
      {"out/.a.fbx.x1Y2z3", "out/.a.fbx.XXXXXX"},
      {"what is left of it is in .x.fbd.q9W8e7.", "what is left of it is in .x.fbd.XXXXXX."},
      {"kept as /t/out/.m.fbx.000000 (EROFS)", "kept as /t/out/.m.fbx.XXXXXX (EROFS)"},
      {"Files: .m.extra.bytes.Ab12Cd .m.fbx.zzzzzz (old m.fbx) m.fbx",
       "Files: .m.extra.bytes.XXXXXX .m.fbx.XXXXXX (old m.fbx) m.fbx"},
      {"x.fbd ../x.fbd .m.fbx .m.fbx.AbC12 .m.fbx.AbC1234 .m.fbx.Ab-123 ..AbC123 a.m.fbx.AbC123 m.xml.AbC123",
       "x.fbd ../x.fbd .m.fbx .m.fbx.AbC12 .m.fbx.AbC1234 .m.fbx.Ab-123 ..AbC123 a.m.fbx.AbC123 m.xml.AbC123"},
  };
  // Masked: a name starting with a dot at the start of a word, then the output's name, then a dot
  // and exactly six letters or digits. Left alone: five or seven characters, a hyphen among them,
  // "..", a letter before the first dot, and a name without the leading dot.
  for (const auto& c : cases) EXPECT_EQ(MaskTemporaryLetters(c.text), c.shown) << c.text;
}

// The file version is the model's own value: no element to name.
TEST(ModelValueVersion, NaNVersionIsReadAsZeroWithoutAnElement) {
  // The warning pattern is empty because this test looks for its own line instead of the suite's
  // one.
  ValueCase c{"Version", false, [](PmxModel& m) { m.version = kNaN; }, nullptr, ""};
  ValueConversion run(c);
  // A NaN version must still let the conversion succeed.
  ASSERT_EQ(run.result.exitCode, 0) << run.result.out;
  const std::vector<std::string> lines = run.result.Lines();
  // The line ends right after the value, with no " at ..." element, since the version belongs to
  // no element.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) {
                           return MatchesPattern(line,
                                                 "PMXImporter: Warning: 1 file version value read as 0; the "
                                                 "first, *nan.");
                         }),
            lines.end())
      << run.result.out;
  // The version is expected only in m.model.bytes and m.xml, so only those are checked here.
  EXPECT_EQ(FirstNonFiniteFloat(run.dir.File("m.model.bytes")), "");
  EXPECT_FALSE(HasNonFiniteToken(ReadFileText(run.dir.File("m.xml"))));
}

// A value past the bound keeps its sign and becomes the bound; a NaN becomes
// 0; the values around them stay as they were.
TEST(ModelValueVersion, HugeValuesBecomeTheBoundAndNaNBecomesZero) {
  // One vertex gets a value past the bound, a plain value beside it, and a NaN scalar, to check
  // all three results at once.
  ValueCase c{"Bound", false,
              [](PmxModel& m) {
                m.vertices[0].position[0] = -kHuge;
                m.vertices[0].position[1] = 1.5f;
                m.vertices[0].edgeScale = kNaN;
              },
              nullptr, ""};
  ValueConversion run(c);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.out;
  // The side file is parsed directly so the exact stored numbers can be compared.
  ChunkFile extra;
  std::string error;
  ASSERT_TRUE(ParseChunkFile(ReadFileBytes(run.dir.File("m.extra.bytes")), extra, &error)) << error;
  // VTX_ holds one record per vertex, in vertex order; record 0 is the edited vertex.
  const Chunk* vertices = extra.Find("VTX_");
  ASSERT_NE(vertices, nullptr);
  ASSERT_FALSE(vertices->records.empty());
  const std::vector<float>& f = vertices->records[0].floats;
  // Index 8 is read below, so at least 9 floats are needed.
  ASSERT_GE(f.size(), 9u);
  // -1e38 keeps its sign and becomes -1e6, the bound named in the CLAMPED patterns.
  EXPECT_EQ(f[0], -1e6f);
  // The finite neighbour in the same vector is unchanged, so clamping touches one component, not
  // the whole vector.
  EXPECT_EQ(f[1], 1.5f);
  // The NaN edge scale becomes exactly 0.
  EXPECT_EQ(f[8], 0.0f);  // edge scale
}

// Values each within range can still make a pose no float holds: rates
// multiply along a chain of inherited translations, and stiff springs on
// heavy, huge bodies blow the physics up. The frames that are not finite keep
// the frame before, with one line naming the first.
struct DerivedCase {
  // Used as the test name and the case name of the conversion.
  const char* name;
  std::function<void(PmxModel&)> edit;
  // Set when the edit surely overflows; otherwise the test only checks that the outputs stay
  // finite.
  bool surelyNonFinite;  // the warning must be there
};

// Names the row in gtest's output, as PrintTo for ValueCase does.
void PrintTo(const DerivedCase& c, std::ostream* os) { *os << c.name; }

class DerivedValue : public ::testing::TestWithParam<DerivedCase> {};

// The conversion must still succeed, and every output must hold only finite numbers whether or not
// a frame overflowed.
TEST_P(DerivedValue, PoseKeepsTheFrameBeforeAndTheSceneStaysFinite) {
  const DerivedCase& c = GetParam();
  // The warning pattern is empty: these rows check the recorder's line, not the reader's.
  ValueConversion run(ValueCase{c.name, false, c.edit, nullptr, ""});
  const ProcessResult& r = run.result;
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.signal, 0);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // The recorder's line is required only for rows whose edit surely overflows.
  if (c.surelyNonFinite) {
    EXPECT_TRUE(HasLineMatching(r.out,
                                "MotionRecorder: Warning: <n> frames of <n> bones were not finite and keep the "
                                "frame before; the first, bone <n> (chain<n>) at frame <n>."))
        << r.out;
  }
  // m.xml is not checked here; the fbx and the three side files are.
  EXPECT_FALSE(HasNonFiniteToken(ReadFileText(run.dir.File("m.fbx"))));
  for (const char* side : {"m.model.bytes", "m.extra.bytes", "walk.anim.bytes"}) {
    EXPECT_EQ(FirstNonFiniteFloat(run.dir.File(side)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    ModelFields, DerivedValue,
    ::testing::Values(
        // Twelve bones each inheriting a million times the translation of
        // the one before, from the walking centre: 1e6^12 overflows.
        DerivedCase{"InheritedTranslationChain",
                    [](PmxModel& m) {
                      // Every chain bone hangs from the centre but inherits from the chain bone
                      // before it, the first from the centre itself.
                      const int32_t centre = BoneNamed(m, "センター");
                      int32_t previous = centre;
                      // Inherited translation multiplies by 1e6 at each link: a centre move of 1
                      // unit is 1e42 by the seventh bone, past float's largest value of about
                      // 3.4e38.
                      for (int i = 0; i < 12; ++i) {
                        PmxBone b;
                        b.name = "chain" + std::to_string(i);
                        // The parent is the centre for each bone, so only the inheritance links
                        // form the chain.
                        b.parent = centre;
                        b.flags |= kPmxBoneInheritTranslation | kPmxBoneMovable;
                        b.inheritParent = previous;
                        // 1e6 itself is no reason for a clamp warning, as only values beyond the
                        // bound of 1e+06 are clamped; the overflow comes from the product alone.
                        b.inheritRate = 1e6f;
                        // The index the bone will hold once pushed, so the next bone inherits from
                        // this one.
                        previous = static_cast<int32_t>(m.bones.size());
                        m.bones.push_back(b);
                      }
                    },
                    true},
        DerivedCase{"StiffSpringsOnHugeHeavyBodies",
                    [](PmxModel& m) {
                      // Only bodies the physics moves are made heavy and huge; mode 0 bodies are
                      // skipped.
                      for (PmxRigidBody& b : m.bodies) {
                        if (!b.mode) continue;
                        b.mass = 1e6f;
                        b.size[0] = 1e6f;
                        // With no damping, nothing slows the motion the stiff springs set up.
                        b.linearDamping = b.angularDamping = 0.0f;
                      }
                      for (PmxJoint& j : m.joints) {
                        for (int k = 0; k < 3; ++k) {
                          // 1e9 is the spring bound the CLAMPED rows name, and 1e6 the general
                          // one, so none of these values is clamped or warned about by the reader.
                          j.springPosition[k] = j.springRotation[k] = 1e9f;
                          j.positionLower[k] = -1e6f;
                          j.positionUpper[k] = 1e6f;
                        }
                      }
                    },
                    false}),
    [](const ::testing::TestParamInfo<DerivedCase>& info) { return std::string(info.param.name); });

}  // namespace model_values_test
