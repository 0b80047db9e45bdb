// The date texts of export time stamps: known texts, TZ, agreement with
// the C library, and the zone held by a ZoneScope.
#include "csvtestutil.h"
#include "datetext.h"
#include "tablefmt.h"
#include "testscale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

TEST(DateText, CalcTimeStringUtc)
{
    TzScope tz("UTC");
    struct Case
    {
        DWORD dt;
        const char* expected; // null: no text
    };
    const Case cases[] = {
        {0, "Mon Dec 31 22:00:00 1979"},
        {1831958047u, "Tue Jan 19 03:14:07 2038"},
        {1831958048u, nullptr},
        {0xFFFFFFFFu, nullptr},
        {0x80000000u, nullptr},
        {0xED31761Fu, nullptr}, // the sum is 0xFFFFFFFF
        {0xED317620u, nullptr}, // the sum wraps to 0
        {0xFFFFFFFEu, nullptr},
        {7200u + 86400u + 7435u, "Wed Jan 02 02:03:55 1980"},
        {7200u + 31u * 86400u + 28u * 86400u, "Fri Feb 29 00:00:00 1980"},
    };
    for (const Case& c : cases) {
        const char* got = CalcTimeString(c.dt);
        if (c.expected == nullptr) {
            EXPECT_EQ(got, nullptr) << c.dt;
        } else {
            ASSERT_NE(got, nullptr) << c.dt;
            EXPECT_EQ(std::string(got), c.expected) << c.dt;
        }
    }
}

TEST(DateText, CalcTimeStringHonoursTz)
{
    {
        TzScope tz("CET-1CEST,M3.5.0,M10.5.0/3");
        // 1979-12-31 22:00 UTC is 23:00 in winter.
        ASSERT_NE(CalcTimeString(0), nullptr);
        EXPECT_EQ(std::string(CalcTimeString(0)), "Mon Dec 31 23:00:00 1979");
        // 2000-07-01 12:00:00 UTC is 14:00 in summer.
        const DWORD dt = 962452800u - TIME_STAMP_OFFSET;
        ASSERT_NE(CalcTimeString(dt), nullptr);
        EXPECT_EQ(std::string(CalcTimeString(dt)), "Sat Jul 01 14:00:00 2000");
        // The hour after the autumn change shows 02:30 twice, summer and winter.
        const DWORD dtSummer = 972779400u - TIME_STAMP_OFFSET; // 2000-10-29 00:30 UTC
        EXPECT_EQ(std::string(CalcTimeString(dtSummer)), "Sun Oct 29 02:30:00 2000");
        EXPECT_EQ(std::string(CalcTimeString(dtSummer + 3600)), "Sun Oct 29 02:30:00 2000");
    }
    {
        TzScope tz("UTC");
        EXPECT_EQ(std::string(CalcTimeString(0)), "Mon Dec 31 22:00:00 1979");
        // A TZ changed without tzset is taken up all the same, as localtime does.
        kvtest::PutTzOnly("EST5");
        EXPECT_EQ(std::string(CalcTimeString(0)), "Mon Dec 31 17:00:00 1979");
        kvtest::PutTzOnly(nullptr);
        kvtest::PutTzOnly("UTC");
        EXPECT_EQ(std::string(CalcTimeString(0)), "Mon Dec 31 22:00:00 1979");
    }
}

