// Event and system log report: one line per log entry with the action's name
// and comment and the parameter decoded by action.
#include "eventlog.h"

#include "csvhelpers.h"
#include "datetext.h"
#include "daslogtypes.h"
#include "loglines.h"
#include "logreport.h"
#include "reports.h"
#include "tablefmt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

using AP = ActionParam;

// One row per action code: the code, its name, its comment and the kind that tells ParamTo how to
// print the parameter. Rows must stay in ascending order of code, because the range of the look-up
// table is taken from the first and the last row. A new row needs no other change here: the sizes,
// offsets and look-up bytes below are all computed from this table. Name and comment go into the
// report character by character, spaces included.
constexpr ACTIONTOSTRING mg_ActionToStrin[] = {
    {0x10002, "DLA_BASE_BOOTSTART", "BASE is booting", AP::Decimal},
    {0x10003, "DLA_BASE_BOOTEND", "BASE has finished booting, param boot result", AP::Decimal},
    {0x10004, "DLA_BASE_SHUTDOWN", "BASE is shutting down, param shutdown reason", AP::Decimal},
    {0x10005, "DLA_BASE_RESTARTCOMMAPP",
     "BASE is restarting its communication application, param restart reason", AP::Decimal},
    {0x10006, "DLA_BASE_REPAIRNODECONFIG", "BASE has repaired the node configuration", AP::None},
    {0x10007, "DLA_BASE_GW_RESTART", "BASE (V3) is restarting gateway app because of timeout ",
     AP::None},
    {0x10008, "DLA_BASE_EXPORT_GW_DATA",
     "BASE (V3) has exported gateway data, param number of bytes exported", AP::Decimal},
    {0x10009, "DLA_BASE_GET_GW_DATA",
     " BASE (V3) has sent gateway data to support analyse tool, param HRESULT", AP::HResult},
    {0x10100, "DLA_BASE_PC_GETINFOCONF", "Read info and configuration from BASE, param: HRESULT",
     AP::HResult},
    {0x10101, "DLA_BASE_PC_SETCONF", "Write configuration to BASE, param: HRESULT", AP::HResult},
    {0x10102, "DLA_BASE_PC_GETNODEINFOCONF",
     "Read info and configuration of nodes, param number of nodes (UNDEF_ID for error)",
     AP::Decimal},
    {0x10103, "DLA_BASE_PC_SETNODECONF",
     "Write node configuration, param number of modified nodes (UNDEF_ID for error)", AP::Decimal},
    {0x10104, "DLA_BASE_PC_GETROUTERCONF",
     "Read RF routing configuration, param number of routers (UNDEF_ID for error)", AP::Decimal},
    {0x10105, "DLA_BASE_PC_SETROUTERCONF",
     "Write RF routing configuration, param number of modified routers  (UNDEF_ID for error)",
     AP::Decimal},
    {0x10106, "DLA_BASE_PC_GETPHYSSLOTINFO", "Read physical slot information from BASE", AP::None},
    {0x10107, "DLA_BASE_PC_GETLOGSLOTINFO", "Read logical slot information from BASE", AP::None},
    {0x10108, "DLA_BASE_PC_SETLOGSLOTINFO",
     "Write logical slot information to BASE, param: HRESULT", AP::HResult},
    {0x10109, "DLA_BASE_PC_GETSLOTMAPPING", "Read slot mapping from BASE", AP::None},
    {0x1010A, "DLA_BASE_PC_SETSLOTMAPPING", "Write slot mapping to BASE, param: HRESULT",
     AP::HResult},
    {0x1010B, "DLA_BASE_PC_SLOTRECSINCE",
     "Read slot records since a point in time, param start time of the request", AP::Time},
    {0x1010C, "DLA_BASE_PC_GETSLOTDATA",
     "Read slot data, param LOWORD: slot id, HIWORD number of records", AP::LowHigh},
    {0x1010D, "DLA_BASE_PC_SHUTDOWN", "Request to shut down BASE, param shutdown mode",
     AP::Shutdown},
    {0x1010E, "DLA_BASE_PC_RESET", "Request to reset BASE, param: HRESULT", AP::HResult},
    {0x1010F, "DLA_BASE_PC_SETUTC", "Request to set utc time of BASE", AP::SetUtc},
    {0x10110, "DLA_BASE_PC_GETALARMGROUP",
     "Read alarm groups, param number of groups (UNDEF_ID for error)", AP::Decimal},
    {0x10111, "DLA_BASE_PC_SETALARMGROUP",
     "Write alarm groups, param number of modified groups (UNDEF_ID for error)", AP::Decimal},
    {0x10112, "DLA_BASE_PC_GETALARMSRCREC",
     "Read alarm sources, param number of sources (UNDEF_ID for error)", AP::Decimal},
    {0x10113, "DLA_BASE_PC_SETALARMSRCREC",
     "Write alarm sources, param number of modified sources (UNDEF_ID for error)", AP::Decimal},
    {0x10114, "DLA_BASE_PC_GETALARMRCP",
     "Read alarm recipients, param number of recipients (UNDEF_ID for error)", AP::Decimal},
    {0x10115, "DLA_BASE_PC_SETALARMRCP",
     "Write alarm recipients, param number of modified recipients (UNDEF_ID for error)",
     AP::Decimal},
    {0x10116, "DLA_BASE_PC_GETALARMROUTE",
     "Read alarm routes, param number of routes (UNDEF_ID for error)", AP::Decimal},
    {0x10117, "DLA_BASE_PC_SETALARMROUTE",
     "Write alarm routes, param number of modified routes (UNDEF_ID for error)", AP::Decimal},
    {0x10118, "DLA_BASE_PC_ALARMLOGRECID", "Read the newest alarm log record ID, param record ID",
     AP::Decimal},
    {0x10119, "DLA_BASE_PC_ALARMLOGGETREC",
     "Read alarm log records, param number of records (UNDEF_ID for error)", AP::Decimal},
    {0x1011A, "DLA_BASE_PC_ALARMLOGRESET", "Reset the alarm log, param: HRESULT", AP::HResult},
    {0x1011B, "DLA_BASE_PC_ALARMGETCURALRT",
     "Read current alerts, param number of alerts (UNDEF_ID for error)", AP::Decimal},
    {0x1011C, "DLA_BASE_PC_ALARMQUITALRT", "Acknowledge an alert, param: HRESULT", AP::HResult},
    {0x1011D, "DLA_BASE_PC_GETNODESTATUS",
     "Read node status, param number of nodes (UNDEF_ID for error)", AP::Decimal},
    {0x1011E, "DLA_BASE_PC_GETBASESTATUS", "Read status of BASE, param: HRESULT", AP::HResult},
    {0x1011F, "DLA_BASE_PC_SENDTESTSMS", "Send a test SMS, param: HRESULT", AP::HResult},
    {0x10120, "DLA_BASE_PC_DELETENODE", "Delete a node from BASE, param: HRESULT", AP::HResult},
    {0x10121, "DLA_BASE_PC_FIRMWAREUPDATE", "Firmware update of BASE, param: HRESULT", AP::HResult},
    {0x10122, "DLA_BASE_PC_GETLOGSLOTINFOEXT", "Read extended logical slot information from BASE",
     AP::None},
    {0x10123, "DLA_BASE_PC_SETLOGSLOTINFOEXT",
     "Write extended logical slot information to BASE, param: HRESULT", AP::HResult},
    {0x10124, "DLA_BASE_PC_REPLACE_NODE", "Replace a node, param SN of the new node", AP::Decimal},
    {0x10125, "DLA_BASE_PC_TESTALARM", "Trigger a test alarm, param: HRESULT", AP::HResult},
    {0x10126, "DLA_BASE_PC_GETZONES", "Read zones, param number of zones (UNDEF_ID for error)",
     AP::Decimal},
    {0x10127, "DLA_BASE_PC_SETZONES",
     "Write zones, param number of modified zones (UNDEF_ID for error)", AP::Decimal},
    {0x10128, "DLA_BASE_PC_GETTOURS", "Read tours, param number of tours (UNDEF_ID for error)",
     AP::Decimal},
    {0x10129, "DLA_BASE_PC_SETTOURS",
     "Write tours, param number of modified tours (UNDEF_ID for error)", AP::Decimal},
    {0x1012A, "DLA_BASE_PC_SLOTRECSINCE2",
     "Read slot records since a point in time (second form), param number of records", AP::Decimal},
    {0x1012B, "DLA_BASE_PC_ALARMCTRL", "Command to the alarm controller, param command code",
     AP::Decimal},
    {0x1012C, "DLA_BASE_PC_ALARMCTRL_LOCK", "Lock the alarm controller, param lock result",
     AP::Decimal},
    {0x1012D, "DLA_BASE_PC_ALARMCTRL_UNLOCK", "Unlock the alarm controller, param unlock result",
     AP::Decimal},
    {0x1012E, "DLA_BASE_PC_GETPRIVATE", "Read private configuration from BASE, param: HRESULT ",
     AP::HResult},
    {0x1012F, "DLA_BASE_PC_SETPRIVATE", "Write private configuration to BASE, param: HRESULT",
     AP::HResult},
    {0x10130, "DLA_BASE_PC_REPLACE_PROBE", "Replace a probe, param SN of the new probe",
     AP::Decimal},
    {0x10131, "DLA_BASE_PC_RESTORE_V3_V3", "(V3) Restore from Base V3 to Base V3, param: HRESULT  ",
     AP::HResult},
    {0x10132, "DLA_BASE_PC_RESTORE_V2_V3", "(V3) Restore from Base V2 to Base V3, param: HRESULT",
     AP::HResult},
    {0x10133, "DLA_BASE_PC_REPAIRALARMLIMITS", "Repair the alarm limits of BASE, param: HRESULT",
     AP::HResult},
    {0x10200, "DLA_BASE_RF_LOGINMODESTART", "RF login mode started", AP::None},
    {0x10201, "DLA_BASE_RF_LOGINMODEEND", "RF login mode ended", AP::None},
    {0x10202, "DLA_BASE_RF_NODELOGIN_START", "RF login of node (SN) started, param: HRESULT",
     AP::HResult},
    {0x10203, "DLA_BASE_RF_NODELOGIN_END", "RF login of node (SN) ended, param: HRESULT",
     AP::HResult},
    {0x10204, "DLA_BASE_RF_SYNCCHK",
     "Sync. req. (check last transaction) from node (SN), param check result for last transfer "
     "from BASE to node:",
     AP::SyncCheck},
    {0x10205, "DLA_BASE_RF_SYNCNEW",
     "New sync. req. from node (SN), param LOWORD: first value, HIWORD: second value", AP::LowHigh},
    {0x10206, "DLA_BASE_RF_SYNCINV", "Invalid sync. req. from node (SN), param reason code",
     AP::Decimal},
    {0x10207, "DLA_BASE_RF_SNDNODECONF", "Configuration sent to node (SN) by radio", AP::None},
    {0x10208, "DLA_BASE_RF_RCVMEASVALUES",
     "Measured values received from node (SN) by radio, param LOWORD: slot id, HIWORD number of "
     "values",
     AP::LowHigh},
    {0x10209, "DLA_BASE_RF_NODELOGOUT_START", "RF logout of node (SN) started, param reason code",
     AP::Decimal},
    {0x1020A, "DLA_BASE_RF_NODELOGIN", "Node (SN) logged in by radio, param: HRESULT", AP::HResult},
    {0x1020B, "DLA_BASE_RF_NODELOGOUT", "Node (SN) logged out by radio, param: HRESULT",
     AP::HResult},
    {0x1020C, "DLA_BASE_RF_RADIOHOST_CHNG", "Radio host of node (SN) changed, param SN of new host",
     AP::Decimal},
    {0x10300, "DLA_BASE_ETH_NODELOGIN", "Node (SN) logged in by ethernet, param: HRESULT",
     AP::HResult},
    {0x10301, "DLA_BASE_ETH_SYNCHRONIZE", "Node (SN) synchronized by ethernet, param: HRESULT",
     AP::HResult},
    {0x10302, "DLA_BASE_ETH_RCVMEASVALUES",
     "Measured values received from node (SN) by ethernet, param LOWORD: slot id, HIWORD number "
     "of values",
     AP::LowHigh},
    {0x10303, "DLA_BASE_ETH_CONVGETNODECFG",
     "Converter (SN) read the node configuration, param: HRESULT", AP::HResult},
    {0x10304, "DLA_BASE_ETH_CONVSETNODECFG",
     "Converter (SN) wrote the node configuration, param: HRESULT", AP::HResult},
    {0x10305, "DLA_BASE_ETH_CONVGETNODECONF",
     "Converter (SN) read node configurations, param number of nodes", AP::Decimal},
    {0x10306, "DLA_BASE_ETH_GETCONFIG",
     "Node (SN) read its configuration by ethernet, param: HRESULT", AP::HResult},
    {0x10307, "DLA_BASE_ETH_FWUPDATE", "Firmware update of node (SN) by ethernet, param: HRESULT",
     AP::HResult},
    {0x10308, "DLA_BASE_ETH_LINKSTATUS",
     "Ethernet Linkstatus , 7 = 100Mbit full duplex; 6 = 100Mbit half duplex; 5 = 10Mbit full "
     "duplex, 4 = 10Mbit half duplex; 0 = no link",
     AP::Decimal},
    {0x10309, "DLA_BASE_ETH_UR_TABLE", "Router table of node (SN) read by ethernet, param: HRESULT",
     AP::HResult},
    {0x1030A, "DLA_BASE_ETH_UPDATE_UR",
     "Router table of node (SN) updated by ethernet, param: HRESULT", AP::HResult},
    {0x10400, "DLA_BASE_ASIC_COMM", "Communication error with the ASIC, param error code",
     AP::Decimal},
    {0x10510, "DLA_BASE_GSM_STARTAPP", "GSM application started, param start code", AP::Decimal},
    {0x10511, "DLA_BASE_GSM_OLDDETCD", "Old GSM modem detected, param modem code", AP::Decimal},
    {0x10512, "DLA_BASE_GSM_UPDATED_OS", "Operating system of the GSM modem updated, param result",
     AP::Decimal},
    {0x10513, "DLA_BASE_GSM_UPDATED_APP", "Application of the GSM modem updated, param result",
     AP::Decimal},
    {0x10514, "DLA_BASE_GSM_NOT_AVAILB", "GSM modem not available, param reason code", AP::Decimal},
    {0x10515, "DLA_BASE_GSM_TASKSTARTED", "GSM task started, param start code", AP::Decimal},
    {0x10516, "DLA_BASE_GSM_PIN_CHNGD", "PIN of the SIM card changed, param result", AP::Decimal},
    {0x10517, "DLA_BASE_GSM_SMSC_CHNGD", "SMS service centre number changed, param result",
     AP::Decimal},
    {0x10518, "DLA_BASE_GSM_SET_IMEI", "IMEI of the GSM modem set, param result", AP::Decimal},
    {0x10519, "DLA_BASE_GSM_FATALERROR", "Fatal error of the GSM modem, param error code",
     AP::Decimal},
    {0x10520, "DLA_BASE_GSM_EXIT", "GSM application ended, param exit code", AP::Decimal},
    {0x10521, "DLA_BASE_GSM_TRS2PRV", "GSM modem switched to the private transport, param result",
     AP::Decimal},
    {0x10522, "DLA_BASE_GSM_TRS2MOB", "GSM modem switched to the mobile transport, param result",
     AP::Decimal},
    {0x10523, "DLA_BASE_GSM_SMSC_CHNGD_AUTO",
     "SMS service centre number changed automatically, param result", AP::Decimal},
    {0x10524, "DLA_BASE_UDP_GATEWAY_SEND_IP", "IP address sent to the UDP gateway, param result",
     AP::Decimal},
    {0x10525, "DLA_BASE_UDP_GATEWAY_ANSWER", "Answer received from the UDP gateway, param result",
     AP::Decimal},
    {0x10601, "DLA_BASE_ALARMCTRL_SUPERVISION_STOP", "Alarm controller stop  supervision",
     AP::Decimal},
    {0x10602, "DLA_BASE_ALARMCTRL_SUPERVISION_START", "Alarm controller start supervision",
     AP::Decimal},
    {0x10603, "DLA_BASE_ALARMCTRL_PENDINGALARM_ADD",
     "Alarm controller added a pending alarm, param number of pending alarms", AP::Decimal},
    {0x10604, "DLA_BASE_ALARMCTRL_PENDINGALARM_PROC",
     "Alarm controller processed a pending alarm, param number of pending alarms", AP::Decimal},
    {0x10605, "DLA_BASE_ALARMCTRL_SUPERVISION_STOPTO",
     "Alarm controller stopped supervision after a timeout, param timeout code", AP::Decimal},
};
constexpr std::size_t NUM_ACTIONS = std::size(mg_ActionToStrin);

