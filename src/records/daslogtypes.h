// Record layouts of the log and table files that a single report reads:
// event and system log, error log, tour log, zones, GSM status log and radio
// log. Same pattern as dastypes.h: SIZE, OFS_ constants, Decode and Encode.
#ifndef KV_DASLOGTYPES_H
#define KV_DASLOGTYPES_H

#include "ttypes.h"

#include <array>
#include <cstddef>
#include <cstring>

// One entry of eventlogrec.bin and of systemlogrec.bin.
struct DASLOGENTRY
{
    static constexpr std::size_t SIZE = 16;
    static constexpr std::size_t OFS_m_ulDate = 0;
    static constexpr std::size_t OFS_m_ulSn = 4;
    static constexpr std::size_t OFS_m_ulAction = 8;
    static constexpr std::size_t OFS_m_ulParam = 12;

    DWORD m_ulDate = 0;   // time stamp, export seconds
    DWORD m_ulSn = 0;     // SN of the base or node concerned
    DWORD m_ulAction = 0; // action code
    DWORD m_ulParam = 0;  // parameter, meaning by action

    static DASLOGENTRY Decode(const BYTE* p)
    {
        DASLOGENTRY r;
        r.m_ulDate = LeDword(p + OFS_m_ulDate);
        r.m_ulSn = LeDword(p + OFS_m_ulSn);
        r.m_ulAction = LeDword(p + OFS_m_ulAction);
        r.m_ulParam = LeDword(p + OFS_m_ulParam);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_m_ulDate, m_ulDate);
        PutLeDword(p + OFS_m_ulSn, m_ulSn);
        PutLeDword(p + OFS_m_ulAction, m_ulAction);
        PutLeDword(p + OFS_m_ulParam, m_ulParam);
    }
};
static_assert(DASLOGENTRY::OFS_m_ulParam + 4 == DASLOGENTRY::SIZE);

// One entry of errorlogrec.bin: module, error kind and 64 bytes whose layout
// depends on the kind.
struct DASERRORLOGENTRY
{
    static constexpr std::size_t SIZE = 80;
    static constexpr std::size_t STREAM_SIZE = 64;
    static constexpr std::size_t OFS_dwTimestamp = 0;
    static constexpr std::size_t OFS_dwSourceSN = 4;
    static constexpr std::size_t OFS_dwAction = 8;
    static constexpr std::size_t OFS_dwParam = 12;
    static constexpr std::size_t OFS_vbyStream = 16;

    DWORD dwTimestamp = 0; // time stamp, export seconds
    DWORD dwSourceSN = 0;  // SN of the device that logged the error
    DWORD dwAction = 0;    // module code
    DWORD dwParam = 0;     // error kind
    std::array<BYTE, STREAM_SIZE> vbyStream{};

    static DASERRORLOGENTRY Decode(const BYTE* p)
    {
        DASERRORLOGENTRY r;
        r.dwTimestamp = LeDword(p + OFS_dwTimestamp);
        r.dwSourceSN = LeDword(p + OFS_dwSourceSN);
        r.dwAction = LeDword(p + OFS_dwAction);
        r.dwParam = LeDword(p + OFS_dwParam);
        std::memcpy(r.vbyStream.data(), p + OFS_vbyStream, STREAM_SIZE);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwTimestamp, dwTimestamp);
        PutLeDword(p + OFS_dwSourceSN, dwSourceSN);
        PutLeDword(p + OFS_dwAction, dwAction);
        PutLeDword(p + OFS_dwParam, dwParam);
        std::memcpy(p + OFS_vbyStream, vbyStream.data(), STREAM_SIZE);
    }
};
static_assert(DASERRORLOGENTRY::OFS_vbyStream + DASERRORLOGENTRY::STREAM_SIZE ==
              DASERRORLOGENTRY::SIZE);

// The error stream of a failed SMS send: result, phone number and text. The
// two texts end at their first zero byte or at the end of their area; the
// last byte of the stream is not part of the record.
struct SMSSENDERROR
{
    static constexpr std::size_t SIZE = 63; // bytes of the stream it covers
    static constexpr std::size_t PHONENUM_LEN = 14;
    static constexpr std::size_t TEXT_LEN = 45;
    static constexpr std::size_t OFS_hRes = 0;
    static constexpr std::size_t OFS_szPhoneNum = 4;
    static constexpr std::size_t OFS_szText = 18;

    HRESULT hRes = S_OK;
    char szPhoneNum[PHONENUM_LEN + 1] = {}; // always zero-terminated here
    char szText[TEXT_LEN + 1] = {};

