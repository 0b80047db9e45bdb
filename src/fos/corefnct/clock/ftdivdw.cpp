/*
 * Divides a 64-bit value by a DWORD using only multiplication and comparison.
 */
#include "clock.h"

// Bisection for the largest q with q * divisor <= value; 32 steps.
DWORD FileTimeDivDWord(const FILETIME* pft, DWORD dwDivisor)
{
    if (dwDivisor == 0)
        return 0;
    if (dwDivisor == 1)
        return pft->dwLowDateTime;
    DWORD dwLo = 0, dwHi = 0xFFFFFFFFu;
    while (dwLo < dwHi) {
        const DWORD dwSpan = dwHi - dwLo;
        // Rounded up, so that dwMid is above dwLo; otherwise a span of 1 would never shrink.
        // Adding half the span avoids overflow.
        const DWORD dwMid = dwLo + dwSpan / 2u + (dwSpan & 1u);
        FILETIME ftProduct;
        DWordMultiply(&ftProduct, dwMid, dwDivisor);
        if (CmpFileTime(&ftProduct, pft) <= 0)
            dwLo = dwMid;
        else
            dwHi = dwMid - 1u;
    }
    return dwLo;
}
