// Helpers shared by the clock tests: building records and reference values
// from the C library's UTC conversions.
#ifndef KV_CLOCK_TEST_UTIL_H
#define KV_CLOCK_TEST_UTIL_H

#include "clock.h"
#include "testos.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>

// __extension__ keeps GCC and Clang from warning about the non-standard 128-bit type in pedantic
// builds.
__extension__ typedef unsigned __int128 u128;

namespace clocktest {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochOffsetSeconds = 11644473600;
// FILETIME counts in steps of 100 ns.
constexpr std::uint64_t kUnitsPerSecond = 10000000;

inline std::uint64_t U64(const FILETIME& ft)
{
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    return (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}
inline FILETIME Ft(std::uint64_t v)
{
    // The low half comes first in FILETIME. The cast drops the upper bits, so U64(Ft(v)) returns
    // v.
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// Builds a record without checking it, so tests can create invalid ones such as hour 24. Values
// too large for a field wrap: 256 as a month is stored as 0.
inline TDATETIME Dt(unsigned year, unsigned month, unsigned day, unsigned hour = 0,
                    unsigned minute = 0, unsigned second = 0, unsigned tick = 0)
{
    TDATETIME t{};
    t.tDate.wYear = static_cast<WORD>(year);
    t.tDate.byMonth = static_cast<BYTE>(month);
    t.tDate.byDay = static_cast<BYTE>(day);
    t.tTime.byHour = static_cast<BYTE>(hour);
    t.tTime.byMinute = static_cast<BYTE>(minute);
    t.tTime.bySecond = static_cast<BYTE>(second);
    t.tTime.byTick = static_cast<BYTE>(tick);
    return t;
}

inline TDATETIME FromTm(const std::tm& tm, unsigned tick = 0)
{
    // struct tm counts years from 1900 and months from 0, so 124 and 1 become 2024 and 2.
    return Dt(static_cast<unsigned>(tm.tm_year + 1900), static_cast<unsigned>(tm.tm_mon + 1),
              static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_hour),
              static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec), tick);
}

// Adding a zone offset to unixSeconds first turns the result into that zone's local time, which
// the daylight tests rely on.
inline TDATETIME UtcRecord(std::int64_t unixSeconds, unsigned tick = 0)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    kvtest::UtcFields(t, &tm);
    return FromTm(tm, tick);
}

inline std::string Text(const TDATETIME& t)
{
    // Even with each field at its maximum the text needs 29 characters and the terminator, so 48
    // bytes are enough.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%05u-%02u-%02u %02u:%02u:%02u+%u", t.tDate.wYear,
                  t.tDate.byMonth, t.tDate.byDay, t.tTime.byHour, t.tTime.byMinute,
                  t.tTime.bySecond, t.tTime.byTick);
    return buf;
}

inline bool Same(const TDATETIME& a, const TDATETIME& b)
{
    return a.tDate.wYear == b.tDate.wYear && a.tDate.byMonth == b.tDate.byMonth &&
           a.tDate.byDay == b.tDate.byDay && a.tTime.byHour == b.tTime.byHour &&
           a.tTime.byMinute == b.tTime.byMinute && a.tTime.bySecond == b.tTime.bySecond &&
           a.tTime.byTick == b.tTime.byTick;
}

} // namespace clocktest

#endif
