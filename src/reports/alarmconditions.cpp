/*
 * Turns alarm conditions into semicolon-separated report fields. A stream is written as a heading,
 * a column line and one line per entry, and each entry goes through PrintSingleCondition, which
 * can also be called alone. There the masked tag decides the path: a status event is written by
 * PrintStatusEvent, a limit tag gets its text from LimitTagText followed by value and hysteresis.
 * Line ends are left to the caller, so that a condition can stand inside a longer line.
 */
#include "alarmconditions.h"

#include "csvhelpers.h"

#include <string_view>

namespace {

// Codes without a text, such as 0, 6 or 16, give nullptr, and PrintStatusEvent then prints the
// number, as in "UNDEF event[6]".
const char* EventText(WORD wEvent)
{
    switch (wEvent) {
    case 1:
        return "low battery";
    case 2:
        return "connection missing";
    case 3:
        return "power supply";
    case 4:
        return "calibration expired";
    case 5:
        return "sensor error";
    case 7:
        return "GSM net not available";
    case 8:
        return "GSM send queue full";
    case 9:
        return "low remaining amount of slot memory";
    case 10:
        return "battery defect";
    case 11:
        return "communication between Base and PC";
    case 12:
        return "low remaining amount of alarm memory";
    case 13:
        return "gsm modul failed";
    case 14:
        return "change in alarm operation schedule state";
    case 15:
        return "flash memory is near expexted end of life";
    default:
        return nullptr;
    }
}

// Text of a limit tag; it also fills the event and argument columns. Empty
// for any other tag.
std::string_view LimitTagText(WORD wTag)
{
    // Each text closes three columns, Tag, Event and Argument, so the value that follows lands
    // under Value. A new text needs the same three semicolons.
    switch (wTag) {
    case ALRT_TAG_LOWER_LIMIT:
        return "lower limit;---;---;";
    case ALRT_TAG_UPPER_LIMIT:
        return "upper limit;---;---;";
    case ALRT_TAG_LOWER_WARNING:
        return "lower limit warning;---;---;";
    case ALRT_TAG_UPPER_WARNING:
        return "upper limit warning;---;---;";
    case ALRT_TAG_LOWER_GRADIENT:
        return "lower gradient;---;---;";
    case ALRT_TAG_UPPER_GRADIENT:
        return "upper gradient;---;---;";
    default:
        return {};
    }
}

void PrintStatusEvent(const ALRTCONDSTATUS& status, OutFile* pOut)
{
    pOut->Str("status event;");
    if (const char* sz = EventText(status.wEvent))
        pOut->Str(sz);
    else
        pOut->Printf("UNDEF event[%i]", static_cast<int>(status.wEvent));
    pOut->Str(";");
    // For this event the argument is shown as three numbers, RP/EP/M, taken from the status; for
    // other events dwArg is printed as one number.
    if (status.wEvent == ALRT_EVENT_CONNECTION_MISSING) {
        pOut->Str("(RP/EP/M)");
        ConsolePrintDWordDec(status.wRP(), 4, FALSE, pOut);
        pOut->Str("/");
        ConsolePrintDWordDec(status.wEP(), 4, FALSE, pOut);
        pOut->Str("/");
        ConsolePrintDWordDec(status.wMobil(), 4, FALSE, pOut);
    } else {
        ConsolePrintDWordDec(status.dwArg, 10, FALSE, pOut);
    }
    // End of the argument column, then empty value and hysteresis columns.
    pOut->Str(";;;");
}

} // namespace

BOOLEAN PrintSingleCondition(const ALRTENTRY* pEntry, BOOLEAN bShowActiveFlag, OutFile* pCSVFile)
{
    if (pEntry == nullptr || pCSVFile == nullptr)
        return FALSE;
    // The active flag is read from the unmasked tag, and the column appears only when the argument
    // equals TRUE.
    if (bShowActiveFlag == TRUE)
        ConsolePutStrNoLF((pEntry->wTag & ALRT_TAG_ACTIVE) != 0 ? "X;" : ";", pCSVFile);
    const WORD wTag = pEntry->wTag & ALRT_TAG_MASK;
    if (wTag == ALRT_TAG_STATUS_EVENT) {
        PrintStatusEvent(pEntry->Status(), pCSVFile);
        return TRUE;
    }
    const std::string_view svTag = LimitTagText(wTag);
    // An unknown tag ends here without separators, before the limit fields are decoded.
    if (svTag.empty()) {
        pCSVFile->Str("Unknown condition");
        return FALSE;
    }
    const ALRTCONDLIMIT limit = pEntry->Limit();
    pCSVFile->Str(svTag);
    ConsolePrintFloat(limit.fVal, -2, 3, pCSVFile);
    pCSVFile->Str(DefUnitText(limit.wUnit));
    pCSVFile->Str(" ; ");
    ConsolePrintFloat(limit.fHyst, -2, 3, pCSVFile);
    pCSVFile->Str(" ; ");
    return FALSE;
}

void PrintConditionStream(const ALRTSTREAM* pCond, OutFile* pCSVFile)
{
    if (pCond == nullptr || pCSVFile == nullptr)
        return;
    ConsolePutStr("Conditions:", pCSVFile);
    ConsolePutStr("Active;Tag;Event;Argument;Value;Hyst;", pCSVFile);
    // The count comes from the record, so the second test keeps the index inside vEntry: a count
    // of 40 still stops at MAX_ENTRIES.
    for (std::size_t i = 0; i < pCond->wNumCond && i < ALRTSTREAM::MAX_ENTRIES; ++i) {
        PrintSingleCondition(&pCond->vEntry[i], TRUE, pCSVFile);
        Enter(pCSVFile);
    }
}
