// Report dispatch: one export log or table into one CSV report.
#ifndef KV_CSVREPORT_H
#define KV_CSVREPORT_H

#include "exportfile.h"
#include "outfile.h"
#include "reports.h"
#include "runstate.h"

#include <memory>

// An export file and its report file, both open, with the routine that
// writes the one from the other; the routine has not run yet.
struct OpenCSVReport
{
    const char* szFileName = nullptr;
    std::unique_ptr<ExportFile> pBINFile;
    std::unique_ptr<OutFile> pCSVFile;
    ReportFn pfnReport = nullptr;
    // The run's shared export files, which some reports read besides their own.
    const RunState* pRun = nullptr;
};

// Opens "<szFileName>.bin" from the run's export and
// "<dir>/<dir>_<szFileName>.csv" in its output, and shows each open on the
// run's console; nullptr when either does not open.
std::unique_ptr<OpenCSVReport> OpenCSVFile(const RunState& run, const char* szFileName,
                                           const char* szBaseName);
// Writes the common first lines, runs the report routine, then closes the
// report file and the export file. Nothing goes to the console.
void WriteCSVFile(std::unique_ptr<OpenCSVReport> pReport);
// Both at once.
void CreateCSVFile(const RunState& run, const char* szFileName, const char* szBaseName);

#endif
