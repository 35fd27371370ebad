/*
 * Holds the process-wide symbol table and name-pair registry. The symbol table lives in FBX memory
 * between explicit Create and Destroy calls, and symbols point at its nodes, so Destroy leaves
 * them dangling; the registry is a static object whose map is emptied when it is destroyed.
 */
#include "fbx/base/FbxGlobals.h"

#include "fbx/base/FbxMemory.h"

#include <new>

namespace {

FbxSymbolTableMap* gSymbolTable = nullptr;

// The registry exists from before main to exit, where its teardown clears
// it (the map's own destructor then finds it empty).
struct NamePairRegistry
{
    ~NamePairRegistry() { FbxNamePairRegistry::Clear(); }
    FbxMap<FbxNamePairKey, int> map;
    int nextId = 1;
};

NamePairRegistry gNamePairs;

}  // namespace

FbxSymbolTableMap* FbxSymbolTable::Create()
{
    if (!gSymbolTable) {
        // Placement new into FBX memory; Destroy undoes it in reverse: clear, destructor, free.
        void* memory = FbxMemAlloc(sizeof(FbxSymbolTableMap));
        if (memory) gSymbolTable = new (memory) FbxSymbolTableMap();
    }
    return gSymbolTable;
}

void FbxSymbolTable::Destroy()
{
    if (!gSymbolTable) return;
    gSymbolTable->Clear();
    gSymbolTable->~FbxSymbolTableMap();
    FbxMemFree(gSymbolTable);
    gSymbolTable = nullptr;
}

FbxSymbolTableMap* FbxSymbolTable::Get() { return gSymbolTable; }

FbxSymbol::FbxSymbol(const char* text) : mNode(nullptr)
{
    if (!gSymbolTable) return;
    // Find-or-insert returns the existing node for text already interned, which makes equal
    // symbols one node; a failed insert gives a null node.
    mNode = gSymbolTable->Insert(FbxString(text ? text : ""), 1).first;
}

FbxSymbol FbxSymbol::FromNullableString(const char* text)
{
    return text ? FbxSymbol(text) : FbxSymbol();
}

int FbxNamePairRegistry::GetId(const char* first, const char* second)
{
    FbxNamePairKey key{FbxString(first ? first : ""), FbxString(second ? second : "")};
    // The next identifier is offered on every call but consumed only by a new pair: ("a","b") gets
    // 1, ("c","b") 2, ("a","b") again 1.
    auto inserted = gNamePairs.map.Insert(key, gNamePairs.nextId);
    if (!inserted.first) return 0;  // no storage: no identifier
    if (inserted.second) ++gNamePairs.nextId;
    return inserted.first->mSecond;
}

void FbxNamePairRegistry::Clear() { gNamePairs.map.Clear(); }

int FbxNamePairRegistry::GetCount() { return gNamePairs.map.GetSize(); }

bool FbxWideCharInSet(char16_t character, const char16_t* set)
{
    if (!set) return false;
    for (; *set; ++set)
        if (*set == character) return true;
    return false;
}

int FbxCountTokensW(const char16_t* text, const char16_t* delimiters)
{
    if (!text) return 0;
    // Counts runs of non-delimiter characters: ";ab;;c" with ";" gives 2; with null delimiters a
    // non-empty text is one token.
    int count = 0;
    bool inToken = false;
    for (; *text; ++text) {
        bool delimiter = FbxWideCharInSet(*text, delimiters);
        if (!delimiter && !inToken) ++count;
        inToken = !delimiter;
    }
    return count;
}
