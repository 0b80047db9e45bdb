#include "csvhelpers.h"
#include "csvtestutil.h"
#include "outfile.h"
#include "testscale.h"
#include "tablefmt.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

template <typename F> std::string Capture(F f)
{
    auto p = OutFile::Memory();
    f(p.get());
    return p->Text();
}

} // namespace

TEST(CsvHelpers, PutStr)
{
    EXPECT_EQ(Capture([](OutFile* f) { ConsolePutStr("abc", f); }), "abc\n");
    EXPECT_EQ(Capture([](OutFile* f) { ConsolePutStr("", f); }), "\n");
    EXPECT_EQ(Capture([](OutFile* f) { ConsolePutStrNoLF(" x; ", f); }), " x; ");
}

TEST(CsvHelpers, DWordDecAndHexMatchPrintf)
{
    struct Case
    {
        DWORD v;
        int width;
        BOOLEAN zero;
        bool hex;
        const char* expected;
    };
    const Case cases[] = {
        {7, 0, FALSE, false, "7"},
        {7, 4, FALSE, false, "   7"},
        {7, 4, TRUE, false, "0007"},
        {123456, 4, FALSE, false, "123456"},
        {123456, 4, TRUE, false, "123456"},
        {0, 0, TRUE, false, "0"},
        {0, 3, TRUE, false, "000"},
        {0xFFFFFFFF, 0, FALSE, false, "4294967295"},
        {1, 10, FALSE, false, "         1"},
        {7, -4, FALSE, false, "7   "},
        {7, -4, TRUE, false, "7   "},
        {0x1A2B, 8, TRUE, true, "00001A2B"},
        {0x1A2B, 10, FALSE, true, "      1A2B"},
        {0x1A2B, 0, FALSE, true, "1A2B"},
        {0xABCDEF12, 2, TRUE, true, "ABCDEF12"},
        {0, 0, FALSE, true, "0"},
    };
    for (const Case& c : cases) {
        const std::string got = Capture([&](OutFile* f) {
            if (c.hex)
                ConsolePrintDWordHex(c.v, static_cast<SBYTE>(c.width), c.zero, f);
            else
                ConsolePrintDWordDec(c.v, static_cast<SBYTE>(c.width), c.zero, f);
        });
        EXPECT_EQ(got, c.expected) << c.v << " width " << c.width;
    }
}

// The log columns' right-aligned numbers, against printf: every kind of
// value, widths from none to beyond the writer's padding pieces.
TEST(CsvHelpers, PutDecRightMatchesPrintf)
{
    // Every digit count of a 32-bit value, signs, and 64-bit values.
    const std::int64_t values[] = {
        0,          1,           -1,         9,          10,
        -10,        99,          100,        12345,      -98765,
        123456,     -1234567,    12345678,   -99999999,  100000000,
        -123456789, 999999999,   1000000000, 2147483647, -2147483647 - 1,
        4294967295, -4294967295, INT64_MAX,  INT64_MIN,  1000000000000LL};
    for (std::int64_t v : values) {
        for (int width :
             {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 20, 21, 22, 64, 65, 127, 200}) {
            char want[256];
            std::snprintf(want, sizeof want, "%*lld", width, static_cast<long long>(v));
            const std::string got = Capture([&](OutFile* f) {
                f->Put('[');
                PutField(f, v, width);
                f->Put(']');
            });
            // Built by appends: GCC 12 at -O3 warns falsely (-Wrestrict) on
            // "[" + std::string(...).
            std::string expect(1, '[');
            expect += want;
            expect += ']';
            EXPECT_EQ(got, expect) << v << " width " << width;
        }
    }
}

// The same for the widths fixed when compiling (the log columns' fast path):
// every digit count of every 32-bit and 34-bit value up to 10^10 and past it,
// negative values and zero, each between two neighbours so that a byte
// written too far or a length committed wrong shows.
template <int W> void CheckDecField(std::int64_t v)
{
    char want[64];
    std::snprintf(want, sizeof want, "[%*lld]", W, static_cast<long long>(v));
    const std::string got = Capture([&](OutFile* f) {
        f->Put('[');
        PutField<W>(f, v);
        f->Put(']');
    });
    EXPECT_EQ(got, want) << v << " width " << W;
}

// The same at a place of the caller's, exactly W characters between guards.
template <int W> void CheckDecFieldAt(std::uint32_t v)
{
    char want[32];
    std::snprintf(want, sizeof want, "[%*lu]", W, static_cast<unsigned long>(v));
    char got[32];
    std::memset(got, '#', sizeof got);
    got[0] = '[';
    FieldAt<W>(got + 1, v);
    got[W + 1] = ']';
    EXPECT_EQ(std::string_view(got, W + 2), want) << v << " width " << W;
    EXPECT_EQ(got[W + 2], '#') << v << " width " << W;
}

