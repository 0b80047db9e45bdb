// Record layouts of the export files. Every record is declared once, as its
// members and one field list with the documented offset of each field
// (recordlayout.h); its size, the decoder from little-endian bytes and the
// encoder back to them (used by the sample-export generator and the tests)
// follow from that list, and every offset is checked when compiling.
//
// Decode reads exactly SIZE bytes from p; Encode writes exactly SIZE bytes to
// p, reserved fill bytes as 0.
#ifndef KV_DASTYPES_H
#define KV_DASTYPES_H

#include "recordlayout.h"
#include "ttypes.h"

#include <array>
#include <cstddef>
#include <cstring>

// Node type codes.
constexpr BYTE NODETYPE_RADIO_ROUTER = 1;
constexpr BYTE NODETYPE_RADIO_PROBE = 2;
constexpr BYTE NODETYPE_ETHERNET_PROBE = 3;
constexpr BYTE NODETYPE_CONVERTER = 4;
constexpr BYTE NODETYPE_EXTENDER = 5;
constexpr BYTE NODETYPE_DRIVERCAB_UNIT = 6;

// Size of the two storage images every device carries.
constexpr std::size_t INFO_BLOCK_SIZE = 1024;
constexpr std::size_t CONF_BLOCK_SIZE = 512;

// ---------------------------------------------------------------------------
// Node identity at the start of DASNODESTATUS and DASNODEGET.
struct DASNODE
{
    DWORD dwNodeSN = 0; // UNDEF_ID: record not in use
    BYTE byNodeType = 0;
    BYTE byCurrentDirtyCounter = 0;

