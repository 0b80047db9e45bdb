#include "clock.h"

// 146097 days per 400 years, 1461 per 4 years, 306 days per 10 months from
// March (153 per five months).
void JulianToTDate(DWORD dwJulian, TDATE* ptDate)
{
    DWORD n = dwJulian - JULIAN_DAY_0000_03_01;
    const DWORD q = (4u * n - 1u) / 146097u;
    n = n + q - q / 4u;
    const DWORD y = (4u * n - 1u) / 1461u;
    n = n - (1461u * y) / 4u;
    const DWORD k = (10u * n - 5u) / 306u;
    ptDate->byDay = static_cast<BYTE>(n - (306u * k + 5u) / 10u);
    ptDate->wYear = static_cast<WORD>(y + (k + 2u) / 12u);
    ptDate->byMonth = static_cast<BYTE>((k + 2u) % 12u + 1u);
}

void DaysSinceFTSToTDate(DWORD dwDays, TDATE* ptDate)
{
    JulianToTDate(dwDays + JULIAN_DAY_FILETIME_ORIGIN, ptDate);
}
