// Record layouts of the export files. Every record is declared once: its
// size, the offset of each field, a decoder from little-endian bytes and an
// encoder back to them (used by the sample-export generator and the tests).
// Nothing here depends on the host's struct padding or byte order.
//
// Decode reads exactly SIZE bytes from p; Encode writes exactly SIZE bytes to
// p, reserved fill bytes as 0.
#ifndef KV_DASTYPES_H
#define KV_DASTYPES_H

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

// Little-endian array loaders and stores shared by the record layouts.
namespace dasio {

template <std::size_t N> inline void LoadBytes(std::array<BYTE, N>& a, const BYTE* p)
{
    std::memcpy(a.data(), p, N);
}
template <std::size_t N> inline void StoreBytes(BYTE* p, const std::array<BYTE, N>& a)
{
    std::memcpy(p, a.data(), N);
}
template <std::size_t N> inline void LoadChars(std::array<char, N>& a, const BYTE* p)
{
    std::memcpy(a.data(), p, N);
}
template <std::size_t N> inline void StoreChars(BYTE* p, const std::array<char, N>& a)
{
    std::memcpy(p, a.data(), N);
}
template <std::size_t N> inline void LoadEchars(std::array<ECHAR, N>& a, const BYTE* p)
{
    for (std::size_t i = 0; i < N; ++i)
        a[i] = static_cast<ECHAR>(LeWord(p + 2 * i));
}
template <std::size_t N> inline void StoreEchars(BYTE* p, const std::array<ECHAR, N>& a)
{
    for (std::size_t i = 0; i < N; ++i)
        PutLeWord(p + 2 * i, static_cast<WORD>(a[i]));
}
template <std::size_t N> inline void LoadDwords(std::array<DWORD, N>& a, const BYTE* p)
{
    for (std::size_t i = 0; i < N; ++i)
        a[i] = LeDword(p + 4 * i);
}
template <std::size_t N> inline void StoreDwords(BYTE* p, const std::array<DWORD, N>& a)
{
    for (std::size_t i = 0; i < N; ++i)
        PutLeDword(p + 4 * i, a[i]);
}

} // namespace dasio

// ---------------------------------------------------------------------------
// Node identity at the start of DASNODESTATUS and DASNODEGET.
struct DASNODE
{
    static constexpr std::size_t SIZE = 8;
    static constexpr std::size_t OFS_dwNodeSN = 0;
    static constexpr std::size_t OFS_byNodeType = 4;
    static constexpr std::size_t OFS_byCurrentDirtyCounter = 5;

    DWORD dwNodeSN = 0; // UNDEF_ID: record not in use
    BYTE byNodeType = 0;
    BYTE byCurrentDirtyCounter = 0;

    static DASNODE Decode(const BYTE* p)
    {
        DASNODE r;
        r.dwNodeSN = LeDword(p + OFS_dwNodeSN);
        r.byNodeType = p[OFS_byNodeType];
        r.byCurrentDirtyCounter = p[OFS_byCurrentDirtyCounter];
        return r;
    }
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        PutLeDword(p + OFS_dwNodeSN, dwNodeSN);
        p[OFS_byNodeType] = byNodeType;
        p[OFS_byCurrentDirtyCounter] = byCurrentDirtyCounter;
    }
};
static_assert(DASNODE::OFS_byCurrentDirtyCounter + 1 + 2 == DASNODE::SIZE);

// ---------------------------------------------------------------------------
// getbase.bin: the base's SN and its two image blocks.
struct DASBASEGET
{
    static constexpr std::size_t SIZE = 1540;
    static constexpr std::size_t OFS_dwBaseSN = 0;
    static constexpr std::size_t OFS_byInfo = 4;
    static constexpr std::size_t OFS_byConf = 1028;

    DWORD dwBaseSN = 0;
    std::array<BYTE, INFO_BLOCK_SIZE> byInfo{};
    std::array<BYTE, CONF_BLOCK_SIZE> byConf{};

    static DASBASEGET Decode(const BYTE* p)
    {
        DASBASEGET r;
        r.dwBaseSN = LeDword(p + OFS_dwBaseSN);
        dasio::LoadBytes(r.byInfo, p + OFS_byInfo);
        dasio::LoadBytes(r.byConf, p + OFS_byConf);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwBaseSN, dwBaseSN);
        dasio::StoreBytes(p + OFS_byInfo, byInfo);
        dasio::StoreBytes(p + OFS_byConf, byConf);
    }
};
static_assert(DASBASEGET::OFS_byInfo == 4);
static_assert(DASBASEGET::OFS_byConf == DASBASEGET::OFS_byInfo + INFO_BLOCK_SIZE);
static_assert(DASBASEGET::OFS_byConf + CONF_BLOCK_SIZE == DASBASEGET::SIZE);

// ---------------------------------------------------------------------------
// getnodes.bin: one node's identity and its two image blocks.
struct DASNODEGET
{
    static constexpr std::size_t SIZE = 1544;
    static constexpr std::size_t OFS_Node = 0;
    static constexpr std::size_t OFS_byInfo = 8;
    static constexpr std::size_t OFS_byConf = 1032;

