/*
 * Converts between a FILETIME and whole seconds counted from a reference time, by dividing or
 * multiplying by the FILETIME length of one second.
 */
#include "clock.h"

HRESULT FiletimeToSecondsSince(const FILETIME* pft, const FILETIME* pftReference, DWORD* pdwSeconds)
{
    if (pft == nullptr || pftReference == nullptr || pdwSeconds == nullptr)
        return E_POINTER;
    const SBYTE sbyCmp = CmpFileTime(pft, pftReference);
    // An earlier time is refused because the unsigned subtraction below would wrap; the output is
    // set to 0 in that case too.
    if (sbyCmp <= 0) {
        *pdwSeconds = 0;
        return sbyCmp == 0 ? S_OK : E_INVALIDARG;
    }
    const FILETIME ftDiff = FileTimeSubFileTime(pft, pftReference);
    *pdwSeconds = FileTimeDivDWord(&ftDiff, FTOneSecond.dwLowDateTime);
    return S_OK;
}

HRESULT SecondsSinceToFiletime(DWORD dwSeconds, const FILETIME* pftReference, FILETIME* pft)
{
    if (pftReference == nullptr || pft == nullptr)
        return E_POINTER;
    FILETIME ftDelta;
    DWordMultiply(&ftDelta, dwSeconds, FTOneSecond.dwLowDateTime);
    *pft = FileTimeAddFileTime(pftReference, &ftDelta);
    return S_OK;
}
