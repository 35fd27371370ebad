// The whole export of a bone chain (each bone the child of the one before),
// as the driver runs it without motions: scene build, FBX writing and the
// manager's teardown. Its connection work grows in proportion to the bones.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ConfigChain.h"
#include "core/TextConvert.h"
#include "export/ExportFbx.h"
#include "fbx/base/FbxWorkCount.h"
#include "fbx/object/FbxConnectionList.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace chain_export_work_test {

using namespace VELDRUN;
using namespace VELDRUN::Testing;

// The connection work of exporting the chain; the FBX file must come out
// with a node per bone.
unsigned long long ExportWork(int bones) {
  TestFolder folder;
  const std::string modelPath = folder.File("chain.pmx");
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  SetFileAndOutputNames(config, Utf8ToWideString(NarrowString(modelPath)),
                        Utf8ToWideString(NarrowString(folder.File("chain.fbx"))));
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  auto model = std::make_shared<PMXModel>();
  AlignedArray<SharedHandle<VMDMotion>> motions;
  unsigned long long work = 0;
  {
    QuietStdout quiet;
    FileBuffer bytes = BufferOf(WritePmx(BoneChainModel(bones)));
    EXPECT_TRUE(PMXImporter::LoadBuffer(*model, config, Utf8ToWideString(NarrowString(modelPath)), bytes, false, world));
    FbxWorkTally tally;
    FbxWorkCounting counting(tally);
    EXPECT_EQ(export_test_support::ExportLoadedModel(model, motions, config, CpuCeiling()), RunOutcome::Completed);
    DestroyFbxManager();
    work = tally.Of(FbxWork::eIndexedList);
  }
  model->Clear();
  const std::string fbx = ReadFileText(folder.File("chain.fbx"));
  // Each bone's node and its skeleton attribute.
  EXPECT_EQ(CountOf(fbx, "\"LimbNode\""), static_cast<size_t>(2 * bones));
  return work;
}

TEST(ChainExportWork, GrowsInProportionToTheBones) {
  const unsigned long long small = ExportWork(800);
  const unsigned long long large = ExportWork(3200);
  // Four times the bones: linear work is four times as much (with room for
  // logarithmic terms and the scene's fixed objects); work per bone along
  // the chain or the scene's member list would be sixteen times.
  EXPECT_LT(large, small * 5) << small << " then " << large;
}

}  // namespace chain_export_work_test
