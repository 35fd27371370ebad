/*
 * Maps each property value type code to its byte size and scalar component count, and creates,
 * destroys and compares values held in raw FbxMemAlloc blocks. Every entry point first checks the
 * code with ValidCode, so code 0 and anything outside the enum give 0, null or false. A block from
 * FbxValueCreate must go back through FbxValueDestroy with the same code, because the code alone
 * decides which constructor ran and which destructor, if any, runs before the block is freed.
 */
#include "fbx/base/FbxValueType.h"

#include "fbx/base/FbxBlob.h"
#include "fbx/base/FbxDateTime.h"
#include "fbx/base/FbxDistance.h"
#include "fbx/base/FbxHalfFloat.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxVectorTypes.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Time values are a signed 64-bit tick count.
using TimeTicks = long long;

// Indexed by type code in FbxValueType order; the class types take the size of their own record,
// so creation allocates exactly what the placement new needs.
const size_t kSizes[eFbxTypeCount] = {
    0, 1, 1, 2, 2, 4, 8, 8, 2, 1, 4, 4, 8,
    sizeof(FbxVector2D), sizeof(FbxVector3D), sizeof(FbxVector4D), sizeof(FbxMatrix4x4),
    4, sizeof(FbxString), sizeof(TimeTicks), sizeof(void*), sizeof(FbxBlob), sizeof(FbxDistance),
    sizeof(FbxDateTime),
};

// Zero for the undefined code and for every type from KString onward; the matrix counts all 16 of
// its doubles.
const int kComponents[eFbxTypeCount] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 16, 1, 0, 0, 0, 0, 0, 0};

// Rejects code 0 as well as negatives and codes past the last type, so both tables can be indexed
// without further checks.
bool ValidCode(int code) { return code > 0 && code < eFbxTypeCount; }

template <class T>
bool SameBits(const void* a, const void* b)
{
    // The integer-like types compare bitwise: they are equal only when every byte matches.
    return std::memcmp(a, b, sizeof(T)) == 0;
}

bool DoublesEqual(const void* a, const void* b, int n)
{
    const double* x = static_cast<const double*>(a);
    const double* y = static_cast<const double*>(b);
    for (int i = 0; i < n; ++i) {
        // Compares with == per double, so NaN never equals itself and 0.0 equals -0.0, unlike the
        // bytewise path.
        if (!(x[i] == y[i])) return false;
    }
    return true;
}

}  // namespace

size_t FbxValueSize(int code) { return ValidCode(code) ? kSizes[code] : 0; }

int FbxValueComponentCount(int code) { return ValidCode(code) ? kComponents[code] : 0; }

void* FbxValueCreate(int code)
{
    if (!ValidCode(code)) return nullptr;
    void* p = FbxMemAlloc(kSizes[code]);
    if (!p) return nullptr;
    // Class types are built in place on the raw block; Time and the plain numeric types fall to
    // the default and are zero-filled.
    switch (code) {
    case eFbxKString: new (p) FbxString(); break;
    case eFbxBlob: new (p) FbxBlob(); break;
    case eFbxDistance: new (p) FbxDistance(); break;
    case eFbxDateTime: new (p) FbxDateTime(); break;
    case eFbxHalfFloat: new (p) FbxHalfFloat(); break;
    case eFbxVector2: new (p) FbxVector2D(); break;
    case eFbxVector: new (p) FbxVector3D(); break;
    case eFbxVector4: new (p) FbxVector4D(); break;
    case eFbxMatrix: new (p) FbxMatrix4x4(); break;  // all zero, not the identity
    case eFbxReference: *static_cast<void**>(p) = nullptr; break;
    default: std::memset(p, 0, kSizes[code]); break;
    }
    return p;
}

bool FbxValueDestroy(int code, void* value)
{
    if (!ValidCode(code)) return false;
    // A null value counts as already gone, so a valid code still returns true.
    if (!value) return true;
    switch (code) {
    case eFbxKString: static_cast<FbxString*>(value)->~FbxString(); break;
    case eFbxBlob: static_cast<FbxBlob*>(value)->~FbxBlob(); break;
    case eFbxDistance: static_cast<FbxDistance*>(value)->~FbxDistance(); break;
    default: break;
    }
    FbxMemFree(value);
    return true;
}

bool FbxValuesEqual(const void* a, const void* b, int code)
{
    // Reference is rejected before the switch, so two identical pointers still compare unequal; a
    // null operand also gives false.
    if (!ValidCode(code) || code == eFbxReference || !a || !b) return false;
    switch (code) {
    case eFbxByte:
    case eFbxUByte:
    case eFbxBool: return SameBits<uint8_t>(a, b);
    case eFbxShort:
    case eFbxUShort:
    case eFbxHalfFloat: return SameBits<uint16_t>(a, b);
    case eFbxUInteger:
    case eFbxInteger:
    case eFbxEnum: return SameBits<uint32_t>(a, b);
    case eFbxLongLong:
    case eFbxULongLong:
    case eFbxTime: return SameBits<uint64_t>(a, b);
    // Copied out rather than cast, so the read needs no float alignment; == keeps the same NaN and
    // signed-zero rules as DoublesEqual.
    case eFbxFloat: {
        float x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x == y;
    }
    case eFbxNumber: return DoublesEqual(a, b, 1);
    case eFbxVector2: return DoublesEqual(a, b, 2);
    case eFbxVector: return DoublesEqual(a, b, 3);
    case eFbxVector4: return DoublesEqual(a, b, 4);
    case eFbxMatrix: return DoublesEqual(a, b, 16);
    case eFbxKString: return *static_cast<const FbxString*>(a) == *static_cast<const FbxString*>(b);
    case eFbxBlob: return *static_cast<const FbxBlob*>(a) == *static_cast<const FbxBlob*>(b);
    case eFbxDistance: return *static_cast<const FbxDistance*>(a) == *static_cast<const FbxDistance*>(b);
    case eFbxDateTime: return *static_cast<const FbxDateTime*>(a) == *static_cast<const FbxDateTime*>(b);
    default: return false;
    }
}
