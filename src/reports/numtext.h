// Decimal text of numbers, as printf writes "%ld" and "%*ld", without parsing
// a format string. One family of field writers: FieldTo writes a field of any
// width at a plain pointer, FieldTo<W> the same for a width known when
// compiling (the columns of the long logs), FieldAt<W> a field of exactly W
// characters, and PutField / PutField<W> go through a writer.
//
// The room rule: a ...To or ...At writer of one number stores whole words, so
// it may use up to kNumberRoom bytes at its pointer; what it writes past its
// field is overwritten by whatever comes next. A line writer reserves room
// for the whole line once (kLineRoom in tablefmt.h) and so always has it.
#ifndef KV_NUMTEXT_H
#define KV_NUMTEXT_H

#include "outfile.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(KV_PORTABLE_DIGITS)
#include <emmintrin.h>
#define KV_SSE2_DIGITS 1
#endif

// Bytes a field writer of one number may use at its pointer (see above).
inline constexpr std::size_t kNumberRoom = 40;

namespace numtext_detail {

// "00" to "99", two characters each: digits are written two at a time.
inline constexpr char kPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr char kSixteenSpaces[17] = "                ";

// Eight bytes in reading order as a word whose low byte is the first: a
// plain load and store on little-endian machines.
inline std::uint64_t LoadLe64(const char* p)
{
    std::uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, 8);
    } else {
        for (int i = 7; i >= 0; --i)
            w = w << 8 | static_cast<unsigned char>(p[i]);
    }
    return w;
}
inline void StoreLe64(char* p, std::uint64_t w)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &w, 8);
    } else {
        for (int i = 0; i < 8; ++i, w >>= 8)
            p[i] = static_cast<char>(w & 0xFF);
    }
}

// The two characters of v (0 to 99) as a 16-bit word whose low byte is the
// first.
inline std::uint16_t PairWord(unsigned v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t w;
        std::memcpy(&w, kPairs + 2 * std::size_t{v}, 2);
        return w;
    } else {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(kPairs[2 * v]) |
                                          static_cast<unsigned char>(kPairs[2 * v + 1]) << 8);
    }
}

inline int DecimalDigits(std::uint32_t u)
{
    if (u < 100000)
        return u < 100 ? (u < 10 ? 1 : 2) : (u < 1000 ? 3 : (u < 10000 ? 4 : 5));
    return u < 10000000 ? (u < 1000000 ? 6 : 7) : (u < 100000000 ? 8 : (u < 1000000000 ? 9 : 10));
}

inline int DecimalDigits(std::uint64_t u)
{
    int n = 0;
    while (u > 0xFFFFFFFFu) {
        u /= 10;
        ++n;
    }
    return n + DecimalDigits(static_cast<std::uint32_t>(u));
}

// The digits of u, ending just before q, two at a time; returns the first.
template <typename U> inline char* PutDigitsBefore(char* q, U u)
{
    while (u >= 100) {
        q -= 2;
        std::memcpy(q, kPairs + (u % 100) * 2, 2);
        u /= 100;
    }
    if (u >= 10) {
        q -= 2;
        std::memcpy(q, kPairs + u * 2, 2);
    } else {
        *--q = static_cast<char>('0' + u);
    }
    return q;
}

// The eight decimal digits of v (below 10^8), leading zeros included, as the
// bytes of a little-endian word in reading order, by word arithmetic: the
// number is split into lanes of four, two and one digit by multiplications
// that divide every lane of a 64-bit word at once. Any processor; compiled
// everywhere so that every build's tests check it.
inline std::uint64_t EightDigitsLeWords(std::uint32_t v)
{
    std::uint64_t x = (v / 10000u) | (static_cast<std::uint64_t>(v % 10000u) << 32);
    std::uint64_t y = ((x * 10486u) >> 20) & 0x0000007F0000007Full; // lanes / 100
    x = y | ((x - y * 100u) << 16);
    y = ((x * 103u) >> 10) & 0x000F000F000F000Full; // lanes / 10
    x = y | ((x - y * 10u) << 8);
    return x | 0x3030303030303030ull;
}

