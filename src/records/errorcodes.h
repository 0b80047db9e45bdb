// Codes of the error log: the firmware module in which an error occurred
// (DASERRORLOGENTRY::dwAction) and the kind of error (dwParam), each with its
// name and comment. This is the one table of them: the error log report, the
// timeline and the sample-export generator take codes and texts from here,
// and code that needs one code by name asks the table for it when compiling.
#ifndef KV_ERRORCODES_H
#define KV_ERRORCODES_H

#include "ttypes.h"

#include <cstddef>
#include <iterator>
#include <string_view>

// One row of the module table.
struct ERRORMODULE
{
    // Compared and stored as the full number. The codes jump from 0x6009 to 0x6010, so a code
    // minus 0x6001 is no row index: ERROR_ACT_FSMISC, 0x6010, sits at index 9, while the
    // subtraction gives 15.
    DWORD dwAction;
    // The key ErrorModuleCode searches by. Renaming an entry stops the build wherever the old name
    // is still asked for.
    const char* szAction;
    // Text for people; neither lookup function below reads it, so rewording it cannot change a
    // code.
    const char* szComment;
};

// One row of the error kind table.
struct PARAMTOSTRING
{
    // Codes stand out of order, for example 0x6218, 0x6225, 0x6226, 0x6219, so a search by code
    // has to walk the rows; a binary search would miss entries.
    DWORD dwParam;
    // The key ErrorKindCode searches by. The ERROR_PARAM_ constants at the end of the header
    // repeat four of these names as strings, so a name changed here must be changed there too.
    const char* szParam;
    // Not unique: 0x6200 and 0x6201 share one text, and so do 0x6232 and 0x6300. A report text
    // alone therefore does not identify the code.
    const char* szComment;
};

// Module table.
inline constexpr ERRORMODULE mg_ErrorToString[] = {
    {0x6001, "ERROR_ACT_GSM", "error occured in gsm"},
    {0x6002, "ERROR_ACT_TINYTCP", "error occured in tinytcp"},
    {0x6003, "ERROR_ACT_RFIO", "error occured in rf_io"},
    {0x6004, "ERROR_ACT_UDPRF", "error occured in udprf"},
    {0x6005, "ERROR_ACT_M16C62UART", "error occured in m16c62uart1_0"},
    {0x6006, "ERROR_ACT_CGICMD", "error occured in cgicmd"},
    {0x6007, "ERROR_ACT_USBCMD", "error occured in usbcmd"},
    {0x6008, "ERROR_ACT_Q2686HAPI", "error occured in q2686hapi"},
    {0x6009, "ERROR_ACT_FSXEMBOS", "error occured in FS_X_embOS"},
    {0x6010, "ERROR_ACT_FSMISC", "error occured in FS_Misc"},
    {0x6011, "ERROR_ACT_FSLOGBLOCK", "error occured in FS_LogBlock"},
    {0x6012, "ERROR_ACT_STR912UART", "error occured in str912uart"},
    {0x6013, "ERROR_ACT_SYSCTRL", "error occured in sysctrl"},
    {0x6014, "ERROR_ACT_GSMCNTRL", "error occured in gsmcontroller"},
    {0x6015, "ERROR_ACT_TMALLOC", "error occured in tmalloc"},
    {0x6016, "ERROR_ACT_PUBSUB", "error occured in pubsub"},
    {0x6017, "ERROR_ACT_ALARMCTRL", "error occured in alarmctrl"},
};
// Taken from the array itself, so a row added or removed changes the count without a second edit.
// Valid indexes run from 0 to NUM_ERROR_ACTIONS - 1.
inline constexpr std::size_t NUM_ERROR_ACTIONS = std::size(mg_ErrorToString);

