// The export entries: the one manager with its option tree and version
// line, the output name, and what an export reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ConfigChain.h"
#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "export/ExportFbx.h"
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/CeilingAtConsoleLine.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/ClockAhead.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/IKChainModel.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/MorphsModel.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace export_entry_test {

using namespace VELDRUN;

TEST(ExportEntry, OutputNameReplacesOnlyTheFileNameExtension) {
  const struct {
    const char* in;
    const char16_t* suffix;
    const char* out;
  } table[] = {
      {"out.fbx", u".fbx", "out.fbx"},
      {"out", u".fbx", "out.fbx"},
      {"dir/out.dat", u".fbx", "dir/out.fbx"},
      {"dir.v2/out", u".fbx", "dir.v2/out.fbx"},  // a dot in a folder is no extension
      {"/a.b/c.d/model.pmx", u".fbx", "/a.b/c.d/model.fbx"},
      {"name.tar.gz", u".fbx", "name.tar.fbx"},
      // Every side file of the output by the same rule.
      {"scene.fbx", u".xml", "scene.xml"},
      {"noext", u".xml", "noext.xml"},
      {"out.dat", u".model.bytes", "out.model.bytes"},
      {"empty", u".extra.bytes", "empty.extra.bytes"},
      // A motion's side file beside it, whatever the case of its extension.
      {"/m/walk.vmd", u".anim.bytes", "/m/walk.anim.bytes"},
      {"/m/walk.VMD", u".anim.bytes", "/m/walk.anim.bytes"},
      {"/m/walk", u".anim.bytes", "/m/walk.anim.bytes"},
      {"/m.d/walk", u".anim.bytes", "/m.d/walk.anim.bytes"},
      {"a.b.vmd", u".anim.bytes", "a.b.anim.bytes"},
  };
  for (const auto& row : table) {
    EXPECT_EQ(OutputPath(Utf8ToWideString(NarrowString(row.in)), row.suffix), row.out) << row.in;
  }
}

// The context gives each motion the bake estimated with it and the side
// file of its own, in command-line order; a motion that is not there has
// neither, and shifts nothing.
TEST(ExportEntry, TheContextGivesEachMotionItsOwnEstimateAndSideFile) {
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  PMXModel model;
  AlignedArray<SharedHandle<VMDMotion>> motions;
  for (const auto& [path, last] : {std::pair{u"/m/long.vmd", 40u}, std::pair{u"", 0u}, std::pair{u"/m/short.vmd", 10u}}) {
    if (!*path) {
      motions.PushBack(nullptr);
      continue;
    }
    auto motion = std::make_shared<VMDMotion>();
    motion->path = WideString(path);
    motion->lastFrame = last;
    motions.PushBack(motion);
  }
  const CpuCeiling ceiling;
  const RunContext run = MakeRunContext(config, EstimateRun(model, motions, config, ceiling), UINT64_MAX, ceiling);
  ASSERT_EQ(run.motions.size(), 2u);
  EXPECT_EQ(run.motions[0].motion, motions[0]);
  EXPECT_EQ(run.motions[0].estimate.frames, 41u);
  EXPECT_EQ(run.motions[0].animBytesPath, "/m/long.anim.bytes");
  EXPECT_EQ(run.motions[1].motion, motions[2]);
  EXPECT_EQ(run.motions[1].estimate.frames, 11u);
  EXPECT_EQ(run.motions[1].animBytesPath, "/m/short.anim.bytes");
}

TEST(ExportEntry, ASecondManagerReplacesTheFirst) {
  Testing::ConsoleCapture console;
  ASSERT_TRUE(CreateFbxManager());
  const std::string out = console.Take();
  EXPECT_NE(out.find("FBX version number for this version of the FBX core is 7.4.0"), std::string::npos) << out;
  FbxManager* first = GetFbxManager();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetIOSettings(), nullptr);
  EXPECT_STREQ(first->GetIOSettings()->GetName(), "IOSRoot");

  {
    const Testing::ConsoleCapture quiet;
    ASSERT_TRUE(CreateFbxManager());
  }
  // The first is gone, so the new one is the process's first manager again.
  EXPECT_EQ(FbxManager::GetFirstManager(), GetFbxManager());
  DestroyFbxManager();
  EXPECT_EQ(GetFbxManager(), nullptr);
  EXPECT_EQ(FbxManager::GetFirstManager(), nullptr);
}

