// Error log report: one line per error with the module, the kind of error and
// the error's data decoded by kind.
#include "errorlog.h"

#include "csvhelpers.h"
#include "loglines.h"
#include "logreport.h"
#include "reports.h"
#include "tablefmt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

const ACTIONTOSTRING mg_ErrorToString[] = {
    {0x6001, "ERROR_ACT_GSM", "error occured in gsm", ActionParam::None},
    {0x6002, "ERROR_ACT_TINYTCP", "error occured in tinytcp", ActionParam::None},
    {0x6003, "ERROR_ACT_RFIO", "error occured in rf_io", ActionParam::None},
    {0x6004, "ERROR_ACT_UDPRF", "error occured in udprf", ActionParam::None},
    {0x6005, "ERROR_ACT_M16C62UART", "error occured in m16c62uart1_0", ActionParam::None},
    {0x6006, "ERROR_ACT_CGICMD", "error occured in cgicmd", ActionParam::None},
    {0x6007, "ERROR_ACT_USBCMD", "error occured in usbcmd", ActionParam::None},
    {0x6008, "ERROR_ACT_Q2686HAPI", "error occured in q2686hapi", ActionParam::None},
    {0x6009, "ERROR_ACT_FSXEMBOS", "error occured in FS_X_embOS", ActionParam::None},
    {0x6010, "ERROR_ACT_FSMISC", "error occured in FS_Misc", ActionParam::None},
    {0x6011, "ERROR_ACT_FSLOGBLOCK", "error occured in FS_LogBlock", ActionParam::None},
    {0x6012, "ERROR_ACT_STR912UART", "error occured in str912uart", ActionParam::None},
    {0x6013, "ERROR_ACT_SYSCTRL", "error occured in sysctrl", ActionParam::None},
    {0x6014, "ERROR_ACT_GSMCNTRL", "error occured in gsmcontroller", ActionParam::None},
    {0x6015, "ERROR_ACT_TMALLOC", "error occured in tmalloc", ActionParam::None},
    {0x6016, "ERROR_ACT_PUBSUB", "error occured in pubsub", ActionParam::None},
    {0x6017, "ERROR_ACT_ALARMCTRL", "error occured in alarmctrl", ActionParam::None},
};
static_assert(sizeof mg_ErrorToString / sizeof mg_ErrorToString[0] == NUM_ERROR_ACTIONS);

