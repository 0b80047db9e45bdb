#include "clock.h"

// 32 x 32 -> 64 bits from 16-bit halves, so that no product exceeds 32 bits.
void DWordMultiply(FILETIME* pftResult, DWORD dwA, DWORD dwB)
{
    const DWORD aLo = dwA & 0xFFFFu, aHi = dwA >> 16;
    const DWORD bLo = dwB & 0xFFFFu, bHi = dwB >> 16;

    const DWORD dwCross1 = aHi * bLo;
    const DWORD dwCross = dwCross1 + aLo * bHi;
    DWORD dwHigh = aHi * bHi + (dwCross >> 16);
    if (dwCross < dwCross1)
        dwHigh += 0x10000u; // the carry of the cross sum sits at bit 48

    const DWORD dwLowPart = aLo * bLo;
    const DWORD dwLow = dwLowPart + (dwCross << 16);
    if (dwLow < dwLowPart)
        ++dwHigh;

    pftResult->dwLowDateTime = dwLow;
    pftResult->dwHighDateTime = dwHigh;
}
