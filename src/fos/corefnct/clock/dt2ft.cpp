/*
 * Converts a date and time of day to a FILETIME by adding the whole days since 1601 and the time
 * within the day.
 */
#include "clock.h"

// 4 ms ticks per hour, minute and second, and 100 ns units per tick.
constexpr DWORD kTicksPerHour = 900000u;
constexpr DWORD kTicksPerMinute = 15000u;
constexpr DWORD kTicksPerSecond = 250u;
constexpr DWORD kUnitsPerTick = 40000u;

HRESULT DateTimeToFileTime(const TDATETIME* ptDateTime, FILETIME* pft)
{
    if (ptDateTime == nullptr || pft == nullptr)
        return E_POINTER;
    // Must come first, since the day count below doesn't check its date.
    if (!CheckForValidDateTime(ptDateTime))
        return E_INVALIDARG;
    const TTIME& t = ptDateTime->tTime;
    // At most 21,599,999 ticks, which fits a DWORD; in 100 ns units it no longer does, hence the
    // 64-bit product.
    const DWORD dwTicks = kTicksPerHour * t.byHour + kTicksPerMinute * t.byMinute +
                          kTicksPerSecond * t.bySecond + t.byTick;
    FILETIME ftTime;
    DWordMultiply(&ftTime, dwTicks, kUnitsPerTick);
    const FILETIME ftDays = {DaysSinceFTS(&ptDateTime->tDate), 0u};
    const FILETIME ftDate = FileTimeMulFileTime(&ftDays, &FTOneDay);
    *pft = FileTimeAddFileTime(&ftDate, &ftTime);
    return S_OK;
}
