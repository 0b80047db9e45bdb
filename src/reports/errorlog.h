// Look-up tables of the error log report: the firmware modules in which an
// error occurred and the kinds of error, and the decoder of the stream of a
// failed SMS send.
#ifndef KV_ERRORLOG_H
#define KV_ERRORLOG_H

#include "daslogtypes.h"
#include "eventlog.h"
#include "ttypes.h"

#include <cstddef>

// One row of the error kind table: code, name and comment.
struct PARAMTOSTRING
{
    DWORD dwParam;
    const char* szParam;
    const char* szComment;
};

constexpr std::size_t NUM_ERROR_ACTIONS = 17;
constexpr std::size_t NUM_ERROR_PARAMS = 65;
// Module table (the rows' parameter class is not used).
extern const ACTIONTOSTRING mg_ErrorToString[];
// Error kind table, in its search order (the codes are not sorted).
extern const PARAMTOSTRING mg_ParamToString[];

// The first module row with this code, or nullptr.
const ACTIONTOSTRING* ErrorToString(DWORD dwAction);
// The first error kind row with this code, or nullptr.
const PARAMTOSTRING* ParamToString(DWORD dwParam);
// The result, phone number and text of a failed SMS send, out of the 64
// stream bytes of an error log entry.
SMSSENDERROR InterpretSMSSendStream(const BYTE* pbyData);

#endif
