// Writing alarm conditions into a report: one condition as a group of
// fields, or a whole condition stream as a small table.
#ifndef KV_ALARMCONDITIONS_H
#define KV_ALARMCONDITIONS_H

#include "dastypes.h"
#include "outfile.h"
#include "ttypes.h"

// Writes one condition without a line end: the columns Tag, Event, Argument,
// Value and Hyst, preceded by the active column when bShowActiveFlag is TRUE.
// TRUE when the entry is a status event, so that no value columns followed.
BOOLEAN PrintSingleCondition(const ALRTENTRY* pEntry, BOOLEAN bShowActiveFlag, OutFile* pCSVFile);

// Writes a stream as "Conditions:", a column line and one line per entry
// (at most 24), the active column included.
void PrintConditionStream(const ALRTSTREAM* pCond, OutFile* pCSVFile);

#endif
