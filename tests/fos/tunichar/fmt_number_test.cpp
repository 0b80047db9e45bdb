/*
 * Checks the number formatters for binary, octal, decimal, hexadecimal and signed decimal output.
 * RunFormatter calls one of them on a guarded buffer and returns its result, the text as narrow
 * characters and whether the buffer was respected. Tables give exact expectations for chosen
 * values, and a sweep compares the unsigned formatters with a digit string built by Digits. A
 * number too long for its field must give FALSE and, in the tables and the sweep, an empty string.
 */
#include "ustdlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using Formatter = BOOLEAN (*)(DWORD, ECHAR*, BYTE, BOOLEAN);

// Neither 0 nor ASCII, so a unit left unwritten before the terminator is noticed as well as one
// overwritten behind the field.
constexpr ECHAR kGuard = 0xBEEF;

// Runs the formatter on a buffer of exactly the size the caller must provide
// (width + 1 code units, at least 2) followed by guard units. bSound is false
// when the field has no terminator, holds a non-ASCII unit, or anything beyond
// it was touched.
struct Outcome
{
    BOOLEAN bResult;
    std::string text;
    bool bSound;
};

// Units between the terminator and the end of the field are not checked, so a formatter may write
// there without failing.
Outcome RunFormatter(Formatter fn, DWORD dwValue, BYTE byWidth, BOOLEAN bZeros)
{
    // Width 0 still needs two units, one digit and the terminator, because it is treated as a
    // field of one.
    const std::size_t size = std::max<std::size_t>(byWidth + 1u, 2u);
    // The widest field, 255, takes 256 units; the 8 behind it keep guards in place even then.
    std::array<ECHAR, 256 + 8> buf;
    buf.fill(kGuard);
    // The formatter runs while o is being initialised, so the buffer is already filled when the
    // loop reads it.
    Outcome o{fn(dwValue, buf.data(), byWidth, bZeros), {}, true};
    std::size_t i = 0;
    for (; i < size && buf[i] != 0; ++i) {
        o.bSound = o.bSound && buf[i] < 0x80;
        o.text.push_back(static_cast<char>(buf[i]));
    }
    // Reaching size means that no terminator was found inside the field.
    o.bSound = o.bSound && i < size;
    for (std::size_t j = size; j < buf.size(); ++j)
        o.bSound = o.bSound && buf[j] == kGuard;
    return o;
}

// Takes the lowest digit first and puts each new one in front: 10 in radix 2 gives 0, 10, 010,
// 1010. Zero needs its own branch, since the loop would return an empty string for it.
std::string Digits(DWORD v, unsigned radix)
{
    if (v == 0)
        return "0";
    std::string s;
    for (; v != 0; v /= radix)
        s.insert(s.begin(), "0123456789ABCDEF"[v % radix]);
    return s;
}

struct Case
{
    Formatter fn;
    const char* name;
    DWORD dwValue;
    BYTE byWidth;
    BOOLEAN bZeros;
    BOOLEAN bExpected;
    const char* text;
};

} // namespace

