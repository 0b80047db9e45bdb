/*
 * Builds binary records in byte vectors, runs each report function over them through RunReport and
 * compares the complete CSV text, so that a changed width, sign or separator fails a test. The
 * zones report also needs two slot files. OpenSlotFiles writes and opens them into globals,
 * ZonesWithTestSlots passes them on, and the fixture closes them after each test. A test that
 * wants slot lines must therefore call OpenSlotFiles before RunReport.
 */
#include "csvtestutil.h"
#include "dastypes.h"
#include "reports.h"
#include "runstate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using kvtest::Append;
using kvtest::RunReport;

// The run's shared slot files that the zones report reads, as a test opens them.
std::unique_ptr<ExportFile> g_pPhys;
std::unique_ptr<ExportFile> g_pMapping;
// Where the two files lie: apart from the test's TempDir, which RunReport
// empties while they are open (Windows removes no folder with open files).
std::filesystem::path g_slotDir;

// Gives the zones report the two-argument signature that the other reports have, so that RunReport
// and the table of cases at the end can take it. The slot files have to come from globals because
// a plain function pointer carries no state.
void ZonesWithTestSlots(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    // A file that is not open arrives here as a null pointer, which the report must accept.
    DumpZones(pBINFile, pCSVFile, g_pPhys.get(), g_pMapping.get());
}

class TableReports : public ::testing::Test
{
  protected:
    // The expected texts contain local times, so the zone is fixed at UTC to make them the same on
    // every machine.
    void SetUp() override { kvtest::SetTz("UTC0"); }
    void TearDown() override
    {
        // Both files are closed before their folder is removed; the other order would leave the
        // folder behind on Windows.
        g_pPhys.reset();
        g_pMapping.reset();
        // Empty for tests that opened no slot files, which leaves nothing to remove.
        if (!g_slotDir.empty()) {
            // With an error code, a failed removal does not throw out of the teardown.
            std::error_code ec;
            std::filesystem::remove_all(g_slotDir, ec);
            g_slotDir.clear();
        }
    }
};

// Packs the values as four bytes each, lowest byte first: 0x20 becomes 20 00 00 00.
std::vector<BYTE> Dwords(const std::vector<DWORD>& v)
{
    std::vector<BYTE> b(v.size() * 4);
    for (std::size_t i = 0; i < v.size(); ++i)
        PutLeDword(b.data() + 4 * i, v[i]);
    return b;
}

// ---------------------------------------------------------------- tour log

TEST_F(TableReports, TourLog)
{
    // Stamps count seconds from 22:00 UTC on 31 December 1979, which is Unix time 315525600.
    // 1831958047 + 315525600 = 2147483647 is the last second a signed 32-bit time holds, so one
    // more gives "Falscher Wert". Parameter 0xFFFFFFFF prints as dashes, and actions 0 and 5 have
    // no text.
    const std::pair<TOURLOGENTRY, std::string> kCases[] = {
        {{7, 3, 0, 1, 0xFFFFFFFF},
         "   0;          7;           3;tour start;---;Mon Dec 31 22:00:00 1979"},
        {{8, 7, 1831958047, 0x40000000, 12},
         "   1;          8;           7;apply a tour card;        12;Tue Jan 19 03:14:07 2038"},
        {{9, 7, 0xFFFFFFFF, 2, 0},
         "   2;          9;           7;tour stop;         0;"
         "Falscher Wert:-1"},
        {{4294967295u, 4294967295u, 1831958048, 3, 4294967294u},
         "   3; 4294967295;  4294967295;add zone;4294967294;Falscher Wert:1831958048"},
        {{1, 0, 0, 4, 1},
         "   4;          1;           0;remove zone;         1;"
         "Mon Dec 31 22:00:00 1979"},
        {{1, 0, 0, 5, 1}, "   5;          1;           0;;         1;Mon Dec 31 22:00:00 1979"},
        {{1, 0, 0, 0, 1}, "   6;          1;           0;;         1;Mon Dec 31 22:00:00 1979"},
    };
    std::vector<BYTE> bytes;
    std::string want = ";Tourlog ID;Parent Tourlog ID;Action;Parameter;Time Stamp\n";
    for (const auto& [rec, line] : kCases) {
        // Record and line are added together, but the row number is part of each text, so
        // inserting a case means renumbering those after it.
        Append(bytes, rec);
        want += line + "\n";
    }
    EXPECT_EQ(RunReport(DumpTourLog, bytes), want);
}

