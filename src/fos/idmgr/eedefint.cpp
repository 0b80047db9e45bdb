// System ID table: descriptors of every system ID, the storage table, and
// the access functions on the flash device.
#include "eedefint.h"
#include "eedefpriv.h"

#include <algorithm>
#include <cstddef>

#include "iomgr.h"
#include "tmalloc.h"

using namespace eedef;

namespace {

// Descriptor elements, in the notation of the system's tables: B, W, D a
// field of 8, 16, 32 bits at a native offset; S a nested structure (its
// descriptor follows); Arr the head of a fixed array, followed by the
// stride, the offset of element 0 and, for structures, the descriptor.
constexpr DATAPACKDESCRIPTION B(std::size_t n)
{
    // The offset goes into the upper 16 bits of the element, so it must stay below 65536: B(5)
    // gives 0x00050001. A larger offset would be cut by the cast without notice.
    return DPField(DP_BYTE, static_cast<WORD>(n));
}
constexpr DATAPACKDESCRIPTION W(std::size_t n)
{
    return DPField(DP_WORD, static_cast<WORD>(n));
}
// The four bytes are copied without being interpreted, so D also serves signed members such as
// lBias.
constexpr DATAPACKDESCRIPTION D(std::size_t n)
{
    return DPField(DP_DWORD, static_cast<WORD>(n));
}
// Walk takes the element after this one as the reference and steps over both. If the DPRef were
// left out, the next field's element, whose pDesc is null, would be taken as the reference, and
// neither the structure nor that field would be transferred.
constexpr DATAPACKDESCRIPTION S(std::size_t n)
{
    return DPField(DP_STRUCT, static_cast<WORD>(n));
}
// Arr(DP_BYTE, 26) gives 0x001A01FC: count 26, element type 0x01, type 0xFC. Walk then steps over
// three elements, or four when the element type is DP_STRUCT, so the N and DPRef elements behind
// the head must match that number exactly.
constexpr DATAPACKDESCRIPTION Arr(BYTE byElemType, WORD wCount)
{
    return DPEntry(DP_ARRAY, byElemType, wCount);
}
// A plain number without a type code, understood only through its place behind an Arr head. Out of
// place it would be taken as an entry: N(0) would end the descriptor, and N(4) would act as a
// byte-exchanged word at offset 0.
constexpr DATAPACKDESCRIPTION N(std::size_t n)
{
    return DPWord(static_cast<DWORD>(n));
}

} // namespace

// Native sizes of the table; a change of a record shows here first.
static_assert(sizeof(EEPDEVIDENT) == 4 && sizeof(EEPDEVPRODINFO) == 12);
static_assert(sizeof(DEVSEVINFO) == 48 && sizeof(TOPTIONS) == 16);
static_assert(sizeof(ETHERNETINTERFACEDATA) == 12 && sizeof(IPDATA) == 48);
static_assert(sizeof(IPCONFIGDATA) == 52 && sizeof(TCPIPTARGETADDRESS) == 56);
static_assert(sizeof(TSYSTEMTIME) == 16 && sizeof(TIMEZONEINFORMATION) == 172);
// The offsets add up without gaps: 4 for lBias and 64 for a name of 32 characters give 68; from
// there 16 + 4 + 64 + 16 leads to 168 for lDaylightBias.
static_assert(offsetof(TIMEZONEINFORMATION, tStandardDate) == 68 &&
              offsetof(TIMEZONEINFORMATION, lDaylightBias) == 168);
static_assert(sizeof(DISPLAYCONFIG) == 8 && sizeof(TSYSTEMNAME) == 28);
static_assert(sizeof(ADJUSTDATA) == 68 && offsetof(ADJUSTDATA, atCal3) == 52);
// Four DWORDs and one WORD end at 18, so two alignment bytes precede dwComRetrySlice at 20. The
// nested tTcParam fills the 20 bytes from 24 to 44.
static_assert(sizeof(TMEASSET) == 48 && offsetof(TMEASSET, dwComRetrySlice) == 20 &&
              offsetof(TMEASSET, tAKParam) == 44);
static_assert(sizeof(TCALINFO) == 88 && offsetof(TCALINFO, dwValue8) == 28 &&
              offsetof(TCALINFO, wValue13) == 84);
// A leading byte padded to 4, then four TCALINFO records of 88 bytes: 4 + 352 = 356.
static_assert(sizeof(EEPCALINFO) == 356);
static_assert(sizeof(TADDUSRSTGS) == 10 && sizeof(TRFCLIENTSTATUS) == 2);
static_assert(sizeof(TROUTERDATA) == 8 && sizeof(RFBASESTATUS) == 3);
static_assert(sizeof(TMEASCHANINFO) == 76 && sizeof(TMEASINFO) == 324);
static_assert(sizeof(TBASECONF) == 8 && sizeof(GSMCONFIG) == 77);
static_assert(sizeof(CHANNELALARMSETTING) == 20 && sizeof(PROBEALARMSETTINGS) == 84);
static_assert(sizeof(ETHERNETCLIENTSETTINGS) == 8 && sizeof(ETHERNETCLIENTDEBUG) == 8);
static_assert(sizeof(ETHERNETCLIENTSTATUS) == 1 && sizeof(ADJUSTOC) == 32);
static_assert(sizeof(CALPASSWORD) == 68 && sizeof(ASICCOMMPARAM) == 36);
static_assert(sizeof(CALACTIVE) == 4 && sizeof(INTEGRATIONPARAM) == 28);
static_assert(sizeof(INTEGRATIONRESET) == 12 && sizeof(BASEFLAGS) == 4);
static_assert(sizeof(UDPRFBRIDGESTGS) == 4 && sizeof(NODELIMITS) == 40);
static_assert(sizeof(TDCUCONF) == 10 && sizeof(TOURSETTINGS) == 32);
static_assert(sizeof(MEASVIEWSETTINGS) == 12 && sizeof(LASTSYSTEMERROR) == 8);
static_assert(sizeof(RFPING) == 12 && sizeof(PRINTERSETTINGS) == 252);
static_assert(sizeof(Q320HTDESC) == 12 && sizeof(TROUTINGTABLE) == 80);
static_assert(sizeof(TITCPSTGS) == 12 && sizeof(NODEFLAGS) == 4);
static_assert(sizeof(RFSERVICECONF) == 8 && sizeof(DCUADDR) == 1 && sizeof(RADIOHOSTSN) == 4);
static_assert(sizeof(EEPINFO) == 8);

// clang-format off

// --- Descriptors used inside others -------------------------------------

const DATAPACKDESCRIPTION g_PackIPData[] = {
    D(offsetof(IPDATA, dwValue1)),
    D(offsetof(IPDATA, dwValue2)),
    D(offsetof(IPDATA, dwValue3)),
    Arr(DP_BYTE, 26), N(1), N(offsetof(IPDATA, abyText)),
    D(offsetof(IPDATA, dwValue4)),
    D(offsetof(IPDATA, dwValue5)),
    DPEnd(),
};

