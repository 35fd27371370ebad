#include "core/Kakasi.h"

#include <string>
#include <string_view>

#include "core/Console.h"
#include "core/TextConvert.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace VELDRUN {

KakasiEntryTable g_kakasi;

namespace {

// The library ends the whole process when it cannot open one of its
// dictionaries, so both are checked before it is used. The look-up follows
// the library's own: the *PATH variable, then the short one, then the
// packaged file.
bool DictionaryReadable(const char* pathVariable, const char* variable, const char* packaged) {
  bool present = false;
  std::string path = Platform::EnvironmentValue(pathVariable, &present);
  if (!present) path = Platform::EnvironmentValue(variable, &present);
  if (!present) path = packaged;
  return Platform::IsReadableNonEmptyFile(path);
}

bool DictionariesPresent() {
  return DictionaryReadable("KANWADICTPATH", "KANWADICT", "/usr/share/kakasi/kanwadict") &&
         DictionaryReadable("ITAIJIDICTPATH", "ITAIJIDICT", "/usr/share/kakasi/itaijidict");
}

}  // namespace

bool LoadKakasi() {
  ConsolePrint("KakasiInitialize");
  // Without its dictionaries the library is unusable; report it as not loaded.
  // It stays mapped after it is freed: its results and tables live in its
  // own globals, and unmapping them would only turn them into leaks.
  Platform::LibraryHandle library =
      DictionariesPresent() ? Platform::LoadSharedLibrary(kKakasiSoname, /*resident=*/true) : nullptr;
  if (!library) {
    ConsolePrint("LoadLibraryW(kakasi.dll) Failed.");
    return false;
  }
  ConsolePrint("LoadLibraryW(kakasi.dll) Succeeded.");
  g_kakasi.library = library;
  g_kakasi.kakasi_getopt_argv =
      reinterpret_cast<int (*)(int, char**)>(Platform::LibrarySymbol(library, "kakasi_getopt_argv"));
  g_kakasi.kakasi_do = reinterpret_cast<char* (*)(char*)>(Platform::LibrarySymbol(library, "kakasi_do"));
  g_kakasi.kakasi_close_kanwadict =
      reinterpret_cast<int (*)()>(Platform::LibrarySymbol(library, "kakasi_close_kanwadict"));
  g_kakasi.kakasi_free = reinterpret_cast<int (*)(char*)>(Platform::LibrarySymbol(library, "kakasi_free"));
  if (g_kakasi.kakasi_getopt_argv) {
    // Hiragana, katakana, kanji, full-width letters and half-width katakana
    // all to ASCII romaji. In and out in code page 932, said outright: left
    // to guess, the library settles the code page of all it reads from the
    // first text it is given, and a first name it cannot read (黑, 0xFC4B)
    // garbles every name after it. The library may keep these pointers, so
    // they live for the whole process.
    static char options[8][8] = {"kakasi", "-Ha", "-Ka", "-Ja", "-Ea", "-ka", "-isjis", "-osjis"};
    static char* argv[9] = {options[0], options[1], options[2], options[3], options[4],
                            options[5], options[6], options[7], nullptr};
    g_kakasi.kakasi_getopt_argv(8, argv);
  }
  return true;
}

void UnloadKakasi() {
  Platform::LibraryHandle library = g_kakasi.library;
  g_kakasi = KakasiEntryTable();
  Platform::FreeSharedLibrary(library);
}

bool KakasiLoaded() { return g_kakasi.library != nullptr; }

NarrowString KakasiDo(const NarrowString& cp932) {
  NarrowString out;
  if (!g_kakasi.library || !g_kakasi.kakasi_do) return out;
  // The library takes a writable buffer.
  std::string text(cp932.c_str(), cp932.size());
  char* result = g_kakasi.kakasi_do(text.data());
  if (!result) return out;
  out.AssignChars(result, -1);
  if (g_kakasi.kakasi_free) g_kakasi.kakasi_free(result);
  return out;
}

namespace {

// One run of code page 932 text romanised. KAKASI answers in code page 932:
// plain ASCII for what it read, the original bytes for what it could not (a
// kanji it has no reading for), which are carried over as UTF-8 rather than
// as raw Shift-JIS bytes.
NarrowString RomanisedRun(const std::string& cp932) {
  NarrowString romaji = KakasiDo(NarrowString(std::string_view(cp932)));
  for (uint32_t i = 0; i < romaji.size(); ++i) {
    if (static_cast<unsigned char>(romaji[i]) >= 0x80) return WideToUtf8(Cp932ToWide(romaji.c_str(), romaji.size()));
  }
  return romaji;
}

}  // namespace

NarrowString RomanisedName(const WideString& name) {
  if (!KakasiLoaded()) return WideToUtf8(name);
  // A character code page 932 cannot hold would reach KAKASI as a '?': it
  // stays its own UTF-8 text, in place, and each run between such
  // characters is romanised as it would be alone.
  NarrowString out;
  const std::u16string_view text = name.view();
  for (size_t at = 0; at < text.size();) {
    bool held = true;
    std::string cp932;
    const size_t units = Platform::Cp932Run(text.data() + at, text.size() - at, &held, &cp932);
    out += held ? RomanisedRun(cp932) : WideToUtf8(WideString(text.substr(at, units)));
    at += units;
  }
  return out;
}

}  // namespace VELDRUN
