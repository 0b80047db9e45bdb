#include "clock.h"

// a - b as a + (two's complement of b).
FILETIME FileTimeSubFileTime(const FILETIME* pftA, const FILETIME* pftB)
{
    FILETIME neg;
    neg.dwLowDateTime = 0u - pftB->dwLowDateTime;
    neg.dwHighDateTime = ~pftB->dwHighDateTime + (pftB->dwLowDateTime == 0 ? 1u : 0u);
    return FileTimeAddFileTime(pftA, &neg);
}
