// The driver's own ends, run in-process through its top-level function: a
// scene that cannot be made (an object of one of its classes refused on
// every manager, the driver's included) ends the run after one line with
// exit code 2, a manager without its option tree with exit code 1; either
// writes nothing and keeps every old output; so does an output folder
// removed during the run; a signal at the commit leaves every output new
// and ends the run as a finished one; a commit that cannot put back what it
// replaced names every file it left; and the process's run ends once its
// outputs are in place, without tearing down what it made.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Entry.h"
#include "core/CpuCeiling.h"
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
#include "tests/cli/in_process_run.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/OldOutputs.h"
#include "tests/fixtures/OutputHooks.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/PendingSignal.h"
#include "tests/fixtures/PrivateMounts.h"
#include "tests/fixtures/ReadOnlyAtFirstRename.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace driver_outcome_test {

// The model of every run here: one triangle and two bones, named m.
PmxModel TwoBoneModel() {
  PmxModel pmx = OneTriangleModel("m");
  AppendBones(pmx, 2);
  return pmx;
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
  gRefused = &refused;
  EXPECT_TRUE(FbxManager::AddModule(&kRefusingModule));
  const int code = ConvertInProcess(dir, args, CpuCeiling(), out);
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
    PmxModel pmx = TwoBoneModel();
    PmxMorph smile;
    smile.name = "smile";
    smile.vertices = {{1, {0, 0.5f, 0}}};
    pmx.morphs.push_back(smile);
    const std::string model = dir.Write("m.pmx", WritePmx(pmx));
    const std::string motion = dir.Write("w.vmd", WriteVmd(OneKeyMotion("b0", 3)));
    const OldOutputs old(dir, {"m.extra.bytes", "m.fbx", "m.model.bytes", "m.xml", "w.anim.bytes"});

    std::string out;
    EXPECT_EQ(ConvertRefusing(dir, *row.refused, {model, motion}, out), row.exit) << Tail(out);
    EXPECT_EQ(CountLines(out, row.line), 1) << Tail(out);
    EXPECT_EQ(out.find("Export anim.bytes."), std::string::npos) << Tail(out);
    EXPECT_TRUE(old.Kept());
  }
}

// The folder of a motion removed while the model XML is written, its
// .anim.bytes already held there: no output is put in place, the line names
// the folder and the cause (not the "File exists" of a temporary that went
// with it), exit code 2.
std::string gRemovedWithTheXml;
void RemoveWithTheXml(const char* temporary) {
  if (gRemovedWithTheXml.empty() || !std::strstr(temporary, "/.m.xml.")) return;
  std::error_code ignored;
  std::filesystem::remove_all(gRemovedWithTheXml, ignored);
  gRemovedWithTheXml.clear();
}

TEST(DriverOutcome, AnOutputFolderRemovedDuringTheRunKeepsEveryOldOutput) {
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(TwoBoneModel()));
  // Laid before the motion's folder, which the run loses.
  const OldOutputs old(dir, {"m.extra.bytes", "m.fbx", "m.model.bytes", "m.xml"});
  const std::string motion = dir.Write("motions/w.vmd", WriteVmd(OneKeyMotion("b0", 3)));
  gRemovedWithTheXml = dir.File("motions");
  SetTemporaryCreatedHook(&RemoveWithTheXml);
  std::string out;
  const int code = ConvertInProcess(dir, {model, motion}, CpuCeiling(), out);
  SetTemporaryCreatedHook(nullptr);
  EXPECT_TRUE(gRemovedWithTheXml.empty());
  EXPECT_EQ(code, kExitOutputFailed) << Tail(out);
  EXPECT_EQ(CountLines(out, "[Error] Can't write in the output folder " + dir.File("motions") +
                                ": No such file or directory"),
            1)
      << Tail(out);
  EXPECT_EQ(out.find("File exists"), std::string::npos) << Tail(out);
  EXPECT_EQ(out.find("End of export."), std::string::npos) << Tail(out);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.extra.bytes", "m.fbx", "m.model.bytes", "m.pmx", "m.xml"}));
  EXPECT_TRUE(old.Kept());
}

