// Number output for the log and table reports that write one line per record
// of files with millions of records. Each helper writes exactly the bytes of
// the printf conversion named beside it, without parsing a format string.
#ifndef KV_TABLEFMT_H
#define KV_TABLEFMT_H

#include "csvhelpers.h"
#include "datetext.h"
#include "digitpairs.h"
#include "outfile.h"
#include "ttypes.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tablefmt_detail {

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
inline constexpr char kSixteenSpaces[17] = "                ";

// The eight decimal digits of v (below 10^8), leading zeros included, as the
// bytes of a little-endian word in reading order. With SSE2 (every x86-64
// processor) the two halves of four digits go to two groups of four 16-bit
// lanes, where two multiplications divide lane i by 10^(3-i) and the digit
// is what that leaves over ten times its left neighbour; elsewhere the
// number is split into lanes of four, two and one digit by multiplications
// that divide every lane of a 64-bit word at once.
inline std::uint64_t EightDigitsLe(std::uint32_t v)
{
#if defined(__SSE2__) || defined(_M_X64)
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
#else
    std::uint64_t x = (v / 10000u) | (static_cast<std::uint64_t>(v % 10000u) << 32);
    std::uint64_t y = ((x * 10486u) >> 20) & 0x0000007F0000007Full; // lanes / 100
    x = y | ((x - y * 100u) << 16);
    y = ((x * 103u) >> 10) & 0x000F000F000F000Full; // lanes / 10
    x = y | ((x - y * 10u) << 8);
    return x | 0x3030303030303030ull;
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
} // namespace tablefmt_detail

// "%*ld" for any value and width: digits from the right straight into the
// writer's buffer, padding a piece at a time.
inline void PutDecRightLong(OutFile* pOut, std::int64_t llValue, int nWidth)
{
    using namespace tablefmt_detail;
    const std::uint64_t u =
        llValue < 0 ? 0 - static_cast<std::uint64_t>(llValue) : static_cast<std::uint64_t>(llValue);
    const int nLen = DecimalDigits(u) + (llValue < 0 ? 1 : 0);
    int nPad = nWidth > nLen ? nWidth - nLen : 0;
    constexpr int kPadChunk = 64;
    while (nPad > kPadChunk) {
        std::memset(pOut->Reserve(kPadChunk), ' ', kPadChunk);
        pOut->Commit(kPadChunk);
        nPad -= kPadChunk;
    }
    char* const d = pOut->Reserve(static_cast<std::size_t>(kPadChunk + nLen));
    std::memset(d, ' ', static_cast<std::size_t>(nPad));
    char* const q = PutDigitsBefore(d + nPad + nLen, u);
    if (llValue < 0)
        q[-1] = '-';
    pOut->Commit(static_cast<std::size_t>(nPad + nLen));
}

// Log lines are written in place: a line writer reserves room for its whole
// line once (kLineRoom), writes its fields through a plain pointer with the
// ...To helpers below, each of which returns the end of what it wrote, and
// commits once. The pointer stays in a register; going through the writer
// for every field would reload its state after every store.
inline constexpr std::size_t kLineRoom = OutFile::kMaxReserve;
// Room a ...To helper of one number may use at its pointer: it stores whole
// words, and the bytes past its field are overwritten by what comes next.
inline constexpr std::size_t kNumberRoom = 40;

// "%*ld" / "%*lu" at d for a width of at most 21 (wider fields go through
// PutDecRightLong): the value right-aligned in at least nWidth characters,
// padded with spaces; a longer value is written whole. Uses up to
// kNumberRoom bytes at d; returns the end of the field.
inline char* DecRightTo(char* d, std::int64_t llValue, int nWidth)
{
    using namespace tablefmt_detail;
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
        if (nDigits == 10)
            std::memcpy(d + nField - 10, kPairs + top * 2, 2);
        else
            d[nField - 9] = static_cast<char>('0' + top);
        std::memcpy(d + nField - 8, &x, 8);
    }
    if (llValue < 0)
        d[nField - nLen] = '-';
    return d + nField;
}

