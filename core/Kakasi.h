#pragma once
// The optional KAKASI romaniser, loaded at run time. The entry table is
// process-wide: the entry fills it once, export naming and material naming
// read it through RomanisedName. Every user tests the handle or the entry for null before calling;
// a missing library only means that names are not romanised.
#include "core/WideString.h"
#include "platform/Library.h"

namespace VELDRUN {

struct KakasiEntryTable {
  Platform::LibraryHandle library = nullptr;
  int (*kakasi_getopt_argv)(int argc, char** argv) = nullptr;
  // Text in code page 932; the result is a NUL-terminated byte string or null.
  char* (*kakasi_do)(char* text) = nullptr;
  int (*kakasi_close_kanwadict)() = nullptr;  // looked up, never called
  int (*kakasi_free)(char* result) = nullptr;
};

extern KakasiEntryTable g_kakasi;

// The library as the system loader finds it by soname (never by a path).
constexpr const char* kKakasiSoname = "libkakasi.so.2";

// Loads the library, prints the console lines of the start-up, fills the
// table and passes the romanisation options once. False when it did not load.
bool LoadKakasi();
// Clears the four entries and frees the library when it was loaded.
void UnloadKakasi();
bool KakasiLoaded();

// Passes code page 932 text through kakasi_do and kakasi_free and returns
// what the library gave (its own bytes); empty when the library or an entry
// is missing or it returned null.
NarrowString KakasiDo(const NarrowString& cp932);

// A name as the outputs carry it, in UTF-8: romanised when the library is
// loaded, else as it stands; characters code page 932 cannot hold, and
// those KAKASI has no reading for, stay as they stand either way. The one
// romanisation of bone and material names alike.
NarrowString RomanisedName(const WideString& name);

}  // namespace VELDRUN