namespace {
// Comparing neighbours is enough, since ascending pairs make the whole table ascending. The test
// uses >=, so two rows with the same code fail it as well as two in the wrong order.
constexpr bool IsStrictlyAscending(const ACTIONTOSTRING* pRows, std::size_t nRows)
{
    // Starts at 1 so that i - 1 is a valid row; a table of one row has no pair to compare and
    // passes.
    for (std::size_t i = 1; i < nRows; ++i)
        if (pRows[i - 1].dwAction >= pRows[i].dwAction)
            return false;
    return true;
}
} // namespace
// The codes ascend without repeats: a code names one row at most.
static_assert(IsStrictlyAscending(mg_ActionToStrin, NUM_ACTIONS));

namespace {

// Every row's "<action> ; <comment>;", the middle of a line written in one
// piece, and the row of every code between the lowest and the highest, all
// made when compiling: an event log looks up one action per record, which
// is then one byte read from a table of about 1.5 KiB.
constexpr std::size_t FieldsLength(const ACTIONTOSTRING& row)
{
    // 3 is for " ; " between name and comment, 1 for the closing ";". These must match what
    // MakeActionIndex writes. The first row has 18 + 3 + 15 + 1 = 37 characters; the terminating
    // zeros are not counted.
    return std::char_traits<char>::length(row.szAction) + 3 +
           std::char_traits<char>::length(row.szComment) + 1;
}
// Gives the exact size of ActionIndex::text. If MakeActionIndex wrote more than is counted here,
// it would index past the array, which does not compile in a constant expression.
constexpr std::size_t TotalFieldsLength()
{
    std::size_t cb = 0;
    for (const ACTIONTOSTRING& row : mg_ActionToStrin)
        cb += FieldsLength(row);
    return cb;
}
// The longest middle of a line, for the room a line reserves.
constexpr std::size_t MaxActionFields()
{
    // Feeds kEventLineRoom, so a longer comment in the table enlarges the room each line reserves
    // without further edits.
    std::size_t cbMax = 0;
    for (const ACTIONTOSTRING& row : mg_ActionToStrin)
        cbMax = std::max(cbMax, FieldsLength(row));
    return cbMax;
}
constexpr std::size_t kMaxActionFields = MaxActionFields();
// The lowest code, which holds only because the table is checked to be ascending. It is subtracted
// from a code to get its place in rowOfCode.
constexpr DWORD kFirstCode = mg_ActionToStrin[0].dwAction;
// Number of codes from the first to the last, both included: 0x10605 - 0x10002 + 1 = 1540. Gaps
// between the code groups count too, as each code in the range has a byte of its own.
constexpr DWORD kCodeSpan = mg_ActionToStrin[NUM_ACTIONS - 1].dwAction - kFirstCode + 1;
// Row numbers are stored plus one in a byte with 0 kept for "no row", hence the limit on rows. The
// limit on the span stops a single far-off code from blowing up the table, which grows with the
// distance between codes and not with the number of rows.
static_assert(NUM_ACTIONS < 255 && kCodeSpan <= 4096, "a small table of row numbers");

struct ActionIndex
{
    std::array<char, TotalFieldsLength()> text{};
    std::array<std::uint16_t, NUM_ACTIONS + 1> offsets{}; // of each row's fields in text
    std::array<std::uint8_t, kCodeSpan> rowOfCode{};      // row + 1, 0 for none
    std::array<std::uint8_t, NUM_ACTIONS> nameLength{};   // of each row's szAction
};

constexpr ActionIndex MakeActionIndex()
{
    ActionIndex index;
    std::size_t cb = 0;
    for (std::size_t i = 0; i < NUM_ACTIONS; ++i) {
        const ACTIONTOSTRING& row = mg_ActionToStrin[i];
        index.offsets[i] = static_cast<std::uint16_t>(cb);
        for (const char* p = row.szAction; *p != '\0'; ++p)
            index.text[cb++] = *p;
        index.nameLength[i] = static_cast<std::uint8_t>(cb - index.offsets[i]);
        for (char c : {' ', ';', ' '})
            index.text[cb++] = c;
        for (const char* p = row.szComment; *p != '\0'; ++p)
            index.text[cb++] = *p;
        index.text[cb++] = ';';
        index.rowOfCode[row.dwAction - kFirstCode] = static_cast<std::uint8_t>(i + 1);
    }
    index.offsets[NUM_ACTIONS] = static_cast<std::uint16_t>(cb);
    return index;
}
static_assert(TotalFieldsLength() <= 0xFFFF);
// Every row has a name, of fewer than 256 bytes: an empty name means no row.
static_assert(std::ranges::all_of(mg_ActionToStrin, [](const ACTIONTOSTRING& row) {
    const std::size_t cb = std::char_traits<char>::length(row.szAction);
    return cb > 0 && cb < 256;
}));
constexpr ActionIndex kActions = MakeActionIndex();

// The row of an action code, or -1.
int FindAction(DWORD dwAction)
{
    // The subtraction is unsigned: 0x10001 - 0x10002 gives 0xFFFFFFFF, which fails the comparison
    // with kCodeSpan. One test therefore rejects codes on both sides of the range.
    const DWORD dwOffset = dwAction - kFirstCode; // codes below wrap around to large
    // The stored byte is widened to int before 1 is taken off, so an empty place gives -1 and not
    // 255.
    return dwOffset < kCodeSpan ? kActions.rowOfCode[dwOffset] - 1 : -1;
}

// The fields of row i.
std::string_view ActionFields(int i)
{
    // i must be a row that FindAction found. Its -1 has to be sorted out by the caller, since the
    // cast would turn it into a huge index.
    const std::size_t cbFirst = kActions.offsets[static_cast<std::size_t>(i)];
    // The view points into kActions, which lives as long as the program, and it has no terminating
    // zero; use its length. For row 0 it covers characters 0 up to, but not including, 37.
    return {kActions.text.data() + cbFirst,
            kActions.offsets[static_cast<std::size_t>(i) + 1] - cbFirst};
}

} // namespace

