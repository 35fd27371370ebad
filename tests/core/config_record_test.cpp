// The configuration record: defaults, merge rules, readers and print.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ConfigChain.h"
#include "core/ConfigXmlScanner.h"
#include "core/TextConvert.h"
#include "core/XMLConfig.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
using Testing::XmlConfigWriter;

namespace {

// Wraps the bytes in a NarrowString with an explicit length, so embedded NULs and multi-byte UTF-8
// survive. It opens the scanner on a slice of those bytes and lets the record read the whole
// document. `bytes` stays alive until the read has returned.
void ReadText(XMLConfig& config, const std::string& document) {
  NarrowString bytes(document.data(), static_cast<int64_t>(document.size()));
  XmlScanner s;
  s.Open(StringSlice::FromString(bytes));
  config.ReadDocument(s);
}

// Returns whatever Print writes while it runs inside Captured, so tests can compare the printed
// record as one string.
std::string CapturePrint(const XMLConfig& config) {
  return Captured([&] { config.Print(); });
}

// The print of a record holding every default, written from the key tables.
const char kDefaultPrint[] = R"(<VELDRUNConfig>
    fileName model.pmx
<globalSettings>
    vertexScale                     8.000000
    vertexScaleByHeight             0.000000
    importScale                     0.010000
    keepIKTargetBoneFlag            0
    enableIKInnerLockFlag           1
    enableIKInnerLockKneeFlag       1
    innerLockKneeClamp              0.062500
    innerLockKneeRatioU             0.100000
    innerLockKneeRatioL             0.400000
    innerLockKneeScale              8.000000
    enableIKMuscleFlag              1
    enableIKMuscleHipFlag           1
    enableIKMuscleFootFlag          1
    muscleHipUpperXAngle            176.000000
    muscleHipLowerXAngle            86.000000
    muscleHipInnerYAngle            45.000000
    muscleHipOuterYAngle            90.000000
    muscleHipInnerZAngle            30.000000
    muscleHipOuterZAngle            90.000000
    muscleFootUpperXAngle           70.000000
    muscleFootLowerXAngle           90.000000
    muscleFootInnerYAngle           25.000000
    muscleFootOuterYAngle           25.000000
    muscleFootInnerZAngle           12.500000
    muscleFootOuterZAngle           0.000000
    createSkeletonFlag              1
    parseHierarchyFlag              0
    debugAnimBeginFrame             0
    debugAnimEndFrame               0
    renameFlag                      1
    prefixBoneNoNameFlag            1
    prefixNullBoneNameFlag          1
    prefixRenameFlag                1
    addMotionNameExtFlag            1
    nullBoneFlag                    1
    nullBoneAnimationFlag           1
    centerBoneFlag                  1
    masterBoneFlag                  0
    grooveBoneFlag                  0
    dummyCharBoneFlag               0
    bone4MecanimFlag                1
    bodyBone4Mecanim                1
    armBone4Mecanim                 1
    handBone4Mecanim                1
    handBone4MecanimModThumb0       1
    legBone4Mecanim                 1
    headBone4Mecanim                1
    blendShapesFlag                 1
    splitMeshFlag                   1
    splitMeshVertexMorphFlag        1
    splitMeshVertexMorphExtraFlag   1
    splitMeshVertexMorphCombineFlag 1
    splitMeshXDEFFlag               0
    splitMeshXDEFExtraFlag          0
    splitMeshXDEFExtraAlphaFlag     0
    supportVMDIKDisabled            1
    supportVMDPhysicsDisabled       1
    animNullAnimationFlag           1
    animRootTransformFlag           1
    animAwakeWaitingTime            3
    morphOppaiFlag                  0
    morphOppaiTanimaMethod          0
    morphOppaiPower                 0.500000
    morphOppaiCenter                0.600000
    morphOppaiRaidus                1.000000
    morphOppaiBoneName1             上半身
    morphOppaiBoneName2             首
    animKeyTranslationEpsilon1      0.002000
    animKeyTranslationEpsilon2      0.003000
    animKeyRotationEpsilon1         0.020000
    animKeyRotationEpsilon2         0.030000
</globalSettings>
<bulletPhysics>
    enabled                                     1
    framePerSecond                              60
    gravityScale                                10.000000
    worldSolverInfoNumIterations                0
    worldSolverInfoSplitImpulse                 1
    worldAddFloorPlane                          1
    rigidBodyIsForceBoneAlignment               1
    rigidBodyIsAdditionalDamping                1
    rigidBodyIsEnableSleeping                   1
    rigidBodyIsUseCcd                           1
    rigidBodyMassRate                           1.000000
    rigidBodyLinearDampingRate                  1.000000
    rigidBodyAngularDampingRate                 1.000000
    rigidBodyRestitutionRate                    1.000000
    rigidBodyFrictionRate                       1.000000
    rigidBodyAntiJitterRate                     1.000000
    rigidBodyAntiJitterRateOnKinematic          1.000000
    rigidBodyPreBoneAlignmentLimitLength        0.010000
    rigidBodyPreBoneAlignmentLossRate           0.010000
    rigidBodyPostBoneAlignmentLimitLength       0.010000
    rigidBodyPostBoneAlignmentLossRate          0.010000
    rigidBodyLinearDampingLossRate              0.000000
    rigidBodyLinearDampingLimit                 -1.000000
    rigidBodyAngularDampingLossRate             0.000000
    rigidBodyAngularDampingLimit                -1.000000
    rigidBodyLinearVelocityLimit                10.000000
    rigidBodyAngularVelocityLimit               -1.000000
    rigidBodyIsUseForceAngularVelocityLimit     1
    rigidBodyIsUseForceAngularAccelerationLimit 1
    rigidBodyForceAngularVelocityLimit          600.000000
    rigidBodyIsAdditionalCollider               1
    rigidBodyAdditionalColliderBias             0.990000
    rigidBodyIsForceTranslate                   1
    jointRootAdditionalLimitAngle               135.000000
</bulletPhysics>
</VELDRUNConfig>
)";

