// Reports of the four alarm configuration tables: groups, sources,
// recipients with their weekly schedules, and routes.
#include "alarmconditions.h"
#include "alarmconfig.h"
#include "csvhelpers.h"
#include "dastypes.h"
#include "reports.h"

namespace {

// Pairs one action flag with its report text, which brings its own closing semicolon.
struct ActionText
{
    DWORD dwFlag;
    const char* szText;
};

// The row order is the order of the texts in the report. A flag without a row here leaves no trace
// in the output.
constexpr ActionText kActionTexts[] = {
    {ALARM_ACTION_RELAIS, "relais output;"},
    {ALARM_ACTION_SECOND_RELAIS, "second relais;"},
    {ALARM_ACTION_SMS, "SMS;"},
    {ALARM_ACTION_EMAIL, "E-Mail;"},
    {ALARM_ACTION_BEEPER, "beeper;"},
    {ALARM_ACTION_LED, "blinking LED;"},
    {ALARM_ACTION_GRADIENT_GROUP, "dummy flag for indentifing gradient groups;"},
    {ALARM_ACTION_WARNING_GROUP, "dummy flag for indentifing warning groups;"},
};

// Index 0 is Monday, matching the day index DisplayDayBits passes to Bit(). If DAYS grew, the
// added entries would be null pointers until names were supplied.
constexpr const char* kDayNames[RCPTSCHEDULE::DAYS] = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Runs pfnWrite for each record from the first on until the file ends, a
// record is incomplete or a record's leading ID is UNDEF_ID.
template <typename Rec, typename F> void ForEachTableRecord(const ExportFile* pBINFile, F pfnWrite)
{
    if (pBINFile == nullptr)
        return;
    RecordCursor cursor(*pBINFile, Rec::SIZE);
    // Position in the table, counted from 0. It is not the stored ID.
    DWORD dwId = 0;
    while (const BYTE* p = cursor.Next()) {
        // Tested on the raw bytes before decoding, which requires the ID to be the first DWORD of
        // Rec. The marker ends the table: records behind it are not reported, even if they are
        // filled.
        if (LeDword(p) == UNDEF_ID)
            break;
        pfnWrite(Rec::Decode(p), dwId);
        ++dwId;
    }
}

// Shared number format of the group, recipient and route reports; the sources table calls
// ConsolePrintDWordDec itself, with 10 in place of 0.
void PutDec(DWORD dw, OutFile* pOut)
{
    ConsolePrintDWordDec(dw, 0, FALSE, pOut);
}

} // namespace

void DumpAlarmGroups(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    if (pBINFile == nullptr || pCSVFile == nullptr)
        return;
    ConsolePutStrNoLF("ALARM GROUPS:\n", pCSVFile);
    ForEachTableRecord<ALARMGROUPSRECORD>(
        pBINFile, [pCSVFile](const ALARMGROUPSRECORD& rec, DWORD dwId) {
            // This number is the record's position, so the first block reads "Group0" whatever
            // GroupID it shows on the next line.
            ConsolePutStrNoLF("\nGroup", pCSVFile);
            PutDec(dwId, pCSVFile);
            ConsolePutStrNoLF("\nGroupID:;", pCSVFile);
            PutDec(rec.m_ulAlarmGroupId, pCSVFile);
            ConsolePutStrNoLF("\nAction:;", pCSVFile);
            // Zero needs its own branch, because no flag test below could match it and the line
            // would stay empty.
            if (rec.m_ulAction == 0) {
                ConsolePutStrNoLF("no action;", pCSVFile);
            } else {
                // Flags are tested one by one, so a group with SMS and e-mail set gets
                // "SMS;E-Mail;", two cells on the same line.
                for (const ActionText& a : kActionTexts)
                    if ((rec.m_ulAction & a.dwFlag) != 0)
                        ConsolePutStrNoLF(a.szText, pCSVFile);
            }
            ConsolePutStrNoLF("\nReminder:; ", pCSVFile);
            // One DWORD holds three values: the reminder in the upper 16 bits, then the higher and
            // the lower delay in one byte each. For example 0x001E0A05 prints 30, 10 and 5.
            PutDec(rec.m_ulDelay >> 16, pCSVFile);
            ConsolePutStrNoLF("\nHigher Delay:; ", pCSVFile);
            PutDec((rec.m_ulDelay >> 8) & 0xFF, pCSVFile);
            ConsolePutStrNoLF("\nLower Delay:; ", pCSVFile);
            PutDec(rec.m_ulDelay & 0xFF, pCSVFile);
            ConsolePutStrNoLF("\nName:;", pCSVFile);
            PutStoredName(rec.m_szName.data(), rec.m_szName.size(), 63, pCSVFile);
            // Ends the name line; PrintConditionStream starts directly with its heading and would
            // otherwise continue that line.
            ConsolePutStrNoLF("\n", pCSVFile);
            PrintConditionStream(&rec.m_szCondition, pCSVFile);
        });
}

void DumpAlarmSrcRec(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    if (pBINFile == nullptr || pCSVFile == nullptr)
        return;
    ConsolePutStr("\nGroupID;Serial Number;Channel", pCSVFile);
    // One line per record, unlike the block layout of the other three reports. The position is not
    // used, hence the unnamed DWORD.
    ForEachTableRecord<ALARMSRCRECORD>(pBINFile, [pCSVFile](const ALARMSRCRECORD& rec, DWORD) {
        ConsolePrintDWordDec(rec.m_ulAlarmGroupId, 10, FALSE, pCSVFile);
        ConsolePutStrNoLF(";", pCSVFile);
        ConsolePrintDWordDec(rec.m_ulSrcId, 10, FALSE, pCSVFile);
        ConsolePutStrNoLF(";", pCSVFile);
        ConsolePrintDWordDec(rec.m_ulSrcOrdinal, 10, FALSE, pCSVFile);
        ConsolePutStrNoLF("\n", pCSVFile);
    });
}

