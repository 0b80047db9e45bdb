// The system ID table: descriptors, storage rows, and the access functions
// on a flash device made of a RAM disk.
#include "idmgr_fixture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "eedefint.h"
#include "eedefpriv.h"

namespace {

using namespace eedef;

// Packed length of a descriptor, measured over a zeroed native buffer large
// enough for every record of the system.
DWORD PackedLength(const DATAPACKDESCRIPTION* pDesc)
{
    // The buffer is static and never written, so one zeroed copy serves every call. PackData reads
    // native fields at the offsets the descriptor gives, so a record reaching past 4096 bytes
    // would need both buffers enlarged.
    static std::array<BYTE, 4096> s_abyNative{};
    std::vector<BYTE> vPacked(4096);
    // The packed length is simply what PackData returns; the bytes themselves are thrown away.
    // This works because the length depends on the descriptor, not on the values in the record.
    return PackData(vPacked.data(), s_abyNative.data(), pDesc);
}

// One descriptor with its name for the failure message and the length it must pack to. The lengths
// are written out as literals, so a field added to or dropped from a descriptor shows up here.
struct DescCase
{
    const char* pszName;
    const DATAPACKDESCRIPTION* pDesc;
    DWORD dwPacked;
};

TEST(EeDefDescriptors, PackedLengthsMatchTheTable)
{
    // Nested records are listed beside the records that hold them, which lets the sums be checked
    // by hand: RoutingTableEntry packs to 5 bytes and RoutingTable, ten of them, to 50. MeasSet is
    // 22 bytes of its own fields, then TCParam with 20 and AKParam with 4, giving 46.
    const DescCase aCases[] = {
        {"EepDevIdent", g_PackEepDevIdent, 4},
        {"EepDevProdInfo", g_PackEepDevProdInfo, 12},
        {"DevSevInfo", g_PackDevSevInfo, 48},
        {"TOptions", g_PackTOptions, 16},
        {"EthernetInterfaceData", g_PackEthernetInterfaceData, 12},
        {"IPConfigData", g_PackIPConfigData, 47},
        {"TcpIpTargetAddress", g_PackTcpIpTargetAddress, 50},
        {"TimeZoneInformation", g_PackTimeZoneInformation, 172},
        {"DisplayConfig", g_PackDisplayConfig, 8},
        {"TSystemName", g_PackTSystemName, 28},
        {"AdjustData", g_PackAdjustData, 66},
        {"MeasSet", g_PackMeasSet, 46},
        {"EepCalInfo", g_PackEepCalInfo, 337},
        {"TAddUsrStgs", g_PackTAddUsrStgs, 9},
        {"EepHumAdj", g_PackEepHumAdj, 58},
        {"EepHumAdjMin", g_PackEepHumAdjMin, 36},
        {"EepSaveHumAdj", g_PackEepSaveHumAdj, 24},
        {"EepHumid", g_PackEepHumid, 70},
        {"EepHumidMin", g_PackEepHumidMin, 104},
        {"TRFClientStatus", g_PackTRFClientStatus, 2},
        {"TRouterData", g_PackTRouterData, 6},
        {"TRFBaseStatus", g_PackTRFBaseStatus, 3},
        {"TMeasInfo", g_PackTMeasInfo, 309},
        {"TBaseConf", g_PackTBaseConf, 7},
        {"GSMConfig", g_PackGSMConfig, 77},
        {"ProbeAlarmSettings", g_PackProbeAlarmSettings, 84},
        {"EthernetClientSettings", g_PackEthernetClientSettings, 8},
        {"EthernetClientDebug", g_PackEthernetClientDebug, 8},
        {"EthernetClientStatus", g_PackEthernetClientStatus, 1},
        {"AdjustOC", g_PackAdjustOC, 32},
        {"CalPassword", g_PackCalPassword, 68},
        {"AsicCommParam", g_PackAsicCommParam, 36},
        {"EepInfo", g_PackEepInfo, 6},
        {"CalActive", g_PackCalActive, 4},
        {"IntegrationParam", g_PackIntegrationParam, 28},
        {"IntegrationReset", g_PackIntegrationReset, 12},
        {"BaseFlags", g_PackBaseFlags, 4},
        {"UdpRfBridgeStgs", g_PackUdpRfBridgeStgs, 4},
        {"NodeLimits", g_PackNodeLimits, 40},
        {"TDcuConf", g_PackTDcuConf, 10},
        {"TourSettings", g_PackTourSettings, 29},
        {"MeasViewSettings", g_PackMeasViewSettings, 10},
        {"LastSystemError", g_PackLastSystemError, 8},
        {"RfPing", g_PackRfPing, 9},
        {"PrinterSettings", g_PackPrinterSettings, 252},
        {"Q320HTDesc", g_PackQ320HTDesc, 12},
        {"RoutingTableEntry", g_PackRoutingTableEntry, 5},
        {"RoutingTable", g_PackRoutingTable, 50},
        {"TiTCPTimeouts", g_PackTiTCPTimeouts, 6},
        {"TiTCPStgs", g_PackTiTCPStgs, 12},
        {"NodeFlags", g_PackNodeFlags, 4},
        {"RFServiceConf", g_PackRFServiceConf, 5},
        {"DcuAddr", g_PackDcuAddr, 1},
        {"RadioHostSN", g_PackRadioHostSN, 4},
        {"IPData", g_PackIPData, 46},
        {"SystemTime", g_PackSystemTime, 16},
        {"TCal", g_PackTCal, 8},
        {"TCParam", g_PackTCParam, 20},
        {"AKParam", g_PackAKParam, 4},
        {"TCalInfo", g_PackTCalInfo, 84},
        {"HumAdjPoint", g_PackHumAdjPoint, 10},
        {"TMeasChanInfo", g_PackTMeasChanInfo, 73},
        {"ChannelAlarmSetting", g_PackChannelAlarmSetting, 20},
        {"Precision", g_PackPrecision, 8},
    };
    // EXPECT rather than ASSERT, so one wrong descriptor does not hide the others; the name tells
    // which one failed.
    for (const DescCase& c : aCases)
        EXPECT_EQ(PackedLength(c.pDesc), c.dwPacked) << c.pszName;
}

// The packed layout of the measurement settings as the analyser reads it.
TEST(EeDefDescriptors, MeasurementSettingsPackAtTheirOffsets)
{
    // Each field gets its own repeated byte value, so a field read from a wrong offset shows a
    // value that belongs to a neighbour. The native record is 48 bytes and the packed one 46: the
    // two alignment bytes after wMaxFramesPerTrans are not stored.
    TMEASSET tSet{};
    tSet.dwMeasLogTimeSlice = 0x11111111;
    tSet.dwComTimeSlice = 0x22222222;
    tSet.dwMeasLogStartTime = 0x33333333;
    tSet.dwComSyncSlice = 0x44444444;
    tSet.wMaxFramesPerTrans = 0x5555;
    tSet.dwComRetrySlice = 0x66666666;
    tSet.tTcParam.byTcType[3] = 0x77;
    tSet.tTcParam.fSurfaceFactor[0] = 1.0f;
    tSet.tAKParam.byUIMode = 0x88;
    tSet.tAKParam.byMUFPower = 0x99;
    std::array<BYTE, 64> abyPacked{};
    // ASSERT, because the offsets below mean nothing if the length is already wrong.
    ASSERT_EQ(PackData(abyPacked.data(), reinterpret_cast<const BYTE*>(&tSet), g_PackMeasSet), 46u);
    EXPECT_EQ(LeDword(&abyPacked[12]), 0x44444444u);
    // The four DWORDs before it fill bytes 0 to 15. The WORD takes 16 and 17, and dwComRetrySlice
    // follows at 18 without a gap, although it is aligned to 20 in the native record.
    EXPECT_EQ(LeWord(&abyPacked[16]), 0x5555);
    EXPECT_EQ(LeDword(&abyPacked[18]), 0x66666666u);
    // byTcType starts at 22, behind the DWORD at 18, so its element 3 is at 25 and the first
    // surface factor at 26.
    EXPECT_EQ(abyPacked[25], 0x77);
    EXPECT_EQ(LeFloat(&abyPacked[26]), 1.0f);
    // The surface factors take 26 to 41, which puts the four bytes of tAKParam at 42 to 45, the
    // end of the packed record.
    EXPECT_EQ(abyPacked[42], 0x88);
    EXPECT_EQ(abyPacked[45], 0x99);
}

// What one row of the system table must hold. wNative is the size of the record in memory and
// dwPacked the size in storage; they differ where the native record has alignment bytes that the
// descriptor leaves out.
struct RowCase
{
    WORD wId;
    BYTE byStorage;
    WORD wNative;
    const DATAPACKDESCRIPTION* pDesc;
    DWORD dwPacked;
};

// The order is that of mg_IdStgInfo, since the table test compares by index; a row added to one
// must be added at the same place in the other. The same list feeds the round trip test, so a new
// row is also written and read back. Example: 24617 has ten native entries of 8 bytes, 80 in all,
// stored as ten of 5, or 50.
const RowCase kRows[] = {
    {2, 0, 4, g_PackEepDevIdent, 4},
    {3, 0, 12, g_PackEepDevProdInfo, 12},
    {24582, 0, 48, g_PackDevSevInfo, 48},
    {8194, 0, 16, g_PackTOptions, 16},
    {8195, 0, 12, g_PackEthernetInterfaceData, 12},
    {24580, 2, 52, g_PackIPConfigData, 47},
    {24581, 2, 56, g_PackTcpIpTargetAddress, 50},
    {24587, 1, 172, g_PackTimeZoneInformation, 172},
    {24583, 1, 8, g_PackDisplayConfig, 8},
    {24584, 1, 28, g_PackTSystemName, 28},
    {8193, 0, 68, g_PackAdjustData, 66},
    {24588, 1, 48, g_PackMeasSet, 46},
    {16406, 2, 356, g_PackEepCalInfo, 337},
    {24586, 1, 10, g_PackTAddUsrStgs, 9},
    {24589, 1, 2, g_PackTRFClientStatus, 2},
    {24590, 1, 8, g_PackTRouterData, 6},
    {24593, 1, 3, g_PackTRFBaseStatus, 3},
    {8207, 0, 324, g_PackTMeasInfo, 309},
    {24592, 1, 8, g_PackTBaseConf, 7},
    {24594, 1, 77, g_PackGSMConfig, 77},
    {24595, 1, 84, g_PackProbeAlarmSettings, 84},
    {24605, 1, 84, g_PackProbeAlarmSettings, 84},
    {24623, 1, 84, g_PackProbeAlarmSettings, 84},
    {24596, 1, 8, g_PackEthernetClientSettings, 8},
    {24597, 2, 8, g_PackEthernetClientDebug, 8},
    {24598, 2, 1, g_PackEthernetClientStatus, 1},
    {8215, 0, 32, g_PackAdjustOC, 32},
    {24600, 2, 68, g_PackCalPassword, 68},
    {24601, 2, 36, g_PackAsicCommParam, 36},
    {24602, 2, 4, g_PackCalActive, 4},
    {24603, 2, 28, g_PackIntegrationParam, 28},
    {24604, 1, 12, g_PackIntegrationReset, 12},
    {24606, 1, 4, g_PackBaseFlags, 4},
    {24607, 1, 4, g_PackUdpRfBridgeStgs, 4},
    {8224, 0, 40, g_PackNodeLimits, 40},
    {24609, 1, 40, g_PackNodeLimits, 40},
    {24610, 2, 10, g_PackTDcuConf, 10},
    {24611, 2, 32, g_PackTourSettings, 29},
    {24612, 2, 12, g_PackMeasViewSettings, 10},
    {24613, 2, 8, g_PackLastSystemError, 8},
    {8230, 2, 12, g_PackRfPing, 9},
    {24615, 1, 252, g_PackPrinterSettings, 252},
    {24616, 2, 12, g_PackQ320HTDesc, 12},
    {24617, 1, 80, g_PackRoutingTable, 50},
    {24618, 1, 12, g_PackTiTCPStgs, 12},
    {24619, 1, 4, g_PackNodeFlags, 4},
    {24620, 2, 8, g_PackRFServiceConf, 5},
    {24621, 1, 1, g_PackDcuAddr, 1},
    {24622, 1, 4, g_PackRadioHostSN, 4},
};

TEST(EeDefTable, RowsInOrderThenARowOfZeros)
{
    // Stops the build when the list and the system's count differ; the loop below indexes both
    // tables with the same i and would otherwise run past the shorter one.
    static_assert(sizeof kRows / sizeof kRows[0] == DAS_NUM_SYSTEM_IDS);
    for (DWORD i = 0; i < DAS_NUM_SYSTEM_IDS; ++i) {
        const RowCase& c = kRows[i];
        const IDSTGINFO& r = mg_IdStgInfo[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ", ID " << c.wId);
        EXPECT_EQ(r.wId, c.wId);
        EXPECT_EQ(r.byStorage, c.byStorage);
        EXPECT_EQ(r.wLength, c.wNative);
        EXPECT_EQ(r.pPackDesc, c.pDesc);
        EXPECT_EQ(PackedLength(r.pPackDesc), c.dwPacked);
        // Comparing addresses, not contents, shows that the lookup gives the table's own row and
        // that no other row answers for the same ID.
        EXPECT_EQ(GetIdsStgInfo(c.wId), &r);
    }
    // The table has one row more than DAS_NUM_SYSTEM_IDS. This closing row has ID 0 and no
    // descriptor, so it must not be handed out as a match.
    const IDSTGINFO& tEnd = mg_IdStgInfo[DAS_NUM_SYSTEM_IDS];
    EXPECT_EQ(tEnd.wId, 0);
    EXPECT_EQ(tEnd.wLength, 0);
    EXPECT_EQ(tEnd.pPackDesc, nullptr);
    // 0 is the ID of the closing row and must still not be found. 24614 falls in the gap between
    // 24613 and 24615; it is 8230 with bit 14 set, so the lookup has to compare the whole ID.
    for (WORD wId : {WORD{0}, WORD{1}, WORD{24614}, WORD{0xFFFF}})
        EXPECT_EQ(GetIdsStgInfo(wId), nullptr) << wId;
    // The routing table again, this time through the named constants, which ties the ID, the area
    // and ROUTINGTABLE_STORED_SIZE to the literal row above.
    const IDSTGINFO* pRouting = GetIdsStgInfo(EEPROUTINGTABLEID);
    ASSERT_NE(pRouting, nullptr);
    EXPECT_EQ(pRouting->byStorage, DAS_STG_CONF);
    EXPECT_EQ(pRouting->wLength, 80);
    EXPECT_EQ(pRouting->pPackDesc, g_PackRoutingTable);
    EXPECT_EQ(PackedLength(g_PackRoutingTable), ROUTINGTABLE_STORED_SIZE);
}

// Only the three IDs the analyser decodes have names in the system's texts;
// the warnings and the inspector show them.
TEST(EeDefIds, NamesOfTheDecodedIds)
{
    EXPECT_STREQ(GetIdName(EEPMEASSETID), "EEPMEASSETID");
    EXPECT_STREQ(GetIdName(EEPRFBASESTATUSID), "EEPRFBASESTATUSID");
    EXPECT_STREQ(GetIdName(EEPROUTINGTABLEID), "EEPROUTINGTABLEID");
    // Being in the system table is not enough for a name: the calibration password and the system
    // name have rows, yet the result is null. Callers must test for it before printing.
    for (WORD wId : {WORD{0}, WORD{1}, EEPCALPASSWORDID, EEPSYSTEMNAMEID, WORD{0xFFFF}})
        EXPECT_EQ(GetIdName(wId), nullptr) << wId;
}

// The stored bytes of a record expand into its native record by the row's
// descriptor; a record type of another size than the row stays zeroed.
TEST(EeDefIds, ExpandStoredUsesTheRowsDescriptor)
{
    // Byte i holds i + 1, so each stored byte names its own position and a shifted field is seen
    // at once.
    std::array<BYTE, 46> abyStored{};
    for (std::size_t i = 0; i < abyStored.size(); ++i)
        abyStored[i] = static_cast<BYTE>(i + 1);
    const auto tSet = DAS_ExpandStored<TMEASSET>(EEPMEASSETID, abyStored.data());
    EXPECT_EQ(tSet.dwMeasLogTimeSlice, LeDword(abyStored.data()));
    EXPECT_EQ(tSet.wMaxFramesPerTrans, LeWord(abyStored.data() + 16));
    EXPECT_EQ(tSet.dwComRetrySlice, LeDword(abyStored.data() + 18)); // after the unstored fill
    // The last packed byte, at offset 45, holds 46; reaching it correctly shows that all fields
    // before it were consumed at their packed widths.
    EXPECT_EQ(tSet.tAKParam.byMUFPower, 46);

    // RFBASESTATUS is 3 bytes and the row for EEPMEASSETID says 48. Expanding by that row would
    // write far past the small record, so the size has to be compared first.
    const auto tRf = DAS_ExpandStored<RFBASESTATUS>(EEPMEASSETID, abyStored.data());
    // The bytes are unsigned and added as int, so the sum is 0 only when all three are 0.
    EXPECT_EQ(tRf.bValid + tRf.byRFChannel + tRf.byNetId, 0);
}

// A flash device of the three areas on a RAM disk, each area formatted.
class FlashTest : public IdMgrTest
{
  protected:
    // The private area lies last, so its end is the end of the device.
    static constexpr DWORD kFlashSize = DAS_PRIVATE_START + DAS_PRIVATE_SIZE;

