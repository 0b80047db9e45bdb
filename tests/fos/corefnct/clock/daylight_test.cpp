/*
 * Tests whether a UTC moment falls into daylight time under a yearly rule, and the conversion
 * between UTC and local time by bias. The daylight state comes from IsDaylightSaving and is then
 * handed to UtcToLocalTime or LocalTimeToUtc, which apply the matching bias. Hand-picked moments
 * cover the edges of a northern and a southern rule, and two sweeps compare the same rules with
 * the system's zone database. Those sweeps change the process-wide TZ setting through ScopedZone
 * and are skipped when the zone data is absent.
 */
#include "clock.h"
#include "clock_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace clocktest;

namespace {

// Describes a yearly switch, not a calendar date: the year stays 0 and the day field carries the
// week of the month, where 5 means the last one. Weekday 0 is Sunday.
DSTDATE Switch(unsigned month, unsigned week, unsigned dow, unsigned hour)
{
    DSTDATE s{};
    s.tDateTime = Dt(0, month, week, hour);
    s.byDayOfWeek = static_cast<BYTE>(dow);
    return s;
}

// Last Sunday of March 02:00 to last Sunday of October 03:00, UTC+1.
const TZBIAS kCentralBias = {-60, 0, -60};
// The daylight switch comes first, the standard switch second. Each hour is local time as it was
// before the switch, so both fall at 01:00 UTC: 02:00 at UTC+1 and 03:00 at UTC+2. Biases are
// minutes added to local time to reach UTC, hence the minus signs.
const DSTRULE kCentralRule = {Switch(3, 5, 0, 2), Switch(10, 5, 0, 3)};
// First Sunday of October 02:00 to first Sunday of April 03:00, UTC+10.
const TZBIAS kSouthBias = {-600, 0, -60};
// Both switches fall at 16:00 UTC on the Saturday before: 02:00 at UTC+10 in October, 03:00 at
// UTC+11 in April.
const DSTRULE kSouthRule = {Switch(10, 1, 0, 2), Switch(4, 1, 0, 3)};

// Returns the output even when the call fails, so callers can also check what was written along
// with an error. EXPECT_EQ is used because the fatal ASSERT macros cannot stand in a function that
// returns a value.
BYTE State(const TDATETIME& utc, const TZBIAS& bias, const DSTRULE& rule, HRESULT expectedHr = S_OK)
{
    BYTE by = 77;
    EXPECT_EQ(IsDaylightSaving(&utc, &bias, &rule, &by), expectedHr) << Text(utc);
    return by;
}

// Sets TZ for the lifetime of the object and restores the previous value.
class ScopedZone
{
  public:
    explicit ScopedZone(const char* zone)
    {
        // The text is copied because a pointer from getenv may become invalid once the environment
        // changes.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        kvtest::SetTz(zone);
    }
    // Also runs when a test is skipped or a fatal assertion returns early, so later tests do not
    // inherit the zone.
    ~ScopedZone() { kvtest::SetTz(m_old ? m_old->c_str() : nullptr); }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

  private:
    // Empty means TZ was not set at all, which differs from TZ being set to an empty string.
    std::optional<std::string> m_old;
};

// Gives the offset from UTC in seconds for the zone currently set, positive to the east: 3600 for
// Berlin in winter.
long Offset(std::int64_t unixSeconds, int* isDst = nullptr)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    kvtest::LocalFields(t, &tm);
    // tm_isdst may be negative when the state is unknown, so it is reduced to 0 or 1 for
    // comparison.
    if (isDst)
        *isDst = tm.tm_isdst > 0;
    return kvtest::UtcOffset(t, tm);
}

// True when the loaded zone shows the expected winter and summer offsets in
// 2024, i.e. the zone database is present.
bool ZoneLoaded(long janOffset, long julOffset)
{
    // The two moments are noon UTC on 15 January and 15 July 2024. A zone without summer time, or
    // a fallback to UTC, cannot give two different offsets.
    return Offset(1705320000) == janOffset && Offset(1721044800) == julOffset;
}

std::int64_t UnixTime(int year, int month, int day)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return static_cast<std::int64_t>(kvtest::UtcSeconds(&tm));
}

} // namespace