// Eight words, 16 packed bytes. g_PackTimeZoneInformation nests this twice, so a field added here
// would shift what follows each of the two dates in the stored time zone record.
const DATAPACKDESCRIPTION g_PackSystemTime[] = {
    W(offsetof(TSYSTEMTIME, wYear)),
    W(offsetof(TSYSTEMTIME, wMonth)),
    W(offsetof(TSYSTEMTIME, wDayOfWeek)),
    W(offsetof(TSYSTEMTIME, wDay)),
    W(offsetof(TSYSTEMTIME, wHour)),
    W(offsetof(TSYSTEMTIME, wMinute)),
    W(offsetof(TSYSTEMTIME, wSecond)),
    W(offsetof(TSYSTEMTIME, wMilliseconds)),
    DPEnd(),
};

// Eight packed bytes for each TCAL. g_PackAdjustData and g_PackAdjustOC both refer to this
// descriptor, so a change alters two stored records at once.
const DATAPACKDESCRIPTION g_PackTCal[] = {
    D(offsetof(TCAL, dwValue1)),
    D(offsetof(TCAL, dwValue2)),
    DPEnd(),
};

// The second array starts at fSurfaceFactor and copies the DWORDs at +0, +4, +8 and +12 from
// there, so these 16 bytes of TCPARAM must stay adjacent and in this order. The packed form is 4 +
// 16 = 20 bytes.
const DATAPACKDESCRIPTION g_PackTCParam[] = {
    Arr(DP_BYTE, 4), N(1), N(offsetof(TCPARAM, byTcType)),
    Arr(DP_DWORD, 4), N(4), N(offsetof(TCPARAM, fSurfaceFactor)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackAKParam[] = {
    B(offsetof(AKPARAM, byUIMode)),
    B(offsetof(AKPARAM, byRange)),
    B(offsetof(AKPARAM, byAKFlags)),
    B(offsetof(AKPARAM, byMUFPower)),
    DPEnd(),
};

// Packs 88 native bytes into 84: the two alignment bytes before dwValue8 and the two after
// wValue13 are left out. g_PackEepCalInfo repeats this descriptor four times, so one byte more
// here would move the second, third and fourth record by 1, 2 and 3 bytes.
const DATAPACKDESCRIPTION g_PackTCalInfo[] = {
    B(offsetof(TCALINFO, byValue1)),
    Arr(DP_BYTE, 17), N(1), N(offsetof(TCALINFO, abyText)),
    W(offsetof(TCALINFO, wValue2)),
    B(offsetof(TCALINFO, byValue3)),
    B(offsetof(TCALINFO, byValue4)),
    W(offsetof(TCALINFO, wValue5)),
    B(offsetof(TCALINFO, byValue6)),
    B(offsetof(TCALINFO, byValue7)),
    D(offsetof(TCALINFO, dwValue8)),
    W(offsetof(TCALINFO, wValue9)),
    W(offsetof(TCALINFO, wValue10)),
    Arr(DP_DWORD, 6), N(4), N(offsetof(TCALINFO, adwValues11)),
    Arr(DP_DWORD, 6), N(4), N(offsetof(TCALINFO, adwValues12)),
    W(offsetof(TCALINFO, wValue13)),
    DPEnd(),
};

// Humidity adjustment point (native 12 bytes); the humidity records have no
// native types in this module, so their offsets are given as numbers.
const DATAPACKDESCRIPTION g_PackHumAdjPoint[] = {
    B(0),
    B(1),
    D(4),
    D(8),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackPrecision[] = {
    D(offsetof(TPRECISION, dwValue1)),
    D(offsetof(TPRECISION, dwValue2)),
    DPEnd(),
};

// One channel packs to 4 + 2 + 1 + 1 + 1 + 24 + 40 = 73 bytes from 76 native ones; the three bytes
// skipped lie between byValue5 and adwValues6.
const DATAPACKDESCRIPTION g_PackTMeasChanInfo[] = {
    D(offsetof(TMEASCHANINFO, dwValue1)),
    W(offsetof(TMEASCHANINFO, wValue2)),
    B(offsetof(TMEASCHANINFO, byValue3)),
    B(offsetof(TMEASCHANINFO, byValue4)),
    B(offsetof(TMEASCHANINFO, byValue5)),
    Arr(DP_DWORD, 6), N(4), N(offsetof(TMEASCHANINFO, adwValues6)),
    Arr(DP_STRUCT, 5), N(sizeof(TPRECISION)), N(offsetof(TMEASCHANINFO, atPrecision)),
        DPRef(g_PackPrecision),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackChannelAlarmSetting[] = {
    B(offsetof(CHANNELALARMSETTING, byValue1)),
    B(offsetof(CHANNELALARMSETTING, byValue2)),
    B(offsetof(CHANNELALARMSETTING, byValue3)),
    B(offsetof(CHANNELALARMSETTING, byValue4)),
    D(offsetof(CHANNELALARMSETTING, dwValue5)),
    D(offsetof(CHANNELALARMSETTING, dwValue6)),
    D(offsetof(CHANNELALARMSETTING, dwValue7)),
    D(offsetof(CHANNELALARMSETTING, dwValue8)),
    DPEnd(),
};

// --- Descriptors of the system IDs -------------------------------------

const DATAPACKDESCRIPTION g_PackEepDevIdent[] = {
    D(offsetof(EEPDEVIDENT, dwDevIdent)),
    DPEnd(),
};

// The entry order is the stored order, and the packed data carries no tags. Exchanging two entries
// would make records already stored expand into the wrong members; a new field belongs at the end,
// where DAS_IDReadData can cope with shorter stored blocks.
const DATAPACKDESCRIPTION g_PackEepDevProdInfo[] = {
    D(offsetof(EEPDEVPRODINFO, dwValue1)),
    D(offsetof(EEPDEVPRODINFO, dwValue2)),
    D(offsetof(EEPDEVPRODINFO, dwValue3)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackDevSevInfo[] = {
    D(offsetof(DEVSEVINFO, dwValue)),
    Arr(DP_WORD, 6), N(2), N(offsetof(DEVSEVINFO, awValues1)),
    Arr(DP_WORD, 16), N(2), N(offsetof(DEVSEVINFO, awValues2)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackTOptions[] = {
    D(offsetof(TOPTIONS, dwOptions1)),
    D(offsetof(TOPTIONS, dwOptions2)),
    D(offsetof(TOPTIONS, dwOptions3)),
    W(offsetof(TOPTIONS, wOptions4)),
    B(offsetof(TOPTIONS, byOptions5)),
    B(offsetof(TOPTIONS, byOptions6)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackEthernetInterfaceData[] = {
    Arr(DP_BYTE, 6), N(1), N(offsetof(ETHERNETINTERFACEDATA, abyAddress1)),
    Arr(DP_BYTE, 6), N(1), N(offsetof(ETHERNETINTERFACEDATA, abyAddress2)),
    DPEnd(),
};

// In memory three alignment bytes follow byMode, but in the stream the nested data follows at
// once: 1 + 46 = 47 packed bytes against 52 native ones.
const DATAPACKDESCRIPTION g_PackIPConfigData[] = {
    B(offsetof(IPCONFIGDATA, byMode)),
    S(offsetof(IPCONFIGDATA, tIpData)), DPRef(g_PackIPData),
    DPEnd(),
};

// The 41 host bytes are copied in full, whatever lies behind a terminator, so the length does not
// depend on the text: 1 + 4 + 41 + 4 = 50 packed bytes, 56 native.
const DATAPACKDESCRIPTION g_PackTcpIpTargetAddress[] = {
    B(offsetof(TCPIPTARGETADDRESS, byMode)),
    D(offsetof(TCPIPTARGETADDRESS, dwValue1)),
    Arr(DP_BYTE, 41), N(1), N(offsetof(TCPIPTARGETADDRESS, abyHost)),
    D(offsetof(TCPIPTARGETADDRESS, dwValue2)),
    DPEnd(),
};

// Both names are copied as 32 words each, however short the text is. Without alignment gaps in the
// structure, the packed form is as long as the native one, 172 bytes.
const DATAPACKDESCRIPTION g_PackTimeZoneInformation[] = {
    D(offsetof(TIMEZONEINFORMATION, lBias)),
    Arr(DP_WORD, 32), N(2), N(offsetof(TIMEZONEINFORMATION, eszStandardName)),
    S(offsetof(TIMEZONEINFORMATION, tStandardDate)), DPRef(g_PackSystemTime),
    D(offsetof(TIMEZONEINFORMATION, lStandardBias)),
    Arr(DP_WORD, 32), N(2), N(offsetof(TIMEZONEINFORMATION, eszDaylightName)),
    S(offsetof(TIMEZONEINFORMATION, tDaylightDate)), DPRef(g_PackSystemTime),
    D(offsetof(TIMEZONEINFORMATION, lDaylightBias)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackDisplayConfig[] = {
    B(offsetof(DISPLAYCONFIG, byValue1)),
    B(offsetof(DISPLAYCONFIG, byValue2)),
    B(offsetof(DISPLAYCONFIG, byValue3)),
    B(offsetof(DISPLAYCONFIG, byValue4)),
    W(offsetof(DISPLAYCONFIG, wValue5)),
    B(offsetof(DISPLAYCONFIG, byValue6)),
    B(offsetof(DISPLAYCONFIG, byValue7)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackTSystemName[] = {
    Arr(DP_WORD, 14), N(2), N(offsetof(TSYSTEMNAME, eszName)),
    DPEnd(),
};

// The six D entries write the same bytes as one array of six DWORDs would. With five TCAL records
// of 8 bytes the packed form is 2 + 24 + 40 = 66 bytes; the two bytes saved are the alignment gap
// before adwValues.
const DATAPACKDESCRIPTION g_PackAdjustData[] = {
    B(offsetof(ADJUSTDATA, byValue1)),
    B(offsetof(ADJUSTDATA, byValue2)),
    D(offsetof(ADJUSTDATA, adwValues) + 0),
    D(offsetof(ADJUSTDATA, adwValues) + 4),
    D(offsetof(ADJUSTDATA, adwValues) + 8),
    D(offsetof(ADJUSTDATA, adwValues) + 12),
    D(offsetof(ADJUSTDATA, adwValues) + 16),
    D(offsetof(ADJUSTDATA, adwValues) + 20),
    Arr(DP_STRUCT, 2), N(sizeof(TCAL)), N(offsetof(ADJUSTDATA, atCal1)), DPRef(g_PackTCal),
    S(offsetof(ADJUSTDATA, tCal2)), DPRef(g_PackTCal),
    Arr(DP_STRUCT, 2), N(sizeof(TCAL)), N(offsetof(ADJUSTDATA, atCal3)), DPRef(g_PackTCal),
    DPEnd(),
};

// Packs to 16 + 2 + 4 + 20 + 4 = 46 bytes. Everything after wMaxFramesPerTrans sits two bytes
// lower in the stream than in memory.
const DATAPACKDESCRIPTION g_PackMeasSet[] = {
    D(offsetof(TMEASSET, dwMeasLogTimeSlice)),
    D(offsetof(TMEASSET, dwComTimeSlice)),
    D(offsetof(TMEASSET, dwMeasLogStartTime)),
    D(offsetof(TMEASSET, dwComSyncSlice)),
    W(offsetof(TMEASSET, wMaxFramesPerTrans)),
    D(offsetof(TMEASSET, dwComRetrySlice)),
    S(offsetof(TMEASSET, tTcParam)), DPRef(g_PackTCParam),
    S(offsetof(TMEASSET, tAKParam)), DPRef(g_PackAKParam),
    DPEnd(),
};

// The stride is the native size, 88, while the stream advances by the 84 bytes that each element
// packs to, which gives 1 + 4 * 84 = 337 bytes. With the packed size as stride, the second record
// would be read from the wrong address.
const DATAPACKDESCRIPTION g_PackEepCalInfo[] = {
    B(offsetof(EEPCALINFO, byValue)),
    Arr(DP_STRUCT, 4), N(sizeof(TCALINFO)), N(offsetof(EEPCALINFO, atCalInfo)),
        DPRef(g_PackTCalInfo),
    DPEnd(),
};

// Nine packed bytes from ten native ones; the alignment byte before wValue4 is skipped.
const DATAPACKDESCRIPTION g_PackTAddUsrStgs[] = {
    B(offsetof(TADDUSRSTGS, byValue1)),
    B(offsetof(TADDUSRSTGS, byValue2)),
    B(offsetof(TADDUSRSTGS, byValue3)),
    W(offsetof(TADDUSRSTGS, wValue4)),
    Arr(DP_BYTE, 4), N(1), N(offsetof(TADDUSRSTGS, abyValues5)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackEepHumAdj[] = {
    B(0),
    B(1),
    W(2),
    D(4),
    Arr(DP_DWORD, 4), N(8), N(8),
    Arr(DP_DWORD, 1), N(4), N(24),
    Arr(DP_STRUCT, 3), N(12), N(28), DPRef(g_PackHumAdjPoint),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackEepHumAdjMin[] = {
    B(0),
    B(1),
    W(2),
    D(4),
    Arr(DP_DWORD, 2), N(8), N(8),
    Arr(DP_STRUCT, 2), N(12), N(16), DPRef(g_PackHumAdjPoint),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackEepSaveHumAdj[] = {
    D(0),
    B(4),
    B(5),
    W(6),
    D(8),
    Arr(DP_DWORD, 3), N(4), N(12),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackEepHumid[] = {
    W(0),
    B(2),
    B(3),
    B(4),
    B(5),
    Arr(DP_DWORD, 4), N(4), N(8),
    Arr(DP_DWORD, 12), N(16), N(24),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackEepHumidMin[] = {
    W(0),
    B(2),
    B(3),
    B(4),
    B(5),
    Arr(DP_DWORD, 4), N(4), N(8),
    Arr(DP_DWORD, 12), N(16), N(24),
    Arr(DP_BYTE, 6), N(1), N(72),
    Arr(DP_BYTE, 4), N(1), N(78),
    Arr(DP_BYTE, 24), N(4), N(82),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackTRFClientStatus[] = {
    B(offsetof(TRFCLIENTSTATUS, byValue1)),
    B(offsetof(TRFCLIENTSTATUS, byValue2)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackTRouterData[] = {
    B(offsetof(TROUTERDATA, byValue1)),
    B(offsetof(TROUTERDATA, byValue2)),
    D(offsetof(TROUTERDATA, dwValue3)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackTRFBaseStatus[] = {
    B(offsetof(RFBASESTATUS, bValid)),
    B(offsetof(RFBASESTATUS, byRFChannel)),
    B(offsetof(RFBASESTATUS, byNetId)),
    DPEnd(),
};

// 17 + 4 * 73 = 309 packed bytes against 324 in memory. Three of the 15 bytes saved lie before the
// first channel, and three in each of the four channels.
const DATAPACKDESCRIPTION g_PackTMeasInfo[] = {
    D(offsetof(TMEASINFO, dwValue1)),
    D(offsetof(TMEASINFO, dwValue2)),
    D(offsetof(TMEASINFO, dwValue3)),
    D(offsetof(TMEASINFO, dwValue4)),
    B(offsetof(TMEASINFO, byValue5)),
    Arr(DP_STRUCT, 4), N(sizeof(TMEASCHANINFO)), N(offsetof(TMEASINFO, atChannels)),
        DPRef(g_PackTMeasChanInfo),
    DPEnd(),
};

// The last native byte is padding and has no entry, so 7 of 8 bytes are stored. Expanding leaves
// that byte as the caller had it.
const DATAPACKDESCRIPTION g_PackTBaseConf[] = {
    D(offsetof(TBASECONF, dwValue1)),
    W(offsetof(TBASECONF, wValue2)),
    B(offsetof(TBASECONF, byValue3)),
    DPEnd(),
};

// Byte-sized members leave no gaps: 4 + 9 + 9 + 21 + 6 + 11 + 17 = 77. The counts are plain
// numbers here, so they must follow any change of the array sizes in GSMCONFIG; the size check
// above looks at the structure and not at this descriptor.
const DATAPACKDESCRIPTION g_PackGSMConfig[] = {
    B(offsetof(GSMCONFIG, byValue1)),
    B(offsetof(GSMCONFIG, byValue2)),
    B(offsetof(GSMCONFIG, byValue3)),
    B(offsetof(GSMCONFIG, byValue4)),
    Arr(DP_BYTE, 9), N(1), N(offsetof(GSMCONFIG, abyText5)),
    Arr(DP_BYTE, 9), N(1), N(offsetof(GSMCONFIG, abyText6)),
    Arr(DP_BYTE, 21), N(1), N(offsetof(GSMCONFIG, abyText7)),
    Arr(DP_BYTE, 6), N(1), N(offsetof(GSMCONFIG, abyText8)),
    Arr(DP_BYTE, 11), N(1), N(offsetof(GSMCONFIG, abyText9)),
    Arr(DP_BYTE, 17), N(1), N(offsetof(GSMCONFIG, abyText10)),
    DPEnd(),
};

// Three IDs in the storage table share this descriptor, so a change alters the stored form of all
// three. The packed length is 4 + 4 * 20 = 84.
const DATAPACKDESCRIPTION g_PackProbeAlarmSettings[] = {
    D(offsetof(PROBEALARMSETTINGS, dwValue)),
    Arr(DP_STRUCT, 4), N(sizeof(CHANNELALARMSETTING)), N(offsetof(PROBEALARMSETTINGS, atChannels)),
        DPRef(g_PackChannelAlarmSetting),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackEthernetClientSettings[] = {
    D(offsetof(ETHERNETCLIENTSETTINGS, dwValue1)),
    D(offsetof(ETHERNETCLIENTSETTINGS, dwValue2)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackEthernetClientDebug[] = {
    B(offsetof(ETHERNETCLIENTDEBUG, abyValues) + 0),
    B(offsetof(ETHERNETCLIENTDEBUG, abyValues) + 1),
    B(offsetof(ETHERNETCLIENTDEBUG, abyValues) + 2),
    B(offsetof(ETHERNETCLIENTDEBUG, abyValues) + 3),
    B(offsetof(ETHERNETCLIENTDEBUG, abyValues) + 4),
    B(offsetof(ETHERNETCLIENTDEBUG, abyValues) + 5),
    B(offsetof(ETHERNETCLIENTDEBUG, abyValues) + 6),
    B(offsetof(ETHERNETCLIENTDEBUG, abyValues) + 7),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackEthernetClientStatus[] = {
    B(offsetof(ETHERNETCLIENTSTATUS, byValue)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackAdjustOC[] = {
    Arr(DP_STRUCT, 4), N(sizeof(TCAL)), N(offsetof(ADJUSTOC, atCal)), DPRef(g_PackTCal),
    DPEnd(),
};

// Each array is transferred whole as 17 words, 34 bytes, including what may follow a terminator.
const DATAPACKDESCRIPTION g_PackCalPassword[] = {
    Arr(DP_WORD, 17), N(2), N(offsetof(CALPASSWORD, eszPassword1)),
    Arr(DP_WORD, 17), N(2), N(offsetof(CALPASSWORD, eszPassword2)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackAsicCommParam[] = {
    B(offsetof(ASICCOMMPARAM, byValue1)),
    B(offsetof(ASICCOMMPARAM, byValue2)),
    B(offsetof(ASICCOMMPARAM, byValue3)),
    B(offsetof(ASICCOMMPARAM, byValue4)),
    D(offsetof(ASICCOMMPARAM, dwValue5)),
    Arr(DP_BYTE, 24), N(1), N(offsetof(ASICCOMMPARAM, abyValues6)),
    W(offsetof(ASICCOMMPARAM, wValue7)),
    W(offsetof(ASICCOMMPARAM, wValue8)),
    DPEnd(),
};

// The storage table does not refer to this one; DAS_CheckAndResizePrivateBlock passes it directly.
// It packs 6 of the 8 native bytes.
const DATAPACKDESCRIPTION g_PackEepInfo[] = {
    D(offsetof(EEPINFO, dwEepSize)),
    B(offsetof(EEPINFO, byExtra1)),
    B(offsetof(EEPINFO, byExtra2)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackCalActive[] = {
    Arr(DP_BYTE, 4), N(1), N(offsetof(CALACTIVE, abyActive)),
    DPEnd(),
};

// The added offsets count bytes, so neighbouring DWORDs are 4 apart; +24 is the seventh and ends
// at the native size of 28.
const DATAPACKDESCRIPTION g_PackIntegrationParam[] = {
    D(offsetof(INTEGRATIONPARAM, adwValues) + 0),
    D(offsetof(INTEGRATIONPARAM, adwValues) + 4),
    D(offsetof(INTEGRATIONPARAM, adwValues) + 8),
    D(offsetof(INTEGRATIONPARAM, adwValues) + 12),
    D(offsetof(INTEGRATIONPARAM, adwValues) + 16),
    D(offsetof(INTEGRATIONPARAM, adwValues) + 20),
    D(offsetof(INTEGRATIONPARAM, adwValues) + 24),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackIntegrationReset[] = {
    D(offsetof(INTEGRATIONRESET, adwValues) + 0),
    D(offsetof(INTEGRATIONRESET, adwValues) + 4),
    D(offsetof(INTEGRATIONRESET, adwValues) + 8),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackBaseFlags[] = {
    D(offsetof(BASEFLAGS, dwFlags)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackUdpRfBridgeStgs[] = {
    W(offsetof(UDPRFBRIDGESTGS, wValue1)),
    W(offsetof(UDPRFBRIDGESTGS, wValue2)),
    DPEnd(),
};

// The added offsets count bytes, so limit n lies at 2 * n and the last one, 13, at 26. Two IDs use
// this descriptor, one stored with DAS_STG_INFO and the other with DAS_STG_CONF, so both records
// keep the same packed form.
const DATAPACKDESCRIPTION g_PackNodeLimits[] = {
    W(offsetof(NODELIMITS, awLimits) + 0),
    W(offsetof(NODELIMITS, awLimits) + 2),
    W(offsetof(NODELIMITS, awLimits) + 4),
    W(offsetof(NODELIMITS, awLimits) + 6),
    W(offsetof(NODELIMITS, awLimits) + 8),
    W(offsetof(NODELIMITS, awLimits) + 10),
    W(offsetof(NODELIMITS, awLimits) + 12),
    W(offsetof(NODELIMITS, awLimits) + 14),
    W(offsetof(NODELIMITS, awLimits) + 16),
    W(offsetof(NODELIMITS, awLimits) + 18),
    W(offsetof(NODELIMITS, awLimits) + 20),
    W(offsetof(NODELIMITS, awLimits) + 22),
    W(offsetof(NODELIMITS, awLimits) + 24),
    W(offsetof(NODELIMITS, awLimits) + 26),
    Arr(DP_WORD, 6), N(2), N(offsetof(NODELIMITS, awValues)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackTDcuConf[] = {
    W(offsetof(TDCUCONF, wValue1)),
    B(offsetof(TDCUCONF, abyValues2) + 0),
    B(offsetof(TDCUCONF, abyValues2) + 1),
    B(offsetof(TDCUCONF, abyValues2) + 2),
    B(offsetof(TDCUCONF, abyValues2) + 3),
    B(offsetof(TDCUCONF, abyValues2) + 4),
    B(offsetof(TDCUCONF, abyValues2) + 5),
    B(offsetof(TDCUCONF, abyValues2) + 6),
    B(offsetof(TDCUCONF, abyValues2) + 7),
    DPEnd(),
};

// The three alignment bytes after byValue1 are skipped, which leaves 29 of 32 bytes.
const DATAPACKDESCRIPTION g_PackTourSettings[] = {
    B(offsetof(TOURSETTINGS, byValue1)),
    D(offsetof(TOURSETTINGS, dwValue2)),
    D(offsetof(TOURSETTINGS, dwValue3)),
    D(offsetof(TOURSETTINGS, dwValue4)),
    Arr(DP_DWORD, 2), N(4), N(offsetof(TOURSETTINGS, adwValues5)),
    D(offsetof(TOURSETTINGS, dwValue6)),
    D(offsetof(TOURSETTINGS, dwValue7)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackMeasViewSettings[] = {
    Arr(DP_DWORD, 2), N(4), N(offsetof(MEASVIEWSETTINGS, adwValues1)),
    Arr(DP_BYTE, 2), N(1), N(offsetof(MEASVIEWSETTINGS, abyValues2)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackLastSystemError[] = {
    D(offsetof(LASTSYSTEMERROR, dwValue1)),
    D(offsetof(LASTSYSTEMERROR, dwValue2)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackRfPing[] = {
    D(offsetof(RFPING, dwValue1)),
    D(offsetof(RFPING, dwValue2)),
    B(offsetof(RFPING, byValue3)),
    DPEnd(),
};

// Five texts of 25 words take 250 bytes whatever they contain, and the two single bytes make 252,
// the native size.
const DATAPACKDESCRIPTION g_PackPrinterSettings[] = {
    Arr(DP_WORD, 25), N(2), N(offsetof(PRINTERSETTINGS, eszText1)),
    Arr(DP_WORD, 25), N(2), N(offsetof(PRINTERSETTINGS, eszText2)),
    Arr(DP_WORD, 25), N(2), N(offsetof(PRINTERSETTINGS, eszText3)),
    Arr(DP_WORD, 25), N(2), N(offsetof(PRINTERSETTINGS, eszText4)),
    Arr(DP_WORD, 25), N(2), N(offsetof(PRINTERSETTINGS, eszText5)),
    B(offsetof(PRINTERSETTINGS, byValue6)),
    B(offsetof(PRINTERSETTINGS, byValue7)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackQ320HTDesc[] = {
    B(offsetof(Q320HTDESC, byValue1)),
    B(offsetof(Q320HTDESC, byValue2)),
    W(offsetof(Q320HTDESC, wValue3)),
    D(offsetof(Q320HTDESC, dwValue4)),
    D(offsetof(Q320HTDESC, dwValue5)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackRoutingTableEntry[] = {
    D(offsetof(TROUTINGTABLEENTRY, dwNodeSeNumb)),
    B(offsetof(TROUTINGTABLEENTRY, byHopCount)),
    DPEnd(),
};

// All ten entries are transferred, whether in use or not: 10 * 5 = 50 packed bytes from 80 native
// ones, as the three bytes after each byHopCount are skipped.
const DATAPACKDESCRIPTION g_PackRoutingTable[] = {
    Arr(DP_STRUCT, 10), N(sizeof(TROUTINGTABLEENTRY)), N(offsetof(TROUTINGTABLE, atEntries)),
        DPRef(g_PackRoutingTableEntry),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackTiTCPTimeouts[] = {
    W(offsetof(TITCPTIMEOUTS, wValue1)),
    W(offsetof(TITCPTIMEOUTS, wValue2)),
    W(offsetof(TITCPTIMEOUTS, wValue3)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackTiTCPStgs[] = {
    S(offsetof(TITCPSTGS, tTimeouts1)), DPRef(g_PackTiTCPTimeouts),
    S(offsetof(TITCPSTGS, tTimeouts2)), DPRef(g_PackTiTCPTimeouts),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackNodeFlags[] = {
    D(offsetof(NODEFLAGS, dwFlags)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackRFServiceConf[] = {
    B(offsetof(RFSERVICECONF, byValue1)),
    D(offsetof(RFSERVICECONF, dwValue2)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackDcuAddr[] = {
    B(offsetof(DCUADDR, byAddr)),
    DPEnd(),
};

const DATAPACKDESCRIPTION g_PackRadioHostSN[] = {
    D(offsetof(RADIOHOSTSN, dwRadioHostSN)),
    DPEnd(),
};

// --- The storage table ---------------------------------------------------

const IDSTGINFO mg_IdStgInfo[DAS_NUM_SYSTEM_IDS + 1] = {
    {EEPDEVIDENTID, sizeof(EEPDEVIDENT), DAS_STG_INFO, g_PackEepDevIdent},
    {EEPDEVPRODINFOID, sizeof(EEPDEVPRODINFO), DAS_STG_INFO, g_PackEepDevProdInfo},
    {EEPDEVSEVINFOID, sizeof(DEVSEVINFO), DAS_STG_INFO, g_PackDevSevInfo},
    {EEPOPTIONSID, sizeof(TOPTIONS), DAS_STG_INFO, g_PackTOptions},
    {EEPETHERNETIFID, sizeof(ETHERNETINTERFACEDATA), DAS_STG_INFO, g_PackEthernetInterfaceData},
    {EEPIPCONFIGID, sizeof(IPCONFIGDATA), DAS_STG_PRIVATE, g_PackIPConfigData},
    {EEPTCPIPTARGETID, sizeof(TCPIPTARGETADDRESS), DAS_STG_PRIVATE, g_PackTcpIpTargetAddress},
    {EEPTIMEZONEID, sizeof(TIMEZONEINFORMATION), DAS_STG_CONF, g_PackTimeZoneInformation},
    {EEPDISPLAYCONFIGID, sizeof(DISPLAYCONFIG), DAS_STG_CONF, g_PackDisplayConfig},
    {EEPSYSTEMNAMEID, sizeof(TSYSTEMNAME), DAS_STG_CONF, g_PackTSystemName},
    {EEPADJUSTDATAID, sizeof(ADJUSTDATA), DAS_STG_INFO, g_PackAdjustData},
    {EEPMEASSETID, sizeof(TMEASSET), DAS_STG_CONF, g_PackMeasSet},
    {EEPCALINFOID, sizeof(EEPCALINFO), DAS_STG_PRIVATE, g_PackEepCalInfo},
    {EEPADDUSRSTGSID, sizeof(TADDUSRSTGS), DAS_STG_CONF, g_PackTAddUsrStgs},
    {EEPRFCLIENTSTATUSID, sizeof(TRFCLIENTSTATUS), DAS_STG_CONF, g_PackTRFClientStatus},
    {EEPROUTERDATAID, sizeof(TROUTERDATA), DAS_STG_CONF, g_PackTRouterData},
    {EEPRFBASESTATUSID, sizeof(RFBASESTATUS), DAS_STG_CONF, g_PackTRFBaseStatus},
    {EEPMEASINFOID, sizeof(TMEASINFO), DAS_STG_INFO, g_PackTMeasInfo},
    {EEPBASECONFID, sizeof(TBASECONF), DAS_STG_CONF, g_PackTBaseConf},
    {EEPGSMCONFIGID, sizeof(GSMCONFIG), DAS_STG_CONF, g_PackGSMConfig},
    {EEPPROBEALARMSID, sizeof(PROBEALARMSETTINGS), DAS_STG_CONF, g_PackProbeAlarmSettings},
    {EEPPROBEALARMS2ID, sizeof(PROBEALARMSETTINGS), DAS_STG_CONF, g_PackProbeAlarmSettings},
    {EEPPROBEALARMS3ID, sizeof(PROBEALARMSETTINGS), DAS_STG_CONF, g_PackProbeAlarmSettings},
    {EEPETHCLIENTSETTINGSID, sizeof(ETHERNETCLIENTSETTINGS), DAS_STG_CONF, g_PackEthernetClientSettings},
    {EEPETHCLIENTDEBUGID, sizeof(ETHERNETCLIENTDEBUG), DAS_STG_PRIVATE, g_PackEthernetClientDebug},
    {EEPETHCLIENTSTATUSID, sizeof(ETHERNETCLIENTSTATUS), DAS_STG_PRIVATE, g_PackEthernetClientStatus},
    {EEPADJUSTOCID, sizeof(ADJUSTOC), DAS_STG_INFO, g_PackAdjustOC},
    {EEPCALPASSWORDID, sizeof(CALPASSWORD), DAS_STG_PRIVATE, g_PackCalPassword},
    {EEPASICCOMMPARAMID, sizeof(ASICCOMMPARAM), DAS_STG_PRIVATE, g_PackAsicCommParam},
    {EEPCALACTIVEID, sizeof(CALACTIVE), DAS_STG_PRIVATE, g_PackCalActive},
    {EEPINTEGRATIONPARAMID, sizeof(INTEGRATIONPARAM), DAS_STG_PRIVATE, g_PackIntegrationParam},
    {EEPINTEGRATIONRESETID, sizeof(INTEGRATIONRESET), DAS_STG_CONF, g_PackIntegrationReset},
    {EEPBASEFLAGSID, sizeof(BASEFLAGS), DAS_STG_CONF, g_PackBaseFlags},
    {EEPUDPRFBRIDGESTGSID, sizeof(UDPRFBRIDGESTGS), DAS_STG_CONF, g_PackUdpRfBridgeStgs},
    {EEPNODELIMITSINFOID, sizeof(NODELIMITS), DAS_STG_INFO, g_PackNodeLimits},
    {EEPNODELIMITSID, sizeof(NODELIMITS), DAS_STG_CONF, g_PackNodeLimits},
    {EEPDCUCONFID, sizeof(TDCUCONF), DAS_STG_PRIVATE, g_PackTDcuConf},
    {EEPTOURSETTINGSID, sizeof(TOURSETTINGS), DAS_STG_PRIVATE, g_PackTourSettings},
    {EEPMEASVIEWSETTINGSID, sizeof(MEASVIEWSETTINGS), DAS_STG_PRIVATE, g_PackMeasViewSettings},
    {EEPLASTSYSTEMERRORID, sizeof(LASTSYSTEMERROR), DAS_STG_PRIVATE, g_PackLastSystemError},
    {EEPRFPINGID, sizeof(RFPING), DAS_STG_PRIVATE, g_PackRfPing},
    {EEPPRINTERSETTINGSID, sizeof(PRINTERSETTINGS), DAS_STG_CONF, g_PackPrinterSettings},
    {EEPQ320HTDESCID, sizeof(Q320HTDESC), DAS_STG_PRIVATE, g_PackQ320HTDesc},
    {EEPROUTINGTABLEID, sizeof(TROUTINGTABLE), DAS_STG_CONF, g_PackRoutingTable},
    {EEPTITCPSTGSID, sizeof(TITCPSTGS), DAS_STG_CONF, g_PackTiTCPStgs},
    {EEPNODEFLAGSID, sizeof(NODEFLAGS), DAS_STG_CONF, g_PackNodeFlags},
    {EEPRFSERVICECONFID, sizeof(RFSERVICECONF), DAS_STG_PRIVATE, g_PackRFServiceConf},
    {EEPDCUADDRID, sizeof(DCUADDR), DAS_STG_CONF, g_PackDcuAddr},
    {EEPRADIOHOSTSNID, sizeof(RADIOHOSTSN), DAS_STG_CONF, g_PackRadioHostSN},
    {0, 0, 0, nullptr},
};

// DAS_CheckAndResizePrivateBlock writes this record to the private area. The size in it has to
// exceed PRIVATE_OLD_SIZE; otherwise each later call would find the area small again and rewrite
// the record.
const EEPINFO mg_GenData = {DAS_PRIVATE_SIZE, 0, 0};

// clang-format on

// --- Access functions ----------------------------------------------------

namespace {

// A private area of this size or less predates its enlargement.
constexpr DWORD PRIVATE_OLD_SIZE = 512;

// This signature must stay that of SystemIDCreate, which both write functions pass in.
typedef HRESULT (*PFN_SYSTEMIDOPEN)(BYTE byStorage, PIDFILE* ppFile);

// Scratch buffer of the storage library, freed on every path.
class Scratch
{
  public:
    // A request for 0 bytes is raised to 1, because an allocator may answer it with null, which
    // would look like lack of memory. The constructor reports nothing, so the user has to test
    // Get() for null.
    explicit Scratch(std::size_t n) : m_pby(static_cast<BYTE*>(t_malloc(n != 0 ? n : 1))) {}
    ~Scratch() { t_free(m_pby); }
    // A copy would hold the same pointer and free it a second time.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    BYTE* Get() const { return m_pby; }

  private:
    BYTE* m_pby;
};

// Common body of the two write functions: it finds the row of the ID, opens the area that the row
// names, and passes the native data on together with the packing context. A length of 0 is refused
// like an unknown ID; any other length is handed on as given.
HRESULT LocalIDWriteData(WORD wId, WORD wLength, const BYTE* pbyData, BOOLEAN bProtected,
                         PFN_SYSTEMIDOPEN pfnOpen)
{
    if (pbyData == nullptr)
        return E_POINTER;
    const IDSTGINFO* pRow = GetIdsStgInfo(wId);
    if (pRow == nullptr || wLength == 0)
        return E_INVALIDARG;
    // Packing writes the packed form, which is never longer than the native
    // record of the row, whatever length the caller gave.
    Scratch tScratch(std::max<std::size_t>(wLength, pRow->wLength));
    if (tScratch.Get() == nullptr)
        return E_OUTOFMEMORY;
    // The context only points to the scratch buffer, so the buffer has to outlive the write. It is
    // freed when the function returns, after IDClose.
    IDPACKCONTEXT tCtx = {tScratch.Get(), pRow->pPackDesc};
    PIDFILE pFile = nullptr;
    // The storage code comes from the row, so the caller cannot choose a wrong area for an ID. If
    // opening fails, both the write and the close are skipped.
    HRESULT hr = pfnOpen(pRow->byStorage, &pFile);
    if (SUCCEEDED(hr)) {
        hr = bProtected ? IDWriteProtectedData(pFile, wId, wLength, pbyData, &tCtx)
                        : IDWriteData(pFile, wId, wLength, pbyData, &tCtx);
        // Runs after a failed write as well; the caller gets the result of the write.
        IDClose(pFile);
    }
    return hr;
}

// Raw transfer on the flash device under its read and write locks. A
// transfer that the driver reports as successful but short counts as failed.
template <typename Transfer> HRESULT FlashStream(DWORD dwDeviceOffset, Transfer fnTransfer)
{
    PIOFILE pIoFile = nullptr;
    HRESULT hr = IOCreateFile(DAS_FLASH_NAME, IO_ACCESS_READ | IO_ACCESS_WRITE,
                              IO_SHARE_READ | IO_SHARE_WRITE, 0, 0, &pIoFile);
    if (FAILED(hr))
        return hr;
    // Taken before the seek and held through the transfer, so that positioning and access form one
    // step towards others that use the same locks.
    IOLock(pIoFile, IO_LOCK_READ | IO_LOCK_WRITE);
    // The offset counts from the start of the device, not of an area; DAS_WriteConfStream
    // therefore adds DAS_CONF_START before it comes here.
    hr = IOSeek(pIoFile, static_cast<LONG>(dwDeviceOffset), IO_SEEK_SET);
    if (SUCCEEDED(hr))
        hr = fnTransfer(pIoFile);
    // Reached after a failed seek or transfer too, so that neither the locks nor the open file
    // stay behind.
    IOLock(pIoFile, 0);
    IOCloseFile(pIoFile);
    return hr;
}

} // namespace

// Linear search. The closing row of zeros lies outside the loop bound and is not matched. If two
// rows had the same ID, the first would win. The result points into the constant table and must
// not be freed; it is null for an unknown ID.
const IDSTGINFO* GetIdsStgInfo(WORD wId)
{
    for (DWORD i = 0; i < DAS_NUM_SYSTEM_IDS; ++i)
        if (mg_IdStgInfo[i].wId == wId)
            return &mg_IdStgInfo[i];
    return nullptr;
}

// Only three IDs have a name here. The result is null for the others, so it must be tested before
// it is used as a string.
const char* GetIdName(WORD wId)
{
    switch (wId) {
    case EEPMEASSETID:
        return "EEPMEASSETID";
    case EEPRFBASESTATUSID:
        return "EEPRFBASESTATUSID";
    case EEPROUTINGTABLEID:
        return "EEPROUTINGTABLEID";
    default:
        return nullptr;
    }
}

// Turns a storage code into the start of its area on the flash device and opens the ID file there.
// With an unknown code it returns E_UNEXPECTED and leaves *ppFile as it was.
HRESULT SystemIDCreate(BYTE byStorage, PIDFILE* ppFile)
{
    DWORD dwStart;
    switch (byStorage) {
    case DAS_STG_INFO:
        dwStart = DAS_INFO_START;
        break;
    case DAS_STG_CONF:
        dwStart = DAS_CONF_START;
        break;
    case DAS_STG_PRIVATE:
        dwStart = DAS_PRIVATE_START;
        break;
    default:
        return E_UNEXPECTED;
    }
    const HRESULT hr = IDCreate(DAS_FLASH_NAME, ppFile, dwStart);
    // S_FALSE would pass the SUCCEEDED tests of the callers, so it is turned into E_FAIL. The file
    // is closed and the pointer cleared first, because the callers close only after success and
    // would otherwise leave the file open.
    if (hr == S_FALSE) {
        IDClose(*ppFile);
        *ppFile = nullptr;
        return E_FAIL;
    }
    return hr;
}

// pbyData is input as well as output: the record in it is packed before the read. The caller must
// therefore supply the row's full wLength bytes with meaningful contents. No length is passed in;
// GetIdsStgInfo gives it.
HRESULT DAS_IDReadData(WORD wId, BYTE* pbyData)
{
    if (pbyData == nullptr)
        return E_POINTER;
    const IDSTGINFO* pRow = GetIdsStgInfo(wId);
    if (pRow == nullptr)
        return E_INVALIDARG;
    // The native length is enough for the packed form: for EEPMEASSETID it is 48 bytes, of which
    // packing uses 46.
    Scratch tScratch(pRow->wLength);
    if (tScratch.Get() == nullptr)
        return E_OUTOFMEMORY;
    // The scratch buffer starts as the packed form of the caller's record,
    // so that a stored block shorter than the packed form changes only the
    // fields it holds; the others expand back to what the caller had.
    PackData(tScratch.Get(), pbyData, pRow->pPackDesc);
    IDPACKCONTEXT tCtx = {tScratch.Get(), pRow->pPackDesc};
    PIDFILE pFile = nullptr;
    HRESULT hr = SystemIDCreate(pRow->byStorage, &pFile);
    if (SUCCEEDED(hr)) {
        // A stored block longer than the native record cannot be a packed
        // form of it: refused before anything is copied. A block whose CRC
        // fails is expanded all the same, so that a service tool sees what
        // it holds; the result still says STG_E_CRCERROR.
        hr = IDReadDataSalvage(pFile, wId, pbyData, pRow->wLength, &tCtx);
        IDClose(pFile);
    }
    return hr;
}

HRESULT DAS_IDWriteData(WORD wId, WORD wLength, const BYTE* pbyData)
{
    return LocalIDWriteData(wId, wLength, pbyData, FALSE, SystemIDCreate);
}

// Differs from DAS_IDWriteData only in the TRUE that makes LocalIDWriteData call
// IDWriteProtectedData; the checks and the packing are the same.
HRESULT DAS_IDWriteProtectedData(WORD wId, WORD wLength, const BYTE* pbyData)
{
    return LocalIDWriteData(wId, wLength, pbyData, TRUE, SystemIDCreate);
}

// Reads raw bytes, without unpacking. wOffset is a position on the device, so byte 10 of the
// configuration area is read at DAS_CONF_START + 10.
HRESULT DAS_ReadInfoConfStream(WORD wOffset, WORD wLength, BYTE* pbyData)
{
    if (pbyData == nullptr)
        return E_POINTER;
    // The sum is formed in 32 bits and cannot wrap: 0xFFFF + 2 is compared as 0x10001, not as 1. A
    // range that ends exactly at the end of the configuration area is accepted.
    if (static_cast<DWORD>(wOffset) + wLength > DAS_CONF_START + DAS_CONF_SIZE)
        return E_INVALIDARG;
    return FlashStream(wOffset, [&](PIOFILE pIoFile) {
        DWORD dwDone = 0;
        const HRESULT hr = IORead(pIoFile, pbyData, wLength, &dwDone);
        // The condition covers both tests, so a successful but short read becomes E_FAIL while an
        // error from the driver is returned unchanged.
        return SUCCEEDED(hr) && dwDone != wLength ? E_FAIL : hr;
    });
}

// Here wOffset counts from the start of the configuration area, unlike in DAS_ReadInfoConfStream,
// so positions before DAS_CONF_START cannot be reached. The bytes are written as they are, without
// packing.
HRESULT DAS_WriteConfStream(WORD wOffset, WORD wLength, const BYTE* pbyData)
{
    if (pbyData == nullptr)
        return E_POINTER;
    if (static_cast<DWORD>(wOffset) + wLength > DAS_CONF_SIZE)
        return E_INVALIDARG;
    // The lambda captures by reference, which works because FlashStream calls it before it returns
    // and does not keep it.
    return FlashStream(DAS_CONF_START + wOffset, [&](PIOFILE pIoFile) {
        DWORD dwDone = 0;
        const HRESULT hr = IOWrite(pIoFile, pbyData, wLength, &dwDone);
        return SUCCEEDED(hr) && dwDone != wLength ? E_FAIL : hr;
    });
}

// Brings the size record of the private area up to date. S_FALSE means that the recorded size is
// already above the old one and nothing was written; otherwise the result is that of the write, or
// of the step that failed before it.
HRESULT DAS_CheckAndResizePrivateBlock(void)
{
    Scratch tScratch(sizeof(EEPINFO));
    if (tScratch.Get() == nullptr)
        return E_OUTOFMEMORY;
    IDPACKCONTEXT tCtx = {tScratch.Get(), g_PackEepInfo};
    PIDFILE pFile = nullptr;
    // Calls IDCreate directly and not through SystemIDCreate, so a result of S_FALSE is accepted
    // here and the check goes on with the opened file.
    HRESULT hr = IDCreate(DAS_FLASH_NAME, &pFile, DAS_PRIVATE_START);
    if (FAILED(hr))
        return hr;
    EEPINFO tInfo = {0, 0, 0};
    hr = IDReadDataBounded(pFile, IDMGR_ID_EEPINFO, &tInfo, sizeof(EEPINFO), &tCtx);
    if (SUCCEEDED(hr)) {
        // A recorded size of 512 still counts as old and is replaced, while 513 is left alone. The
        // replacement is the whole of mg_GenData, so both extra bytes are set to 0 and not kept.
        if (tInfo.dwEepSize > PRIVATE_OLD_SIZE)
            hr = S_FALSE;
        else
            hr = IDWriteProtectedData(pFile, IDMGR_ID_EEPINFO, sizeof(EEPINFO), &mg_GenData, &tCtx);
    }
    // Reached after a failed read too, so the file opened above is closed in each case.
    IDClose(pFile);
    return hr;
}
