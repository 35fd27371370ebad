#pragma once

struct FbxManagerModule;

// Registers the scene classes with every manager and gives each manager its
// three root libraries.
const FbxManagerModule& FbxSceneModule();
