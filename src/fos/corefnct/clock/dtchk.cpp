/*
 * Decides whether dates, times of day and durations are in range, using the Gregorian leap-year
 * rule and a table of month lengths. The conversions to FILETIME and the weekday calculation rely
 * on these checks before they do arithmetic that has none.
 */
#include "clock.h"

namespace {

// February stands at 28; code that reads the table handles leap years before it.
const BYTE mg_byDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr WORD kFirstYear = 1601;
constexpr WORD kLastYear = 30827;

BOOLEAN CheckTime(const TDATETIME* ptDateTime, BOOLEAN bDuration)
{
    if (ptDateTime == nullptr)
        return FALSE;
    const TTIME& t = ptDateTime->tTime;
    // Durations differ from times of day only in the hour limit.
    const BYTE byMaxHour = bDuration ? 99 : 23;
    if (t.byHour > byMaxHour || t.byMinute > 59 || t.bySecond > 59 || t.byTick > 249)
        return FALSE;
    return TRUE;
}

} // namespace

BOOLEAN IsLeapYear(WORD wYear)
{
    // So 2000 is a leap year and 1900 is not.
    return ((wYear % 4u == 0 && wYear % 100u != 0) || wYear % 400u == 0) ? TRUE : FALSE;
}

BYTE DaysPerMonth(BYTE byMonth, WORD wYear)
{
    if (byMonth < 1 || byMonth > 12)
        return 0;
    if (byMonth == 2 && IsLeapYear(wYear))
        return 29;
    return mg_byDaysInMonth[byMonth - 1];
}

BOOLEAN CheckForValidDate(const TDATE* ptDate)
{
    if (ptDate == nullptr)
        return FALSE;
    // The month must be checked before it is used as a table index below.
    if (ptDate->byDay < 1 || ptDate->byDay > 31 || ptDate->byMonth < 1 || ptDate->byMonth > 12)
        return FALSE;
    if (ptDate->wYear < kFirstYear || ptDate->wYear > kLastYear)
        return FALSE;
    // Accepts 29 February, which the table would refuse.
    if (ptDate->byMonth == 2 && ptDate->byDay <= 29 && IsLeapYear(ptDate->wYear))
        return TRUE;
    return ptDate->byDay <= mg_byDaysInMonth[ptDate->byMonth - 1] ? TRUE : FALSE;
}

BOOLEAN CheckForValidTime(const TDATETIME* ptDateTime)
{
    return CheckTime(ptDateTime, FALSE);
}

BOOLEAN CheckForValidDiffTime(const TDATETIME* ptDateTime)
{
    return CheckTime(ptDateTime, TRUE);
}

BOOLEAN CheckForValidDateTime(const TDATETIME* ptDateTime)
{
    if (ptDateTime == nullptr)
        return FALSE;
    return (CheckForValidTime(ptDateTime) && CheckForValidDate(&ptDateTime->tDate)) ? TRUE : FALSE;
}