// A fresh record holds an "unset" marker in each field, and the marker depends on the field.
// ApplyDefaults then swaps each marker for that field's default.
TEST(ConfigRecord, ConstructedMarkersAndDefaults) {
  XMLConfig c;
  // The markers shown here are the ones the merge rows below treat as unset: 0.0, -1 for integer
  // flags, -1.0, empty strings, 0 for the frame rate and 10000.0 for gravity.
  EXPECT_EQ(c.globalSettings.vertexScale, 0.0);
  EXPECT_EQ(c.globalSettings.renameFlag, -1);
  EXPECT_EQ(c.globalSettings.innerLockKneeClamp, -1.0);
  EXPECT_TRUE(c.globalSettings.morphOppaiBoneName1.empty());
  EXPECT_EQ(c.bulletPhysics.framePerSecond, 0);
  // Negative gravity counts as a set value in the merge rows, so gravity's unset marker is the
  // large value 10000.0 instead of a negative.
  EXPECT_EQ(c.bulletPhysics.gravityScale, 10000.0);
  EXPECT_TRUE(c.fileName.empty() && c.outputPath.empty() && c.renameList.empty());

  // Defaults are applied block by block; nothing here applies them to the record as a whole.
  c.globalSettings.ApplyDefaults();
  c.bulletPhysics.ApplyDefaults();
  EXPECT_EQ(c.globalSettings.vertexScale, 8.0);
  EXPECT_EQ(c.globalSettings.vertexScaleByHeight, 0.0);
  EXPECT_EQ(c.globalSettings.muscleHipUpperXAngle, 176.0);
  EXPECT_EQ(c.globalSettings.animAwakeWaitingTime, 3);
  // Utf8 turns the wide bone name into UTF-8 so it can be compared with a UTF-8 literal.
  EXPECT_EQ(Utf8(c.globalSettings.morphOppaiBoneName1), "上半身");
  EXPECT_EQ(Utf8(c.globalSettings.morphOppaiBoneName2), "首");
  EXPECT_EQ(c.bulletPhysics.framePerSecond, 60);
  EXPECT_EQ(c.bulletPhysics.gravityScale, 10.0);
  // This field gets a default yet has no line in kDefaultPrint, so Print writes only some of the
  // fields.
  EXPECT_EQ(c.bulletPhysics.rigidBodyCcdMotionThreshold, 1.0);
  EXPECT_EQ(c.bulletPhysics.rigidBodyAngularVelocityLimit, -1.0);

  // Applying twice changes nothing; set values survive.
  XMLConfig d;
  // Set before ApplyDefaults runs, so the expectation below shows that defaults fill only unset
  // fields.
  d.globalSettings.vertexScale = 3.0;
  d.bulletPhysics.rigidBodyLinearDampingLimit = -7.0;  // any negative is unset
  d.globalSettings.ApplyDefaults();
  d.bulletPhysics.ApplyDefaults();
  // A snapshot after the first apply; the second apply must leave the block equal to it, shown
  // here through one field.
  GlobalSettingsBlock once = d.globalSettings;
  d.globalSettings.ApplyDefaults();
  EXPECT_EQ(d.globalSettings.vertexScale, 3.0);
  EXPECT_EQ(d.bulletPhysics.rigidBodyLinearDampingLimit, -1.0);
  EXPECT_EQ(once.innerLockKneeRatioU, d.globalSettings.innerLockKneeRatioU);
}

