// Reports of the alarm log and of the currently open alerts.
#include "alarmconditions.h"
#include "csvhelpers.h"
#include "dastypes.h"
#include "loglines.h"
#include "logreport.h"
#include "reports.h"
#include "tablefmt.h"

#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

struct AlertLogState
{
    DWORD dwBit;
    std::string_view svText;
};

// State flags of an alarm log record that get a line of their own.
constexpr AlertLogState mg_AlertLogStates[22] = {
    {0x2, "SMS was send to primary recipient"},
    {0x4, "SMS was send to 1. alternative recipient"},
    {0x8, "SMS was send to 2. alternative recipient"},
    {0x10, "e-mail was send to primary recipient"},
    {0x20, "e-mail was send to 1. alternative recipient"},
    {0x40, "e-mail was send to 2. alternative recipient"},
    {0x100, "alert state has been quit by user confirmation"},
    {0x200, "SMS could not be send to primary recipient"},
    {0x400, "SMS could not be to 1. alternative recipient"},
    {0x800, "SMS could not be to 2. alternative recipient"},
    {0x1000, "alert is only an alarmlog entry"},
    {0x2000, "alert state has been confirmed but is to be reminded"},
    {0x4000, "alert state confirmed, no further signaling"},
    {0x20000, "primary mail recipient is out of schedule"},
    {0x40000, "1. alternative mail recipient is out of schedule"},
    {0x80000, "2. alternative mail recipient is out of schedule"},
    {0x200000, "primary SMS recipient is out of schedule"},
    {0x400000, "1. alternative SMS recipient is out of schedule"},
    {0x800000, "2. alternative SMS recipient is out of schedule"},
    {0x2000000, "try to send SMS to primary recipient"},
    {0x4000000, "try to send SMS to 1. alternative recipient"},
    {0x8000000, "try to send SMS to 2. alternative recipient"},
};

// The flags of the table, and their texts by bit number.
constexpr DWORD AlertLogStateBits()
{
    DWORD dw = 0;
    for (const AlertLogState& state : mg_AlertLogStates)
        dw |= state.dwBit;
    return dw;
}
constexpr DWORD kAlertLogStateBits = AlertLogStateBits();
constexpr auto kAlertLogStateOfBit = [] {
    std::array<std::string_view, 32> texts{};
    for (const AlertLogState& state : mg_AlertLogStates)
        texts[static_cast<std::size_t>(std::countr_zero(state.dwBit))] = state.svText;
    return texts;
}();

constexpr bool OneBitEachAscending()
{
    for (std::size_t i = 0; i < std::size(mg_AlertLogStates); ++i) {
        if (!std::has_single_bit(mg_AlertLogStates[i].dwBit))
            return false;
        if (i > 0 && mg_AlertLogStates[i - 1].dwBit >= mg_AlertLogStates[i].dwBit)
            return false;
    }
    return true;
}
// So that the lines of the set bits, lowest first, come in the table's order.
static_assert(OneBitEachAscending());

// A 32-bit value read as signed and written as "%ld" writes it, then ";".
void PutSignedField(DWORD dw, OutFile* pOut)
{
    PutField<0>(pOut, static_cast<LONG>(dw));
    pOut->Put(';');
}

void PutUnsignedField(DWORD dw, OutFile* pOut)
{
    PutField<0>(pOut, dw);
    pOut->Put(';');
}

// The date text of a time stamp and ";", or the raw value read as signed
// when the stamp has no date.
void PutTimeStampField(DWORD dwDT, OutFile* pOut)
{
    char* pField = pOut->Reserve(25);
    char* d = TimeOrRawTo(pOut, pField, pField, dwDT);
    *d++ = ';';
    pOut->Commit(static_cast<std::size_t>(d - pField));
}

} // namespace

