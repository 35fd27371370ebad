/*
 * Routes every FBX allocation, resize and free through the handler table, falling back to the C
 * runtime when a slot is null. The string copies are built on top of these calls. The setters and
 * getters touch the table slots directly, while the default getters and wrappers always name the C
 * runtime and bypass the table.
 */
#include "fbx/base/FbxMemory.h"

#include <cstdlib>
#include <cstring>

// Constant-initialised so that storage allocated by other static
// initialisers already goes through the table.
FbxMemoryHandlers FbxMemHandlers = {&malloc, &calloc, &realloc, &free};

void* FbxMemAlloc(size_t size)
{
    // The slot is read on each call, so a handler swap takes effect from the next call. A block
    // allocated before a swap is freed by whatever free handler is current at that time.
    FbxMallocProc handler = FbxMemHandlers.alloc;
    return handler ? handler(size) : malloc(size);
}

void* FbxMemAllocZeroed(size_t count, size_t size)
{
    FbxCallocProc handler = FbxMemHandlers.allocZeroed;
    return handler ? handler(count, size) : calloc(count, size);
}

void* FbxMemResize(void* memory, size_t size)
{
    FbxReallocProc handler = FbxMemHandlers.resize;
    return handler ? handler(memory, size) : realloc(memory, size);
}

void FbxMemFree(void* memory)
{
    FbxFreeProc handler = FbxMemHandlers.free;
    if (handler)
        handler(memory);
    else
        free(memory);
}

char* FbxStrDup(const char* text)
{
    if (!text)
        return nullptr;
    // The size counts the terminator, so the copy ends with it too. A failed allocation returns
    // null.
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(FbxMemAlloc(size));
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

char16_t* FbxStrDupWide(const char16_t* text)
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (text[length])
        ++length;
    // Counted in bytes with the terminator included: u"ab" gives length 2 and size 6.
    size_t size = (length + 1) * sizeof(char16_t);
    char16_t* copy = static_cast<char16_t*>(FbxMemAlloc(size));
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

// A null handler is allowed and makes the matching wrapper fall back to the C runtime.
void FbxMemSetAllocHandler(FbxMallocProc handler) { FbxMemHandlers.alloc = handler; }
void FbxMemSetAllocZeroedHandler(FbxCallocProc handler) { FbxMemHandlers.allocZeroed = handler; }
void FbxMemSetResizeHandler(FbxReallocProc handler) { FbxMemHandlers.resize = handler; }
void FbxMemSetFreeHandler(FbxFreeProc handler) { FbxMemHandlers.free = handler; }

FbxMallocProc FbxMemGetAllocHandler() { return FbxMemHandlers.alloc; }
FbxCallocProc FbxMemGetAllocZeroedHandler() { return FbxMemHandlers.allocZeroed; }
FbxReallocProc FbxMemGetResizeHandler() { return FbxMemHandlers.resize; }
FbxFreeProc FbxMemGetFreeHandler() { return FbxMemHandlers.free; }

// These are the same pointers the table starts with.
FbxMallocProc FbxMemGetDefaultAllocHandler() { return &malloc; }
FbxCallocProc FbxMemGetDefaultAllocZeroedHandler() { return &calloc; }
FbxReallocProc FbxMemGetDefaultResizeHandler() { return &realloc; }
FbxFreeProc FbxMemGetDefaultFreeHandler() { return &free; }

void* FbxMemDefaultAlloc(size_t size) { return malloc(size); }
void* FbxMemDefaultAllocZeroed(size_t count, size_t size) { return calloc(count, size); }
void* FbxMemDefaultResize(void* memory, size_t size) { return realloc(memory, size); }
void FbxMemDefaultFree(void* memory) { free(memory); }
