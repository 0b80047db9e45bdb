#include "csvtestutil.h"
#include "localtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The calendar's two directions as values: INT64_MIN, and fields of all
// -1, where there is no answer.
std::int64_t SecondsOf(const LocalFields& f)
{
    std::int64_t ll = 0;
    return LocalSecondsOf(f, &ll) ? ll : INT64_MIN;
}
LocalFields FieldsOf(std::int64_t ll)
{
    LocalFields f{-1, -1, -1, -1, -1, -1, -1};
    FieldsOfLocalSeconds(ll, &f);
    return f;
}

#if defined(KV_SANITIZED_ADDRESS) || defined(KV_SANITIZED_THREAD) || !defined(NDEBUG) ||           \
    defined(_WIN32)
// Sanitizers, debug builds and Windows (run under an emulator, its zones all
// from one table tested on its own) compare fewer stamps, and look for
// transitions in steps of twelve hours instead of three: still every
// transition of every zone (the closest two lie four days apart), and still
// finer than the table's daily samples.
constexpr int kRandomStamps = 200000;
constexpr std::int64_t kEndSeconds = 20000;
constexpr std::int64_t kScanStep = 12 * 3600;
#else
constexpr int kRandomStamps = 1000000;
constexpr std::int64_t kEndSeconds = 200000;
constexpr std::int64_t kScanStep = 3 * 3600;
#endif

std::string Text(const LocalFields& f)
{
    char sz[80];
    std::snprintf(sz, sizeof sz, "%d-%02d-%02d %02d:%02d:%02d wday %d", f.iYear, f.iMon + 1,
                  f.iMday, f.iHour, f.iMin, f.iSec, f.iWday);
    return sz;
}

// What the C library itself says, straight from its local time (on
// Windows: the time zone database compiled in, see PlatformLocalTime).
bool Library(std::int64_t t, LocalFields* pF)
{
    const auto tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!kvtest::PlatformLocalTime(tt, &tm))
        return false;
    *pF = {tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
    return true;
}

// Compares the table with the library at t; a message when they differ.
std::string Differs(const LocalZone& zone, std::int64_t t)
{
    LocalFields want{};
    LocalFields got{};
    const bool bWant = Library(t, &want);
    const bool bGot = zone.ToFields(t, &got);
    if (bWant == bGot && (!bWant || want == got))
        return {};
    return "at " + std::to_string(t) + ": library " + (bWant ? Text(want) : "none") + ", table " +
           (bGot ? Text(got) : "none");
}

// The instants where the library's offset (local seconds minus UTC seconds,
// found from its fields) changes, found by a scan in steps of a few hours
// and halving, independently of the table's own search.
std::vector<std::int64_t> Transitions()
{
    auto offset = [](std::int64_t t) {
        LocalFields f{};
        if (!Library(t, &f))
            return INT64_MIN;
        return SecondsOf(f) - t;
    };
    std::vector<std::int64_t> v;
    std::int64_t lo = LocalZone::kFirst;
    std::int64_t lOff = offset(lo);
    while (lo < LocalZone::kLast) {
        std::int64_t hi = std::min<std::int64_t>(lo + kScanStep, LocalZone::kLast);
        const std::int64_t hOff = offset(hi);
        if (hOff != lOff) {
            std::int64_t a = lo;
            std::int64_t b = hi;
            while (b - a > 1) {
                const std::int64_t m = a + (b - a) / 2;
                (offset(m) == lOff ? a : b) = m;
            }
            v.push_back(b);
        }
        lo = hi;
        lOff = hOff;
    }
    return v;
}

using kvtest::ZoneAvailable;

} // namespace