#ifdef KV_SSE2_DIGITS
// The same with SSE2 (every x86-64 processor): the two halves of four digits
// go to two groups of four 16-bit lanes, where two multiplications divide
// lane i by 10^(3-i) and the digit is what that leaves over ten times its
// left neighbour.
inline std::uint64_t EightDigitsLeSse2(std::uint32_t v)
{
    const std::uint32_t hi = v / 10000u;
    const std::uint32_t lo = v - hi * 10000u;
    // Four times each half (below 40 000, so 16 bits hold it), in the lanes
    // 0 and 2, then spread: lanes 0 to 3 hold 4*hi, lanes 4 to 7 hold 4*lo.
    __m128i x = _mm_cvtsi64_si128(
        static_cast<long long>((std::uint64_t{lo} << 34) | (std::uint64_t{hi} << 2)));
    x = _mm_unpacklo_epi16(x, x);
    x = _mm_shuffle_epi32(x, 0xA0);
    // The high halves of 4h * m1, then of that * m2: h / 1000, h / 100,
    // h / 10 and h itself (8389 / 2^23, 5243 / 2^19 and 52429 / 2^19 are
    // close enough to 1/1000, 1/100 and 1/10 for every h below 10 000).
    const __m128i m1 = _mm_setr_epi16(8389, 5243, -13107, -32768, 8389, 5243, -13107, -32768);
    const __m128i m2 = _mm_setr_epi16(128, 2048, 2048, -32768, 128, 2048, 2048, -32768);
    const __m128i q = _mm_mulhi_epu16(_mm_mulhi_epu16(x, m1), m2);
    // Lane i minus ten times lane i - 1 (0 for the first of each group).
    const __m128i tens = _mm_slli_epi64(_mm_mullo_epi16(q, _mm_set1_epi16(10)), 16);
    __m128i digits = _mm_sub_epi16(q, tens);
    digits = _mm_or_si128(_mm_packus_epi16(digits, digits), _mm_set1_epi8('0'));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits));
}
#endif

// The digits every field writer uses: SSE2 where the processor has it,
// unless the build asks for the word arithmetic (KV_PORTABLE_DIGITS).
inline std::uint64_t EightDigitsLe(std::uint32_t v)
{
#ifdef KV_SSE2_DIGITS
    return EightDigitsLeSse2(v);
#else
    return EightDigitsLeWords(v);
#endif
}

// Leading '0' digits of an EightDigitsLe word (the low bytes, in reading
// order): seven at most, so that 0 keeps one digit.
inline int LeadingZeroDigits(std::uint64_t x)
{
    return std::min(std::countr_zero(x ^ 0x3030303030303030ull) / 8, 7);
}

// The word with its first nZeros characters turned into spaces.
inline std::uint64_t SpacedLeading(std::uint64_t x, int nZeros)
{
    const std::uint64_t zeros = (std::uint64_t{1} << (8 * nZeros)) - 1;
    return (x & ~zeros) | (0x2020202020202020ull & zeros);
}

// The digits of a value from 0 to 9 999 999 999 ("%ld"), made in registers:
// two words of their bytes in reading order (the first in the low byte),
// zeros after the last, and how many there are; n is 0 for other values.
struct DecimalWords
{
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    int n = 0;
};
[[gnu::always_inline]] inline DecimalWords ShortDecimalWords(std::int64_t llValue)
{
    if (llValue >= 0 && llValue <= 99999999) {
        // Leading zero digits are the word's low bytes: shifted out.
        const std::uint64_t x = EightDigitsLe(static_cast<std::uint32_t>(llValue));
        const int nZeros = LeadingZeroDigits(x);
        return {x >> (8 * nZeros), 0, 8 - nZeros};
    }
    if (llValue > 99999999 && llValue <= 9999999999) {
        // Nine or ten digits (identifiers, serial numbers, seconds): the top
        // one or two, then eight.
        const auto v = static_cast<std::uint64_t>(llValue);
        const auto top = static_cast<unsigned>(v / 100000000u); // 1 to 99
        const std::uint64_t x = EightDigitsLe(static_cast<std::uint32_t>(v % 100000000u));
        if (top >= 10)
            return {PairWord(top) | x << 16, x >> 48, 10};
        return {(std::uint64_t{'0'} + top) | x << 8, x >> 56, 9};
    }
    return {};
}