// Returns a pointer into the constant table, which the caller must not free, or nullptr for a code
// without a row.
const ACTIONTOSTRING* ActionToString(DWORD dwAction)
{
    const int iRow = FindAction(dwAction);
    return iRow >= 0 ? &mg_ActionToStrin[iRow] : nullptr;
}

std::string_view ActionName(DWORD dwAction)
{
    const int iRow = FindAction(dwAction);
    if (iRow < 0)
        return {};
    return ActionFields(iRow).substr(0, kActions.nameLength[static_cast<std::size_t>(iRow)]);
}

// Returns a string literal and never a null pointer, so callers can print the result unchecked.
// The error log report uses it for the results inside its stream data too.
const char* HResultText(HRESULT Parameter)
{
    switch (Parameter) {
    case S_OK:
        return "S_OK";
    case S_FALSE:
        return "S_FALSE";
    case E_PENDING:
        return "E_PENDING";
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_POINTER:
        return "E_POINTER";
    case E_ABORT:
        return "E_ABORT";
    case E_FAIL:
        return "E_FAIL";
    case E_UNEXPECTED:
        return "E_UNEXPECTED";
    case E_ACCESSDENIED:
        return "E_ACCESSDENIED";
    case E_HANDLE:
        return "E_HANDLE";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    // Only exact values have a name. Any other code, whether success or failure, gets this one
    // text and its number is not shown.
    default:
        return "UNDEF HRESULT";
    }
}

