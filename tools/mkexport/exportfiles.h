// Writes the files of an export directory from an installation.
#ifndef KV_MKEXPORT_EXPORTFILES_H
#define KV_MKEXPORT_EXPORTFILES_H

#include "model.h"

#include <string>
#include <vector>

// Writes all twenty-two export files into dir (which must exist). When a
// file cannot be written, every file of the export is removed again (what
// is left would pass for an export with files missing) and false is
// returned, with one message per failed file in errors:
// "cannot write <path>: <reason>".
bool WriteExport(const Installation& inst, const std::string& dir,
                 std::vector<std::string>& errors);

// The rows of alarmgroups.bin and alarmrcps.bin (without their end rows).
std::vector<ALARMGROUPSRECORD> AlarmGroupRecords(const Installation& inst);
std::vector<RECIPIENTRECORD> RecipientRecords(const Installation& inst);

#endif