    using Layout = kvrec::Layout<8,                                                //
                                 kvrec::Field<&DASNODE::dwNodeSN, 0>,              //
                                 kvrec::Field<&DASNODE::byNodeType, 4>,            //
                                 kvrec::Field<&DASNODE::byCurrentDirtyCounter, 5>, //
                                 kvrec::Reserved<6, 2>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static DASNODE Decode(const BYTE* p) { return Layout::Decode<DASNODE>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// ---------------------------------------------------------------------------
// getbase.bin: the base's SN and its two image blocks.
struct DASBASEGET
{
    DWORD dwBaseSN = 0;
    std::array<BYTE, INFO_BLOCK_SIZE> byInfo{};
    std::array<BYTE, CONF_BLOCK_SIZE> byConf{};

    using Layout = kvrec::Layout<1540,                                   //
                                 kvrec::Field<&DASBASEGET::dwBaseSN, 0>, //
                                 kvrec::Field<&DASBASEGET::byInfo, 4>,   //
                                 kvrec::Field<&DASBASEGET::byConf, 1028>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static DASBASEGET Decode(const BYTE* p) { return Layout::Decode<DASBASEGET>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// ---------------------------------------------------------------------------
// getnodes.bin: one node's identity and its two image blocks.
struct DASNODEGET
{
    DASNODE Node;
    std::array<BYTE, INFO_BLOCK_SIZE> byInfo{};
    std::array<BYTE, CONF_BLOCK_SIZE> byConf{};

    using Layout = kvrec::Layout<1544,                                 //
                                 kvrec::Field<&DASNODEGET::Node, 0>,   //
                                 kvrec::Field<&DASNODEGET::byInfo, 8>, //
                                 kvrec::Field<&DASNODEGET::byConf, 1032>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static DASNODEGET Decode(const BYTE* p) { return Layout::Decode<DASNODEGET>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// ---------------------------------------------------------------------------
// Status of one node as the base last saw it.
struct NODESTATUS
{
    WORD wFirmwareVersion = 0;             // high byte major, low byte minor
    BYTE byBatteryCapacity = 0;            // percent
    BYTE byRadioQuality = 0;               // percent
    std::array<DWORD, 4> dwChannelFlags{}; // one per measuring channel

    using Layout = kvrec::Layout<20,                                              //
                                 kvrec::Field<&NODESTATUS::wFirmwareVersion, 0>,  //
                                 kvrec::Field<&NODESTATUS::byBatteryCapacity, 2>, //
                                 kvrec::Field<&NODESTATUS::byRadioQuality, 3>,    //
                                 kvrec::Field<&NODESTATUS::dwChannelFlags, 4>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static NODESTATUS Decode(const BYTE* p) { return Layout::Decode<NODESTATUS>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Communication counters of one node.
struct COMMSTAT
{
    DWORD dwActualComm24h = 0;
    DWORD dwExpectedComm24h = 0;
    DWORD dwActualCommAll = 0;
    DWORD dwExpectedCommAll = 0;

    using Layout = kvrec::Layout<16,                                            //
                                 kvrec::Field<&COMMSTAT::dwActualComm24h, 0>,   //
                                 kvrec::Field<&COMMSTAT::dwExpectedComm24h, 4>, //
                                 kvrec::Field<&COMMSTAT::dwActualCommAll, 8>,   //
                                 kvrec::Field<&COMMSTAT::dwExpectedCommAll, 12>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static COMMSTAT Decode(const BYTE* p) { return Layout::Decode<COMMSTAT>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// nodestatus.bin: one record per node known to the base.
struct DASNODESTATUS
{
    DASNODE Node;
    NODESTATUS NodeStatus;
    COMMSTAT CommStat;
    DWORD dwRadioHost = 0; // base, router or converter SN; UNDEF_ID: none

    using Layout = kvrec::Layout<48,                                          //
                                 kvrec::Field<&DASNODESTATUS::Node, 0>,       //
                                 kvrec::Field<&DASNODESTATUS::NodeStatus, 8>, //
                                 kvrec::Field<&DASNODESTATUS::CommStat, 28>,  //
                                 kvrec::Field<&DASNODESTATUS::dwRadioHost, 44>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static DASNODESTATUS Decode(const BYTE* p) { return Layout::Decode<DASNODESTATUS>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// ---------------------------------------------------------------------------
// routercfg.bin: one row of the base's router configuration table.
struct ROUTERCFG
{
    DWORD dwRouterSN = 0;              // UNDEF_ID: row not in use
    std::array<DWORD, 5> dwProbeSNs{}; // list ends at the first UNDEF_ID

    using Layout = kvrec::Layout<24,                                      //
                                 kvrec::Field<&ROUTERCFG::dwRouterSN, 0>, //
                                 kvrec::Field<&ROUTERCFG::dwProbeSNs, 4>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ROUTERCFG Decode(const BYTE* p) { return Layout::Decode<ROUTERCFG>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// ---------------------------------------------------------------------------
// Device part of the base status.
struct BASEDEVSTATUS
{
    // Bits of byFlags (bits 1 to 3 carry no meaning for the analyser).
    static constexpr BYTE FLAG_BATTERYCHARGING = 0x01;
    static constexpr BYTE FLAG_MDOCSIZE256MB = 0x10;
    static constexpr BYTE FLAG_MDOCSIZE512MB = 0x20;
    static constexpr BYTE FLAG_MAINTENANCE_NEEDED = 0x40;
    static constexpr BYTE FLAG_WAITSYSTEMBOOT = 0x80;

    WORD wFirmwareVersion = 0; // high byte: the base version
    BYTE byBatteryCapacity = 0;
    BYTE byFlags = 0;
    float fBatteryVoltage = 0.0f;
    float fDeviceTemperature = 0.0f;

    using Layout = kvrec::Layout<12,                                                 //
                                 kvrec::Field<&BASEDEVSTATUS::wFirmwareVersion, 0>,  //
                                 kvrec::Field<&BASEDEVSTATUS::byBatteryCapacity, 2>, //
                                 kvrec::Field<&BASEDEVSTATUS::byFlags, 3>,           //
                                 kvrec::Field<&BASEDEVSTATUS::fBatteryVoltage, 4>,   //
                                 kvrec::Field<&BASEDEVSTATUS::fDeviceTemperature, 8>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static BASEDEVSTATUS Decode(const BYTE* p) { return Layout::Decode<BASEDEVSTATUS>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// RF status of a base of version 2.
struct RFSTATUS2010
{
    DWORD dwSerNum = 0;
    BYTE byChannel = 0;
    BYTE byRfType = 0;
    BYTE bySrcAddr = 0;
    BYTE byDestAddr = 0;
    BYTE byAddrMode = 0;

    using Layout = kvrec::Layout<12,                                         //
                                 kvrec::Field<&RFSTATUS2010::dwSerNum, 0>,   //
                                 kvrec::Field<&RFSTATUS2010::byChannel, 4>,  //
                                 kvrec::Field<&RFSTATUS2010::byRfType, 5>,   //
                                 kvrec::Field<&RFSTATUS2010::bySrcAddr, 6>,  //
                                 kvrec::Field<&RFSTATUS2010::byDestAddr, 7>, //
                                 kvrec::Field<&RFSTATUS2010::byAddrMode, 8>, //
                                 kvrec::Reserved<9, 3>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static RFSTATUS2010 Decode(const BYTE* p) { return Layout::Decode<RFSTATUS2010>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// RF status of a base of any other version.
struct RFSTATUS
{
    DWORD dwSerNum = 0;
    std::array<BYTE, 3> byFWVersion{};
    BYTE byNetID = 0;
    BYTE byChannel = 0;
    BYTE byRfType = 0;

    using Layout = kvrec::Layout<12,                                      //
                                 kvrec::Field<&RFSTATUS::dwSerNum, 0>,    //
                                 kvrec::Field<&RFSTATUS::byFWVersion, 4>, //
                                 kvrec::Field<&RFSTATUS::byNetID, 7>,     //
                                 kvrec::Field<&RFSTATUS::byChannel, 8>,   //
                                 kvrec::Field<&RFSTATUS::byRfType, 9>,    //
                                 kvrec::Reserved<10, 2>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static RFSTATUS Decode(const BYTE* p) { return Layout::Decode<RFSTATUS>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Network settings of the base.
struct DASIPSTATUS
{
    // IPv4 fields are kept as LeDword of the four stored bytes, so the
    // lowest byte of the value is the first number of the dotted form.
    DWORD dwIpAdr = 0;
    DWORD dwNetmask = 0;
    DWORD dwGateway = 0;
    DWORD dwDHCPServer = 0;
    DWORD dwPrimaryDNSServer = 0;
    DWORD dwSecondaryDNSServer = 0;
    std::array<char, 16> szHostname{};
    std::array<char, 26> szDNSDomainSuffix{};
    std::array<char, 256> szDNSSearchDomain{};
    DWORD dwProxyServer = 0;
    DWORD dwProxyPort = 0;
    DWORD dwXServer = 0;

    using Layout = kvrec::Layout<336,                                                  //
                                 kvrec::Field<&DASIPSTATUS::dwIpAdr, 0>,               //
                                 kvrec::Field<&DASIPSTATUS::dwNetmask, 4>,             //
                                 kvrec::Field<&DASIPSTATUS::dwGateway, 8>,             //
                                 kvrec::Field<&DASIPSTATUS::dwDHCPServer, 12>,         //
                                 kvrec::Field<&DASIPSTATUS::dwPrimaryDNSServer, 16>,   //
                                 kvrec::Field<&DASIPSTATUS::dwSecondaryDNSServer, 20>, //
                                 kvrec::Field<&DASIPSTATUS::szHostname, 24>,           //
                                 kvrec::Field<&DASIPSTATUS::szDNSDomainSuffix, 40>,    //
                                 kvrec::Field<&DASIPSTATUS::szDNSSearchDomain, 66>,    //
                                 kvrec::Reserved<322, 2>,                              //
                                 kvrec::Field<&DASIPSTATUS::dwProxyServer, 324>,       //
                                 kvrec::Field<&DASIPSTATUS::dwProxyPort, 328>,         //
                                 kvrec::Field<&DASIPSTATUS::dwXServer, 332>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static DASIPSTATUS Decode(const BYTE* p) { return Layout::Decode<DASIPSTATUS>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Identity and network data of the GSM modem.
struct GSMINFO
{
    std::array<char, 16> szIMEI{};
    std::array<char, 16> szIMSI{};
    std::array<char, 21> szCCID{};
    std::array<char, 6> szCrntMccMnc{};
    std::array<char, 11> szCrntShortName{};
    std::array<char, 17> szCrntLongName{};
    std::array<char, 21> szMobileNumber{};
    std::array<char, 21> szSMSServCenter{};
    BOOLEAN bInfoRetrieved = FALSE;
    BYTE byBand = 0;
    BYTE byRadioQuality = 0;
    BYTE byPINAttempts = 0;
    BYTE byPUKAttempts = 0;

    using Layout = kvrec::Layout<134,                                          //
                                 kvrec::Field<&GSMINFO::szIMEI, 0>,            //
                                 kvrec::Field<&GSMINFO::szIMSI, 16>,           //
                                 kvrec::Field<&GSMINFO::szCCID, 32>,           //
                                 kvrec::Field<&GSMINFO::szCrntMccMnc, 53>,     //
                                 kvrec::Field<&GSMINFO::szCrntShortName, 59>,  //
                                 kvrec::Field<&GSMINFO::szCrntLongName, 70>,   //
                                 kvrec::Field<&GSMINFO::szMobileNumber, 87>,   //
                                 kvrec::Field<&GSMINFO::szSMSServCenter, 108>, //
                                 kvrec::Field<&GSMINFO::bInfoRetrieved, 129>,  //
                                 kvrec::Field<&GSMINFO::byBand, 130>,          //
                                 kvrec::Field<&GSMINFO::byRadioQuality, 131>,  //
                                 kvrec::Field<&GSMINFO::byPINAttempts, 132>,   //
                                 kvrec::Field<&GSMINFO::byPUKAttempts, 133>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static GSMINFO Decode(const BYTE* p) { return Layout::Decode<GSMINFO>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// State of the GSM modem and its queues.
struct GSMSTATUS
{
    GSMINFO GSMInfo;
    DWORD dwSendQCount = 0;
    DWORD dwReceiveQCount = 0;
    BOOLEAN bActive = FALSE;
    BYTE byLastError = 0; // 0 to 13
    WORD wGsmAppVersion = 0;

    using Layout = kvrec::Layout<148,                                            //
                                 kvrec::Field<&GSMSTATUS::GSMInfo, 0>,           //
                                 kvrec::Reserved<134, 2>,                        //
                                 kvrec::Field<&GSMSTATUS::dwSendQCount, 136>,    //
                                 kvrec::Field<&GSMSTATUS::dwReceiveQCount, 140>, //
                                 kvrec::Field<&GSMSTATUS::bActive, 144>,         //
                                 kvrec::Field<&GSMSTATUS::byLastError, 145>,     //
                                 kvrec::Field<&GSMSTATUS::wGsmAppVersion, 146>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static GSMSTATUS Decode(const BYTE* p) { return Layout::Decode<GSMSTATUS>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// basestatus.bin: status of the base. The RF status is kept as its raw 12
// bytes because its layout depends on the base version: Rf2010() for a base
// of version 2, Rf() for any other.
struct BASESTATUS
{
    BASEDEVSTATUS DevStatus;
    std::array<BYTE, 12> byRfStatus{};
    DASIPSTATUS IPStatus;
    GSMSTATUS GSMStatus;

    RFSTATUS2010 Rf2010() const { return RFSTATUS2010::Decode(byRfStatus.data()); }
    RFSTATUS Rf() const { return RFSTATUS::Decode(byRfStatus.data()); }
    void SetRf2010(const RFSTATUS2010& rf) { rf.Encode(byRfStatus.data()); }
    void SetRf(const RFSTATUS& rf) { rf.Encode(byRfStatus.data()); }

    using Layout = kvrec::Layout<508,                                       //
                                 kvrec::Field<&BASESTATUS::DevStatus, 0>,   //
                                 kvrec::Field<&BASESTATUS::byRfStatus, 12>, //
                                 kvrec::Field<&BASESTATUS::IPStatus, 24>,   //
                                 kvrec::Field<&BASESTATUS::GSMStatus, 360>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static BASESTATUS Decode(const BYTE* p) { return Layout::Decode<BASESTATUS>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};
static_assert(RFSTATUS2010::SIZE == std::tuple_size_v<decltype(BASESTATUS::byRfStatus)>);
static_assert(RFSTATUS::SIZE == std::tuple_size_v<decltype(BASESTATUS::byRfStatus)>);

// ---------------------------------------------------------------------------
// Owner of a physical slot: node SN and channel index.
struct SLOTSOURCE
{
    DWORD dwLoggerSN = 0;
    DWORD dwChannelIndex = 0;

    using Layout = kvrec::Layout<8,                                        //
                                 kvrec::Field<&SLOTSOURCE::dwLoggerSN, 0>, //
                                 kvrec::Field<&SLOTSOURCE::dwChannelIndex, 4>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static SLOTSOURCE Decode(const BYTE* p) { return Layout::Decode<SLOTSOURCE>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// One measured value with its time stamp (export seconds).
struct SLOTRECORD
{
    DWORD dwTimestamp = 0;
    float fValue = 0.0f;

    using Layout = kvrec::Layout<8,                                         //
                                 kvrec::Field<&SLOTRECORD::dwTimestamp, 0>, //
                                 kvrec::Field<&SLOTRECORD::fValue, 4>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static SLOTRECORD Decode(const BYTE* p) { return Layout::Decode<SLOTRECORD>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// physslotinfo.bin: one measuring channel of one node; the record index is
// the physical slot index.
struct PHYSICALSLOTINFO
{
    SLOTSOURCE Src;
    SLOTRECORD NewestVal;
    DWORD dwExtProbeSN = 0;
    WORD wUnit = 0;
    SBYTE byExp = 0; // the value is shown with -byExp decimals
    BYTE byCon = 0;

    using Layout = kvrec::Layout<24,                                                //
                                 kvrec::Field<&PHYSICALSLOTINFO::Src, 0>,           //
                                 kvrec::Field<&PHYSICALSLOTINFO::NewestVal, 8>,     //
                                 kvrec::Field<&PHYSICALSLOTINFO::dwExtProbeSN, 16>, //
                                 kvrec::Field<&PHYSICALSLOTINFO::wUnit, 20>,        //
                                 kvrec::Field<&PHYSICALSLOTINFO::byExp, 22>,        //
                                 kvrec::Field<&PHYSICALSLOTINFO::byCon, 23>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static PHYSICALSLOTINFO Decode(const BYTE* p) { return Layout::Decode<PHYSICALSLOTINFO>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// slotmapping.bin: one logical slot ID (or UNDEF_ID) per physical slot.
constexpr std::size_t SLOTMAPPING_SIZE = 4;

// ---------------------------------------------------------------------------
// logslotinfo.bin of a base of any version but 2: one record per logical
// slot, the logical slot ID being the record index.
struct LOGICALSLOTINFO
{
    DWORD dwSlotState = 0;
    std::array<ECHAR, 21> eszSlotName{}; // the channel name
    WORD wViewUnit = 0;
    SBYTE byViewExp = 0;

    using Layout = kvrec::Layout<52,                                             //
                                 kvrec::Field<&LOGICALSLOTINFO::dwSlotState, 0>, //
                                 kvrec::Field<&LOGICALSLOTINFO::eszSlotName, 4>, //
                                 kvrec::Field<&LOGICALSLOTINFO::wViewUnit, 46>,  //
                                 kvrec::Field<&LOGICALSLOTINFO::byViewExp, 48>,  //
                                 kvrec::Reserved<49, 3>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static LOGICALSLOTINFO Decode(const BYTE* p) { return Layout::Decode<LOGICALSLOTINFO>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Scaling of a logical slot: gradient and offset.
struct SCALINGVALUES
{
    float fGradient = 0.0f;
    float fOffset = 0.0f;

    using Layout = kvrec::Layout<8,                                          //
                                 kvrec::Field<&SCALINGVALUES::fGradient, 0>, //
                                 kvrec::Field<&SCALINGVALUES::fOffset, 4>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static SCALINGVALUES Decode(const BYTE* p) { return Layout::Decode<SCALINGVALUES>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// A user-defined unit: code and text.
struct USERUNITENTRY
{
    WORD wCode = 0;
    std::array<ECHAR, 13> eszString{};

    using Layout = kvrec::Layout<28,                                     //
                                 kvrec::Field<&USERUNITENTRY::wCode, 0>, //
                                 kvrec::Field<&USERUNITENTRY::eszString, 2>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static USERUNITENTRY Decode(const BYTE* p) { return Layout::Decode<USERUNITENTRY>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Extra settings of a logical slot (base version 2).
struct LOGICALSLOTINFOEXTRAS
{
    BOOLEAN bUseScaling = FALSE;
    BOOLEAN bUseIntegrationTimeUnit = FALSE;
    WORD wIntegrationTimeUnit = 0;
    SCALINGVALUES Scaling;
    USERUNITENTRY UserUnit;
    std::array<DWORD, 22> dwRESERVE{};

    using Layout =
        kvrec::Layout<128,                                                              //
                      kvrec::Field<&LOGICALSLOTINFOEXTRAS::bUseScaling, 0>,             //
                      kvrec::Field<&LOGICALSLOTINFOEXTRAS::bUseIntegrationTimeUnit, 1>, //
                      kvrec::Field<&LOGICALSLOTINFOEXTRAS::wIntegrationTimeUnit, 2>,    //
                      kvrec::Field<&LOGICALSLOTINFOEXTRAS::Scaling, 4>,                 //
                      kvrec::Field<&LOGICALSLOTINFOEXTRAS::UserUnit, 12>,               //
                      kvrec::Field<&LOGICALSLOTINFOEXTRAS::dwRESERVE, 40>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static LOGICALSLOTINFOEXTRAS Decode(const BYTE* p)
    {
        return Layout::Decode<LOGICALSLOTINFOEXTRAS>(p);
    }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// logslotinfo.bin of a base of version 2: each record carries its ID.
struct LOGICALSLOTINFO2
{
    DWORD dwID = 0; // logical slot ID
    LOGICALSLOTINFO lsi;
    LOGICALSLOTINFOEXTRAS lsiext;

    using Layout = kvrec::Layout<184,                                      //
                                 kvrec::Field<&LOGICALSLOTINFO2::dwID, 0>, //
                                 kvrec::Field<&LOGICALSLOTINFO2::lsi, 4>,  //
                                 kvrec::Field<&LOGICALSLOTINFO2::lsiext, 56>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static LOGICALSLOTINFO2 Decode(const BYTE* p) { return Layout::Decode<LOGICALSLOTINFO2>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

#include "dasalarmtypes.h"
#include "daslogtypes.h"

#endif
