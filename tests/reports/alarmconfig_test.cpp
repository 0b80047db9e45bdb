/*
 * Checks the reports on alarm configuration: groups, their sources, recipients with weekly
 * schedules, and routes. Each test fills records, appends them to a byte buffer and compares the
 * text RunReport gets from the dump function with a string built by the helpers. The buffer's
 * layout decides where a table ends: a record whose ID is UNDEF_ID stops it, and so does a tail
 * shorter than a whole record. The schedule test calls DisplayDayBits directly to pin down the
 * place of single bits.
 */
#include "alarmconfig.h"
#include "csvtestutil.h"
#include "dastypes.h"
#include "reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kvtest::Append;
using kvtest::NameField;
using kvtest::RunReport;

namespace {

const std::string kDegCConfig = " \xC2\xB0"
                                "C";
// GroupText ends with this heading even for a group without conditions, because the report writes
// it in any case.
const std::string kCondHead = "Conditions:\nActive;Tag;Event;Argument;Value;Hyst;\n";

// Leaves the condition list as the record's constructor made it; GroupText relies on that list
// being empty.
ALARMGROUPSRECORD Group(DWORD dwId, DWORD dwAction, DWORD dwDelay, std::u16string_view name)
{
    ALARMGROUPSRECORD g;
    g.m_ulAlarmGroupId = dwId;
    g.m_ulAction = dwAction;
    g.m_ulDelay = dwDelay;
    g.m_szName = NameField<ALARMGROUPSRECORD::NAME_UNITS>(name);
    return g;
}

// Fits only groups with a delay word of 0 and no conditions, since the three delay values are
// fixed at 0 here. The action text brings its own semicolons.
std::string GroupText(DWORD dwIndex, DWORD dwId, const std::string& action, const std::string& name)
{
    return "\nGroup" + std::to_string(dwIndex) + "\nGroupID:;" + std::to_string(dwId) +
           "\nAction:;" + action + "\nReminder:; 0\nHigher Delay:; 0\nLower Delay:; 0\nName:;" +
           name + "\n" + kCondHead;
}

// A half-day line without any scheduled quarter hour.
std::string DotLine()
{
    std::string s = ";";
    for (int i = 0; i < 12; ++i)
        s += "....;";
    return s + "\n";
}

// The text of one day with the given two half-day lines.
std::string DayText(const char* szDay, const std::string& first, const std::string& second)
{
    return std::string(szDay) + "\n;0;1;2;3;4;5;6;7;8;9;10;11;\n" + first + second;
}

// The position is the first index of dwDaySchedule, so day 0 is Monday and day 6 is Sunday.
const char* const kDays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                              "Friday", "Saturday", "Sunday"};

// Gets the seven days alone, without the recipient lines that DumpAlarmRcps writes before them.
std::string Schedule(const RCPTSCHEDULE& s)
{
    auto out = OutFile::Memory();
    DisplayDayBits(s, out.get());
    return out->Text();
}

} // namespace

TEST(AlarmGroups, ColdRoomExample)
{
    // The action 0x0C sets bits 2 and 3, which give SMS and E-Mail. The delay word 0x00030A05
    // holds three values: reminder 3 from bit 16 up, higher delay 0x0A = 10 from bits 8 to 15, and
    // lower delay 5 from the lowest byte.
    ALARMGROUPSRECORD g = Group(5, 0x0C, 0x00030A05, u"Cold room");
    g.m_szCondition.wNumCond = 2;
    // Tag 2 with the top bit set, so this line starts with "X;" while the second condition, tag 3,
    // starts with ";" alone.
    g.m_szCondition.vEntry[0].wTag = 0x8002;
    ALRTCONDLIMIT lim;
    lim.wUnit = 1;
    lim.fVal = 25.0f;
    lim.fHyst = 0.5f;
    g.m_szCondition.vEntry[0].SetLimit(lim);
    g.m_szCondition.vEntry[1].wTag = 3;
    ALRTCONDSTATUS st;
    st.wEvent = 2;
    st.dwArg = ALRTCONDSTATUS::PackConnectionArg(1, 2, 3);
    g.m_szCondition.vEntry[1].SetStatus(st);
    std::vector<BYTE> bytes;
    Append(bytes, g);
    EXPECT_EQ(RunReport(DumpAlarmGroups, bytes),
              "ALARM GROUPS:\n"
              "\nGroup0"
              "\nGroupID:;5"
              "\nAction:;SMS;E-Mail;"
              "\nReminder:; 3"
              "\nHigher Delay:; 10"
              "\nLower Delay:; 5"
              "\nName:;Cold room\n" +
                  kCondHead + "X;upper limit;---;---;25.00" + kDegCConfig +
                  " ; 0.50 ; \n"
                  ";status event;connection missing;(RP/EP/M)   1/   2/   3;;;\n");
}