// Error kind table, in its search order (the codes are not sorted; the first
// row of a code is the one that counts).
inline constexpr PARAMTOSTRING mg_ParamToString[] = {
    {0x6200, "ERROR_PARAM_READFAULT", "error during IORead operation"},
    {0x6201, "ERROR_PARAM_IOREAD", "error during IORead operation"},
    {0x6202, "ERROR_PARAM_MEMPOOL", "memory pool exhausted"},
    {0x6203, "ERROR_PARAM_BUFFEROVERFLOW", "buffer overflow"},
    {0x6204, "ERROR_PARAM_FIFOOVERRUN", "fifo overrun"},
    {0x6205, "ERROR_PARAM_OUTOFMEMORY", "unable to allocate heap memory"},
    {0x6206, "ERROR_PARAM_OSPUTMAIL", "unable to put a mail into an os mailbox"},
    {0x6207, "ERROR_PARAM_NODEALARM", "ProcessNodeAlarm failed"},
    {0x6208, "ERROR_PARAM_NODEALARMREQ", "AlarmCtrl_SignalNodeAlarm failed"},
    {0x6210, "ERROR_PARAM_PIN", "pin of the sim card wrong"},
    {0x6211, "ERROR_PARAM_PUK", "puk of the sim card needed"},
    {0x6212, "ERROR_PARAM_SIM", "sim card has an error"},
    {0x6213, "ERROR_PARAM_WORSTCASE", "something entirely wrong"},
    {0x6214, "ERROR_PARAM_CONFIG", "configuration invalid"},
    {0x6215, "ERROR_PARAM_NETWORK", "no gsm network"},
    {0x6216, "ERROR_PARAM_EVENTLOGID", "eventlog id wrong"},
    {0x6217, "ERROR_PARAM_ALARMLOGID", "alarmlog id wrong"},
    {0x6218, "ERROR_PARAM_TOURLOGID", "tourlog id wrong"},
    {0x6225, "ERROR_PARAM_ERRORLOGID", "errorlog id wrong"},
    {0x6226, "ERROR_PARAM_GSMLOGID", "gsmlog id wrong"},
    {0x6219, "ERROR_PARAM_SMSSEND", "sms send failed"},
    {0x6220, "ERROR_PARAM_SMSQUE", "sms queue full"},
    {0x6221, "ERROR_PARAM_RESET", "gsm modem reset"},
    {0x6222, "ERROR_PARAM_SERVICE", "gsm service not available"},
    {0x6223, "ERROR_PARAM_GSM_READY2NETWSEL", "gsm state changed from ready to network selection"},
    {0x6224, "ERROR_PARAM_GSM_NETWSEL2READY", "gsm state changed from network selection to ready"},
    {0x6230, "ERROR_PARAM_COMBINED", "SendCombined()"},
    {0x6236, "ERROR_PARAM_TIMED", "ReadRawTimed()"},
    {0x6231, "ERROR_PARAM_SMS_OPERATION", "sms operation failed"},
    {0x6232, "ERROR_PARAM_SMS_INCALL", "incomming call detetcted"},
    {0x6233, "ERROR_PARAM_SMS_SMS_SC", "sms service centre error"},
    {0x6234, "ERROR_PARAM_SMS_TRANSREJ", "sms transfer rejected"},
    {0x6235, "ERROR_PARAM_SMS_REFVAL", "sms reference value wrong"},
    {0x6240, "ERROR_PARAM_GSM_EVENT", "unexpected gsm event"},
    {0x6241, "ERROR_PARAM_GSM_SMS_ERROR", "gsm sms error"},
    {0x6242, "ERROR_PARAM_GSM_SMS_FATAL", "fatal gsm sms error"},
    {0x6243, "ERROR_PARAM_GSM_SMS_DRV", "gsm sms driver error"},
    {0x6244, "ERROR_PARAM_GSM_INFO", "gsm modem information not available"},
    {0x6245, "ERROR_PARAM_SIM_INFO", "sim card information not available"},
    {0x6300, "ERROR_PARAM_OP_INCM_CALL", "incomming call detetcted"},
    {0x6301, "ERROR_PARAM_OP_NOT_ALWD", "operation not allowed"},
    {0x6303, "ERROR_PARAM_OP_ABRT", "operation aborted"},
    {0x6304, "ERROR_PARAM_OP_INIT", "operation initialisation failed"},
    {0x6305, "ERROR_PARAM_OP_LOGIN_DENIED", "network login denied"},
    {0x6306, "ERROR_PARAM_OP_NO_SERVICE", "no network service"},
    {0x6307, "ERROR_PARAM_OP_RR_MM_BUSY", "radio resource or mobility management busy"},
    {0x6308, "ERROR_PARAM_OP_ERROR", "operator error"},
    {0x6309, "ERROR_PARAM_OP_NO_CARRIER", "no carrier"},
    {0x6310, "ERROR_PARAM_OP_NETW_SEL", "network selection failed"},
    {0x6311, "ERROR_PARAM_OP_555", "modem error 555"},
    {0x6312, "ERROR_PARAM_OP_547", "modem error 547"},
    {0x6313, "ERROR_PARAM_OP_546", "modem error 546"},
    {0x6314, "ERROR_PARAM_OP_RESET", "operator reset"},
    {0x6315, "ERROR_PARAM_OP_MANUAL", "manual operator selection - shouldn't be implemented"},
    {0x6660, "ERROR_PARAM_NULLPOINTER", "null pointer"},
    {0x6661, "ERROR_PARAM_LOCK", "lock failed"},
    {0x6662, "ERROR_PARAM_NODELIST", "node list corrupt"},
    {0x6400, "ERROR_PARAM_CGI_RESTORE_RCV_DATA", "restore could not receive the data"},
    {0x6401, "ERROR_PARAM_CGI_RESTORE_CVT_NDLST", "restore could not convert the node list"},
    {0x6402, "ERROR_PARAM_CGI_RESTORE_EXP_SLOTS", "restore could not expand the slots"},
    {0x6403, "ERROR_PARAM_CGI_RESTORE_CVT_SLMP", "restore could not convert the slot mapping"},
    {0x6404, "ERROR_PARAM_CGI_RESTORE_CVT_NDNM", "restore could not convert the node names"},
    {0x6405, "ERROR_PARAM_CGI_RESTORE_CVT_EEP", "restore could not convert the eeprom images"},
    {0x6406, "ERROR_PARAM_CGI_RESTORE_GEN_RO", "restore could not generate the info blocks"},
    {0x6407, "ERROR_PARAM_CGI_RESTORE_SAVE_RO", "restore could not save the info blocks"},
};
// Follows the table in the same way and bounds an index into mg_ParamToString. It says nothing
// about the range of the codes, which have gaps.
inline constexpr std::size_t NUM_ERROR_PARAMS = std::size(mg_ParamToString);