TEST(FormatDWord, DocumentedCases)
{
    // These strings must outlive the table, which keeps only their c_str() pointers.
    const std::string thirtyNineZerosAndOne = std::string(39, '0') + "1";
    const std::string highBit = "1" + std::string(31, '0');
    // The field must hold every digit: 1234567 fits width 7, 12345678 does not. Width 0 acts as 1,
    // so 5 is accepted and 15 refused. Without the zeros flag the width is only a limit and
    // nothing is padded.
    const Case cases[] = {
        {FormatDWordDec, "Dec", 1234, 7, FALSE, TRUE, "1234"},
        {FormatDWordDec, "Dec", 1234, 7, TRUE, TRUE, "0001234"},
        {FormatDWordDec, "Dec", 1234567, 7, FALSE, TRUE, "1234567"},
        {FormatDWordDec, "Dec", 12345678, 7, FALSE, FALSE, ""},
        {FormatDWordHex, "Hex", 255, 4, TRUE, TRUE, "00FF"},
        {FormatDWordHex, "Hex", 255, 1, FALSE, FALSE, ""},
        {FormatDWordHex, "Hex", 0xFFFFFFFF, 8, FALSE, TRUE, "FFFFFFFF"},
        {FormatDWordHex, "Hex", 0xFFFFFFFF, 12, TRUE, TRUE, "0000FFFFFFFF"},
        {FormatDWordHex, "Hex", 0xFFFFFFFF, 12, FALSE, TRUE, "FFFFFFFF"},
        {FormatDWordHex, "Hex", 0xFFFFFFFF, 0, FALSE, FALSE, ""},
        {FormatDWordDec, "Dec", 5, 0, FALSE, TRUE, "5"},
        {FormatDWordDec, "Dec", 15, 0, FALSE, FALSE, ""},
        {FormatDWordDec, "Dec", 0, 7, TRUE, TRUE, "0000000"},
        {FormatDWordDec, "Dec", 0, 7, FALSE, TRUE, "0"},
        {FormatDWordDec, "Dec", 0, 0, TRUE, TRUE, "0"},
        {FormatDWordDec, "Dec", 1, 40, TRUE, TRUE, thirtyNineZerosAndOne.c_str()},
        {FormatDWordDec, "Dec", 4294967295u, 10, FALSE, TRUE, "4294967295"},
        {FormatDWordDec, "Dec", 4294967295u, 9, TRUE, FALSE, ""},
        {FormatDWordBin, "Bin", 5, 3, TRUE, TRUE, "101"},
        {FormatDWordBin, "Bin", 8, 3, FALSE, FALSE, ""},
        {FormatDWordBin, "Bin", 0x80000000u, 32, FALSE, TRUE, highBit.c_str()},
        {FormatDWordOct, "Oct", 0xFFFFFFFF, 11, FALSE, TRUE, "37777777777"},
        {FormatDWordOct, "Oct", 8, 4, TRUE, TRUE, "0010"},
        // Any non-zero flag value asks for leading zeros.
        {FormatDWordHex, "Hex", 0xAB, 4, 0x80, TRUE, "00AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.dwValue) + " width " +
                     std::to_string(c.byWidth) + " zeros " + std::to_string(c.bZeros));
        const Outcome o = RunFormatter(c.fn, c.dwValue, c.byWidth, c.bZeros);
        EXPECT_TRUE(o.bSound);
        EXPECT_EQ(o.bResult, c.bExpected);
        EXPECT_EQ(o.text, c.text);
    }
}

// Every radix, every width up to one past the longest number and a few wide
// fields up to 255, both flags, on values around each digit boundary and
// random ones, against a plain digit-string model.
TEST(FormatDWord, MatchesDigitModel)
{
    const struct
    {
        Formatter fn;
        unsigned radix;
    } radices[] = {
        {FormatDWordBin, 2}, {FormatDWordOct, 8}, {FormatDWordDec, 10}, {FormatDWordHex, 16}};
    // The fixed seed gives the same values on every run, so a reported mismatch can be repeated.
    std::mt19937 rng(4711);
    std::vector<unsigned> widths = {40, 100, 254, 255};
    for (unsigned w = 0; w <= 34; ++w)
        widths.push_back(w);
    for (const auto& r : radices) {
        std::vector<DWORD> values = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF};
        // p is 64 bits wide so that it can pass 0xFFFFFFFF and end the loop; in 32 bits, radix 2
        // would wrap to 0 and never stop.
        for (unsigned long long p = r.radix; p <= 0xFFFFFFFFull; p *= r.radix) {
            // p - 1 is the largest number of one length and p the smallest of the next, such as
            // 999 and 1000.
            values.push_back(static_cast<DWORD>(p - 1));
            values.push_back(static_cast<DWORD>(p));
        }
        // The random shift spreads the values over short and long numbers; unshifted ones would
        // nearly all be long.
        for (int i = 0; i < 20; ++i)
            values.push_back(static_cast<DWORD>(rng()) >> (rng() % 32));
        for (DWORD v : values) {
            const std::string digits = Digits(v, r.radix);
            for (unsigned w : widths) {
                const std::size_t field = std::max(w, 1u);
                for (BOOLEAN z : {FALSE, TRUE}) {
                    const Outcome o = RunFormatter(r.fn, v, static_cast<BYTE>(w), z);
                    std::string expected;
                    BOOLEAN bExpected = TRUE;
                    if (digits.size() > field && v != 0)
                        bExpected = FALSE;
                    else if (z)
                        expected = std::string(field - digits.size(), '0') + digits;
                    else
                        expected = digits;
                    // One combined test keeps the sweep from flooding the log: the first mismatch
                    // is reported with its inputs and ends the test.
                    if (!o.bSound || o.bResult != bExpected || o.text != expected) {
                        ADD_FAILURE()
                            << "radix " << r.radix << " value " << v << " width " << w << " zeros "
                            << int(z) << ": got " << int(o.bResult) << " \"" << o.text << "\"";
                        return;
                    }
                }
            }
        }
    }
}