// ------------------------------------------------------------------- zones

const std::string kZoneHeader = ";Zone ID ;Name;Zone Flags;Probe;Channel;LogSlotID;LogSlotPos\n";

// The slots argument is a flat list of pairs, position then logical slot ID, so its length must be
// even and each position must lie inside the record's slot array.
TZONE Zone(DWORD dwID, const std::u16string& name, DWORD dwFlags, std::vector<DWORD> slots)
{
    TZONE z;
    z.dwZoneID = dwID;
    // Longer names are cut at the field's length, and a name that fills the field has no
    // terminating zero.
    for (std::size_t i = 0; i < name.size() && i < TZONE::NAME_LEN; ++i)
        z.eszName[i] = name[i];
    // Positions the caller does not name stay undefined, and the report writes no line for them.
    z.dwLogSlotIDs.fill(UNDEF_ID);
    for (std::size_t i = 0; i < slots.size(); i += 2)
        z.dwLogSlotIDs[slots[i]] = slots[i + 1]; // position, logical slot ID
    z.dwZoneFlags = dwFlags;
    return z;
}

// Physical slots 0 to n-1: slot k belongs to logger 1000 + k, channel k % 4.
void OpenSlotFiles(std::size_t nPhys, const std::vector<DWORD>& mapping)
{
    g_slotDir = kvtest::MakeTempDir("kv_slots_");
    const auto& dir = g_slotDir;
    std::vector<BYTE> phys;
    for (std::size_t k = 0; k < nPhys; ++k) {
        PHYSICALSLOTINFO p;
        p.Src.dwLoggerSN = static_cast<DWORD>(1000 + k);
        p.Src.dwChannelIndex = static_cast<DWORD>(k % 4);
        p.NewestVal.dwTimestamp = 0xFFFFFFFF;
        Append(phys, p);
    }
    kvtest::WriteBytes(dir / "physslotinfo.bin", phys);
    kvtest::WriteBytes(dir / "slotmapping.bin", Dwords(mapping));
    g_pPhys = ExportFile::Open((dir / "physslotinfo.bin").string().c_str());
    g_pMapping = ExportFile::Open((dir / "slotmapping.bin").string().c_str());
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(g_pPhys && g_pMapping);
}

TEST_F(TableReports, ZonesResolveSlotsThroughTheMapping)
{
    // Logical slot 0x20 is fed by physical slots 2 and 5, 0x21 by slot 1,
    // 0x22 by nothing; 0x23 by slot 7, which the physical slot file lacks.
    OpenSlotFiles(6, {0xFFFFFFFF, 0x21, 0x20, 7, 0xFFFFFFFF, 0x20, 9, 0x23});
    std::vector<BYTE> bytes;
    // A zone with an undefined ID is left out and takes no row number, so zone 5 becomes row 0.
    Append(bytes, Zone(UNDEF_ID, u"gone", 0x13, {0, 0x20}));
    Append(bytes, Zone(5, u"Cold room", 0x13, {0, 0x20}));
    Append(bytes, Zone(6, u"K\u00fchlung", 0x02, {3, 0x22, 4, 0x21, 253, 0x23}));
    Append(bytes, Zone(0x80000000, u"", 0x80000000, {}));
    Append(bytes, Zone(UNDEF_ID, u"", 0, {}));
    bytes.resize(bytes.size() + TZONE::SIZE - 1, 0); // a trailing fragment
    // Flags 0x13 are 1 + 2 + 16, hence three words and 19. Each slot line ends with a line break
    // and four semicolons, which put the next slot under the Probe column. Slots 0x22 and 0x23
    // both show "disconnect", as neither leads to an entry in the physical slot file.
    EXPECT_EQ(RunReport(ZonesWithTestSlots, bytes),
              kZoneHeader + "   0 ;        5 ; Cold room ;stationary transport shootendown (19);"
                            "1002;2;32;0\n;;;;"
                            "1005;1;32;0\n;;;;"
                            "\n"
                            "   1 ;        6 ; K\xFC"
                            "hlung ;transport (2);"
                            ";;disconnect\n;;;;"
                            "1001;1;33;4\n;;;;"
                            ";;disconnect\n;;;;"
                            "\n"
                            "   2 ; -2147483648 ;  ;(-2147483648);\n");
}

