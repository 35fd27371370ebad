// Holds the layering at link time: every library's references resolve in
// itself, in the libraries below it in the layer table, or in system and
// third-party libraries; and the declarations a header marks "// defined in
// <folder>" are defined in that folder's library. Reads the built libraries
// with nm.
#include "LayerTable.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// One function declared in a marked block, with the folder its mark names.
struct MarkedDeclaration {
  std::string where;  // header:line of the declaration
  std::string name;   // qualified as nm's demangled names are
  std::string folder;
};

// The header's text with comments, string and character literals blanked
// out (line breaks kept, so that offsets keep their line).
std::string CodeOnly(const std::string& text) {
  std::string code = text;
  enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case kCode:
        if (c == '/' && next == '/') state = kLine;
        else if (c == '/' && next == '*') state = kBlock;
        else if (c == '"') state = kString;
        else if (c == '\'') state = kChar;
        else continue;
        if (state == kLine || state == kBlock) code[i] = ' ';
        continue;
      case kLine:
        if (c == '\n') state = kCode;
        break;
      case kBlock:
        if (c == '*' && next == '/') {
          code[i] = code[i + 1] = ' ';
          ++i;
          state = kCode;
          continue;
        }
        break;
      case kString:
      case kChar:
        if (c == '\\') {
          code[i] = ' ';
          if (i + 1 < code.size() && text[i + 1] != '\n') code[++i] = ' ';
          continue;
        }
        if (c == (state == kString ? '"' : '\'')) {
          state = kCode;
          continue;
        }
        break;
    }
    if (c != '\n') code[i] = ' ';
  }
  // Preprocessor lines too, with their continuations (a macro's braces are
  // no scope).
  bool directive = false;
  for (size_t start = 0; start < code.size();) {
    size_t end = code.find('\n', start);
    if (end == std::string::npos) end = code.size();
    const size_t first = code.find_first_not_of(" \t", start);
    const bool continued = end > start && text[end - 1] == '\\';
    if (directive || (first < end && code[first] == '#')) {
      for (size_t i = start; i < end; ++i) code[i] = ' ';
      directive = continued;
    }
    start = end + 1;
  }
  return code;
}

// The scanners below read declarations by plain searches (C++'s
// whitespace, and its word characters in ASCII).
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