    DASNODE Node;
    std::array<BYTE, INFO_BLOCK_SIZE> byInfo{};
    std::array<BYTE, CONF_BLOCK_SIZE> byConf{};

    static DASNODEGET Decode(const BYTE* p)
    {
        DASNODEGET r;
        r.Node = DASNODE::Decode(p + OFS_Node);
        dasio::LoadBytes(r.byInfo, p + OFS_byInfo);
        dasio::LoadBytes(r.byConf, p + OFS_byConf);
        return r;
    }
    void Encode(BYTE* p) const
    {
        Node.Encode(p + OFS_Node);
        dasio::StoreBytes(p + OFS_byInfo, byInfo);
        dasio::StoreBytes(p + OFS_byConf, byConf);
    }
};
static_assert(DASNODEGET::OFS_byInfo == DASNODEGET::OFS_Node + DASNODE::SIZE);
static_assert(DASNODEGET::OFS_byConf == DASNODEGET::OFS_byInfo + INFO_BLOCK_SIZE);
static_assert(DASNODEGET::OFS_byConf + CONF_BLOCK_SIZE == DASNODEGET::SIZE);

// ---------------------------------------------------------------------------
// Status of one node as the base last saw it.
struct NODESTATUS
{
    static constexpr std::size_t SIZE = 20;
    static constexpr std::size_t OFS_wFirmwareVersion = 0;
    static constexpr std::size_t OFS_byBatteryCapacity = 2;
    static constexpr std::size_t OFS_byRadioQuality = 3;
    static constexpr std::size_t OFS_dwChannelFlags = 4;

    WORD wFirmwareVersion = 0;             // high byte major, low byte minor
    BYTE byBatteryCapacity = 0;            // percent
    BYTE byRadioQuality = 0;               // percent
    std::array<DWORD, 4> dwChannelFlags{}; // one per measuring channel

    static NODESTATUS Decode(const BYTE* p)
    {
        NODESTATUS r;
        r.wFirmwareVersion = LeWord(p + OFS_wFirmwareVersion);
        r.byBatteryCapacity = p[OFS_byBatteryCapacity];
        r.byRadioQuality = p[OFS_byRadioQuality];
        dasio::LoadDwords(r.dwChannelFlags, p + OFS_dwChannelFlags);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeWord(p + OFS_wFirmwareVersion, wFirmwareVersion);
        p[OFS_byBatteryCapacity] = byBatteryCapacity;
        p[OFS_byRadioQuality] = byRadioQuality;
        dasio::StoreDwords(p + OFS_dwChannelFlags, dwChannelFlags);
    }
};
static_assert(NODESTATUS::OFS_dwChannelFlags + 4 * 4 == NODESTATUS::SIZE);

// Communication counters of one node.
struct COMMSTAT
{
    static constexpr std::size_t SIZE = 16;
    static constexpr std::size_t OFS_dwActualComm24h = 0;
    static constexpr std::size_t OFS_dwExpectedComm24h = 4;
    static constexpr std::size_t OFS_dwActualCommAll = 8;
    static constexpr std::size_t OFS_dwExpectedCommAll = 12;

    DWORD dwActualComm24h = 0;
    DWORD dwExpectedComm24h = 0;
    DWORD dwActualCommAll = 0;
    DWORD dwExpectedCommAll = 0;

    static COMMSTAT Decode(const BYTE* p)
    {
        COMMSTAT r;
        r.dwActualComm24h = LeDword(p + OFS_dwActualComm24h);
        r.dwExpectedComm24h = LeDword(p + OFS_dwExpectedComm24h);
        r.dwActualCommAll = LeDword(p + OFS_dwActualCommAll);
        r.dwExpectedCommAll = LeDword(p + OFS_dwExpectedCommAll);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwActualComm24h, dwActualComm24h);
        PutLeDword(p + OFS_dwExpectedComm24h, dwExpectedComm24h);
        PutLeDword(p + OFS_dwActualCommAll, dwActualCommAll);
        PutLeDword(p + OFS_dwExpectedCommAll, dwExpectedCommAll);
    }
};
static_assert(COMMSTAT::OFS_dwExpectedCommAll + 4 == COMMSTAT::SIZE);

// nodestatus.bin: one record per node known to the base.
struct DASNODESTATUS
{
    static constexpr std::size_t SIZE = 48;
    static constexpr std::size_t OFS_Node = 0;
    static constexpr std::size_t OFS_NodeStatus = 8;
    static constexpr std::size_t OFS_CommStat = 28;
    static constexpr std::size_t OFS_dwRadioHost = 44;

    DASNODE Node;
    NODESTATUS NodeStatus;
    COMMSTAT CommStat;
    DWORD dwRadioHost = 0; // base, router or converter SN; UNDEF_ID: none

