/*
 * Encodes hand-made log records into a temporary export file, runs the event report over it in
 * memory and compares the whole text with what the shared case table says. The same table serves
 * the full report, the cut-short file and the system log, with one helper adding header and index
 * column. Dates depend on the process's time zone, so the fixture sets it before a report runs.
 * The remaining tests need no zone: they call the action, HRESULT and shutdown lookups directly,
 * so a wrong text there can be told from a wrong line layout.
 */
#include "csvreport.h"
#include "csvtestutil.h"
#include "daslogtypes.h"
#include "eventlog.h"
#include "reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kvtest::Append;
using kvtest::RunReport;

// Starts with a semicolon because the index column has no title. The system log repeats this
// header below its own first line.
const char* const kEventHeader = ";Serial Number;Timestamp;Date;Event:;Parameter\n";

// Used by the tests that print dates. Nothing is put back afterwards: a zone set in a test body
// stays until the next SetUp replaces it.
class EventLog : public ::testing::Test
{
  protected:
    // In UTC stamp 0 reads 22:00 on 31 December 1979 and stamp 7200 is midnight of 1 January 1980,
    // which is what the expected dates rest on.
    void SetUp() override { kvtest::SetTz("UTC0"); }
};

struct EventCase
{
    // Initialised in the order time stamp, serial number, action, parameter. The printed line has
    // the serial number first, so {0, 1234567, ...} becomes "   1234567;          0;".
    DASLOGENTRY rec;
    // Blanks count here: serial number and time stamp are right-aligned to ten places, a date is
    // followed by one blank, and the text for a failed date is not. A line of an unknown action
    // ends after its code, with no parameter column.
    const char* szLine; // the whole line without its index column and line end
};