TEST(FormatSLongDec, SignAndWidth)
{
    // The minus sign takes one place of the width: -1234 in 8 with zeros leaves 7 for digits,
    // giving -0001234, and in 4 it does not fit. The smallest LONG is written as a subtraction
    // because 2147483648 does not fit a 32-bit signed literal.
    const struct
    {
        LONG lValue;
        BYTE byWidth;
        BOOLEAN bZeros;
        BOOLEAN bExpected;
        const char* text;
    } cases[] = {
        {-1234, 8, TRUE, TRUE, "-0001234"},
        {-1234, 8, FALSE, TRUE, "-1234"},
        {-1234, 5, FALSE, TRUE, "-1234"},
        {-1234, 4, FALSE, FALSE, ""},
        {-2147483647 - 1, 11, FALSE, TRUE, "-2147483648"},
        {-2147483647 - 1, 10, FALSE, FALSE, ""},
        {-5, 2, TRUE, TRUE, "-5"},
        {1234, 4, FALSE, TRUE, "1234"}, // no room kept for a sign
        {2147483647, 10, TRUE, TRUE, "2147483647"},
        {0, 3, TRUE, TRUE, "000"},
    };
    // RunFormatter expects a DWORD formatter, so a lambda adapts the signed one: -1234 travels as
    // 4294966062 and is cast back before the call.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lValue) + " width " + std::to_string(c.byWidth));
        // The sign counts in the width, so width + 1 units are enough.
        const Outcome o =
            RunFormatter([](DWORD v, ECHAR* b, BYTE w,
                            BOOLEAN z) { return FormatSLongDec(static_cast<LONG>(v), b, w, z); },
                         static_cast<DWORD>(c.lValue), c.byWidth, c.bZeros);
        EXPECT_TRUE(o.bSound);
        EXPECT_EQ(o.bResult, c.bExpected);
        EXPECT_EQ(o.text, c.text);
    }
}

// After the sign, widths 0 and 1 leave no place for a digit. The refusal must come before anything
// is written, not even a terminator, unlike -1234 in width 4 above, which leaves an empty string.
TEST(FormatSLongDec, NegativeWithoutRoomLeavesBufferUntouched)
{
    for (BYTE w : {0, 1}) {
        ECHAR buf[4] = {u'x', u'y', u'z', kGuard};
        EXPECT_EQ(FormatSLongDec(-5, buf, w, TRUE), FALSE);
        EXPECT_EQ(buf[0], u'x');
        EXPECT_EQ(buf[1], u'y');
        EXPECT_EQ(buf[2], u'z');
    }
}

TEST(FormatDWord, NullBufferIsRejected)
{
    // Covers a non-zero value, zero and a negative one, so each path has to check the pointer
    // before its first write.
    EXPECT_EQ(FormatDWordDec(12, nullptr, 5, TRUE), FALSE);
    EXPECT_EQ(FormatDWordHex(0, nullptr, 5, TRUE), FALSE);
    EXPECT_EQ(FormatSLongDec(-12, nullptr, 5, TRUE), FALSE);
}
