// Number output for the log and table reports that write one line per record
// of files with millions of records. Each helper writes exactly the bytes of
// the printf conversion named beside it, without parsing a format string.
#ifndef KV_TABLEFMT_H
#define KV_TABLEFMT_H

#include "csvhelpers.h"
#include "outfile.h"
#include "ttypes.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tablefmt_detail {
// "00" to "99", two characters each.
inline constexpr char kPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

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
// bytes of a little-endian word in reading order: the number is split into
// lanes of four, two and one digit by multiplications that divide every lane
// at once.
inline std::uint64_t EightDigitsLe(std::uint32_t v)
{
    std::uint64_t x = (v / 10000u) | (static_cast<std::uint64_t>(v % 10000u) << 32);
    std::uint64_t y = ((x * 10486u) >> 20) & 0x0000007F0000007Full; // lanes / 100
    x = y | ((x - y * 100u) << 16);
    y = ((x * 103u) >> 10) & 0x000F000F000F000Full; // lanes / 10
    x = y | ((x - y * 10u) << 8);
    return x | 0x3030303030303030ull;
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

// "%*ld" / "%*lu": the value right-aligned in at least nWidth characters,
// padded with spaces; a longer value is written whole.
inline void PutDecRight(OutFile* pOut, std::int64_t llValue, int nWidth)
{
    using namespace tablefmt_detail;
    const std::uint64_t u =
        llValue < 0 ? 0 - static_cast<std::uint64_t>(llValue) : static_cast<std::uint64_t>(llValue);
    if (u > 0xFFFFFFFFu || nWidth > 21) {
        PutDecRightLong(pOut, llValue, nWidth);
        return;
    }
    // A 32-bit value in a narrow field, the case of every log column.
    const std::uint32_t v = static_cast<std::uint32_t>(u);
    const int nDigits = DecimalDigits(v);
    const int nLen = nDigits + (llValue < 0 ? 1 : 0);
    const int nField = nWidth > nLen ? nWidth : nLen; // at most 21
    if constexpr (std::endian::native == std::endian::little) {
        // Digits made in a register and stored, spaces stored over the
        // field first: only stores, none read back. Bytes past the field's
        // end are reserved, and overwritten by what comes next.
        constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
        char* const d = pOut->Reserve(40);
        if (nDigits <= 8) {
            std::uint64_t x = EightDigitsLe(v);
            const std::uint64_t zeros = (std::uint64_t{1} << (8 * (8 - nDigits))) - 1;
            x = (x & ~zeros) | (kSpaces & zeros);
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
        pOut->Commit(static_cast<std::size_t>(nField));
    } else {
        char tmp[32];
        std::memset(tmp, ' ', 32);
        char* const q = PutDigitsBefore(tmp + 32, v);
        if (llValue < 0)
            q[-1] = '-';
        pOut->Write(tmp + 32 - nField, static_cast<std::size_t>(nField));
    }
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
    const std::string_view svTime = TimeText(dwDT);
    if (!svTime.empty()) {
        pOut->Str(svTime);
        return;
    }
    pOut->Str("Falscher Wert:");
    PutLong(pOut, static_cast<LONG>(dwDT));
}

#endif
