/*
 * Adds two 64-bit values word by word.
 */
#include "clock.h"

FILETIME FileTimeAddFileTime(const FILETIME* pftA, const FILETIME* pftB)
{
    FILETIME r;
    r.dwLowDateTime = pftA->dwLowDateTime + pftB->dwLowDateTime;
    r.dwHighDateTime = pftA->dwHighDateTime + pftB->dwHighDateTime;
    // A low sum below its operand has wrapped, so one is carried.
    if (r.dwLowDateTime < pftA->dwLowDateTime)
        ++r.dwHighDateTime;
    return r;
}