    // p points to the 64 stream bytes.
    static SMSSENDERROR Decode(const BYTE* p)
    {
        SMSSENDERROR r;
        r.hRes = LeLong(p + OFS_hRes);
        CopyText(r.szPhoneNum, p + OFS_szPhoneNum, PHONENUM_LEN);
        CopyText(r.szText, p + OFS_szText, TEXT_LEN);
        return r;
    }
    // Writes the 63 bytes it covers; texts longer than their area are cut.
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        PutLeDword(p + OFS_hRes, static_cast<DWORD>(hRes));
        std::memcpy(p + OFS_szPhoneNum, szPhoneNum, ::strnlen(szPhoneNum, PHONENUM_LEN));
        std::memcpy(p + OFS_szText, szText, ::strnlen(szText, TEXT_LEN));
    }

  private:
    static void CopyText(char* pDst, const BYTE* pSrc, std::size_t cbMax)
    {
        std::size_t n = 0;
        while (n < cbMax && pSrc[n] != 0) {
            pDst[n] = static_cast<char>(pSrc[n]);
            ++n;
        }
        pDst[n] = '\0';
    }
};
static_assert(SMSSENDERROR::OFS_szText + SMSSENDERROR::TEXT_LEN == SMSSENDERROR::SIZE);
static_assert(SMSSENDERROR::SIZE < DASERRORLOGENTRY::STREAM_SIZE);

// Error kinds whose stream the error log decodes.
constexpr DWORD ERROR_PARAM_OUTOFMEMORY = 0x6205;
constexpr DWORD ERROR_PARAM_NODEALARM = 0x6207;
constexpr DWORD ERROR_PARAM_NODEALARMREQ = 0x6208;
constexpr DWORD ERROR_PARAM_SMSSEND = 0x6219;

// One entry of tourlogrec.bin.
struct TOURLOGENTRY
{
    static constexpr std::size_t SIZE = 20;
    static constexpr std::size_t OFS_m_ulId = 0;
    static constexpr std::size_t OFS_m_ulParentId = 4;
    static constexpr std::size_t OFS_m_ulTime = 8;
    static constexpr std::size_t OFS_m_ulAction = 12;
    static constexpr std::size_t OFS_m_ulParam = 16;

    // Action codes.
    static constexpr DWORD TOUR_START = 1;
    static constexpr DWORD TOUR_STOP = 2;
    static constexpr DWORD ADD_ZONE = 3;
    static constexpr DWORD REMOVE_ZONE = 4;
    static constexpr DWORD APPLY_TOURCARD = 0x40000000;

    DWORD m_ulId = 0;       // ID of this entry
    DWORD m_ulParentId = 0; // ID of the entry this one belongs to
    DWORD m_ulTime = 0;     // time stamp, export seconds
    DWORD m_ulAction = 0;
    DWORD m_ulParam = 0; // 0xFFFFFFFF: no parameter

    static TOURLOGENTRY Decode(const BYTE* p)
    {
        TOURLOGENTRY r;
        r.m_ulId = LeDword(p + OFS_m_ulId);
        r.m_ulParentId = LeDword(p + OFS_m_ulParentId);
        r.m_ulTime = LeDword(p + OFS_m_ulTime);
        r.m_ulAction = LeDword(p + OFS_m_ulAction);
        r.m_ulParam = LeDword(p + OFS_m_ulParam);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_m_ulId, m_ulId);
        PutLeDword(p + OFS_m_ulParentId, m_ulParentId);
        PutLeDword(p + OFS_m_ulTime, m_ulTime);
        PutLeDword(p + OFS_m_ulAction, m_ulAction);
        PutLeDword(p + OFS_m_ulParam, m_ulParam);
    }
};
static_assert(TOURLOGENTRY::OFS_m_ulParam + 4 == TOURLOGENTRY::SIZE);

// One zone of zones.bin: a named group of logical slots.
struct TZONE
{
    static constexpr std::size_t SIZE = 1068;
    static constexpr std::size_t NAME_LEN = 21; // code units
    static constexpr std::size_t NUM_SLOTS = 254;
    static constexpr std::size_t OFS_dwZoneID = 0;
    static constexpr std::size_t OFS_eszName = 4;
    static constexpr std::size_t OFS_dwLogSlotIDs = 48;
    static constexpr std::size_t OFS_dwZoneFlags = 1064;

    // Bits of dwZoneFlags that have a name.
    static constexpr DWORD FLAG_STATIONARY = 0x01;
    static constexpr DWORD FLAG_TRANSPORT = 0x02;
    static constexpr DWORD FLAG_SHOOTENDOWN = 0x10;

    DWORD dwZoneID = 0; // UNDEF_ID: empty entry
    std::array<ECHAR, NAME_LEN> eszName{};
    std::array<DWORD, NUM_SLOTS> dwLogSlotIDs{}; // UNDEF_ID: empty position
    DWORD dwZoneFlags = 0;

