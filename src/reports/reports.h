// The report routines behind CreateCSVFile. Each reads the whole records of
// one export file from the first on and writes its report lines after the
// common first lines; none opens or closes either file.
#ifndef KV_REPORTS_H
#define KV_REPORTS_H

#include "exportfile.h"
#include "outfile.h"
#include "runstate.h"

// Alarm configuration tables.
void DumpAlarmGroups(const ExportFile* pBINFile, OutFile* pCSVFile);
void DumpAlarmSrcRec(const ExportFile* pBINFile, OutFile* pCSVFile);
void DumpAlarmRcps(const ExportFile* pBINFile, OutFile* pCSVFile);
void DumpAlarmRoute(const ExportFile* pBINFile, OutFile* pCSVFile);
// Alarm log and current alerts.
void DumpAlarmLog(const ExportFile* pBINFile, OutFile* pCSVFile);
void DumpCurrentAlerts(const ExportFile* pBINFile, OutFile* pCSVFile);
// Event log and system log (one layout, one report routine).
void DumpEventLog(const ExportFile* pBINFile, OutFile* pCSVFile);
// Error log.
void DumpErrorLog(const ExportFile* pBINFile, OutFile* pCSVFile);
// Tour log, zones, slot mapping, GSM status log and radio log.
void DumpTourLog(const ExportFile* pBINFile, OutFile* pCSVFile);
// The zones list their slots from physslotinfo.bin and slotmapping.bin when
// the run has both.
void DumpZones(const ExportFile* pBINFile, OutFile* pCSVFile, const ExportFile* pPhysSlotInfo,
               const ExportFile* pSlotMapping);
void DumpSlotMapping(const ExportFile* pBINFile, OutFile* pCSVFile);
void DumpGsmStatus(const ExportFile* pBINFile, OutFile* pCSVFile);
void DumpRadioLog(const ExportFile* pBINFile, OutFile* pCSVFile);

// A report routine as the catalogue holds it: with the run, whose shared
// export files some reports read.
using ReportFn = void (*)(const ExportFile* pBINFile, OutFile* pCSVFile, const RunState& run);

// The report catalogue: export names with their report routines, in the
// order in which CreateCSVFile matches a name.
struct REPORTENTRY
{
    const char* szName;
    ReportFn pfnReport;
};
constexpr int NUM_REPORTS = 14;
extern const REPORTENTRY g_ReportCatalogue[NUM_REPORTS];

#endif
