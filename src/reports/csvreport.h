// Report dispatch: one export log or table into one CSV report.
#ifndef KV_CSVREPORT_H
#define KV_CSVREPORT_H

#include "exportfile.h"
#include "outfile.h"

#include <memory>

// An export file and its report file, both open, with the routine that
// writes the one from the other; the routine has not run yet.
struct OpenCSVReport
{
    const char* szFileName = nullptr;
    std::unique_ptr<ExportFile> pBINFile;
    std::unique_ptr<OutFile> pCSVFile;
    void (*pfnReport)(const ExportFile* pBINFile, OutFile* pCSVFile) = nullptr;
};

// Opens "<szFileName>.bin" and "<dir>/<dir>_<szFileName>.csv" and shows each
// open on the console; nullptr when either does not open.
std::unique_ptr<OpenCSVReport> OpenCSVFile(const char* szFileName, const char* szBaseName);
// Writes the common first lines, runs the report routine, then closes the
// report file and the export file. Nothing goes to the console.
void WriteCSVFile(std::unique_ptr<OpenCSVReport> pReport);
// Both at once.
void CreateCSVFile(const char* szFileName, const char* szBaseName);

#endif
