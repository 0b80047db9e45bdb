// Look-ups of the error log report in the tables of modules and error kinds
// (errorcodes.h), and the decoder of the stream of a failed SMS send.
#ifndef KV_ERRORLOG_H
#define KV_ERRORLOG_H

#include "daslogtypes.h"
#include "errorcodes.h"
#include "eventlog.h"
#include "ttypes.h"

#include <cstddef>

// The first module row with this code, or nullptr.
const ERRORMODULE* ErrorToString(DWORD dwAction);
// The first error kind row with this code, or nullptr.
const PARAMTOSTRING* ParamToString(DWORD dwParam);
// The result, phone number and text of a failed SMS send, out of the 64
// stream bytes of an error log entry.
SMSSENDERROR InterpretSMSSendStream(const BYTE* pbyData);

#endif
