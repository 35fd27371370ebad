// Writes the fuzz targets' seed files made by the test writers:
// make_fuzz_seeds <folder> fills <folder>/{pmx,pmd,vmd,config,fbx_field,physics}.
// Files named past-* are inputs that once crashed or hung a reader, made
// again by the writers; the kept corpus holds them too.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fbx/io/Fbx7TestScenes.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/IKChainModel.h"
#include "tests/fixtures/PmdWriter.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

using namespace VELDRUN::Testing;

// The string is built from the byte range, so zero bytes inside the data are kept, not cut off.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteTestFile(path, std::string(bytes.begin(), bytes.end()));
}

// One small FBX 7.4 file with a header, nested blocks, every scalar kind,
// raw bytes and arrays (the binary one deflates its long array).
bool WriteFbxSeed(const std::string& path, bool binary, bool encrypted) {
  // Only the open and close results are checked. The field writes in between return nothing this
  // function looks at.
  FbxStatus status;
  FbxFieldIO io(&status);
  io.SetFbx7Mode(true);
  io.SetCompressArrays(true);
  FbxHeaderInfo info;
  info.mFileVersion = 7400;
  info.mCreator = "veldrun fuzz seed";
  if (!io.ProjectCreateWithHeader(path.c_str(), nullptr, binary, encrypted, &info)) return false;
  // Each FieldWriteBegin is closed by a FieldWriteEnd and each FieldWriteBlockBegin by a
  // FieldWriteBlockEnd, nested in order. Objects holds Model, and Model's block holds Version, P,
  // Shown, Weight and Time.
  io.FieldWriteBegin("Objects");
  io.FieldWriteBlockBegin();
  io.FieldWriteBegin("Model");
  io.FieldWriteLL(123456789012345LL);
  io.FieldWriteS("Model::Bone");
  io.FieldWriteS("LimbNode");
  io.FieldWriteBlockBegin();
  io.FieldWriteNamedI("Version", 232);
  // The P field carries four strings, one of them empty, then three doubles of mixed sign and
  // size.
  io.FieldWriteBegin("P");
  io.FieldWriteS("Lcl Translation");
  io.FieldWriteS("Lcl Translation");
  io.FieldWriteS("");
  io.FieldWriteS("A");
  io.FieldWriteD(1.5);
  io.FieldWriteD(-2.25);
  io.FieldWriteD(1e-7);
  io.FieldWriteEnd();
  io.FieldWriteNamedB("Shown", true);
  io.FieldWriteNamedF("Weight", 0.5f);
  io.FieldWriteNamedT("Time", FbxTime(46186158000LL));
  io.FieldWriteBlockEnd();
  io.FieldWriteEnd();
  // Holds 300 values stepping by 0.25, from 0 up to 299 × 0.25 = 74.75.
  std::vector<double> doubles(300);
  for (size_t i = 0; i < doubles.size(); ++i) doubles[i] = static_cast<double>(i) * 0.25;
  std::vector<int> ints = {0, 1, 2, -3, 4, 5};
  std::vector<float> floats = {0.5f, 1.0f, -2.0f};
  io.FieldWriteBegin("Vertices");
  io.FieldWriteArrayD(static_cast<int>(doubles.size()), doubles.data());
  io.FieldWriteEnd();
  io.FieldWriteBegin("PolygonVertexIndex");
  io.FieldWriteArrayI(static_cast<int>(ints.size()), ints.data());
  io.FieldWriteEnd();
  io.FieldWriteBegin("KeyValueFloat");
  io.FieldWriteArrayF(static_cast<int>(floats.size()), floats.data());
  io.FieldWriteEnd();
  // sizeof counts the literal's terminating zero as well, so every byte of the array, the final
  // one included, is written.
  const char raw[] = "raw\x00\xff bytes";
  io.FieldWriteBegin("Content");
  io.FieldWriteR(raw, static_cast<int>(sizeof raw));
  io.FieldWriteEnd();
  io.FieldWriteBlockEnd();
  io.FieldWriteEnd();
  io.FieldWriteBegin("Connections");
  io.FieldWriteBlockBegin();
  // One connection record: a type string followed by two 64-bit ids.
  io.FieldWriteBegin("C");
  io.FieldWriteS("OO");
  io.FieldWriteLL(1);
  io.FieldWriteLL(0);
  io.FieldWriteEnd();
  io.FieldWriteBlockEnd();
  io.FieldWriteEnd();
  return io.CloseFile();
}

