// The frame every log report shares: one time zone for the whole log, the
// header line, then the lines of every whole record, formatted block by block
// on several threads and written in record order.
#ifndef KV_LOGREPORT_H
#define KV_LOGREPORT_H

#include "datetext.h"
#include "exportfile.h"
#include "outfile.h"
#include "recordlines.h"
#include "ttypes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Writes svHeader and fnLine(pRecord, dwIndex, pOut) for every record of
// cbRecord bytes; nothing when either file is missing. The index is the
// record's number counted in a DWORD, as the reports show it. fnLine runs on
// several threads at once: it may only write to the OutFile it is given.
template <typename LineFn>
void WriteLogReport(const ExportFile* pBINFile, OutFile* pCSVFile, std::string_view svHeader,
                    std::size_t cbRecord, const LineFn& fnLine)
{
    if (pBINFile == nullptr || pCSVFile == nullptr)
        return;
    const ZoneScope zone; // one time zone for the whole log
    pCSVFile->Str(svHeader);
    WriteRecordLines(*pBINFile, cbRecord, pCSVFile,
                     [&fnLine](const BYTE* pRec, std::uint64_t qwIndex, OutFile* pOut) {
                         fnLine(pRec, static_cast<DWORD>(qwIndex), pOut);
                     });
}

#endif
