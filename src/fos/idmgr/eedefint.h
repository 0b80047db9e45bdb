// System IDs of the base station: for every ID the area of the flash device
// it lives in, the size of its native record and the descriptor that packs
// it; a small access layer that reads and writes an ID by number alone; raw
// byte access to the info and configuration areas; and the enlargement of
// the private area.
//
// The flash device is registered with the I/O manager as "at45flash" and
// holds three ID images:
//   storage kind 0  info area           offset    0, 1024 bytes
//   storage kind 1  configuration area  offset 1024,  512 bytes
//   storage kind 2  private area        offset 1536, length from its own ID 1
// A node's exported info and configuration blocks are byte images of the
// first two areas.
//
// The native record types below are the in-memory forms (fields aligned to
// their own size). Where the system does not say what a field means, its
// name only tells its width and place.
#ifndef KV_EEDEFINT_H
#define KV_EEDEFINT_H

#include "ttypes.h"
#include "datapack.h"
#include "idmgr.h"

constexpr const char* DAS_FLASH_NAME = "at45flash";

// Storage kinds and the areas of the flash device.
constexpr BYTE DAS_STG_INFO = 0;
constexpr BYTE DAS_STG_CONF = 1;
constexpr BYTE DAS_STG_PRIVATE = 2;
constexpr DWORD DAS_INFO_START = 0;
constexpr DWORD DAS_INFO_SIZE = 1024;
constexpr DWORD DAS_CONF_START = 1024;
constexpr DWORD DAS_CONF_SIZE = 512;
constexpr DWORD DAS_PRIVATE_START = 1536;
// The private area is enlarged to this size when it is found at 512 or less.
constexpr DWORD DAS_PRIVATE_SIZE = 1024;

// IDs the analyser decodes from node images.
constexpr WORD EEPMEASSETID = 24588;      // 0x600C, measurement settings
constexpr WORD EEPRFBASESTATUSID = 24593; // 0x6011, radio channel and net ID
constexpr WORD EEPROUTINGTABLEID = 24617; // 0x6029, routing table of a router

// One row of the storage table.
struct IDSTGINFO
{
    WORD wId;
    WORD wLength; // size of the native record; the packed form is never longer
    BYTE byStorage;
    const DATAPACKDESCRIPTION* pPackDesc;
};

constexpr DWORD DAS_NUM_SYSTEM_IDS = 49;
// 49 rows, then a row of zeros.
extern const IDSTGINFO mg_IdStgInfo[DAS_NUM_SYSTEM_IDS + 1];

// ID 1 of an area written by DAS_CheckAndResizePrivateBlock: {1024, 0, 0}.
extern const EEPINFO mg_GenData;

