#pragma once

struct FbxManagerModule;

// What the file-output layer plugs into every manager: its classes (the
// option tree and the IO base) and each manager's plug-in registry.
const FbxManagerModule& FbxIOModule();
