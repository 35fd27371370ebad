// The written bytes are the product: the bundled sample and, where present,
// the real models with their real motions are converted, and the SHA-256 of
// every file written (the FBX without the clock lines of its creation time
// stamp) must equal the hash kept in tests/cli/output_hashes.txt. A
// deliberate change of output updates that file (`make update-output-hashes`)
// in the same commit. The bundled sample's FBX (without those lines) and
// model XML are kept as text too, so that a changed hash shows the lines
// that moved.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/RunProcess.h"

namespace output_hashes_test {

namespace fs = std::filesystem;
using namespace VELDRUN::Testing;

const char* const kHashFile = VELDRUN_SOURCE_DIR "/tests/cli/output_hashes.txt";
// <folder>/<file>.txt: the text a hash of output_hashes.txt was taken of.
const char* const kGoldenFolder = VELDRUN_SOURCE_DIR "/tests/cli/output_hashes_golden";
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
  bool golden;                       // the FBX and model XML kept as text
};

std::ostream& operator<<(std::ostream& out, const OutputCaseRow& row) { return out << row.folder; }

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

std::vector<std::string_view> Lines(const std::string& text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.data() + start, end - start);
    start = end + 1;
  }
  return lines;
}

// A line as shown in a report: tabs as they stand, at most 160 characters,
// cut around the given column so that the change stays in view.
std::string Shown(std::string_view line, size_t column) {
  constexpr size_t kWidth = 160;
  if (line.size() <= kWidth) return std::string(line);
  const size_t from = column > kWidth / 2 ? std::min(column - kWidth / 2, line.size() - kWidth) : 0;
  std::string out = from > 0 ? "..." : "";
  out.append(line.substr(from, kWidth));
  if (from + kWidth < line.size()) out += "...";
  return out;
}

