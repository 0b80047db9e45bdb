// The number texts: field writers against printf and the digits made
// eight at a time against a loop.
#include "numtext.h"
#include "outfile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

template <typename F> std::string Written(F f)
{
    auto p = OutFile::Memory();
    f(p.get());
    return p->Text();
}

} // namespace

// The log columns' right-aligned numbers, against printf: every kind of
// value, widths from none to beyond the writer's padding pieces.
TEST(NumText, PutFieldMatchesPrintf)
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
            const std::string got = Written([&](OutFile* f) {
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
template <int W> void CheckFieldTo(std::int64_t v)
{
    char want[64];
    std::snprintf(want, sizeof want, "[%*lld]", W, static_cast<long long>(v));
    const std::string got = Written([&](OutFile* f) {
        f->Put('[');
        PutField<W>(f, v);
        f->Put(']');
    });
    EXPECT_EQ(got, want) << v << " width " << W;
}

// The same at a place of the caller's, exactly W characters between guards.
template <int W> void CheckFieldAt(std::uint32_t v)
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

TEST(NumText, FieldToMatchesPrintf)
{
    std::vector<std::int64_t> values = {0,          -1,         -99999999,   INT64_MIN,  INT64_MAX,
                                        4294967295, 9999999999, 10000000000, 99999999999};
    for (std::int64_t p = 1; p <= 10000000000; p *= 10)
        for (std::int64_t v : {p - 1, p, p + 1, 3 * p + 7, 9 * p + p - 1})
            values.push_back(v);
    for (std::int64_t v : values) {
        CheckFieldTo<0>(v);
        CheckFieldTo<1>(v);
        CheckFieldTo<4>(v);
        CheckFieldTo<5>(v);
        CheckFieldTo<7>(v);
        CheckFieldTo<8>(v);
        CheckFieldTo<9>(v);
        CheckFieldTo<10>(v);
        CheckFieldTo<11>(v);
        CheckFieldTo<12>(v);
        CheckFieldTo<16>(v);
        if (v >= 0 && v <= 4294967295) {
            CheckFieldAt<10>(static_cast<std::uint32_t>(v));
            CheckFieldAt<11>(static_cast<std::uint32_t>(v));
            CheckFieldAt<16>(static_cast<std::uint32_t>(v));
        }
    }
}

// The digits made eight at a time in a register: every value below a
// million, every upper half of four digits (with a lower half that changes
// along), and a million values more spread over the whole range, against a
// loop. Both ways of making them are checked in every build: the word
// arithmetic of any processor and, on x86-64, the SSE2 lanes.
TEST(NumText, EightDigitsAtOnce)
{
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "little-endian only";
    auto check = [](std::uint32_t v) {
        char want[8];
        std::uint32_t w = v;
        for (int i = 7; i >= 0; --i, w /= 10)
            want[i] = static_cast<char>('0' + w % 10);
        const std::uint64_t ways[] = {
            numtext_detail::EightDigitsLeWords(v),
            numtext_detail::EightDigitsLe(v),
#ifdef KV_SSE2_DIGITS
            numtext_detail::EightDigitsLeSse2(v),
#endif
        };
        for (const std::uint64_t x : ways) {
            char got[8];
            std::memcpy(got, &x, 8);
            if (std::memcmp(got, want, 8) != 0)
                return false;
        }
        return true;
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