const PARAMTOSTRING mg_ParamToString[] = {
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
static_assert(sizeof mg_ParamToString / sizeof mg_ParamToString[0] == NUM_ERROR_PARAMS);

namespace {

// A table of codes found by code: the first row of every code between the
// lowest and the highest, and each row's name and comment as they stand in
// an error log line ("<name>;<comment>;"), so that a record costs one look-up
// and one copy instead of a search of the table and two string lengths.
class CodeTexts
{
  public:
    template <typename Row>
    CodeTexts(const Row* pRows, std::size_t nRows, DWORD Row::*pdwCode, const char* Row::*pszName)
    {
        DWORD dwHigh = 0;
        m_dwLow = nRows > 0 ? pRows[0].*pdwCode : 0;
        for (std::size_t i = 0; i < nRows; ++i) {
            m_dwLow = std::min(m_dwLow, pRows[i].*pdwCode);
            dwHigh = std::max(dwHigh, pRows[i].*pdwCode);
        }
        m_index.assign(nRows > 0 ? dwHigh - m_dwLow + 1 : 0, -1);
        for (std::size_t i = 0; i < nRows; ++i) {
            std::int16_t& slot = m_index[pRows[i].*pdwCode - m_dwLow];
            if (slot < 0) // the first row of a code wins
                slot = static_cast<std::int16_t>(i);
            m_joined.push_back(std::string(pRows[i].*pszName) + ';' + pRows[i].szComment + ';');
        }
    }

    // Index of the first row with this code, or -1.
    int Find(DWORD dwCode) const
    {
        const DWORD dwAt = dwCode - m_dwLow; // codes below the lowest wrap far above
        return dwAt < m_index.size() ? m_index[dwAt] : -1;
    }
    std::string_view Joined(int iRow) const { return m_joined[static_cast<std::size_t>(iRow)]; }

  private:
    DWORD m_dwLow = 0;
    std::vector<std::int16_t> m_index;
    std::vector<std::string> m_joined;
};

const CodeTexts& ModuleTexts()
{
    static const CodeTexts s_texts(mg_ErrorToString, NUM_ERROR_ACTIONS, &ACTIONTOSTRING::dwAction,
                                   &ACTIONTOSTRING::szAction);
    return s_texts;
}

const CodeTexts& KindTexts()
{
    static const CodeTexts s_texts(mg_ParamToString, NUM_ERROR_PARAMS, &PARAMTOSTRING::dwParam,
                                   &PARAMTOSTRING::szParam);
    return s_texts;
}

} // namespace

const ACTIONTOSTRING* ErrorToString(DWORD dwAction)
{
    const int i = ModuleTexts().Find(dwAction);
    return i >= 0 ? &mg_ErrorToString[i] : nullptr;
}

const PARAMTOSTRING* ParamToString(DWORD dwParam)
{
    const int i = KindTexts().Find(dwParam);
    return i >= 0 ? &mg_ParamToString[i] : nullptr;
}

SMSSENDERROR InterpretSMSSendStream(const BYTE* pbyData)
{
    if (pbyData == nullptr)
        return SMSSENDERROR{};
    return SMSSENDERROR::Decode(pbyData);
}

namespace {

// ";<label>0x" and the word as eight uppercase hexadecimal digits.
void PutHexWord(std::string_view svLabel, const BYTE* p, OutFile* pOut)
{
    pOut->Put(';');
    pOut->Str(svLabel);
    pOut->Str(":0x");
    PutHex8(pOut, LeDword(p));
}

void PutStream(DWORD dwParam, const BYTE* pStream, OutFile* pOut)
{
    switch (dwParam) {
    case ERROR_PARAM_SMSSEND: {
        const SMSSENDERROR sms = InterpretSMSSendStream(pStream);
        pOut->Str(HResultText(sms.hRes));
        pOut->Str(";Number:");
        pOut->Str(sms.szPhoneNum);
        pOut->Str(";Text:");
        pOut->Str(sms.szText);
        break;
    }
    case ERROR_PARAM_NODEALARMREQ:
        pOut->Str(HResultText(LeLong(pStream)));
        break;
    case ERROR_PARAM_NODEALARM:
        pOut->Str(HResultText(LeLong(pStream)));
        PutHexWord("dwProcessNodeAlarmProgramFlow", pStream + 4, pOut);
        PutHexWord("dwProcessNodeAlarmSetupWSProgramFlow", pStream + 8, pOut);
        PutHexWord("ProcessNodeAlarmBuildAlertsProgramFlow1", pStream + 12, pOut);
        PutHexWord("ProcessNodeAlarmBuildAlertsProgramFlow2", pStream + 16, pOut);
        break;
    case ERROR_PARAM_OUTOFMEMORY:
        PutHexWord("dwC", pStream, pOut);
        PutHexWord("dwS", pStream + 4, pOut);
        PutHexWord("dwLoc", pStream + 8, pOut);
        PutHexWord("dwEnd", pStream + 12, pOut);
        break;
    default: {
        // Every byte in decimal and "|": four bytes copied from a table of
        // all 256, of which the first one to four count.
        static constexpr auto kBytes = [] {
            std::array<std::array<char, 5>, 256> t{}; // text, then its length
            for (unsigned v = 0; v < 256; ++v) {
                char* p = t[v].data();
                if (v >= 100)
                    *p++ = static_cast<char>('0' + v / 100);
                if (v >= 10)
                    *p++ = static_cast<char>('0' + v / 10 % 10);
                *p++ = static_cast<char>('0' + v % 10);
                *p++ = '|';
                t[v][4] = static_cast<char>(p - t[v].data());
            }
            return t;
        }();
        static_assert(DASERRORLOGENTRY::STREAM_SIZE * 4 <= OutFile::kMaxReserve);
        char* const pBegin = pOut->Reserve(DASERRORLOGENTRY::STREAM_SIZE * 4);
        char* p = pBegin;
        for (std::size_t i = 0; i < DASERRORLOGENTRY::STREAM_SIZE; ++i) {
            const auto& text = kBytes[pStream[i]];
            std::memcpy(p, text.data(), 4);
            p += text[4];
        }
        pOut->Commit(static_cast<std::size_t>(p - pBegin));
        break;
    }
    }
}

} // namespace

void WriteErrorLine(const BYTE* pRec, DWORD, OutFile* pOut)
{
    const DWORD dwTimestamp = LeDword(pRec + kvrec::Offset<&DASERRORLOGENTRY::dwTimestamp>);
    const DWORD dwAction = LeDword(pRec + kvrec::Offset<&DASERRORLOGENTRY::dwAction>);
    const DWORD dwParam = LeDword(pRec + kvrec::Offset<&DASERRORLOGENTRY::dwParam>);
    PutDecField<10>(pOut, dwTimestamp);
    pOut->Put(';');
    PutTimeOrRaw(pOut, dwTimestamp);
    pOut->Put(';');
    PutDecField<10>(pOut, LeDword(pRec + kvrec::Offset<&DASERRORLOGENTRY::dwSourceSN>));
    pOut->Put(';');
    const CodeTexts& modules = ModuleTexts();
    const CodeTexts& kinds = KindTexts();
    const int iModule = modules.Find(dwAction);
    pOut->Str(iModule >= 0 ? modules.Joined(iModule) : "Unknown;;");
    const int iKind = kinds.Find(dwParam);
    pOut->Str(iKind >= 0 ? kinds.Joined(iKind) : "Unknown;;");
    PutStream(dwParam, pRec + kvrec::Offset<&DASERRORLOGENTRY::vbyStream>, pOut);
    pOut->Put('\n');
}

void DumpErrorLog(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    WriteLogReport(pBINFile, pCSVFile, "Timestamp;Time;Serialnumber;Action;;Param;;Stream\n",
                   DASERRORLOGENTRY::SIZE, WriteErrorLine);
}