// Each case is one record; the whole file is all of them in order, so the
// report must be the header followed by the lines numbered 0, 1, 2 ...
const EventCase kCases[] = {
    {{0, 1234567, 0x10002, 0},
     "   1234567;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_BOOTSTART ; BASE is booting;"
     "         0"},
    {{0xFFFFFFFF, 1234567, 0x10002, 0},
     "   1234567;4294967295;Zeitberechnung failed;DLA_BASE_BOOTSTART ; BASE is booting;         0"},
    // The last time stamp with a date text and the first without.
    {{1831958047, 1, 0x10002, 4294967295u},
     "         1; 1831958047;Tue Jan 19 03:14:07 2038 ;DLA_BASE_BOOTSTART ; BASE is booting;"
     "4294967295"},
    {{1831958048, 1, 0x10002, 12},
     "         1;1831958048;Zeitberechnung failed;DLA_BASE_BOOTSTART ; BASE is booting;        12"},
    {{0, 4294967295u, 0x12345, 99},
     "4294967295;          0;Mon Dec 31 22:00:00 1979 ;Unknown     12345"},
    {{0, 1, 0xFFFFFFFF, 0}, "         1;          0;Mon Dec 31 22:00:00 1979 ;Unknown  FFFFFFFF"},
    {{0, 1, 0x1010C, 0x00050003},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_GETSLOTDATA ; Read slot data, "
     "param LOWORD: slot id, HIWORD number of records;3 / 5"},
    {{0, 1, 0x1010C, 0xFFFF8000},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_GETSLOTDATA ; Read slot data, "
     "param LOWORD: slot id, HIWORD number of records;32768 / 65535"},
    {{0, 1, 0x10100, 0x80004005},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_GETINFOCONF ; Read info and "
     "configuration from BASE, param: HRESULT;E_FAIL"},
    {{0, 1, 0x10100, 2},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_GETINFOCONF ; Read info and "
     "configuration from BASE, param: HRESULT;UNDEF HRESULT"},
    {{0, 1, 0x1010F, 7},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SETUTC ; Request to set utc "
     "time of BASE;7"},
    {{0, 1, 0x1010F, 0},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SETUTC ; Request to set utc "
     "time of BASE;simple set"},
    {{0, 1, 0x1010F, 1},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SETUTC ; Request to set utc "
     "time of BASE;set utc try"},
    {{0, 1, 0x1010F, 2},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SETUTC ; Request to set utc "
     "time of BASE;set utc approve"},
    {{0, 1, 0x1010F, 0x80000000},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SETUTC ; Request to set utc "
     "time of BASE;2147483648"},
    {{0, 1, 0x10204, 1},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_RF_SYNCCHK ; Sync. req. (check "
     "last transaction) from node (SN), param check result for last transfer from BASE to "
     "node:;successful check"},
    {{0, 1, 0x10204, 0},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_RF_SYNCCHK ; Sync. req. (check "
     "last transaction) from node (SN), param check result for last transfer from BASE to "
     "node:;nothing to check"},
    {{0, 1, 0x10204, 2},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_RF_SYNCCHK ; Sync. req. (check "
     "last transaction) from node (SN), param check result for last transfer from BASE to "
     "node:;error check"},
    {{0, 1, 0x10204, 3},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_RF_SYNCCHK ; Sync. req. (check "
     "last transaction) from node (SN), param check result for last transfer from BASE to "
     "node:;3"},
    {{0, 1, 0x1010D, 1},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SHUTDOWN ; Request to shut "
     "down BASE, param shutdown mode;REBOOT"},
    {{0, 1, 0x1010D, 6},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SHUTDOWN ; Request to shut "
     "down BASE, param shutdown mode;UNDEF"},
    {{0, 1, 0x10106, 5},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_GETPHYSSLOTINFO ; Read "
     "physical slot information from BASE;"},
    {{0, 1, 0x10105, 3},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SETROUTERCONF ; Write RF "
     "routing configuration, param number of modified routers  (UNDEF_ID for error);         3"},
    {{0, 1, 0x1010B, 0},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SLOTRECSINCE ; Read slot "
     "records since a point in time, param start time of the request;Mon Dec 31 22:00:00 1979"},
    {{0, 1, 0x1010B, 0xFFFFFFFF},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SLOTRECSINCE ; Read slot "
     "records since a point in time, param start time of the request;Falscher Wert:-1"},
    {{0, 1, 0x1010B, 0x80000000},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_SLOTRECSINCE ; Read slot "
     "records since a point in time, param start time of the request;"
     "Falscher Wert:-2147483648"},
    {{0, 1, 0x10009, 0x80070006},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_GET_GW_DATA ;  BASE (V3) has "
     "sent gateway data to support analyse tool, param HRESULT;E_HANDLE"},
    {{0, 1, 0x10007, 0},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_GW_RESTART ; BASE (V3) is "
     "restarting gateway app because of timeout ;"},
    {{0, 1, 0x10308, 7},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_ETH_LINKSTATUS ; Ethernet "
     "Linkstatus , 7 = 100Mbit full duplex; 6 = 100Mbit half duplex; 5 = 10Mbit full duplex, 4 "
     "= 10Mbit half duplex; 0 = no link;         7"},
    {{0, 1, 0x10131, 0x80004004},
     "         1;          0;Mon Dec 31 22:00:00 1979 ;DLA_BASE_PC_RESTORE_V3_V3 ; (V3) Restore "
     "from Base V3 to Base V3, param: HRESULT  ;E_ABORT"},
};

// Gives the report for the first nCases records; 0 gives the header alone. The index is not
// checked, so nCases must not exceed the size of kCases.
std::string ExpectedReport(std::size_t nCases)
{
    std::string s = kEventHeader;
    for (std::size_t i = 0; i < nCases; ++i) {
        const std::string idx = std::to_string(i);
        // Right-aligns the index to five places: 7 gets four blanks, 12 gets three. The size test
        // is needed because 5 - size is unsigned and would wrap to a huge count for an index of
        // six digits.
        s += std::string(idx.size() < 5 ? 5 - idx.size() : 0, ' ') + idx + ";";
        s += kCases[i].szLine;
        s += '\n';
    }
    return s;
}

// The parameter's form depends on the action. 0x00050003 as slot data is split into low and high
// half, "3 / 5". 0x80000000 prints as 2147483648 for SETUTC, but as -2147483648 where a start time
// was expected and no date could be made.
TEST_F(EventLog, WholeReportOfEveryParameterClassAndEdgeOfRange)
{
    std::vector<BYTE> bytes;
    for (const EventCase& c : kCases)
        Append(bytes, c.rec);
    // Comparing one string also catches extra, missing or reordered lines. Records with an unknown
    // action or a failed date still take an index, so the numbering has no gaps.
    EXPECT_EQ(RunReport(DumpEventLog, bytes), ExpectedReport(std::size(kCases)));
}

TEST_F(EventLog, EmptyFileAndTrailingFragment)
{
    // The export file exists but has no bytes. It must still open, and the header is written
    // although no record follows.
    EXPECT_EQ(RunReport(DumpEventLog, {}), kEventHeader);
    std::vector<BYTE> bytes;
    Append(bytes, kCases[0].rec);
    Append(bytes, kCases[1].rec);
    bytes.pop_back(); // the second record is cut short
    // Two records less one byte hold only one whole record, so the fragment must add neither a
    // line nor an error text.
    EXPECT_EQ(RunReport(DumpEventLog, bytes), ExpectedReport(1));
}

TEST_F(EventLog, LocalTimeOfTheAnalysingComputer)
{
    // POSIX zone values count westwards, so CET-1 is one hour ahead of UTC: stamp 7200, midnight
    // in UTC, must print as 01:00. This has to come before the report runs.
    kvtest::SetTz("CET-1");
    std::vector<BYTE> bytes;
    Append(bytes, DASLOGENTRY{7200, 5, 0x10201, 0});
    EXPECT_EQ(RunReport(DumpEventLog, bytes),
              std::string(kEventHeader) + "    0;         5;       7200;Tue Jan 01 01:00:00 1980 ;"
                                          "DLA_BASE_RF_LOGINMODEEND ; RF login mode ended;\n");
}

// The action table's own properties: one row per code, names unique and
// of the system's form, every row found by its code, and comments either
// quoted from the firmware or one plain sentence. The texts themselves are
// pinned by the end-to-end files.
TEST(EventActions, EveryCodeHasOneRowFoundByItsCode)
{
    // With an empty table the loops below would check nothing and pass.
    ASSERT_GT(NUM_ACTIONS, 0u);
    // Codes whose comments are exempt from the plain-sentence check, as some hold semicolons or
    // outer blanks. QuotedComments compares the same codes word for word, so a code added here
    // belongs there too.
    const std::set<DWORD> quoted = {0x10002, 0x10007, 0x10009, 0x10100, 0x10105, 0x1010C,
                                    0x1010F, 0x1012E, 0x10131, 0x10204, 0x10308, 0x10601};
    std::set<DWORD> codes;
    std::set<std::string> names;
    for (std::size_t i = 0; i < NUM_ACTIONS; ++i) {
        const ACTIONTOSTRING& row = mg_ActionToStrin[i];
        SCOPED_TRACE(row.szAction);
        EXPECT_TRUE(codes.insert(row.dwAction).second) << "code twice";
        EXPECT_TRUE(names.insert(row.szAction).second) << "name twice";
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(std::string(row.szAction).rfind("DLA_", 0), 0u);
        // Compares addresses, not texts: the lookup must return this very row, not another with
        // the same code.
        EXPECT_EQ(ActionToString(row.dwAction), &row);
        EXPECT_EQ(ActionName(row.dwAction), std::string_view(row.szAction));
        const std::string comment = row.szComment;
        if (quoted.count(row.dwAction) == 0) {
            EXPECT_FALSE(comment.empty());
            // Printable ASCII only, and no semicolon, since that separates the report's columns
            // and would look like one more.
            for (char c : comment)
                EXPECT_TRUE(c >= 0x20 && c < 0x7F && c != ';') << comment;
        }
    }
    // Codes next to every row that the table does not hold find nothing.
    for (DWORD dw : codes) {
        // For 0x10002 this tries 0x10001 and 0x10003. Neighbours that have rows of their own are
        // skipped; the others catch a search that settles for the nearest row.
        for (DWORD near : {dw - 1, dw + 1}) {
            if (codes.count(near) == 0) {
                EXPECT_EQ(ActionToString(near), nullptr) << std::hex << near;
                EXPECT_TRUE(ActionName(near).empty()) << std::hex << near;
            }
        }
    }
    // The two ends of the DWORD range, where a search could run past the table. A code without a
    // row gives a null row and an empty name.
    EXPECT_EQ(ActionToString(0), nullptr);
    EXPECT_EQ(ActionToString(0xFFFFFFFF), nullptr);
    EXPECT_TRUE(ActionName(0).empty());
    EXPECT_TRUE(ActionName(0xFFFFFFFF).empty());
}

TEST(EventActions, QuotedComments)
{
    // Leading, trailing and double blanks belong to the texts, as in 0x10007, which ends with one.
    // Tidying them would change the report.
    const std::pair<DWORD, const char*> kQuoted[] = {
        {0x10002, "BASE is booting"},
        {0x10007, "BASE (V3) is restarting gateway app because of timeout "},
        {0x10009, " BASE (V3) has sent gateway data to support analyse tool, param HRESULT"},
        {0x10100, "Read info and configuration from BASE, param: HRESULT"},
        {0x10105, "Write RF routing configuration, param number of modified routers  (UNDEF_ID "
                  "for error)"},
        {0x1010C, "Read slot data, param LOWORD: slot id, HIWORD number of records"},
        {0x1010F, "Request to set utc time of BASE"},
        {0x1012E, "Read private configuration from BASE, param: HRESULT "},
        {0x10131, "(V3) Restore from Base V3 to Base V3, param: HRESULT  "},
        {0x10204, "Sync. req. (check last transaction) from node (SN), param check result for "
                  "last transfer from BASE to node:"},
        {0x10308, "Ethernet Linkstatus , 7 = 100Mbit full duplex; 6 = 100Mbit half duplex; 5 = "
                  "10Mbit full duplex, 4 = 10Mbit half duplex; 0 = no link"},
        {0x10601, "Alarm controller stop  supervision"},
    };
    for (const auto& [dw, sz] : kQuoted) {
        const ACTIONTOSTRING* p = ActionToString(dw);
        ASSERT_NE(p, nullptr) << std::hex << dw;
        EXPECT_STREQ(p->szComment, sz);
    }
}

TEST(EventTexts, HResultAndShutdownNames)
{
    // The last three have no name of their own. 2 shows that a small success code is not taken for
    // S_FALSE.
    const std::pair<DWORD, const char*> kHr[] = {
        {0x00000000, "S_OK"},           {0x00000001, "S_FALSE"},
        {0x8000000A, "E_PENDING"},      {0x80004001, "E_NOTIMPL"},
        {0x80004003, "E_POINTER"},      {0x80004004, "E_ABORT"},
        {0x80004005, "E_FAIL"},         {0x8000FFFF, "E_UNEXPECTED"},
        {0x80070005, "E_ACCESSDENIED"}, {0x80070006, "E_HANDLE"},
        {0x8007000E, "E_OUTOFMEMORY"},  {0x80070057, "E_INVALIDARG"},
        {0x00000002, "UNDEF HRESULT"},  {0x80030017, "UNDEF HRESULT"},
        {0xFFFFFFFF, "UNDEF HRESULT"},
    };
    char sz[DEFTEXT_SIZE];
    for (const auto& [dw, szWant] : kHr) {
        // Overwrites the previous answer, so that a call which writes nothing, or no terminator,
        // cannot pass on old text.
        std::memset(sz, 'x', sizeof sz);
        EXPECT_EQ(DefHResult(static_cast<HRESULT>(dw), sz), sz);
        EXPECT_STREQ(sz, szWant);
    }
    // The position in this list is the shutdown mode's value, so the order matters.
    const char* kModes[] = {"OFF", "REBOOT", "RESET", "STARTAPP", "STOPAPP", "RESTARTAPP"};
    for (DWORD i = 0; i < 6; ++i)
        EXPECT_STREQ(DefShutdownParam(i, sz), kModes[i]);
    EXPECT_STREQ(DefShutdownParam(6, sz), "UNDEF");
    // Read as a signed number this is -1, which would slip through a check for the upper bound
    // alone.
    EXPECT_STREQ(DefShutdownParam(0xFFFFFFFF, sz), "UNDEF");
}

// The system log is written by the same routine under its own first line.
TEST_F(EventLog, SystemLogThroughTheDispatcher)
{
    namespace fs = std::filesystem;
    // Call this once only: another call in the same test would empty the directory, input file
    // included.
    const fs::path dir = kvtest::TempDir();
    std::vector<BYTE> bytes;
    Append(bytes, kCases[0].rec);
    kvtest::WriteBytes(dir / "systemlogrec.bin", bytes);
    fs::create_directories(dir / "Base_1");
    const fs::path old = fs::current_path();
    // Source and sink are given no path, so the working directory decides where they read and
    // write. It belongs to the whole process and must be put back.
    fs::current_path(dir);
    {
        // The inner block destroys run and sink before the output is read back, so whatever they
        // finish on destruction is done by then.
        const DirectorySource source;
        DirectorySink sink;
        auto pConsole = OutFile::Memory();
        const RunState run(source, sink, *pConsole);
        CreateCSVFile(run, "systemlogrec", "Base_1");
    }
    fs::current_path(old);
    // The base's name is both the directory and the file name's prefix. Binary mode keeps line
    // ends as written; if the file is missing, the text stays empty and the comparison fails.
    std::ifstream f(dir / "Base_1" / "Base_1_systemlogrec.csv", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "File:systemlogrec\n\n" + ExpectedReport(1));
}

} // namespace
