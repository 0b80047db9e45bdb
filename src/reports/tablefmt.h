// Line writers of the log and table reports that write one line per record
// of files with millions of records, on top of the number texts (numtext.h)
// and the date texts (datetext.h).
//
// Log lines are written in place: a line writer reserves room for its whole
// line once (kLineRoom), writes its fields through a plain pointer with the
// ...To writers, each of which returns the end of what it wrote, and commits
// once. The pointer stays in a register; going through the writer for every
// field would reload its state after every store.
#ifndef KV_TABLEFMT_H
#define KV_TABLEFMT_H

#include "datetext.h"
#include "numtext.h"
#include "outfile.h"
#include "ttypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr std::size_t kLineRoom = OutFile::kMaxReserve;

// The bytes of s at d; returns their end.
inline char* TextTo(char* d, std::string_view s)
{
    std::memcpy(d, s.data(), s.size());
    return d + s.size();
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

// The date text of an export time stamp, or "Falscher Wert:%ld" with the raw
// value read as signed when the time stamp has no date text.
inline void PutTimeOrRaw(OutFile* pOut, DWORD dwDT)
{
    if (TimeTextTo(dwDT, pOut->Reserve(24))) {
        pOut->Commit(24);
        return;
    }
    const std::string_view svTime = TimeText(dwDT);
    if (!svTime.empty()) {
        pOut->Str(svTime);
        return;
    }
    pOut->Str("Falscher Wert:");
    PutField(pOut, static_cast<LONG>(dwDT), 0);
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
    if (TimeTextTo(dwDT, d)) [[likely]]
        return d + 24;
    pLine = CommitAndPutTimeOrRaw(pOut, pLine, d, dwDT);
    return pLine;
}

#endif
