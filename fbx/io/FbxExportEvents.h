#pragma once

#include "fbx/object/FbxEmitter.h"

class FbxDocument;

// Sent to the plug-ins' listeners before and after a writer writes a
// document; the document is not owned.
class FbxEventPreExport : public FbxEvent<FbxEventPreExport>
{
public:
    explicit FbxEventPreExport(FbxDocument* document) : mDocument(document) {}
    static const char* EventName() { return "FbxEventPreExport"; }
    FbxDocument* mDocument;
};

class FbxEventPostExport : public FbxEvent<FbxEventPostExport>
{
public:
    explicit FbxEventPostExport(FbxDocument* document) : mDocument(document) {}
    static const char* EventName() { return "FbxEventPostExport"; }
    FbxDocument* mDocument;
};
