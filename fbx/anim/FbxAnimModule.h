#pragma once

struct FbxManagerModule;

// What the animation layer plugs into every manager: the curve engine's
// process-wide pools live from the first manager to the last.
const FbxManagerModule& FbxAnimModule();
