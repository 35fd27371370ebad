#pragma once

#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxString.h"

// Interned property names: one process-wide tree of {text, 1} entries that
// lives from the first manager's construction to the last one's destruction.
using FbxSymbolTableMap = FbxMap<FbxString, int>;

class FbxSymbolTable
{
public:
    // Makes the table when none exists and returns it; null when the
    // allocation fails.
    static FbxSymbolTableMap* Create();
    // Clears and frees the table; the pointer becomes null.
    static void Destroy();
    static FbxSymbolTableMap* Get();
};

// One interned name; null while no symbol table exists. Equal symbols are
// the same node.
class FbxSymbol
{
public:
    FbxSymbol() : mNode(nullptr) {}
    explicit FbxSymbol(const char* text);  // null text is the empty text
    FbxSymbol(const FbxSymbol&) = default;
    FbxSymbol& operator=(const FbxSymbol&) = default;
    ~FbxSymbol() { mNode = nullptr; }

    static FbxSymbol FromNullableString(const char* text);  // null text, null symbol
    bool IsNull() const { return mNode == nullptr; }
    // The interned text; the empty text for the null symbol.
    const char* GetText() const { return mNode ? mNode->mFirst.Buffer() : ""; }
    bool operator==(const FbxSymbol& other) const { return mNode == other.mNode; }
    bool operator!=(const FbxSymbol& other) const { return mNode != other.mNode; }

private:
    FbxSymbolTableMap::Record* mNode;
};

// Gives every pair of names a small identifier: 1, 2, 3 ... in order of first
// use, fixed for the life of the process.
struct FbxNamePairKey
{
    FbxString mFirst;
    FbxString mSecond;
    // Ordered by the second name, then by the first.
    bool operator<(const FbxNamePairKey& other) const
    {
        int c = mSecond.Compare(other.mSecond);
        return c != 0 ? c < 0 : mFirst.Compare(other.mFirst) < 0;
    }
};

class FbxNamePairRegistry
{
public:
    static int GetId(const char* first, const char* second);
    // Frees every pair; the next identifier stays, so none is handed out
    // twice. Run when the process exits.
    static void Clear();
    static int GetCount();
};

class FbxNamePairId
{
public:
    FbxNamePairId(const char* first, const char* second) : mId(FbxNamePairRegistry::GetId(first, second)) {}
    ~FbxNamePairId() {}
    int GetId() const { return mId; }

private:
    int mId;
};

// Wide-text helpers of the plug-in folder listing.
bool FbxWideCharInSet(char16_t character, const char16_t* set);
int FbxCountTokensW(const char16_t* text, const char16_t* delimiters);
