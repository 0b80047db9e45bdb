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

void CreateCSVFile(const char* szFileName, const char* szBaseName)
{
    if (szFileName == nullptr)
        return;
    const std::string strBin = szCreateBINFileName(szFileName);
    std::unique_ptr<ExportFile> pBINFile = ExportFile::Open(strBin.c_str());
    Console().Printf("+ Open %s %u \n", strBin.c_str(), pBINFile ? 1u : 0u);
    if (!pBINFile)
        return;

    const std::string strCsv = szCreateCSVFileName(szFileName, szBaseName);
    std::unique_ptr<OutFile> pCSVFile = OutFile::Create(strCsv.c_str());
    Console().Printf("+ Open %s %u \n", strCsv.c_str(), pCSVFile ? 1u : 0u);
    if (!pCSVFile)
        return;

    pCSVFile->Printf("File:%s\n\n", szFileName);
    for (const REPORTENTRY& entry : g_ReportCatalogue) {
        if (std::strcmp(entry.szName, szFileName) == 0) {
            entry.pfnReport(pBINFile.get(), pCSVFile.get());
            break;
        }
    }
    // The report file is closed before the export file.
    pCSVFile.reset();
    pBINFile.reset();
}