TEST(ExportEntry, ExportWithoutManagerFails) {
  DestroyFbxManager();
  auto model = std::make_shared<PMXModel>();
  AlignedArray<SharedHandle<VMDMotion>> motions;
  XMLConfig config;
  const CpuCeiling ceiling;
  RunContext run = MakeRunContext(config, RunEstimate(), UINT64_MAX, ceiling);
  EXPECT_EQ(ExportFBX(model, run), RunOutcome::WriteFailed);
}

// `pmx` with one motion `vmd` ("w.vmd") loaded and exported to `output` as
// the driver does, the run's limits set by `limit` first; the console in
// `out`. WriteFailed, with a failure, when the inputs did not load. The
// run's ceiling is a ceiling of `ceilingNs` from the export's start, or
// `given` when there is one.
RunOutcome ExportOnce(const Testing::TestFolder& folder, const std::string& output, XMLConfig config,
                      const Testing::PmxModel& pmx, const Testing::VmdDocument& vmd, uint64_t ceilingNs,
                      const std::function<void(RunContext&)>& limit, std::string& out,
                      const CpuCeiling* given = nullptr) {
  const WideString modelPath = Utf8ToWideString(NarrowString(folder.File("m.pmx").c_str()));
  SetFileAndOutputNames(config, modelPath, Utf8ToWideString(NarrowString(output.c_str())));
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  auto model = std::make_shared<PMXModel>();
  auto motion = std::make_shared<VMDMotion>();
  AlignedArray<SharedHandle<VMDMotion>> motions;
  motions.PushBack(motion);
  RunOutcome outcome = RunOutcome::WriteFailed;
  Testing::ConsoleCapture console;
  FileBuffer modelBytes = Testing::BufferOf(Testing::WritePmx(pmx));
  FileBuffer motionBytes = Testing::BufferOf(Testing::WriteVmd(vmd));
  const bool loaded = PMXImporter::LoadBuffer(*model, config, modelPath, modelBytes, true, world) &&
                      motion->Parse(motionBytes, CpuCeiling());
  motion->path = WideString(u"w.vmd");
  if (loaded) {
    const CpuCeiling ceiling(ceilingNs);
    outcome = export_test_support::ExportLoadedModel(model, motions, config, given ? *given : ceiling, limit);
    DestroyFbxManager();
  }
  out = console.Take();
  EXPECT_TRUE(loaded) << out;
  model->Clear();
  return outcome;
}

// The model of two bodies and its three-frame motion ("g0"), the bake
// ending at frame 3, exported to `output` as ExportOnce does.
RunOutcome ExportTwoBodies(const Testing::TestFolder& folder, const std::string& output, uint64_t ceilingNs,
                           const std::function<void(RunContext&)>& limit, std::string& out,
                           const CpuCeiling* given = nullptr) {
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  config.globalSettings.debugAnimEndFrame = 3;
  return ExportOnce(folder, output, config, Testing::SpreadBodiesModel(2), Testing::OneKeyMotion("g0", 3), ceilingNs,
                    limit, out, given);
}

// No object of the class can be made.
FbxObject* RefuseObject(FbxManager*, const char*, const FbxObject*) { return nullptr; }

// The refused class's own allocator, for a refusal that makes some objects.
FbxObjectAllocator gRefusedClassAllocator = nullptr;

// Objects are made until a document of the manager holds the take "Null".
FbxObject* MadeBeforeTheNullTake(FbxManager* manager, const char* name, const FbxObject* from) {
  for (int i = 0; i < manager->GetDocumentCount(); ++i)
    if (manager->GetDocument(i)->FindSrcObject(FbxAnimStack::ClassId, "Null")) return nullptr;
  return gRefusedClassAllocator(manager, name, from);
}