// A value of nine or ten digits ending at pEnd: its top digits (top, 1 to
// 99) and its last eight (x, from EightDigitsLe). Returns the first digit.
[[gnu::always_inline]] inline char* PutTopAndEight(char* pEnd, std::uint32_t top, std::uint64_t x)
{
    char* const p = pEnd - 8 - (top >= 10 ? 2 : 1);
    std::memcpy(p, kPairs + top * 2 + (top >= 10 ? 0 : 1), 2); // the second byte of one digit is
    std::memcpy(pEnd - 8, &x, 8);                              // overwritten here
    return p;
}

// A value below 10^10 right-aligned in W characters at d (W at least 10),
// leading zeros as spaces, where the first W - 8 characters are spaces
// already.
template <int W> [[gnu::always_inline]] inline void PutTenDigitField(char* d, std::uint64_t v)
{
    const auto top = static_cast<std::uint32_t>(v / 100000000u);
    std::uint64_t x = EightDigitsLe(static_cast<std::uint32_t>(v % 100000000u));
    if (top == 0) {
        x = SpacedLeading(x, LeadingZeroDigits(x));
        std::memcpy(d + W - 8, &x, 8);
    } else {
        PutTopAndEight(d + W, top, x);
    }
}

} // namespace numtext_detail

// "%*ld" / "%*lu" at d for a width of at most 21 (wider fields go through
// PutField): the value right-aligned in at least nWidth characters, padded
// with spaces; a longer value is written whole. Uses up to kNumberRoom bytes
// at d; returns the end of the field.
inline char* FieldTo(char* d, std::int64_t llValue, int nWidth)
{
    using namespace numtext_detail;
    const std::uint64_t u =
        llValue < 0 ? 0 - static_cast<std::uint64_t>(llValue) : static_cast<std::uint64_t>(llValue);
    if (u > 0xFFFFFFFFu || std::endian::native != std::endian::little) {
        // Up to 20 digits and a sign: 21 characters, as wide as the widest field.
        const int nLen = DecimalDigits(u) + (llValue < 0 ? 1 : 0);
        const int nField = nWidth > nLen ? nWidth : nLen;
        std::memset(d, ' ', static_cast<std::size_t>(nField - nLen));
        char* const q = PutDigitsBefore(d + nField, u);
        if (llValue < 0)
            q[-1] = '-';
        return d + nField;
    }
    // A 32-bit value in a narrow field, the case of every log column.
    const std::uint32_t v = static_cast<std::uint32_t>(u);
    const int nDigits = DecimalDigits(v);
    const int nLen = nDigits + (llValue < 0 ? 1 : 0);
    const int nField = nWidth > nLen ? nWidth : nLen; // at most 21
    // Digits made in a register and stored, spaces stored over the field
    // first: only stores, none read back.
    if (nDigits <= 8) {
        std::uint64_t x = SpacedLeading(EightDigitsLe(v), 8 - nDigits);
        if (nField <= 8) {
            x >>= 8 * (8 - nField); // the leading bytes dropped are spaces
            std::memcpy(d, &x, 8);
        } else {
            std::memcpy(d, kSixteenSpaces, 16);
            std::memcpy(d + nField - 8, &x, 8);
        }
    } else {
        const std::uint32_t top = v / 100000000u;
        const std::uint64_t x = EightDigitsLe(v % 100000000u);
        std::memcpy(d, kSixteenSpaces, 16);
        PutTopAndEight(d + nField, top, x);
    }
    if (llValue < 0)
        d[nField - nLen] = '-';
    return d + nField;
}

