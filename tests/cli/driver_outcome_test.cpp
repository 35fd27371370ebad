// The driver's own ends, run in-process through its top-level function: a
// scene that cannot be made (an object of one of its classes refused on
// every manager, the driver's included) ends the run after one line with
// exit code 2, a manager without its option tree with exit code 1; either
// writes nothing and keeps every old output.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/Entry.h"
#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace driver_outcome_test {

// How many whole lines of `text` are `line`.
int LineCount(const std::string& text, const std::string& line) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (text.compare(start, stop - start, line) == 0) ++n;
    start = stop + 1;
  }
  return n;
}

const FbxClassId* gRefused = nullptr;

FbxObject* Refuse(FbxManager*, const char*, const FbxObject*) { return nullptr; }

void RefuseOnEveryManager(FbxManager& manager) {
  if (gRefused) manager.OverrideClassAllocator(*gRefused, Refuse);
}

const FbxManagerModule kRefusingModule = {nullptr, 0,       nullptr, nullptr, nullptr, nullptr, &RefuseOnEveryManager,
                                          nullptr, nullptr, nullptr};

// The converter on `args` (after the program's own name) in-process, every
// manager it makes refusing objects of `refused`; its console in `out`.
int ConvertRefusing(const TestFolder& dir, const FbxClassId& refused, const std::vector<std::string>& args,
                    std::string& out) {
  AlignedArray<WideString> wide;
  wide.PushBack(Utf8ToWideString(NarrowString(dir.File("veldrun").c_str())));
  for (const std::string& a : args) wide.PushBack(Utf8ToWideString(NarrowString(a.c_str())));
  gRefused = &refused;
  EXPECT_TRUE(FbxManager::AddModule(&kRefusingModule));
  testing::internal::CaptureStdout();
  const int code = RunConversionWithin(wide, CpuCeiling());
  out = testing::internal::GetCapturedStdout();
  FbxManager::RemoveModule(&kRefusingModule);
  gRefused = nullptr;
  return code;
}

TEST(DriverOutcome, AnFbxSideThatCannotBeMadeEndsAfterOneLineAndKeepsEveryOldOutput) {
  const struct {
    const char* name;
    const FbxClassId* refused;
    const char* line;
    int exit = kExitOutputFailed;
  } rows[] = {
      {"scene", &FbxScene::ClassId, "[Error] FBX: the scene could not be made."},
      {"mesh", &FbxMesh::ClassId, "[Error] FBX: the mesh U_CharMesh could not be made."},
      {"skeleton", &FbxSkeleton::ClassId, "[Error] FBX: the skeleton could not be made."},
      {"take", &FbxAnimStack::ClassId, "[Error] FBX: the animation stack w.vmd or its layer could not be made."},
      {"blend shape", &FbxBlendShape::ClassId, "[Error] FBX: the blend shape MorphBlends could not be made."},
      {"blend shape channel", &FbxBlendShapeChannel::ClassId,
       "[Error] FBX: the blend shape channel 0.smile could not be made."},
      {"shape", &FbxShape::ClassId, "[Error] FBX: the shape 0.smile could not be made."},
      {"material", &FbxSurfacePhong::ClassId, "[Error] FBX: the material 0.m could not be made."},
      {"manager's option tree", &FbxIOSettings::ClassId, "Unable to create the FBX manager", kExitBadInput},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder dir;
    PmxModel pmx = OneTriangleModel("m");
    AppendBones(pmx, 2);
    PmxMorph smile;
    smile.name = "smile";
    smile.vertices = {{1, {0, 0.5f, 0}}};
    pmx.morphs.push_back(smile);
    const std::string model = dir.Write("m.pmx", WritePmx(pmx));
    const std::string motion = dir.Write("w.vmd", WriteVmd(OneKeyMotion("b0", 3)));
    const std::vector<std::string> outputs{"m.extra.bytes", "m.fbx", "m.model.bytes", "m.xml", "w.anim.bytes"};
    for (const std::string& name : outputs) std::ofstream(dir.File(name)) << "old " << name;
    const std::vector<std::string> before = NamesIn(dir.path());

    std::string out;
    EXPECT_EQ(ConvertRefusing(dir, *row.refused, {model, motion}, out), row.exit) << Tail(out);
    EXPECT_EQ(LineCount(out, row.line), 1) << Tail(out);
    EXPECT_EQ(out.find("Export anim.bytes."), std::string::npos) << Tail(out);
    EXPECT_EQ(NamesIn(dir.path()), before);
    for (const std::string& name : outputs) EXPECT_EQ(ReadFileText(dir.File(name)), "old " + name);
  }
}

}  // namespace driver_outcome_test
