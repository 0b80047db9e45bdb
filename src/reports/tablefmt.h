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

inline int DecimalDigits(std::uint64_t u)
{
    int n = 1;
    while (u >= 10000) {
        u /= 10000;
        n += 4;
    }
    if (u >= 1000)
        return n + 3;
    if (u >= 100)
        return n + 2;
    return u >= 10 ? n + 1 : n;
}
} // namespace tablefmt_detail

// "%*ld" / "%*lu": the value right-aligned in at least nWidth characters,
// padded with spaces; a longer value is written whole. The text goes
// straight into the writer's buffer, digits two at a time from the right.
inline void PutDecRight(OutFile* pOut, std::int64_t llValue, int nWidth)
{
    using namespace tablefmt_detail;
    std::uint64_t u =
        llValue < 0 ? 0 - static_cast<std::uint64_t>(llValue) : static_cast<std::uint64_t>(llValue);
    const int nLen = DecimalDigits(u) + (llValue < 0 ? 1 : 0);
    int nPad = nWidth > nLen ? nWidth - nLen : 0;
    // Widths in use are small; a huge one is padded a piece at a time.
    constexpr int kPadChunk = 64;
    while (nPad > kPadChunk) {
        std::memset(pOut->Reserve(kPadChunk), ' ', kPadChunk);
        pOut->Commit(kPadChunk);
        nPad -= kPadChunk;
    }
    // Sixteen spaces at once cover the usual padding; digits overwrite them.
    char* const d = pOut->Reserve(static_cast<std::size_t>(kPadChunk + nLen + 16));
    std::memset(d, ' ', 16);
    if (nPad > 16)
        std::memset(d + 16, ' ', static_cast<std::size_t>(nPad - 16));
    char* q = d + nPad + nLen;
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
    if (llValue < 0)
        *--q = '-';
    pOut->Commit(static_cast<std::size_t>(nPad + nLen));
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