// "%*ld" / "%*lu": the value right-aligned in at least nWidth characters,
// padded with spaces; a longer value is written whole.
inline void PutDecRight(OutFile* pOut, std::int64_t llValue, int nWidth)
{
    if (nWidth > 21) {
        PutDecRightLong(pOut, llValue, nWidth);
        return;
    }
    char* const d = pOut->Reserve(kNumberRoom);
    pOut->Commit(static_cast<std::size_t>(DecRightTo(d, llValue, nWidth) - d));
}

// "%<W>ld" (W 0: "%ld") at d for a width known when compiling: the columns of
// the long logs, millions of calls per log. Values that fit the common shape
// (not negative, at most ten digits, at most W of them) take a path without
// a call or a branch on the width; anything else goes to DecRightTo, which
// writes the same bytes. Uses up to kNumberRoom bytes at d; returns the end
// of the field.
template <int W> [[gnu::always_inline]] inline char* DecFieldTo(char* d, std::int64_t llValue)
{
    static_assert(W >= 0 && W <= 16, "a log column is at most 16 characters wide");
    using namespace tablefmt_detail;
    if constexpr (W == 0 && std::endian::native == std::endian::little) {
        // "%ld": as many characters as digits.
        if (llValue >= 0 && llValue <= 99999999) [[likely]] {
            std::uint64_t x = EightDigitsLe(static_cast<std::uint32_t>(llValue));
            const int nZeros = LeadingZeroDigits(x);
            x >>= 8 * nZeros;
            std::memcpy(d, &x, 8);
            return d + (8 - nZeros);
        }
        if (llValue > 99999999 && llValue <= 9999999999) {
            // Nine or ten digits (identifiers, serial numbers): the one or
            // two leading ones, then eight.
            const auto v = static_cast<std::uint64_t>(llValue);
            const auto top = static_cast<std::uint32_t>(v / 100000000u); // 1 to 99
            const std::uint64_t x = EightDigitsLe(static_cast<std::uint32_t>(v % 100000000u));
            const int nTop = top >= 10 ? 2 : 1;
            std::memcpy(d, kPairs + top * 2 + (2 - nTop), 2);
            std::memcpy(d + nTop, &x, 8);
            return d + nTop + 8;
        }
    } else if constexpr (std::endian::native == std::endian::little) {
        constexpr std::int64_t kFits = W >= 10 ? 9999999999 : 99999999;
        if (llValue >= 0 && llValue <= kFits) [[likely]] {
            const auto v = static_cast<std::uint64_t>(llValue);
            const auto lo = static_cast<std::uint32_t>(W >= 10 ? v % 100000000u : v);
            std::uint64_t x = EightDigitsLe(lo);
            // Leading zero digits of the eight (seven at most: 0 shows "0")
            // become spaces: in reading order they are the word's low bytes.
            const int nZeros = LeadingZeroDigits(x);
            if constexpr (W >= 10) {
                const auto top = static_cast<std::uint32_t>(v / 100000000u); // 0 to 99
                std::memcpy(d, kSixteenSpaces, 16);
                if (top == 0) {
                    x = SpacedLeading(x, nZeros);
                } else {
                    std::memcpy(d + W - 10, kPairs + top * 2, 2);
                    if (top < 10)
                        d[W - 10] = ' ';
                }
                std::memcpy(d + W - 8, &x, 8);
            } else {
                x = SpacedLeading(x, nZeros);
                if constexpr (W >= 8) {
                    std::memcpy(d, kSixteenSpaces, 16);
                    std::memcpy(d + W - 8, &x, 8);
                } else {
                    // W characters, or as many as there are digits; the
                    // leading bytes dropped are spaces.
                    const int nField = std::max(W, 8 - nZeros);
                    x >>= 8 * (8 - nField);
                    std::memcpy(d, &x, 8);
                    return d + nField;
                }
            }
            return d + W;
        }
    }
    return DecRightTo(d, llValue, W);
}

