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

// "%*ld" / "%*lu": the value right-aligned in at least nWidth characters,
// padded with spaces; a longer value is written whole.
inline void PutDecRight(OutFile* pOut, std::int64_t llValue, int nWidth)
{
    // Digits from the right end of a small buffer, then the padding in
    // front of them; widths in use are small, so both go out in one write.
    constexpr int kMaxPad = 32;
    char buf[kMaxPad + 24];
    char* const pEnd = buf + sizeof buf;
    char* p = pEnd;
    std::uint64_t u =
        llValue < 0 ? 0 - static_cast<std::uint64_t>(llValue) : static_cast<std::uint64_t>(llValue);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (llValue < 0)
        *--p = '-';
    int nPad = nWidth - static_cast<int>(pEnd - p);
    if (nPad > kMaxPad) {
        for (int i = kMaxPad; i < nPad; ++i)
            pOut->Put(' ');
        nPad = kMaxPad;
    }
    for (; nPad > 0; --nPad)
        *--p = ' ';
    pOut->Write(p, static_cast<std::size_t>(pEnd - p));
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
    const char* szTime = CalcTimeString(dwDT);
    if (szTime != nullptr) {
        pOut->Str(szTime);
        return;
    }
    pOut->Str("Falscher Wert:");
    PutLong(pOut, static_cast<LONG>(dwDT));
}

#endif