void DisplayDayBits(RCPTSCHEDULE Scedule, OutFile* pCSVFile)
{
    if (pCSVFile == nullptr)
        return;
    // Twelve hour columns of four bits each, so one bit stands for a quarter of an hour and a day
    // takes 96 bits.
    constexpr std::size_t kBitsPerHalfDay = 48;
    for (std::size_t nDay = 0; nDay < RCPTSCHEDULE::DAYS; ++nDay) {
        ConsolePutStrNoLF(kDayNames[nDay], pCSVFile);
        ConsolePutStrNoLF("\n", pCSVFile);
        ConsolePutStrNoLF(";0;1;2;3;4;5;6;7;8;9;10;11;", pCSVFile);
        ConsolePutStrNoLF("\n", pCSVFile);
        // Both halves share the headings 0 to 11; the second line is the afternoon. Its third
        // character under heading 2 is i = 10, bit 48 + 10 = 58, which is 14:30.
        for (std::size_t nHalf = 0; nHalf < 2; ++nHalf) {
            // Leaves the first cell empty, as the heading line does, so that the hours line up.
            ConsolePutStrNoLF(";", pCSVFile);
            for (std::size_t i = 0; i < kBitsPerHalfDay; ++i) {
                pCSVFile->Put(Scedule.Bit(nDay, nHalf * kBitsPerHalfDay + i) ? 'X' : '.');
                // Closes a cell after each fourth character. The last one, i = 47, also meets the
                // test, so the line ends with a closed twelfth cell.
                if (i % 4 == 3)
                    pCSVFile->Put(';');
            }
            ConsolePutStrNoLF("\n", pCSVFile);
        }
    }
}

void DumpAlarmRcps(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    if (pBINFile == nullptr || pCSVFile == nullptr)
        return;
    ForEachTableRecord<RECIPIENTRECORD>(pBINFile, [pCSVFile](const RECIPIENTRECORD& rec, DWORD) {
        ConsolePutStrNoLF("\nRecipientID:", pCSVFile);
        PutDec(rec.m_ulRecipientId, pCSVFile);
        ConsolePutStrNoLF("\nClass:", pCSVFile);
        // The class is a set of flags tested independently, so one recipient can show several
        // names.
        if ((rec.m_ulClass & RCPT_SMS) != 0)
            ConsolePutStrNoLF("RCPT_SMS", pCSVFile);
        if ((rec.m_ulClass & RCPT_SMSMAIL) != 0)
            ConsolePutStrNoLF(",RCPT_SMSMAIL", pCSVFile);
        if ((rec.m_ulClass & RCPT_EMAIL) != 0)
            ConsolePutStrNoLF(",RCPT_EMAIL", pCSVFile);
        ConsolePutStrNoLF("\nE-Mail address:", pCSVFile);
        PutStoredName(rec.m_szAdress.data(), rec.m_szAdress.size(), 127, pCSVFile);
        ConsolePutStrNoLF("\nSMSPhoneNumber:", pCSVFile);
        PutStoredName(rec.m_szSMSPhoneNumber.data(), rec.m_szSMSPhoneNumber.size(), 79, pCSVFile);
        ConsolePutStr("\n\nRCP_Scedule:", pCSVFile);
        // The schedule comes last because it writes many lines of its own, three under each day's
        // name.
        DisplayDayBits(rec.m_ulSchedule, pCSVFile);
    });
}

void DumpAlarmRoute(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    if (pBINFile == nullptr || pCSVFile == nullptr)
        return;
    ForEachTableRecord<ALARMROUTERECORD>(pBINFile, [pCSVFile](const ALARMROUTERECORD& rec, DWORD) {
        ConsolePutStrNoLF("\nGroupID:;", pCSVFile);
        PutDec(rec.m_ulAlarmGroupId, pCSVFile);
        ConsolePutStrNoLF("\nRcpID:;", pCSVFile);
        PutDec(rec.m_ulRecipientId, pCSVFile);
        ConsolePutStrNoLF("\nRoute Active Flags:;", pCSVFile);
        // Printed as the plain stored number; the single flags are not taken apart.
        PutDec(rec.m_ulActive, pCSVFile);
        ConsolePutStrNoLF("\nROUTEMESSAGE:;", pCSVFile);
        PutStoredName(rec.m_szMessage.data(), rec.m_szMessage.size(), 79, pCSVFile);
        ConsolePutStrNoLF("\n", pCSVFile);
        ConsolePutStrNoLF("\nfirst Span [min]:;", pCSVFile);
        PutDec(rec.m_ulSpan1, pCSVFile);
        ConsolePutStrNoLF("\nfirst Recipient:;", pCSVFile);
        // Recipients appear here as IDs only, without a lookup. To find the address, match the
        // number with RecipientID in the recipients report.
        PutDec(rec.m_ulAltRecipient1, pCSVFile);
        ConsolePutStrNoLF("\nsecond Span [min]:;", pCSVFile);
        PutDec(rec.m_ulSpan2, pCSVFile);
        ConsolePutStrNoLF("\nsecond Recipient:;", pCSVFile);
        PutDec(rec.m_ulAltRecipient2, pCSVFile);
        // Together with the newline that opens the next record, this leaves two empty lines
        // between routes.
        ConsolePutStrNoLF("\n\n", pCSVFile);
    });
}
