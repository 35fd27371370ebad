// The side files' memory in a whole run: a model whose model XML is larger
// than the memory at hand converts, the document going to its temporary
// as it is made instead of being held whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/unity/side_file_support.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

// The last `count` bytes of a file.
std::string FileTail(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  const std::streamoff from = size > static_cast<std::streamoff>(count) ? size - static_cast<std::streamoff>(count) : 0;
  in.seekg(from);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 9.95 MB model with one display frame of 1,990,000 items: its model XML
// is 250 MB, which used to be built whole and copied (525 MB resident), so
// that under a 400 MB address-space cap the run did all its work and ended
// "Out of memory." (exit code 2). It converts under that cap now, every
// output whole.
TEST(SideFileMemory, AModelXmlLargerThanTheCapConverts) {
#if defined(VELDRUN_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  constexpr size_t kItems = 1990000;
  TestFolder dir;
  PmxModel pmx = DisplayItemsModel(kItems);
  pmx.boneIndexSize = 4;  // five bytes an item, as in the model reported
  const std::string model = dir.Write("m.pmx", WritePmx(pmx));
  ASSERT_GT(fs::file_size(model), 9900000u);
  const std::string motion = dir.Write("w.vmd", WriteVmd(OneKeyMotion("b0", 10)));
  ProcessOptions options;
  options.workingDirectory = dir.path();
  options.cpuSeconds = 120;  // far above the seconds it takes
  const ProcessResult r = RunProcess(VeldrunUnderAddressCap(400, {model, motion}), options);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0) << Tail(r.out);
  EXPECT_NE(r.out.find("End of export."), std::string::npos) << Tail(r.out);
  EXPECT_EQ(NamesIn(dir.path()),
            (std::vector<std::string>{"m.extra.bytes", "m.fbx", "m.model.bytes", "m.pmx", "m.xml", "w.anim.bytes",
                                      "w.vmd"}));
  // The document whole: its items, and the root's end last.
  const std::string xml = dir.File("m.xml");
  EXPECT_GT(fs::file_size(xml), kItems * 100);
  const std::string tail = FileTail(xml, 200);
  EXPECT_NE(tail.find("</Item>\r\n"), std::string::npos) << tail;
  EXPECT_NE(tail.find("</displayFrameList>\r\n"), std::string::npos) << tail;
  EXPECT_EQ(tail.substr(tail.size() - 13), "</MMDModel>\r\n") << tail;
#endif
}

}  // namespace
