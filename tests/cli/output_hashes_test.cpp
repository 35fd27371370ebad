// The written bytes are the product: the bundled sample and, where present,
// the real models with their real motions are converted, and the SHA-256 of
// every file written (the FBX without the clock lines of its creation time
// stamp) must equal the hash kept in tests/cli/output_hashes.txt. A
// deliberate change of output updates that file (`make update-output-hashes`)
// in the same commit.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/RealData.h"
#include "tests/fixtures/RunProcess.h"

namespace output_hashes_test {

namespace fs = std::filesystem;
using namespace VELDRUN::Testing;

const char* const kHashFile = VELDRUN_SOURCE_DIR "/tests/cli/output_hashes.txt";
const char* const kUpdateHint =
    "If the change of output is deliberate, run `make update-output-hashes` and give the reason in the commit "
    "message.";

// One conversion: the model and motions, linked into <folder>/ of a fresh
// directory and named relative to it, since the FBX records the output path
// as given; the run then writes the same bytes wherever the tree lives.
struct OutputCaseRow {
  const char* folder;
  const char* model;                 // under the source tree, or the real files
  std::vector<const char*> motions;  // beside the model
  bool real;                         // from the real files, skipped when absent
};

std::ostream& operator<<(std::ostream& out, const OutputCaseRow& row) { return out << row.folder; }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The FBX text without the Year..Millisecond lines inside CreationTimeStamp.
std::string WithoutClockLines(const std::string& text) {
  static const char* const kClock[] = {"Year:", "Month:", "Day:", "Hour:", "Minute:", "Second:", "Millisecond:"};
  std::string out;
  out.reserve(text.size());
  bool inStamp = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + start, end - start);
    const size_t first = line.find_first_not_of(" \t");
    const std::string_view body = first == std::string_view::npos ? std::string_view() : line.substr(first);
    bool drop = false;
    if (body.rfind("CreationTimeStamp:", 0) == 0) {
      inStamp = true;
    } else if (inStamp && body.rfind("}", 0) == 0) {
      inStamp = false;
    } else if (inStamp) {
      for (const char* key : kClock) drop = drop || body.rfind(key, 0) == 0;
    }
    if (!drop) out.append(line);
    start = end;
  }
  return out;
}

std::string Sha256Hex(const std::string& bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
    return "";
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// "<folder>/<file>" -> hash, from the lines "<hash>  <folder>/<file>" ('#' starts a comment).
std::map<std::string, std::string> ReadStoredHashes(std::vector<std::string>* comments) {
  std::map<std::string, std::string> hashes;
  std::ifstream in(kHashFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      if (comments && !line.empty()) comments->push_back(line);
      continue;
    }
    std::istringstream fields(line);
    std::string hash, name;
    if (fields >> hash >> name) hashes[name] = hash;
  }
  return hashes;
}

void WriteStoredHashes(const std::map<std::string, std::string>& hashes, const std::vector<std::string>& comments) {
  std::ofstream out(kHashFile, std::ios::binary | std::ios::trunc);
  for (const std::string& comment : comments) out << comment << "\n";
  for (const auto& [name, hash] : hashes) out << hash << "  " << name << "\n";
}