// A terminating signal, or the CPU limit's SIGXCPU, at the first rename of
// the commit is acted on once every output is in place: all new, none
// left under a temporary name, and the run ends as a finished one, after
// its last line, exit code 0; an old project folder beside the FBX is moved
// aside at once and left there, named, not removed.
TEST(DriverOutcome, ASignalAtTheCommitEndsTheRunAsAFinishedOne) {
  struct Row : SignalDelivery {
    bool oldProject = false;  // m.fbd beside m.fbx
  };
  const std::vector<Row> rows = SignalRows<Row>({{{"SIGTERM with an old project folder", SIGTERM, false}, true}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder dir;
    std::vector<std::string> args{dir.Write("m.pmx", WritePmx(TwoBoneModel()))};
    std::vector<std::string> outputs{"m.extra.bytes", "m.fbx", "m.model.bytes", "m.xml"};
    for (int i = 0; i < 3; ++i) {
      const std::string name = "w" + std::to_string(i);
      args.push_back(dir.Write(name + ".vmd", WriteVmd(OneKeyMotion("b0", 3))));
      outputs.push_back(name + ".anim.bytes");
    }
    if (row.oldProject) dir.Write("m.fbd/Project.txt", {'o', 'l', 'd'});
    const OldOutputs old(dir, outputs);
    const ProcessResult ended = RunInChild([&] {
      if (!PrepareFor(row)) return 5;
      SignalAtFirstRename(row);
      RunConversionWithin(CommandOf(dir, args), CpuCeiling());
      return 4;  // not reached: the signal ends the process after the run's last line
    });
    EXPECT_EQ(ended.signal, 0) << Tail(ended.out);
    EXPECT_EQ(ended.exitCode, 0) << Tail(ended.out);
    const std::vector<std::string> lines = ended.Lines();
    EXPECT_EQ(lines.empty() ? "" : lines.back(), "End of export.") << Tail(ended.out);
    EXPECT_EQ(ended.out.find("[Error] The run has taken"), std::string::npos) << Tail(ended.out);
    EXPECT_TRUE(old.Replaced());
    if (!row.oldProject) {
      EXPECT_FALSE(HoldsATemporary(dir.path()));
      continue;
    }
    const std::vector<std::string> temporaries = TemporariesIn(dir.path());
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_EQ(temporaries[0].rfind(".m.fbd.", 0), 0u) << temporaries[0];
    EXPECT_EQ(CountLines(ended.out, "[Warning] The old project folder " + dir.File("m.fbd") +
                                        " was not removed whole (the run was asked to end): what is left of it is in " +
                                        dir.File(temporaries[0]) + "."),
              1)
        << Tail(ended.out);
  }
}

// The run's ceiling passed while the outputs are put in place: they are
// all new and the run ends as a finished one, but the old project folder
// beside the FBX, moved aside at once, is not removed past the ceiling: it
// is left there, named in one line.
const CpuCeiling* gCeilingToPass = nullptr;
void PassTheCeilingAtFirstRename(const char*) {
  const CpuCeiling* ceiling = gCeilingToPass;
  gCeilingToPass = nullptr;
  if (ceiling) PassCeiling(*ceiling);
}

TEST(DriverOutcome, TheCeilingPassedAtTheCommitLeavesTheOldProjectFolderAside) {
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(TwoBoneModel()));
  dir.Write("m.fbd/Project.txt", {'o', 'l', 'd'});
  const OldOutputs old(dir, {"m.extra.bytes", "m.fbx", "m.model.bytes", "m.xml"});
  // Far above what the run takes before its commit (a few hundredths of a
  // second, tenths under the sanitizers).
  const CpuCeiling ceiling(2000000000ull);
  gCeilingToPass = &ceiling;
  SetOutputRenamedHook(&PassTheCeilingAtFirstRename);
  std::string out;
  const int code = ConvertInProcess(dir, {model}, ceiling, out);
  SetOutputRenamedHook(nullptr);
  EXPECT_EQ(gCeilingToPass, nullptr) << "no output was renamed";
  EXPECT_EQ(code, kExitSuccess) << Tail(out);
  EXPECT_TRUE(old.Replaced());
  std::string aside;
  for (const std::string& name : NamesIn(dir.path()))
    if (name.rfind(".m.fbd.", 0) == 0) aside = name;
  ASSERT_FALSE(aside.empty()) << Tail(out);
  EXPECT_EQ(NamesIn(dir.File(aside)), std::vector<std::string>{"Project.txt"});
  EXPECT_FALSE(std::filesystem::exists(dir.File("m.fbd")));
  EXPECT_EQ(CountLines(out, "[Warning] The old project folder " + dir.File("m.fbd") +
                                " was not removed whole (the run passed its CPU ceiling): what is left of it is in " +
                                dir.File(aside) + "."),
            1)
      << Tail(out);
  EXPECT_EQ(Tail(out, 15), "End of export.\n") << Tail(out);
}