TEST(LocalZoneTable, FieldsAndLocalSecondsAreInverse)
{
    struct Case
    {
        std::int64_t ll;
        LocalFields f;
    };
    const Case cases[] = {
        {0, {1970, 0, 1, 0, 0, 0, 4}},
        {-1, {1969, 11, 31, 23, 59, 59, 3}},
        {951782400, {2000, 1, 29, 0, 0, 0, 2}}, // a leap day of a century year
        {4107542400, {2100, 2, 1, 0, 0, 0, 1}}, // 2100 has no 29 February
        {-2147483648, {1901, 11, 13, 20, 45, 52, 5}},
        {2147483647, {2038, 0, 19, 3, 14, 7, 2}},
        {kFirstCalendarDay * 86400, {1601, 0, 1, 0, 0, 0, 1}},
        {kLastCalendarDay * 86400 + 86399, {30827, 11, 31, 23, 59, 59, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(FieldsOf(c.ll)), Text(c.f)) << c.ll;
        EXPECT_EQ(SecondsOf(c.f), c.ll) << Text(c.f);
    }
    // Outside the calendar there is no answer either way.
    LocalFields f{};
    EXPECT_FALSE(FieldsOfLocalSeconds(kFirstCalendarDay * 86400 - 1, &f));
    EXPECT_FALSE(FieldsOfLocalSeconds((kLastCalendarDay + 1) * 86400, &f));
    std::int64_t ll = 0;
    EXPECT_FALSE(LocalSecondsOf({1600, 11, 31, 0, 0, 0, 0}, &ll));
    EXPECT_FALSE(LocalSecondsOf({2000, 12, 1, 0, 0, 0, 0}, &ll));
    // Every day for 270 years around 1970, and every 97th of the calendar:
    // a valid date that counts back to the same day, on the right weekday.
    auto check = [](std::int64_t d) {
        const std::int64_t ll = d * 86400 + 45296; // 12:34:56
        const LocalFields f = FieldsOf(ll);
        const bool bLeap = f.iYear % 4 == 0 && (f.iYear % 100 != 0 || f.iYear % 400 == 0);
        static constexpr int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int iLen = kLen[f.iMon < 0 || f.iMon > 11 ? 0 : f.iMon] + (f.iMon == 1 && bLeap);
        const bool bOk = f.iMon >= 0 && f.iMon <= 11 && f.iMday >= 1 && f.iMday <= iLen &&
                         f.iHour == 12 && f.iMin == 34 && f.iSec == 56 &&
                         f.iWday == static_cast<int>(((d + 4) % 7 + 7) % 7) && SecondsOf(f) == ll;
        return bOk ? std::string() : std::to_string(d) + ": " + Text(f);
    };
    for (std::int64_t d = -50000; d <= 50000; ++d)
        ASSERT_EQ(check(d), "");
    for (std::int64_t d = kFirstCalendarDay; d <= kLastCalendarDay; d += 97)
        ASSERT_EQ(check(d), "");
    // A leap second counts as the next minute's first, and so is no count.
    const LocalFields leap{2016, 11, 31, 23, 59, 60, 6};
    EXPECT_EQ(SecondsOf(leap), 1483228800);
    EXPECT_NE(FieldsOf(SecondsOf(leap)), leap);
}

// Millions of stamps per zone against the C library: both sides of every
// transition, the ends of the 32-bit range, and random stamps all over it.
TEST(LocalZoneTable, AgreesWithTheCLibraryInEveryZone)
{
    const char* zones[] = {
        nullptr, // the system's zone: TZ not set
        "UTC",
        "Europe/Berlin",
        "Asia/Kathmandu",      // +05:45, before that +05:30
        "Australia/Lord_Howe", // half an hour of daylight saving
        "America/St_Johns",    // -03:30
        "Africa/Casablanca",   // daylight saving paused for Ramadan: changes weeks apart
        "Africa/Monrovia",     // -00:44:30 until 1972: an offset with seconds
        "Pacific/Apia",        // a whole day skipped at the end of 2011
        "Europe/Dublin",       // negative daylight saving
        "right/Europe/Berlin", // leap seconds: 23:59:60
        "EST5EDT,M3.2.0,M11.1.0",
        "EST5EDT",                            // the form Windows' C runtime reads too (US rules)
        "<+0330>-3:30<+0430>,J79/24,J263/24", // rules only, changes at midnight
        ":Europe/Berlin",
        "No/Such_Zone", // unknown: the library's UTC
    };
    int nCompared = 0;
    for (const char* szZone : zones) {
        if (szZone != nullptr && !ZoneAvailable(szZone))
            continue;
        const char* szOld = std::getenv("TZ");
        const std::string strOld = szOld != nullptr ? szOld : "";
        kvtest::PutTzOnly(szZone);
        SCOPED_TRACE(szZone != nullptr ? szZone : "(system zone)");
        const LocalZone& zone = CurrentLocalZone();
        ++nCompared;

        const std::vector<std::int64_t> transitions = Transitions();
        for (std::int64_t t : transitions)
            for (std::int64_t d = -2; d <= 2; ++d) {
                const std::int64_t x = t + d;
                if (x >= LocalZone::kFirst && x <= LocalZone::kLast) {
                    const std::string diff = Differs(zone, x);
                    ASSERT_TRUE(diff.empty()) << diff;
                }
            }
        for (std::int64_t i = 0; i < kEndSeconds; ++i) {
            std::string diff = Differs(zone, LocalZone::kFirst + i);
            ASSERT_TRUE(diff.empty()) << diff;
            diff = Differs(zone, LocalZone::kLast - i);
            ASSERT_TRUE(diff.empty()) << diff;
        }
        std::uint64_t x = 0x243F6A8885A308D3ull;
        for (int i = 0; i < kRandomStamps; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            const std::int64_t t = LocalZone::kFirst + static_cast<std::int64_t>(x & 0xFFFFFFFFu);
            const std::string diff = Differs(zone, t);
            ASSERT_TRUE(diff.empty()) << diff;
        }
        // Outside the table's range the library answers directly.
        for (std::int64_t t :
             {LocalZone::kFirst - 1, LocalZone::kLast + 1, std::int64_t{1} << 40}) {
            const std::string diff = Differs(zone, t);
            EXPECT_TRUE(diff.empty()) << diff;
        }
        kvtest::SetTz(szOld != nullptr ? strOld.c_str() : nullptr);
    }
    EXPECT_GE(nCompared, 3);
}

// Known texts, so that a library and a table that agree on something wrong
// would still fail.
TEST(LocalZoneTable, KnownLocalTimes)
{
    struct Case
    {
        const char* szZone;
        std::int64_t t;
        const char* expected;
    };
    const Case cases[] = {
        {"Asia/Kathmandu", 946684800, "2000-01-01 05:45:00 wday 6"},
        {"America/St_Johns", 946684800, "1999-12-31 20:30:00 wday 5"},
        {"Australia/Lord_Howe", 946684800, "2000-01-01 11:00:00 wday 6"}, // +11 in summer
        {"Africa/Monrovia", 0, "1969-12-31 23:15:30 wday 3"},
        {"right/UTC", 1483228826, "2016-12-31 23:59:60 wday 6"},
        {"EST5EDT,M3.2.0,M11.1.0", 1000000000, "2001-09-08 21:46:40 wday 6"},
        {":America/St_Johns", 946684800, "1999-12-31 20:30:00 wday 5"},
        {"No/Such_Zone", 1000000000, "2001-09-09 01:46:40 wday 0"},
        {"UTC", 2147483647, "2038-01-19 03:14:07 wday 2"},
        {"UTC", -2147483647 - 1, "1901-12-13 20:45:52 wday 5"},
    };
    for (const Case& c : cases) {
        if (!ZoneAvailable(c.szZone))
            continue;
#ifdef _WIN32
        if (c.t < 0)
            continue; // Windows' runtime has no local time before 1970
#endif
        TzScope tz(c.szZone);
        LocalFields f{};
        ASSERT_TRUE(CurrentLocalZone().ToFields(c.t, &f)) << c.szZone;
        EXPECT_EQ(Text(f), c.expected) << c.szZone << " " << c.t;
    }
}

// Every change of the offset since 1970 in zones whose rules changed (the
// United States' daylight saving in 2007, south-east Australia's in 2008,
// Nepal's offset in 1986, Lord Howe's half hour), on both sides, against
// the committed list zone_changes.txt; and no change the list lacks. The
// list is what the GNU C library gives: on Linux it is checked against the
// library too, which rewrites it with KV_UPDATE_EXPECTED=1.
TEST(LocalZoneTable, EveryChangeSince1970InZonesThatChangedRules)
{
    const char* zones[] = {"America/New_York", "Australia/Sydney", "Asia/Kathmandu",
                           "Australia/Lord_Howe"};
    const std::string path = KV_SOURCE_DIR "/tests/reports/zone_changes.txt";
    struct Change
    {
        std::int64_t t, llBefore, llAfter;
        bool operator==(const Change&) const = default;
    };
    auto offset = [](std::int64_t t) {
        LocalFields f{};
        return Library(t, &f) ? SecondsOf(f) - t : INT64_MIN;
    };
    // The changes the platform's local time shows, from 1970 on.
    auto platformChanges = [&offset] {
        std::vector<Change> v;
        for (std::int64_t t : Transitions())
            if (t > 0)
                v.push_back({t, offset(t - 1), offset(t)});
        return v;
    };
#ifndef _WIN32
    if (const char* sz = std::getenv("KV_UPDATE_EXPECTED"); sz != nullptr && *sz == '1') {
        std::ofstream out(path, std::ios::trunc);
        out << "# Every change of the local offset from 1970 to 2038 as the GNU C library\n"
               "# gives it: zone, UTC instant, offset before and after (seconds east of\n"
               "# UTC). Rewritten by KV_UPDATE_EXPECTED=1 test_reports on Linux.\n";
        for (const char* szZone : zones) {
            TzScope tz(szZone);
            CurrentLocalZone();
            for (const Change& c : platformChanges())
                out << szZone << ' ' << c.t << ' ' << c.llBefore << ' ' << c.llAfter << '\n';
        }
    }
#endif
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::map<std::string, std::vector<Change>> listed;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string zone;
        Change c{};
        ASSERT_TRUE(fields >> zone >> c.t >> c.llBefore >> c.llAfter) << line;
        listed[zone].push_back(c);
    }
    for (const char* szZone : zones) {
        SCOPED_TRACE(szZone);
        if (!ZoneAvailable(szZone))
            continue;
        TzScope tz(szZone);
        const LocalZone& zone = CurrentLocalZone();
        const std::vector<Change>& want = listed[szZone];
        ASSERT_GT(want.size(), 0u);
        for (const Change& c : want) {
            for (std::int64_t t : {c.t - 1, c.t}) {
                LocalFields f{};
                ASSERT_TRUE(zone.ToFields(t, &f)) << t;
                EXPECT_EQ(SecondsOf(f) - t, t < c.t ? c.llBefore : c.llAfter)
                    << "at " << t << ": " << Text(f);
            }
        }
        EXPECT_EQ(platformChanges(), want);
    }
}

