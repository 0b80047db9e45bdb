#include "csvreport.h"

#include "csvhelpers.h"
#include "exportfile.h"
#include "outfile.h"
#include "reports.h"
#include "runstate.h"

#include <cstring>
#include <string>

// The export names that have a report, in the order they are matched.
const REPORTENTRY g_ReportCatalogue[NUM_REPORTS] = {
    {"alarmgroups", DumpAlarmGroups}, {"alarmsrcrec", DumpAlarmSrcRec},
    {"alarmrcps", DumpAlarmRcps},     {"alarmroute", DumpAlarmRoute},
    {"alarmlogrec", DumpAlarmLog},    {"currentalerts", DumpCurrentAlerts},
    {"eventlogrec", DumpEventLog},    {"systemlogrec", DumpEventLog},
    {"tourlogrec", DumpTourLog},      {"zones", DumpZones},
    {"slotmapping", DumpSlotMapping}, {"gsmstatlogrec", DumpGsmStatus},
    {"errorlogrec", DumpErrorLog},    {"radiologrec", DumpRadioLog},
};

std::unique_ptr<OpenCSVReport> OpenCSVFile(const char* szFileName, const char* szBaseName)
{
    if (szFileName == nullptr)
        return nullptr;
    auto pReport = std::make_unique<OpenCSVReport>();
    pReport->szFileName = szFileName;
    const std::string strBin = szCreateBINFileName(szFileName);
    pReport->pBINFile = ExportFile::Open(strBin.c_str());
    Console().Printf("+ Open %s %u \n", strBin.c_str(), pReport->pBINFile ? 1u : 0u);
    if (!pReport->pBINFile)
        return nullptr;

    const std::string strCsv = szCreateCSVFileName(szFileName, szBaseName);
    pReport->pCSVFile = OutFile::Create(strCsv.c_str());
    Console().Printf("+ Open %s %u \n", strCsv.c_str(), pReport->pCSVFile ? 1u : 0u);
    if (!pReport->pCSVFile)
        return nullptr;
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
    if (pReport->pfnReport != nullptr)
        pReport->pfnReport(pReport->pBINFile.get(), pReport->pCSVFile.get());
    // The report file is closed before the export file.
    pReport->pCSVFile.reset();
    pReport->pBINFile.reset();
}

void CreateCSVFile(const char* szFileName, const char* szBaseName)
{
    WriteCSVFile(OpenCSVFile(szFileName, szBaseName));
}