TEST(AlarmGroups, ActionTexts)
{
    struct Case
    {
        DWORD dwAction;
        std::string text;
    };
    // "no action;" depends on the whole word being 0, not on the lack of a text: 0x40 and
    // 0x80000000 have no text of their own and leave the field empty. Texts follow bit order from
    // the lowest bit, so 0x3 gives the two relay texts, and a full word gives eight.
    const Case cases[] = {
        {0, "no action;"},
        {0x40, ""},
        {0x80000000u, ""},
        {0x3, "relais output;second relais;"},
        {0xFFFFFFFFu, "relais output;second relais;SMS;E-Mail;beeper;blinking LED;"
                      "dummy flag for indentifing gradient groups;"
                      "dummy flag for indentifing warning groups;"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes;
        Append(bytes, Group(1, c.dwAction, 0, u"G"));
        EXPECT_EQ(RunReport(DumpAlarmGroups, bytes),
                  "ALARM GROUPS:\n" + GroupText(0, 1, c.text, "G"))
            << c.dwAction;
    }
}

TEST(AlarmGroups, TableEndsAtUndefIdOrIncompleteRecord)
{
    std::vector<BYTE> bytes;
    Append(bytes, Group(7, 0, 0, u"A"));
    // The group after this one is complete and valid, yet must not appear: UNDEF_ID ends the table
    // instead of being skipped.
    Append(bytes, Group(UNDEF_ID, 0, 0, u"B"));
    Append(bytes, Group(9, 0, 0, u"C"));
    EXPECT_EQ(RunReport(DumpAlarmGroups, bytes),
              "ALARM GROUPS:\n" + GroupText(0, 7, "no action;", "A"));

    // Two whole records and a fragment of a third.
    bytes.clear();
    Append(bytes, Group(7, 0, 0, u"A"));
    Append(bytes, Group(8, 0, 0, u"B"));
    Append(bytes, Group(9, 0, 0, u"C"));
    // One missing byte is enough to drop the third record, while the two before it still print.
    bytes.pop_back();
    EXPECT_EQ(RunReport(DumpAlarmGroups, bytes), "ALARM GROUPS:\n" +
                                                     GroupText(0, 7, "no action;", "A") +
                                                     GroupText(1, 8, "no action;", "B"));

    bytes.clear();
    // With the end mark in first place only the title remains.
    Append(bytes, Group(UNDEF_ID, 0, 0, u"A"));
    EXPECT_EQ(RunReport(DumpAlarmGroups, bytes), "ALARM GROUPS:\n");
}

TEST(AlarmGroups, NameWithoutTerminatorAndWideCharacters)
{
    std::vector<BYTE> bytes;
    // No terminator is stored within the limit here, so the 63 character limit must end the name.
    Append(bytes, Group(1, 0, 0, std::u16string(64, u'n')));
    // U+00FC fits one byte and comes out as FC. U+20AC does not fit, so the name stops before it
    // and "raum" is lost too.
    Append(bytes, Group(2, 0, 0, u"K\u00FChl\u20ACraum"));
    EXPECT_EQ(RunReport(DumpAlarmGroups, bytes),
              "ALARM GROUPS:\n" + GroupText(0, 1, "no action;", std::string(63, 'n')) +
                  GroupText(1, 2, "no action;", "K\xFChl"));
}

TEST(AlarmSrcRec, ColumnsOfWidthTen)
{
    std::vector<BYTE> bytes;
    ALARMSRCRECORD r;
    r.m_ulAlarmGroupId = 5;
    r.m_ulSrcId = 12345678;
    r.m_ulSrcOrdinal = 0;
    Append(bytes, r);
    // Above the signed 32-bit range, so it shows that IDs print as unsigned numbers; with ten
    // digits it also fills the column exactly.
    r.m_ulAlarmGroupId = 4000000000u;
    r.m_ulSrcId = 0xFFFFFFFF; // only the group ID ends the table
    r.m_ulSrcOrdinal = 3;
    Append(bytes, r);
    r.m_ulAlarmGroupId = UNDEF_ID;
    Append(bytes, r);
    r.m_ulAlarmGroupId = 6;
    Append(bytes, r);
    EXPECT_EQ(RunReport(DumpAlarmSrcRec, bytes), "\nGroupID;Serial Number;Channel\n"
                                                 "         5;  12345678;         0\n"
                                                 "4000000000;4294967295;         3\n");
    // Five bytes are less than one record, which leaves just the heading.
    EXPECT_EQ(RunReport(DumpAlarmSrcRec, {1, 2, 3, 4, 5}), "\nGroupID;Serial Number;Channel\n");
}

TEST(AlarmRcps, RecipientWithScheduleAndClasses)
{
    RECIPIENTRECORD r;
    r.m_ulRecipientId = 3;
    // Bits 1 and 2. Their texts carry the comma in front, so without bit 0 the list starts with a
    // comma; with all three bits set it reads RCPT_SMS,RCPT_SMSMAIL,RCPT_EMAIL.
    r.m_ulClass = 6;
    r.m_szAdress = NameField<RECIPIENTRECORD::ADRESS_UNITS>(u"ops@example.org");
    r.m_szSMSPhoneNumber = NameField<RECIPIENTRECORD::PHONE_UNITS>(u"+49 170 1234567");
    r.m_szDisplayName = NameField<RECIPIENTRECORD::DISPLAYNAME_UNITS>(u"not written");
    // The four lowest bits of Monday's first word are the four quarter hours of hour 0.
    r.m_ulSchedule.dwDaySchedule[0][0] = 0x0000000F;
    std::vector<BYTE> bytes;
    Append(bytes, r);

    std::string expected = "\nRecipientID:3\nClass:,RCPT_SMSMAIL,RCPT_EMAIL"
                           "\nE-Mail address:ops@example.org"
                           "\nSMSPhoneNumber:+49 170 1234567\n\nRCP_Scedule:\n";
    // The first six characters of a dot line are the leading semicolon and group one with its
    // separator; they are replaced by ";XXXX;" and the other eleven groups stay.
    expected += DayText("Monday", ";XXXX;" + DotLine().substr(6), DotLine());
    for (int d = 1; d < 7; ++d)
        expected += DayText(kDays[d], DotLine(), DotLine());
    EXPECT_EQ(RunReport(DumpAlarmRcps, bytes), expected);

    struct Case
    {
        DWORD dwClass;
        const char* text;
    };
    const Case classes[] = {{0, ""},
                            {1, "RCPT_SMS"},
                            {7, "RCPT_SMS,RCPT_SMSMAIL,RCPT_EMAIL"},
                            {0xFFFFFFF8u, ""},
                            {4, ",RCPT_EMAIL"}};
    for (const Case& c : classes) {
        RECIPIENTRECORD k;
        k.m_ulRecipientId = 1;
        k.m_ulClass = c.dwClass;
        std::vector<BYTE> b;
        Append(b, k);
        const std::string text = RunReport(DumpAlarmRcps, b);
        // Cutting before the mail line keeps the comparison to the ID and class lines. The class
        // 0xFFFFFFF8 has bits 0 to 2 clear and gives no text.
        EXPECT_EQ(text.substr(0, text.find("\nE-Mail")),
                  std::string("\nRecipientID:1\nClass:") + c.text)
            << c.dwClass;
    }
}

TEST(AlarmRcps, LongFieldsEndAtTheirLimitsAndTableEnds)
{
    RECIPIENTRECORD r;
    // An ID of 0 is an ordinary recipient; UNDEF_ID, set below, is what ends the table.
    r.m_ulRecipientId = 0;
    r.m_szAdress = NameField<RECIPIENTRECORD::ADRESS_UNITS>(std::u16string(128, u'a'));
    r.m_szSMSPhoneNumber = NameField<RECIPIENTRECORD::PHONE_UNITS>(std::u16string(80, u'1'));
    std::vector<BYTE> bytes;
    Append(bytes, r);
    r.m_ulRecipientId = UNDEF_ID;
    Append(bytes, r);
    const std::string text = RunReport(DumpAlarmRcps, bytes);
    EXPECT_EQ(text.substr(0, 14 + 7 + 16 + 127 + 16 + 79 + 15),
              "\nRecipientID:0\nClass:\nE-Mail address:" + std::string(127, 'a') +
                  "\nSMSPhoneNumber:" + std::string(79, '1') + "\n\nRCP_Scedule:\n");
    // The first label stands at position 1, after the line break, so a search from 2 finds only a
    // second recipient.
    EXPECT_EQ(text.find("RecipientID", 2), std::string::npos);

    // One byte short of a record. This report has no table heading, so the result is empty.
    bytes.assign(RECIPIENTRECORD::SIZE - 1, 0);
    EXPECT_EQ(RunReport(DumpAlarmRcps, bytes), "");
}

TEST(AlarmRcps, ScheduleBitPositions)
{
    struct Case
    {
        std::size_t nDay;
        std::size_t nWord;
        DWORD dwBits;
        std::string first;
        std::string second;
    };
    // Bit n of a day, counted as 32 times the word index plus the bit in that word, belongs to
    // half-day line n / 48. Its column there is 1 + 5 * (n % 48 / 4) + n % 4. For bit 47 that is 1
    // + 55 + 3 = 59, and a dot line of 62 characters has 59 at size minus 3.
    std::string lastOfFirst = DotLine();
    lastOfFirst[lastOfFirst.size() - 3] = 'X'; // bit 47: last character of group twelve
    std::string firstOfSecond = DotLine();
    firstOfSecond[1] = 'X'; // bit 48
    // Bit 95 is 47 places into the second half day, so it has the same column as bit 47 in the
    // first.
    std::string bit95 = lastOfFirst;
    std::string bit32 = DotLine();
    bit32[1 + 8 * 5] = 'X'; // bit 32: first character of group nine
    const Case cases[] = {
        {0, 1, 1u << 15, lastOfFirst, DotLine()},
        {3, 1, 1u << 16, DotLine(), firstOfSecond},
        {6, 2, 1u << 31, DotLine(), bit95},
        {2, 1, 1u << 0, bit32, DotLine()},
    };
    for (const Case& c : cases) {
        RCPTSCHEDULE s;
        s.dwDaySchedule[c.nDay][c.nWord] = c.dwBits;
        BYTE raw[RCPTSCHEDULE::SIZE];
        // Going through the stored bytes also checks that days and words are encoded and decoded
        // in the same order.
        s.Encode(raw);
        std::string expected;
        for (std::size_t d = 0; d < 7; ++d)
            expected += d == c.nDay ? DayText(kDays[d], c.first, c.second)
                                    : DayText(kDays[d], DotLine(), DotLine());
        EXPECT_EQ(Schedule(RCPTSCHEDULE::Decode(raw)), expected) << c.nDay << " " << c.nWord;
    }
    // A full day: every character an X.
    RCPTSCHEDULE full;
    // Only Friday is filled, so the search must find both half-day lines full directly below that
    // day's name.
    full.dwDaySchedule[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    std::string xLine = ";";
    for (int i = 0; i < 12; ++i)
        xLine += "XXXX;";
    xLine += "\n";
    EXPECT_NE(Schedule(full).find(DayText("Friday", xLine, xLine)), std::string::npos);
}

TEST(AlarmRoute, RouteRecordsAndMessageLimit)
{
    ALARMROUTERECORD r;
    r.m_ulId = 77;
    r.m_ulAlarmGroupId = 5;
    r.m_ulRecipientId = 3;
    // The flags print as one decimal number, 0x101 as 257, without a text for single bits.
    r.m_ulActive = 0x101;
    // 80 characters against a limit of 79, so the last M is missing from the expected text.
    r.m_szMessage = NameField<ALARMROUTERECORD::MESSAGE_UNITS>(std::u16string(80, u'M'));
    r.m_ulSpan1 = 15;
    r.m_ulAltRecipient1 = 4;
    r.m_ulSpan2 = 4294967295u;
    r.m_ulAltRecipient2 = 0;
    std::vector<BYTE> bytes;
    Append(bytes, r);
    // A route ID of 0 does not end the table. The ID itself is never printed; it only decides
    // whether the table goes on.
    r.m_ulId = 0;
    r.m_szMessage = NameField<ALARMROUTERECORD::MESSAGE_UNITS>(u"Too warm");
    Append(bytes, r);
    r.m_ulId = UNDEF_ID;
    Append(bytes, r);
    const std::string tail = "\nfirst Span [min]:;15\nfirst Recipient:;4"
                             "\nsecond Span [min]:;4294967295\nsecond Recipient:;0\n\n";
    EXPECT_EQ(RunReport(DumpAlarmRoute, bytes),
              "\nGroupID:;5\nRcpID:;3\nRoute Active Flags:;257\nROUTEMESSAGE:;" +
                  std::string(79, 'M') + "\n" + tail +
                  "\nGroupID:;5\nRcpID:;3\nRoute Active Flags:;257\nROUTEMESSAGE:;Too warm\n" +
                  tail);

    // This cuts into the second record, whose text must vanish entirely. As above, the search from
    // 2 passes over the first label.
    bytes.resize(ALARMROUTERECORD::SIZE + 10); // one whole record, then a fragment
    EXPECT_EQ(RunReport(DumpAlarmRoute, bytes).find("GroupID", 2), std::string::npos);
    bytes.clear();
    r.m_ulId = UNDEF_ID;
    Append(bytes, r);
    EXPECT_EQ(RunReport(DumpAlarmRoute, bytes), "");
}
