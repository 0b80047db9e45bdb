#include "tzdb.h"
#include "tzrule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

#ifndef _WIN32
// The C library's offset at t in the zone TZ names (set beforehand).
std::int64_t LibraryOffset(std::int64_t t)
{
    const auto tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (::localtime_r(&tt, &tm) == nullptr)
        return INT64_MIN;
    return tm.tm_gmtoff;
}

// TZ set for a scope, the previous value back afterwards.
class TzSet
{
  public:
    explicit TzSet(const std::string& value)
    {
        if (const char* sz = std::getenv("TZ"))
            m_old = sz, m_bHad = true;
        ::setenv("TZ", value.c_str(), 1);
        ::tzset();
    }
    ~TzSet()
    {
        if (m_bHad)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TzSet(const TzSet&) = delete;
    TzSet& operator=(const TzSet&) = delete;

  private:
    std::string m_old;
    bool m_bHad = false;
};

// The last instant of a 32-bit time stamp.
constexpr std::int64_t kLast32 = 2147483647;

// The instants from 1970 to llEnd where an offset function changes: a sample
// every day, halving between two that differ.
template <class F> std::vector<std::int64_t> Changes(F offset, std::int64_t llEnd)
{
    std::vector<std::int64_t> v;
    std::int64_t lo = 0;
    std::int64_t lOff = offset(lo);
    while (lo < llEnd) {
        const std::int64_t hi = std::min(lo + 86400, llEnd);
        const std::int64_t hOff = offset(hi);
        if (hOff != lOff) {
            std::int64_t a = lo, b = hi;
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
#endif

} // namespace

#ifndef _WIN32
// Every zone of the table against the C library reading the database the
// table was made from, from 1970 to the end of the 32-bit range: the same
// offset every other day, and on both sides of every change the library shows.
TEST(TzdbTable, AgreesWithTheCLibraryInEveryZone)
{
    ASSERT_GT(tzdb::ZoneCount(), 300u);
    // Samples two days apart: the closest two changes of any zone lie four
    // days apart, so none changes and changes back unseen.
    constexpr std::int64_t llStep = 2 * 86400;
    for (std::size_t i = 0; i < tzdb::ZoneCount(); ++i) {
        const std::string name(tzdb::ZoneName(i));
        SCOPED_TRACE(name);
        const tzdb::Zone* pZone = tzdb::FindZone(name);
        ASSERT_NE(pZone, nullptr);
        const TzSet tz(name);
        std::int64_t lo = 0;
        std::int64_t lOff = LibraryOffset(lo);
        ASSERT_EQ(pZone->OffsetAt(lo), lOff);
        while (lo < kLast32) {
            const std::int64_t hi = std::min(lo + llStep, kLast32);
            const std::int64_t hOff = LibraryOffset(hi);
            ASSERT_EQ(pZone->OffsetAt(hi), hOff) << "at " << hi;
            if (hOff != lOff) {
                std::int64_t a = lo, b = hi;
                while (b - a > 1) {
                    const std::int64_t m = a + (b - a) / 2;
                    (LibraryOffset(m) == lOff ? a : b) = m;
                }
                for (std::int64_t t : {b - 2, b - 1, b, b + 1})
                    ASSERT_EQ(pZone->OffsetAt(t), LibraryOffset(t)) << "at " << t;
            }
            lo = hi;
            lOff = hOff;
        }
    }
}

// Rule strings as TZ takes them, against the C library's reading.
TEST(TzdbRule, AgreesWithTheCLibrary)
{
    const char* rules[] = {
        "EST5EDT,M3.2.0,M11.1.0",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "AEST-10AEDT,M10.1.0,M4.1.0/3",       // daylight saving over the new year
        "<+0330>-3:30<+0430>,J79/24,J263/24", // Julian days, changes at midnight
        "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",    // a change at a negative time
        "XXX3YYY,100/2:30,300",               // days of the year, 29 February counted
        "IST-2IDT,M3.4.4/26,M10.5.0",         // beyond 24 hours
        "NZST-12NZDT-13:45,M9.5.0,M4.1.0/3",
        "EST5",
        "<+0545>-5:45",
    };
    for (const char* sz : rules) {
        SCOPED_TRACE(sz);
        tzdb::PosixRule rule;
        ASSERT_TRUE(tzdb::ParsePosixRule(sz, &rule));
        const TzSet tz(sz);
        // Up to 2100: a rule string holds for ever.
        constexpr std::int64_t kEnd = 4102444800;
        const std::vector<std::int64_t> want = Changes(LibraryOffset, kEnd);
        EXPECT_EQ(
            Changes([&rule](std::int64_t t) { return std::int64_t{tzdb::PosixOffset(rule, t)}; },
                    kEnd),
            want);
        for (std::int64_t p : want)
            for (std::int64_t t : {p - 1, p})
                ASSERT_EQ(tzdb::PosixOffset(rule, t), LibraryOffset(t)) << "at " << t;
    }
}
#endif

TEST(TzdbRule, NotARuleString)
{
    tzdb::PosixRule rule;
    for (const char* sz : {"", "UT", "No/Such_Zone", "EST", "EST5EDT,M3", "EST5EDT,M13.1.0,M11.1.0",
                           "<AB>5", "CET-1CEST,M3.5.0,M10.5.0/3x"})
        EXPECT_FALSE(tzdb::ParsePosixRule(sz, &rule)) << sz;
}

// The names Windows gives its zones, through the CLDR mapping.
TEST(TzdbWindows, NamesMapToZones)
{
    // A native build makes its table without the mapping where the CLDR's
    // data is not installed; a Windows build does not build without it.
    if (tzdb::ZoneOfWindowsName("UTC").empty())
        GTEST_SKIP() << "no mapping of Windows zone names (windowsZones.xml) at build time";
    EXPECT_EQ(tzdb::ZoneOfWindowsName("W. Europe Standard Time"), "Europe/Berlin");
    EXPECT_EQ(tzdb::ZoneOfWindowsName("Eastern Standard Time"), "America/New_York");
    EXPECT_EQ(tzdb::ZoneOfWindowsName("AUS Eastern Standard Time"), "Australia/Sydney");
    EXPECT_EQ(tzdb::ZoneOfWindowsName("Nepal Standard Time"), "Asia/Katmandu");
    EXPECT_EQ(tzdb::ZoneOfWindowsName("No Such Standard Time"), "");
    EXPECT_EQ(tzdb::ZoneOfWindowsName(""), "");
    // Every zone the mapping names is in the table.
    for (const char* sz : {"W. Europe Standard Time", "Nepal Standard Time", "UTC"})
        EXPECT_NE(tzdb::FindZone(tzdb::ZoneOfWindowsName(sz)), nullptr) << sz;
    EXPECT_EQ(tzdb::FindZone("No/Such_Zone"), nullptr);
}
