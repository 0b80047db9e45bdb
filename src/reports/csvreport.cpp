/*
 * Turns one named export file into one CSV report in two steps, which can also run back to back.
 * Opening pairs the two files with a report routine looked up by name in the catalogue. Writing
 * takes ownership of that bundle, puts out the heading, runs the routine and closes both files.
 */
#include "csvreport.h"

#include "csvhelpers.h"
#include "exportfile.h"
#include "outfile.h"
#include "reports.h"
#include "runstate.h"

#include <cstring>
#include <string>

// The export names that have a report, in the order they are matched.
namespace {

// A report that reads its own export file only.
template <void (*pfnDump)(const ExportFile*, OutFile*)>
void OwnFileOnly(const ExportFile* pBINFile, OutFile* pCSVFile, const RunState&)
{
    // The routine is a template argument, so each instantiation is a plain function that fits the
    // catalogue's pointer type.
    pfnDump(pBINFile, pCSVFile);
}

// The zones list the physical slots of each zone: it reads two shared files.
void ZonesWithSlots(const ExportFile* pBINFile, OutFile* pCSVFile, const RunState& run)
{
    DumpZones(pBINFile, pCSVFile, run.pfPhysSlotInfo.get(), run.pfSlotMapping.get());
}

} // namespace

// Two names share DumpEventLog, so a change there alters both reports.
const REPORTENTRY g_ReportCatalogue[NUM_REPORTS] = {
    {"alarmgroups", OwnFileOnly<DumpAlarmGroups>},
    {"alarmsrcrec", OwnFileOnly<DumpAlarmSrcRec>},
    {"alarmrcps", OwnFileOnly<DumpAlarmRcps>},
    {"alarmroute", OwnFileOnly<DumpAlarmRoute>},
    {"alarmlogrec", OwnFileOnly<DumpAlarmLog>},
    {"currentalerts", OwnFileOnly<DumpCurrentAlerts>},
    {"eventlogrec", OwnFileOnly<DumpEventLog>},
    {"systemlogrec", OwnFileOnly<DumpEventLog>},
    {"tourlogrec", OwnFileOnly<DumpTourLog>},
    {"zones", ZonesWithSlots},
    {"slotmapping", OwnFileOnly<DumpSlotMapping>},
    {"gsmstatlogrec", OwnFileOnly<DumpGsmStatus>},
    {"errorlogrec", OwnFileOnly<DumpErrorLog>},
    {"radiologrec", OwnFileOnly<DumpRadioLog>},
};

std::unique_ptr<OpenCSVReport> OpenCSVFile(const RunState& run, const char* szFileName,
                                           const char* szBaseName)
{
    if (szFileName == nullptr)
        return nullptr;
    auto pReport = std::make_unique<OpenCSVReport>();
    // Only the pointers are kept: the name and the run must outlive the writing step.
    pReport->szFileName = szFileName;
    pReport->pRun = &run;
    pReport->pBINFile = run.OpenExport(szFileName);
    if (!pReport->pBINFile)
        return nullptr;

    // Reached only with the export open, so a missing export creates no report file.
    const std::string strCsv = szCreateCSVFileName(szFileName, szBaseName);
    pReport->pCSVFile = run.Sink().Create(strCsv);
    // Comes before the null check so that a failed create is shown too, with 0 instead of 1.
    run.Console().Printf("+ Open %s %u \n", strCsv.c_str(), pReport->pCSVFile ? 1u : 0u);
    if (!pReport->pCSVFile)
        return nullptr;
    // Without an exact, case-sensitive match pfnReport stays null, and the report gets its heading
    // only.
    for (const REPORTENTRY& entry : g_ReportCatalogue) {
        if (std::strcmp(entry.szName, szFileName) == 0) {
            pReport->pfnReport = entry.pfnReport;
            break;
        }
    }
    return pReport;
}

void WriteCSVFile(std::unique_ptr<OpenCSVReport> pReport)
{
    if (!pReport || !pReport->pBINFile || !pReport->pCSVFile)
        return;
    pReport->pCSVFile->Printf("File:%s\n\n", pReport->szFileName);
    if (pReport->pfnReport != nullptr && pReport->pRun != nullptr)
        pReport->pfnReport(pReport->pBINFile.get(), pReport->pCSVFile.get(), *pReport->pRun);
    // The report file is closed before the export file.
    pReport->pCSVFile.reset();
    pReport->pBINFile.reset();
}

void CreateCSVFile(const RunState& run, const char* szFileName, const char* szBaseName)
{
    // A failed open passes nullptr on, which WriteCSVFile ignores.
    WriteCSVFile(OpenCSVFile(run, szFileName, szBaseName));
}