    // The disk has to be loaded before Format, which opens it by name. Tests read and damage
    // vFlash directly and see what the ID manager wrote, so the vector must keep its size and
    // storage while the disk is loaded.
    void SetUp() override
    {
        IdMgrTest::SetUp();
        LoadDisk(DAS_FLASH_NAME, vFlash);
        Format(DAS_INFO_START, DAS_INFO_SIZE);
        Format(DAS_CONF_START, DAS_CONF_SIZE);
        Format(DAS_PRIVATE_START, DAS_PRIVATE_SIZE);
    }
    // Writes a fresh area description at dwStart; the area then holds only ID 1 and the end
    // marker, 24 bytes in all. Blocks from an earlier use are no longer reachable, which lets a
    // test format the same area again with another size.
    void Format(DWORD dwStart, DWORD dwSize)
    {
        PIDFILE pFile = nullptr;
        const HRESULT hr = IDCreate(DAS_FLASH_NAME, &pFile, dwStart);
        // S_FALSE is what an area without a recognised image gives; the handle is still open then
        // and is needed for the formatting. S_OK comes when the area was formatted before.
        ASSERT_TRUE(hr == S_OK || hr == S_FALSE);
        const EEPINFO tInfo = {dwSize, 0, 0};
        EXPECT_EQ(IDSetDeviceDefault(pFile, &tInfo), S_OK);
        EXPECT_EQ(IDClose(pFile), S_OK);
    }