    static DASNODESTATUS Decode(const BYTE* p)
    {
        DASNODESTATUS r;
        r.Node = DASNODE::Decode(p + OFS_Node);
        r.NodeStatus = NODESTATUS::Decode(p + OFS_NodeStatus);
        r.CommStat = COMMSTAT::Decode(p + OFS_CommStat);
        r.dwRadioHost = LeDword(p + OFS_dwRadioHost);
        return r;
    }
    void Encode(BYTE* p) const
    {
        Node.Encode(p + OFS_Node);
        NodeStatus.Encode(p + OFS_NodeStatus);
        CommStat.Encode(p + OFS_CommStat);
        PutLeDword(p + OFS_dwRadioHost, dwRadioHost);
    }
};
static_assert(DASNODESTATUS::OFS_NodeStatus == DASNODE::SIZE);
static_assert(DASNODESTATUS::OFS_CommStat == DASNODESTATUS::OFS_NodeStatus + NODESTATUS::SIZE);
static_assert(DASNODESTATUS::OFS_dwRadioHost == DASNODESTATUS::OFS_CommStat + COMMSTAT::SIZE);
static_assert(DASNODESTATUS::OFS_dwRadioHost + 4 == DASNODESTATUS::SIZE);

// ---------------------------------------------------------------------------
// routercfg.bin: one row of the base's router configuration table.
struct ROUTERCFG
{
    static constexpr std::size_t SIZE = 24;
    static constexpr std::size_t OFS_dwRouterSN = 0;
    static constexpr std::size_t OFS_dwProbeSNs = 4;

    DWORD dwRouterSN = 0;              // UNDEF_ID: row not in use
    std::array<DWORD, 5> dwProbeSNs{}; // list ends at the first UNDEF_ID

    static ROUTERCFG Decode(const BYTE* p)
    {
        ROUTERCFG r;
        r.dwRouterSN = LeDword(p + OFS_dwRouterSN);
        dasio::LoadDwords(r.dwProbeSNs, p + OFS_dwProbeSNs);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwRouterSN, dwRouterSN);
        dasio::StoreDwords(p + OFS_dwProbeSNs, dwProbeSNs);
    }
};
static_assert(ROUTERCFG::OFS_dwProbeSNs + 5 * 4 == ROUTERCFG::SIZE);

// ---------------------------------------------------------------------------
// Device part of the base status.
struct BASEDEVSTATUS
{
    static constexpr std::size_t SIZE = 12;
    static constexpr std::size_t OFS_wFirmwareVersion = 0;
    static constexpr std::size_t OFS_byBatteryCapacity = 2;
    static constexpr std::size_t OFS_byFlags = 3;
    static constexpr std::size_t OFS_fBatteryVoltage = 4;
    static constexpr std::size_t OFS_fDeviceTemperature = 8;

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

    static BASEDEVSTATUS Decode(const BYTE* p)
    {
        BASEDEVSTATUS r;
        r.wFirmwareVersion = LeWord(p + OFS_wFirmwareVersion);
        r.byBatteryCapacity = p[OFS_byBatteryCapacity];
        r.byFlags = p[OFS_byFlags];
        r.fBatteryVoltage = LeFloat(p + OFS_fBatteryVoltage);
        r.fDeviceTemperature = LeFloat(p + OFS_fDeviceTemperature);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeWord(p + OFS_wFirmwareVersion, wFirmwareVersion);
        p[OFS_byBatteryCapacity] = byBatteryCapacity;
        p[OFS_byFlags] = byFlags;
        PutLeFloat(p + OFS_fBatteryVoltage, fBatteryVoltage);
        PutLeFloat(p + OFS_fDeviceTemperature, fDeviceTemperature);
    }
};
static_assert(BASEDEVSTATUS::OFS_fDeviceTemperature + 4 == BASEDEVSTATUS::SIZE);

// RF status of a base of version 2.
struct RFSTATUS2010
{
    static constexpr std::size_t SIZE = 12;
    static constexpr std::size_t OFS_dwSerNum = 0;
    static constexpr std::size_t OFS_byChannel = 4;
    static constexpr std::size_t OFS_byRfType = 5;
    static constexpr std::size_t OFS_bySrcAddr = 6;
    static constexpr std::size_t OFS_byDestAddr = 7;
    static constexpr std::size_t OFS_byAddrMode = 8;

    DWORD dwSerNum = 0;
    BYTE byChannel = 0;
    BYTE byRfType = 0;
    BYTE bySrcAddr = 0;
    BYTE byDestAddr = 0;
    BYTE byAddrMode = 0;

    static RFSTATUS2010 Decode(const BYTE* p)
    {
        RFSTATUS2010 r;
        r.dwSerNum = LeDword(p + OFS_dwSerNum);
        r.byChannel = p[OFS_byChannel];
        r.byRfType = p[OFS_byRfType];
        r.bySrcAddr = p[OFS_bySrcAddr];
        r.byDestAddr = p[OFS_byDestAddr];
        r.byAddrMode = p[OFS_byAddrMode];
        return r;
    }
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        PutLeDword(p + OFS_dwSerNum, dwSerNum);
        p[OFS_byChannel] = byChannel;
        p[OFS_byRfType] = byRfType;
        p[OFS_bySrcAddr] = bySrcAddr;
        p[OFS_byDestAddr] = byDestAddr;
        p[OFS_byAddrMode] = byAddrMode;
    }
};
static_assert(RFSTATUS2010::OFS_byAddrMode + 1 + 3 == RFSTATUS2010::SIZE);