// Where the written text first departs from the stored one, as a reader
// wants to see it: the changed lines with their line numbers ('-' stored,
// '+' written, at most six of each), three lines of context on either
// side, and how far the change reaches before the texts agree again.
// Empty when the texts are equal.
std::string TextDifference(const std::string& stored, const std::string& written) {
  if (stored == written) return "";
  constexpr size_t kContext = 3, kShown = 6;
  const std::vector<std::string_view> a = Lines(stored), b = Lines(written);
  size_t first = 0;
  while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
  size_t same = 0;  // equal lines at the end, after the first difference
  while (same < a.size() - first && same < b.size() - first && a[a.size() - 1 - same] == b[b.size() - 1 - same])
    ++same;
  const size_t endA = a.size() - same, endB = b.size() - same;
  size_t column = 0;
  if (first < a.size() && first < b.size())
    while (column < a[first].size() && column < b[first].size() && a[first][column] == b[first][column]) ++column;

  std::ostringstream out;
  auto range = [](size_t from, size_t end) {
    if (end <= from) return std::string("none");
    return end - from == 1 ? std::to_string(from + 1) : std::to_string(from + 1) + "-" + std::to_string(end);
  };
  out << "first difference at line " << first + 1 << ": stored lines " << range(first, endA)
      << " became written lines " << range(first, endB);
  if (stored.size() != written.size()) out << " (" << stored.size() << " bytes became " << written.size() << ")";
  out << "\n";
  auto line = [&](char mark, size_t number, std::string_view text) {
    out << mark << std::setw(7) << number << " | " << Shown(text, column) << "\n";
  };
  for (size_t i = first > kContext ? first - kContext : 0; i < first; ++i) line(' ', i + 1, a[i]);
  for (size_t i = first; i < endA && i < first + kShown; ++i) line('-', i + 1, a[i]);
  if (endA > first + kShown) out << "-   (" << endA - first - kShown << " more stored lines)\n";
  for (size_t i = first; i < endB && i < first + kShown; ++i) line('+', i + 1, b[i]);
  if (endB > first + kShown) out << "+   (" << endB - first - kShown << " more written lines)\n";
  for (size_t i = endB; i < b.size() && i < endB + kContext; ++i) line(' ', i + 1, b[i]);
  return out.str();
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
  options.cpuSeconds = 900;
  const ProcessResult run = RunVeldrun(args, options);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  std::map<std::string, std::string> now;
  std::map<std::string, std::string> texts;  // the files kept as golden text
  for (const std::string& name : written) {
    const fs::path path = folder / name;
    ASSERT_TRUE(fs::is_regular_file(path)) << name << " was not written";
    std::string bytes = ReadFileText(path);
    if (name == written.front()) bytes = WithoutClockLines(bytes);
    const std::string key = std::string(row.folder) + "/" + name;
    now[key] = Sha256Hex(bytes);
    // The FBX and the model XML, the first two written.
    if (row.golden && (name == written[0] || name == written[1])) texts[key] = std::move(bytes);
  }
  auto goldenPath = [](const std::string& key) { return fs::path(kGoldenFolder) / (key + ".txt"); };

  std::vector<std::string> comments;
  std::map<std::string, std::string> stored = ReadStoredHashes(&comments);
  if (const char* update = std::getenv("VELDRUN_UPDATE_OUTPUT_HASHES"); update && *update == '1') {
    for (const auto& [name, hash] : now) stored[name] = hash;
    WriteStoredHashes(stored, comments);
    for (const auto& [name, text] : texts) {
      const fs::path path = goldenPath(name);
      fs::create_directories(path.parent_path());
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
      ASSERT_TRUE(out.flush()) << "could not write " << path;
    }
    return;
  }
  ASSERT_FALSE(stored.empty()) << "no stored hashes in " << kHashFile;
  for (const auto& [name, hash] : now) {
    const auto found = stored.find(name);
    if (found == stored.end()) {
      ADD_FAILURE() << name << " has no stored hash in " << kHashFile << ". " << kUpdateHint;
      continue;
    }
    // What moved, for the files kept as text.
    std::string difference;
    const auto text = texts.find(name);
    if (text != texts.end()) {
      const fs::path path = goldenPath(name);
      difference = fs::is_regular_file(path) ? TextDifference(ReadFileText(path), text->second)
                                             : "no golden text at " + path.string() + "\n";
      if (!difference.empty()) difference = "\n" + path.string() + " against the written file, " + difference;
    }
    const std::string& storedHash = found->second;
    const std::string& writtenHash = hash;
    EXPECT_EQ(storedHash, writtenHash) << name << " changed: its bytes differ from those the stored hash was taken of ("
                                   << kHashFile << "). " << kUpdateHint << difference;
    // The golden text is the one the stored hash was taken of.
    if (storedHash == writtenHash && !difference.empty())
      ADD_FAILURE() << name << " keeps its stored hash but not its golden text. " << kUpdateHint << difference;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, OutputHashes,
    testing::Values(OutputCaseRow{"sample", "mannequin.pmx", {"walk.vmd"}, false, true},
                    OutputCaseRow{"pmx", "Gene.pmx", {"gene_stand.vmd", "gene_01_happy.vmd"}, true, false},
                    OutputCaseRow{"pmd", "Gene.pmd", {"gene_stand.vmd", "gene_01_happy.vmd"}, true, false}),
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

// A changed hash shows what moved: the first changed lines under their line
// numbers with the lines around them, however the texts came apart.
struct DifferenceCase {
  const char* what;
  std::string stored, written;
  std::vector<std::string> shown;  // pieces the report holds, in this order
};

std::ostream& operator<<(std::ostream& out, const DifferenceCase& c) { return out << c.what; }

class OutputHashDifference : public testing::TestWithParam<DifferenceCase> {};

TEST_P(OutputHashDifference, ShowsTheFirstChangedLinesWithTheirNumbers) {
  const DifferenceCase& c = GetParam();
  const std::string report = TextDifference(c.stored, c.written);
  size_t at = 0;
  for (const std::string& piece : c.shown) {
    const size_t found = report.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "'" << piece << "' missing from\n" << report;
    at = found + piece.size();
  }
}

std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OutputHashDifference,
    testing::Values(
        DifferenceCase{"one line changed",
                       Numbered(1, 20),
                       Numbered(1, 9) + "line ten\n" + Numbered(11, 20),
                       {"first difference at line 10: stored lines 10 became written lines 10", "      7 | line 7",
                        "      9 | line 9", "-     10 | line 10", "+     10 | line ten", "     11 | line 11",
                        "     13 | line 13"}},
        DifferenceCase{"lines inserted",
                       Numbered(1, 5),
                       Numbered(1, 2) + "new a\nnew b\n" + Numbered(3, 5),
                       {"stored lines none became written lines 3-4", "+      3 | new a", "+      4 | new b",
                        "      5 | line 3"}},
        DifferenceCase{"the end cut off", Numbered(1, 30), Numbered(1, 12),
                       {"stored lines 13-30 became written lines none (", "-     13 | line 13",
                        "-     18 | line 18", "(12 more stored lines)"}},
        DifferenceCase{"a long line changed far to the right",
                       std::string(1000, 'a') + "x" + std::string(1000, 'a') + "\n",
                       std::string(1000, 'a') + "y" + std::string(1000, 'a') + "\n",
                       {"-      1 | ...", std::string(40, 'a') + "x" + std::string(40, 'a'), "+      1 | ...",
                        std::string(40, 'a') + "y" + std::string(40, 'a')}}),
    [](const testing::TestParamInfo<DifferenceCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(OutputHashDifference, EqualTextsShowNothing) { EXPECT_EQ(TextDifference("a\nb\n", "a\nb\n"), ""); }

}  // namespace output_hashes_test