    // Filled with a value that is neither erased flash nor zero, so the areas start out
    // unrecognised.
    std::vector<BYTE> vFlash = std::vector<BYTE>(kFlashSize, 0xA5);
};

// Translates the storage number of a table row to the area's first byte; a value other than
// DAS_STG_INFO and DAS_STG_CONF ends up at the private area.
DWORD AreaStart(BYTE byStorage)
{
    return byStorage == DAS_STG_INFO   ? DAS_INFO_START
           : byStorage == DAS_STG_CONF ? DAS_CONF_START
                                       : DAS_PRIVATE_START;
}

// Each row runs on a newly formatted flash, so the ID under test is the first block after the
// area's description.
class FlashRoundTripTest : public FlashTest, public ::testing::WithParamInterface<RowCase>
{
};

// Every system ID written from a native record comes back as that record:
// the described bytes equal, the alignment gaps untouched; and it is stored,
// packed, in its own area.
TEST_P(FlashRoundTripTest, NativeRecordComesBack)
{
    // The seed is the low byte of the ID, which makes the pattern differ from one ID to the next.
    const RowCase& c = GetParam();
    const std::vector<BYTE> vNative = Pattern(c.wNative, static_cast<BYTE>(c.wId));
    // The protected write is used for every row because IDs without bit 14 refuse the normal one,
    // while IDs with that bit accept both. The length passed is the native one; packing happens
    // inside.
    ASSERT_EQ(DAS_IDWriteProtectedData(c.wId, c.wNative, vNative.data()), S_OK);

    const DWORD dwArea = AreaStart(c.byStorage);
    // A formatted area has 6 bytes of detection, a 6-byte header and 6 bytes of data for ID 1, so
    // the next header starts at 18. In a header the ID is at 2 and the length at 4, hence 20 and
    // 22, with the data from 24.
    EXPECT_EQ(LeWord(&vFlash[dwArea + 20]), c.wId) << "not the first block of its area";
    EXPECT_EQ(LeWord(&vFlash[dwArea + 22]), c.dwPacked);

    // The bytes the descriptor describes.
    std::vector<BYTE> vMask(c.wNative, 0);
    // Expanding bytes of 0xFF into a zeroed record marks exactly the native bytes the descriptor
    // writes. For 24588 that gives 46 marked bytes out of 48.
    const std::vector<BYTE> vOnes(c.dwPacked, 0xFF);
    ASSERT_EQ(ExpandData(vMask.data(), vOnes.data(), c.pDesc), c.dwPacked);

    // Filled with 0xCC so that an alignment byte written by the read, even with 0, is noticed.
    std::vector<BYTE> vBack(c.wNative, 0xCC);
    ASSERT_EQ(DAS_IDReadData(c.wId, vBack.data()), S_OK);
    // Counts marked native bytes. If two fields shared a native byte the count would fall below
    // the packed length, even though both reads of that byte looked right.
    DWORD dwDescribed = 0;
    for (std::size_t i = 0; i < vBack.size(); ++i) {
        if (vMask[i] != 0) {
            ++dwDescribed;
            EXPECT_EQ(vBack[i], vNative[i]) << "byte " << i;
        } else {
            EXPECT_EQ(vBack[i], 0xCC) << "gap byte " << i << " was written";
        }
    }
    // Native fields do not overlap: every packed byte has its own place.
    EXPECT_EQ(dwDescribed, c.dwPacked);

    // A second write keeps the block in place.
    const std::vector<BYTE> vOther = Pattern(c.wNative, static_cast<BYTE>(c.wId + 1));
    // The seed is one higher than before, so data left over from the first write cannot pass for
    // the second.
    ASSERT_EQ(DAS_IDWriteProtectedData(c.wId, c.wNative, vOther.data()), S_OK);
    ASSERT_EQ(DAS_IDReadData(c.wId, vBack.data()), S_OK);
    for (std::size_t i = 0; i < vBack.size(); ++i) {
        if (vMask[i] != 0) {
            EXPECT_EQ(vBack[i], vOther[i]) << "byte " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SystemIds, FlashRoundTripTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RowCase>& i) {
                             // The test framework wants unique names of letters, digits and
                             // underscores; the ID alone is unique, as no two rows share one.
                             return "id" + std::to_string(i.param.wId);
                         });

TEST_F(FlashTest, NormalWriteOfAProtectedIdIsRefused)
{
    const EEPDEVIDENT tIdent = {0x12345678};
    const BYTE* pby = reinterpret_cast<const BYTE*>(&tIdent);
    EXPECT_EQ(DAS_IDWriteData(2, 4, pby), E_ACCESSDENIED);
    EEPDEVIDENT tBack = {0};
    // E_PENDING means the area has no block with this ID, so the refused write stored nothing.
    EXPECT_EQ(DAS_IDReadData(2, reinterpret_cast<BYTE*>(&tBack)), E_PENDING);
    EXPECT_EQ(DAS_IDWriteProtectedData(2, 4, pby), S_OK);
    EXPECT_EQ(DAS_IDReadData(2, reinterpret_cast<BYTE*>(&tBack)), S_OK);
    EXPECT_EQ(tBack.dwDevIdent, 0x12345678u);
    // IDs with bit 14 take the normal write.
    const RFBASESTATUS tRf = {1, 17, 3};
    // The record is three single bytes with bValid first, so the address of bValid serves as the
    // start of the whole record.
    EXPECT_EQ(DAS_IDWriteData(EEPRFBASESTATUSID, 3, &tRf.bValid), S_OK);
}

TEST_F(FlashTest, ArgumentChecksInOrder)
{
    BYTE aby[400] = {};
    // Both arguments are wrong here: the pointer is null and ID 1 has no row. The result shows
    // that the pointer is tested first; the next line, with a valid pointer, reaches the ID test.
    EXPECT_EQ(DAS_IDReadData(1, nullptr), E_POINTER);
    EXPECT_EQ(DAS_IDReadData(1, aby), E_INVALIDARG);
    EXPECT_EQ(DAS_IDReadData(24614, aby), E_INVALIDARG);
    EXPECT_EQ(DAS_IDWriteData(24614, 4, nullptr), E_POINTER);
    EXPECT_EQ(DAS_IDWriteData(24614, 4, aby), E_INVALIDARG);
    EXPECT_EQ(DAS_IDWriteProtectedData(24614, 4, aby), E_INVALIDARG);
    // The ID is known, so the refusal comes from the length alone.
    EXPECT_EQ(DAS_IDWriteData(EEPMEASSETID, 0, aby), E_INVALIDARG);
    PIDFILE pFile = reinterpret_cast<PIDFILE>(aby);
    // The areas are numbered 0 to 2; a number outside gives a code of its own, distinct from an
    // unknown ID.
    EXPECT_EQ(SystemIDCreate(3, &pFile), E_UNEXPECTED);
    EXPECT_EQ(SystemIDCreate(DAS_STG_CONF, nullptr), E_POINTER);
}

TEST_F(FlashTest, AreaWithoutImageGivesFailAndLeavesNothingOpen)
{
    // Clears only the configuration area, which runs up to the start of the private one, so the
    // other two keep their images.
    std::fill(vFlash.begin() + DAS_CONF_START, vFlash.begin() + DAS_PRIVATE_START, 0);
    // Starts as a non-null value so that the null seen below must have been written by the failing
    // call.
    PIDFILE pFile = reinterpret_cast<PIDFILE>(this);
    EXPECT_EQ(SystemIDCreate(DAS_STG_CONF, &pFile), E_FAIL);
    EXPECT_EQ(pFile, nullptr);
    // An unrecognised area still yields an open handle inside the call; the empty list shows it
    // was closed again before returning E_FAIL.
    EXPECT_EQ(sgl_llist_count(g_pidmgrFileList), 0u);
    TMEASSET tSet{};
    EXPECT_EQ(DAS_IDReadData(EEPMEASSETID, reinterpret_cast<BYTE*>(&tSet)), E_FAIL);
    EXPECT_EQ(DAS_IDWriteData(EEPMEASSETID, sizeof tSet, reinterpret_cast<BYTE*>(&tSet)), E_FAIL);
    // The other areas still work.
    const RFPING tPing = {1, 2, 3};
    EXPECT_EQ(DAS_IDWriteProtectedData(8230, 12, reinterpret_cast<const BYTE*>(&tPing)), S_OK);
}

// Uses the base fixture, which loads no flash disk. ID 2 has a row and the pointer is valid, so
// E_INVALIDARG can only come from opening the device here, though an unknown ID gives the same
// code.
TEST_F(IdMgrTest, WithoutFlashDeviceTheOpenFails)
{
    BYTE aby[4] = {};
    EXPECT_EQ(DAS_IDReadData(2, aby), E_INVALIDARG);
    EXPECT_EQ(DAS_ReadInfoConfStream(0, 4, aby), E_INVALIDARG);
    EXPECT_EQ(DAS_CheckAndResizePrivateBlock(), E_INVALIDARG);
}

// A stored block longer than the ID's native record is refused, the record
// untouched.
TEST_F(FlashTest, StoredBlockLongerThanTheNativeRecordIsRefused)
{
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open(DAS_FLASH_NAME, &pFile, DAS_CONF_START), S_OK);
    const std::vector<BYTE> vLong = Pattern(60, 1);
    // Written through the ID manager itself, which knows nothing of the table's lengths;
    // DAS_IDWriteData would not let 60 bytes through for a 3-byte record.
    ASSERT_EQ(IDWriteData(pFile, EEPRFBASESTATUSID, 60, vLong.data(), nullptr), S_OK);
    RFBASESTATUS tRf = {9, 9, 9};
    // The caller's buffer holds only 3 bytes, so the stored length has to be checked before
    // anything is copied.
    EXPECT_EQ(DAS_IDReadData(EEPRFBASESTATUSID, &tRf.bValid), E_FAIL);
    EXPECT_EQ(tRf.byNetId, 9);
}

// A block whose CRC fails is still expanded into the native record, so that
// a service tool sees what it holds; the result says STG_E_CRCERROR. The
// bounded read the analyser uses leaves its record alone.
TEST_F(FlashTest, DamagedBlockIsExpandedAndReportedAsCrcError)
{
    TROUTINGTABLE tTable{};
    for (int k = 0; k < 10; ++k)
        tTable.atEntries[k] = {2000u + static_cast<DWORD>(k), static_cast<BYTE>(k)};
    ASSERT_EQ(
        DAS_IDWriteData(EEPROUTINGTABLEID, sizeof tTable, reinterpret_cast<const BYTE*>(&tTable)),
        S_OK);
    // Entry 3's serial number is stored at 15..18 of the packed table.
    vFlash[DAS_CONF_START + 24 + 15] ^= 0x80;

    TROUTINGTABLE tBack;
    // The alignment bytes get a known value, which memset reaches and a member-wise assignment
    // need not.
    std::memset(&tBack, 0xCC, sizeof tBack);
    EXPECT_EQ(DAS_IDReadData(EEPROUTINGTABLEID, reinterpret_cast<BYTE*>(&tBack)), STG_E_CRCERROR);
    for (int k = 0; k < 10; ++k) {
        // The flipped bit is in the low byte of the serial number: 2003 is 0x7D3 and becomes
        // 0x753, or 1875. All other entries must come through as written.
        EXPECT_EQ(tBack.atEntries[k].dwNodeSeNumb, k == 3 ? 2003u ^ 0x80u : 2000u + k) << k;
        EXPECT_EQ(tBack.atEntries[k].byHopCount, k) << k;
    }
    // Entry 0 has its serial number at 0 to 3 and the hop count at 4, so byte 5 is the first of
    // its three alignment bytes.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&tBack)[5], 0xCC) << "padding of entry 0 written";

    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open(DAS_FLASH_NAME, &pFile, DAS_CONF_START), S_OK);
    std::array<BYTE, 50> abyRaw;
    abyRaw.fill(0xCC);
    EXPECT_EQ(IDReadDataBounded(pFile, EEPROUTINGTABLEID, abyRaw.data(), 50, nullptr),
              STG_E_CRCERROR);
    EXPECT_TRUE(std::all_of(abyRaw.begin(), abyRaw.end(), [](BYTE b) { return b == 0xCC; }));

