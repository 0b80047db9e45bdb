/*
 * Checks the date arithmetic of the clock code: day counts, weekdays, leap years, month lengths
 * and the validity checks. Fixed known values pin the zero points first, then two long sweeps
 * compare the conversions with a hand-written successor rule and with the C library. Each sweep
 * stops at its first mismatch and prints both sides, so a failure names the exact day.
 * Table-driven tests cover the range limits, and several outputs start with an impossible value so
 * that an unwritten result shows up.
 */
#include "clock.h"
#include "clock_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

using namespace clocktest;

namespace {

TDATE Date(unsigned y, unsigned m, unsigned d)
{
    // Nothing is validated here, so impossible dates such as month 13 or day 0 reach the function
    // under test unchanged.
    return Dt(y, m, d).tDate;
}

// Days 1601-01-01 to 1970-01-01.
constexpr DWORD kDaysTo1970 = 134774;

bool SameDate(const TDATE& a, const TDATE& b)
{
    // Compares field by field, which keeps any padding in the record out of the result.
    return a.wYear == b.wYear && a.byMonth == b.byMonth && a.byDay == b.byDay;
}

} // namespace

TEST(Calendar, JulianDayNumbers)
{
    // The two day numbers fix the offset between the scales: 2451545 - 2305814 = 145731 days from
    // 1601-01-01 to 2000-01-01, while DaysSinceFTS starts at 0 on the earlier date.
    TDATE d = Date(2000, 1, 1);
    EXPECT_EQ(TDateToJulian(&d), 2451545u);
    d = Date(1601, 1, 1);
    EXPECT_EQ(TDateToJulian(&d), 2305814u);
    EXPECT_EQ(DaysSinceFTS(&d), 0u);
    d = Date(1970, 1, 1);
    EXPECT_EQ(DaysSinceFTS(&d), kDaysTo1970);

    TDATE out{};
    JulianToTDate(2451545, &out);
    EXPECT_TRUE(SameDate(out, Date(2000, 1, 1)));
    DaysSinceFTSToTDate(0, &out);
    EXPECT_TRUE(SameDate(out, Date(1601, 1, 1)));
}

// The whole valid range, one day at a time, against a plain successor
// function: both directions and the day of week (1601-01-01 was a Monday).
TEST(Calendar, EveryDayOfTheValidRange)
{
    TDATE ref = Date(1601, 1, 1);
    const TDATE last = Date(30827, 12, 31);
    const DWORD dwLast = DaysSinceFTS(&last);
    // Fatal on purpose: the loop below ends only when n equals this value, so a wrong count must
    // stop the test first.
    ASSERT_EQ(dwLast, 10674941u); // FILETIME 0x7FFF35F4F06BE3C0 / one day
    for (DWORD n = 0;; ++n) {
        TDATE got{};
        DaysSinceFTSToTDate(n, &got);
        // The first comparison tests day number to date, the second date to day number. FAIL
        // leaves the test at once, because after one mismatch the following days would mostly
        // repeat it.
        if (!SameDate(got, ref) || DaysSinceFTS(&ref) != n) {
            FAIL() << "day " << n << " expected " << ref.wYear << "-" << int(ref.byMonth) << "-"
                   << int(ref.byDay) << " got " << got.wYear << "-" << int(got.byMonth) << "-"
                   << int(got.byDay) << " back " << DaysSinceFTS(&ref);
        }
        // 97 leaves remainder 6 when divided by 7, so successive samples move back one weekday and
        // all seven get their turn.
        if (n % 97 == 0) { // a sample is enough here; every day is checked below
            BYTE byDow = 99;
            ASSERT_EQ(DateToDayOfWeek(&ref, &byDow), S_OK);
            // Sunday is 0, and day 0 is a Monday, hence the +1: n = 0 gives 1, n = 97 gives 98 % 7
            // = 0, a Sunday.
            ASSERT_EQ(byDow, (n + 1) % 7) << n;
        }
        // Leaves before ref is advanced; otherwise ref would move on to 30828-01-01 and the final
        // comparison with last would fail.
        if (n == dwLast)
            break;
        // The Gregorian rule is written out here instead of calling DaysPerMonth, so an error in
        // the library cannot hide in the reference: 1900 gives 28 days in February, 2000 gives 29.
        const unsigned len =
            (ref.byMonth == 2)
                ? ((ref.wYear % 4 == 0 && ref.wYear % 100 != 0) || ref.wYear % 400 == 0 ? 29 : 28)
                : (ref.byMonth == 4 || ref.byMonth == 6 || ref.byMonth == 9 || ref.byMonth == 11
                       ? 30
                       : 31);
        if (++ref.byDay > len) {
            ref.byDay = 1;
            if (++ref.byMonth > 12) {
                ref.byMonth = 1;
                ++ref.wYear;
            }
        }
    }
    // Confirms that the successor rule and the day count arrive at the same end date.
    EXPECT_TRUE(SameDate(ref, last));
}