// A fresh folder, removed at the end.
struct HashFolder {
  fs::path path;
  HashFolder() {
    std::string pattern = (fs::temp_directory_path() / "veldrun-hash-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~HashFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

class OutputHashes : public testing::TestWithParam<OutputCaseRow> {};

TEST_P(OutputHashes, EveryWrittenFileKeepsItsStoredHash) {
  const OutputCaseRow& row = GetParam();
  const fs::path home = row.real ? RealDataFolder() : fs::path(VELDRUN_SOURCE_DIR) / "samples";
  if (row.real) {
    bool present = fs::is_regular_file(home / row.model);
    for (const char* motion : row.motions) present = present && fs::is_regular_file(home / motion);
    if (!present) GTEST_SKIP() << "no real files";
  }
  ASSERT_TRUE(fs::is_regular_file(home / row.model)) << (home / row.model);

  HashFolder work;
  ASSERT_FALSE(work.path.empty());
  const fs::path folder = work.path / row.folder;
  fs::create_directory(folder);
  const std::string stem = fs::path(row.model).stem().string();
  std::vector<std::string> args{std::string(row.folder) + "/" + row.model};
  fs::create_symlink(home / row.model, folder / row.model);
  // Written files: the FBX first, then the side files, each motion's last.
  std::vector<std::string> written{stem + ".fbx", stem + ".xml", stem + ".model.bytes", stem + ".extra.bytes"};
  for (const char* motion : row.motions) {
    ASSERT_TRUE(fs::is_regular_file(home / motion)) << (home / motion);
    // Copied: each run writes its .anim.bytes beside the motion.
    fs::copy_file(home / motion, folder / motion);
    args.push_back(std::string(row.folder) + "/" + motion);
    written.push_back(fs::path(motion).stem().string() + ".anim.bytes");
  }
  args.insert(args.end(), {"-o", std::string(row.folder) + "/" + stem + ".fbx"});

  ProcessOptions options;
  options.workingDirectory = work.path.string();
  options.timeoutSeconds = 900;
  const ProcessResult run = RunVeldrun(args, options);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  std::map<std::string, std::string> now;
  for (const std::string& name : written) {
    const fs::path path = folder / name;
    ASSERT_TRUE(fs::is_regular_file(path)) << name << " was not written";
    std::string bytes = ReadBytes(path);
    if (name == written.front()) bytes = WithoutClockLines(bytes);
    now[std::string(row.folder) + "/" + name] = Sha256Hex(bytes);
  }

  std::vector<std::string> comments;
  std::map<std::string, std::string> stored = ReadStoredHashes(&comments);
  if (const char* update = std::getenv("VELDRUN_UPDATE_OUTPUT_HASHES"); update && *update == '1') {
    for (const auto& [name, hash] : now) stored[name] = hash;
    WriteStoredHashes(stored, comments);
    return;
  }
  ASSERT_FALSE(stored.empty()) << "no stored hashes in " << kHashFile;
  for (const auto& [name, hash] : now) {
    const auto found = stored.find(name);
    if (found == stored.end()) {
      ADD_FAILURE() << name << " has no stored hash in " << kHashFile << ". " << kUpdateHint;
      continue;
    }
    const std::string& storedHash = found->second;
    const std::string& writtenHash = hash;
    EXPECT_EQ(storedHash, writtenHash) << name << " changed: its bytes differ from those the stored hash was taken of ("
                                   << kHashFile << "). " << kUpdateHint;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, OutputHashes,
    testing::Values(OutputCaseRow{"sample", "mannequin.pmx", {"walk.vmd"}, false},
                    OutputCaseRow{"pmx", "Gene.pmx", {"gene_stand.vmd", "gene_01_happy.vmd"}, true},
                    OutputCaseRow{"pmd", "Gene.pmd", {"gene_stand.vmd", "gene_01_happy.vmd"}, true}),
    [](const testing::TestParamInfo<OutputCaseRow>& info) { return std::string(info.param.folder); });

// The mask takes only the clock lines of the time stamp: a Year key elsewhere
// and every other line of the block stay in what is hashed.
TEST(OutputHashMask, DropsOnlyTheClockLinesOfTheCreationTimeStamp) {
  const std::string text =
      "FBXHeaderExtension:  {\n\tCreationTimeStamp:  {\n\t\tVersion: 1000\n\t\tYear: 2026\n\t\tMonth: 12\n"
      "\t\tDay: 14\n\t\tHour: 5\n\t\tMinute: 52\n\t\tSecond: 7\n\t\tMillisecond: 276\n\t}\n"
      "\tCreator: \"x\"\n}\nObjects:  {\n\tYear: 1999\n}";
  EXPECT_EQ(WithoutClockLines(text),
            "FBXHeaderExtension:  {\n\tCreationTimeStamp:  {\n\t\tVersion: 1000\n\t}\n"
            "\tCreator: \"x\"\n}\nObjects:  {\n\tYear: 1999\n}");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace output_hashes_test