    static TZONE Decode(const BYTE* p)
    {
        TZONE r;
        r.dwZoneID = LeDword(p + OFS_dwZoneID);
        for (std::size_t i = 0; i < NAME_LEN; ++i)
            r.eszName[i] = static_cast<ECHAR>(LeWord(p + OFS_eszName + 2 * i));
        for (std::size_t i = 0; i < NUM_SLOTS; ++i)
            r.dwLogSlotIDs[i] = LeDword(p + OFS_dwLogSlotIDs + 4 * i);
        r.dwZoneFlags = LeDword(p + OFS_dwZoneFlags);
        return r;
    }
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        PutLeDword(p + OFS_dwZoneID, dwZoneID);
        for (std::size_t i = 0; i < NAME_LEN; ++i)
            PutLeWord(p + OFS_eszName + 2 * i, static_cast<WORD>(eszName[i]));
        for (std::size_t i = 0; i < NUM_SLOTS; ++i)
            PutLeDword(p + OFS_dwLogSlotIDs + 4 * i, dwLogSlotIDs[i]);
        PutLeDword(p + OFS_dwZoneFlags, dwZoneFlags);
    }
};
static_assert(TZONE::OFS_eszName + 2 * TZONE::NAME_LEN + 2 == TZONE::OFS_dwLogSlotIDs);
static_assert(TZONE::OFS_dwLogSlotIDs + 4 * TZONE::NUM_SLOTS == TZONE::OFS_dwZoneFlags);
static_assert(TZONE::OFS_dwZoneFlags + 4 == TZONE::SIZE);

// Signal statistics of the GSM modem, part of a GSM status log entry.
struct GSMSTAT
{
    static constexpr std::size_t SIZE = 16;
    static constexpr std::size_t OFS_dwMinRSSI = 0;
    static constexpr std::size_t OFS_dwMaxRSSI = 4;
    static constexpr std::size_t OFS_dwMeanRSSI = 8;
    static constexpr std::size_t OFS_dwConnLostCount = 12;

    DWORD dwMinRSSI = 0;
    DWORD dwMaxRSSI = 0;
    DWORD dwMeanRSSI = 0;
    DWORD dwConnLostCount = 0;

    static GSMSTAT Decode(const BYTE* p)
    {
        GSMSTAT r;
        r.dwMinRSSI = LeDword(p + OFS_dwMinRSSI);
        r.dwMaxRSSI = LeDword(p + OFS_dwMaxRSSI);
        r.dwMeanRSSI = LeDword(p + OFS_dwMeanRSSI);
        r.dwConnLostCount = LeDword(p + OFS_dwConnLostCount);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwMinRSSI, dwMinRSSI);
        PutLeDword(p + OFS_dwMaxRSSI, dwMaxRSSI);
        PutLeDword(p + OFS_dwMeanRSSI, dwMeanRSSI);
        PutLeDword(p + OFS_dwConnLostCount, dwConnLostCount);
    }
};
static_assert(GSMSTAT::OFS_dwConnLostCount + 4 == GSMSTAT::SIZE);

// One entry of gsmstatlogrec.bin.
struct DASGSMSTATLOGENTRY
{
    static constexpr std::size_t SIZE = 28;
    static constexpr std::size_t OFS_dwTimestamp = 0;
    static constexpr std::size_t OFS_dwSourceSN = 4;
    static constexpr std::size_t OFS_dwAction = 8;
    static constexpr std::size_t OFS_GsmStat = 12;

    DWORD dwTimestamp = 0; // time stamp, export seconds
    DWORD dwSourceSN = 0;
    DWORD dwAction = 0;
    GSMSTAT GsmStat;

    static DASGSMSTATLOGENTRY Decode(const BYTE* p)
    {
        DASGSMSTATLOGENTRY r;
        r.dwTimestamp = LeDword(p + OFS_dwTimestamp);
        r.dwSourceSN = LeDword(p + OFS_dwSourceSN);
        r.dwAction = LeDword(p + OFS_dwAction);
        r.GsmStat = GSMSTAT::Decode(p + OFS_GsmStat);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwTimestamp, dwTimestamp);
        PutLeDword(p + OFS_dwSourceSN, dwSourceSN);
        PutLeDword(p + OFS_dwAction, dwAction);
        GsmStat.Encode(p + OFS_GsmStat);
    }
};
static_assert(DASGSMSTATLOGENTRY::OFS_GsmStat + GSMSTAT::SIZE == DASGSMSTATLOGENTRY::SIZE);

// One entry of radiologrec.bin.
struct DASRADIOLOGENTRY
{
    static constexpr std::size_t SIZE = 12;
    static constexpr std::size_t OFS_dwTimestamp = 0;
    static constexpr std::size_t OFS_dwSourceSN = 4;
    static constexpr std::size_t OFS_dwRSSI = 8;

    DWORD dwTimestamp = 0; // time stamp, export seconds
    DWORD dwSourceSN = 0;  // SN of the sending node
    DWORD dwRSSI = 0;      // received signal strength

    static DASRADIOLOGENTRY Decode(const BYTE* p)
    {
        DASRADIOLOGENTRY r;
        r.dwTimestamp = LeDword(p + OFS_dwTimestamp);
        r.dwSourceSN = LeDword(p + OFS_dwSourceSN);
        r.dwRSSI = LeDword(p + OFS_dwRSSI);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwTimestamp, dwTimestamp);
        PutLeDword(p + OFS_dwSourceSN, dwSourceSN);
        PutLeDword(p + OFS_dwRSSI, dwRSSI);
    }
};
static_assert(DASRADIOLOGENTRY::OFS_dwRSSI + 4 == DASRADIOLOGENTRY::SIZE);

#endif