namespace {

// Copies a text into a caller's buffer, which must hold DEFTEXT_SIZE characters. A longer text is
// cut and the result is still terminated. A null buffer gives nullptr.
char* CopyText(const char* s, char* szRet)
{
    if (szRet == nullptr)
        return nullptr;
    std::size_t n = 0;
    // n + 1 keeps the last place free, so n is at most DEFTEXT_SIZE - 1 when the zero is written
    // after the loop.
    while (s[n] != '\0' && n + 1 < DEFTEXT_SIZE) {
        szRet[n] = s[n];
        ++n;
    }
    szRet[n] = '\0';
    return szRet;
}

const char* ShutdownText(DWORD Parameter)
{
    // The position is the parameter's value: 0 is OFF, 1 is REBOOT, 5 is RESTARTAPP. New modes can
    // only be added at the end without shifting the others.
    static constexpr const char* kModes[] = {"OFF",      "REBOOT",  "RESET",
                                             "STARTAPP", "STOPAPP", "RESTARTAPP"};
    // The parameter is unsigned, so the one comparison with the number of entries covers every
    // value outside the list; 6 gives "UNDEF".
    return Parameter < sizeof kModes / sizeof kModes[0] ? kModes[Parameter] : "UNDEF";
}

// The parameter of a line at d, for every kind but a time (which may have a
// text of any length); returns the end. At most kNumberRoom bytes.
char* ParamTo(char* d, DWORD dw, ActionParam eParam)
{
    switch (eParam) {
    // Nothing is written for these two. WriteEventLine handles a time itself and returns before it
    // would get here.
    case ActionParam::None:
    case ActionParam::Time:
        return d;
    case ActionParam::Decimal:
        return FieldTo<10>(d, dw);
    case ActionParam::HResult:
        // The cast keeps the 32 bits and makes them comparable with the signed HRESULT constants.
        return TextTo(d, HResultText(static_cast<HRESULT>(dw)));
    case ActionParam::LowHigh:
        // Low half first, then the high half: 0x00050003 gives 3 before the slash and 5 after it.
        d = FieldTo<0>(d, dw & 0xFFFF);
        d = TextTo(d, " / ");
        return FieldTo<0>(d, dw >> 16);
    case ActionParam::Shutdown:
        return TextTo(d, ShutdownText(dw));
    case ActionParam::SetUtc: {
        static constexpr const char* kKinds[] = {"simple set", "set utc try", "set utc approve"};
        // Values 0 to 2 have a text; from 3 on the number itself is written, so an unknown value
        // can still be read in the report.
        return dw < 3 ? TextTo(d, kKinds[dw]) : FieldTo(d, dw, 0);
    }
    case ActionParam::SyncCheck: {
        static constexpr const char* kResults[] = {"nothing to check", "successful check",
                                                   "error check"};
        // Same rule as for SetUtc: a text for 0 to 2, otherwise the number.
        return dw < 3 ? TextTo(d, kResults[dw]) : FieldTo(d, dw, 0);
    }
    }
    // Reached only by a kind without a case above; d comes back unmoved and the parameter stays
    // empty. A new ActionParam kind needs its own case and must keep within kNumberRoom.
    return d;
}

} // namespace

