#pragma once

#include <cstddef>

// Value type codes of property values. Codes above 23 are invalid everywhere.
enum FbxValueType : int
{
    eFbxUndefined = 0,
    eFbxByte = 1,
    eFbxUByte = 2,
    eFbxShort = 3,
    eFbxUShort = 4,
    eFbxUInteger = 5,
    eFbxLongLong = 6,
    eFbxULongLong = 7,
    eFbxHalfFloat = 8,
    eFbxBool = 9,
    eFbxInteger = 10,
    eFbxFloat = 11,
    eFbxNumber = 12,
    eFbxVector2 = 13,
    eFbxVector = 14,
    eFbxVector4 = 15,
    eFbxMatrix = 16,
    eFbxEnum = 17,
    eFbxKString = 18,
    eFbxTime = 19,
    eFbxReference = 20,
    eFbxBlob = 21,
    eFbxDistance = 22,
    eFbxDateTime = 23,
    eFbxTypeCount = 24
};

// Size in bytes of a value of the code (the record size for class types);
// 0 for undefined and invalid codes.
size_t FbxValueSize(int code);
// Scalar components: 1 for the scalars, 2, 3, 4, 16 for the vectors and the
// matrix, 0 otherwise.
int FbxValueComponentCount(int code);
// A new value with its default (FbxMemAlloc); null for undefined and
// invalid codes and when the allocation fails.
void* FbxValueCreate(int code);
// Destroys and frees a value made by FbxValueCreate with the same code;
// false for undefined and invalid codes.
bool FbxValueDestroy(int code, void* value);
// Value comparison by code; Reference values never compare equal.
bool FbxValuesEqual(const void* a, const void* b, int code);