TEST(CsvHelpers, PutDecFieldMatchesPrintf)
{
    std::vector<std::int64_t> values = {0,          -1,         -99999999,   INT64_MIN,  INT64_MAX,
                                        4294967295, 9999999999, 10000000000, 99999999999};
    for (std::int64_t p = 1; p <= 10000000000; p *= 10)
        for (std::int64_t v : {p - 1, p, p + 1, 3 * p + 7, 9 * p + p - 1})
            values.push_back(v);
    for (std::int64_t v : values) {
        CheckDecField<0>(v);
        CheckDecField<1>(v);
        CheckDecField<4>(v);
        CheckDecField<5>(v);
        CheckDecField<7>(v);
        CheckDecField<8>(v);
        CheckDecField<9>(v);
        CheckDecField<10>(v);
        CheckDecField<11>(v);
        CheckDecField<12>(v);
        CheckDecField<16>(v);
        if (v >= 0 && v <= 4294967295) {
            CheckDecFieldAt<10>(static_cast<std::uint32_t>(v));
            CheckDecFieldAt<11>(static_cast<std::uint32_t>(v));
            CheckDecFieldAt<16>(static_cast<std::uint32_t>(v));
        }
    }
}

// The digits made eight at a time in a register: every value below a
// million, every upper half of four digits (with a lower half that changes
// along), and a million values more spread over the whole range, against a
// loop. In SSE2 lanes on x86-64, by word arithmetic elsewhere and in the
// builds with KV_PORTABLE_DIGITS (clang-release), so both are checked.
TEST(CsvHelpers, EightDigitsAtOnce)
{
#ifdef KV_SSE2_DIGITS
    RecordProperty("digits", "SSE2");
#else
    RecordProperty("digits", "word arithmetic");
#endif
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "little-endian only";
    auto check = [](std::uint32_t v) {
        char want[8];
        std::uint32_t w = v;
        for (int i = 7; i >= 0; --i, w /= 10)
            want[i] = static_cast<char>('0' + w % 10);
        const std::uint64_t x = numtext_detail::EightDigitsLe(v);
        char got[8];
        std::memcpy(got, &x, 8);
        return std::memcmp(got, want, 8) == 0;
    };
    for (std::uint32_t v = 0; v < 1000000; ++v)
        ASSERT_TRUE(check(v)) << v;
    for (std::uint32_t hi = 0; hi < 10000; ++hi)
        for (std::uint32_t lo : {0u, 9999u - hi, hi, 9999u})
            ASSERT_TRUE(check(hi * 10000u + lo)) << hi * 10000u + lo;
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < 1000000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        ASSERT_TRUE(check(x % 100000000u)) << x % 100000000u;
    }
    ASSERT_TRUE(check(99999999u));
}

TEST(CsvHelpers, FloatExamples)
{
    struct Case
    {
        float f;
        int exp;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {2.5f, -2, 3, "2.50"},
        {-0.5f, -2, 3, "-0.50"},
        {3.0f, 0, 3, "  3"},
        {1234.567f, -2, 3, "1234.57"},
        {25.0f, -2, 3, "25.00"},
        {1.0f, 2, 0, "1.000000"}, // positive exponent: six decimals
        {-0.0f, -2, 0, "-0.00"},
        {1.5f, -1, -6, "1.5   "},
        {std::numeric_limits<float>::quiet_NaN(), -2, 6, "   nan"},
        {-std::numeric_limits<float>::quiet_NaN(), -2, 3, "-nan"},
        {std::numeric_limits<float>::infinity(), -2, 5, "  inf"},
        {-std::numeric_limits<float>::infinity(), -2, 0, "-inf"},
        {std::numeric_limits<float>::infinity(), 0, -5, "inf  "},
    };
    for (const Case& c : cases) {
        const std::string got = Capture([&](OutFile* f) {
            ConsolePrintFloat(c.f, static_cast<SBYTE>(c.exp), static_cast<SBYTE>(c.width), f);
        });
        EXPECT_EQ(got, c.expected) << c.f << " exp " << c.exp << " width " << c.width;
    }
}