// Buffer form of HResultText, under CopyText's rules: szRet needs DEFTEXT_SIZE characters and is
// returned, or nullptr if it is null.
char* DefHResult(HRESULT Parameter, char* szRet)
{
    return CopyText(HResultText(Parameter), szRet);
}

// Buffer form of ShutdownText, with the same demands on szRet as DefHResult.
char* DefShutdownParam(DWORD Parameter, char* szRet)
{
    return CopyText(ShutdownText(Parameter), szRet);
}

namespace {

// The stamp's fields when the date text is not the usual one: the stamp and
// its text as they are, or the stamp and "Zeitberechnung failed".
void PutUnusualStamp(DWORD dwDate, OutFile* pOut)
{
    // An empty text means the stamp has no date. Both branches write two fields and end with ";",
    // so the action's fields that follow stay in their columns.
    if (const std::string_view svTime = TimeText(dwDate); !svTime.empty()) {
        PutField<11>(pOut, dwDate);
        pOut->Put(';');
        pOut->Str(svTime);
        pOut->Str(" ;");
    } else {
        PutField(pOut, dwDate, 10);
        pOut->Str(";Zeitberechnung failed;");
    }
}

// Room for a whole line: the index, serial number and stamp (a number each),
// the date text, the action's fields and the parameter, with separators.
constexpr std::size_t kEventLineRoom = 4 * kNumberRoom + 24 + 8 + kMaxActionFields;
// The action's longest fields are part of the sum, so a very long new comment in the table stops
// the build here instead of overrunning a line at run time.
static_assert(kEventLineRoom <= kLineRoom);

} // namespace

