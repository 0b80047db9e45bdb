/*
 * Checks the probe part of the device reports (channel names and values, time stamp, cycles), both
 * in whole rows from CreateCompFiles and alone through PrintProbeDetail. Physical slots belong to
 * a probe by serial number; a slot's index leads through slotmapping.bin to a logical slot ID, and
 * GetChannelName turns that ID into a name. The cycles come from ID 0x600C of the probe's image in
 * getnodes.bin. The last test compares the record lookup of KeyIndex with a plain scan.
 */
#include "devinternal.h"
#include "devreports.h"
#include "devtestutil.h"
#include "eedefint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace devtest;

namespace {

// byExp sets the decimals shown: 23.456 with -1 prints as 23.5, and 5 with 0 as 5 padded to three
// places. wUnit is a code; in these tests 0 prints no unit, 1 degrees C, 3 %rF and 4 %.
PHYSICALSLOTINFO Slot(DWORD dwSN, float fValue, SBYTE byExp, WORD wUnit, DWORD dwTimestamp)
{
    PHYSICALSLOTINFO s;
    s.Src.dwLoggerSN = dwSN;
    s.NewestVal.fValue = fValue;
    s.NewestVal.dwTimestamp = dwTimestamp;
    s.byExp = byExp;
    s.wUnit = wUnit;
    return s;
}

// Cuts names at N units and adds no terminator, so a name of exactly N units leaves no zero in the
// field.
template <std::size_t N> void SetName(std::array<ECHAR, N>& a, std::u16string_view name)
{
    a.fill(0);
    for (std::size_t i = 0; i < name.size() && i < N; ++i)
        a[i] = name[i];
}

// Version 2 record: it carries its own ID, so its place in the file does not stand for it.
LOGICALSLOTINFO2 Logical2(DWORD dwID, std::u16string_view name)
{
    LOGICALSLOTINFO2 r;
    r.dwID = dwID;
    SetName(r.lsi.eszSlotName, name);
    return r;
}

// Record for the other versions: it has no ID, and its index in the file takes that role.
LOGICALSLOTINFO Logical(std::u16string_view name)
{
    LOGICALSLOTINFO r;
    SetName(r.eszSlotName, name);
    return r;
}

// Four different CommStat values make a swapped column visible. The channel flags print as signed
// numbers, so 0xFFFFFFFF shows as -1.
DASNODESTATUS Probe(DWORD dwSN, BYTE byType, BYTE byDirty)
{
    DASNODESTATUS st;
    st.Node.dwNodeSN = dwSN;
    st.Node.byNodeType = byType;
    st.Node.byCurrentDirtyCounter = byDirty;
    st.NodeStatus.wFirmwareVersion = 0x0301;
    st.NodeStatus.byBatteryCapacity = 95;
    st.NodeStatus.byRadioQuality = 70;
    st.NodeStatus.dwChannelFlags = {1, 0, 0xFFFFFFFFu, 2};
    st.CommStat = {10, 20, 30, 40};
    st.dwRadioHost = 1000010;
    return st;
}

constexpr DWORD kProbe = 3000001;

// Holds writers for the slot tables and a way to get the probe part as text. Entry i of
// slotmapping.bin belongs to record i of physslotinfo.bin, so a test that changes one table has to
// keep the other in step.
class ProbeDetailTest : public DevTest
{
  protected:
    template <class R>
    void WriteRecords(std::unique_ptr<ExportFile>& stream, const char* szName,
                      const std::vector<R>& records)
    {
        Bytes raw;
        for (const R& r : records)
            Append(raw, r);
        Export(stream, szName, raw);
    }
    void WriteMapping(const std::vector<DWORD>& ids)
    {
        Bytes raw(ids.size() * 4);
        for (std::size_t i = 0; i < ids.size(); ++i)
            PutLeDword(raw.data() + 4 * i, ids[i]);
        Export(m_run->pfSlotMapping, "slotmapping.bin", raw);
    }
    // The slot tables of a version-2 base: a foreign slot, Temp1, an
    // unassigned slot and Hum1 of the probe; logical slots 5 and 17.
    void WriteTwoChannelProbe()
    {
        m_run->byBaseVersion = 2;
        // The unassigned slot at index 2 has the latest time, 3000, so a time stamp wrongly taken
        // from it would show.
        WriteRecords(m_run->pfPhysSlotInfo, "physslotinfo.bin",
                     std::vector<PHYSICALSLOTINFO>{
                         Slot(999, 1.0f, 0, 1, 5), Slot(kProbe, 23.456f, -1, 1, 1000),
                         Slot(kProbe, 7.0f, 0, 1, 3000), Slot(kProbe, 45.0f, -1, 3, 2000)});
        // By index: slot 0 leads to 4, slot 1 to 17 (Temp1), slot 2 to nothing and slot 3 to 5
        // (Hum1).
        WriteMapping({4, 17, UNDEF_ID, 5});
        WriteRecords(m_run->pfLogSlotInfo, "logslotinfo.bin",
                     std::vector<LOGICALSLOTINFO2>{Logical2(4, u"Other"), Logical2(5, u"Hum1"),
                                                   Logical2(17, u"Temp1")});
    }
    // Collects the output in memory, without a report file or heading. Console lines still go to
    // the fixture's console.
    std::string Detail(const DASNODESTATUS& st)
    {
        std::unique_ptr<OutFile> out = OutFile::Memory();
        PrintProbeDetail(*m_run, out.get(), &st);
        return out->Text();
    }
};

TEST_F(ProbeDetailTest, RadioProbeRowWithTwoChannelsAndCycles)
{
    WriteTwoChannelProbe();
    Bytes images;
    // The RF block in front makes the lookup pass over another ID. MeasSetBytes takes the
    // measurement cycle first, while the row prints the communication cycle first: 60, then 900.
    Append(images,
           NodeGet(kProbe, NODETYPE_RADIO_PROBE,
                   Image().Add(0x6011, {1, 2, 3}).Add(0x600C, MeasSetBytes(900, 60)).Build()));
    Export(m_run->pfGetNodes, "getnodes.bin", images);
    WriteRecords(m_run->pfNodeStatus, "nodestatus.bin",
                 std::vector<DASNODESTATUS>{Probe(kProbe, NODETYPE_RADIO_PROBE, 4)});
    m_run->bExistingTypes[NODETYPE_RADIO_PROBE] = TRUE;

    CreateCompFiles(*m_run, "Base_1");

    const std::string report = ReadFile("Base_1/Base_1_Radio_Probe.csv");
    // Two used channels leave four empty fields, because rows are filled up to four pairs of name
    // and value. The time is that of Hum1: 2000 seconds after 22:00:00 is 22:33:20.
    EXPECT_EQ(report.substr(report.find("\n3000001") + 1),
              "3000001;V 3. 1;95%;70%;1 0 -1 2;10;20;30;40;1000010;"
              "Temp1;23.5 \xC2\xB0"
              "C;Hum1;45.0 %rF;;;;;Mon Dec 31 22:33:20 1979;"
              "60 sec (1 min,0 sec);900 sec (15 min,0 sec);4;\n");
    EXPECT_EQ(ConsoleText(), "+ Create comp files\n"
                             "Open Base_1/Base_1_Radio_Probe.csv 1 \n"
                             "RP\n"
                             "PrintProbeDetail:SN 3000001 Physslotindex 1\n"
                             "PrintProbeDetail:SN 3000001 Physslotindex 2\n"
                             "PrintProbeDetail:SN 3000001 Physslotindex 3\n"
                             "close pRadProbFile 0\n");
}

TEST_F(ProbeDetailTest, EthernetProbeRowEndsWithDetail)
{
    m_run->byBaseVersion = 1;
    WriteRecords(m_run->pfPhysSlotInfo, "physslotinfo.bin",
                 std::vector<PHYSICALSLOTINFO>{Slot(kProbe, 5.0f, 0, 0, 0)});
    WriteMapping({0});
    WriteRecords(m_run->pfLogSlotInfo, "logslotinfo.bin",
                 std::vector<LOGICALSLOTINFO>{Logical(u"T")});
    WriteRecords(m_run->pfNodeStatus, "nodestatus.bin",
                 std::vector<DASNODESTATUS>{Probe(kProbe, NODETYPE_ETHERNET_PROBE, 2)});
    m_run->bExistingTypes[NODETYPE_ETHERNET_PROBE] = TRUE;

    CreateCompFiles(*m_run, "Base_1");

    const std::string report = ReadFile("Base_1/Base_1_Ethernet_Probe.csv");
    // This report has no columns for radio quality and radio host, so those values of Probe do not
    // appear. Without getnodes.bin both cycles are 0.
    EXPECT_EQ(report.substr(report.find("\n3000001") + 1),
              "3000001;V 3. 1;95%;1 0 -1 2;10;20;30;40;T;  5;;;;;;;Mon Dec 31 22:00:00 1979;"
              "0 sec (0 min,0 sec);0 sec (0 min,0 sec);2;\n");
    EXPECT_NE(ConsoleText().find("EP\nPrintProbeDetail:SN 3000001 Physslotindex 0\n"),
              std::string::npos);
}

// The probe part alone, for the cases around channels, time and cycles.
TEST_F(ProbeDetailTest, DetailCases)
{
    // Needed for the base version and the logical names; the physical slots and the mapping are
    // replaced just below.
    WriteTwoChannelProbe();
    const DWORD kNoSlots = 3000002, kFive = 3000003, kBadImage = 3000004, kLate = 3000005;
    // kLate takes index 0, so the five kFive slots sit at 1 to 5, and the mapping gives them 17,
    // 5, 17, 5, 17: Temp1 and Hum1 in turn.
    std::vector<PHYSICALSLOTINFO> slots = {Slot(kLate, 1.0f, 0, 0, 0xFFFFFFFFu)};
    for (int i = 0; i < 5; ++i)
        slots.push_back(Slot(kFive, float(i), 0, 4, 100));
    WriteRecords(m_run->pfPhysSlotInfo, "physslotinfo.bin", slots);
    WriteMapping({17, 17, 5, 17, 5, 17});

    // The communication cycle 0xFFFFFFFF prints as -1, but the split in brackets works on the
    // unsigned value: 4294967295 mod 60 leaves 15 seconds.
    const Image good = Image().Add(0x600C, MeasSetBytes(59, 0xFFFFFFFFu));
    ConfBlock badCrc = good.Build();
    badCrc[DataOffset(good, 0)] ^= 0x01;
    Bytes images;
    Append(images, NodeGet(kFive, NODETYPE_RADIO_PROBE, good.Build()));
    // For a probe the first record of a serial number counts, unlike for a converter, whose
    // records are read one after the other.
    Append(images, NodeGet(kFive, NODETYPE_RADIO_PROBE, Image().Build())); // not looked at
    Append(images, NodeGet(kBadImage, NODETYPE_RADIO_PROBE, badCrc));
    Export(m_run->pfGetNodes, "getnodes.bin", images);

    // No slots, no image: eight empty fields, the date of 0, zero cycles, no line.
    EXPECT_EQ(Detail(Probe(kNoSlots, NODETYPE_RADIO_PROBE, 1)),
              ";;;;;;;;Mon Dec 31 22:00:00 1979;0 sec (0 min,0 sec);0 sec (0 min,0 sec);1;\n");
    EXPECT_EQ(ConsoleText(), "");

    // Five channels: no filling; a cycle of 59 s; a cycle above 2^31 s.
    EXPECT_EQ(Detail(Probe(kFive, NODETYPE_RADIO_PROBE, 2)),
              "Temp1;  0 %;Hum1;  1 %;Temp1;  2 %;Hum1;  3 %;Temp1;  4 %;"
              "Mon Dec 31 22:01:40 1979;-1 sec (71582784 min,15 sec);59 sec (0 min,59 sec);2;\n");

    // A slot beyond the end of slotmapping.bin is unassigned: only its
    // console line. The channel written last gives the time stamp.
    ClearConsole();
    // The expected 22:01:00 is the 60 of Hum1, so neither the later 900 of Temp1 nor the 1200 of
    // the unassigned slot decides.
    WriteRecords(m_run->pfPhysSlotInfo, "physslotinfo.bin",
                 std::vector<PHYSICALSLOTINFO>{Slot(kNoSlots, 2.0f, 0, 0, 900),
                                               Slot(kNoSlots, 1.0f, 0, 0, 60),
                                               Slot(kNoSlots, 3.0f, 0, 0, 1200)});
    WriteMapping({17, 5});
    EXPECT_EQ(Detail(Probe(kNoSlots, NODETYPE_RADIO_PROBE, 1)),
              "Temp1;  2;Hum1;  1;;;;;Mon Dec 31 22:01:00 1979;0 sec (0 min,0 sec);"
              "0 sec (0 min,0 sec);1;\n");
    EXPECT_EQ(ConsoleText(), "PrintProbeDetail:SN 3000002 Physslotindex 0\n"
                             "PrintProbeDetail:SN 3000002 Physslotindex 1\n"
                             "PrintProbeDetail:SN 3000002 Physslotindex 2\n");
    WriteRecords(m_run->pfPhysSlotInfo, "physslotinfo.bin", slots);
    WriteMapping({17, 17, 5, 17, 5, 17});

    // A time stamp without a date text, and a broken image: one line.
    ClearConsole();
    // kLate has no image record and gives no error line; the one expected below belongs to
    // kBadImage.
    EXPECT_EQ(Detail(Probe(kLate, NODETYPE_RADIO_PROBE, 3)),
              "Temp1;  1;;;;;;;Falscher Wert:-1;0 sec (0 min,0 sec);0 sec (0 min,0 sec);3;\n");
    EXPECT_EQ(Detail(Probe(kBadImage, NODETYPE_RADIO_PROBE, 3)),
              ";;;;;;;;Mon Dec 31 22:00:00 1979;0 sec (0 min,0 sec);0 sec (0 min,0 sec);3;\n");
    EXPECT_EQ(ConsoleText(),
              "PrintProbeDetail:SN 3000005 Physslotindex 0\n"
              "Error: IDReadData(RW_FILE) from 3000004, EEPMEASSETID HRESULT 2147680279\n");
}

TEST_F(ProbeDetailTest, ChannelNamesInBothLayouts)
{
    char sz[SLOTNAME_SIZE];
    auto name = [&](DWORD id) {
        // With no zero byte in the buffer beforehand, a call that leaves it alone or writes no
        // terminator is noticed.
        std::memset(sz, 'x', sizeof sz);
        GetChannelName(*m_run, id, sz);
        return std::string(sz);
    };

    // Without logslotinfo.bin every name is empty.
    EXPECT_EQ(name(0), "");
    m_run->byBaseVersion = 2;
    EXPECT_EQ(name(0), "");

    // Version 2: the first record with the ID, wherever it lies.
    WriteRecords(m_run->pfLogSlotInfo, "logslotinfo.bin",
                 std::vector<LOGICALSLOTINFO2>{
                     Logical2(3, u"Three"), Logical2(17, u"Seventeen"), Logical2(17, u"Later"),
                     Logical2(18, u"K\u00fchl"), Logical2(19, u"ab\u20acc"),
                     Logical2(20, u"ABCDEFGHIJKLMNOPQRSTU")}); // fills all 21 units
    EXPECT_EQ(name(17), "Seventeen");
    // Characters come out as single Latin-1 bytes, so U+00FC is FC. U+20AC does not fit in a byte,
    // and the name checked next ends before it.
    EXPECT_EQ(name(18), "K\xFChl");
    EXPECT_EQ(name(19), "ab");
    // The source field has no closing zero here, so sz needs room for 21 characters and a
    // terminator.
    EXPECT_EQ(name(20), "ABCDEFGHIJKLMNOPQRSTU");
    EXPECT_EQ(name(99), "");

    // Any other version: the record at the ID's index; none past the end.
    m_run->byBaseVersion = 1;
    std::vector<LOGICALSLOTINFO> v1;
    for (int i = 0; i < 18; ++i)
        v1.push_back(Logical(i == 17 ? u"Slot17" : u"Other"));
    WriteRecords(m_run->pfLogSlotInfo, "logslotinfo.bin", v1);
    EXPECT_EQ(name(17), "Slot17");
    // 18 records give the indexes 0 to 17, so 18 is the first one past the end.
    EXPECT_EQ(name(18), "");
    EXPECT_EQ(name(0xFFFFFFF0u), "");
}

// The index with any bound gives what a plain scan gives.
TEST(KeyIndexTest, AgreesWithPlainScanForEveryBound)
{
    const fs::path dir = kvtest::MakeTempDir("kvkeyidx_");
    const std::string path = (dir / "keys.bin").string();
    constexpr std::size_t kRec = 8;
    Bytes raw;
    for (DWORD i = 0; i < 60; ++i) {
        Bytes rec(kRec, 0);
        // 7i and i leave the same remainder modulo 6, so the key comes out as i mod 5: for i = 13,
        // 91 + 2 = 93 and 93 mod 6 = 3. Keys 0 to 4 have 12 records each, and keys 5 and 6 of the
        // loop below have none.
        PutLeDword(rec.data(), (i * 7 + i / 5) % 6);
        PutLeDword(rec.data() + 4, i);
        raw.insert(raw.end(), rec.begin(), rec.end());
    }
    raw.push_back(0); // a trailing fragment is never a record
    WriteFile(path, raw);
    auto file = ExportFile::Open(path.c_str());
    ASSERT_TRUE(file);

    const std::vector<DWORD> wanted = {1, 4};
    // Caps of 2, 3 and 7 lie below the 12 records of one key, and 1000 lies above all 60. The
    // expected list does not depend on the cap.
    for (std::size_t cap : {std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1000}}) {
        for (KeyIndex::Keep keep : {KeyIndex::Keep::All, KeyIndex::Keep::First}) {
            // The wanted list has no part in the expected result either: keys other than 1 and 4
            // must still be found.
            for (const std::vector<DWORD>* pWanted :
                 {static_cast<const std::vector<DWORD>*>(nullptr), &wanted}) {
                KeyIndex index(file.get(), kRec, keep, pWanted, cap);
                for (DWORD key = 0; key < 7; ++key) {
                    std::vector<std::uint64_t> expect;
                    for (std::uint64_t i = 0; i < 60; ++i)
                        if (LeDword(raw.data() + i * kRec) == key &&
                            (keep == KeyIndex::Keep::All || expect.empty()))
                            expect.push_back(i);
                    std::vector<std::uint64_t> got;
                    index.ForEach(key, [&](std::uint64_t idx, const BYTE* p) {
                        EXPECT_EQ(LeDword(p + 4), idx);
                        got.push_back(idx);
                        return true;
                    });
                    EXPECT_EQ(got, expect) << "cap " << cap << " key " << key;
                }
            }
        }
    }
    // Closes the file before its directory is removed, since some systems refuse to delete an open
    // file. The indexes that point to it have gone out of scope by now.
    file.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
