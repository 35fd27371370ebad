#pragma once

#include "fbx/base/FbxTime.h"

// The 16-byte codes of binary FBX files derived from the creation time: the
// FileId field (fileId true) and the footer code (fileId false). A reader
// recomputes the footer code from the stored CreationTime to check a file.
void FbxFooterCode(const FbxLocalTime& time, bool fileId, unsigned char code[16]);

// The last 16 bytes of every binary FBX file written here.
extern const unsigned char FbxFooterTail[16];