// RF status of a base of any other version.
struct RFSTATUS
{
    static constexpr std::size_t SIZE = 12;
    static constexpr std::size_t OFS_dwSerNum = 0;
    static constexpr std::size_t OFS_byFWVersion = 4;
    static constexpr std::size_t OFS_byNetID = 7;
    static constexpr std::size_t OFS_byChannel = 8;
    static constexpr std::size_t OFS_byRfType = 9;

    DWORD dwSerNum = 0;
    std::array<BYTE, 3> byFWVersion{};
    BYTE byNetID = 0;
    BYTE byChannel = 0;
    BYTE byRfType = 0;

    static RFSTATUS Decode(const BYTE* p)
    {
        RFSTATUS r;
        r.dwSerNum = LeDword(p + OFS_dwSerNum);
        dasio::LoadBytes(r.byFWVersion, p + OFS_byFWVersion);
        r.byNetID = p[OFS_byNetID];
        r.byChannel = p[OFS_byChannel];
        r.byRfType = p[OFS_byRfType];
        return r;
    }
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        PutLeDword(p + OFS_dwSerNum, dwSerNum);
        dasio::StoreBytes(p + OFS_byFWVersion, byFWVersion);
        p[OFS_byNetID] = byNetID;
        p[OFS_byChannel] = byChannel;
        p[OFS_byRfType] = byRfType;
    }
};
static_assert(RFSTATUS::OFS_byNetID == RFSTATUS::OFS_byFWVersion + 3);
static_assert(RFSTATUS::OFS_byRfType + 1 + 2 == RFSTATUS::SIZE);

// Network settings of the base.
struct DASIPSTATUS
{
    static constexpr std::size_t SIZE = 336;
    static constexpr std::size_t OFS_dwIpAdr = 0;
    static constexpr std::size_t OFS_dwNetmask = 4;
    static constexpr std::size_t OFS_dwGateway = 8;
    static constexpr std::size_t OFS_dwDHCPServer = 12;
    static constexpr std::size_t OFS_dwPrimaryDNSServer = 16;
    static constexpr std::size_t OFS_dwSecondaryDNSServer = 20;
    static constexpr std::size_t OFS_szHostname = 24;
    static constexpr std::size_t OFS_szDNSDomainSuffix = 40;
    static constexpr std::size_t OFS_szDNSSearchDomain = 66;
    static constexpr std::size_t OFS_dwProxyServer = 324;
    static constexpr std::size_t OFS_dwProxyPort = 328;
    static constexpr std::size_t OFS_dwXServer = 332;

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

    static DASIPSTATUS Decode(const BYTE* p)
    {
        DASIPSTATUS r;
        r.dwIpAdr = LeDword(p + OFS_dwIpAdr);
        r.dwNetmask = LeDword(p + OFS_dwNetmask);
        r.dwGateway = LeDword(p + OFS_dwGateway);
        r.dwDHCPServer = LeDword(p + OFS_dwDHCPServer);
        r.dwPrimaryDNSServer = LeDword(p + OFS_dwPrimaryDNSServer);
        r.dwSecondaryDNSServer = LeDword(p + OFS_dwSecondaryDNSServer);
        dasio::LoadChars(r.szHostname, p + OFS_szHostname);
        dasio::LoadChars(r.szDNSDomainSuffix, p + OFS_szDNSDomainSuffix);
        dasio::LoadChars(r.szDNSSearchDomain, p + OFS_szDNSSearchDomain);
        r.dwProxyServer = LeDword(p + OFS_dwProxyServer);
        r.dwProxyPort = LeDword(p + OFS_dwProxyPort);
        r.dwXServer = LeDword(p + OFS_dwXServer);
        return r;
    }
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        PutLeDword(p + OFS_dwIpAdr, dwIpAdr);
        PutLeDword(p + OFS_dwNetmask, dwNetmask);
        PutLeDword(p + OFS_dwGateway, dwGateway);
        PutLeDword(p + OFS_dwDHCPServer, dwDHCPServer);
        PutLeDword(p + OFS_dwPrimaryDNSServer, dwPrimaryDNSServer);
        PutLeDword(p + OFS_dwSecondaryDNSServer, dwSecondaryDNSServer);
        dasio::StoreChars(p + OFS_szHostname, szHostname);
        dasio::StoreChars(p + OFS_szDNSDomainSuffix, szDNSDomainSuffix);
        dasio::StoreChars(p + OFS_szDNSSearchDomain, szDNSSearchDomain);
        PutLeDword(p + OFS_dwProxyServer, dwProxyServer);
        PutLeDword(p + OFS_dwProxyPort, dwProxyPort);
        PutLeDword(p + OFS_dwXServer, dwXServer);
    }
};
static_assert(DASIPSTATUS::OFS_szDNSDomainSuffix == DASIPSTATUS::OFS_szHostname + 16);
static_assert(DASIPSTATUS::OFS_szDNSSearchDomain == DASIPSTATUS::OFS_szDNSDomainSuffix + 26);
static_assert(DASIPSTATUS::OFS_dwProxyServer == DASIPSTATUS::OFS_szDNSSearchDomain + 256 + 2);
static_assert(DASIPSTATUS::OFS_dwXServer + 4 == DASIPSTATUS::SIZE);