void WriteAlarmLogLines(const BYTE* p, DWORD dwI, OutFile* pCSVFile)
{
    const ALARMLOGENTRY rec = ALARMLOGENTRY::Decode(p);
    PutSignedField(dwI, pCSVFile);
    PutUnsignedField(rec.m_ulId, pCSVFile);
    PutUnsignedField(rec.m_ulParentLogId, pCSVFile);
    PutSignedField(rec.m_ulSrcId, pCSVFile);
    PutSignedField(rec.m_ulSrcOrdinal, pCSVFile);
    pCSVFile->Str((rec.m_ulState & ALARM_STATE_SIGNALING) != 0 ? std::string_view("signaling;")
                                                               : "return to normal;");
    PutTimeStampField(rec.m_dt, pCSVFile);
    if (PrintSingleCondition(&rec.Condition[0], FALSE, pCSVFile) == FALSE) {
        // The measured value travels in the second entry's limit form.
        const ALRTCONDLIMIT value = rec.Condition[1].Limit();
        ConsolePrintFloat(value.fVal, -2, 3, pCSVFile);
        pCSVFile->Str(DefUnitText(value.wUnit));
    }
    pCSVFile->Put(';');
    PutStoredName(rec.m_szQuitName.data(), rec.m_szQuitName.size(), 79, pCSVFile);
    pCSVFile->Put('\n');
    // A line per flag set, in the order of the table (by bit): the set
    // bits from the lowest up, without a look at the flags not set.
    for (DWORD dwBits = rec.m_ulState & kAlertLogStateBits; dwBits != 0; dwBits &= dwBits - 1) {
        const std::string_view svText = kAlertLogStateOfBit[std::countr_zero(dwBits)];
        char* const pLine = pCSVFile->Reserve(svText.size() + 6);
        std::memcpy(pLine, ";;;;;", 5);
        std::memcpy(pLine + 5, svText.data(), svText.size());
        pLine[5 + svText.size()] = '\n';
        pCSVFile->Commit(svText.size() + 6);
    }
}

void DumpAlarmLog(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    WriteLogReport(pBINFile, pCSVFile,
                   ";ID;Parent Log ID;Serial Number;Channel;State;Time Stamp;"
                   "Tag;Event;Argument;Threshold;Hyst;"
                   "acutal Value;quit alarm by;\n",
                   ALARMLOGENTRY::SIZE, WriteAlarmLogLines);
}

void DumpCurrentAlerts(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    if (pBINFile == nullptr || pCSVFile == nullptr)
        return;
    ConsolePutStrNoLF("Ticket ID;Serial Number;Channel;Time Stamp;State;Alarm Group ID\n",
                      pCSVFile);
    RecordCursor cursor(*pBINFile, ALARMCURRENTALERTS::SIZE);
    while (const BYTE* p = cursor.Next()) {
        if (LeDword(p + kvrec::Offset<&ALARMCURRENTALERTS::m_ulTicketID>) == UNDEF_ID)
            break;
        WriteCurrentAlertLine(p, pCSVFile);
    }
}

void WriteCurrentAlertLine(const BYTE* p, OutFile* pCSVFile)
{
    const ALARMCURRENTALERTS rec = ALARMCURRENTALERTS::Decode(p);
    PutUnsignedField(rec.m_ulTicketID, pCSVFile);
    PutUnsignedField(rec.m_ulSrcId, pCSVFile);
    PutUnsignedField(rec.m_ulSrcOrdinal, pCSVFile);
    PutTimeStampField(rec.m_dt, pCSVFile);
    if (rec.m_ulState == 0)
        ConsolePutStrNoLF("return to normal;", pCSVFile);
    else if ((rec.m_ulState & ALARM_STATE_SIGNALING) != 0)
        ConsolePutStrNoLF("signaling;", pCSVFile);
    else
        ConsolePutStrNoLF(";", pCSVFile);
    ConsolePrintDWordDec(rec.m_ulAlarmGroupId, 0, FALSE, pCSVFile);
    ConsolePutStrNoLF("\n", pCSVFile);
}