// Switching zones and back: each TZ value keeps its own table, and the
// library is set to the zone again before its table grows.
TEST(LocalZoneTable, ZonesSwitchedBackAndForth)
{
    const std::int64_t summer = 962452800; // 2000-07-01 12:00 UTC
    const std::int64_t later = 1593604800; // 2020-07-01 12:00 UTC
    const LocalZone* pBerlin = nullptr;
    for (int round = 0; round < 2; ++round) {
        {
            TzScope tz("CET-1CEST,M3.5.0,M10.5.0/3");
            const LocalZone& zone = CurrentLocalZone();
            if (pBerlin == nullptr)
                pBerlin = &zone;
            EXPECT_EQ(&zone, pBerlin);
            // The second round asks for a chunk the first did not build.
            const std::string diff = Differs(zone, round == 0 ? summer : later);
            EXPECT_TRUE(diff.empty()) << diff;
        }
        {
            TzScope tz("EST5");
            const LocalZone& zone = CurrentLocalZone();
            EXPECT_NE(&zone, pBerlin);
            LocalFields f{};
            ASSERT_TRUE(zone.ToFields(round == 0 ? later : summer, &f));
            EXPECT_EQ(f.iHour, 7);
        }
    }
}

// Threads that meet chunks nobody has asked for yet build them once and
// agree with the library (ThreadSanitizer watches the table).
TEST(LocalZoneTable, ThreadsShareOneTable)
{
    TzScope tz("Australia/Lord_Howe");
    if (!ZoneAvailable("Australia/Lord_Howe"))
        GTEST_SKIP() << "no zone data on this machine";
    const LocalZone& zone = CurrentLocalZone();
    std::vector<std::string> errors(3);
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < errors.size(); ++k)
        threads.emplace_back([&zone, &errors, k] {
            std::uint64_t x = 0x9E3779B97F4A7C15ull;
            for (int i = 0; i < kRandomStamps / 20 && errors[k].empty(); ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                errors[k] = Differs(zone, LocalZone::kFirst + static_cast<std::int64_t>(
                                                                  (x + k * 977) & 0xFFFFFFFFu));
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& e : errors)
        EXPECT_TRUE(e.empty()) << e;
}