// A model with two bodies and a short motion exported as the driver does:
// the file written, a file that cannot be written, a bake stopped at its
// physics bounds (no memory left for the bodies, or a CPU ceiling the first
// steps pass), and a scene, an animation stack or a layer, the mesh, the
// skeleton, a skin, a curve or curve node of the motion's take or the curve
// of the take "Null" that cannot be made, each with nothing written and the
// old file kept.
TEST(ExportEntry, OutcomeTellsWrittenFailedAndStoppedApart) {
  const struct {
    const char* name;
    const char* output;
    uint64_t physicsBytes;
    uint64_t cpuCeilingNs;
    const FbxClassId* refused;  // a class whose objects cannot be made, if any
    RunOutcome outcome;
    const char* line;  // a line the export prints
    FbxObjectAllocator allocator = RefuseObject;  // the refused class's
  } table[] = {
      {"Written", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, nullptr, RunOutcome::Completed, "Create Animation End."},
      {"WriteFailed", "missing/out.fbx", UINT64_MAX, kRunCpuCeilingNs, nullptr, RunOutcome::WriteFailed,
       "[Error] Can't write in the output folder "},
      {"StoppedAtBound", "out.fbx", 0, kRunCpuCeilingNs, nullptr, RunOutcome::StoppedAtBound,
       "[Error] Motion w.vmd: at frame 0 its 0 pairs of bodies that touch need "},
      {"StoppedAtCpuCeiling", "out.fbx", UINT64_MAX, 1, nullptr, RunOutcome::StoppedAtBound,
       "[Error] Motion w.vmd: at frame 0 the run has taken "},
      {"SceneNotMade", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, &FbxScene::ClassId, RunOutcome::SceneNotMade,
       "[Error] FBX: the scene could not be made.\n"},
      {"StackNotMade", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, &FbxAnimStack::ClassId, RunOutcome::SceneNotMade,
       "[Error] FBX: the animation stack w.vmd or its layer could not be made.\n"},
      {"LayerNotMade", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, &FbxAnimLayer::ClassId, RunOutcome::SceneNotMade,
       "[Error] FBX: the animation stack w.vmd or its layer could not be made.\n"},
      {"MeshNotMade", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, &FbxMesh::ClassId, RunOutcome::SceneNotMade,
       "[Error] FBX: the mesh U_CharMesh could not be made.\n"},
      {"SkeletonNotMade", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, &FbxSkeleton::ClassId, RunOutcome::SceneNotMade,
       "[Error] FBX: the skeleton could not be made.\n"},
      {"SkinNotMade", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, &FbxSkin::ClassId, RunOutcome::SceneNotMade,
       "[Error] FBX: the skeleton could not be made.\n"},
      {"MotionCurveNotMade", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, &FbxAnimCurve::ClassId,
       RunOutcome::SceneNotMade, "[Error] FBX: the curves of the animation stack w.vmd could not be made.\n"},
      {"MotionCurveNodeNotMade", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, &FbxAnimCurveNode::ClassId,
       RunOutcome::SceneNotMade, "[Error] FBX: the curves of the animation stack w.vmd could not be made.\n"},
      {"NullCurveNotMade", "out.fbx", UINT64_MAX, kRunCpuCeilingNs, &FbxAnimCurve::ClassId, RunOutcome::SceneNotMade,
       "[Error] FBX: the curve of the animation stack Null could not be made.\n", MadeBeforeTheNullTake},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    Testing::TestFolder folder;
    const std::string output = folder.File(row.output);
    const bool hadFile = row.outcome != RunOutcome::WriteFailed;
    if (hadFile) std::ofstream(output) << "old";
    std::string out;
    const RunOutcome outcome = ExportTwoBodies(
        folder, output, row.cpuCeilingNs,
        [&](RunContext& run) {
          run.physics.bytesLimit = row.physicsBytes;
          // The classes live until the manager goes, at the end of the export.
          if (!row.refused) return;
          gRefusedClassAllocator = row.refused->GetRecord()->mAllocator;
          GetFbxManager()->OverrideClassAllocator(*row.refused, row.allocator);
        },
        out);
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_NE(out.find(row.line), std::string::npos) << out;
    const std::string text = Testing::ReadFileText(output);
    EXPECT_EQ(text == "old", row.outcome == RunOutcome::StoppedAtBound || row.outcome == RunOutcome::SceneNotMade)
        << text.substr(0, 40);
    EXPECT_EQ(std::filesystem::exists(output), hadFile);
  }
}

