/*
 * Orders two FILETIMEs as unsigned 64-bit values; the low words count only when the high words are
 * equal.
 */
#include "clock.h"

SBYTE CmpFileTime(const FILETIME* pftA, const FILETIME* pftB)
{
    if (pftA->dwHighDateTime != pftB->dwHighDateTime)
        return pftA->dwHighDateTime > pftB->dwHighDateTime ? 1 : -1;
    if (pftA->dwLowDateTime != pftB->dwLowDateTime)
        return pftA->dwLowDateTime > pftB->dwLowDateTime ? 1 : -1;
    return 0;
}