// The date text must be what the C library's local time gives, also across
// clock changes, half-hour shifts and repeated stamps of one hour, whatever
// shortcut the conversion takes for long logs.
// The date text of stamp dt as the C library's local time gives it; empty
// when the library gives none.
static std::string LibraryTimeText(DWORD dt)
{
    static const char* const kWd[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(dt) + TIME_STAMP_OFFSET;
    std::tm tm{};
    if (!kvtest::PlatformLocalTime(t, &tm))
        return {};
    char sz[64];
    std::snprintf(sz, sizeof sz, "%s %s %02d %02d:%02d:%02d %d", kWd[tm.tm_wday], kMon[tm.tm_mon],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return sz;
}

// The log lines' form of a date text: where it is given, the same 24
// characters as TimeText; where it is not, TimeText has another form.
static bool WordsMatch(DWORD dt, std::string_view svWant)
{
    char got[26];
    std::memset(got, '#', sizeof got);
    if (!TimeTextTo(dt, got))
        return got[0] == '#' && got[25] == '#' &&
               (svWant.size() != 24 || std::endian::native != std::endian::little ||
                svWant.substr(17, 2) == "60");
    return std::string_view(got, 24) == svWant && got[24] == '#' && got[25] == '#';
}

TEST(DateText, CalcTimeStringAgreesWithTheCLibrary)
{
    const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                           "Asia/Kolkata", "America/St_Johns", "right/Europe/Berlin",
                           // Rules without a zone file: a clock change every spring and autumn.
                           "CET-1CEST,M3.5.0,M10.5.0/3", "<-0230>2:30<-0130>,M3.2.0/2,M11.1.0/2"};
    int nZones = 0;
    for (const char* zone : zones) {
        if (!kvtest::ZoneAvailable(zone))
            continue;
        ++nZones;
        TzScope tz(zone);
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        DWORD dwStep = 0;
        for (int i = 0; i < 200000 / kvtest::kSingleThreadShare; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // Mostly a walk in small steps (as logs are), now and then a jump,
            // and every clock change of the zone passes by in the walk.
            if (i % 1000 == 0)
                dwStep = static_cast<DWORD>(x % 1831958048u);
            else
                dwStep += static_cast<DWORD>(x % 7200);
            const DWORD dt = dwStep % 1831958048u;
            const std::string want = LibraryTimeText(dt);
            ASSERT_FALSE(want.empty()) << zone << " " << dt;
            const std::string_view svGot = TimeText(dt);
            ASSERT_EQ(svGot, want) << zone << " " << dt;
            ASSERT_TRUE(WordsMatch(dt, want)) << zone << " " << dt;
            const char* got = CalcTimeString(dt);
            ASSERT_NE(got, nullptr) << zone << " " << dt;
            ASSERT_STREQ(got, want.c_str()) << zone << " " << dt;
        }
    }
    if (nZones < 2)
        GTEST_SKIP() << "no zone data on this machine: only UTC was compared";
}

// Stamps in no order over 58 years, as a restored base or a broken clock
// writes them: every day of the range comes back again and again, each time
// with another clock, so every date of the calendar is met. Every text
// against the C library.
TEST(DateText, TimeTextOfStampsInNoOrderAgreesWithTheCLibrary)
{
    const char* zones[] = {"UTC", "CET-1CEST,M3.5.0,M10.5.0/3", "Australia/Lord_Howe"};
    constexpr DWORD kSpan = 1831958048u; // every stamp up to 2038, about 21 200 days
    for (const char* zone : zones) {
        if (!kvtest::ZoneAvailable(zone))
            continue;
        TzScope tz(zone);
        std::uint64_t x = 0x2545F4914F6CDD1Dull;
        for (int i = 0; i < 300000 / kvtest::kSingleThreadShare; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            const DWORD dt = static_cast<DWORD>(x % kSpan);
            const std::string want = LibraryTimeText(dt);
            ASSERT_FALSE(want.empty()) << zone << " " << dt;
            ASSERT_EQ(TimeText(dt), want) << zone << " " << dt;
            ASSERT_TRUE(WordsMatch(dt, want)) << zone << " " << dt;
        }
    }
}

TEST(DateText, ZoneScopeKeepsTheZoneUntilItEnds)
{
    TzScope tz("UTC");
    {
        const ZoneScope zone;
        kvtest::PutTzOnly("EST5");
        EXPECT_EQ(std::string(CalcTimeString(0)), "Mon Dec 31 22:00:00 1979");
    }
    EXPECT_EQ(std::string(CalcTimeString(0)), "Mon Dec 31 17:00:00 1979");
}
