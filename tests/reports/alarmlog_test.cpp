/*
 * Checks the alarm log and the list of current alerts, including how time stamps, state bits and
 * odd field values turn into text. Records are built from a common default, changed where a case
 * needs it, and run through the dump function as bytes. The two reports end differently: the log
 * has no end mark and goes on to the last whole record, whereas the alert list also stops at
 * UNDEF_ID. The fixture sets the time zone before each test, because the expected times are in
 * UTC.
 */
#include "csvtestutil.h"
#include "dastypes.h"
#include "reports.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using kvtest::Append;
using kvtest::NameField;
using kvtest::RunReport;

namespace {

const std::string kDegCLog = " \xC2\xB0"
                             "C";
const std::string kLogHead = ";ID;Parent Log ID;Serial Number;Channel;State;Time Stamp;"
                             "Tag;Event;Argument;Threshold;Hyst;acutal Value;quit alarm by;\n";
const std::string kAlertHead = "Ticket ID;Serial Number;Channel;Time Stamp;State;Alarm Group ID\n";

// 1980-01-02 02:03:55 UTC.
constexpr DWORD kDt = 7200u + 86400u + 7435u;
// Stamp 0 is 1979-12-31 22:00 UTC. The first 7200 seconds lead to 1980-01-01 00:00, 86400 add one
// day, and 7435 are 2 hours, 3 minutes and 55 seconds.
const std::string kDtText = "Wed Jan 02 02:03:55 1980";

// Every test here reads time stamps as UTC.
class AlarmLogTest : public ::testing::Test
{
  protected:
    // Held by pointer so that the scope starts here and ends in TearDown, around each test body.
    void SetUp() override { m_pTz = std::make_unique<TzScope>("UTC"); }
    void TearDown() override { m_pTz.reset(); }

  private:
    std::unique_ptr<TzScope> m_pTz;
};

ALRTENTRY LimitEntry(WORD wTag, WORD wUnit, float fVal, float fHyst)
{
    ALRTENTRY e;
    e.wTag = wTag;
    ALRTCONDLIMIT c;
    c.wUnit = wUnit;
    c.fVal = fVal;
    c.fHyst = fHyst;
    e.SetLimit(c);
    return e;
}

// A full log record whose first condition is the alarm limit and whose second carries the measured
// value. From the second, the log prints only the value and its unit: 26.40 with the degree sign,
// no condition text and no hysteresis.
ALARMLOGENTRY LogRecord(DWORD dwState)
{
    ALARMLOGENTRY r;
    r.m_ulId = 17;
    r.m_ulParentLogId = 16;
    r.m_ulSrcId = 12345;
    r.m_ulSrcOrdinal = 2;
    r.m_dt = kDt;
    r.m_ulState = dwState;
    r.Condition[0] = LimitEntry(2, 1, 25.0f, 0.5f);
    r.Condition[1] = LimitEntry(0, 1, 26.4f, 0.0f);
    r.m_szQuitName = NameField<ALARMLOGENTRY::QUITNAME_UNITS>(u"Admin");
    return r;
}

// Ends with a separator, so the measured value can follow directly.
const std::string kUpperLimit25 = "upper limit;---;---;25.00" + kDegCLog + " ; 0.50 ; ";

} // namespace

TEST_F(AlarmLogTest, SignalingRecordWithStateLines)
{
    std::vector<BYTE> bytes;
    // 0x103 has bits 0, 1 and 8 set. Bit 0 chooses "signaling" in the main line; bits 1 and 8 each
    // add a line below it.
    Append(bytes, LogRecord(0x103));
    EXPECT_EQ(RunReport(DumpAlarmLog, bytes),
              kLogHead + "0;17;16;12345;2;signaling;" + kDtText + ";" + kUpperLimit25 + "26.40" +
                  kDegCLog +
                  ";Admin\n"
                  ";;;;;SMS was send to primary recipient\n"
                  ";;;;;alert state has been quit by user confirmation\n");
}