size_t SkipSpaces(const std::string& s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

// Whether `word` stands at `i` with no word character right after it.
bool WordAt(const std::string& s, size_t i, const std::string& word) {
  return s.compare(i, word.size(), word) == 0 && (i + word.size() == s.size() || !IsWordChar(s[i + word.size()]));
}

// Whether a keyword at `i` starts the text or follows a space, ';' or '}'.
bool KeywordMayStartAt(const std::string& s, size_t i) {
  return i == 0 || IsSpace(s[i - 1]) || s[i - 1] == ';' || s[i - 1] == '}';
}

// Whether the text from `i` ends a class head: spaces, then the end or a
// base list (":" and no brace).
bool EndsClassHead(const std::string& s, size_t i) {
  i = SkipSpaces(s, i);
  return i == s.size() || (s[i] == ':' && s.find_first_of("{}", i) == std::string::npos);
}

// The name a class head declares from `i`, just past its keyword: spaces,
// an attribute ("[[...]]") and an "alignas(...)" when there, the name, then
// "final" or not and the head's end. Empty when it is no such head.
std::string ClassHeadNameFrom(const std::string& s, size_t i) {
  if (i >= s.size() || !IsSpace(s[i])) return "";
  i = SkipSpaces(s, i);
  std::vector<size_t> after_attribute;  // where the name may start, in the order tried
  const size_t close = s.compare(i, 2, "[[") == 0 ? s.find(']', i + 2) : std::string::npos;
  if (close != std::string::npos && s.compare(close, 2, "]]") == 0) after_attribute.push_back(SkipSpaces(s, close + 2));
  after_attribute.push_back(i);
  for (const size_t at : after_attribute) {
    std::vector<size_t> starts;
    if (s.compare(at, 7, "alignas") == 0) {
      const size_t open = SkipSpaces(s, at + 7);
      const size_t end = open < s.size() && s[open] == '(' ? s.find(')', open + 1) : std::string::npos;
      if (end != std::string::npos) starts.push_back(SkipSpaces(s, end + 1));
    }
    starts.push_back(at);
    for (const size_t start : starts) {
      size_t end = start;
      while (end < s.size() && IsWordChar(s[end])) ++end;
      if (end == start) continue;
      const size_t final_at = SkipSpaces(s, end);
      if ((final_at > end && s.compare(final_at, 5, "final") == 0 && EndsClassHead(s, final_at + 5)) ||
          EndsClassHead(s, end)) {
        return s.substr(start, end - start);
      }
    }
  }
  return "";
}

// The name of the class, struct or union whose body opens after `pending`
// (the text since the last brace or ';'), or "" when it opens none.
std::string ClassHeadName(const std::string& pending) {
  for (size_t i = 0; i < pending.size(); ++i) {
    if (!KeywordMayStartAt(pending, i)) continue;
    for (const std::string keyword : {"class", "struct", "union"}) {
      if (pending.compare(i, keyword.size(), keyword) != 0) continue;
      const std::string name = ClassHeadNameFrom(pending, i + keyword.size());
      if (!name.empty()) return name;
    }
  }
  return "";
}

// Whether `pending` holds the word "enum" where a keyword may start.
bool IsEnumHead(const std::string& pending) {
  for (size_t i = pending.find("enum"); i != std::string::npos; i = pending.find("enum", i + 1)) {
    if (KeywordMayStartAt(pending, i) && WordAt(pending, i, "enum") &&
        pending.find_first_of("{}", i) == std::string::npos) {
      return true;
    }
  }
  return false;
}

// The name ("a::b") of the namespace whose body opens after `pending`, or
// "" when it names none.
std::string NamespaceName(const std::string& pending) {
  for (size_t i = pending.find("namespace"); i != std::string::npos; i = pending.find("namespace", i + 1)) {
    if (!KeywordMayStartAt(pending, i) || i + 9 >= pending.size() || !IsSpace(pending[i + 9])) continue;
    const size_t start = SkipSpaces(pending, i + 9);
    size_t end = start;
    while (end < pending.size() && (IsWordChar(pending[end]) || pending[end] == ':')) ++end;
    if (end > start && SkipSpaces(pending, end) == pending.size()) return pending.substr(start, end - start);
  }
  return "";
}

// The scope ("A::B", "" at file scope) at each offset's brace level: classes,
// structs and named namespaces name a scope; other braces (function bodies,
// enums, initialisers) hold no declarations of their own and are "{".
std::vector<std::string> ScopesOf(const std::string& code) {
  std::vector<std::string> stack;
  std::vector<std::string> scopes(code.size());
  std::string pending;
  auto scope = [&] {
    std::string joined;
    for (const auto& s : stack) {
      if (s == "{") return std::string("{");
      if (s.empty()) continue;
      joined += (joined.empty() ? "" : "::") + s;
    }
    return joined;
  };
  std::string current;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '{') {
      const std::string class_name = ClassHeadName(pending);
      const std::string namespace_name = NamespaceName(pending);
      if (IsEnumHead(pending))
        stack.push_back("{");
      else if (!class_name.empty())
        stack.push_back(class_name);
      else if (!namespace_name.empty())
        stack.push_back(namespace_name);
      else if (pending.find("extern") != std::string::npos || pending.find("namespace") != std::string::npos) stack.push_back("");
      else stack.push_back("{");
      pending.clear();
      current = scope();
    } else if (c == '}') {
      if (!stack.empty()) stack.pop_back();
      pending.clear();
      current = scope();
    } else if (c == ';') {
      pending.clear();
    } else if (c != '\n' && c != '#') {
      pending += c;
    } else if (c == '\n') {
      pending += ' ';
    }
    scopes[i] = current;
  }
  return scopes;
}

// Whether a statement declares no function of its own: an alias, a friend,
// an assertion or an access label.
bool DeclaresNoFunction(const std::string& statement) {
  const size_t i = SkipSpaces(statement, 0);
  for (const std::string word : {"using", "typedef", "friend", "static_assert", "public", "private", "protected"}) {
    if (WordAt(statement, i, word)) return true;
  }
  if (statement.compare(i, 8, "template") != 0) return false;
  const size_t open = SkipSpaces(statement, i + 8);
  const size_t close =
      open < statement.size() && statement[open] == '<' ? statement.find('>', open + 1) : std::string::npos;
  return close != std::string::npos && WordAt(statement, SkipSpaces(statement, close + 1), "friend");
}