// A scene shaped like the converter's (skinned mesh, bone tree, one take)
// written by the FBX 7 writer as text, binary and encrypted files.
bool WriteSceneSeeds(const std::string& folder) {
  // The modules are added before the manager is created and removed only after it is destroyed, in
  // reverse order.
  FbxManager::AddModule(&FbxSceneModule());
  FbxManager::AddModule(&FbxIOModule());
  FbxManager* manager = FbxManager::Create();
  if (!manager) return false;
  FbxIOBase* exporter = FbxIOBase::Create(manager, "Exporter");
  FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
  FbxScene* scene = FbxScene::Create(manager, "");
  const fbx7_test_scenes::ConverterLikeScene made = fbx7_test_scenes::MakeConverterLikeScene(scene, 5, 16, 2);
  fbx7_test_scenes::AddBoneAnimation(scene, made, "Take", 4);
  bool ok = true;
  // The array index is passed to the writer as its sub-format, and each name pairs with one index.
  // Only index 2 turns the password on; the password string is set on every pass.
  const char* names[3] = {"scene-binary.fbx", "scene-text.fbx", "scene-encrypted.fbx"};
  for (int subFormat = 0; subFormat < 3; ++subFormat) {
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Password_Enable", subFormat == 2);
    settings->SetStringOption("Export|AdvOptGrp|Fbx|Password", "seed");
    FbxWriter* writer = Fbx7WriterCreate(*manager, exporter, subFormat, 0);
    if (!writer) return false;
    writer->SetIOSettings(settings);
    const std::string path = folder + "/" + names[subFormat];
    // The steps are evaluated before the old ok, so one failed file does not stop the others from
    // being tried, yet ok stays false from then on.
    ok = writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose() && ok;
    // Each pass makes its own writer and deletes it before the next sub-format.
    delete writer;
  }
  manager->Destroy();
  FbxManager::RemoveModule(&FbxIOModule());
  FbxManager::RemoveModule(&FbxSceneModule());
  return ok;
}

// A text file as another whose head names a version past int.
bool WriteLongVersionHead(const std::string& from, const std::string& path) {
  // A file that cannot be read gives empty text, which then fails the prefix check.
  std::ifstream in(from, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the first line is replaced. text.substr(end) starts at the newline, so the rest of the
  // file follows the new head unchanged.
  const std::string head = "; FBX 70000000.4.0 project file";
  const size_t end = text.find('\n');
  // rfind from position 0 can match only at the very start, so this is a prefix test. A file
  // without a newline is refused as well.
  if (text.rfind("; FBX ", 0) != 0 || end == std::string::npos) return false;
  return WriteTestFile(path, head + text.substr(end));
}

// Values a file may hold that no real model does: NaN, infinities and
// numbers far beyond any real size in every section that carries floats.
PmxModel NonFiniteModel() {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Needs a small model with at least three vertices, two bones and one material, as indexed
  // below. Every rigid body and joint is changed; all other entries stay as the small model has
  // them.
  PmxModel m = SmallPmxModel();
  m.vertices[0].position[0] = nan;
  m.vertices[1].position[1] = inf;
  m.vertices[2].weights[0] = -inf;
  m.materials[0].diffuse[0] = nan;
  // 3e38 is still a finite float, just under the largest one (about 3.4e38), unlike the infinities
  // around it.
  m.bones[0].position[1] = 3e38f;
  m.bones[1].inheritRate = inf;
  for (auto& body : m.bodies) {
    body.mass = inf;
    body.size[0] = nan;
    body.position[2] = -3e38f;
  }
  for (auto& joint : m.joints) {
    joint.springPosition[0] = 1e30f;
    joint.rotationUpper[1] = nan;
  }
  return m;
}

}  // namespace