// Identity and network data of the GSM modem.
struct GSMINFO
{
    static constexpr std::size_t SIZE = 134;
    static constexpr std::size_t OFS_szIMEI = 0;
    static constexpr std::size_t OFS_szIMSI = 16;
    static constexpr std::size_t OFS_szCCID = 32;
    static constexpr std::size_t OFS_szCrntMccMnc = 53;
    static constexpr std::size_t OFS_szCrntShortName = 59;
    static constexpr std::size_t OFS_szCrntLongName = 70;
    static constexpr std::size_t OFS_szMobileNumber = 87;
    static constexpr std::size_t OFS_szSMSServCenter = 108;
    static constexpr std::size_t OFS_bInfoRetrieved = 129;
    static constexpr std::size_t OFS_byBand = 130;
    static constexpr std::size_t OFS_byRadioQuality = 131;
    static constexpr std::size_t OFS_byPINAttempts = 132;
    static constexpr std::size_t OFS_byPUKAttempts = 133;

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

    static GSMINFO Decode(const BYTE* p)
    {
        GSMINFO r;
        dasio::LoadChars(r.szIMEI, p + OFS_szIMEI);
        dasio::LoadChars(r.szIMSI, p + OFS_szIMSI);
        dasio::LoadChars(r.szCCID, p + OFS_szCCID);
        dasio::LoadChars(r.szCrntMccMnc, p + OFS_szCrntMccMnc);
        dasio::LoadChars(r.szCrntShortName, p + OFS_szCrntShortName);
        dasio::LoadChars(r.szCrntLongName, p + OFS_szCrntLongName);
        dasio::LoadChars(r.szMobileNumber, p + OFS_szMobileNumber);
        dasio::LoadChars(r.szSMSServCenter, p + OFS_szSMSServCenter);
        r.bInfoRetrieved = p[OFS_bInfoRetrieved];
        r.byBand = p[OFS_byBand];
        r.byRadioQuality = p[OFS_byRadioQuality];
        r.byPINAttempts = p[OFS_byPINAttempts];
        r.byPUKAttempts = p[OFS_byPUKAttempts];
        return r;
    }
    void Encode(BYTE* p) const
    {
        dasio::StoreChars(p + OFS_szIMEI, szIMEI);
        dasio::StoreChars(p + OFS_szIMSI, szIMSI);
        dasio::StoreChars(p + OFS_szCCID, szCCID);
        dasio::StoreChars(p + OFS_szCrntMccMnc, szCrntMccMnc);
        dasio::StoreChars(p + OFS_szCrntShortName, szCrntShortName);
        dasio::StoreChars(p + OFS_szCrntLongName, szCrntLongName);
        dasio::StoreChars(p + OFS_szMobileNumber, szMobileNumber);
        dasio::StoreChars(p + OFS_szSMSServCenter, szSMSServCenter);
        p[OFS_bInfoRetrieved] = bInfoRetrieved;
        p[OFS_byBand] = byBand;
        p[OFS_byRadioQuality] = byRadioQuality;
        p[OFS_byPINAttempts] = byPINAttempts;
        p[OFS_byPUKAttempts] = byPUKAttempts;
    }
};
static_assert(GSMINFO::OFS_szCCID == GSMINFO::OFS_szIMSI + 16);
static_assert(GSMINFO::OFS_szCrntMccMnc == GSMINFO::OFS_szCCID + 21);
static_assert(GSMINFO::OFS_szCrntShortName == GSMINFO::OFS_szCrntMccMnc + 6);
static_assert(GSMINFO::OFS_szCrntLongName == GSMINFO::OFS_szCrntShortName + 11);
static_assert(GSMINFO::OFS_szMobileNumber == GSMINFO::OFS_szCrntLongName + 17);
static_assert(GSMINFO::OFS_szSMSServCenter == GSMINFO::OFS_szMobileNumber + 21);
static_assert(GSMINFO::OFS_bInfoRetrieved == GSMINFO::OFS_szSMSServCenter + 21);
static_assert(GSMINFO::OFS_byPUKAttempts + 1 == GSMINFO::SIZE);

// State of the GSM modem and its queues.
struct GSMSTATUS
{
    static constexpr std::size_t SIZE = 148;
    static constexpr std::size_t OFS_GSMInfo = 0;
    static constexpr std::size_t OFS_dwSendQCount = 136;
    static constexpr std::size_t OFS_dwReceiveQCount = 140;
    static constexpr std::size_t OFS_bActive = 144;
    static constexpr std::size_t OFS_byLastError = 145;
    static constexpr std::size_t OFS_wGsmAppVersion = 146;

    GSMINFO GSMInfo;
    DWORD dwSendQCount = 0;
    DWORD dwReceiveQCount = 0;
    BOOLEAN bActive = FALSE;
    BYTE byLastError = 0; // 0 to 13
    WORD wGsmAppVersion = 0;

