// Number output for the log and table reports that write one line per record
// of files with millions of records. Each helper writes exactly the bytes of
// the printf conversion named beside it, without parsing a format string.
#ifndef KV_TABLEFMT_H
#define KV_TABLEFMT_H

#include "csvhelpers.h"
#include "outfile.h"
#include "ttypes.h"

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
    // A 32-bit value in a narrow field, the case of every log column: the
    // field is made in 32 bytes of spaces by fixed-size moves only, the
    // number as ten digits with leading zeros, its leading zeros and the
    // sign then put right, and the field copied out whole.
    const std::uint32_t v = static_cast<std::uint32_t>(u);
    const int nDigits = DecimalDigits(v);
    const int nLen = nDigits + (llValue < 0 ? 1 : 0);
    const int nField = nWidth > nLen ? nWidth : nLen; // at most 21
    char tmp[32];
    std::memset(tmp, ' ', 32);
    const std::uint32_t hi = v / 100000000u;
    const std::uint32_t rest = v % 100000000u;
    const std::uint32_t a = rest / 10000u;
    const std::uint32_t b = rest % 10000u;
    std::memcpy(tmp + 22, kPairs + hi * 2, 2);
    std::memcpy(tmp + 24, kPairs + (a / 100u) * 2, 2);
    std::memcpy(tmp + 26, kPairs + (a % 100u) * 2, 2);
    std::memcpy(tmp + 28, kPairs + (b / 100u) * 2, 2);
    std::memcpy(tmp + 30, kPairs + (b % 100u) * 2, 2);
    // Sixteen spaces end where the digits start, over the leading zeros.
    std::memset(tmp + 16 - nDigits, ' ', 16);
    if (llValue < 0)
        tmp[32 - nLen] = '-';
    pOut->Write(tmp + 32 - nField, static_cast<std::size_t>(nField));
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