// The golden print covers every default after ApplyDefaultsAndForcedFlags. The file name is
// printed and the output path is not, since kDefaultPrint has no line for it.
TEST(ConfigRecord, GoldenDefaultPrint) {
  XMLConfig c;
  ApplyDefaultsAndForcedFlags(c);
  c.fileName = WideString(u"model.pmx");
  c.outputPath = WideString(u"never-printed.fbx");
  EXPECT_EQ(CapturePrint(c), kDefaultPrint);

  // Same text when the C library's numeric locale writes ','.
  Testing::ScopedCommaNumericLocale comma;
  // Runs only when a comma-decimal locale could be installed; the numbers must still print with
  // '.'.
  if (comma.active()) { EXPECT_EQ(CapturePrint(c), kDefaultPrint); }
}

// One merge case: the value in the destination, the value in the source, and what the destination
// must hold after Merge.
template <typename T>
struct MergeRow {
  const char* name;
  T earlier, later, expected;
};

// A value as a failed check prints it: names as UTF-8.
template <typename T>
const T& Shown(const T& value) {
  return value;
}
// A non-template overload, so an exact WideString match picks it over the template. It prints
// names as UTF-8 in failure messages.
std::string Shown(const WideString& value) { return Utf8(value); }

template <typename Block, typename T>
void CheckMergeRows(Block XMLConfig::*block, T Block::*field, std::initializer_list<MergeRow<T>> rows) {
  ForEachRow(rows, [&](const MergeRow<T>& row) {
    XMLConfig dest, source;
    (dest.*block).*field = row.earlier;
    (source.*block).*field = row.later;
    // Merge copies from `source` into `dest`. The "both unset" rows expect a default, which shows
    // Merge also fills defaults afterwards.
    dest.Merge(source);
    EXPECT_EQ(Shown((dest.*block).*field), Shown(row.expected));
  });
}

