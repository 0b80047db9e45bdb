// Weekly schedule of a recipient, written by the recipient report.
#ifndef KV_ALARMCONFIG_H
#define KV_ALARMCONFIG_H

#include "dastypes.h"
#include "outfile.h"

// Per day (Monday to Sunday) the day's name, an hour column line and two
// half-day lines with "X" for every quarter hour inside the schedule.
void DisplayDayBits(RCPTSCHEDULE Scedule, OutFile* pCSVFile);

#endif
