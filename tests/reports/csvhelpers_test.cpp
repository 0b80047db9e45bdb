/*
 * Checks the helpers that write strings, numbers, units and stored names for the reports. Capture
 * runs a call against a fresh memory file and returns what it wrote, which is then compared with
 * fixed text. For floats, a second test compares thousands of values with the output of snprintf,
 * since the helper must agree with it digit by digit. Where a helper fills a caller's buffer, the
 * buffer is first filled with a marker character so that a missing terminator shows.
 */
#include "csvhelpers.h"
#include "csvtestutil.h"
#include "outfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The file lives only during this call, so the callable must not keep the pointer; the text is
// returned as a string of its own.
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
    // The width is a minimum and never cuts digits: 123456 at width 4 stays whole. A negative
    // width aligns to the left and switches zero filling off, as filling on the right would change
    // the number. Hex digits are upper case.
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

TEST(CsvHelpers, FloatExamples)
{
    struct Case
    {
        float f;
        int exp;
        int width;
        const char* expected;
    };
    // The exponent is the negated number of decimals: -2 gives two, 0 gives none and no point. A
    // positive exponent becomes a negative precision, which printf treats as not given, hence six
    // decimals. The sign survives for -0.0 and a negative NaN, and the width applies to nan and
    // inf too.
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
    // The fixed seed makes each run use the same values, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<DWORD> bits;
    std::uniform_int_distribution<int> exps(-12, 3);
    std::uniform_int_distribution<int> widths(-12, 20);
    // 0.125 and 0.375 are exact ties at two decimals. The others include the largest finite floats
    // of both signs, the smallest positive one, and decimals such as 2.675 that a float can't hold
    // exactly.
    std::vector<float> values = {0.125f,   0.375f, 2.675f, 1e-7f,  3.4028235e38f, -3.4028235e38f,
                                 1.4e-45f, 0.005f, 0.015f, 0.025f, 99.995f};
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns spread the values over the whole exponent range, unlike random
        // numbers from an interval. Infinities and NaNs are left out below.
        DWORD b = bits(rng);
        float f;
        std::memcpy(&f, &b, sizeof f);
        if (std::isfinite(f))
            values.push_back(f);
    }
    auto out = OutFile::Memory();
    for (float f : values) {
        for (int k = 0; k < 3; ++k) {
            // Two rounds use random exponents and the third uses -128, the lowest signed 8-bit
            // value. Its negation, 128, no longer fits that type, so the precision has to be
            // computed in a wider one.
            const int exp = k == 2 ? -128 : exps(rng);
            const int width = widths(rng);
            // Large enough for the longest case: a sign, 39 digits, the point and 128 decimals
            // make 169 characters.
            char buf[1024];
            std::snprintf(buf, sizeof buf, "%*.*f", width, -exp, static_cast<double>(f));
            // All values go into one memory file, so the old length marks where the text of this
            // call begins.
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
    // The whole code is compared: 0x10001 has 1 in its low 16 bits but must not give the text of
    // unit 1. Codes without a unit give an empty string.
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
        // For codes without a unit the buffer must still receive its terminator, or the comparison
        // would read the Z characters.
        std::memset(sz, 'Z', sizeof sz);
        DefUnit(c.code, sz);
        EXPECT_EQ(std::string(sz), c.bytes) << c.code;
        EXPECT_EQ(std::string(DefUnitText(c.code)), c.bytes) << c.code;
    }
}

TEST(CsvHelpers, StoredNameConversion)
{
    struct Case
    {
        std::u16string units; // the stored field, all of it
        std::size_t limit;
        std::string expected;
    };
    // A name ends at whichever comes first: a terminator, a character above U+00FF, the end of the
    // field or the limit. Semicolons and line breaks pass through unchanged, without quoting.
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
        // The same name is tested in both forms the helpers accept, as stored bytes and as 16-bit
        // units, and both must give the same text.
        std::vector<BYTE> raw(c.units.size() * 2);
        for (std::size_t i = 0; i < c.units.size(); ++i)
            PutLeWord(raw.data() + 2 * i, static_cast<WORD>(c.units[i]));
        // The limit counts characters without the terminator, so the buffer needs one more.
        std::vector<char> out(c.limit + 1, 'Z');
        const std::size_t n = StoredNameToText(raw.data(), c.units.size(), c.limit, out.data());
        EXPECT_EQ(std::string(out.data()), c.expected);
        // The returned length leaves out the terminator.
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
