/*
 * Checks FILETIME arithmetic and the conversions between FILETIME and TDATETIME against results
 * reached another way: native 64-bit and 128-bit integers for the arithmetic, the C library's UTC
 * functions for the calendar. Integers go through Ft() into the function called and come back
 * through U64() for the comparison. The random generators have fixed seeds, so a failing round
 * returns on the next run. Fixed cases add word borrows, limits, rejected input and null pointers,
 * and pin down whether an output is written when a call fails.
 */
#include "clock.h"
#include "clock_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <random>

using namespace clocktest;

namespace {

// The last accepted value is exactly the start of tick 249 in the last second of year 30827.
// kMaxFt + 1 is already refused, although it lies within that same tick.
constexpr std::uint64_t kMaxFt = 0x7FFF35F4F06BE3C0ull;

// Operands of every size: a random bit length, then random bits, with the
// edge values mixed in.
struct Operands
{
    std::mt19937_64 rng{20240331};
    std::uint64_t Next64()
    {
        switch (rng() % 8) {
        case 0:
            return 0;
        case 1:
            // The shift count stays within 0 to 63, because shifting a 64-bit value by 64 is
            // undefined. The result is a run of 1 to 64 low one bits, for example 0xFF for a count
            // of 56.
            return ~0ull >> (rng() % 64);
        case 2:
            return 1ull << (rng() % 64);
        default: {
            const unsigned bits = 1 + rng() % 64;
            // A mask for 64 bits would need 1ull << 64, which is undefined, so the random number
            // is taken whole. For 4 bits the mask is 0xF.
            return bits == 64 ? rng() : rng() & ((1ull << bits) - 1);
        }
        }
    }
    // Takes either half of a 64-bit operand. The upper half is 0 for operands of up to 32 bits, so
    // zero turns up often as a factor and as a divisor.
    DWORD Next32() { return static_cast<DWORD>(Next64() >> (rng() % 2 ? 32 : 0)); }
};

constexpr int kRounds = 20000;

} // namespace

TEST(FileTimeArithmetic, AddSubCompareAgainstNativeArithmetic)
{
    Operands ops;
    for (int i = 0; i < kRounds; ++i) {
        const std::uint64_t a = ops.Next64(), b = ops.Next64();
        const FILETIME fa = Ft(a), fb = Ft(b);
        const FILETIME sum = FileTimeAddFileTime(&fa, &fb);
        const FILETIME diff = FileTimeSubFileTime(&fa, &fb);
        const SBYTE cmp = CmpFileTime(&fa, &fb);
        const SBYTE expectedCmp = a > b ? 1 : (a < b ? -1 : 0);
        // The expected values wrap modulo 2^64, so carries and borrows must cross from the low to
        // the high word and whatever leaves the top is dropped. The comparison is unsigned as
        // well.
        if (U64(sum) != a + b || U64(diff) != a - b || cmp != expectedCmp)
            FAIL() << a << " " << b << ": sum " << U64(sum) << " diff " << U64(diff) << " cmp "
                   << int(cmp);
    }
}

TEST(FileTimeArithmetic, MultiplyAndDivideAgainstInt128)
{
    Operands ops;
    for (int i = 0; i < kRounds; ++i) {
        const DWORD a = ops.Next32(), b = ops.Next32();
        FILETIME p{};
        DWordMultiply(&p, a, b);
        // The product of two DWORDs is at most (2^32 - 1)^2 and fits in 64 bits, so nothing is cut
        // off here, unlike the 64-bit product below, which keeps its low 64 bits.
        ASSERT_EQ(U64(p), static_cast<std::uint64_t>(u128{a} * b)) << a << " * " << b;

        const std::uint64_t x = ops.Next64(), y = ops.Next64();
        const FILETIME fx = Ft(x), fy = Ft(y);
        const FILETIME m = FileTimeMulFileTime(&fx, &fy);
        ASSERT_EQ(U64(m), static_cast<std::uint64_t>(u128{x} * y)) << x << " * " << y;

        // Division: once on any value, once on a value whose quotient fits.
        DWORD d = ops.Next32();
        // The divisor 0 is replaced by 1 just to keep this reference division defined; the
        // expected result for 0 is chosen separately.
        const std::uint64_t q = x / (d == 0 ? 1 : d);
        // Three rules apply: divisor 0 gives 0, divisor 1 gives the low word even if the value is
        // larger, and any other divisor gives the quotient, held at 0xFFFFFFFF when it exceeds 32
        // bits.
        DWORD expected = d == 0
                             ? 0
                             : (d == 1 ? static_cast<DWORD>(x)
                                       : (q > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(q)));
        ASSERT_EQ(FileTimeDivDWord(&fx, d), expected) << x << " / " << d;

        if (d < 2)
            d = 2 + (a >> 1);
        // Builds a dividend whose quotient is exactly a. The remainder is below d, so the sum
        // stays below (a + 1) * d and fits in 64 bits. With a = 7, d = 10 and remainder 3 it is
        // 73, and 73 / 10 gives 7 again.
        const u128 wide = u128{a} * d + (y % d);
        const FILETIME fw = Ft(static_cast<std::uint64_t>(wide));
        ASSERT_EQ(FileTimeDivDWord(&fw, d), a) << static_cast<std::uint64_t>(wide) << " / " << d;
    }
}