TEST_F(AlarmLogTest, EveryStateTextInTableOrder)
{
    // All 32 bits set: bit 0 gives the state word and 22 others give one line each, in the order
    // of the text table.
    ALARMLOGENTRY r = LogRecord(0xFFFFFFFF);
    // An empty name leaves the last column empty but keeps its separator.
    r.m_szQuitName = {};
    std::vector<BYTE> bytes;
    Append(bytes, r);
    EXPECT_EQ(RunReport(DumpAlarmLog, bytes),
              kLogHead + "0;17;16;12345;2;signaling;" + kDtText + ";" + kUpperLimit25 + "26.40" +
                  kDegCLog +
                  ";\n"
                  ";;;;;SMS was send to primary recipient\n"
                  ";;;;;SMS was send to 1. alternative recipient\n"
                  ";;;;;SMS was send to 2. alternative recipient\n"
                  ";;;;;e-mail was send to primary recipient\n"
                  ";;;;;e-mail was send to 1. alternative recipient\n"
                  ";;;;;e-mail was send to 2. alternative recipient\n"
                  ";;;;;alert state has been quit by user confirmation\n"
                  ";;;;;SMS could not be send to primary recipient\n"
                  ";;;;;SMS could not be to 1. alternative recipient\n"
                  ";;;;;SMS could not be to 2. alternative recipient\n"
                  ";;;;;alert is only an alarmlog entry\n"
                  ";;;;;alert state has been confirmed but is to be reminded\n"
                  ";;;;;alert state confirmed, no further signaling\n"
                  ";;;;;primary mail recipient is out of schedule\n"
                  ";;;;;1. alternative mail recipient is out of schedule\n"
                  ";;;;;2. alternative mail recipient is out of schedule\n"
                  ";;;;;primary SMS recipient is out of schedule\n"
                  ";;;;;1. alternative SMS recipient is out of schedule\n"
                  ";;;;;2. alternative SMS recipient is out of schedule\n"
                  ";;;;;try to send SMS to primary recipient\n"
                  ";;;;;try to send SMS to 1. alternative recipient\n"
                  ";;;;;try to send SMS to 2. alternative recipient\n");
    // Bits without a text write no line.
    Append(bytes, LogRecord(0xF1118080));
    const std::string text = RunReport(DumpAlarmLog, bytes);
    // The second record is number 1 and starts a line with it. State lines start with semicolons,
    // so this search can't land on one of them.
    EXPECT_EQ(text.substr(text.rfind("\n1;")), "\n1;17;16;12345;2;return to normal;" + kDtText +
                                                   ";" + kUpperLimit25 + "26.40" + kDegCLog +
                                                   ";Admin\n");
}

TEST_F(AlarmLogTest, StatusUnknownAndOddFields)
{
    std::vector<BYTE> bytes;
    ALARMLOGENTRY r = LogRecord(0);
    // Tag 3 makes this a status event. Its text ends in three semicolons, one more follows, and
    // then comes the quit name, so the measured value in Condition[1] is left out.
    r.Condition[0].wTag = 3;
    ALRTCONDSTATUS st;
    st.wEvent = 1;
    st.dwArg = 0;
    r.Condition[0].SetStatus(st);
    Append(bytes, r); // status event: no measured value

    r = LogRecord(0x100);
    r.Condition[0].wTag = 0x8009; // unknown tag: no separators after it
    r.m_dt = 0xFFFFFFFF;
    // The log prints serial number and channel as signed values, hence -2147483648 and -1 in the
    // expected line, while the record ID below stays unsigned.
    r.m_ulSrcId = 0x80000000u;
    r.m_ulSrcOrdinal = 0xFFFFFFFF;
    r.m_ulId = 0xFFFFFFFF; // no end marker in this file
    // 80 characters are cut to the limit of 79.
    r.m_szQuitName = NameField<ALARMLOGENTRY::QUITNAME_UNITS>(std::u16string(80, u'q'));
    Append(bytes, r);

    r = LogRecord(1);
    // Stamp 0 lies 315525600 seconds after 1970, and 315525600 + 1831958048 = 2147483648, one more
    // than a signed 32-bit time can hold. The report then writes the raw stamp instead of a date.
    r.m_dt = 1831958048u;
    // The nearest float to -1.005 is slightly closer to zero, so two decimals give -1.00. Unit 6
    // has no text.
    r.Condition[1] = LimitEntry(0, 6, -1.005f, 0);
    // The name ends before U+0100, which does not fit one byte; the x after it is dropped as well.
    r.m_szQuitName = NameField<ALARMLOGENTRY::QUITNAME_UNITS>(u"J\u00F6rg\u0100x");
    Append(bytes, r);
    bytes.resize(bytes.size() + ALARMLOGENTRY::SIZE - 1, 0xFF); // trailing fragment

    EXPECT_EQ(RunReport(DumpAlarmLog, bytes),
              kLogHead + "0;17;16;12345;2;return to normal;" + kDtText +
                  ";status event;low battery;         0;;;;Admin\n"
                  "1;4294967295;16;-2147483648;-1;return to normal;Falscher Wert:-1;"
                  "Unknown condition26.40" +
                  kDegCLog + ";" + std::string(79, 'q') +
                  "\n"
                  ";;;;;alert state has been quit by user confirmation\n"
                  "2;17;16;12345;2;signaling;Falscher Wert:1831958048;" +
                  kUpperLimit25 + "-1.00;J\xF6rg\n");
}