// Each call below pins the merge rule of one class of unset marker, using one field that carries
// it.
TEST(ConfigRecord, MergeRuleForEachMarkerClass) {
  using G = GlobalSettingsBlock;
  using B = BulletPhysicsSettings;
  // Zero marker: a later 0 leaves 3.0 in place, while any nonzero later value, even -2.0, replaces
  // it. Both 0 yields the default 8.0.
  CheckMergeRows<G, double>(&XMLConfig::globalSettings, &G::vertexScale,
                            {{"Z later 0 keeps", 3.0, 0.0, 3.0},
                             {"Z later set copies", 3.0, 2.0, 2.0},
                             {"Z negative is set", 3.0, -2.0, -2.0},
                             {"Z both unset: default", 0.0, 0.0, 8.0}});
  // Integer marker: only exactly -1 counts as unset, so a later 0 or -5 overrides 1.
  CheckMergeRows<G, int32_t>(&XMLConfig::globalSettings, &G::renameFlag,
                             {{"I later -1 keeps", 1, -1, 1},
                              {"I later 0 overrides 1", 1, 0, 0},
                              {"I other negatives are set", 1, -5, -5},
                              {"I both unset: default", -1, -1, 1}});
  // Negative marker: any later negative keeps 3.0, while a later 0 is a real value and is copied.
  CheckMergeRows<G, double>(&XMLConfig::globalSettings, &G::innerLockKneeScale,
                            {{"D later negative keeps", 3.0, -0.5, 3.0},
                             {"D later 0 copies", 3.0, 0.0, 0.0},
                             {"D both unset: default", -1.0, -1.0, 8.0}});
  // Limit class: -5 merged with -0.5 ends at -1.0, because both are unset and the default is -1.0.
  // A later 0 is copied.
  CheckMergeRows<B, double>(&XMLConfig::bulletPhysics, &B::rigidBodyAngularDampingLimit,
                            {{"limit stays negative", -5.0, -0.5, -1.0},
                             {"limit raised to 0", -1.0, 0.0, 0.0}});
  // String marker: an empty later name keeps "a", and a non-empty one replaces it. Two empty names
  // yield the default bone name.
  CheckMergeRows<G, WideString>(&XMLConfig::globalSettings, &G::morphOppaiBoneName1,
                                {{"S empty keeps", WideString(u"a"), WideString(), WideString(u"a")},
                                 {"S later copies", WideString(u"a"), WideString(u"bc"), WideString(u"bc")},
                                 {"S both empty: default", WideString(), WideString(), WideString(u"上半身")}});
  // Positive class: a later value of 0 or below keeps 30, and only a positive value is copied.
  // Both 0 yields 60.
  CheckMergeRows<B, int32_t>(&XMLConfig::bulletPhysics, &B::framePerSecond,
                             {{"P later 0 keeps", 30, 0, 30},
                              {"P later negative keeps", 30, -3, 30},
                              {"P later positive copies", 30, 120, 120},
                              {"P both unset: default", 0, 0, 60}});
  // Gravity: a later value above 9999 (10000, 9999.5) is unset and keeps 5.0, while 9999 and
  // negatives are copied. Two markers yield the default 10.0.
  CheckMergeRows<B, double>(&XMLConfig::bulletPhysics, &B::gravityScale,
                            {{"G 10000 keeps", 5.0, 10000.0, 5.0},
                             {"G above 9999 keeps", 5.0, 9999.5, 5.0},
                             {"G 9999 copies", 5.0, 9999.0, 9999.0},
                             {"G negative copies", 5.0, -3.0, -3.0},
                             {"G both unset: default", 10000.0, 10000.0, 10.0}});
}

// Merge appends the source's list entries after the destination's, in source order. It keeps the
// destination's file name and leaves the source as it was.
TEST(ConfigRecord, MergeAppendsListsInOrderAndKeepsNames) {
  XMLConfig dest, source;
  dest.fileName = WideString(u"first.xml");
  // The writer builds a config document, and reading it fills the record's lists.
  ReadText(dest, XmlConfigWriter().Rename("A", "a1").FreezeRigidBody("X", 1).Text());
  ReadText(source, XmlConfigWriter()
                       .Rename("A", "a2")
                       .Rename("B", "b")
                       .FreezeRigidBody("Y", 0)
                       .FreezeMotion("Z", 1)
                       .Text());
  source.fileName = WideString(u"second.xml");
  dest.Merge(source);
  // 1 + 2 = 3: two renames from the same "A" are both kept, with no merging by source name.
  ASSERT_EQ(dest.renameList.count, 3u);
  EXPECT_EQ(dest.renameList[0].to.view(), "a1");
  EXPECT_EQ(dest.renameList[1].to.view(), "a2");
  EXPECT_EQ(Utf8(dest.renameList[2].from), "B");
  ASSERT_EQ(dest.freezeRigidBodyList.count, 2u);
  EXPECT_EQ(Utf8(dest.freezeRigidBodyList[0].boneName), "X");
  EXPECT_EQ(Utf8(dest.freezeRigidBodyList[1].boneName), "Y");
  ASSERT_EQ(dest.freezeMotionList.count, 1u);
  EXPECT_EQ(dest.freezeMotionList[0].recursively, 1);
  // The source's "second.xml" does not replace the destination's file name.
  EXPECT_EQ(Utf8(dest.fileName), "first.xml");
  EXPECT_EQ(source.renameList.count, 2u);  // the source is not consumed
}

