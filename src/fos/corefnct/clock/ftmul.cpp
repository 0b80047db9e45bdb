#include "clock.h"

// Only the low 64 bits are kept, so the high x high product never matters.
FILETIME FileTimeMulFileTime(const FILETIME* pftA, const FILETIME* pftB)
{
    FILETIME r;
    DWordMultiply(&r, pftA->dwLowDateTime, pftB->dwLowDateTime);
    r.dwHighDateTime +=
        pftB->dwLowDateTime * pftA->dwHighDateTime + pftB->dwHighDateTime * pftA->dwLowDateTime;
    return r;
}
