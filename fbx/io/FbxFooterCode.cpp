/*
 * Derives a 16-byte code from a local time. The time is printed as a decimal digit string, 17
 * characters when every field fits its width. One of two fixed tables, picked by fileId, is copied
 * into the output. Four rounds of 16 steps then add a running carry into each byte, and that carry
 * mixes in one digit and another code byte.
 */
#include "fbx/io/FbxFooterCode.h"

#include "fbx/base/FbxString.h"

#include <cstring>

namespace {

const unsigned char kFileIdTable[16] = {0x3B, 0x9E, 0x41, 0xD2, 0x07, 0x6C, 0xA5, 0x18,
                                        0xF3, 0x2D, 0x80, 0x5A, 0xC9, 0x64, 0x1F, 0xB7};
const unsigned char kFooterTable[16] = {0xE4, 0x13, 0x7A, 0x29, 0xBD, 0x50, 0x86, 0xCF,
                                        0x0B, 0x95, 0x6E, 0x32, 0xA8, 0xF1, 0x47, 0xDC};

} // namespace

const unsigned char FbxFooterTail[16] = {0x76, 0x65, 0x6C, 0x64, 0x72, 0x75, 0x6E, 0x1A,
                                         0x2E, 0x46, 0x42, 0x58, 0x2E, 0x45, 0x4E, 0x44};

void FbxFooterCode(const FbxLocalTime& time, bool fileId, unsigned char code[16])
{
    // The time as its decimal digits, folded into the table over four rounds
    // so that every digit reaches every byte.
    char digits[64];
    int n = FbxFormatText(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d%03d", time.mYear, time.mMonth, time.mDay,
                          time.mHour, time.mMinute, time.mSecond, time.mMillisecond);
    // Keeps the modulo below from dividing by zero when formatting yields nothing.
    if (n <= 0) n = 1;
    std::memcpy(code, fileId ? kFileIdTable : kFooterTable, 16);
    unsigned char carry = 0x5C;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 16; ++i) {
            // Round r starts reading digits at offset 5r. With 17 digits, step 15 of round 2 reads
            // digit (15+10)%17 = 8.
            unsigned char d = static_cast<unsigned char>(digits[(i + round * 5) % n]);
            // The carry is never reset across the 64 steps, so each byte depends on all earlier
            // steps. For i of 9 and up, the byte seven places ahead was already updated in this
            // round.
            carry = static_cast<unsigned char>((carry * 31) ^ d ^ code[(i + 7) % 16]);
            code[i] = static_cast<unsigned char>(code[i] + carry);
        }
    }
}
