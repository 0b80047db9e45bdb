/*
 * Checks the error log report: records built in memory go through DumpErrorLog and the whole text
 * is compared, from the header to the last line end. Entry and SmsEntry fill a record, Append
 * encodes it, and RunReport writes the bytes to a file and collects the output. In the listed
 * cases the layout of the 64 stream bytes follows the parameter code. The remaining tests call the
 * SMS stream decoder and the two code tables directly, without a file.
 */
#include "csvtestutil.h"
#include "daslogtypes.h"
#include "errorlog.h"
#include "reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

using kvtest::Append;
using kvtest::RunReport;

// The two nameless columns hold the comment texts of the action and the parameter.
const std::string kErrorHeader = "Timestamp;Time;Serialnumber;Action;;Param;;Stream\n";
// Time stamp 0 with its date text in UTC, and a serial number, as the
// report writes the first three columns.
const std::string kStart = "         0;Mon Dec 31 22:00:00 1979;   1234567;";

class ErrorLog : public ::testing::Test
{
  protected:
    // kStart holds a fixed date text, which is right only in UTC.
    void SetUp() override { kvtest::SetTz("UTC0"); }
};

DASERRORLOGENTRY Entry(DWORD dwAction, DWORD dwParam, std::vector<DWORD> words = {})
{
    DASERRORLOGENTRY e;
    e.dwTimestamp = 0;
    e.dwSourceSN = 1234567;
    e.dwAction = dwAction;
    e.dwParam = dwParam;
    // Words go in little-endian at steps of four bytes, so 0x01020304 is later listed as 4|3|2|1|.
    // Sixteen words fill the stream. The bytes after the last word are not set here, and the
    // expected runs of 0| need them to be zero.
    for (std::size_t i = 0; i < words.size(); ++i)
        PutLeDword(e.vbyStream.data() + 4 * i, words[i]);
    return e;
}

// Lays out the stream as the SMS decoder reads it: result in bytes 0 to 3, phone number in 4 to
// 17, text in 18 to 62, byLast in 63. The phone may have at most 14 characters and the text at
// most 45, since both are copied whole: a longer phone would run into the text, a longer text into
// byLast. Neither gets a terminator here; shorter ones end at the zeros behind them.
DASERRORLOGENTRY SmsEntry(HRESULT hr, const std::string& phone, const std::string& text,
                          BYTE byLast)
{
    DASERRORLOGENTRY e = Entry(0x6014, 0x6219);
    PutLeDword(e.vbyStream.data(), static_cast<DWORD>(hr));
    std::memcpy(e.vbyStream.data() + 4, phone.data(), phone.size());
    std::memcpy(e.vbyStream.data() + 18, text.data(), text.size());
    e.vbyStream[63] = byLast;
    return e;
}

std::string Repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

