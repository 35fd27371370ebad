// Holds the layering at link time: every library's references resolve in
// itself, in the libraries below it in the layer table, or in system and
// third-party libraries. Reads the built libraries with nm.
#include "LayerTable.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace links_test {

using namespace layers;

// The global symbols of one static library, by mangled name. A reference one
// member makes and another member defines is resolved within the library and
// left out of `undefined`; weak references (nm's "w" and "v") may stay
// unresolved and are left out too.
struct LibrarySymbols {
  std::set<std::string> strong;     // defined once per program
  std::set<std::string> weak;       // inline, template, vtable: COMDAT copies
  std::set<std::string> undefined;  // needed from elsewhere
};

// Library folder (as in the layer table) -> its symbols.
using SymbolTables = std::map<std::string, LibrarySymbols>;

// The symbols in the output of `nm -P -g` over an archive: "name type
// [value size]" a symbol, "archive[member]:" before each member.
LibrarySymbols ParseNmOutput(const std::string& text) {
  LibrarySymbols symbols;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, type;
    if (!(fields >> name >> type) || type.size() != 1) continue;
    switch (type[0]) {
      case 'U': symbols.undefined.insert(name); break;
      case 'w': case 'v': break;  // a weak reference needs no definition
      case 'W': case 'V': symbols.weak.insert(name); break;
      default: symbols.strong.insert(name); break;  // T D B R G S C A u i
    }
  }
  for (const auto& set : {symbols.strong, symbols.weak}) {
    for (const auto& name : set) symbols.undefined.erase(name);
  }
  return symbols;
}

// The readable name of a mangled one (itself when it is not mangled).
std::string Demangle(const std::string& mangled) {
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || readable == nullptr) return mangled;
  std::string result(readable);
  std::free(readable);
  return result;
}

// "Space::Class::Name" of a demangled symbol: no return type, parameters or
// qualifiers; "vtable for X" and the like give "X".
std::string QualifiedName(std::string demangled) {
  static const char* const kPrefixes[] = {
      "vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ", "construction vtable for ",
      "guard variable for ", "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ",
  };
  for (const char* prefix : kPrefixes) {
    if (demangled.rfind(prefix, 0) == 0) return QualifiedName(demangled.substr(std::string(prefix).size()));
  }
  // The name ends at the first parenthesis outside template arguments
  // ("operator()" keeps its own pair); a return type ends at the last space
  // outside them.
  int depth = 0;
  size_t end = demangled.size(), start = 0;
  for (size_t i = 0; i < demangled.size(); ++i) {
    const char c = demangled[i];
    if (c == '<') ++depth;
    if (c == '>' && depth > 0) --depth;
    if (depth != 0) continue;
    if (c == '(') {
      if (demangled.compare(i, 2, "()") == 0 && i >= 8 && demangled.compare(i - 8, 8, "operator") == 0) {
        ++i;
        continue;
      }
      end = i;
      break;
    }
    if (c == ' ' && demangled.compare(i + 1, 8, "operator") != 0 &&
        !(i >= 8 && demangled.compare(i - 8, 8, "operator") == 0)) {
      start = i + 1;
    }
  }
  return demangled.substr(start, end - start);
}

bool IsStandardLibrary(const std::string& mangled) {
  const std::string name = QualifiedName(Demangle(mangled));
  return name.rfind("std::", 0) == 0 || name.rfind("__gnu_cxx::", 0) == 0 || name.rfind("__cxxabiv1::", 0) == 0;
}

// The libraries that define a symbol for the linker: those holding it
// strongly; else the one library holding a weak copy (a vtable is weak, yet
// emitted beside its class's first out-of-line function), unless it is the
// standard library's. Empty for COMDAT copies in several libraries and for
// symbols of the system and third-party libraries.
std::set<std::string> Definers(const SymbolTables& tables, const std::string& symbol) {
  std::set<std::string> strong, weak;
  for (const auto& [folder, symbols] : tables) {
    if (symbols.strong.count(symbol)) strong.insert(folder);
    if (symbols.weak.count(symbol)) weak.insert(folder);
  }
  if (!strong.empty()) return strong;
  if (weak.size() == 1 && !IsStandardLibrary(symbol)) return weak;
  return {};
}