    static GSMSTATUS Decode(const BYTE* p)
    {
        GSMSTATUS r;
        r.GSMInfo = GSMINFO::Decode(p + OFS_GSMInfo);
        r.dwSendQCount = LeDword(p + OFS_dwSendQCount);
        r.dwReceiveQCount = LeDword(p + OFS_dwReceiveQCount);
        r.bActive = p[OFS_bActive];
        r.byLastError = p[OFS_byLastError];
        r.wGsmAppVersion = LeWord(p + OFS_wGsmAppVersion);
        return r;
    }
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        GSMInfo.Encode(p + OFS_GSMInfo);
        PutLeDword(p + OFS_dwSendQCount, dwSendQCount);
        PutLeDword(p + OFS_dwReceiveQCount, dwReceiveQCount);
        p[OFS_bActive] = bActive;
        p[OFS_byLastError] = byLastError;
        PutLeWord(p + OFS_wGsmAppVersion, wGsmAppVersion);
    }
};
static_assert(GSMSTATUS::OFS_dwSendQCount == GSMINFO::SIZE + 2);
static_assert(GSMSTATUS::OFS_wGsmAppVersion + 2 == GSMSTATUS::SIZE);

// basestatus.bin: status of the base. The RF status is kept as its raw 12
// bytes because its layout depends on the base version: Rf2010() for a base
// of version 2, Rf() for any other.
struct BASESTATUS
{
    static constexpr std::size_t SIZE = 508;
    static constexpr std::size_t OFS_DevStatus = 0;
    static constexpr std::size_t OFS_RfStatus = 12;
    static constexpr std::size_t OFS_IPStatus = 24;
    static constexpr std::size_t OFS_GSMStatus = 360;

    BASEDEVSTATUS DevStatus;
    std::array<BYTE, 12> byRfStatus{};
    DASIPSTATUS IPStatus;
    GSMSTATUS GSMStatus;

    RFSTATUS2010 Rf2010() const { return RFSTATUS2010::Decode(byRfStatus.data()); }
    RFSTATUS Rf() const { return RFSTATUS::Decode(byRfStatus.data()); }
    void SetRf2010(const RFSTATUS2010& rf) { rf.Encode(byRfStatus.data()); }
    void SetRf(const RFSTATUS& rf) { rf.Encode(byRfStatus.data()); }

    static BASESTATUS Decode(const BYTE* p)
    {
        BASESTATUS r;
        r.DevStatus = BASEDEVSTATUS::Decode(p + OFS_DevStatus);
        dasio::LoadBytes(r.byRfStatus, p + OFS_RfStatus);
        r.IPStatus = DASIPSTATUS::Decode(p + OFS_IPStatus);
        r.GSMStatus = GSMSTATUS::Decode(p + OFS_GSMStatus);
        return r;
    }
    void Encode(BYTE* p) const
    {
        DevStatus.Encode(p + OFS_DevStatus);
        dasio::StoreBytes(p + OFS_RfStatus, byRfStatus);
        IPStatus.Encode(p + OFS_IPStatus);
        GSMStatus.Encode(p + OFS_GSMStatus);
    }
};
static_assert(BASESTATUS::OFS_RfStatus == BASEDEVSTATUS::SIZE);
static_assert(BASESTATUS::OFS_IPStatus == BASESTATUS::OFS_RfStatus + RFSTATUS::SIZE);
static_assert(BASESTATUS::OFS_GSMStatus == BASESTATUS::OFS_IPStatus + DASIPSTATUS::SIZE);
static_assert(BASESTATUS::OFS_GSMStatus + GSMSTATUS::SIZE == BASESTATUS::SIZE);
static_assert(BASESTATUS::OFS_IPStatus + DASIPSTATUS::OFS_dwProxyServer == 348);
static_assert(BASESTATUS::OFS_GSMStatus + GSMSTATUS::OFS_byLastError == 505);

// ---------------------------------------------------------------------------
// Owner of a physical slot: node SN and channel index.
struct SLOTSOURCE
{
    static constexpr std::size_t SIZE = 8;
    static constexpr std::size_t OFS_dwLoggerSN = 0;
    static constexpr std::size_t OFS_dwChannelIndex = 4;

    DWORD dwLoggerSN = 0;
    DWORD dwChannelIndex = 0;

    static SLOTSOURCE Decode(const BYTE* p)
    {
        SLOTSOURCE r;
        r.dwLoggerSN = LeDword(p + OFS_dwLoggerSN);
        r.dwChannelIndex = LeDword(p + OFS_dwChannelIndex);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwLoggerSN, dwLoggerSN);
        PutLeDword(p + OFS_dwChannelIndex, dwChannelIndex);
    }
};
static_assert(SLOTSOURCE::OFS_dwChannelIndex + 4 == SLOTSOURCE::SIZE);

// One measured value with its time stamp (export seconds).
struct SLOTRECORD
{
    static constexpr std::size_t SIZE = 8;
    static constexpr std::size_t OFS_dwTimestamp = 0;
    static constexpr std::size_t OFS_fValue = 4;

    DWORD dwTimestamp = 0;
    float fValue = 0.0f;