TEST_F(ErrorLog, WholeReportOfEveryStreamLayout)
{
    const std::string phone14 = "+4917012345678"; // fills its area, no terminator
    // Fills bytes 18 to 62 exactly; an overrun would pick up the 0x41 in byte 63 as an extra A.
    const std::string text45(45, 'T');
    DASERRORLOGENTRY raw = Entry(0x6100, 0x6210);
    // Gives 3, 7, 11 up to 255, so each position has its own value and those above 127 would
    // reveal signed printing.
    for (std::size_t i = 0; i < 64; ++i)
        raw.vbyStream[i] = static_cast<BYTE>(i * 4 + 3);
    std::string rawText;
    for (int i = 0; i < 64; ++i)
        rawText += std::to_string(i * 4 + 3) + "|";

    // 0x6205 shows four words, 0x6219 result, number and text, 0x6208 only the result, and 0x6207
    // the result and four flow words. Words beyond these are not printed: 0xDEADBEEF and the sixth
    // word, 7, appear nowhere. The other codes here list all 64 bytes in decimal. The last case
    // pairs an unknown action with 0x6205 and still gets the memory layout.
    const std::pair<DASERRORLOGENTRY, std::string> kCases[] = {
        {Entry(0x6015, 0x6205, {1, 2, 0x10, 0xFFFFFFFF}),
         "ERROR_ACT_TMALLOC;error occured in tmalloc;ERROR_PARAM_OUTOFMEMORY;unable to allocate "
         "heap memory;;dwC:0x00000001;dwS:0x00000002;dwLoc:0x00000010;dwEnd:0xFFFFFFFF"},
        {SmsEntry(E_FAIL, "+491701234567", "Cold room too warm", 0x41),
         "ERROR_ACT_GSMCNTRL;error occured in gsmcontroller;ERROR_PARAM_SMSSEND;sms send "
         "failed;E_FAIL;Number:+491701234567;Text:Cold room too warm"},
        {SmsEntry(S_OK, phone14, text45, 0x41),
         "ERROR_ACT_GSMCNTRL;error occured in gsmcontroller;ERROR_PARAM_SMSSEND;sms send "
         "failed;S_OK;Number:" +
             phone14 + ";Text:" + text45},
        {Entry(0x6017, 0x6208, {0, 0xDEADBEEF}),
         "ERROR_ACT_ALARMCTRL;error occured in alarmctrl;ERROR_PARAM_NODEALARMREQ;"
         "AlarmCtrl_SignalNodeAlarm failed;S_OK"},
        {Entry(0x6017, 0x6207, {0x80070057, 0xA, 0xB0, 0xC00, 0xFEDCBA98, 7}),
         "ERROR_ACT_ALARMCTRL;error occured in alarmctrl;ERROR_PARAM_NODEALARM;ProcessNodeAlarm "
         "failed;E_INVALIDARG;dwProcessNodeAlarmProgramFlow:0x0000000A;"
         "dwProcessNodeAlarmSetupWSProgramFlow:0x000000B0;ProcessNodeAlarmBuildAlertsProgramFlow1:"
         "0x00000C00;ProcessNodeAlarmBuildAlertsProgramFlow2:0xFEDCBA98"},
        {Entry(0x6001, 0x6210),
         "ERROR_ACT_GSM;error occured in gsm;ERROR_PARAM_PIN;pin of the sim card wrong;" +
             Repeat("0|", 64)},
        {raw, "Unknown;;ERROR_PARAM_PIN;pin of the sim card wrong;" + rawText},
        {Entry(0x6009, 0x6225), "ERROR_ACT_FSXEMBOS;error occured in FS_X_embOS;"
                                "ERROR_PARAM_ERRORLOGID;errorlog id wrong;" +
                                    Repeat("0|", 64)},
        {Entry(0x6009, 0x6226), "ERROR_ACT_FSXEMBOS;error occured in FS_X_embOS;"
                                "ERROR_PARAM_GSMLOGID;gsmlog id wrong;" +
                                    Repeat("0|", 64)},
        // Neither table knows the codes; the stream goes by the raw kind.
        {Entry(0x6100, 0x7000, {0x01020304}), "Unknown;;Unknown;;4|3|2|1|" + Repeat("0|", 60)},
        {Entry(0, 0x6205, {5, 6, 7, 8}),
         "Unknown;;ERROR_PARAM_OUTOFMEMORY;unable to allocate heap "
         "memory;;dwC:0x00000005;dwS:0x00000006;dwLoc:0x00000007;dwEnd:0x00000008"},
    };
    std::vector<BYTE> bytes;
    std::string want = kErrorHeader;
    for (const auto& [rec, line] : kCases) {
        Append(bytes, rec);
        want += kStart + line + "\n";
    }
    EXPECT_EQ(RunReport(DumpErrorLog, bytes), want);
}

TEST_F(ErrorLog, TimeColumnAndTrailingFragment)
{
    DASERRORLOGENTRY e = Entry(0x6013, 0x6208, {1});
    // No date text exists for this stamp, so the time column shows it as a signed number, -1.
    e.dwTimestamp = 0xFFFFFFFF;
    e.dwSourceSN = 7;
    DASERRORLOGENTRY e2 = e;
    e2.dwTimestamp = 1831958047;
    e2.dwSourceSN = 4294967295u;
    std::vector<BYTE> bytes;
    Append(bytes, e);
    Append(bytes, e2);
    Append(bytes, e2);
    // The third record is now one byte short and must give no line.
    bytes.pop_back();
    const std::string tail = "ERROR_ACT_SYSCTRL;error occured in sysctrl;ERROR_PARAM_NODEALARMREQ;"
                             "AlarmCtrl_SignalNodeAlarm failed;S_FALSE\n";
    EXPECT_EQ(RunReport(DumpErrorLog, bytes),
              kErrorHeader + "4294967295;Falscher Wert:-1;         7;" + tail +
                  "1831958047;Tue Jan 19 03:14:07 2038;4294967295;" + tail);
    EXPECT_EQ(RunReport(DumpErrorLog, {}), kErrorHeader);
}

