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

#include <type_traits>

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

// The system IDs, one constant each, in the order of the storage table.
// The analyser decodes three of them from node images: EEPMEASSETID,
// EEPRFBASESTATUSID and EEPROUTINGTABLEID; GetIdName gives their names.
constexpr WORD EEPDEVIDENTID = 2;              // 0x0002, device identity (SN)
constexpr WORD EEPDEVPRODINFOID = 3;           // 0x0003, production data
constexpr WORD EEPDEVSEVINFOID = 24582;        // 0x6006, service data
constexpr WORD EEPOPTIONSID = 8194;            // 0x2002, options
constexpr WORD EEPETHERNETIFID = 8195;         // 0x2003, ethernet interface
constexpr WORD EEPIPCONFIGID = 24580;          // 0x6004, IP configuration
constexpr WORD EEPTCPIPTARGETID = 24581;       // 0x6005, TCP/IP target address
constexpr WORD EEPTIMEZONEID = 24587;          // 0x600B, time zone
constexpr WORD EEPDISPLAYCONFIGID = 24583;     // 0x6007, display
constexpr WORD EEPSYSTEMNAMEID = 24584;        // 0x6008, name of the device
constexpr WORD EEPADJUSTDATAID = 8193;         // 0x2001, adjustment
constexpr WORD EEPMEASSETID = 24588;           // 0x600C, measurement settings
constexpr WORD EEPCALINFOID = 16406;           // 0x4016, calibration
constexpr WORD EEPADDUSRSTGSID = 24586;        // 0x600A, additional user settings
constexpr WORD EEPRFCLIENTSTATUSID = 24589;    // 0x600D, radio client status
constexpr WORD EEPROUTERDATAID = 24590;        // 0x600E, router data
constexpr WORD EEPRFBASESTATUSID = 24593;      // 0x6011, radio channel and net ID
constexpr WORD EEPMEASINFOID = 8207;           // 0x200F, measurement channels
constexpr WORD EEPBASECONFID = 24592;          // 0x6010, base configuration
constexpr WORD EEPGSMCONFIGID = 24594;         // 0x6012, GSM configuration
constexpr WORD EEPPROBEALARMSID = 24595;       // 0x6013, probe alarm settings
constexpr WORD EEPPROBEALARMS2ID = 24605;      // 0x601D, second alarm settings
constexpr WORD EEPPROBEALARMS3ID = 24623;      // 0x602F, third alarm settings
constexpr WORD EEPETHCLIENTSETTINGSID = 24596; // 0x6014, ethernet client
constexpr WORD EEPETHCLIENTDEBUGID = 24597;    // 0x6015
constexpr WORD EEPETHCLIENTSTATUSID = 24598;   // 0x6016
constexpr WORD EEPADJUSTOCID = 8215;           // 0x2017
constexpr WORD EEPCALPASSWORDID = 24600;       // 0x6018, calibration password
constexpr WORD EEPASICCOMMPARAMID = 24601;     // 0x6019
constexpr WORD EEPCALACTIVEID = 24602;         // 0x601A
constexpr WORD EEPINTEGRATIONPARAMID = 24603;  // 0x601B
constexpr WORD EEPINTEGRATIONRESETID = 24604;  // 0x601C
constexpr WORD EEPBASEFLAGSID = 24606;         // 0x601E
constexpr WORD EEPUDPRFBRIDGESTGSID = 24607;   // 0x601F
constexpr WORD EEPNODELIMITSINFOID = 8224;     // 0x2020, limits in the info area
constexpr WORD EEPNODELIMITSID = 24609;        // 0x6021, limits in the configuration area
constexpr WORD EEPDCUCONFID = 24610;           // 0x6022
constexpr WORD EEPTOURSETTINGSID = 24611;      // 0x6023
constexpr WORD EEPMEASVIEWSETTINGSID = 24612;  // 0x6024
constexpr WORD EEPLASTSYSTEMERRORID = 24613;   // 0x6025
constexpr WORD EEPRFPINGID = 8230;             // 0x2026
constexpr WORD EEPPRINTERSETTINGSID = 24615;   // 0x6027
constexpr WORD EEPQ320HTDESCID = 24616;        // 0x6028
constexpr WORD EEPROUTINGTABLEID = 24617;      // 0x6029, routing table of a router
constexpr WORD EEPTITCPSTGSID = 24618;         // 0x602A
constexpr WORD EEPNODEFLAGSID = 24619;         // 0x602B
constexpr WORD EEPRFSERVICECONFID = 24620;     // 0x602C
constexpr WORD EEPDCUADDRID = 24621;           // 0x602D
constexpr WORD EEPRADIOHOSTSNID = 24622;       // 0x602E, SN of the radio host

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

// One routing entry of a router: a node it reaches and the hops to it
// (1: direct neighbour; 0 ends the entries in use).
struct TROUTINGTABLEENTRY
{
    DWORD dwNodeSeNumb; // serial number of the node
    BYTE byHopCount;
};

// A router's routing table (ID 24617). Stored packed: ten entries of 5
// bytes back to back, the 50 bytes the analyser reads.
struct TROUTINGTABLE
{
    TROUTINGTABLEENTRY atEntries[10];
};
constexpr WORD ROUTINGTABLE_STORED_SIZE = 50;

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

// The name under which the system's texts refer to an ID ("EEPMEASSETID"),
// for the three IDs the analyser decodes; none for every other ID.
const char* GetIdName(WORD wId);

// The native record of a system ID from its stored bytes (the packed form, as
// a read without pack context delivers them), expanded by the ID's
// descriptor: for readers that fetch the stored bytes themselves. pbyStored
// holds at least the record's packed length. T is the ID's native record
// (eedef::TMEASSET for EEPMEASSETID); for any other ID or a T of another size
// than the ID's row, the record stays zeroed.
template <class T> T DAS_ExpandStored(WORD wId, const BYTE* pbyStored)
{
    static_assert(std::is_trivially_copyable_v<T>);
    T tRecord{};
    const IDSTGINFO* pRow = GetIdsStgInfo(wId);
    if (pRow != nullptr && pRow->wLength == sizeof(T))
        ExpandData(reinterpret_cast<BYTE*>(&tRecord), pbyStored, pRow->pPackDesc);
    return tRecord;
}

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
