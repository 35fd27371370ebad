/*
 * Allocates a counted run of FbxVector4 in one FbxMemAlloc block, laid out as a Header holding the
 * count followed by the vectors. Callers hold a pointer to the first vector. GetCount and Free
 * step back by sizeof(Header) to reach the header and the block start, so only pointers returned
 * by Allocate may be passed to them.
 */
#include "fbx/base/FbxVector4Array.h"

#include "fbx/base/FbxMemory.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace fbx_vector4_array {

// The header keeps the vectors on the block's own alignment.
struct Header
{
    // alignas makes sizeof(Header) a multiple of the largest fundamental alignment, so the vectors
    // after it start aligned.
    alignas(alignof(std::max_align_t)) int64_t mCount;
};

Header* HeaderOf(const FbxVector4* first)
{
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(const_cast<FbxVector4*>(first)) - sizeof(Header));
}

}  // namespace fbx_vector4_array

FbxVector4* FbxVector4Array::Allocate(int count)
{
    using fbx_vector4_array::Header;
    if (count < 0) return nullptr;
    const size_t items = static_cast<size_t>(count);
    // Rejects counts whose total size would wrap size_t; with a 16-byte header, for example, the
    // limit is (SIZE_MAX - 16) / 32.
    if (items > (std::numeric_limits<size_t>::max() - sizeof(Header)) / sizeof(FbxVector4)) return nullptr;
    void* block = FbxMemAlloc(sizeof(Header) + items * sizeof(FbxVector4));
    if (!block) return nullptr;
    Header* header = new (block) Header{count};
    auto* first = reinterpret_cast<FbxVector4*>(header + 1);
    // The default constructor sets each vector to zero, w included.
    for (size_t i = 0; i < items; ++i) new (first + i) FbxVector4();
    return first;
}

int FbxVector4Array::GetCount(const FbxVector4* first)
{
    // The count was stored from an int, so the narrowing cast returns it unchanged.
    return first ? static_cast<int>(fbx_vector4_array::HeaderOf(first)->mCount) : 0;
}

void FbxVector4Array::Free(FbxVector4* first)
{
    // Frees from the block start; no destructors run, and FbxVector4's defaulted destructor does
    // nothing to skip.
    if (first) FbxMemFree(fbx_vector4_array::HeaderOf(first));
}