TEST(ErrorSms, InterpretStopsAtTerminatorOrAreaEnd)
{
    BYTE stream[64];
    // There is no zero byte in either text area, so both texts must stop at their area ends, after
    // 14 and 45 characters.
    std::memset(stream, 'x', sizeof stream);
    PutLeDword(stream, 0x80004003);
    SMSSENDERROR sms = InterpretSMSSendStream(stream);
    EXPECT_EQ(sms.hRes, E_POINTER);
    EXPECT_EQ(std::string(sms.szPhoneNum), std::string(14, 'x'));
    EXPECT_EQ(std::string(sms.szText), std::string(45, 'x'));
    stream[4 + 3] = 0;
    stream[18] = 0;
    sms = InterpretSMSSendStream(stream);
    EXPECT_EQ(std::string(sms.szPhoneNum), "xxx");
    EXPECT_EQ(std::string(sms.szText), "");
}

TEST(ErrorTables, RowsInSearchOrderWithQuotedOrPlainComments)
{
    ASSERT_GT(NUM_ERROR_PARAMS, 0u);
    const std::pair<DWORD, const char*> kQuoted[] = {
        {0x6200, "error during IORead operation"},
        {0x6201, "error during IORead operation"},
        {0x6205, "unable to allocate heap memory"},
        {0x6207, "ProcessNodeAlarm failed"},
        {0x6208, "AlarmCtrl_SignalNodeAlarm failed"},
        {0x6213, "something entirely wrong"},
        {0x6225, "errorlog id wrong"},
        {0x6226, "gsmlog id wrong"},
        {0x6219, "sms send failed"},
        {0x6230, "SendCombined()"},
        {0x6236, "ReadRawTimed()"},
        {0x6232, "incomming call detetcted"},
        {0x6300, "incomming call detetcted"},
        {0x6315, "manual operator selection - shouldn't be implemented"},
    };
    std::set<DWORD> quoted;
    for (const auto& [dw, sz] : kQuoted) {
        quoted.insert(dw);
        const PARAMTOSTRING* p = ParamToString(dw);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->szComment, sz);
    }
    // One row per code, names unique and of the system's form, every row
    // found by its code, and comments quoted or one plain sentence. The
    // texts themselves are pinned by the end-to-end files.
    std::set<DWORD> codes;
    std::set<std::string> names;
    for (std::size_t i = 0; i < NUM_ERROR_PARAMS; ++i) {
        const PARAMTOSTRING& row = mg_ParamToString[i];
        SCOPED_TRACE(row.szParam);
        EXPECT_TRUE(codes.insert(row.dwParam).second) << "code twice";
        EXPECT_TRUE(names.insert(row.szParam).second) << "name twice";
        EXPECT_EQ(std::string(row.szParam).rfind("ERROR_PARAM_", 0), 0u);
        // Compares addresses: the lookup must return the table's own row, not just equal text.
        EXPECT_EQ(ParamToString(row.dwParam), &row);
        if (quoted.count(row.dwParam) == 0) {
            const std::string c = row.szComment;
            EXPECT_FALSE(c.empty());
            for (char ch : c)
                EXPECT_TRUE(ch >= 0x20 && ch < 0x7F && ch != ';') << c;
        }
    }
    // Codes in the gaps, just outside the table's range and far from it.
    for (DWORD dw : {DWORD{0x6209}, DWORD{0x61FF}, DWORD{0x6663}, DWORD{0}, DWORD{0xFFFFFFFF}})
        EXPECT_EQ(ParamToString(dw), nullptr) << dw;

    ASSERT_NE(ErrorToString(0x6001), nullptr);
    EXPECT_STREQ(ErrorToString(0x6005)->szComment, "error occured in m16c62uart1_0");
    EXPECT_STREQ(ErrorToString(0x6010)->szAction, "ERROR_ACT_FSMISC");
    EXPECT_STREQ(ErrorToString(0x6017)->szAction, "ERROR_ACT_ALARMCTRL");
    // 0x6000 and 0x6018 border the known range 0x6001 to 0x6017; 0x600A lies in a gap between
    // 0x6009 and 0x6010.
    EXPECT_EQ(ErrorToString(0x6000), nullptr);
    EXPECT_EQ(ErrorToString(0x6018), nullptr);
    EXPECT_EQ(ErrorToString(0x600A), nullptr);
    EXPECT_EQ(ErrorToString(0), nullptr);
    EXPECT_EQ(ErrorToString(0xFFFFFFFF), nullptr);
}

} // namespace
