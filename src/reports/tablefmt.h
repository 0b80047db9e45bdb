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
    // Widths in use are small: the padding and the digits go out in one piece.
    constexpr int kMaxPad = 32;
    char buf[kMaxPad + 24];
    auto res = std::to_chars(buf + kMaxPad, buf + sizeof buf, llValue);
    const int n = static_cast<int>(res.ptr - (buf + kMaxPad));
    int nPad = nWidth > n ? nWidth - n : 0;
    if (nPad > kMaxPad) {
        for (int i = kMaxPad; i < nPad; ++i)
            pOut->Put(' ');
        nPad = kMaxPad;
    }
    char* pStart = buf + kMaxPad - nPad;
    std::memset(pStart, ' ', static_cast<std::size_t>(nPad));
    pOut->Write(pStart, static_cast<std::size_t>(res.ptr - pStart));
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