// Whether a statement ends "= 0", "= default" or "= delete".
bool HasNoDefinition(const std::string& statement) {
  const size_t last = statement.find_last_not_of(" \t\n\v\f\r");
  if (last == std::string::npos) return false;
  for (const std::string end : {"0", "default", "delete"}) {
    if (last + 1 <= end.size() || statement.compare(last + 1 - end.size(), end.size(), end) != 0) continue;
    const size_t before = statement.find_last_not_of(" \t\n\v\f\r", last - end.size());
    if (before != std::string::npos && statement[before] == '=') return true;
  }
  return false;
}

// The name before the '(' that ends `head` (spaces between them or not): an
// operator with its symbol, or a word (a destructor's with its '~'). The
// leftmost start that reaches the '(' wins; "" when none does.
std::string NameBeforeParenthesis(const std::string& head) {
  const size_t open = head.size() - 1;  // head ends with '('
  auto reaches_open = [&](size_t i) { return SkipSpaces(head, i) == open; };
  for (size_t i = 0; i < open; ++i) {
    if (head.compare(i, 8, "operator") == 0) {
      const size_t symbol = SkipSpaces(head, i + 8);
      if (head.compare(symbol, 2, "()") == 0 && reaches_open(symbol + 2)) return head.substr(i, symbol + 2 - i);
      size_t end = symbol;
      while (end < head.size() && !IsSpace(head[end]) && head[end] != '(') ++end;
      if (end > symbol && reaches_open(end)) return head.substr(i, end - i);
    }
    const size_t word = head[i] == '~' ? i + 1 : i;
    size_t end = word;
    while (end < head.size() && IsWordChar(head[end])) ++end;
    if (end > word && reaches_open(end)) return head.substr(i, end - i);
  }
  return "";
}

// The function name a declaration statement declares ("" when it is not a
// function: data, aliases, friends, pure, defaulted or deleted functions).
std::string DeclaredFunction(const std::string& statement) {
  if (DeclaresNoFunction(statement) || HasNoDefinition(statement)) return "";
  int depth = 0;
  for (size_t i = 0; i < statement.size(); ++i) {
    const char c = statement[i];
    if (c == '<') ++depth;
    if (c == '>' && depth > 0) --depth;
    if (c != '(' || depth != 0) continue;
    const std::string head = statement.substr(0, i + 1);
    // Data: an initialiser's call, a pointer to a function.
    const size_t operator_at = head.find("operator");
    if (head.find('=') < operator_at || statement.find_first_not_of(" \t", i + 1) == statement.find('*', i + 1)) {
      return "";
    }
    std::string name = NameBeforeParenthesis(head);
    if (name.empty()) return "";
    if (name.rfind("operator", 0) == 0) {
      std::string compact;
      for (char ch : name) if (ch != ' ') compact += ch;
      name = "operator" + compact.substr(8);
    }
    return name;
  }
  return "";
}

// The folder a "// defined in <folder>" line names, or "" for any other line.
std::string MarkedFolder(const std::string& line) {
  size_t i = SkipSpaces(line, 0);
  if (line.compare(i, 2, "//") != 0) return "";
  i = SkipSpaces(line, i + 2);
  if (line.compare(i, 10, "defined in") != 0 || i + 10 >= line.size() || !IsSpace(line[i + 10])) return "";
  const size_t start = SkipSpaces(line, i + 10);
  size_t end = start;
  while (end < line.size() && !IsSpace(line[end])) ++end;
  return end > start && SkipSpaces(line, end) == line.size() ? line.substr(start, end - start) : "";
}