// The ceiling the hook below passes as the FBX writer is made (the other
// rows pass theirs as the console prints a line, such as the one that
// begins the key reduction).
const CpuCeiling* gCeilingPassedByTheWriter = nullptr;

// The run was within `ceiling` until now, and is past it from here on: the
// process's CPU clock, as every reader of the ceiling reads it, jumps past
// its limit.
void PassTheCeiling(const CpuCeiling& ceiling) {
  Testing::SetClockAhead(CLOCK_PROCESS_CPUTIME_ID, ceiling.LimitNs() + 1);
  EXPECT_TRUE(ceiling.Passed());
}

// The FBX text writer, made once the run's ceiling is passed: the run was
// within it until the file was begun, and is past it while it is written.
FbxWriter* CreateWriterPastTheCeiling(FbxManager& manager, FbxObject* exporter, int, int index) {
  if (const CpuCeiling* ceiling = gCeilingPassedByTheWriter) PassTheCeiling(*ceiling);
  return Fbx7WriterCreate(manager, exporter, 1, index);
}

void* TextWriterInfo(int code, int) {
  static const char* const kExtensions[] = {"fbx", nullptr};
  static const char* const kDescriptions[] = {"FBX ascii (*.fbx)", nullptr};
  static const char kIsFbx = 1;
  switch (code) {
    case 0: return const_cast<char**>(kExtensions);
    case 1: return const_cast<char**>(kDescriptions);
    case 0xFBFB: return const_cast<char*>(&kIsFbx);
    default: return nullptr;
  }
}