namespace eedef {

struct EEPDEVIDENT // ID 2
{
    DWORD dwDevIdent;
};

struct EEPDEVPRODINFO // ID 3
{
    DWORD dwValue1;
    DWORD dwValue2;
    DWORD dwValue3;
};

struct DEVSEVINFO // ID 24582
{
    DWORD dwValue;
    WORD awValues1[6];
    WORD awValues2[16];
};

struct TOPTIONS // ID 8194
{
    DWORD dwOptions1;
    DWORD dwOptions2;
    DWORD dwOptions3;
    WORD wOptions4;
    BYTE byOptions5;
    BYTE byOptions6;
};

struct ETHERNETINTERFACEDATA // ID 8195
{
    BYTE abyAddress1[6];
    BYTE abyAddress2[6];
};

struct IPDATA
{
    DWORD dwValue1;
    DWORD dwValue2;
    DWORD dwValue3;
    BYTE abyText[26];
    DWORD dwValue4;
    DWORD dwValue5;
};

struct IPCONFIGDATA // ID 24580
{
    BYTE byMode;
    IPDATA tIpData;
};

struct TCPIPTARGETADDRESS // ID 24581
{
    BYTE byMode;
    DWORD dwValue1;
    BYTE abyHost[41];
    DWORD dwValue2;
};

struct TSYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct TIMEZONEINFORMATION // ID 24587
{
    LONG lBias;
    ECHAR eszStandardName[32];
    TSYSTEMTIME tStandardDate;
    LONG lStandardBias;
    ECHAR eszDaylightName[32];
    TSYSTEMTIME tDaylightDate;
    LONG lDaylightBias;
};

struct DISPLAYCONFIG // ID 24583
{
    BYTE byValue1;
    BYTE byValue2;
    BYTE byValue3;
    BYTE byValue4;
    WORD wValue5;
    BYTE byValue6;
    BYTE byValue7;
};

struct TSYSTEMNAME // ID 24584
{
    ECHAR eszName[14];
};

struct TCAL
{
    DWORD dwValue1;
    DWORD dwValue2;
};

struct ADJUSTDATA // ID 8193
{
    BYTE byValue1;
    BYTE byValue2;
    DWORD adwValues[6];
    TCAL atCal1[2];
    TCAL tCal2;
    TCAL atCal3[2];
};

struct TCPARAM
{
    BYTE byTcType[4];
    float fSurfaceFactor[4];
};

struct AKPARAM
{
    BYTE byUIMode;
    BYTE byRange;
    BYTE byAKFlags;
    BYTE byMUFPower;
};

struct TMEASSET // ID 24588
{
    DWORD dwMeasLogTimeSlice;
    DWORD dwComTimeSlice;
    DWORD dwMeasLogStartTime;
    DWORD dwComSyncSlice;
    WORD wMaxFramesPerTrans;
    DWORD dwComRetrySlice;
    TCPARAM tTcParam;
    AKPARAM tAKParam;
};

struct TCALINFO
{
    BYTE byValue1;
    BYTE abyText[17];
    WORD wValue2;
    BYTE byValue3;
    BYTE byValue4;
    WORD wValue5;
    BYTE byValue6;
    BYTE byValue7;
    DWORD dwValue8;
    WORD wValue9;
    WORD wValue10;
    DWORD adwValues11[6];
    DWORD adwValues12[6];
    WORD wValue13;
};

struct EEPCALINFO // ID 16406
{
    BYTE byValue;
    TCALINFO atCalInfo[4];
};

struct TADDUSRSTGS // ID 24586
{
    BYTE byValue1;
    BYTE byValue2;
    BYTE byValue3;
    WORD wValue4;
    BYTE abyValues5[4];
};

struct TRFCLIENTSTATUS // ID 24589
{
    BYTE byValue1;
    BYTE byValue2;
};

struct TROUTERDATA // ID 24590
{
    BYTE byValue1;
    BYTE byValue2;
    DWORD dwValue3;
};

struct RFBASESTATUS // ID 24593
{
    BYTE bValid;
    BYTE byRFChannel;
    BYTE byNetId;
};

struct TPRECISION
{
    DWORD dwValue1;
    DWORD dwValue2;
};

struct TMEASCHANINFO
{
    DWORD dwValue1;
    WORD wValue2;
    BYTE byValue3;
    BYTE byValue4;
    BYTE byValue5;
    DWORD adwValues6[6];
    TPRECISION atPrecision[5];
};

struct TMEASINFO // ID 8207
{
    DWORD dwValue1;
    DWORD dwValue2;
    DWORD dwValue3;
    DWORD dwValue4;
    BYTE byValue5;
    TMEASCHANINFO atChannels[4];
};

struct TBASECONF // ID 24592
{
    DWORD dwValue1;
    WORD wValue2;
    BYTE byValue3;
};

struct GSMCONFIG // ID 24594
{
    BYTE byValue1;
    BYTE byValue2;
    BYTE byValue3;
    BYTE byValue4;
    BYTE abyText5[9];
    BYTE abyText6[9];
    BYTE abyText7[21];
    BYTE abyText8[6];
    BYTE abyText9[11];
    BYTE abyText10[17];
};

struct CHANNELALARMSETTING
{
    BYTE byValue1;
    BYTE byValue2;
    BYTE byValue3;
    BYTE byValue4;
    DWORD dwValue5;
    DWORD dwValue6;
    DWORD dwValue7;
    DWORD dwValue8;
};

struct PROBEALARMSETTINGS // IDs 24595, 24605, 24623
{
    DWORD dwValue;
    CHANNELALARMSETTING atChannels[4];
};

struct ETHERNETCLIENTSETTINGS // ID 24596
{
    DWORD dwValue1;
    DWORD dwValue2;
};

struct ETHERNETCLIENTDEBUG // ID 24597
{
    BYTE abyValues[8];
};

struct ETHERNETCLIENTSTATUS // ID 24598
{
    BYTE byValue;
};

struct ADJUSTOC // ID 8215
{
    TCAL atCal[4];
};

struct CALPASSWORD // ID 24600
{
    ECHAR eszPassword1[17];
    ECHAR eszPassword2[17];
};

struct ASICCOMMPARAM // ID 24601
{
    BYTE byValue1;
    BYTE byValue2;
    BYTE byValue3;
    BYTE byValue4;
    DWORD dwValue5;
    BYTE abyValues6[24];
    WORD wValue7;
    WORD wValue8;
};

struct CALACTIVE // ID 24602
{
    BYTE abyActive[4];
};

struct INTEGRATIONPARAM // ID 24603
{
    DWORD adwValues[7];
};

struct INTEGRATIONRESET // ID 24604
{
    DWORD adwValues[3];
};

struct BASEFLAGS // ID 24606
{
    DWORD dwFlags;
};

struct UDPRFBRIDGESTGS // ID 24607
{
    WORD wValue1;
    WORD wValue2;
};

struct NODELIMITS // IDs 8224, 24609
{
    WORD awLimits[14];
    WORD awValues[6];
};

struct TDCUCONF // ID 24610
{
    WORD wValue1;
    BYTE abyValues2[8];
};

struct TOURSETTINGS // ID 24611
{
    BYTE byValue1;
    DWORD dwValue2;
    DWORD dwValue3;
    DWORD dwValue4;
    DWORD adwValues5[2];
    DWORD dwValue6;
    DWORD dwValue7;
};

struct MEASVIEWSETTINGS // ID 24612
{
    DWORD adwValues1[2];
    BYTE abyValues2[2];
};

struct LASTSYSTEMERROR // ID 24613
{
    DWORD dwValue1;
    DWORD dwValue2;
};

struct RFPING // ID 8230
{
    DWORD dwValue1;
    DWORD dwValue2;
    BYTE byValue3;
};

struct PRINTERSETTINGS // ID 24615
{
    ECHAR eszText1[25];
    ECHAR eszText2[25];
    ECHAR eszText3[25];
    ECHAR eszText4[25];
    ECHAR eszText5[25];
    BYTE byValue6;
    BYTE byValue7;
};

struct Q320HTDESC // ID 24616
{
    BYTE byValue1;
    BYTE byValue2;
    WORD wValue3;
    DWORD dwValue4;
    DWORD dwValue5;
};

struct TROUTINGTABLEENTRY
{
    DWORD dwNodeSeNumb; // serial number of the node
    BYTE byHopCount;
};

struct TROUTINGTABLE // ID 24617; packed, the analyser's 50-byte routing table
{
    TROUTINGTABLEENTRY atEntries[10];
};

struct TITCPTIMEOUTS
{
    WORD wValue1;
    WORD wValue2;
    WORD wValue3;
};

struct TITCPSTGS // ID 24618
{
    TITCPTIMEOUTS tTimeouts1;
    TITCPTIMEOUTS tTimeouts2;
};

struct NODEFLAGS // ID 24619
{
    DWORD dwFlags;
};

struct RFSERVICECONF // ID 24620
{
    BYTE byValue1;
    DWORD dwValue2;
};

struct DCUADDR // ID 24621
{
    BYTE byAddr;
};

struct RADIOHOSTSN // ID 24622
{
    DWORD dwRadioHostSN;
};

} // namespace eedef