// The functions declared under each "// defined in <folder>" mark of a header.
std::vector<MarkedDeclaration> MarkedDeclarations(const fs::path& header, const std::string& rel) {
  std::ifstream in(header);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const std::string code = CodeOnly(text);
  const std::vector<std::string> scopes = ScopesOf(code);
  std::vector<size_t> line_starts = {0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') line_starts.push_back(i + 1);
  }
  auto line_text = [&](size_t n, const std::string& from) {
    const size_t end = n + 1 < line_starts.size() ? line_starts[n + 1] - 1 : from.size();
    return from.substr(line_starts[n], end - line_starts[n]);
  };
  std::vector<MarkedDeclaration> found;
  for (size_t n = 0; n < line_starts.size(); ++n) {
    const std::string folder = MarkedFolder(line_text(n, text));
    if (folder.empty()) continue;
    const std::string scope = scopes[line_starts[n]];
    // The block: up to a blank line, the next mark or the end of the scope.
    std::string statement;
    size_t statement_line = 0;
    int depth = 0;   // braces of a body in the header
    int parens = 0;  // a default argument's braces are no body
    for (size_t k = n + 1; k < line_starts.size(); ++k) {
      const std::string raw = line_text(k, text);
      if (raw.find_first_not_of(" \t\r") == std::string::npos || !MarkedFolder(raw).empty()) break;
      const std::string line = line_text(k, code);
      bool scope_ended = false;
      for (char c : line) {
        if (statement.find_first_not_of(" \t") == std::string::npos && c != ' ' && c != '\t') statement_line = k;
        if (depth == 0 && parens <= 0 && c == '}') {
          scope_ended = true;
          break;
        }
        if (depth == 0 && (c == '(' || c == ')')) parens += c == '(' ? 1 : -1;
        if (c == '{' && parens <= 0) {
          // A body in the header: nothing to find in the libraries.
          if (depth++ == 0) statement = "{";
          continue;
        }
        if (c == '}' && depth > 0) {
          if (--depth == 0) statement.clear();
          continue;
        }
        if (depth > 0) continue;
        if (c == ';' && parens <= 0) {
          parens = 0;
          const std::string name = statement == "{" ? "" : DeclaredFunction(statement);
          if (!name.empty()) {
            found.push_back({rel + ":" + std::to_string(statement_line + 1),
                             scope.empty() ? name : scope + "::" + name, folder});
          }
          statement.clear();
          continue;
        }
        if (statement == "{") statement.clear();  // the optional ';' after a body
        statement += c;
      }
      if (scope_ended) break;
      if (depth == 0 && !statement.empty() && statement != "{") {
        // A label ("public:") ends its own statement.
        const size_t last = statement.find_last_not_of(" \t");
        if (last != std::string::npos && statement[last] == ':' && (last == 0 || statement[last - 1] != ':')) {
          statement.clear();
          continue;
        }
        statement += ' ';
      }
    }
  }
  return found;
}

// "<header>:<line> <name> ..." for each function of a marked block whose
// out-of-line definitions are not all in the library its mark names.
std::vector<std::string> FindMisplacedDefinitions(const fs::path& root, const SymbolTables& tables) {
  // Qualified name -> the libraries that define it (strongly: out of line).
  std::map<std::string, std::set<std::string>> definitions;
  for (const auto& [folder, symbols] : tables) {
    for (const auto& symbol : symbols.strong) definitions[QualifiedName(Demangle(symbol))].insert(folder);
  }
  std::vector<std::string> found;
  std::vector<fs::path> headers;
  for (const auto& [folder, symbols] : tables) {
    (void)symbols;
    std::vector<std::string> folders = {folder};
    for (const auto& [shared, layer] : SharedLayers()) {
      if (layer == folder) folders.push_back(shared);
    }
    for (const auto& f : folders) {
      if (!fs::is_directory(root / f)) continue;
      for (const auto& entry : fs::directory_iterator(root / f)) {
        if (entry.path().extension() == ".h") headers.push_back(entry.path());
      }
    }
  }
  std::sort(headers.begin(), headers.end());
  for (const auto& header : headers) {
    std::ifstream in(header);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.find("defined in") == std::string::npos) continue;
    const std::string rel = fs::relative(header, root).generic_string();
    const auto declarations = MarkedDeclarations(header, rel);
    // A name overloaded under marks of several libraries may be defined in any of them.
    std::map<std::string, std::set<std::string>> marked;
    for (const auto& d : declarations) marked[d.name].insert(LayerOf(d.folder));
    for (const auto& d : declarations) {
      const std::string library = LayerOf(d.folder);
      if (!tables.count(library)) {
        found.push_back(d.where + " names " + d.folder + ", which is no library");
        continue;
      }
      const auto it = definitions.find(d.name);
      if (it == definitions.end()) {
        found.push_back(d.where + " " + d.name + " is defined in no library (marked " + d.folder + ")");
        continue;
      }
      if (!it->second.count(library)) {
        std::string elsewhere;
        for (const auto& f : it->second) elsewhere += (elsewhere.empty() ? "" : ", ") + f;
        found.push_back(d.where + " " + d.name + " is defined in " + elsewhere + ", not " + d.folder);
        continue;
      }
      for (const auto& f : it->second) {
        if (!marked[d.name].count(f)) found.push_back(d.where + " " + d.name + " is also defined in " + f);
      }
    }
  }
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// What nm prints for a command line; empty when it fails.
std::string NmOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  if (pipe) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    if (pclose(pipe) != 0) text.clear();
  }
  return text;
}