// A run that passes its ceiling in the key reduction of its motion (the
// bake within it), as its blend shapes are made, or while its FBX file is
// written: the run stops there, after one line naming the motion or the
// file; nothing is written, the old file is kept and no temporary is left.
TEST(ExportEntry, TheCeilingStopsTheKeyReductionTheShapesAndTheWritingOfTheFile) {
  const struct {
    const char* name;
    // The console line the ceiling is passed at (null: as the writer is
    // made): between the bake's last read of the ceiling and the key
    // reduction only that frame's record and the line "Phase2" are; before
    // the first shape is made, only the line "Processing Morph. -1".
    const char* line;
    const char* where;  // the stop line's place, "<fbx>" for the file
  } table[] = {
      {"key reduction", "Phase2\n", "Motion w.vmd: in its key reduction"},
      {"blend shapes", "Processing Morph. -1\n", "FBX <fbx>: as its blend shapes are made"},
      {"writing", nullptr, "FBX <fbx>: in its writing"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    Testing::TestFolder folder;
    const std::string output = folder.File("out.fbx");
    std::ofstream(output) << "old";
    std::string out;
    const CpuCeiling ceiling;
    if (row.line) {
      Testing::PassCeilingAtConsoleLine(ceiling, row.line, &PassTheCeiling);
    } else {
      gCeilingPassedByTheWriter = &ceiling;
    }
    XMLConfig config;
    ApplyDefaultsAndForcedFlags(config);
    config.globalSettings.debugAnimEndFrame = 3;
    // Two bodies, and two vertex morphs on the bodies' own bone.
    Testing::PmxModel pmx = Testing::SpreadBodiesModel(2);
    const Testing::PmxModel morphs = Testing::VertexMorphsModel(2, 3, 1);
    pmx.morphs = morphs.morphs;
    const RunOutcome outcome = ExportOnce(
        folder, output, config, pmx, Testing::OneKeyMotion("g0", 3), kRunCpuCeilingNs,
        [](RunContext&) {
          int first = -1, count = 0;
          GetFbxManager()->GetIOPluginRegistry()->RegisterWriter(&CreateWriterPastTheCeiling, &TextWriterInfo, first,
                                                                 count, nullptr, true);
          ASSERT_EQ(first, 0);
        },
        out, &ceiling);
    gCeilingPassedByTheWriter = nullptr;
    Testing::DisarmCeilingAtConsoleLine();
    Testing::SetClockAhead(CLOCK_PROCESS_CPUTIME_ID, 0);
    EXPECT_EQ(outcome, RunOutcome::StoppedAtBound);
    std::string where = row.where;
    if (const size_t at = where.find("<fbx>"); at != std::string::npos) where.replace(at, 5, output);
    EXPECT_TRUE(Testing::HasLineMatching(
        out, "[Error] " + where + " the run has taken <n>.<d><d><d> s of CPU, past its ceiling of 600.000 s."))
        << out;
    EXPECT_EQ(Testing::CountOf(out, "[Error]"), 1u) << out;
    EXPECT_EQ(Testing::ReadFileText(output), "old");
    EXPECT_EQ(Testing::NamesIn(folder.path()), std::vector<std::string>{"out.fbx"});
  }
}

// Without a writer described as text, the registry's native writer is
// taken: the file is written whole, in binary. No registration takes the
// built-in text writers away, so their descriptions are rewritten in
// place, as a registry without them would read.
TEST(ExportEntry, WithoutATextWriterTheNativeOneWritesTheFile) {
  Testing::TestFolder folder;
  const std::string output = folder.File("out.fbx");
  std::string out;
  const RunOutcome outcome = ExportTwoBodies(
      folder, output, kRunCpuCeilingNs,
      [](RunContext&) {
        FbxIOPluginRegistry* registry = GetFbxManager()->GetIOPluginRegistry();
        for (int i = 0; i < registry->GetWriterFormatCount(); ++i) {
          char* description = const_cast<char*>(registry->GetWriterFormatDescription(i));
          if (char* ascii = std::strstr(description, "ascii")) std::memcpy(ascii, "plain", 5);
        }
      },
      out);
  EXPECT_EQ(outcome, RunOutcome::Completed) << out;
  const std::string text = Testing::ReadFileText(output);
  EXPECT_EQ(text.compare(0, 18, "Kaydara FBX Binary"), 0) << text.substr(0, 40);
}

// A run whose time goes to poses, not to physics: an IK chain that never
// settles (about a million bone updates a pose) on a model without bodies.
// A small ceiling passed through the run stops its bake at the frame it
// stood at, long before the motion's end, with nothing written and the old
// file kept.
TEST(ExportEntry, TheCeilingStopsARunWhoseTimeGoesToPoses) {
  Testing::TestFolder folder;
  const std::string output = folder.File("out.fbx");
  std::ofstream(output) << "old";
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  config.globalSettings.animAwakeWaitingTime = 0;
  std::string out;
  const RunOutcome outcome = ExportOnce(
      folder, output, config, Testing::LockedIKChainModel(Testing::SlowIKChainShape()),
      Testing::OneKeyMotion("ik0", Testing::kSlowIKChainKeyFrame), 500000000,  // 0.5 s
      [](RunContext&) {}, out);
  EXPECT_EQ(outcome, RunOutcome::StoppedAtBound);
  std::vector<std::string> line;  // the frame, the CPU time
  ASSERT_TRUE(Testing::HasLineMatching(
      out, "[Error] Motion w.vmd: at frame <n> the run has taken <n>.<d><d><d> s of CPU, past its ceiling of 0.500 s.",
      &line))
      << out;
  EXPECT_LT(std::stoi(line[0]), Testing::kSlowIKChainKeyFrame);
  EXPECT_EQ(Testing::ReadFileText(output), "old");
  EXPECT_EQ(Testing::NamesIn(folder.path()), std::vector<std::string>{"out.fbx"});
}

}  // namespace export_entry_test