    // Any other failure leaves the native record as it was.
    TMEASSET tSet;
    std::memset(&tSet, 0xCC, sizeof tSet);
    // This ID was never stored, so there is no data to expand and the read ends with E_PENDING.
    EXPECT_EQ(DAS_IDReadData(EEPMEASSETID, reinterpret_cast<BYTE*>(&tSet)), E_PENDING);
    const BYTE* pbySet = reinterpret_cast<const BYTE*>(&tSet);
    EXPECT_TRUE(std::all_of(pbySet, pbySet + sizeof tSet, [](BYTE b) { return b == 0xCC; }));
}

TEST_F(FlashTest, StoredBlockShorterThanThePackedFormLeavesTheOtherFields)
{
    // A routing table stored with only its first entry (5 bytes): the entry
    // is read, the nine entries not stored keep what the caller put there.
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open(DAS_FLASH_NAME, &pFile, DAS_CONF_START), S_OK);
    // The serial number 0x12345678 with its low byte first, then a hop count of 3.
    const std::vector<BYTE> vFirst = {0x78, 0x56, 0x34, 0x12, 3};
    // Stored through the ID manager because the system layer would pack and write the full 50
    // bytes.
    ASSERT_EQ(IDWriteData(pFile, EEPROUTINGTABLEID, 5, vFirst.data(), nullptr), S_OK);
    TROUTINGTABLE tTable;
    // Values that a zeroing read would destroy, so it is visible that expansion stops where the
    // stored bytes end.
    for (auto& tEntry : tTable.atEntries)
        tEntry = {0xCAFEF00Du, 0x77};
    ASSERT_EQ(DAS_IDReadData(EEPROUTINGTABLEID, reinterpret_cast<BYTE*>(&tTable)), S_OK);
    EXPECT_EQ(tTable.atEntries[0].dwNodeSeNumb, 0x12345678u);
    EXPECT_EQ(tTable.atEntries[0].byHopCount, 3);
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(tTable.atEntries[i].dwNodeSeNumb, 0xCAFEF00Du) << "entry " << i;
        EXPECT_EQ(tTable.atEntries[i].byHopCount, 0x77) << "entry " << i;
    }
}

