// Placeholder: alarm configuration, alarm log and current alerts reports.
#include "reports.h"
void DumpAlarmGroups(const ExportFile*, OutFile*) {}
void DumpAlarmSrcRec(const ExportFile*, OutFile*) {}
void DumpAlarmRcps(const ExportFile*, OutFile*) {}
void DumpAlarmRoute(const ExportFile*, OutFile*) {}
void DumpAlarmLog(const ExportFile*, OutFile*) {}
void DumpCurrentAlerts(const ExportFile*, OutFile*) {}
