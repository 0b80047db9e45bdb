// Calendar dates, times of day, FILETIME arithmetic done with 32-bit
// operations only, and daylight-saving decisions under a time-zone rule.
#ifndef KV_CLOCK_H
#define KV_CLOCK_H

#include "ttypes.h"

// 64-bit count of 100 ns intervals since 1601-01-01 00:00:00, as two words.
// All arithmetic on it is modulo 2^64.
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Proleptic Gregorian date; valid years 1601 to 30827.
struct TDATE
{
    WORD wYear;
    BYTE byMonth; // 1..12
    BYTE byDay;   // 1..length of the month
};

// Time of day (hours 0..23) or duration (hours 0..99).
struct TTIME
{
    BYTE byHour;
    BYTE byMinute; // 0..59
    BYTE bySecond; // 0..59
    BYTE byTick;   // 4 ms steps, 0..249
};

struct TDATETIME
{
    TTIME tTime;
    TDATE tDate;
};

// Biases of a time zone in minutes: UTC = local + sBias + (standard or
// daylight bias).
struct TZBIAS
{
    SHORT sBias;
    SHORT sStandardBias;
    SHORT sDaylightBias;
};

// One yearly switch: tDateTime.tTime is the local time of the switch,
// tDate.byMonth the month, tDate.byDay the week (1..4, 5 = last); the year is
// not used. byDayOfWeek: 0 = Sunday .. 6 = Saturday.
struct DSTDATE
{
    TDATETIME tDateTime;
    BYTE byDayOfWeek;
};

// tDaylightDate is given in local standard time, tStandardDate in local
// daylight time.
struct DSTRULE
{
    DSTDATE tDaylightDate;
    DSTDATE tStandardDate;
};

// Daylight states.
constexpr BYTE DST_STANDARD = 0;
constexpr BYTE DST_DAYLIGHT = 1;
constexpr BYTE DST_NONE = 2;

// Unit codes of AddToFileTime.
constexpr WORD FT_UNIT_MILLISECOND = 123;
constexpr WORD FT_UNIT_SECOND = 14;
constexpr WORD FT_UNIT_MINUTE = 69;
constexpr WORD FT_UNIT_HOUR = 70;
constexpr WORD FT_UNIT_DAY = 83;

// Julian day numbers of 0000-03-01 and of 1601-01-01 (FILETIME day 0).
constexpr DWORD JULIAN_DAY_0000_03_01 = 1721119;
constexpr DWORD JULIAN_DAY_FILETIME_ORIGIN = 2305814;

extern const FILETIME FTOneMilliSecond;
extern const FILETIME FTOneSecond;
extern const FILETIME FTOneMinute;
extern const FILETIME FTOneHour;
extern const FILETIME FTOneDay;
// 30827-12-31 23:59:59 tick 249, the largest value FileTimeToDateTime accepts.
extern const FILETIME FTMaxDateTime;

// Day numbers. No argument checks: callers pass valid dates.
DWORD TDateToJulian(const TDATE* ptDate);
void JulianToTDate(DWORD dwJulian, TDATE* ptDate);
DWORD DaysSinceFTS(const TDATE* ptDate);
void DaysSinceFTSToTDate(DWORD dwDays, TDATE* ptDate);

// 0 = Sunday .. 6 = Saturday.
HRESULT DateToDayOfWeek(const TDATE* ptDate, BYTE* pbyDayOfWeek);

// Validity.
BOOLEAN IsLeapYear(WORD wYear);
BYTE DaysPerMonth(BYTE byMonth, WORD wYear); // 0 for a month outside 1..12
BOOLEAN CheckForValidDate(const TDATE* ptDate);
BOOLEAN CheckForValidTime(const TDATETIME* ptDateTime);     // reads the time part only
BOOLEAN CheckForValidDiffTime(const TDATETIME* ptDateTime); // hours up to 99
BOOLEAN CheckForValidDateTime(const TDATETIME* ptDateTime);

// Conversions between records and FILETIME; below 4 ms is dropped.
HRESULT DateTimeToFileTime(const TDATETIME* ptDateTime, FILETIME* pft);
HRESULT FileTimeToDateTime(const FILETIME* pft, TDATETIME* ptDateTime);

// 64-bit arithmetic. No argument checks.
FILETIME FileTimeAddFileTime(const FILETIME* pftA, const FILETIME* pftB);
FILETIME FileTimeSubFileTime(const FILETIME* pftA, const FILETIME* pftB);
FILETIME FileTimeMulFileTime(const FILETIME* pftA, const FILETIME* pftB); // low 64 bits
void DWordMultiply(FILETIME* pftResult, DWORD dwA, DWORD dwB);
// Integer quotient; 0 for divisor 0. A quotient of 2^32 or more gives
// 0xFFFFFFFF (the low word of the value for divisor 1).
DWORD FileTimeDivDWord(const FILETIME* pft, DWORD dwDivisor);
SBYTE CmpFileTime(const FILETIME* pftA, const FILETIME* pftB); // 1, 0 or -1

// Adds a signed amount in the given unit code (FT_UNIT_...).
HRESULT AddToFileTime(FILETIME* pft, LONG lAmount, WORD wUnit);

// Whole seconds from reference to time (E_INVALIDARG and 0 when time is
// earlier); and the reverse.
HRESULT FiletimeToSecondsSince(const FILETIME* pft, const FILETIME* pftReference,
                               DWORD* pdwSeconds);
HRESULT SecondsSinceToFiletime(DWORD dwSeconds, const FILETIME* pftReference, FILETIME* pft);

// Daylight state (DST_...) of a moment given in UTC.
HRESULT IsDaylightSaving(const TDATETIME* ptUtc, const TZBIAS* ptBias, const DSTRULE* ptRule,
                         BYTE* pbyState);
// Conversions by the zone's bias for the given daylight state.
HRESULT UtcToLocalTime(const TDATETIME* ptUtc, const TZBIAS* ptBias, BYTE byState,
                       TDATETIME* ptLocal);
HRESULT LocalTimeToUtc(const TDATETIME* ptLocal, const TZBIAS* ptBias, BYTE byState,
                       TDATETIME* ptUtc);
// Occurrences of a weekday in the month of the record's date. The record's
// day is used as a cursor and left at 1.
BYTE GetNumberOfWeekdaysPermonth(TDATETIME* ptDateTime, BYTE byDayOfWeek, BYTE byDaysInMonth);

#endif