// Each case sets some flags on a fresh record and then calls ApplyDefaultsAndForcedFlags. A master
// switch that is off forces its dependent flags off, while unset flags take their defaults first.
TEST(ConfigRecord, ForcedFlags) {
  // One forced-flag case: `name` labels the row, `set` changes the block before the call, and
  // `expect` checks it afterwards.
  struct Case {
    const char* name;
    std::function<void(GlobalSettingsBlock&)> set;
    std::function<void(const GlobalSettingsBlock&)> expect;
  };
  const Case cases[] = {
      {"inner lock off forces knee off",
       [](GlobalSettingsBlock& g) { g.enableIKInnerLockFlag = 0; g.enableIKInnerLockKneeFlag = 1; },
       [](const GlobalSettingsBlock& g) { EXPECT_EQ(g.enableIKInnerLockKneeFlag, 0); }},
      {"inner lock on keeps knee default",
       [](GlobalSettingsBlock& g) { g.enableIKInnerLockFlag = 1; },
       [](const GlobalSettingsBlock& g) { EXPECT_EQ(g.enableIKInnerLockKneeFlag, 1); }},
      {"muscle off forces hip and foot off",
       [](GlobalSettingsBlock& g) { g.enableIKMuscleFlag = 0; g.enableIKMuscleHipFlag = 1; },
       [](const GlobalSettingsBlock& g) {
         // Only the hip flag was set, yet foot is forced off as well: the muscle switch governs
         // both.
         EXPECT_EQ(g.enableIKMuscleHipFlag, 0);
         EXPECT_EQ(g.enableIKMuscleFootFlag, 0);
       }},
      {"mecanim off forces the six part switches off",
       [](GlobalSettingsBlock& g) { g.bone4MecanimFlag = 0; g.headBone4Mecanim = 1; },
       [](const GlobalSettingsBlock& g) {
         // All six part switches end at 0, although only the head was set to 1.
         EXPECT_EQ(g.bodyBone4Mecanim, 0);
         EXPECT_EQ(g.armBone4Mecanim, 0);
         EXPECT_EQ(g.handBone4Mecanim, 0);
         EXPECT_EQ(g.handBone4MecanimModThumb0, 0);
         EXPECT_EQ(g.legBone4Mecanim, 0);
         EXPECT_EQ(g.headBone4Mecanim, 0);
         // The mecanim switch leaves the IK knee flag alone; that flag keeps its default of 1.
         EXPECT_EQ(g.enableIKInnerLockKneeFlag, 1);
       }},
      {"mecanim on keeps a part switched off",
       [](GlobalSettingsBlock& g) { g.bone4MecanimFlag = 1; g.armBone4Mecanim = 0; },
       [](const GlobalSettingsBlock& g) {
         // With the master on, a part set to 0 stays 0 while an untouched part takes the default
         // 1.
         EXPECT_EQ(g.armBone4Mecanim, 0);
         EXPECT_EQ(g.legBone4Mecanim, 1);
       }},
      {"unset flags take their defaults first",
       [](GlobalSettingsBlock&) {},
       [](const GlobalSettingsBlock& g) {
         // With nothing set, every dependent flag reads 1, its default, since no master switch is
         // off.
         EXPECT_EQ(g.bodyBone4Mecanim, 1);
         EXPECT_EQ(g.enableIKMuscleFootFlag, 1);
       }},
  };
  // Every case runs on its own fresh record, so one case's flags cannot leak into the next.
  ForEachRow(cases, [](const Case& c) {
    XMLConfig config;
    c.set(config.globalSettings);
    ApplyDefaultsAndForcedFlags(config);
    c.expect(config.globalSettings);
  });
}

