#pragma once

#include <cstddef>

// The FBX side allocates all of its own storage through one table of four
// replaceable handlers. A null slot falls back to the C runtime.
using FbxMallocProc = void* (*)(size_t size);
using FbxCallocProc = void* (*)(size_t count, size_t size);
using FbxReallocProc = void* (*)(void* memory, size_t size);
using FbxFreeProc = void (*)(void* memory);

struct FbxMemoryHandlers
{
    FbxMallocProc alloc;
    FbxCallocProc allocZeroed;
    FbxReallocProc resize;
    FbxFreeProc free;
};

// The process-wide table; constant-initialised to malloc, calloc, realloc, free.
extern FbxMemoryHandlers FbxMemHandlers;

void* FbxMemAlloc(size_t size);
void* FbxMemAllocZeroed(size_t count, size_t size);
void* FbxMemResize(void* memory, size_t size);
void FbxMemFree(void* memory);

char* FbxStrDup(const char* text);
char16_t* FbxStrDupWide(const char16_t* text);

void FbxMemSetAllocHandler(FbxMallocProc handler);
void FbxMemSetAllocZeroedHandler(FbxCallocProc handler);
void FbxMemSetResizeHandler(FbxReallocProc handler);
void FbxMemSetFreeHandler(FbxFreeProc handler);

FbxMallocProc FbxMemGetAllocHandler();
FbxCallocProc FbxMemGetAllocZeroedHandler();
FbxReallocProc FbxMemGetResizeHandler();
FbxFreeProc FbxMemGetFreeHandler();

FbxMallocProc FbxMemGetDefaultAllocHandler();
FbxCallocProc FbxMemGetDefaultAllocZeroedHandler();
FbxReallocProc FbxMemGetDefaultResizeHandler();
FbxFreeProc FbxMemGetDefaultFreeHandler();

void* FbxMemDefaultAlloc(size_t size);
void* FbxMemDefaultAllocZeroed(size_t count, size_t size);
void* FbxMemDefaultResize(void* memory, size_t size);
void FbxMemDefaultFree(void* memory);

// Frees the block held in a slot and nulls the slot; nothing for null.
template <class T>
inline void FbxFreeAndNull(T*& slot)
{
    if (slot)
    {
        FbxMemFree(const_cast<void*>(static_cast<const void*>(slot)));
        slot = nullptr;
    }
}

// Ends an object made on FBX storage (FbxMemAlloc and placement new): its
// virtual destructor runs, its block is freed and the slot nulled; nothing
// for null.
template <class T>
inline void FbxDeleteAndReset(T*& slot)
{
    if (slot)
    {
        T* object = slot;
        slot = nullptr;
        object->~T();
        FbxMemFree(const_cast<void*>(static_cast<const void*>(object)));
    }
}