TEST_F(TableReports, ZonesWithoutSlotFilesShowNoSlotLines)
{
    std::vector<BYTE> bytes;
    Append(bytes, Zone(1, u"A", 0x10, {0, 0x20, 1, 0x21}));
    const std::string want = kZoneHeader + "   0 ;        1 ; A ;shootendown (16);\n";
    EXPECT_EQ(RunReport(ZonesWithTestSlots, bytes), want);
    // Either file missing is enough to drop the slot lines altogether, without a "disconnect".
    OpenSlotFiles(3, {0x20});
    g_pMapping.reset();
    EXPECT_EQ(RunReport(ZonesWithTestSlots, bytes), want);
    OpenSlotFiles(3, {0x20});
    g_pPhys.reset();
    EXPECT_EQ(RunReport(ZonesWithTestSlots, bytes), want);
}

TEST_F(TableReports, ZoneNamesEndAtZeroAtWideUnitOrAtFieldEnd)
{
    std::u16string full(TZONE::NAME_LEN, u'N');
    std::vector<BYTE> bytes;
    Append(bytes, Zone(1, full, 0, {}));
    Append(bytes, Zone(2, u"ab\u20ACcd", 0, {}));
    std::string out = RunReport(ZonesWithTestSlots, bytes);
    EXPECT_EQ(out, kZoneHeader + "   0 ;        1 ; " + std::string(21, 'N') + " ;(0);\n" +
                       "   1 ;        2 ; ab ;(0);\n");
}

// A slot mapping too large to index is searched entry by entry instead; the
// report is the same.
TEST_F(TableReports, ZonesWithAHugeSlotMapping)
{
    std::vector<DWORD> mapping((1u << 20) + 3, 0xFFFFFFFF);
    mapping[1] = 0x30;
    mapping[4] = 0x30;
    mapping[(1u << 20) + 2] = 0x30; // beyond the physical slot file
    OpenSlotFiles(5, mapping);
    std::vector<BYTE> bytes;
    Append(bytes, Zone(1, u"Z", 1, {7, 0x30, 8, 0x31}));
    // The single "disconnect" belongs to 0x31, which the mapping lacks. The entry for 0x30 beyond
    // the physical slot file adds no line, because slots 1 and 4 were found for it.
    EXPECT_EQ(RunReport(ZonesWithTestSlots, bytes), kZoneHeader +
                                                        "   0 ;        1 ; Z ;stationary (1);"
                                                        "1001;1;48;7\n;;;;"
                                                        "1004;0;48;7\n;;;;"
                                                        ";;disconnect\n;;;;\n");
}

// ------------------------------------------------------------ slot mapping

TEST_F(TableReports, SlotMapping)
{
    // The index is the physical slot and the value its logical one. 4000000000 exceeds the signed
    // range and must still print as positive.
    std::vector<BYTE> bytes = Dwords({0x20, 0xFFFFFFFF, 0x21, 4000000000u});
    bytes.push_back(0x21); // a trailing fragment
    EXPECT_EQ(RunReport(DumpSlotMapping, bytes), "\nPhysical Slot ID;Logical Slot ID\n"
                                                 "         0;        32\n"
                                                 "         1;unassigned\n"
                                                 "         2;        33\n"
                                                 "         3;4000000000\n");
    EXPECT_EQ(RunReport(DumpSlotMapping, {}), "\nPhysical Slot ID;Logical Slot ID\n");
}

