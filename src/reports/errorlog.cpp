// Placeholder: error log report.
#include "reports.h"
void DumpErrorLog(const ExportFile*, OutFile*) {}