// Descriptors of the system IDs (and of the humidity records, which have no
// row of the table).
extern const DATAPACKDESCRIPTION g_PackEepDevIdent[];
extern const DATAPACKDESCRIPTION g_PackEepDevProdInfo[];
extern const DATAPACKDESCRIPTION g_PackDevSevInfo[];
extern const DATAPACKDESCRIPTION g_PackTOptions[];
extern const DATAPACKDESCRIPTION g_PackEthernetInterfaceData[];
extern const DATAPACKDESCRIPTION g_PackIPConfigData[];
extern const DATAPACKDESCRIPTION g_PackTcpIpTargetAddress[];
extern const DATAPACKDESCRIPTION g_PackTimeZoneInformation[];
extern const DATAPACKDESCRIPTION g_PackDisplayConfig[];
extern const DATAPACKDESCRIPTION g_PackTSystemName[];
extern const DATAPACKDESCRIPTION g_PackAdjustData[];
extern const DATAPACKDESCRIPTION g_PackMeasSet[];
extern const DATAPACKDESCRIPTION g_PackEepCalInfo[];
extern const DATAPACKDESCRIPTION g_PackTAddUsrStgs[];
extern const DATAPACKDESCRIPTION g_PackEepHumAdj[];
extern const DATAPACKDESCRIPTION g_PackEepHumAdjMin[];
extern const DATAPACKDESCRIPTION g_PackEepSaveHumAdj[];
extern const DATAPACKDESCRIPTION g_PackEepHumid[];
extern const DATAPACKDESCRIPTION g_PackEepHumidMin[];
extern const DATAPACKDESCRIPTION g_PackTRFClientStatus[];
extern const DATAPACKDESCRIPTION g_PackTRouterData[];
extern const DATAPACKDESCRIPTION g_PackTRFBaseStatus[];
extern const DATAPACKDESCRIPTION g_PackTMeasInfo[];
extern const DATAPACKDESCRIPTION g_PackTBaseConf[];
extern const DATAPACKDESCRIPTION g_PackGSMConfig[];
extern const DATAPACKDESCRIPTION g_PackProbeAlarmSettings[];
extern const DATAPACKDESCRIPTION g_PackEthernetClientSettings[];
extern const DATAPACKDESCRIPTION g_PackEthernetClientDebug[];
extern const DATAPACKDESCRIPTION g_PackEthernetClientStatus[];
extern const DATAPACKDESCRIPTION g_PackAdjustOC[];
extern const DATAPACKDESCRIPTION g_PackCalPassword[];
extern const DATAPACKDESCRIPTION g_PackAsicCommParam[];
extern const DATAPACKDESCRIPTION g_PackEepInfo[];
extern const DATAPACKDESCRIPTION g_PackCalActive[];
extern const DATAPACKDESCRIPTION g_PackIntegrationParam[];
extern const DATAPACKDESCRIPTION g_PackIntegrationReset[];
extern const DATAPACKDESCRIPTION g_PackBaseFlags[];
extern const DATAPACKDESCRIPTION g_PackUdpRfBridgeStgs[];
extern const DATAPACKDESCRIPTION g_PackNodeLimits[];
extern const DATAPACKDESCRIPTION g_PackTDcuConf[];
extern const DATAPACKDESCRIPTION g_PackTourSettings[];
extern const DATAPACKDESCRIPTION g_PackMeasViewSettings[];
extern const DATAPACKDESCRIPTION g_PackLastSystemError[];
extern const DATAPACKDESCRIPTION g_PackRfPing[];
extern const DATAPACKDESCRIPTION g_PackPrinterSettings[];
extern const DATAPACKDESCRIPTION g_PackQ320HTDesc[];
extern const DATAPACKDESCRIPTION g_PackRoutingTableEntry[];
extern const DATAPACKDESCRIPTION g_PackRoutingTable[];
extern const DATAPACKDESCRIPTION g_PackTiTCPTimeouts[];
extern const DATAPACKDESCRIPTION g_PackTiTCPStgs[];
extern const DATAPACKDESCRIPTION g_PackNodeFlags[];
extern const DATAPACKDESCRIPTION g_PackRFServiceConf[];
extern const DATAPACKDESCRIPTION g_PackDcuAddr[];
extern const DATAPACKDESCRIPTION g_PackRadioHostSN[];