    static SLOTRECORD Decode(const BYTE* p)
    {
        SLOTRECORD r;
        r.dwTimestamp = LeDword(p + OFS_dwTimestamp);
        r.fValue = LeFloat(p + OFS_fValue);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwTimestamp, dwTimestamp);
        PutLeFloat(p + OFS_fValue, fValue);
    }
};
static_assert(SLOTRECORD::OFS_fValue + 4 == SLOTRECORD::SIZE);

// physslotinfo.bin: one measuring channel of one node; the record index is
// the physical slot index.
struct PHYSICALSLOTINFO
{
    static constexpr std::size_t SIZE = 24;
    static constexpr std::size_t OFS_Src = 0;
    static constexpr std::size_t OFS_NewestVal = 8;
    static constexpr std::size_t OFS_dwExtProbeSN = 16;
    static constexpr std::size_t OFS_wUnit = 20;
    static constexpr std::size_t OFS_byExp = 22;
    static constexpr std::size_t OFS_byCon = 23;

    SLOTSOURCE Src;
    SLOTRECORD NewestVal;
    DWORD dwExtProbeSN = 0;
    WORD wUnit = 0;
    SBYTE byExp = 0; // the value is shown with -byExp decimals
    BYTE byCon = 0;

    static PHYSICALSLOTINFO Decode(const BYTE* p)
    {
        PHYSICALSLOTINFO r;
        r.Src = SLOTSOURCE::Decode(p + OFS_Src);
        r.NewestVal = SLOTRECORD::Decode(p + OFS_NewestVal);
        r.dwExtProbeSN = LeDword(p + OFS_dwExtProbeSN);
        r.wUnit = LeWord(p + OFS_wUnit);
        r.byExp = static_cast<SBYTE>(p[OFS_byExp]);
        r.byCon = p[OFS_byCon];
        return r;
    }
    void Encode(BYTE* p) const
    {
        Src.Encode(p + OFS_Src);
        NewestVal.Encode(p + OFS_NewestVal);
        PutLeDword(p + OFS_dwExtProbeSN, dwExtProbeSN);
        PutLeWord(p + OFS_wUnit, wUnit);
        p[OFS_byExp] = static_cast<BYTE>(byExp);
        p[OFS_byCon] = byCon;
    }
};
static_assert(PHYSICALSLOTINFO::OFS_NewestVal == SLOTSOURCE::SIZE);
static_assert(PHYSICALSLOTINFO::OFS_dwExtProbeSN ==
              PHYSICALSLOTINFO::OFS_NewestVal + SLOTRECORD::SIZE);
static_assert(PHYSICALSLOTINFO::OFS_byCon + 1 == PHYSICALSLOTINFO::SIZE);

// slotmapping.bin: one logical slot ID (or UNDEF_ID) per physical slot.
constexpr std::size_t SLOTMAPPING_SIZE = 4;

// ---------------------------------------------------------------------------
// logslotinfo.bin of a base of any version but 2: one record per logical
// slot, the logical slot ID being the record index.
struct LOGICALSLOTINFO
{
    static constexpr std::size_t SIZE = 52;
    static constexpr std::size_t OFS_dwSlotState = 0;
    static constexpr std::size_t OFS_eszSlotName = 4;
    static constexpr std::size_t OFS_wViewUnit = 46;
    static constexpr std::size_t OFS_byViewExp = 48;

    DWORD dwSlotState = 0;
    std::array<ECHAR, 21> eszSlotName{}; // the channel name
    WORD wViewUnit = 0;
    SBYTE byViewExp = 0;

    static LOGICALSLOTINFO Decode(const BYTE* p)
    {
        LOGICALSLOTINFO r;
        r.dwSlotState = LeDword(p + OFS_dwSlotState);
        dasio::LoadEchars(r.eszSlotName, p + OFS_eszSlotName);
        r.wViewUnit = LeWord(p + OFS_wViewUnit);
        r.byViewExp = static_cast<SBYTE>(p[OFS_byViewExp]);
        return r;
    }
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        PutLeDword(p + OFS_dwSlotState, dwSlotState);
        dasio::StoreEchars(p + OFS_eszSlotName, eszSlotName);
        PutLeWord(p + OFS_wViewUnit, wViewUnit);
        p[OFS_byViewExp] = static_cast<BYTE>(byViewExp);
    }
};
static_assert(LOGICALSLOTINFO::OFS_wViewUnit == LOGICALSLOTINFO::OFS_eszSlotName + 21 * 2);
static_assert(LOGICALSLOTINFO::OFS_byViewExp + 1 + 3 == LOGICALSLOTINFO::SIZE);

// Scaling of a logical slot: gradient and offset.
struct SCALINGVALUES
{
    static constexpr std::size_t SIZE = 8;
    static constexpr std::size_t OFS_fGradient = 0;
    static constexpr std::size_t OFS_fOffset = 4;

    float fGradient = 0.0f;
    float fOffset = 0.0f;

    static SCALINGVALUES Decode(const BYTE* p)
    {
        SCALINGVALUES r;
        r.fGradient = LeFloat(p + OFS_fGradient);
        r.fOffset = LeFloat(p + OFS_fOffset);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeFloat(p + OFS_fGradient, fGradient);
        PutLeFloat(p + OFS_fOffset, fOffset);
    }
};
static_assert(SCALINGVALUES::OFS_fOffset + 4 == SCALINGVALUES::SIZE);