// A commit whose output folder turns read-only after its first rename can
// neither place the next output nor put the first back, nor remove the
// temporaries of the new model XML and side files: the run ends with exit
// code 2 after the line of the output that failed, one naming the new file
// that stays and where its old one is kept, and one for each new file left
// under its temporary name; no file is left that no line names. Skipped
// where the test cannot mount.
TEST(DriverOutcome, ACommitThatCannotPutBackNamesEveryFileItLeft) {
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(TwoBoneModel()));
  dir.Write("out/keep", {'k'});
  const ProcessResult ended = RunInChild([&] {
    if (!EnterPrivateMounts() || !MountMemoryFolder(dir.File("out"))) return kNoPrivateMounts;
    for (const char* name : {"m.fbx", "m.xml"}) std::ofstream(dir.File("out/") + name) << "old " << name;
    ReadOnlyAtFirstRename(dir.File("out"));
    const int code = RunConversionWithin(CommandOf(dir, {model, "-o", dir.File("out/m.fbx")}), CpuCeiling());
    SetOutputRenamedHook(nullptr);
    // What the output folder holds: each file by name and whether it is
    // old, a temporary's random letters as XXXXXX; then each temporary
    // whole, which the lines must name.
    std::cout << "Files:";
    std::vector<std::string> temporaries;
    for (std::string name : NamesIn(dir.File("out"))) {
      const std::string text = ReadFileText(dir.File("out/" + name));
      if (name[0] == '.') {
        temporaries.push_back(dir.File("out/" + name));
        name = MaskTemporaryLetters(name);
      }
      std::cout << " " << name << (text.rfind("old ", 0) == 0 ? " (" + text + ")" : "");
    }
    std::cout << std::endl;
    for (const std::string& temporary : temporaries) std::cout << "Left: " << temporary << std::endl;
    return code;
  });
  if (ended.exitCode == kNoPrivateMounts) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(ended.exitCode, kExitOutputFailed) << Tail(ended.out);
  std::vector<std::string> lines = LinesStartingWith(ended.out, {"[Error]", "Files:"}, "Export FBX.");
  for (std::string& line : lines) line = MaskTemporaryLetters(line);
  const std::string out = dir.File("out");
  const std::string readOnly = " (Read-only file system): it is left as ";
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "[Error] Can't write in the output folder " + out + ": Read-only file system",
                "[Error] Can't put the old " + out + "/m.fbx back (Read-only file system): the new file stays there, "
                "the old one is kept as " + out + "/.m.fbx.XXXXXX.",
                "[Error] Can't remove the new " + out + "/m.xml" + readOnly + out + "/.m.xml.XXXXXX.",
                "[Error] Can't remove the new " + out + "/m.model.bytes" + readOnly + out + "/.m.model.bytes.XXXXXX.",
                "[Error] Can't remove the new " + out + "/m.extra.bytes" + readOnly + out + "/.m.extra.bytes.XXXXXX.",
                "Files: .m.extra.bytes.XXXXXX .m.fbx.XXXXXX (old m.fbx) .m.model.bytes.XXXXXX .m.xml.XXXXXX m.fbx m.xml "
                "(old m.xml)"}))
      << Tail(ended.out);
  for (const std::string& line : ended.Lines()) {
    if (line.rfind("Left: ", 0) != 0) continue;
    EXPECT_EQ(CountOf(ended.out, line.substr(6) + ".\n"), 1u) << line << "\n" << Tail(ended.out);
  }
}

// The process's run ends once its outputs are in place: the FBX manager
// and the scene it owns (with the model, seconds of CPU for a large one,
// after the last check of the run's ceiling) are left to the process's end.
// The driver's in-process entry frees them.
std::atomic<bool> gManagerDestroyed{false};
void NoteManagerDestroyed(FbxManager&) { gManagerDestroyed.store(true); }
const FbxManagerModule kNotingModule = {nullptr, 0,       nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &NoteManagerDestroyed, nullptr, nullptr};

TEST(DriverOutcome, TheProcessRunEndsWithoutTearingDownWhatItMade) {
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(TwoBoneModel()));
  const std::string motion = dir.Write("w.vmd", WriteVmd(OneKeyMotion("b0", 3)));
  for (const bool processEntry : {true, false}) {
    SCOPED_TRACE(processEntry ? "RunConversion" : "RunConversionWithin");
    const ProcessResult ended = RunInChild([&] {
      if (!FbxManager::AddModule(&kNotingModule)) return 5;
      const AlignedArray<WideString> command = CommandOf(dir, {model, motion});
      const int code = processEntry ? RunConversion(command) : RunConversionWithin(command, CpuCeiling());
      if (code != kExitSuccess) return 10 + code;
      return gManagerDestroyed.load() ? 3 : 0;
    });
    EXPECT_EQ(ended.exitCode, processEntry ? 0 : 3) << Tail(ended.out);
    EXPECT_EQ(CountLines(ended.out, "End of export."), 1) << Tail(ended.out);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("m.fbx")));
  }
}

}  // namespace driver_outcome_test