// The code of the module or error kind of this name; a name not in its
// table does not compile.
consteval DWORD ErrorModuleCode(std::string_view svName)
{
    // Comparing a string_view with the row's text compares characters and length, not pointers.
    // The match is exact and case-sensitive: "ERROR_ACT_GSM" finds 0x6001 and is not confused with
    // "ERROR_ACT_GSMCNTRL", 0x6014.
    for (const ERRORMODULE& row : mg_ErrorToString)
        if (svName == row.szAction)
            return row.dwAction;
    // Nothing is thrown at run time. A consteval call must be a constant expression, and reaching
    // a throw ends that, so the compiler rejects the call and usually points at this line.
    throw "no error module of this name";
}
// Works like ErrorModuleCode on the other table. Being consteval, it accepts only names known when
// compiling; a code read from a log at run time needs a search of its own over mg_ParamToString.
consteval DWORD ErrorKindCode(std::string_view svName)
{
    // The search goes by name, so the unsorted codes do not matter: "ERROR_PARAM_SMSSEND" passes
    // the rows 0x6225 and 0x6226 before it stops at 0x6219.
    for (const PARAMTOSTRING& row : mg_ParamToString)
        if (svName == row.szParam)
            return row.dwParam;
    // Reached only when the loop has compared each row without a match, which also covers an empty
    // name, as no row has one.
    throw "no error kind of this name";
}

// Error kinds whose stream the error log decodes.
inline constexpr DWORD ERROR_PARAM_OUTOFMEMORY = ErrorKindCode("ERROR_PARAM_OUTOFMEMORY");
// Evaluates to 0x6207. As a constexpr value it can serve as a case label, and it follows the table
// if the code there is changed.
inline constexpr DWORD ERROR_PARAM_NODEALARM = ErrorKindCode("ERROR_PARAM_NODEALARM");
// Evaluates to 0x6208, a kind separate from 0x6207 although the names differ only by the ending;
// the lookup compares whole names, so the shorter one never matches this row.
inline constexpr DWORD ERROR_PARAM_NODEALARMREQ = ErrorKindCode("ERROR_PARAM_NODEALARMREQ");
// Evaluates to 0x6219. These constants must stay below the table and ErrorKindCode, since their
// values are computed at the point of definition.
inline constexpr DWORD ERROR_PARAM_SMSSEND = ErrorKindCode("ERROR_PARAM_SMSSEND");

#endif