// The names a file (archive or object) refers to without defining them.
std::set<std::string> NeededNames(const std::string& path) {
  return ParseNmOutput(NmOutput("nm -P -g '" + path + "' 2>/dev/null")).undefined;
}

// The names a file (archive, object or program) defines, local ones too.
std::set<std::string> DefinedNames(const std::string& path) {
  LibrarySymbols symbols = ParseNmOutput(NmOutput("nm -P --defined-only '" + path + "' 2>/dev/null"));
  symbols.strong.insert(symbols.weak.begin(), symbols.weak.end());
  return symbols.strong;
}

// Runs nm over each library of the list "<folder> <path>" a line.
SymbolTables ReadLibraries(const std::string& list_file, std::vector<std::string>& errors) {
  SymbolTables tables;
  std::ifstream list(list_file);
  if (!list) errors.push_back("cannot read the library list " + list_file);
  std::string folder, path;
  while (list >> folder >> path) {
    tables[folder] = ParseNmOutput(NmOutput("nm -P -g '" + path + "' 2>/dev/null"));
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

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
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

// What the test code defines once per program, from the libraries of the
// list (one path a line): the unique objects of inline functions ("u"), like
// inline and template code, are copies any program may hold.
LibrarySymbols TestCodeSymbols(const std::string& list_file) {
  LibrarySymbols all;
  std::ifstream list(list_file);
  std::string path;
  while (std::getline(list, path)) {
    if (path.empty()) continue;
    std::istringstream lines(NmOutput("nm -P -g '" + path + "' 2>/dev/null"));
    std::string line, own;
    while (std::getline(lines, line)) {
      if (line.find(" u ") == std::string::npos) own += line + "\n";
    }
    const LibrarySymbols one = ParseNmOutput(own);
    all.strong.insert(one.strong.begin(), one.strong.end());
  }
  return all;
}

// "<folder>: <name>" for each name a product library needs that no product
// library defines and the test code does: a product header that declares
// what only the tests define (a counter, a hook).
std::vector<std::string> FindNeedsOnTestCode(const SymbolTables& product, const LibrarySymbols& test_code) {
  std::vector<std::string> found;
  for (const auto& [folder, symbols] : product) {
    for (const auto& name : symbols.undefined) {
      if (Definers(product, name).empty() && test_code.strong.count(name)) found.push_back(folder + ": " + Demangle(name));
    }
  }
  return found;
}

// The product is compiled once, for the converter and the tests alike: no
// product library needs what only the test programs define, and the
// converter holds nothing the test code defines (each program has its own
// main).
TEST(Links, TheProductNeedsAndHoldsNothingOfTheTestCode) {
  const char* converter = std::getenv("VELDRUN_EXE");
  ASSERT_NE(converter, nullptr) << "VELDRUN_EXE names the converter";
  std::vector<std::string> errors;
  const SymbolTables& tables = BuiltLibraries(errors);
  ASSERT_TRUE(errors.empty()) << Lines(errors);
  const LibrarySymbols test_code = TestCodeSymbols(VELDRUN_TEST_LIBRARIES);
  ASSERT_TRUE(test_code.strong.count("main")) << "nm read nothing from the test libraries";
  const auto needs = FindNeedsOnTestCode(tables, test_code);
  EXPECT_TRUE(needs.empty()) << "product libraries need what only the tests define:\n" << Lines(needs);

  const std::set<std::string> held = DefinedNames(converter);
  ASSERT_FALSE(held.empty()) << "nm read nothing from " << converter;
  std::vector<std::string> found;
  for (const auto& name : test_code.strong) {
    if (name != "main" && held.count(name)) found.push_back(Demangle(name));
  }
  EXPECT_TRUE(found.empty()) << converter << " holds what the test code defines:\n" << Lines(found);
}

// A counter that a product header declares and only the test code defines
// is reported with the library that needs it; a name a product library
// defines is not, whoever else defines it too.
TEST(Links, PlantedNeedOnTestCodeIsReported) {
  SymbolTables product;
  product["fbx/base"] = ParseNmOutput(
      "libveldrun_fbx_base.a[unity_0_cxx.cxx.o]:\n"
      "gFbxWorkCounts U\n"
      "_ZN9FbxString5ClearEv U\n"
      "_Z9CountWorkv U\n"
      "memcpy U\n");
  product["platform"] = ParseNmOutput(
      "libveldrun_platform.a[unity_0_cxx.cxx.o]:\n"
      "_Z9CountWorkv T 0000000000000000 0000000000000010\n");
  const LibrarySymbols test_code = ParseNmOutput(
      "libveldrun_fixtures.a[unity_0_cxx.cxx.o]:\n"
      "gFbxWorkCounts B 0000000000000000 0000000000000018\n"
      "_Z9CountWorkv T 0000000000000000 0000000000000010\n"
      "_ZN9FbxString5ClearEv W 0000000000000000 0000000000000010\n");
  EXPECT_EQ(FindNeedsOnTestCode(product, test_code), std::vector<std::string>{"fbx/base: gFbxWorkCounts"});
}

TEST(Links, MarkedDeclarationsAreDefinedInTheLibraryTheyName) {
  std::vector<std::string> errors;
  const SymbolTables& tables = BuiltLibraries(errors);
  ASSERT_TRUE(errors.empty()) << Lines(errors);
  const auto found = FindMisplacedDefinitions(VELDRUN_SOURCE_DIR, tables);
  EXPECT_TRUE(found.empty()) << Lines(found);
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

// A header's marked blocks against the libraries that define their functions.
TEST(Links, PlantedMarksAreHeldAgainstTheDefinitions) {
  char pattern[] = "/tmp/veldrun-links-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root(pattern);
  WriteText(root / "mmd/model/Thing.h",
            "#pragma once\n"
            "namespace VELDRUN {\n"
            "class Thing\n"
            "{\n"
            "public:\n"
            "    // The record's own.\n"
            "    int Count() const { return 0; }\n"
            "    void Clear();\n"
            "\n"
            "    // defined in mmd/io\n"
            "    // Reading (a comment that says Step(); is no declaration).\n"
            "    bool Load(const char* path,\n"
            "              int flags);\n"
            "    bool Load(int handle);\n"
            "    void Finish() { if (true) { Clear(); } }\n"
            "    virtual void Reset() = 0;\n"
            "\n"
            "    // defined in mmd/physics\n"
            "    void Step();\n"
            "    void Build();\n"
            "    void Forgotten(const Options& options = {});\n"
            "};\n"
            "// defined in mmd/io\n"
            "Thing* ReadThing(const char* path);\n"
            "// defined in mmd/nowhere\n"
            "void Lost();\n"
            "}  // namespace VELDRUN\n");
  SymbolTables tables;
  tables["mmd/model"] = ParseNmOutput(NmLines({{"_ZN7VELDRUN5Thing5ClearEv", 'T'}}));
  tables["mmd/io"] = ParseNmOutput(NmLines({{"_ZN7VELDRUN5Thing4LoadEPKci", 'T'},
                                            {"_ZN7VELDRUN5Thing4LoadEi", 'T'},
                                            {"_ZN7VELDRUN9ReadThingEPKc", 'T'},
                                            {"_ZN7VELDRUN5Thing5BuildEv", 'T'}}));
  tables["mmd/physics"] = ParseNmOutput(NmLines({{"_ZN7VELDRUN5Thing4StepEv", 'T'},
                                                 {"_ZN7VELDRUN5Thing4LoadEi", 'T'},
                                                 {"_ZN7VELDRUN4LostEv", 'T'}}));
  const auto found = FindMisplacedDefinitions(root, tables);
  fs::remove_all(root);
  const std::vector<std::string> expected = {
      "mmd/model/Thing.h:12 VELDRUN::Thing::Load is also defined in mmd/physics",
      "mmd/model/Thing.h:14 VELDRUN::Thing::Load is also defined in mmd/physics",
      "mmd/model/Thing.h:20 VELDRUN::Thing::Build is defined in mmd/io, not mmd/physics",
      "mmd/model/Thing.h:21 VELDRUN::Thing::Forgotten is defined in no library (marked mmd/physics)",
      "mmd/model/Thing.h:26 names mmd/nowhere, which is no library",
  };
  EXPECT_EQ(found, expected);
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