TEST_F(AlarmLogTest, RecordsNumberedFromZero)
{
    std::vector<BYTE> bytes;
    std::string expected = kLogHead;
    for (int i = 0; i < 10; ++i) {
        ALARMLOGENTRY r = LogRecord(1);
        // IDs from 100 up keep the running number in the first column apart from the stored ID.
        r.m_ulId = static_cast<DWORD>(100 + i);
        Append(bytes, r);
        expected += std::to_string(i) + ";" + std::to_string(100 + i) + ";16;12345;2;signaling;" +
                    kDtText + ";" + kUpperLimit25 + "26.40" + kDegCLog + ";Admin\n";
    }
    EXPECT_EQ(RunReport(DumpAlarmLog, bytes), expected);
    // Without records the heading is still written.
    EXPECT_EQ(RunReport(DumpAlarmLog, {}), kLogHead);
}

TEST_F(AlarmLogTest, CurrentAlerts)
{
    auto Alert = [](DWORD dwTicket, DWORD dwState, DWORD dwDt) {
        ALARMCURRENTALERTS a;
        a.m_ulTicketID = dwTicket;
        a.m_ulSrcId = 12345;
        a.m_ulSrcOrdinal = 2;
        a.m_dt = dwDt;
        a.m_ulState = dwState;
        a.Condition[0] = LimitEntry(2, 1, 25.0f, 0.5f); // not written
        a.m_ulAlarmGroupId = 5;
        return a;
    };
    std::vector<BYTE> bytes;
    Append(bytes, Alert(1, 0, kDt));
    // Bit 8 without bit 0 leaves the state column empty here, whereas the log writes "return to
    // normal" for the same value. The alert list needs a state of exactly 0 for that text.
    Append(bytes, Alert(2, 0x100, kDt));
    // With bit 0 set, bit 8 makes no difference to the state. Stamp 0 is a valid time and prints
    // as the start of the count.
    Append(bytes, Alert(3, 0x101, 0));
    Append(bytes, Alert(4, 1, 0xFFFFFFFF));
    // Ends the list, so ticket 5 behind it must not appear.
    Append(bytes, Alert(UNDEF_ID, 1, kDt));
    Append(bytes, Alert(5, 1, kDt));
    EXPECT_EQ(RunReport(DumpCurrentAlerts, bytes),
              kAlertHead + "1;12345;2;" + kDtText + ";return to normal;5\n" + "2;12345;2;" +
                  kDtText + ";;5\n" +
                  "3;12345;2;Mon Dec 31 22:00:00 1979;signaling;5\n"
                  "4;12345;2;Falscher Wert:-1;signaling;5\n");

    bytes.clear();
    Append(bytes, Alert(UNDEF_ID, 0, 0));
    Append(bytes, Alert(1, 0, 0));
    EXPECT_EQ(RunReport(DumpCurrentAlerts, bytes), kAlertHead);

    bytes.clear();
    Append(bytes, Alert(1, 0, kDt));
    // A tail one byte short of a record is dropped, whatever its bytes hold.
    bytes.resize(bytes.size() + ALARMCURRENTALERTS::SIZE - 1, 0x11);
    EXPECT_EQ(RunReport(DumpCurrentAlerts, bytes),
              kAlertHead + "1;12345;2;" + kDtText + ";return to normal;5\n");
}