// -------------------------------------------------------------- GSM status

TEST_F(TableReports, GsmStatus)
{
    std::vector<BYTE> bytes;
    Append(bytes, DASGSMSTATLOGENTRY{0, 1234567, 3, {10, 31, 20, 2}});
    Append(bytes, DASGSMSTATLOGENTRY{0xFFFFFFFF, 4294967295u, 0, {0, 0, 0, 4294967295u}});
    bytes.resize(bytes.size() + 27, 0);
    // The stamp column is unsigned here, while the time text shows the same 0xFFFFFFFF as -1.
    EXPECT_EQ(RunReport(DumpGsmStatus, bytes),
              "Timestamp;Time;Serialnumber;Action;Min RSSI;Max RSSI;Mean RSSI;ConnLost Count\n"
              "         0;Mon Dec 31 22:00:00 1979;   1234567;         3;        10;        31;"
              "        20;         2\n"
              "4294967295;Falscher Wert:-1;4294967295;         0;         0;         0;"
              "         0;4294967295\n");
}

// --------------------------------------------------------------- radio log

TEST_F(TableReports, RadioLog)
{
    std::vector<BYTE> bytes;
    Append(bytes, DASRADIOLOGENTRY{0xFFFFFFFF, 1234567, 42});
    Append(bytes, DASRADIOLOGENTRY{1831958047, 4294967295u, 123456});
    Append(bytes, DASRADIOLOGENTRY{0x80000000, 0, 0});
    bytes.resize(bytes.size() + 11, 0);
    // Unlike in the GSM report, the stamp column is signed. An RSSI wider than its five characters
    // is printed in full, not cut.
    EXPECT_EQ(RunReport(DumpRadioLog, bytes),
              ";Time Stamp;Time;Source SN;RSSI\n"
              "    0;         -1;Falscher Wert:-1;    1234567;   42\n"
              "    1; 1831958047;Tue Jan 19 03:14:07 2038; 4294967295;123456\n"
              "    2;-2147483648;Falscher Wert:-2147483648;          0;    0\n");
}

// Every report of this family writes only its header for an empty file and
// ignores a fragment shorter than its record.
TEST_F(TableReports, EmptyFileAndFragmentOnlyGiveTheHeader)
{
    struct Case
    {
        void (*pfn)(const ExportFile*, OutFile*);
        std::size_t cbRecord;
        const char* szHeader;
    };
    const Case kCases[] = {
        {DumpTourLog, TOURLOGENTRY::SIZE,
         ";Tourlog ID;Parent Tourlog ID;Action;Parameter;Time Stamp\n"},
        {ZonesWithTestSlots, TZONE::SIZE,
         ";Zone ID ;Name;Zone Flags;Probe;Channel;LogSlotID;LogSlotPos\n"},
        {DumpSlotMapping, SLOTMAPPING_SIZE, "\nPhysical Slot ID;Logical Slot ID\n"},
        {DumpGsmStatus, DASGSMSTATLOGENTRY::SIZE,
         "Timestamp;Time;Serialnumber;Action;Min RSSI;Max RSSI;Mean RSSI;ConnLost Count\n"},
        {DumpRadioLog, DASRADIOLOGENTRY::SIZE, ";Time Stamp;Time;Source SN;RSSI\n"},
        {DumpEventLog, DASLOGENTRY::SIZE, ";Serial Number;Timestamp;Date;Event:;Parameter\n"},
        {DumpErrorLog, DASERRORLOGENTRY::SIZE,
         "Timestamp;Time;Serialnumber;Action;;Param;;Stream\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szHeader);
        EXPECT_EQ(RunReport(c.pfn, {}), c.szHeader);
        // The filler is not zero, so a report that read the fragment as a record would print a
        // visible row.
        EXPECT_EQ(RunReport(c.pfn, std::vector<BYTE>(c.cbRecord - 1, 0x11)), c.szHeader);
    }
}

} // namespace