TEST_F(FlashTest, ConfigurationStreamsAndTheirBounds)
{
    std::vector<BYTE> vBuf(600, 0);
    // Offsets count from the start of the information area, and the stream runs on into the
    // configuration area: 1000 + 536 = 1536 is exactly its end. The read therefore crosses the
    // border at 1024.
    EXPECT_EQ(DAS_ReadInfoConfStream(1000, 536, vBuf.data()), S_OK);
    EXPECT_TRUE(std::equal(vBuf.begin(), vBuf.begin() + 536, vFlash.begin() + 1000));
    // One byte more would reach into the private area, which this stream does not give out.
    EXPECT_EQ(DAS_ReadInfoConfStream(1000, 537, vBuf.data()), E_INVALIDARG);
    EXPECT_EQ(DAS_ReadInfoConfStream(65535, 65535, vBuf.data()), E_INVALIDARG);
    EXPECT_EQ(DAS_ReadInfoConfStream(0, 4, nullptr), E_POINTER);

    const std::vector<BYTE> vConf = Pattern(512, 3);
    // A copy of the whole device, so that the bytes on both sides of the write can be compared
    // afterwards.
    const std::vector<BYTE> vBefore = vFlash;
    // Here the offset counts from the configuration area, unlike in the read: offset 0 is device
    // byte 1024, and 512 bytes fill the area completely. Its description and ID blocks are
    // overwritten as plain bytes.
    EXPECT_EQ(DAS_WriteConfStream(0, 512, vConf.data()), S_OK);
    EXPECT_TRUE(std::equal(vConf.begin(), vConf.end(), vFlash.begin() + 1024));
    EXPECT_TRUE(std::equal(vBefore.begin(), vBefore.begin() + 1024, vFlash.begin()));
    EXPECT_TRUE(std::equal(vBefore.begin() + 1536, vBefore.end(), vFlash.begin() + 1536));
    // 1 + 512 passes the end by one byte; the check has to take offset and length together, as
    // each alone is within range.
    EXPECT_EQ(DAS_WriteConfStream(1, 512, vConf.data()), E_INVALIDARG);
    EXPECT_EQ(DAS_WriteConfStream(0, 4, nullptr), E_POINTER);
    // The last two bytes of the area: 1024 + 510 + 1 = 1535, which receives the second byte of the
    // data.
    EXPECT_EQ(DAS_WriteConfStream(510, 2, vConf.data()), S_OK);
    EXPECT_EQ(vFlash[1535], vConf[1]);
}

