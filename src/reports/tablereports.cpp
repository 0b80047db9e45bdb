// Placeholder: tour, zone, slot-mapping, GSM and radio reports.
#include "reports.h"
void DumpTourLog(const ExportFile*, OutFile*) {}
void DumpZones(const ExportFile*, OutFile*) {}
void DumpSlotMapping(const ExportFile*, OutFile*) {}
void DumpGsmStatus(const ExportFile*, OutFile*) {}
void DumpRadioLog(const ExportFile*, OutFile*) {}