// One small document per row, read into a fresh record.
TEST(ConfigRecord, ReaderTable) {
  // One reader case: a label, a whole document, and checks on the record it produces.
  struct Case {
    const char* name;
    std::string document;
    std::function<void(const XMLConfig&)> expect;
  };
  // `vs` builds a check on vertexScale alone. `gs` wraps key elements in the root and
  // globalSettings elements.
  auto vs = [](double v) { return [v](const XMLConfig& c) { EXPECT_EQ(c.globalSettings.vertexScale, v); }; };
  auto gs = [](const std::string& inner) {
    return "<VELDRUNConfig><globalSettings>" + inner + "</globalSettings></VELDRUNConfig>";
  };
  // No defaults are applied in this table, so a field the reader skipped still shows its unset
  // marker (0.0, -1 or -1.0).
  const Case cases[] = {
      {"plain value", gs("<vertexScale>2.5</vertexScale>"), vs(2.5)},
      {"value with blanks", gs("<vertexScale>  2.5 \n</vertexScale>"), vs(2.5)},
      {"value then nested element", gs("<vertexScale>2.5<x>9</x></vertexScale><importScale>3</importScale>"),
       [](const XMLConfig& c) {
         EXPECT_EQ(c.globalSettings.vertexScale, 2.5);
         EXPECT_EQ(c.globalSettings.importScale, 3.0);
       }},
      {"nested element first", gs("<vertexScale><x>9</x>2.5</vertexScale><importScale>3</importScale>"),
       [](const XMLConfig& c) {
         // A child element before the text stops vertexScale from being read, so it stays at 0.0.
         // The following key is still read.
         EXPECT_EQ(c.globalSettings.vertexScale, 0.0);
         EXPECT_EQ(c.globalSettings.importScale, 3.0);
       }},
      {"self-closing without space is another key",
       gs("<vertexScale/><importScale>3</importScale>"),
       [](const XMLConfig& c) {
         // Without a space, the element is named "vertexScale/", which matches no key.
         EXPECT_EQ(c.globalSettings.vertexScale, 0.0);
         EXPECT_EQ(c.globalSettings.importScale, 3.0);
       }},
      {"empty key element", gs("<vertexScale /><importScale>3</importScale>"),
       [](const XMLConfig& c) { EXPECT_EQ(c.globalSettings.importScale, 3.0); }},
      {"last of two wins", gs("<vertexScale>2</vertexScale><vertexScale>4</vertexScale>"), vs(4.0)},
      {"keys are case-sensitive", gs("<VertexScale>2</VertexScale>"), vs(0.0)},
      {"attributes ignored", gs("<vertexScale unit=\"m\">2.5</vertexScale>"), vs(2.5)},
      {"out of range keeps the value unset", gs("<vertexScale>1e400</vertexScale>"), vs(0.0)},
      {"decimal comma reads the integer part", gs("<vertexScale>2,5</vertexScale>"), vs(2.0)},
      {"integer with letters", gs("<renameFlag>12abc</renameFlag>"),
       [](const XMLConfig& c) { EXPECT_EQ(c.globalSettings.renameFlag, 12); }},
      {"integer without digits is 0", gs("<renameFlag>off</renameFlag>"),
       [](const XMLConfig& c) { EXPECT_EQ(c.globalSettings.renameFlag, 0); }},
      {"integer overflow stays unset", gs("<renameFlag>4294967297</renameFlag>"),
       [](const XMLConfig& c) { EXPECT_EQ(c.globalSettings.renameFlag, -1); }},
      {"string key", gs("<morphOppaiBoneName1> 上半身2 </morphOppaiBoneName1>"),
       [](const XMLConfig& c) { EXPECT_EQ(Utf8(c.globalSettings.morphOppaiBoneName1), "上半身2"); }},
      {"hip angles have no key", gs("<muscleHipUpperXAngle>5</muscleHipUpperXAngle>"),
       [](const XMLConfig& c) { EXPECT_EQ(c.globalSettings.muscleHipUpperXAngle, -1.0); }},
      {"bullet block",
       "<VELDRUNConfig><bulletPhysics><framePerSecond>30</framePerSecond><gravityScale>9.8</gravityScale>"
       "<enabled>0</enabled></bulletPhysics></VELDRUNConfig>",
       [](const XMLConfig& c) {
         // Bullet keys are read only inside the bulletPhysics element.
         EXPECT_EQ(c.bulletPhysics.framePerSecond, 30);
         EXPECT_EQ(c.bulletPhysics.gravityScale, 9.8);
         EXPECT_EQ(c.bulletPhysics.enabled, 0);
       }},
      {"global key in the bullet block is ignored",
       "<VELDRUNConfig><bulletPhysics><vertexScale>2</vertexScale></bulletPhysics></VELDRUNConfig>", vs(0.0)},
      {"unknown children and text skipped",
       "<VELDRUNConfig>text<other><globalSettings><vertexScale>5</vertexScale></globalSettings></other>"
       "<globalSettings><vertexScale>2</vertexScale></globalSettings></VELDRUNConfig>",
       vs(2.0)},
      {"comment at the root before the settings",
       "<!-- head --><VELDRUNConfig>\n <!-- my settings -->\n <globalSettings><vertexScale>2.5</vertexScale>"
       "</globalSettings>\n</VELDRUNConfig>",
       vs(2.5)},
      {"comment between settings and between blocks",
       "<VELDRUNConfig><globalSettings><vertexScale>2</vertexScale><!-- <importScale>9</importScale> -->"
       "<importScale>3</importScale></globalSettings><!-- c --><bulletPhysics><enabled>0</enabled>"
       "</bulletPhysics></VELDRUNConfig>",
       [](const XMLConfig& c) {
         // Commented-out keys are not read, and comments between blocks do not stop the reading.
         EXPECT_EQ(c.globalSettings.vertexScale, 2.0);
         EXPECT_EQ(c.globalSettings.importScale, 3.0);
         EXPECT_EQ(c.bulletPhysics.enabled, 0);
       }},
      {"comment inside a key element", gs("<vertexScale><!-- big --> 2.5 </vertexScale><importScale>3<!-- x --></importScale>"),
       [](const XMLConfig& c) {
         // A comment before or after a key's text does not hide the number.
         EXPECT_EQ(c.globalSettings.vertexScale, 2.5);
         EXPECT_EQ(c.globalSettings.importScale, 3.0);
       }},
      {"unterminated comment ends the reading like a cut file",
       "<VELDRUNConfig><globalSettings><vertexScale>2</vertexScale><!-- <importScale>3</importScale>"
       "</globalSettings><bulletPhysics><enabled>0</enabled></bulletPhysics></VELDRUNConfig>",
       [](const XMLConfig& c) {
         // The unterminated comment ends the reading: values read before it stay, and the
         // bulletPhysics block is never reached, so `enabled` stays -1.
         EXPECT_EQ(c.globalSettings.vertexScale, 2.0);
         EXPECT_EQ(c.globalSettings.importScale, 0.0);
         EXPECT_EQ(c.bulletPhysics.enabled, -1);
       }},
      {"another root element", "<Config><globalSettings><vertexScale>2</vertexScale></globalSettings></Config>",
       vs(0.0)},
      {"a second root is read as well",
       "<VELDRUNConfig></VELDRUNConfig><VELDRUNConfig><globalSettings><vertexScale>2</vertexScale>"
       "</globalSettings></VELDRUNConfig>",
       vs(2.0)},
      {"document cut inside a block keeps what was read",
       "<VELDRUNConfig><globalSettings><vertexScale>2</vertexScale><importScale>3", vs(2.0)},
      {"rename entries",
       XmlConfigWriter().Rename("左腕", "LeftArm").Raw("<renameList><Rename><to>x</to></Rename><Other/></renameList>")
           .Text(),
       [](const XMLConfig& c) {
         // A Rename element without a `from` child is still added with an empty name, while
         // `<Other/>` adds nothing, giving 2 entries.
         ASSERT_EQ(c.renameList.count, 2u);
         EXPECT_EQ(Utf8(c.renameList[0].from), "左腕");
         EXPECT_EQ(c.renameList[0].to.view(), "LeftArm");
         EXPECT_TRUE(c.renameList[1].from.empty());
         EXPECT_EQ(c.renameList[1].to.view(), "x");
       }},
      {"freeze entries",
       "<VELDRUNConfig><freezeMotionList><FreezeMotion><boneName>頭</boneName></FreezeMotion>"
       "<FreezeMotion><recursively>1</recursively></FreezeMotion></freezeMotionList>"
       "<freezeRigidBodyList><FreezeRigidBody><recursively>0</recursively><boneName>b</boneName>"
       "</FreezeRigidBody></freezeRigidBodyList></VELDRUNConfig>",
       [](const XMLConfig& c) {
         // Child order inside an entry is free. A missing `recursively` leaves -1 in that entry.
         ASSERT_EQ(c.freezeMotionList.count, 2u);
         EXPECT_EQ(Utf8(c.freezeMotionList[0].boneName), "頭");
         EXPECT_EQ(c.freezeMotionList[0].recursively, -1);
         EXPECT_EQ(c.freezeMotionList[1].recursively, 1);
         ASSERT_EQ(c.freezeRigidBodyList.count, 1u);
         EXPECT_EQ(c.freezeRigidBodyList[0].recursively, 0);
         EXPECT_EQ(Utf8(c.freezeRigidBodyList[0].boneName), "b");
       }},
  };
  // Each document is read into a fresh record, and the record is checked as read, without
  // defaults.
  ForEachRow(cases, [](const Case& c) {
    XMLConfig config;
    ReadText(config, c.document);
    c.expect(config);
  });
}