// The routing table of a router, written natively, is read back raw as the
// analyser's 50-byte table: entry k at 5k, serial number then hop count.
TEST_F(FlashTest, RoutingTableIsStoredInFiveByteEntries)
{
    TROUTINGTABLE tTable{};
    for (int k = 0; k < 10; ++k) {
        tTable.atEntries[k].dwNodeSeNumb = 1000000u + static_cast<DWORD>(k);
        tTable.atEntries[k].byHopCount = static_cast<BYTE>(k + 1);
    }
    ASSERT_EQ(
        DAS_IDWriteData(EEPROUTINGTABLEID, sizeof tTable, reinterpret_cast<const BYTE*>(&tTable)),
        S_OK);
    std::array<BYTE, 50> abyRaw{};
    // Reads the stored bytes without unpacking. The table is the first block after the
    // description, so its data starts 24 bytes into the area.
    ASSERT_EQ(DAS_ReadInfoConfStream(DAS_CONF_START + 24, 50, abyRaw.data()), S_OK);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(LeDword(&abyRaw[5 * k]), 1000000u + static_cast<DWORD>(k));
        EXPECT_EQ(abyRaw[5 * k + 4], k + 1);
    }
    // The configuration block alone, as a node's export holds it, reads the
    // same with the bounded read the analyser uses.
    std::vector<BYTE> vBlock(vFlash.begin() + DAS_CONF_START, vFlash.begin() + DAS_PRIVATE_START);
    // The copy starts at byte 0 of its own disk instead of 1024, so it can be read only because
    // nothing in the block depends on its position on the device.
    LoadDisk("RO_FILE", vBlock);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RO_FILE", &pFile), S_OK);
    std::array<BYTE, 50> abyRead{};
    EXPECT_EQ(IDReadDataBounded(pFile, EEPROUTINGTABLEID, abyRead.data(), 50, nullptr), S_OK);
    EXPECT_EQ(abyRead, abyRaw);
}