// Every day from 1970 to 2200 against the C library's UTC fields, with a varying time of day:
// date, day of week and both FILETIME conversions.
TEST(Calendar, EveryDay1970To2200AgainstGmtime)
{
    std::tm tmEnd{};
    tmEnd.tm_year = 2200 - 1900;
    tmEnd.tm_mon = 11;
    tmEnd.tm_mday = 31;
    const std::int64_t lastDay = static_cast<std::int64_t>(kvtest::UtcSeconds(&tmEnd)) / 86400;
    // Guards the reference itself: a wrong end day would silently shorten or lengthen the sweep.
    ASSERT_EQ(lastDay, 84370);
    // The fixed seed makes each run use the same times of day, so a failure can be repeated. The
    // unsigned multiplication wraps by definition.
    std::uint32_t lcg = 12345;
    for (std::int64_t day = 0; day <= lastDay; ++day) {
        lcg = lcg * 1664525u + 1013904223u;
        const std::int64_t secs = day * 86400 + (lcg >> 8) % 86400;
        // A second has 250 ticks, so the valid range is 0 to 249.
        const unsigned tick = (lcg >> 3) % 250;
        std::tm tm{};
        const std::time_t t = static_cast<std::time_t>(secs);
        ASSERT_TRUE(kvtest::UtcFields(t, &tm));
        const TDATETIME expected = FromTm(tm, tick);

        TDATE got{};
        // Moves the Unix day to the 1601 scale: day 0 becomes 134774.
        DaysSinceFTSToTDate(static_cast<DWORD>(day) + kDaysTo1970, &got);
        BYTE byDow = 99;
        ASSERT_EQ(DateToDayOfWeek(&expected.tDate, &byDow), S_OK);
        // One tick is 40000 units of 100 ns, or 4 ms, and 250 * 40000 gives the 10000000 units of
        // a full second.
        const std::uint64_t ftExpected =
            static_cast<std::uint64_t>(secs + kEpochOffsetSeconds) * kUnitsPerSecond +
            tick * 40000u;
        FILETIME ft{};
        ASSERT_EQ(DateTimeToFileTime(&expected, &ft), S_OK);
        // Anything below one tick is dropped on the way back.
        const FILETIME ftIn = Ft(ftExpected + (lcg >> 16) % 40000);
        TDATETIME back{};
        ASSERT_EQ(FileTimeToDateTime(&ftIn, &back), S_OK);

        // tm_wday also counts from Sunday as 0, so the weekday needs no conversion.
        if (!SameDate(got, expected.tDate) || DaysSinceFTS(&expected.tDate) != day + kDaysTo1970 ||
            byDow != tm.tm_wday || U64(ft) != ftExpected || !Same(back, expected)) {
            FAIL() << "at " << Text(expected) << ": date " << got.wYear << "-" << int(got.byMonth)
                   << "-" << int(got.byDay) << " dow " << int(byDow) << " ft " << U64(ft)
                   << " expected " << ftExpected << " back " << Text(back);
        }
    }
}

