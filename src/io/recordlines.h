// Report text of a long log, one group of lines per record, formatted on
// several threads and written in record order. A log of millions of records
// is formatted block by block (the blocks a RecordCursor reads); every
// thread formats a block into memory of its own, at most one block each
// ahead of the writing, and the texts are written strictly in block order,
// so the file gets exactly the bytes a single pass would write, while
// memory stays at a block or two per thread whatever the size of the log.
#ifndef KV_RECORDLINES_H
#define KV_RECORDLINES_H

#include "exportfile.h"
#include "outfile.h"
#include "ttypes.h"

#include <cstddef>
#include <cstdint>

// Formats the nRecords records at pRecords (cbRecord bytes each), the first
// of which has index qwFirst in its file. pCtx is the caller's context.
using RecordBlockFn = void (*)(const void* pCtx, const BYTE* pRecords, std::size_t nRecords,
                               std::size_t cbRecord, std::uint64_t qwFirst, OutFile* pOut);

// Writes the text of every whole record of the file into pOut, in order. A
// block that cannot be read ends the text there, as it ends a RecordCursor.
// pfnBlock runs on several threads at once for different blocks: it must
// not change anything that another block's call reads.
void WriteRecordBlocks(const ExportFile& file, std::size_t cbRecord, OutFile* pOut,
                       RecordBlockFn pfnBlock, const void* pCtx);

// The same with a function of one record: fnLine(pRecord, qwIndex, pOut).
template <typename LineFn>
void WriteRecordLines(const ExportFile& file, std::size_t cbRecord, OutFile* pOut,
                      const LineFn& fnLine)
{
    // Held by an object, so that a plain function serves as well as a lambda.
    struct Holder
    {
        const LineFn& fn;
    };
    const Holder holder{fnLine};
    WriteRecordBlocks(
        file, cbRecord, pOut,
        [](const void* pCtx, const BYTE* pRecords, std::size_t nRecords, std::size_t cb,
           std::uint64_t qwFirst, OutFile* pText) {
            const LineFn& fn = static_cast<const Holder*>(pCtx)->fn;
            for (std::size_t i = 0; i < nRecords; ++i)
                fn(pRecords + i * cb, qwFirst + i, pText);
        },
        &holder);
}

// Threads that format one log: the run's number (RunInputs::nThreads of the
// calling thread, runinputs.h; 1: everything on the calling thread, the
// reports of a run included), at most four (each holds up to two blocks'
// text in memory). The helpers take over the calling thread's inputs.
unsigned ReportThreads();
// Without a number of the run: the processors this process may run on, at
// most four.
unsigned DefaultReportThreads();

#endif
