// Writes the fuzz targets' seed files made by the test writers:
// make_fuzz_seeds <folder> fills <folder>/{pmx,pmd,vmd,config,fbx}.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fbx/io/FbxFieldIO.h"
#include "tests/fixtures/IKChainModel.h"
#include "tests/fixtures/PmdWriter.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

using namespace VELDRUN::Testing;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteTestFile(path, std::string(bytes.begin(), bytes.end()));
}

// One small FBX 7.4 file with a header, nested blocks, every scalar kind,
// raw bytes and arrays (the binary one deflates its long array).
bool WriteFbxSeed(const std::string& path, bool binary, bool encrypted) {
  FbxStatus status;
  FbxFieldIO io(&status);
  io.SetFbx7Mode(true);
  io.SetCompressArrays(true);
  FbxHeaderInfo info;
  info.mFileVersion = 7400;
  info.mCreator = "veldrun fuzz seed";
  if (!io.ProjectCreateWithHeader(path.c_str(), nullptr, binary, encrypted, &info)) return false;
  io.FieldWriteBegin("Objects");
  io.FieldWriteBlockBegin();
  io.FieldWriteBegin("Model");
  io.FieldWriteLL(123456789012345LL);
  io.FieldWriteS("Model::Bone");
  io.FieldWriteS("LimbNode");
  io.FieldWriteBlockBegin();
  io.FieldWriteNamedI("Version", 232);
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
  const char raw[] = "raw\x00\xff bytes";
  io.FieldWriteBegin("Content");
  io.FieldWriteR(raw, static_cast<int>(sizeof raw));
  io.FieldWriteEnd();
  io.FieldWriteBlockEnd();
  io.FieldWriteEnd();
  io.FieldWriteBegin("Connections");
  io.FieldWriteBlockBegin();
  io.FieldWriteBegin("C");
  io.FieldWriteS("OO");
  io.FieldWriteLL(1);
  io.FieldWriteLL(0);
  io.FieldWriteEnd();
  io.FieldWriteBlockEnd();
  io.FieldWriteEnd();
  return io.CloseFile();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
    return 1;
  }
  const std::string root = argv[1];
  for (const char* sub : {"", "/pmx", "/pmd", "/vmd", "/config", "/fbx"}) mkdir((root + sub).c_str(), 0755);

  VmdDocument motion = SampleWalkMotion();
  VmdDocument scene;
  scene.bones.push_back(VmdBoneKey{});
  scene.bones.back().name = "センター";
  scene.bones.back().frame = 3;
  scene.morphs.push_back(VmdMorphKey{"まばたき", "", 5, 0.5f});
  scene.cameras.push_back(VmdCameraKey{});
  scene.lights.push_back(VmdLightKey{});
  scene.selfShadows.push_back(VmdSelfShadowKey{});
  scene.showIK.push_back(VmdShowIKKey{});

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

  // Two IK chains that never settle, well under the bound on IK work: the
  // fuzzer's edits of their counts and links walk up to it.
  IKChainShape chains;
  chains.chains = 2;
  chains.links = 16;
  chains.iterations = 64;
  const PmxModel ikChains = LockedIKChainModel(chains);

  bool ok = WriteBytes(root + "/pmx/small.pmx", WritePmx(SmallPmxModel())) &&
            WriteBytes(root + "/pmx/ik-chains.pmx", WritePmx(ikChains)) &&
            WriteBytes(root + "/pmd/ik-chains.pmd", WritePmd(PmdFromPmx(ikChains))) &&
            WriteBytes(root + "/pmx/mannequin.pmx", WritePmx(MannequinPmxModel())) &&
            WriteBytes(root + "/pmd/small.pmd", WritePmd(SmallPmdModel())) &&
            WriteBytes(root + "/pmd/mannequin.pmd", WritePmd(PmdFromPmx(MannequinPmxModel()))) &&
            WriteBytes(root + "/vmd/walk.vmd", WriteVmd(motion)) &&
            WriteBytes(root + "/vmd/every-section.vmd", WriteVmd(scene)) &&
            WriteTestFile(root + "/config/seed.xml", config) &&
            WriteFbxSeed(root + "/fbx/text.fbx", false, false) &&
            WriteFbxSeed(root + "/fbx/binary.fbx", true, false) &&
            WriteFbxSeed(root + "/fbx/encrypted.fbx", true, true);
  if (!ok) std::fprintf(stderr, "make_fuzz_seeds: a seed could not be written under %s\n", root.c_str());
  return ok ? 0 : 1;
}