// Exits with 1 for a wrong argument count or when a seed fails. It prints the folder it was
// writing under.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
    return 1;
  }
  const std::string root = argv[1];
  for (const char* sub : {"", "/pmx", "/pmd", "/vmd", "/config", "/fbx_field", "/physics"}) {
    // The empty entry makes the root itself, before its subfolders. Results are ignored: an
    // existing folder is fine, and a missing one shows up later as a failed write.
    mkdir((root + sub).c_str(), 0755);
  }

  VmdDocument motion = SampleWalkMotion();
  // One key in each section the document holds, so every section is written at least once.
  VmdDocument scene;
  scene.bones.push_back(VmdBoneKey{});
  scene.bones.back().name = "センター";
  scene.bones.back().frame = 3;
  scene.morphs.push_back(VmdMorphKey{"まばたき", "", 5, 0.5f});
  scene.cameras.push_back(VmdCameraKey{});
  scene.lights.push_back(VmdLightKey{});
  scene.selfShadows.push_back(VmdSelfShadowKey{});
  scene.showIK.push_back(VmdShowIKKey{});
  scene.showIK.back().entries.push_back(VmdShowIKEntry{"左足ＩＫ", "", 0});
  // Frames at the top of the range and values beyond any real pose.
  VmdDocument extremes;
  extremes.bones.push_back(VmdBoneKey{});
  extremes.bones.back().name = "センター";
  // 0xFFFFFFFF is the largest value an unsigned 32-bit frame can hold.
  extremes.bones.back().frame = 0xFFFFFFFFu;
  extremes.bones.back().position[0] = 1e38f;
  extremes.bones.back().rotation[3] = std::numeric_limits<float>::quiet_NaN();
  // 0x80000000 has only the top bit set: the first frame past the signed 32-bit range.
  extremes.morphs.push_back(VmdMorphKey{"まばたき", "", 0x80000000u, std::numeric_limits<float>::infinity()});

  // An ordinary configuration: a few settings of each group, each kind of list, and a raw unknown
  // element with a nested child.
  const std::string config = XmlConfigWriter()
                                 .Global("vertexScale", "2")
                                 .Global("renameFlag", "0")
                                 .Global("morphOppaiBoneName1", "胸")
                                 .Bullet("framePerSecond", "30")
                                 .Bullet("gravityScale", "10")
                                 .Rename("センター", "Center")
                                 .FreezeRigidBody("髪", 1)
                                 .FreezeMotion("左足", 0)
                                 .Raw("<!-- a comment --><unknown a=\"1\"><x/></unknown>")
                                 .Text();
  // Rename entries include an empty target and an empty source, next to ordinary pairs, for the
  // list readers.
  const std::string lists = XmlConfigWriter()
                                .Rename("センター", "Center")
                                .Rename("上半身", "")
                                .Rename("", "Empty")
                                .Rename("左足ＩＫ", "LeftFootIK")
                                .FreezeRigidBody("髪", 1)
                                .FreezeRigidBody("スカート", 0)
                                .FreezeMotion("左足", 1)
                                .FreezeMotion("右腕", 0)
                                .Text();
  // Values at and past the limits the settings are checked against.
  const std::string limits = XmlConfigWriter()
                                 .Global("vertexScale", "1e7")
                                 .Global("importScale", "-0")
                                 .Global("animAwakeWaitingTime", "600")
                                 .Global("debugAnimBeginFrame", "-5")
                                 .Global("debugAnimEndFrame", "2147483647")
                                 .Global("innerLockKneeClamp", "nan")
                                 .Global("muscleHipUpperXAngle", "inf")
                                 .Bullet("framePerSecond", "1201")
                                 .Bullet("worldSolverInfoNumIterations", "1000")
                                 .Bullet("gravityScale", "-1e6")
                                 .Bullet("rigidBodyShapeScale", "1e-310")
                                 .Text();
  // Markup the scanner skips or reads around: a byte-order mark, comments,
  // attributes, empty and unknown elements, spaces and signs around numbers.
  const std::string markup = "\xEF\xBB\xBF" + XmlConfigWriter()
                                                  .Global("vertexScale", "  +3.5  ")
                                                  .Global("renameFlag", "<!-- x -->1")
                                                  .Global("morphOppaiBoneName2", "首&amp;頭")
                                                  .Bullet("enabled", "0x1")
                                                  .Raw("<globalSettings/><bulletPhysics a='1' b=\"2\"></bulletPhysics>")
                                                  .Raw("<?pi data?><renameList><Rename><from>a</from></Rename></renameList>")
                                                  .Text();

  // Two IK chains that never settle, well under the bound on IK work: the
  // fuzzer's edits of their counts and links walk up to it.
  IKChainShape chains;
  chains.chains = 2;
  chains.links = 16;
  chains.iterations = 64;
  const PmxModel ikChains = LockedIKChainModel(chains);
  // A chain whose IK work once took seconds per pose, now refused.
  IKChainShape heavy;
  heavy.links = 116;
  heavy.iterations = 28527;
  const PmxModel heavyChain = LockedIKChainModel(heavy);
  // A deep bone chain, which once overflowed the stack of the bone walks.
  const PmxModel deepChain = BoneChainModel(2000);
  const PmxModel bodies = BodiesModel();
  const PmxModel nonFinite = NonFiniteModel();

  // The PMD seeds are the PMX models passed through PmdFromPmx, so both formats get the same
  // shapes. The && chain stops at the first seed that fails, so the seeds after it are not
  // written.
  bool ok = WriteBytes(root + "/pmx/small.pmx", WritePmx(SmallPmxModel())) &&
            WriteBytes(root + "/pmx/ik-chains.pmx", WritePmx(ikChains)) &&
            WriteBytes(root + "/pmx/mannequin.pmx", WritePmx(MannequinPmxModel())) &&
            WriteBytes(root + "/pmx/past-ik-work.pmx", WritePmx(heavyChain)) &&
            WriteBytes(root + "/pmx/past-deep-chain.pmx", WritePmx(deepChain)) &&
            WriteBytes(root + "/pmx/past-non-finite.pmx", WritePmx(nonFinite)) &&
            WriteBytes(root + "/pmd/small.pmd", WritePmd(SmallPmdModel())) &&
            WriteBytes(root + "/pmd/ik-chains.pmd", WritePmd(PmdFromPmx(ikChains))) &&
            WriteBytes(root + "/pmd/mannequin.pmd", WritePmd(PmdFromPmx(MannequinPmxModel()))) &&
            WriteBytes(root + "/pmd/past-ik-work.pmd", WritePmd(PmdFromPmx(heavyChain))) &&
            WriteBytes(root + "/pmd/past-non-finite.pmd", WritePmd(PmdFromPmx(nonFinite))) &&
            WriteBytes(root + "/physics/small.pmx", WritePmx(SmallPmxModel())) &&
            WriteBytes(root + "/physics/small.pmd", WritePmd(SmallPmdModel())) &&
            WriteBytes(root + "/physics/mannequin.pmx", WritePmx(MannequinPmxModel())) &&
            WriteBytes(root + "/physics/bodies.pmx", WritePmx(bodies)) &&
            WriteBytes(root + "/physics/bodies.pmd", WritePmd(PmdFromPmx(bodies))) &&
            WriteBytes(root + "/physics/past-non-finite.pmx", WritePmx(nonFinite)) &&
            // Bodies that all overlap: a contact test per pair at every step.
            WriteBytes(root + "/physics/past-overlapping.pmx", WritePmx(OverlappingBodiesModel(300, 300))) &&
            WriteBytes(root + "/vmd/walk.vmd", WriteVmd(motion)) &&
            WriteBytes(root + "/vmd/every-section.vmd", WriteVmd(scene)) &&
            WriteBytes(root + "/vmd/past-extremes.vmd", WriteVmd(extremes)) &&
            WriteTestFile(root + "/config/seed.xml", config) &&
            WriteTestFile(root + "/config/lists.xml", lists) &&
            WriteTestFile(root + "/config/past-limits.xml", limits) &&
            WriteTestFile(root + "/config/markup.xml", markup) &&
            WriteFbxSeed(root + "/fbx_field/text.fbx", false, false) &&
            WriteFbxSeed(root + "/fbx_field/binary.fbx", true, false) &&
            WriteFbxSeed(root + "/fbx_field/encrypted.fbx", true, true) &&
            WriteSceneSeeds(root + "/fbx_field") &&
            WriteLongVersionHead(root + "/fbx_field/text.fbx", root + "/fbx_field/past-long-version-head.fbx");
  // The message names only the root folder. Which seed failed is not reported.
  if (!ok) std::fprintf(stderr, "make_fuzz_seeds: a seed could not be written under %s\n", root.c_str());
  return ok ? 0 : 1;
}
