// The FBX library's stream over a run output: what it writes (patches
// included) is the output held, and a file that lost bytes, or was never
// closed, is never handed over and leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "export/OutputFileStream.h"
#include "platform/OutputSet.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/FbxTestTempDir.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace output_file_stream_test {

using namespace VELDRUN;
using VELDRUN::Testing::FileSizeLimit;

// Writes "abcdef", patches "cd" to "XY" and appends "!" at the end.
bool WritePatched(OutputFileStream& stream) {
  if (stream.Write("abcdef", 6) != 6 || stream.Seek(2, 0) != 0 || stream.Write("XY", 2) != 2) return false;
  if (stream.Seek(0, 2) != 0 || stream.GetPosition() != 6) return false;
  return stream.Write("!", 1) == 1 && stream.GetError() == 0;
}

// Writes past a file size limit of one byte: the write fails.
void WriteTooMuch(OutputFileStream& stream) {
  {
    const FileSizeLimit limit(1);
    ASSERT_TRUE(limit.InForce());
    std::string block(1 << 16, 'x');
    stream.Write(block.data(), block.size());
    stream.Flush();
  }
  EXPECT_NE(stream.GetError(), 0);
  EXPECT_EQ(stream.ErrorNumber(), EFBIG);
}

TEST(OutputFileStream, OnlyAWholeClosedFileIsHeld) {
  struct Row {
    const char* name;
    void (*write)(OutputFileStream& stream);
    bool close;
    bool held;
  } rows[] = {
      {"written with a patch and closed", [](OutputFileStream& s) { EXPECT_TRUE(WritePatched(s)); }, true, true},
      {"a failed write, its indicator cleared",
       [](OutputFileStream& s) {
         WriteTooMuch(s);
         s.ClearError();
         EXPECT_EQ(s.GetError(), 0);
       },
       true, false},
      {"never closed (the export gave up)", [](OutputFileStream& s) { EXPECT_TRUE(WritePatched(s)); }, false, false},
  };
  Testing::ForEachRow(rows, [](const Row& row) {
    FbxTestTempDir folder;
    ASSERT_TRUE(folder.Valid());
    const std::string target = folder / "out.fbx";
    Platform::OutputSet outputs;
    ASSERT_TRUE(outputs.OpenFolderOf(target));
    {
      OutputFileStream stream(outputs.Create(target));
      ASSERT_TRUE(stream.Open(nullptr));
      row.write(stream);
      if (row.close) {
        EXPECT_EQ(stream.Close(), row.held);
      }
      EXPECT_FALSE(stream.Open(nullptr)) << "one file, written once";
      std::unique_ptr<Platform::AtomicFile> file = stream.TakeWrittenFile();
      EXPECT_EQ(file != nullptr, row.held);
      if (file) {
        EXPECT_TRUE(outputs.Hold(target, std::move(file)));
      }
    }
    EXPECT_TRUE(outputs.CommitAll().empty());
    if (row.held) {
      EXPECT_EQ(Testing::ReadFileText(target), "abXYef!");
      EXPECT_EQ(Testing::NamesIn(folder.Path()), std::vector<std::string>{"out.fbx"});
    } else {
      EXPECT_TRUE(Testing::NamesIn(folder.Path()).empty()) << "no temporary left";
    }
  });
}

}  // namespace output_file_stream_test
