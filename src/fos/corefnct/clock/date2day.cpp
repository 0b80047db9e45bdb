#include "clock.h"

// Months and years are counted from March, so that the leap day is the last
// day of the counting year. (734 m + 15) / 24 gives 367 days per 12 months and
// lands on every month start from March on; - 2 y takes back the two days
// that February lacks.
DWORD TDateToJulian(const TDATE* ptDate)
{
    const DWORD m = 12u * ptDate->wYear + ptDate->byMonth - 3u;
    const DWORD y = m / 12u;
    return ptDate->byDay + (734u * m + 15u) / 24u - 2u * y + y / 4u - y / 100u + y / 400u +
           JULIAN_DAY_0000_03_01;
}

DWORD DaysSinceFTS(const TDATE* ptDate)
{
    return TDateToJulian(ptDate) - JULIAN_DAY_FILETIME_ORIGIN;
}
