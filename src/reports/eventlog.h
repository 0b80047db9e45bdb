// Look-up tables of the event and system log report: action names with their
// comments, and the texts of HRESULT values and shutdown modes, which the
// error log report uses as well.
#ifndef KV_EVENTLOG_H
#define KV_EVENTLOG_H

#include "ttypes.h"

#include <cstddef>
#include <string_view>

// How the parameter of a log entry is written, by action.
enum class ActionParam : BYTE
{
    None,      // nothing
    Decimal,   // right-aligned in ten characters
    HResult,   // DefHResult text
    LowHigh,   // "low / high" 16-bit halves
    Time,      // date text of a time stamp
    Shutdown,  // DefShutdownParam text
    SetUtc,    // kind of a time-setting request
    SyncCheck, // result of a synchronisation check
};

// One row of a code table: code, name and explanatory comment. The event log
// rows also say how the entry's parameter is decoded.
struct ACTIONTOSTRING
{
    DWORD dwAction;
    const char* szAction;
    const char* szComment;
    ActionParam eParam;
};

// The action table and the number of its rows (counted from the table).
extern const ACTIONTOSTRING mg_ActionToStrin[];
extern const std::size_t NUM_ACTIONS;

// The first action row with this code, or nullptr.
const ACTIONTOSTRING* ActionToString(DWORD dwAction);
// The name of the first action row with this code (its szAction, with its
// length known), or an empty view for a code without a row.
std::string_view ActionName(DWORD dwAction);

// Room for the texts of DefHResult and DefShutdownParam, terminator included.
constexpr std::size_t DEFTEXT_SIZE = 20;
// Copies the name of the HRESULT Parameter ("UNDEF HRESULT" for any value
// without a name) into szRet (DEFTEXT_SIZE bytes) and returns szRet.
char* DefHResult(HRESULT Parameter, char* szRet);
// The name of an HRESULT without copying it. Never null.
const char* HResultText(HRESULT Parameter);
// Copies the name of the shutdown mode Parameter ("UNDEF" above 5) into
// szRet (DEFTEXT_SIZE bytes) and returns szRet.
char* DefShutdownParam(DWORD Parameter, char* szRet);

#endif