TEST(Calendar, DayOfWeek)
{
    // Rejected dates expect 99, the value set before the call: an E_INVALIDARG result must leave
    // the output alone.
    const struct
    {
        TDATE date;
        HRESULT hr;
        BYTE byDow;
    } cases[] = {
        {Date(2000, 1, 1), S_OK, 6},           {Date(1601, 1, 1), S_OK, 1},
        {Date(2024, 2, 29), S_OK, 4},          {Date(30827, 12, 31), S_OK, 5},
        {Date(2023, 2, 29), E_INVALIDARG, 99}, {Date(1600, 12, 31), E_INVALIDARG, 99},
        {Date(2024, 13, 1), E_INVALIDARG, 99},
    };
    for (const auto& c : cases) {
        BYTE byDow = 99;
        EXPECT_EQ(DateToDayOfWeek(&c.date, &byDow), c.hr) << c.date.wYear;
        EXPECT_EQ(byDow, c.byDow) << c.date.wYear;
    }
    // A null pointer on either side gives E_POINTER, and the valid output keeps its 99 even when
    // only the date is missing.
    BYTE byDow = 99;
    const TDATE d = Date(2000, 1, 1);
    EXPECT_EQ(DateToDayOfWeek(nullptr, &byDow), E_POINTER);
    EXPECT_EQ(DateToDayOfWeek(&d, nullptr), E_POINTER);
    EXPECT_EQ(DateToDayOfWeek(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(byDow, 99);
}

TEST(Calendar, LeapYearsAndMonthLengths)
{
    // Century years are leap years only when divisible by 400, so 2000 is one while 1700 and 1900
    // are not.
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_TRUE(IsLeapYear(1604));
    EXPECT_FALSE(IsLeapYear(1700));

    EXPECT_EQ(DaysPerMonth(2, 1900), 28);
    EXPECT_EQ(DaysPerMonth(2, 2000), 29);
    // A month outside 1 to 12 yields 0 days rather than an error code.
    EXPECT_EQ(DaysPerMonth(13, 2000), 0);
    EXPECT_EQ(DaysPerMonth(0, 2000), 0);
    const BYTE lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (BYTE m = 1; m <= 12; ++m)
        EXPECT_EQ(DaysPerMonth(m, 2023), lengths[m - 1]) << int(m);
}

TEST(Calendar, DateValidity)
{
    // The range limits come in pairs, one date on each side: 1600-12-31 against 1601-01-01 and
    // 30827-12-31 against 30828-01-01. Month 255 and year 65535 are the largest values the fields
    // can hold.
    const struct
    {
        TDATE date;
        BOOLEAN valid;
    } cases[] = {
        {Date(1600, 12, 31), FALSE}, {Date(30828, 1, 1), FALSE},  {Date(1601, 1, 1), TRUE},
        {Date(30827, 12, 31), TRUE}, {Date(2024, 4, 31), FALSE},  {Date(2024, 4, 30), TRUE},
        {Date(2024, 2, 29), TRUE},   {Date(2023, 2, 29), FALSE},  {Date(2000, 2, 29), TRUE},
        {Date(1900, 2, 29), FALSE},  {Date(2024, 2, 30), FALSE},  {Date(2024, 1, 0), FALSE},
        {Date(2024, 1, 32), FALSE},  {Date(2024, 0, 1), FALSE},   {Date(2024, 13, 1), FALSE},
        {Date(2024, 12, 31), TRUE},  {Date(2024, 255, 1), FALSE}, {Date(65535, 1, 1), FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckForValidDate(&c.date), c.valid)
            << c.date.wYear << "-" << int(c.date.byMonth) << "-" << int(c.date.byDay);
    EXPECT_FALSE(CheckForValidDate(nullptr));
}

TEST(Calendar, TimeValidity)
{
    // The two checks differ only in the hour limit: a clock time ends at hour 23, a time
    // difference may run to 99. Minutes, seconds and ticks have the same limits in both.
    const struct
    {
        TDATETIME dt;
        BOOLEAN time, diff;
    } cases[] = {
        {Dt(2024, 1, 1, 23, 59, 59, 249), TRUE, TRUE},
        {Dt(2024, 1, 1, 24, 0, 0, 0), FALSE, TRUE},
        {Dt(2024, 1, 1, 99, 59, 59, 249), FALSE, TRUE},
        {Dt(2024, 1, 1, 100, 0, 0, 0), FALSE, FALSE},
        {Dt(2024, 1, 1, 0, 60, 0, 0), FALSE, FALSE},
        {Dt(2024, 1, 1, 0, 0, 60, 0), FALSE, FALSE},
        {Dt(2024, 1, 1, 0, 0, 0, 250), FALSE, FALSE},
        // The time checks read the time part only.
        {Dt(0, 0, 0, 12, 0, 0, 0), TRUE, TRUE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckForValidTime(&c.dt), c.time) << Text(c.dt);
        EXPECT_EQ(CheckForValidDiffTime(&c.dt), c.diff) << Text(c.dt);
    }
    EXPECT_FALSE(CheckForValidTime(nullptr));
    EXPECT_FALSE(CheckForValidDiffTime(nullptr));

    // The combined check needs both parts to be valid: 2023-02-29 fails by its date, and hour 24
    // fails although a time difference would allow it.
    TDATETIME dt = Dt(2024, 2, 29, 23, 59, 59, 249);
    EXPECT_TRUE(CheckForValidDateTime(&dt));
    dt = Dt(2023, 2, 29, 12);
    EXPECT_FALSE(CheckForValidDateTime(&dt));
    dt = Dt(2024, 2, 29, 24);
    EXPECT_FALSE(CheckForValidDateTime(&dt));
    EXPECT_FALSE(CheckForValidDateTime(nullptr));
}