TEST(DaylightSaving, CentralEuropeanRule2024)
{
    // Both switches are tested one tick before and exactly at 01:00 UTC. The 2023 rows show that
    // the rule is worked out for each year: the last Sunday of March is the 26th there, but the
    // 31st in 2024.
    const struct
    {
        TDATETIME utc;
        BYTE state;
    } cases[] = {
        {Dt(2024, 3, 31, 0, 59, 59, 249), 0},
        {Dt(2024, 3, 31, 1, 0, 0), 1},
        {Dt(2024, 7, 1), 1},
        {Dt(2024, 10, 27, 0, 59, 59, 249), 1},
        {Dt(2024, 10, 27, 1, 0, 0), 0},
        {Dt(2024, 1, 1), 0},
        {Dt(2024, 12, 31, 23, 59, 59), 0},
        {Dt(2023, 3, 26, 1, 0, 0), 1},
        {Dt(2023, 3, 26, 0, 59, 59), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(State(c.utc, kCentralBias, kCentralRule), c.state) << Text(c.utc);
}

TEST(DaylightSaving, RuleAcrossTheTurnOfTheYear2024)
{
    // Daylight time starts in October and ends in April, so January and December are both inside
    // it and July is outside. The first Sunday of October 2024 is the 6th; 02:00 local time is
    // 16:00 UTC on the 5th.
    const struct
    {
        TDATETIME utc;
        BYTE state;
    } cases[] = {
        {Dt(2024, 10, 5, 15, 59, 59), 0},
        {Dt(2024, 10, 5, 16, 0, 0), 0}, // the start itself still counts as standard time
        {Dt(2024, 10, 5, 16, 0, 0, 1), 1},
        {Dt(2024, 4, 6, 15, 59, 59), 1},
        {Dt(2024, 4, 6, 16, 0, 0), 0},
        {Dt(2024, 7, 1), 0},
        {Dt(2024, 1, 1), 1},
        {Dt(2024, 12, 31, 23, 59, 59), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(State(c.utc, kSouthBias, kSouthRule), c.state) << Text(c.utc);
}

TEST(DaylightSaving, UnusableRulesAndErrors)
{
    const TDATETIME july = Dt(2024, 7, 1);
    // No daylight bias and no standard bias: no daylight saving at all.
    const TZBIAS flat = {-60, 0, 0};
    EXPECT_EQ(State(july, flat, kCentralRule), DST_NONE);
    DSTRULE garbage{};
    EXPECT_EQ(State(july, flat, garbage), DST_NONE);

    // Only weeks 1 to 5 and months 1 to 12 describe a switch. Values outside either range are not
    // an error: the call succeeds and reports DST_NONE.
    const struct
    {
        bool daylightSwitch;
        unsigned week, month;
    } unusable[] = {{true, 0, 3},   {true, 6, 3},   {true, 5, 13}, {true, 5, 0},
                    {false, 0, 10}, {false, 6, 10}, {false, 5, 13}};
    for (const auto& u : unusable) {
        DSTRULE rule = kCentralRule;
        // Refers into the local copy of the rule, so the writes below leave kCentralRule intact
        // for the next round.
        TDATE& d = (u.daylightSwitch ? rule.tDaylightDate : rule.tStandardDate).tDateTime.tDate;
        d.byDay = static_cast<BYTE>(u.week);
        d.byMonth = static_cast<BYTE>(u.month);
        EXPECT_EQ(State(july, kCentralBias, rule), DST_NONE) << u.week << " " << u.month;
    }

    // Both switches at the same instant (02:00 standard = 03:00 daylight).
    DSTRULE same = {Switch(3, 5, 0, 2), Switch(3, 5, 0, 3)};
    // Unlike an unusable rule this is an error, yet the output is still written, as DST_STANDARD.
    EXPECT_EQ(State(july, kCentralBias, same, E_INVALIDARG), DST_STANDARD);

    // Weekday outside 0..6, invalid switch time, invalid moment.
    DSTRULE badDow = kCentralRule;
    badDow.tStandardDate.byDayOfWeek = 7;
    EXPECT_EQ(State(july, kCentralBias, badDow, E_INVALIDARG), DST_STANDARD);
    // Repeats the bad weekday with week 1 instead of 5, so it must be refused for a counted week
    // as well as for the last one.
    badDow.tStandardDate.tDateTime.tDate.byDay = 1;
    EXPECT_EQ(State(july, kCentralBias, badDow, E_INVALIDARG), DST_STANDARD);
    DSTRULE badTime = kCentralRule;
    badTime.tDaylightDate.tDateTime.tTime.byHour = 24;
    EXPECT_EQ(State(july, kCentralBias, badTime, E_INVALIDARG), DST_STANDARD);
    for (const TDATETIME& bad :
         {Dt(1600, 7, 1), Dt(30828, 7, 1), Dt(2024, 2, 30), Dt(2024, 7, 1, 24)})
        EXPECT_EQ(State(bad, kCentralBias, kCentralRule, E_INVALIDARG), DST_STANDARD) << Text(bad);

    BYTE by = 77;
    EXPECT_EQ(IsDaylightSaving(nullptr, &kCentralBias, &kCentralRule, &by), E_POINTER);
    EXPECT_EQ(IsDaylightSaving(&july, nullptr, &kCentralRule, &by), E_POINTER);
    EXPECT_EQ(IsDaylightSaving(&july, &kCentralBias, nullptr, &by), E_POINTER);
    EXPECT_EQ(IsDaylightSaving(&july, &kCentralBias, &kCentralRule, nullptr), E_POINTER);
    // Null arguments leave the output untouched, in contrast to the E_INVALIDARG cases above,
    // which overwrite it.
    EXPECT_EQ(by, 77);
}

TEST(DaylightSaving, WeekdaysPerMonth)
{
    // The last number is the day limit. February 2024 begins on a Thursday, so limit 29 finds five
    // Thursdays (1, 8, 15, 22, 29) and limit 28 only four. Weekday 7 does not exist and gives 0.
    const struct
    {
        unsigned year, month, dow, days;
        BYTE count;
    } cases[] = {{2024, 3, 0, 31, 5}, {2023, 2, 1, 28, 4}, {2024, 2, 4, 29, 5},
                 {2024, 2, 4, 28, 4}, {2024, 3, 0, 0, 0},  {2024, 3, 7, 31, 0}};
    for (const auto& c : cases) {
        TDATETIME dt = Dt(c.year, c.month, 17);
        EXPECT_EQ(
            GetNumberOfWeekdaysPermonth(&dt, static_cast<BYTE>(c.dow), static_cast<BYTE>(c.days)),
            c.count)
            << c.year << "-" << c.month << " dow " << c.dow;
        // The function sets the day of the caller's record to 1, so callers must not expect the 17
        // to survive.
        EXPECT_EQ(dt.tDate.byDay, 1);
    }
    EXPECT_EQ(GetNumberOfWeekdaysPermonth(nullptr, 0, 31), 0);

    // Against counting day by day, for any day limit the caller may pass.
    for (unsigned year : {1601u, 1900u, 2023u, 2024u, 30827u}) {
        for (unsigned month = 1; month <= 12; ++month) {
            for (unsigned dow = 0; dow <= 7; ++dow) {
                for (unsigned days : {0u, 1u, 7u, 28u, 29u, 30u, 31u, 255u}) {
                    unsigned expected = 0;
                    for (unsigned d = 1; d <= days; ++d) {
                        const TDATE date = Dt(year, month, d).tDate;
                        BYTE byDow = 0;
                        // Days past the end of the month are refused and therefore not counted, so
                        // a limit of 255 must give the same result as the true month length.
                        // Weekday 7 never matches and keeps the count at 0.
                        if (DateToDayOfWeek(&date, &byDow) == S_OK && byDow == dow)
                            ++expected;
                    }
                    // A fresh record for each call, since the call changes its day.
                    TDATETIME dt = Dt(year, month, 9);
                    ASSERT_EQ(GetNumberOfWeekdaysPermonth(&dt, static_cast<BYTE>(dow),
                                                          static_cast<BYTE>(days)),
                              expected)
                        << year << "-" << month << " dow " << dow << " days " << days;
                }
            }
        }
    }
}

TEST(LocalTime, ConversionsByBias)
{
    // State 1 applies the daylight bias, so 12:00 UTC becomes 14:00. States 0, 2 and 9 all give
    // 13:00. The last rows carry the result over a year end and into a leap day, with the tick
    // unchanged.
    const struct
    {
        TDATETIME utc;
        BYTE state;
        TDATETIME local;
    } cases[] = {
        {Dt(2024, 7, 1, 12), 1, Dt(2024, 7, 1, 14)},
        {Dt(2024, 1, 1, 12), 0, Dt(2024, 1, 1, 13)},
        {Dt(2024, 7, 1, 12), 2, Dt(2024, 7, 1, 13)},
        {Dt(2024, 1, 1, 12), 2, Dt(2024, 1, 1, 13)},
        {Dt(2024, 1, 1, 12), 9, Dt(2024, 1, 1, 13)},
        {Dt(2024, 12, 31, 23, 30), 0, Dt(2025, 1, 1, 0, 30)},
        {Dt(2024, 2, 28, 23, 0, 0, 17), 1, Dt(2024, 2, 29, 1, 0, 0, 17)},
    };
    for (const auto& c : cases) {
        TDATETIME out{};
        ASSERT_EQ(UtcToLocalTime(&c.utc, &kCentralBias, c.state, &out), S_OK);
        EXPECT_TRUE(Same(out, c.local)) << Text(c.utc) << " -> " << Text(out);
        // Runs the same row backwards with the same state, so the two conversions must undo each
        // other.
        ASSERT_EQ(LocalTimeToUtc(&c.local, &kCentralBias, c.state, &out), S_OK);
        EXPECT_TRUE(Same(out, c.utc)) << Text(c.local) << " -> " << Text(out);
    }

    // Results outside 1601..30827 and invalid or missing records.
    TDATETIME out = Dt(2000, 1, 1);
    const TDATETIME first = Dt(1601, 1, 1);
    const TDATETIME last = Dt(30827, 12, 31, 23, 59);
    // Local midnight on the first day is 23:00 UTC on 1600-12-31, below the range. The next call
    // fails at the other end, where adding an hour to 23:59 leads into 30828.
    EXPECT_EQ(LocalTimeToUtc(&first, &kCentralBias, 0, &out), E_INVALIDARG);
    EXPECT_EQ(UtcToLocalTime(&last, &kCentralBias, 0, &out), E_INVALIDARG);
    const TDATETIME bad = Dt(2024, 2, 30);
    EXPECT_EQ(UtcToLocalTime(&bad, &kCentralBias, 0, &out), E_INVALIDARG);
    // The three failed calls must not have touched the output, which still holds its starting
    // value.
    EXPECT_TRUE(Same(out, Dt(2000, 1, 1)));
    EXPECT_EQ(UtcToLocalTime(nullptr, &kCentralBias, 0, &out), E_POINTER);
    EXPECT_EQ(UtcToLocalTime(&first, nullptr, 0, &out), E_POINTER);
    EXPECT_EQ(UtcToLocalTime(&first, &kCentralBias, 0, nullptr), E_POINTER);
    EXPECT_EQ(LocalTimeToUtc(&first, nullptr, 0, &out), E_POINTER);
    EXPECT_EQ(LocalTimeToUtc(&first, &kCentralBias, 0, nullptr), E_POINTER);
}

// Every hour of 2000 to 2037 against the zone database, and the second
// before every switch: the daylight state and the local time it gives.
TEST(DaylightSaving, CentralEuropeanRuleAgainstZoneDatabase)
{
    ScopedZone zone("Europe/Berlin");
    if (!ZoneLoaded(3600, 7200))
        GTEST_SKIP() << "no time-zone data for Europe/Berlin on this system";
    const std::int64_t from = UnixTime(2000, 1, 1), to = UnixTime(2038, 1, 1);
    // -1 means there is no earlier hour yet, so the first round cannot be taken for a switch.
    int prevDst = -1;
    long checked = 0;
    for (std::int64_t t = from; t < to; t += 3600) {
        int isDst = 0;
        const long offsetNow = Offset(t, &isDst);
        const std::int64_t probes[2] = {t, t - 1};
        // The second probe, one second earlier, is used only where the state has just changed. The
        // switches fall on full UTC hours, so the hourly step lands exactly on them.
        const int count = (prevDst >= 0 && prevDst != isDst) ? 2 : 1;
        prevDst = isDst;
        for (int i = 0; i < count; ++i) {
            int expectDst = isDst;
            // For the earlier probe both the offset and the expected state are read again, because
            // the values for t belong to the other side of the switch.
            const long offset = i == 0 ? offsetNow : Offset(probes[i], &expectDst);
            const TDATETIME utc = UtcRecord(probes[i]);
            BYTE by = 77;
            ASSERT_EQ(IsDaylightSaving(&utc, &kCentralBias, &kCentralRule, &by), S_OK);
            ASSERT_EQ(by, expectDst) << Text(utc);
            TDATETIME local{};
            ASSERT_EQ(UtcToLocalTime(&utc, &kCentralBias, by, &local), S_OK);
            // Shifting the Unix time by the offset and reading it as UTC gives the local clock
            // time: 12:00 UTC plus 7200 seconds reads 14:00.
            ASSERT_TRUE(Same(local, UtcRecord(probes[i] + offset)))
                << Text(utc) << " -> " << Text(local);
            ++checked;
        }
    }
    // The years 2000 to 2037 are 38, each adding two extra probes. A missed switch would lower the
    // total.
    EXPECT_EQ(checked, (to - from) / 3600 + 2 * 38); // two switches a year
}

// The first Sunday of October to the first Sunday of April, as the zone
// database has it for Sydney from 2008 on. At the exact daylight start the
// rule gives standard time, one tick later daylight time.
TEST(DaylightSaving, TurnOfTheYearRuleAgainstZoneDatabase)
{
    ScopedZone zone("Australia/Sydney");
    // The seasons are reversed here: UTC+11 in January and UTC+10 in July.
    if (!ZoneLoaded(39600, 36000))
        GTEST_SKIP() << "no time-zone data for Australia/Sydney on this system";
    const std::int64_t from = UnixTime(2008, 1, 1), to = UnixTime(2038, 1, 1);
    int prevDst = -1;
    int starts = 0;
    for (std::int64_t t = from; t < to; t += 3600) {
        int isDst = 0;
        const long offset = Offset(t, &isDst);
        const TDATETIME utc = UtcRecord(t);
        BYTE by = 77;
        ASSERT_EQ(IsDaylightSaving(&utc, &kSouthBias, &kSouthRule, &by), S_OK);
        // At this single moment the rule and the zone database disagree by design, so the hour is
        // checked apart from the others and one tick (4 ms) later again.
        if (prevDst == 0 && isDst == 1) {
            ++starts;
            ASSERT_EQ(by, DST_STANDARD) << Text(utc);
            const TDATETIME justAfter = UtcRecord(t, 1);
            ASSERT_EQ(IsDaylightSaving(&justAfter, &kSouthBias, &kSouthRule, &by), S_OK);
            ASSERT_EQ(by, DST_DAYLIGHT) << Text(justAfter);
        } else {
            ASSERT_EQ(by, isDst) << Text(utc);
            TDATETIME local{};
            ASSERT_EQ(UtcToLocalTime(&utc, &kSouthBias, by, &local), S_OK);
            ASSERT_TRUE(Same(local, UtcRecord(t + offset))) << Text(utc) << " -> " << Text(local);
        }
        // The hour of the switch back has already passed the general check above; this adds the
        // second before it, which must still be daylight time.
        if (prevDst == 1 && isDst == 0) {
            int dst = 0;
            Offset(t - 1, &dst);
            const TDATETIME before = UtcRecord(t - 1);
            ASSERT_EQ(IsDaylightSaving(&before, &kSouthBias, &kSouthRule, &by), S_OK);
            ASSERT_EQ(by, dst) << Text(before);
        }
        prevDst = isDst;
    }
    // One start each October from 2008 to 2037. The sweep begins in the middle of daylight time,
    // so the start of 2007 is not counted.
    EXPECT_EQ(starts, 30);
}