// "<user>: <symbol> -> <definers>" for each reference of a library that only
// libraries outside its own layer and the layers below it define.
std::vector<std::string> FindUpwardLinks(const SymbolTables& tables) {
  std::vector<std::string> found;
  for (const auto& [user, symbols] : tables) {
    const auto allowed = AllowedIncludes().find(user);
    for (const std::string& symbol : symbols.undefined) {
      const std::set<std::string> definers = Definers(tables, symbol);
      bool below = false;
      for (const auto& definer : definers) {
        below = below || definer == user || (allowed != AllowedIncludes().end() && allowed->second.count(definer));
      }
      if (definers.empty() || below) continue;
      std::string line = user + ": " + Demangle(symbol) + " ->";
      for (const auto& definer : definers) line += " " + definer;
      found.push_back(line);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Runs nm over each library of the list "<folder> <path>" a line.
SymbolTables ReadLibraries(const std::string& list_file, std::vector<std::string>& errors) {
  SymbolTables tables;
  std::ifstream list(list_file);
  if (!list) errors.push_back("cannot read the library list " + list_file);
  std::string folder, path;
  while (list >> folder >> path) {
    const std::string command = "nm -P -g '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    if (pipe) {
      char chunk[65536];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
      if (pclose(pipe) != 0) text.clear();
    }
    tables[folder] = ParseNmOutput(text);
    if (tables[folder].strong.empty()) errors.push_back("nm read no definitions from " + folder + " (" + path + ")");
  }
  return tables;
}

const SymbolTables& BuiltLibraries(std::vector<std::string>& errors) {
  static std::vector<std::string> read_errors;
  static const SymbolTables tables = ReadLibraries(VELDRUN_LAYER_LIBRARIES, read_errors);
  errors = read_errors;
  return tables;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// nm's lines of one library: each symbol with its type letter.
std::string NmLines(const std::vector<std::pair<std::string, char>>& symbols) {
  std::string text = "libplanted.a[unity_0_cxx.cxx.o]:\n";
  for (const auto& [name, type] : symbols) {
    text += name + " " + type + (type == 'U' ? "\n" : " 0000000000000010 0000000000000008\n");
  }
  return text;
}

// One reference planted in a tree of libraries: the user refers to the
// symbol, the definers define it with the given type letter.
struct PlantedLink {
  const char* user;
  const char* symbol;
  std::vector<std::pair<const char*, char>> definers;
  bool allowed;
};

template <size_t N>
void ExpectPlantedLinks(const PlantedLink (&cases)[N]) {
  for (const PlantedLink& c : cases) {
    SymbolTables tables;
    tables[c.user] = ParseNmOutput(NmLines({{c.symbol, 'U'}, {"_Z4mainv", 'T'}}));
    for (const auto& [definer, type] : c.definers) {
      tables[definer] = ParseNmOutput(NmLines({{c.symbol, type}}));
    }
    const auto found = FindUpwardLinks(tables);
    EXPECT_EQ(found.empty(), c.allowed) << c.user << " refers to " << Demangle(c.symbol) << "\n" << Lines(found);
  }
}

}  // namespace links_test

using namespace links_test;

TEST(Links, EveryLibraryLinksOnlyTheLayersBelowIt) {
  std::vector<std::string> errors;
  const SymbolTables& tables = BuiltLibraries(errors);
  ASSERT_TRUE(errors.empty()) << Lines(errors);
  // Every library folder of the layer table is read.
  for (const auto& [folder, deps] : AllowedIncludes()) {
    (void)deps;
    if (folder.rfind("tests", 0) == 0 || folder == "bench" || folder == "fuzz") continue;
    bool has_sources = false;
    for (const auto& entry : fs::directory_iterator(fs::path(VELDRUN_SOURCE_DIR) / folder)) {
      has_sources = has_sources || entry.path().extension() == ".cpp";
    }
    EXPECT_TRUE(!has_sources || tables.count(folder)) << folder << " is not in tests/layers' library list";
  }
  const auto found = FindUpwardLinks(tables);
  EXPECT_TRUE(found.empty()) << "references into a library above (user: symbol -> definer):\n" << Lines(found);
}

TEST(Links, PlantedUpwardLinkIsReportedWithSymbolAndDefiner) {
  SymbolTables tables;
  tables["fbx/base"] = ParseNmOutput(
      "libveldrun_fbx_base.a[unity_0_cxx.cxx.o]:\n"
      "_ZN11FbxDataType7DestroyEv T 0000000000000000 0000000000000020\n"
      "_ZN17FbxPropertyHandle7DestroyEv U\n"
      "_ZN9FbxString5ClearEv U\n"
      "memcpy U\n"
      "__gmon_start__ w\n"
      "libveldrun_fbx_base.a[unity_1_cxx.cxx.o]:\n"
      "_ZN9FbxString5ClearEv T 0000000000000000 0000000000000010\n"
      "_ZTV13FbxPeripheral U\n");
  tables["fbx/object"] = ParseNmOutput(
      "libveldrun_fbx_object.a[unity_0_cxx.cxx.o]:\n"
      "_ZN17FbxPropertyHandle7DestroyEv T 0000000000000000 0000000000000020\n"
      "_ZTV13FbxPeripheral V 0000000000000000 0000000000000038\n"
      "_ZN11FbxDataType7DestroyEv U\n");
  const std::vector<std::string> expected = {
      "fbx/base: FbxPropertyHandle::Destroy() -> fbx/object",
      "fbx/base: vtable for FbxPeripheral -> fbx/object",
  };
  EXPECT_EQ(FindUpwardLinks(tables), expected);
}

// Each reference below is planted on its own and either passes or is reported.
TEST(Links, LibrariesLinkOnlyTheLayersBelow) {
  const char* const kHandleDestroy = "_ZN17FbxPropertyHandle7DestroyEv";  // FbxPropertyHandle::Destroy()
  const char* const kWorldStep = "_ZN7VELDRUN12PhysicsWorld4StepEv";    // VELDRUN::PhysicsWorld::Step()
  const char* const kVtable = "_ZTV8FbxThing";                         // vtable for FbxThing
  const char* const kInline = "_ZN8FbxThing5CountEv";                  // an inline member
  const char* const kStd = "_ZNSt6vectorIiSaIiEE17_M_realloc_insertIJRKiEEEvN9__gnu_cxx17__normal_iteratorIPiS1_EEDpOT_";
  const PlantedLink cases[] = {
      {"fbx/base", kHandleDestroy, {{"fbx/object", 'T'}}, false},
      {"fbx/object", kHandleDestroy, {{"fbx/base", 'T'}}, true},
      {"fbx/io", kHandleDestroy, {{"fbx/scene", 'T'}}, true},
      {"fbx/object", kHandleDestroy, {{"fbx/scene", 'T'}}, false},
      {"fbx/base", kHandleDestroy, {{"platform", 'T'}}, true},
      {"platform", kHandleDestroy, {{"fbx/base", 'T'}}, false},
      {"mmd/pose", kWorldStep, {{"mmd/physics", 'T'}}, false},
      {"mmd/physics", kWorldStep, {{"mmd/export", 'T'}}, false},
      {"mmd/model", kWorldStep, {{"mmd/physics", 'T'}}, false},
      {"mmd/motion", kWorldStep, {{"mmd/model", 'T'}}, false},
      {"mmd/bake", kWorldStep, {{"mmd/physics", 'T'}}, true},
      {"unity", kWorldStep, {{"mmd/bake", 'T'}}, true},
      {"mmd/bake", kWorldStep, {{"unity", 'T'}}, false},
      {"core", kWorldStep, {{"cli", 'T'}}, false},
      {"export", kWorldStep, {{"mmd/io", 'T'}, {"fbx/io", 'T'}}, true},
      // A vtable is weak, yet one library holds it: that library's.
      {"fbx/base", kVtable, {{"fbx/object", 'V'}}, false},
      {"fbx/scene", kVtable, {{"fbx/object", 'V'}}, true},
      // Inline copies in several libraries, and the standard library's
      // templates, belong to no layer.
      {"fbx/base", kInline, {{"fbx/object", 'W'}, {"cli", 'W'}}, true},
      {"core", kStd, {{"export", 'W'}}, true},
      // Defined by no library: the system's or a third party's.
      {"mmd/model", "_ZN11btRigidBodyD1Ev", {}, true},
      {"platform", "memcpy", {}, true},
  };
  ExpectPlantedLinks(cases);
}

TEST(Links, DemangledNamesAreQualifiedWithoutTypes) {
  const struct {
    const char* demangled;
    const char* qualified;
  } cases[] = {
      {"FbxPropertyHandle::GetName() const", "FbxPropertyHandle::GetName"},
      {"VELDRUN::PMXModel::PMXModel(VELDRUN::PhysicsWorld*)", "VELDRUN::PMXModel::PMXModel"},
      {"vtable for VELDRUN::PMXModel", "VELDRUN::PMXModel"},
      {"void std::vector<int, std::allocator<int> >::_M_realloc_insert<int const&>(int)",
       "std::vector<int, std::allocator<int> >::_M_realloc_insert<int const&>"},
      {"FbxString::operator=(char const*)", "FbxString::operator="},
      {"Functor::operator()(int) const", "Functor::operator()"},
      {"FbxObject::operator new(unsigned long)", "FbxObject::operator new"},
      {"memcpy", "memcpy"},
  };
  for (const auto& c : cases) EXPECT_EQ(QualifiedName(c.demangled), c.qualified) << c.demangled;
}