// The file's hip angle is not read, because it has no key, so the default 90 is printed. The foot
// angle is read and 7 is printed.
TEST(ConfigRecord, HipAnglesPrintTheirDefaults) {
  XMLConfig c;
  ReadText(c, XmlConfigWriter().Global("muscleHipOuterZAngle", "1").Global("muscleFootOuterZAngle", "7").Text());
  ApplyDefaultsAndForcedFlags(c);
  std::string text = CapturePrint(c);
  // Names are padded to one column width, and values use six decimals.
  EXPECT_NE(text.find("    muscleHipOuterZAngle            90.000000\n"), std::string::npos);
  EXPECT_NE(text.find("    muscleFootOuterZAngle           7.000000\n"), std::string::npos);
}

// Lists are printed after bulletPhysics in the order they were read. A rename fits on one line,
// and each freeze entry gets a nested block.
TEST(ConfigRecord, PrintsListsInFileOrder) {
  XMLConfig c;
  ReadText(c, XmlConfigWriter()
                  .Rename("左腕", "LeftArm")
                  .Rename("右腕", "RightArm")
                  .FreezeRigidBody("髪", 1)
                  .FreezeMotion("頭", 0)
                  .Text());
  std::string text = CapturePrint(c);
  const char* expected =
      "</bulletPhysics>\n"
      "<renameList>\n"
      "    Rename 左腕 LeftArm\n"
      "    Rename 右腕 RightArm\n"
      "</renameList>\n"
      "<freezeRigidBodyList>\n"
      "<FreezeRigidBody>\n"
      "    boneName               髪\n"
      "    recursively            1\n"
      "</FreezeRigidBody>\n"
      "</freezeRigidBodyList>\n"
      "<freezeMotionList>\n"
      "<FreezeMotion>\n"
      "    boneName               頭\n"
      "    recursively            0\n"
      "</FreezeMotion>\n"
      "</freezeMotionList>\n"
      "</VELDRUNConfig>\n";
  // Comparing the whole tail from `</bulletPhysics>` also proves that nothing follows the lists
  // except the root's closing tag.
  size_t at = text.find("</bulletPhysics>\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at), expected);
}

// CopyFrom copies every field, including unset markers, and overwrites values the destination
// already set.
TEST(ConfigRecord, CopyFromCopiesEverything) {
  GlobalSettingsBlock source;
  source.ApplyDefaults();
  source.vertexScale = 0.0;  // unset values are copied too
  source.morphOppaiBoneName2 = WideString(u"胸");
  GlobalSettingsBlock copy;
  copy.renameFlag = 5;
  copy.CopyFrom(source);
  EXPECT_EQ(copy.vertexScale, 0.0);
  // The destination's own 5 is replaced by the source's default 1.
  EXPECT_EQ(copy.renameFlag, 1);
  EXPECT_EQ(Utf8(copy.morphOppaiBoneName2), "胸");
  BulletPhysicsSettings bullet;
  // Set without ApplyDefaults; the copy must still carry 3.0.
  bullet.gravityScale = 3.0;
  BulletPhysicsSettings bulletCopy;
  bulletCopy.CopyFrom(bullet);
  EXPECT_EQ(bulletCopy.gravityScale, 3.0);
}

}  // namespace