// Every finite float must come out exactly as printf writes it, including
// ties, huge magnitudes and long precisions.
TEST(CsvHelpers, FloatAgreesWithPrintf)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<DWORD> bits;
    std::uniform_int_distribution<int> exps(-12, 3);
    std::uniform_int_distribution<int> widths(-12, 20);
    std::vector<float> values = {0.125f,   0.375f, 2.675f, 1e-7f,  3.4028235e38f, -3.4028235e38f,
                                 1.4e-45f, 0.005f, 0.015f, 0.025f, 99.995f};
    for (int i = 0; i < 20000; ++i) {
        DWORD b = bits(rng);
        float f;
        std::memcpy(&f, &b, sizeof f);
        if (std::isfinite(f))
            values.push_back(f);
    }
    auto out = OutFile::Memory();
    for (float f : values) {
        for (int k = 0; k < 3; ++k) {
            const int exp = k == 2 ? -128 : exps(rng);
            const int width = widths(rng);
            char buf[1024];
            std::snprintf(buf, sizeof buf, "%*.*f", width, -exp, static_cast<double>(f));
            const std::size_t nBefore = out->Text().size();
            ConsolePrintFloat(f, static_cast<SBYTE>(exp), static_cast<SBYTE>(width), out.get());
            ASSERT_EQ(out->Text().substr(nBefore), buf)
                << "value " << f << " exp " << exp << " width " << width;
        }
    }
}

TEST(CsvHelpers, DefUnit)
{
    struct Case
    {
        LONG code;
        const char* bytes;
    };
    const Case cases[] = {
        {1, "\x20\xC2\xB0\x43"},
        {2, "\x20\xC2\xB0\x46"},
        {3, "\x20\x25\x72\x46"},
        {4, "\x20\x25"},
        {7, "\x20\x74\x64\x20\xC2\xB0\x43"},
        {8, "\x20\x74\x64\x20\xC2\xB0\x46"},
        {129, "\x20\x67\x2F\x6D\xC2\xB3"},
        {0, ""},
        {5, ""},
        {6, ""},
        {130, ""},
        {-1, ""},
        {0x10001, ""},
    };
    for (const Case& c : cases) {
        char sz[DEFUNIT_SIZE];
        std::memset(sz, 'Z', sizeof sz);
        DefUnit(c.code, sz);
        EXPECT_EQ(std::string(sz), c.bytes) << c.code;
        EXPECT_EQ(std::string(DefUnitText(c.code)), c.bytes) << c.code;
    }
}

TEST(CsvHelpers, CalcTimeStringUtc)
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

TEST(CsvHelpers, CalcTimeStringHonoursTz)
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

TEST(CsvHelpers, CalcTimeStringAgreesWithTheCLibrary)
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
TEST(CsvHelpers, TimeTextOfStampsInNoOrderAgreesWithTheCLibrary)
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

TEST(CsvHelpers, ZoneScopeKeepsTheZoneUntilItEnds)
{
    TzScope tz("UTC");
    {
        const ZoneScope zone;
        kvtest::PutTzOnly("EST5");
        EXPECT_EQ(std::string(CalcTimeString(0)), "Mon Dec 31 22:00:00 1979");
    }
    EXPECT_EQ(std::string(CalcTimeString(0)), "Mon Dec 31 17:00:00 1979");
}

TEST(CsvHelpers, StoredNameConversion)
{
    struct Case
    {
        std::u16string units; // the stored field, all of it
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {u"Cold room\0xyz", 63, "Cold room"},
        {std::u16string(u"K\u00FChl") + u'\0', 63, "K\xFChl"},
        {u"ab\u20ACcd", 63, "ab"},
        {u"\u0100", 63, ""},
        {u"abcdef", 6, "abcdef"}, // fills the field, no terminator
        {u"abcdef", 4, "abcd"},   // the limit cuts it
        {u"", 10, ""},
        {std::u16string(80, u'm'), 79, std::string(79, 'm')},
        {u"a;b\nc", 10, "a;b\nc"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> raw(c.units.size() * 2);
        for (std::size_t i = 0; i < c.units.size(); ++i)
            PutLeWord(raw.data() + 2 * i, static_cast<WORD>(c.units[i]));
        std::vector<char> out(c.limit + 1, 'Z');
        const std::size_t n = StoredNameToText(raw.data(), c.units.size(), c.limit, out.data());
        EXPECT_EQ(std::string(out.data()), c.expected);
        EXPECT_EQ(n, c.expected.size());
        std::vector<char> out2(c.limit + 1, 'Z');
        StoredNameToText(c.units.data(), c.units.size(), c.limit, out2.data());
        EXPECT_EQ(std::string(out2.data()), c.expected);
        EXPECT_EQ(
            Capture([&](OutFile* f) { PutStoredName(raw.data(), c.units.size(), c.limit, f); }),
            c.expected);
        EXPECT_EQ(
            Capture([&](OutFile* f) { PutStoredName(c.units.data(), c.units.size(), c.limit, f); }),
            c.expected);
    }
}
