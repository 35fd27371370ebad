#pragma once
// The form in which an encrypted FBX file keeps its password (the NodeId
// field): a salted, slow one-way hash, so the password itself never lands
// in the file. A key text, a setting of the field layer, is mixed into
// every hash; files written with one key text are checked with the same.
#include "fbx/base/FbxString.h"

// The key text used unless the field layer is given another one.
extern const char* const kFbxPasswordKeyDefault;

// "s1$<salt hex>$<hash hex>"; empty when the library's random source or
// hash failed.
FbxString FbxScramblePassword(const char* password, const char* keyText);
// True when stored is the scrambled form of password under keyText.
bool FbxPasswordMatches(const char* stored, const char* password, const char* keyText);
