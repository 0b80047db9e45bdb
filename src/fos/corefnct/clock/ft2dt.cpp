#include "clock.h"

// One day is 864,000,000,000 = 2^14 * 52,734,375 units: dropping the low 14
// bits first leaves a divisor that fits a DWORD and gives the same whole
// number of days.
constexpr unsigned kDayShift = 14;
constexpr DWORD kDayDivisor = 52734375u;
constexpr DWORD kUnitsPerTick = 40000u;

HRESULT FileTimeToDateTime(const FILETIME* pft, TDATETIME* ptDateTime)
{
    if (pft == nullptr || ptDateTime == nullptr)
        return E_POINTER;
    if (CmpFileTime(pft, &FTMaxDateTime) > 0)
        return E_INVALIDARG;

    const FILETIME ftShifted = {(pft->dwLowDateTime >> kDayShift) |
                                    (pft->dwHighDateTime << (32 - kDayShift)),
                                pft->dwHighDateTime >> kDayShift};
    const DWORD dwDays = FileTimeDivDWord(&ftShifted, kDayDivisor);

    const FILETIME ftDays = {dwDays, 0u};
    const FILETIME ftWholeDays = FileTimeMulFileTime(&ftDays, &FTOneDay);
    FILETIME ftRem = FileTimeSubFileTime(pft, &ftWholeDays);

    BYTE byHour = 0;
    while (CmpFileTime(&ftRem, &FTOneHour) >= 0) {
        ftRem = FileTimeSubFileTime(&ftRem, &FTOneHour);
        ++byHour;
    }
    // Less than an hour is left; below a minute it fits a DWORD.
    const DWORD dwMinute = FileTimeDivDWord(&ftRem, FTOneMinute.dwLowDateTime);
    const DWORD dwInMinute = ftRem.dwLowDateTime - dwMinute * FTOneMinute.dwLowDateTime;

    TDATETIME tResult;
    DaysSinceFTSToTDate(dwDays, &tResult.tDate);
    tResult.tTime.byHour = byHour;
    tResult.tTime.byMinute = static_cast<BYTE>(dwMinute);
    tResult.tTime.bySecond = static_cast<BYTE>(dwInMinute / FTOneSecond.dwLowDateTime);
    tResult.tTime.byTick =
        static_cast<BYTE>((dwInMinute % FTOneSecond.dwLowDateTime) / kUnitsPerTick);
    *ptDateTime = tResult;
    return S_OK;
}