TEST(FileTimeArithmetic, DocumentedCases)
{
    // The values are neighbours on either side of bit 63. A signed comparison of the high words,
    // or one that looks at the low words first, would turn the order round.
    FILETIME hi = {0, 0x80000000u}, lo = {0xFFFFFFFFu, 0x7FFFFFFFu};
    EXPECT_EQ(CmpFileTime(&hi, &lo), 1);
    EXPECT_EQ(CmpFileTime(&lo, &hi), -1);
    EXPECT_EQ(CmpFileTime(&lo, &lo), 0);

    const FILETIME zero = {0, 0}, one = {1, 0};
    const FILETIME r = FileTimeSubFileTime(&zero, &one);
    EXPECT_EQ(r.dwLowDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(r.dwHighDateTime, 0xFFFFFFFFu);
    // Borrow when the low word of b is 0.
    const FILETIME a = {5, 3}, b = {0, 1};
    EXPECT_EQ(U64(FileTimeSubFileTime(&a, &b)), 0x200000005ull);

    const FILETIME tenMillion = Ft(10000000);
    EXPECT_EQ(FileTimeDivDWord(&tenMillion, 3), 3333333u);
    EXPECT_EQ(FileTimeDivDWord(&tenMillion, 0), 0u);
    const FILETIME big = Ft(0x123456789ull);
    EXPECT_EQ(FileTimeDivDWord(&big, 1), 0x23456789u); // low word for divisor 1
    EXPECT_EQ(FileTimeDivDWord(&big, 2), 0x91A2B3C4u);

    EXPECT_EQ(U64(FTOneMilliSecond), 10000u);
    EXPECT_EQ(U64(FTOneSecond), 10000000u);
    EXPECT_EQ(U64(FTOneMinute), 600000000u);
    EXPECT_EQ(U64(FTOneHour), 36000000000ull);
    EXPECT_EQ(U64(FTOneDay), 864000000000ull);
}

TEST(FileTimeArithmetic, AddToFileTimeUnits)
{
    // The factors equal the constants checked in the test above: 123 goes with the millisecond, 14
    // with the second, 69 with the minute, 70 with the hour and 83 with the day.
    const struct
    {
        WORD wUnit;
        std::uint64_t factor;
    } units[] = {{123, 10000ull},
                 {14, 10000000ull},
                 {69, 600000000ull},
                 {70, 36000000000ull},
                 {83, 864000000000ull}};
    Operands ops;
    for (int i = 0; i < kRounds; ++i) {
        const auto& u = units[i % 5];
        const std::uint64_t start = ops.Next64();
        const LONG amount = static_cast<LONG>(ops.Next32());
        // The amount is widened before it is negated, because the smallest LONG has no positive
        // counterpart in 32 bits. -2147483648 becomes the magnitude 2147483648.
        const std::uint64_t magnitude = amount < 0 ? 0ull - static_cast<std::int64_t>(amount)
                                                   : static_cast<std::uint64_t>(amount);
        // A magnitude of 2^31 days exceeds 64 bits, so the product is formed in 128 bits and then
        // cut. AddToFileTime must wrap in the same way.
        const std::uint64_t delta = static_cast<std::uint64_t>(u128{magnitude} * u.factor);
        const std::uint64_t expected = amount < 0 ? start - delta : start + delta;
        FILETIME ft = Ft(start);
        ASSERT_EQ(AddToFileTime(&ft, amount, u.wUnit), S_OK);
        ASSERT_EQ(U64(ft), expected) << start << " + " << amount << " unit " << u.wUnit;
    }

    FILETIME ft = Ft(100000000000ull);
    ASSERT_EQ(AddToFileTime(&ft, -90, 69), S_OK);
    EXPECT_EQ(U64(ft), 100000000000ull - 54000000000ull);
    ft = Ft(0);
    // The smallest LONG is spelled as a difference because 2147483648 does not fit in an int.
    // Starting from 0, the result wraps below zero and the call still returns S_OK.
    ASSERT_EQ(AddToFileTime(&ft, -2147483647 - 1, 14), S_OK);
    EXPECT_EQ(U64(ft), 0ull - 2147483648ull * 10000000ull);

    // Most of these codes sit directly beside a valid one, so a range check in place of exact
    // matches would be noticed. The time must stay at 777.
    for (WORD bad : {0, 15, 68, 71, 82, 84, 122, 124, 0xFFFF}) {
        ft = Ft(777);
        EXPECT_EQ(AddToFileTime(&ft, 5, bad), E_INVALIDARG) << bad;
        EXPECT_EQ(U64(ft), 777u);
    }
    EXPECT_EQ(AddToFileTime(nullptr, 5, 14), E_POINTER);
}

TEST(FileTimeArithmetic, SecondsSinceReference)
{
    const FILETIME ref = Ft(0x0123456789ABCDEFull);
    const struct
    {
        std::uint64_t time;
        HRESULT hr;
        DWORD seconds;
    } cases[] = {
        {U64(ref), S_OK, 0},
        {U64(ref) + 15000000, S_OK, 1},
        {U64(ref) + 9999999, S_OK, 0},
        {U64(ref) + 4294967295ull * 10000000ull + 9999999, S_OK, 0xFFFFFFFFu},
        {U64(ref) - 1, E_INVALIDARG, 0},
        {0, E_INVALIDARG, 0},
    };
    for (const auto& c : cases) {
        const FILETIME t = Ft(c.time);
        // The start value tells a written 0 from an untouched output: a time before the reference
        // fails and still sets the seconds to 0.
        DWORD dw = 12345;
        EXPECT_EQ(FiletimeToSecondsSince(&t, &ref, &dw), c.hr) << c.time;
        EXPECT_EQ(dw, c.seconds) << c.time;
    }

    Operands ops;
    for (int i = 0; i < 2000; ++i) {
        const DWORD s = ops.Next32();
        FILETIME t{};
        ASSERT_EQ(SecondsSinceToFiletime(s, &ref, &t), S_OK);
        ASSERT_EQ(U64(t), U64(ref) + std::uint64_t{s} * 10000000ull);
        // Adds less than one second, which the way back must drop, so s is expected again and not
        // s + 1.
        const FILETIME later = Ft(U64(t) + (s % 10000000));
        DWORD back = 0;
        ASSERT_EQ(FiletimeToSecondsSince(&later, &ref, &back), S_OK);
        ASSERT_EQ(back, s);
    }

    // With a null argument the outputs keep their old values, in contrast to the time before the
    // reference, which stores 0.
    DWORD dw = 7;
    FILETIME t = Ft(1);
    EXPECT_EQ(FiletimeToSecondsSince(nullptr, &ref, &dw), E_POINTER);
    EXPECT_EQ(FiletimeToSecondsSince(&t, nullptr, &dw), E_POINTER);
    EXPECT_EQ(FiletimeToSecondsSince(&t, &ref, nullptr), E_POINTER);
    EXPECT_EQ(dw, 7u);
    EXPECT_EQ(SecondsSinceToFiletime(1, nullptr, &t), E_POINTER);
    EXPECT_EQ(SecondsSinceToFiletime(1, &ref, nullptr), E_POINTER);
    EXPECT_EQ(U64(t), 1u);
}

TEST(FileTimeConversion, LimitsAndTicks)
{
    // The last argument of Dt() counts ticks of 40000 units. 250 of them make a second, so 249 is
    // the highest tick.
    const struct
    {
        TDATETIME dt;
        std::uint64_t ft;
    } cases[] = {
        {Dt(1601, 1, 1), 0},
        {Dt(1601, 1, 1, 0, 0, 0, 1), 40000},
        {Dt(1970, 1, 1), 116444736000000000ull},
        {Dt(2024, 2, 29, 12, 34, 56, 100), 133536836960000000ull + 100ull * 40000},
        {Dt(30827, 12, 31, 23, 59, 59, 249), kMaxFt},
    };
    for (const auto& c : cases) {
        FILETIME ft{};
        ASSERT_EQ(DateTimeToFileTime(&c.dt, &ft), S_OK) << Text(c.dt);
        EXPECT_EQ(U64(ft), c.ft) << Text(c.dt);
        TDATETIME back{};
        ASSERT_EQ(FileTimeToDateTime(&ft, &back), S_OK);
        EXPECT_TRUE(Same(back, c.dt)) << Text(back);
    }

    // Instants between two ticks are rounded down: 39999 still belongs to tick 0, and one unit
    // before midnight gives tick 249 of 23:59:59.
    const struct
    {
        std::uint64_t ft;
        TDATETIME dt;
    } down[] = {{39999, Dt(1601, 1, 1)},
                {40000, Dt(1601, 1, 1, 0, 0, 0, 1)},
                {864000000000ull - 1, Dt(1601, 1, 1, 23, 59, 59, 249)},
                {864000000000ull, Dt(1601, 1, 2)},
                {kMaxFt + 39999, Dt(30827, 12, 31, 23, 59, 59, 249)}};
    for (const auto& c : down) {
        const FILETIME ft = Ft(c.ft);
        TDATETIME out{};
        // kMaxFt + 39999 is past the last valid value.
        const HRESULT hr = FileTimeToDateTime(&ft, &out);
        if (c.ft > kMaxFt) {
            EXPECT_EQ(hr, E_INVALIDARG);
            continue;
        }
        ASSERT_EQ(hr, S_OK) << c.ft;
        EXPECT_TRUE(Same(out, c.dt)) << c.ft << " gave " << Text(out);
    }

    // One variable serves the failing calls in turn, so a write by any of them would show in the
    // comparison after the loop.
    TDATETIME untouched = Dt(2000, 1, 1, 1, 2, 3, 4);
    for (std::uint64_t v :
         std::initializer_list<std::uint64_t>{kMaxFt + 1, 0x8000000000000000ull, ~0ull}) {
        const FILETIME ft = Ft(v);
        EXPECT_EQ(FileTimeToDateTime(&ft, &untouched), E_INVALIDARG) << v;
    }
    EXPECT_TRUE(Same(untouched, Dt(2000, 1, 1, 1, 2, 3, 4)));

    FILETIME ft = Ft(4242);
    // In order: just before the first year, just past the last one, 29 February in a common year,
    // hour 24 and tick 250.
    for (const TDATETIME& bad : {Dt(1600, 12, 31, 23, 59, 59, 249), Dt(30828, 1, 1),
                                 Dt(2023, 2, 29), Dt(2024, 1, 1, 24), Dt(2024, 1, 1, 0, 0, 0, 250)})
        EXPECT_EQ(DateTimeToFileTime(&bad, &ft), E_INVALIDARG) << Text(bad);
    EXPECT_EQ(U64(ft), 4242u);
    const TDATETIME ok = Dt(2000, 1, 1);
    EXPECT_EQ(DateTimeToFileTime(nullptr, &ft), E_POINTER);
    EXPECT_EQ(DateTimeToFileTime(&ok, nullptr), E_POINTER);
    EXPECT_EQ(FileTimeToDateTime(nullptr, &untouched), E_POINTER);
    EXPECT_EQ(FileTimeToDateTime(&ft, nullptr), E_POINTER);
}

// Random instants over the whole valid range against the C library's UTC
// conversions (Windows' runtime knows only the years 1970 to 3000).
TEST(FileTimeConversion, RandomInstantsAgainstCLibrary)
{
    std::mt19937_64 rng(1601);
    int nCompared = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::uint64_t v = rng() % (kMaxFt + 1);
        // Moves the origin from 1601 to 1970; earlier instants become negative.
        const std::int64_t secs =
            static_cast<std::int64_t>(v / kUnitsPerSecond) - kEpochOffsetSeconds;
        const unsigned tick = static_cast<unsigned>(v % kUnitsPerSecond / 40000);
        std::tm tmRef{};
        if (!kvtest::UtcFields(static_cast<std::time_t>(secs), &tmRef))
            continue;
        ++nCompared;
        const TDATETIME expected = FromTm(tmRef, tick);

        const FILETIME ft = Ft(v);
        TDATETIME got{};
        ASSERT_EQ(FileTimeToDateTime(&ft, &got), S_OK) << v;
        ASSERT_TRUE(Same(got, expected)) << v << ": " << Text(got) << " vs " << Text(expected);

        FILETIME back{};
        ASSERT_EQ(DateTimeToFileTime(&got, &back), S_OK);
        // The way back gives the start of the tick, so the part below 40000 units is lost.
        ASSERT_EQ(U64(back), v - v % 40000);

        std::tm tm{};
        tm.tm_year = got.tDate.wYear - 1900;
        tm.tm_mon = got.tDate.byMonth - 1;
        tm.tm_mday = got.tDate.byDay;
        tm.tm_hour = got.tTime.byHour;
        tm.tm_min = got.tTime.byMinute;
        tm.tm_sec = got.tTime.bySecond;
        ASSERT_EQ(static_cast<std::int64_t>(kvtest::UtcSeconds(&tm)), secs) << Text(got);
    }
    // Guards against a run in which nearly everything was skipped. If the library covers 1970 to
    // 3000 only, that is 1031 of about 29227 years, or roughly 176 of the 5000 instants.
    EXPECT_GT(nCompared, 100);
}
