#pragma once

struct FbxManagerModule;

// What the file-output layer plugs into every manager: its classes (the
// option tree, the IO base and the exporter) and each manager's plug-in registry.
const FbxManagerModule& FbxIOModule();
