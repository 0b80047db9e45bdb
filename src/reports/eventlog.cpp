// Placeholder: event and system log report.
#include "reports.h"
void DumpEventLog(const ExportFile*, OutFile*) {}