// A user-defined unit: code and text.
struct USERUNITENTRY
{
    static constexpr std::size_t SIZE = 28;
    static constexpr std::size_t OFS_wCode = 0;
    static constexpr std::size_t OFS_eszString = 2;

    WORD wCode = 0;
    std::array<ECHAR, 13> eszString{};

    static USERUNITENTRY Decode(const BYTE* p)
    {
        USERUNITENTRY r;
        r.wCode = LeWord(p + OFS_wCode);
        dasio::LoadEchars(r.eszString, p + OFS_eszString);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeWord(p + OFS_wCode, wCode);
        dasio::StoreEchars(p + OFS_eszString, eszString);
    }
};
static_assert(USERUNITENTRY::OFS_eszString + 13 * 2 == USERUNITENTRY::SIZE);

// Extra settings of a logical slot (base version 2).
struct LOGICALSLOTINFOEXTRAS
{
    static constexpr std::size_t SIZE = 128;
    static constexpr std::size_t OFS_bUseScaling = 0;
    static constexpr std::size_t OFS_bUseIntegrationTimeUnit = 1;
    static constexpr std::size_t OFS_wIntegrationTimeUnit = 2;
    static constexpr std::size_t OFS_Scaling = 4;
    static constexpr std::size_t OFS_UserUnit = 12;
    static constexpr std::size_t OFS_dwRESERVE = 40;

    BOOLEAN bUseScaling = FALSE;
    BOOLEAN bUseIntegrationTimeUnit = FALSE;
    WORD wIntegrationTimeUnit = 0;
    SCALINGVALUES Scaling;
    USERUNITENTRY UserUnit;
    std::array<DWORD, 22> dwRESERVE{};

    static LOGICALSLOTINFOEXTRAS Decode(const BYTE* p)
    {
        LOGICALSLOTINFOEXTRAS r;
        r.bUseScaling = p[OFS_bUseScaling];
        r.bUseIntegrationTimeUnit = p[OFS_bUseIntegrationTimeUnit];
        r.wIntegrationTimeUnit = LeWord(p + OFS_wIntegrationTimeUnit);
        r.Scaling = SCALINGVALUES::Decode(p + OFS_Scaling);
        r.UserUnit = USERUNITENTRY::Decode(p + OFS_UserUnit);
        dasio::LoadDwords(r.dwRESERVE, p + OFS_dwRESERVE);
        return r;
    }
    void Encode(BYTE* p) const
    {
        p[OFS_bUseScaling] = bUseScaling;
        p[OFS_bUseIntegrationTimeUnit] = bUseIntegrationTimeUnit;
        PutLeWord(p + OFS_wIntegrationTimeUnit, wIntegrationTimeUnit);
        Scaling.Encode(p + OFS_Scaling);
        UserUnit.Encode(p + OFS_UserUnit);
        dasio::StoreDwords(p + OFS_dwRESERVE, dwRESERVE);
    }
};
static_assert(LOGICALSLOTINFOEXTRAS::OFS_UserUnit ==
              LOGICALSLOTINFOEXTRAS::OFS_Scaling + SCALINGVALUES::SIZE);
static_assert(LOGICALSLOTINFOEXTRAS::OFS_dwRESERVE ==
              LOGICALSLOTINFOEXTRAS::OFS_UserUnit + USERUNITENTRY::SIZE);
static_assert(LOGICALSLOTINFOEXTRAS::OFS_dwRESERVE + 22 * 4 == LOGICALSLOTINFOEXTRAS::SIZE);

// logslotinfo.bin of a base of version 2: each record carries its ID.
struct LOGICALSLOTINFO2
{
    static constexpr std::size_t SIZE = 184;
    static constexpr std::size_t OFS_dwID = 0;
    static constexpr std::size_t OFS_lsi = 4;
    static constexpr std::size_t OFS_lsiext = 56;

    DWORD dwID = 0; // logical slot ID
    LOGICALSLOTINFO lsi;
    LOGICALSLOTINFOEXTRAS lsiext;

    static LOGICALSLOTINFO2 Decode(const BYTE* p)
    {
        LOGICALSLOTINFO2 r;
        r.dwID = LeDword(p + OFS_dwID);
        r.lsi = LOGICALSLOTINFO::Decode(p + OFS_lsi);
        r.lsiext = LOGICALSLOTINFOEXTRAS::Decode(p + OFS_lsiext);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwID, dwID);
        lsi.Encode(p + OFS_lsi);
        lsiext.Encode(p + OFS_lsiext);
    }
};
static_assert(LOGICALSLOTINFO2::OFS_lsiext == LOGICALSLOTINFO2::OFS_lsi + LOGICALSLOTINFO::SIZE);
static_assert(LOGICALSLOTINFO2::OFS_lsiext + LOGICALSLOTINFOEXTRAS::SIZE == LOGICALSLOTINFO2::SIZE);
static_assert(LOGICALSLOTINFO2::OFS_lsi + LOGICALSLOTINFO::OFS_eszSlotName == 8);

#include "dasalarmtypes.h"
#include "daslogtypes.h"

#endif
