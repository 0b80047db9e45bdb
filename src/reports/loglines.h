// The line writers of the seven log reports: the text one record gets in its
// report, header excluded. The reports write every record through them, and
// the timeline takes each entry's message from them, so that a record reads
// the same in both. Each writes the whole text of record dwI at pRec,
// ending in '\n' (the alarm log adds a line per state flag), and may run on
// several threads at once; the date texts follow the time zone in force
// (hold a ZoneScope around a long run of calls).
#ifndef KV_LOGLINES_H
#define KV_LOGLINES_H

#include "outfile.h"
#include "ttypes.h"

// Event log and system log (one layout).
void WriteEventLine(const BYTE* pRec, DWORD dwI, OutFile* pCSVFile);
void WriteAlarmLogLines(const BYTE* pRec, DWORD dwI, OutFile* pCSVFile);
void WriteErrorLine(const BYTE* pRec, DWORD dwI, OutFile* pOut);
void WriteTourLine(const BYTE* pRec, DWORD dwI, OutFile* pCSVFile);
void WriteGsmStatusLine(const BYTE* pRec, DWORD dwI, OutFile* pOut);
void WriteRadioLine(const BYTE* pRec, DWORD dwI, OutFile* pOut);
// One row of the report of open alerts.
void WriteCurrentAlertLine(const BYTE* pRec, OutFile* pCSVFile);

#endif