// The same through the writer, for code that writes a field at a time.
template <int W> [[gnu::always_inline]] inline void PutDecField(OutFile* pOut, std::int64_t llValue)
{
    char* const d = pOut->Reserve(kNumberRoom);
    pOut->Commit(static_cast<std::size_t>(DecFieldTo<W>(d, llValue) - d));
}

// The bytes of s at d; returns their end.
inline char* TextTo(char* d, std::string_view s)
{
    std::memcpy(d, s.data(), s.size());
    return d + s.size();
}

// "%<W>lu" of a 32-bit value written at d, exactly W characters and not one
// more (PutDecField may write spaces past its field, to be overwritten):
// for a column whose neighbour is already in place.
template <int W> inline void PutDecFieldAt(char* d, std::uint32_t v)
{
    static_assert(W >= 10 && W <= 16, "a 32-bit value has at most ten digits");
    using namespace tablefmt_detail;
    const std::uint32_t top = v / 100000000u; // 0 to 42
    char szTop[2] = {' ', ' '};
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t x = EightDigitsLe(v % 100000000u);
        if (top == 0) {
            x = SpacedLeading(x, LeadingZeroDigits(x));
        } else {
            std::memcpy(szTop, kPairs + top * 2, 2);
            if (top < 10)
                szTop[0] = ' ';
        }
        std::memcpy(d + W - 8, &x, 8);
    } else {
        char tmp[8];
        std::memset(tmp, ' ', 8);
        std::uint32_t lo = v % 100000000u;
        for (int i = 7; i >= 0 && (lo != 0 || i == 7 || top != 0); --i, lo /= 10)
            tmp[i] = static_cast<char>('0' + lo % 10);
        if (top != 0) {
            std::memcpy(szTop, kPairs + top * 2, 2);
            if (top < 10)
                szTop[0] = ' ';
        }
        std::memcpy(d + W - 8, tmp, 8);
    }
    std::memset(d, ' ', W - 10);
    std::memcpy(d + W - 10, szTop, 2);
}

// "%08lX" of a 32-bit value: eight uppercase hexadecimal digits.
inline void PutHex8(OutFile* pOut, std::uint32_t v)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    char* const d = pOut->Reserve(8);
    for (int i = 7; i >= 0; --i, v >>= 4)
        d[i] = kHex[v & 0xF];
    pOut->Commit(8);
}

// "%ld" of a 32-bit signed value.
inline void PutLong(OutFile* pOut, LONG lValue)
{
    PutDecRight(pOut, lValue, 0);
}

// The date text of an export time stamp, or "Falscher Wert:%ld" with the raw
// value read as signed when the time stamp has no date text.
inline void PutTimeOrRaw(OutFile* pOut, DWORD dwDT)
{
    if (TimeTextToInline(dwDT, pOut->Reserve(24))) {
        pOut->Commit(24);
        return;
    }
    const std::string_view svTime = TimeText(dwDT);
    if (!svTime.empty()) {
        pOut->Str(svTime);
        return;
    }
    pOut->Str("Falscher Wert:");
    PutLong(pOut, static_cast<LONG>(dwDT));
}

// A line written in place reaches a stamp without the usual date text: what
// the line has so far is committed, the text (or the raw value) written
// through the writer, and fresh room of kLineRoom reserved for the rest of
// the line, which is returned.
[[gnu::noinline]] inline char* CommitAndPutTimeOrRaw(OutFile* pOut, const char* pLine,
                                                     const char* d, DWORD dwDT)
{
    pOut->Commit(static_cast<std::size_t>(d - pLine));
    PutTimeOrRaw(pOut, dwDT);
    return pOut->Reserve(kLineRoom);
}

// The date text of a stamp at d in a line written in place from pLine;
// returns where the line goes on. When the stamp has no usual text, pLine is
// moved to fresh room (see CommitAndPutTimeOrRaw), where the line goes on.
[[gnu::always_inline]] inline char* TimeOrRawTo(OutFile* pOut, char*& pLine, char* d, DWORD dwDT)
{
    if (TimeTextToInline(dwDT, d)) [[likely]]
        return d + 24;
    pLine = CommitAndPutTimeOrRaw(pOut, pLine, d, dwDT);
    return pLine;
}

#endif
