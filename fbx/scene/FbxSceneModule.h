#pragma once

struct FbxManagerModule;

// Registers the scene and animation classes with every manager, keeps the
// curve engine's pools from the first manager to the last and gives each
// manager its three root libraries.
const FbxManagerModule& FbxSceneModule();