TEST_F(FlashTest, PrivateAreaIsEnlargedOnce)
{
    // A private area's size before the call, the expected result and the size that must be
    // recorded afterwards.
    struct Case
    {
        DWORD dwSize;
        HRESULT hr;
        DWORD dwAfter;
    };
    // The limit is 512: sizes up to it are raised to 1024, while 513 is left as it is and not
    // rounded up. The 1024 case stands for an area already enlarged, so repeating the call changes
    // nothing.
    for (const Case& c : {Case{512, S_OK, 1024}, Case{100, S_OK, 1024}, Case{513, S_FALSE, 513},
                          Case{1024, S_FALSE, 1024}}) {
        SCOPED_TRACE(testing::Message() << "private area of " << c.dwSize);
        Format(DAS_PRIVATE_START, c.dwSize);
        const std::vector<BYTE> vBefore = vFlash;
        EXPECT_EQ(DAS_CheckAndResizePrivateBlock(), c.hr);
        // The size is the first field of ID 1's data, which begins after 6 bytes of detection and
        // the 6-byte header, at 12.
        EXPECT_EQ(LeDword(&vFlash[DAS_PRIVATE_START + 12]), c.dwAfter);
        if (c.hr == S_FALSE) {
            // S_FALSE promises that nothing was written, so the whole device is compared, not just
            // the size.
            EXPECT_EQ(vFlash, vBefore);
        }
        PIDFILE pFile = nullptr;
        ASSERT_EQ(SystemIDCreate(DAS_STG_PRIVATE, &pFile), S_OK);
        // A new handle takes its end from the recorded size, so the gained room is usable: with
        // 1024 the end is 1536 + 1024 = 2560, the end of the device.
        EXPECT_EQ(pFile->dwEepEnd, DAS_PRIVATE_START + c.dwAfter);
        EXPECT_EQ(IDClose(pFile), S_OK);
    }
    // Without a recognised image there is no size to judge, so the call reports E_FAIL and does
    // not format the area.
    std::fill(vFlash.begin() + DAS_PRIVATE_START, vFlash.end(), 0);
    EXPECT_EQ(DAS_CheckAndResizePrivateBlock(), E_FAIL);
}

} // namespace