// "%<W>ld" (W 0: "%ld") at d for a width known when compiling: the columns of
// the long logs, millions of calls per log. Values that fit the common shape
// (not negative, at most ten digits, at most W of them) take a path without
// a call or a branch on the width; anything else goes to FieldTo, which
// writes the same bytes. Uses up to kNumberRoom bytes at d; returns the end
// of the field.
template <int W> [[gnu::always_inline]] inline char* FieldTo(char* d, std::int64_t llValue)
{
    static_assert(W >= 0 && W <= 16, "a log column is at most 16 characters wide");
    using namespace numtext_detail;
    if constexpr (W == 0) {
        // "%ld": as many characters as digits.
        const DecimalWords words = ShortDecimalWords(llValue);
        if (words.n != 0) [[likely]] {
            StoreLe64(d, words.lo);
            StoreLe64(d + 8, words.hi);
            return d + words.n;
        }
    } else if constexpr (std::endian::native == std::endian::little) {
        constexpr std::int64_t kFits = W >= 10 ? 9999999999 : 99999999;
        if (llValue >= 0 && llValue <= kFits) [[likely]] {
            const auto v = static_cast<std::uint64_t>(llValue);
            if constexpr (W >= 10) {
                std::memcpy(d, kSixteenSpaces, 16);
                PutTenDigitField<W>(d, v);
                return d + W;
            }
            // Leading zero digits of the eight (seven at most: 0 shows "0")
            // become spaces: in reading order they are the word's low bytes.
            std::uint64_t x = EightDigitsLe(static_cast<std::uint32_t>(v));
            const int nZeros = LeadingZeroDigits(x);
            x = SpacedLeading(x, nZeros);
            if constexpr (W >= 8) {
                std::memcpy(d, kSixteenSpaces, 16);
                std::memcpy(d + W - 8, &x, 8);
                return d + W;
            } else {
                // W characters, or as many as there are digits; the leading
                // bytes dropped are spaces.
                const int nField = std::max(W, 8 - nZeros);
                x >>= 8 * (8 - nField);
                std::memcpy(d, &x, 8);
                return d + nField;
            }
        }
    }
    return FieldTo(d, llValue, W);
}

// "%<W>lu" of a 32-bit value at d, exactly W characters and not one more
// (FieldTo may write spaces past its field, to be overwritten): for a column
// whose neighbour is already in place.
template <int W> inline void FieldAt(char* d, std::uint32_t v)
{
    static_assert(W >= 10 && W <= 16, "a 32-bit value has at most ten digits");
    using namespace numtext_detail;
    std::memset(d, ' ', W - 8);
    if constexpr (std::endian::native == std::endian::little) {
        PutTenDigitField<W>(d, v);
    } else {
        char tmp[kNumberRoom];
        FieldTo(tmp, v, W);
        std::memcpy(d, tmp, W);
    }
}

// "%*ld" / "%*lu" through the writer, for any value and width: the value
// right-aligned in at least nWidth characters, padded with spaces; a longer
// value is written whole.
inline void PutField(OutFile* pOut, std::int64_t llValue, int nWidth)
{
    constexpr int kMaxNarrow = 21;
    if (nWidth > kMaxNarrow) {
        // Wide padding a piece at a time, then the narrow field.
        const std::uint64_t u = llValue < 0 ? 0 - static_cast<std::uint64_t>(llValue)
                                            : static_cast<std::uint64_t>(llValue);
        const int nLen = numtext_detail::DecimalDigits(u) + (llValue < 0 ? 1 : 0);
        int nPad = nWidth - std::max(nLen, kMaxNarrow);
        constexpr int kPadChunk = 64;
        while (nPad > 0) {
            const int n = std::min(nPad, kPadChunk);
            std::memset(pOut->Reserve(kPadChunk), ' ', static_cast<std::size_t>(n));
            pOut->Commit(static_cast<std::size_t>(n));
            nPad -= n;
        }
        nWidth = kMaxNarrow;
    }
    char* const d = pOut->Reserve(kNumberRoom);
    pOut->Commit(static_cast<std::size_t>(FieldTo(d, llValue, nWidth) - d));
}

// FieldTo<W> through the writer, for code that writes a field at a time.
template <int W> [[gnu::always_inline]] inline void PutField(OutFile* pOut, std::int64_t llValue)
{
    char* const d = pOut->Reserve(kNumberRoom);
    pOut->Commit(static_cast<std::size_t>(FieldTo<W>(d, llValue) - d));
}

#endif
