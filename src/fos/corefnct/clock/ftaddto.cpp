/*
 * Moves a FILETIME by a signed number of units: the size is scaled to 100 ns steps, then added or
 * subtracted. For example, -90 minutes subtracts 54,000,000,000.
 */
#include "clock.h"

HRESULT AddToFileTime(FILETIME* pft, LONG lAmount, WORD wUnit)
{
    if (pft == nullptr)
        return E_POINTER;
    // Negation as unsigned, so that the most negative amount keeps its size.
    const DWORD dwMagnitude =
        lAmount < 0 ? 0u - static_cast<DWORD>(lAmount) : static_cast<DWORD>(lAmount);
    const FILETIME ftMagnitude = {dwMagnitude, 0u};
    FILETIME ftDelta;
    switch (wUnit) {
    // Up to a minute the unit fits the low word, so a 32 by 32 bit product is enough; hours and
    // days need the full multiplication.
    case FT_UNIT_MILLISECOND:
        DWordMultiply(&ftDelta, dwMagnitude, FTOneMilliSecond.dwLowDateTime);
        break;
    case FT_UNIT_SECOND:
        DWordMultiply(&ftDelta, dwMagnitude, FTOneSecond.dwLowDateTime);
        break;
    case FT_UNIT_MINUTE:
        DWordMultiply(&ftDelta, dwMagnitude, FTOneMinute.dwLowDateTime);
        break;
    case FT_UNIT_HOUR:
        ftDelta = FileTimeMulFileTime(&ftMagnitude, &FTOneHour);
        break;
    case FT_UNIT_DAY:
        ftDelta = FileTimeMulFileTime(&ftMagnitude, &FTOneDay);
        break;
    default:
        // An unknown unit leaves *pft unchanged.
        return E_INVALIDARG;
    }
    *pft = lAmount < 0 ? FileTimeSubFileTime(pft, &ftDelta) : FileTimeAddFileTime(pft, &ftDelta);
    return S_OK;
}