// Writes one record as index, serial number, stamp, date text, action, comment and parameter. The
// usual line is put together in one reserved piece and committed once. Wherever a helper writes to
// the file by itself, the piece built so far must be committed first, or the parts would come out
// in the wrong order.
void WriteEventLine(const BYTE* pRec, DWORD dwI, OutFile* pCSVFile)
{
    const DASLOGENTRY e = DASLOGENTRY::Decode(pRec);
    // d moves on as the line grows while pLine stays at its start, so d - pLine is the number of
    // bytes to commit at any point.
    char* pLine = pCSVFile->Reserve(kEventLineRoom);
    char* d = FieldTo<5>(pLine, static_cast<LONG>(dwI));
    *d++ = ';';
    d = FieldTo<10>(d, e.m_ulSn);
    *d++ = ';';
    // The date text goes straight to its place behind the stamp's number and
    // ";", then the number in front of it.
    if (TimeTextTo(e.m_ulDate, d + 12)) {
        // Fills d[0] to d[10] in front of the date text, which is already in place; a wider number
        // would run into the separator and the text.
        FieldAt<11>(d, e.m_ulDate);
        d[11] = ';';
        // Skips what was placed by position: 11 for the number, 1 for the ";" and 24 for the date
        // text, 36 in all.
        d += 11 + 1 + 24;
        d = TextTo(d, " ;");
    } else {
        // Index and serial number have to be in the file before PutUnusualStamp adds the stamp
        // behind them.
        pCSVFile->Commit(static_cast<std::size_t>(d - pLine));
        PutUnusualStamp(e.m_ulDate, pCSVFile);
        // Both pointers are set anew: the earlier reservation ended with its commit, and the next
        // length must count only the bytes from here on.
        d = pLine = pCSVFile->Reserve(kEventLineRoom);
    }
    // Looked up after the stamp, so a record with an unknown action still gets its index, serial
    // number and date.
    const int iRow = FindAction(e.m_ulAction);
    if (iRow < 0) {
        pCSVFile->Commit(static_cast<std::size_t>(d - pLine));
        // An unknown action is shown by its code in hexadecimal. Its parameter is left out, since
        // the kind needed to decode it comes from the table row.
        pCSVFile->Str("Unknown");
        ConsolePrintDWordHex(e.m_ulAction, 10, FALSE, pCSVFile);
        pCSVFile->Put('\n');
        return;
    }
    // The fields bring their own separators, including the last ";", so the parameter can follow
    // directly.
    d = TextTo(d, ActionFields(iRow));
    const ActionParam eParam = mg_ActionToStrin[iRow].eParam;
    // A time's text can have any length and might not fit the reserved room, so it goes through
    // the file and not through ParamTo. This path ends the line itself.
    if (eParam == ActionParam::Time) {
        pCSVFile->Commit(static_cast<std::size_t>(d - pLine));
        PutTimeOrRaw(pCSVFile, e.m_ulParam);
        pCSVFile->Put('\n');
        return;
    }
    // Adds at most kNumberRoom bytes, which kEventLineRoom includes; the separators' share of that
    // room covers the line end.
    d = ParamTo(d, e.m_ulParam, eParam);
    *d++ = '\n';
    pCSVFile->Commit(static_cast<std::size_t>(d - pLine));
}

// Supplies what is particular to this log: the heading, the size of a record and the function that
// writes one. DumpErrorLog hands its own three to the same WriteLogReport. The size must belong to
// the entry type that WriteEventLine decodes.
void DumpEventLog(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    WriteLogReport(pBINFile, pCSVFile, ";Serial Number;Timestamp;Date;Event:;Parameter\n",
                   DASLOGENTRY::SIZE, WriteEventLine);
}
