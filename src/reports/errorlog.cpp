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
    static const CodeTexts s_texts(mg_ErrorToString, NUM_ERROR_ACTIONS, &ERRORMODULE::dwAction,
                                   &ERRORMODULE::szAction);
    return s_texts;
}

const CodeTexts& KindTexts()
{
    static const CodeTexts s_texts(mg_ParamToString, NUM_ERROR_PARAMS, &PARAMTOSTRING::dwParam,
                                   &PARAMTOSTRING::szParam);
    return s_texts;
}

} // namespace

const ERRORMODULE* ErrorToString(DWORD dwAction)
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

// ";<label>:0x" and the word as eight uppercase hexadecimal digits.
void PutHexWord(std::string_view svLabel, DWORD dw, OutFile* pOut)
{
    pOut->Put(';');
    pOut->Str(svLabel);
    pOut->Str(":0x");
    PutHex8(pOut, dw);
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
    case ERROR_PARAM_NODEALARM: {
        const NODEALARMERROR e = NODEALARMERROR::Decode(pStream);
        pOut->Str(HResultText(e.hRes));
        PutHexWord("dwProcessNodeAlarmProgramFlow", e.dwProcessNodeAlarmProgramFlow, pOut);
        PutHexWord("dwProcessNodeAlarmSetupWSProgramFlow", e.dwProcessNodeAlarmSetupWSProgramFlow,
                   pOut);
        PutHexWord("ProcessNodeAlarmBuildAlertsProgramFlow1",
                   e.dwProcessNodeAlarmBuildAlertsProgramFlow1, pOut);
        PutHexWord("ProcessNodeAlarmBuildAlertsProgramFlow2",
                   e.dwProcessNodeAlarmBuildAlertsProgramFlow2, pOut);
        break;
    }
    case ERROR_PARAM_OUTOFMEMORY: {
        const OUTOFMEMORYERROR e = OUTOFMEMORYERROR::Decode(pStream);
        PutHexWord("dwC", e.dwC, pOut);
        PutHexWord("dwS", e.dwS, pOut);
        PutHexWord("dwLoc", e.dwLoc, pOut);
        PutHexWord("dwEnd", e.dwEnd, pOut);
        break;
    }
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
    PutField<10>(pOut, dwTimestamp);
    pOut->Put(';');
    PutTimeOrRaw(pOut, dwTimestamp);
    pOut->Put(';');
    PutField<10>(pOut, LeDword(pRec + kvrec::Offset<&DASERRORLOGENTRY::dwSourceSN>));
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