// The row of the storage table with this ID, or none.
const IDSTGINFO* GetIdsStgInfo(WORD wId);

// Opens the ID area of a storage kind on the flash device. An area without
// a valid image gives E_FAIL (and no handle); an unknown kind E_UNEXPECTED.
HRESULT SystemIDCreate(BYTE byStorage, PIDFILE* ppFile);

// Reads a system ID into its native record (pbyData must be a record of the
// ID's native type). The record is written when the read succeeds, and also
// when the block's CRC fails (STG_E_CRCERROR): it then shows what the
// damaged block holds. After any other failure it is as it was.
HRESULT DAS_IDReadData(WORD wId, BYTE* pbyData);
// Writes a system ID from its native record, through its descriptor;
// wLength is the size of the native record. IDs without bit 14 need the
// protected write.
HRESULT DAS_IDWriteData(WORD wId, WORD wLength, const BYTE* pbyData);
HRESULT DAS_IDWriteProtectedData(WORD wId, WORD wLength, const BYTE* pbyData);

// Raw bytes of the info and configuration areas (device offsets 0..1535).
HRESULT DAS_ReadInfoConfStream(WORD wOffset, WORD wLength, BYTE* pbyData);
// Raw bytes of the configuration area (offsets 0..511 within it).
HRESULT DAS_WriteConfStream(WORD wOffset, WORD wLength, const BYTE* pbyData);

// Records the private area as 1024 bytes long when its ID 1 says 512 or
// less (result of that write); S_FALSE when it is already longer.
HRESULT DAS_CheckAndResizePrivateBlock(void);

#endif
