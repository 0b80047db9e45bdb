// Record layouts of the log and table files that a single report reads:
// event and system log, error log, tour log, zones, GSM status log and radio
// log. Each is a field list (recordlayout.h) with its documented offsets.
#ifndef KV_DASLOGTYPES_H
#define KV_DASLOGTYPES_H

#include "recordlayout.h"
#include "ttypes.h"

#include <array>
#include <cstddef>
#include <cstring>

// One entry of eventlogrec.bin and of systemlogrec.bin.
struct DASLOGENTRY
{
    DWORD m_ulDate = 0;   // time stamp, export seconds
    DWORD m_ulSn = 0;     // SN of the base or node concerned
    DWORD m_ulAction = 0; // action code
    DWORD m_ulParam = 0;  // parameter, meaning by action

    using Layout = kvrec::Layout<16,                                        //
                                 kvrec::Field<&DASLOGENTRY::m_ulDate, 0>,   //
                                 kvrec::Field<&DASLOGENTRY::m_ulSn, 4>,     //
                                 kvrec::Field<&DASLOGENTRY::m_ulAction, 8>, //
                                 kvrec::Field<&DASLOGENTRY::m_ulParam, 12>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static DASLOGENTRY Decode(const BYTE* p) { return Layout::Decode<DASLOGENTRY>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// One entry of errorlogrec.bin: module, error kind and 64 bytes whose layout
// depends on the kind.
struct DASERRORLOGENTRY
{
    static constexpr std::size_t STREAM_SIZE = 64;

    DWORD dwTimestamp = 0; // time stamp, export seconds
    DWORD dwSourceSN = 0;  // SN of the device that logged the error
    DWORD dwAction = 0;    // module code
    DWORD dwParam = 0;     // error kind
    std::array<BYTE, STREAM_SIZE> vbyStream{};

    using Layout = kvrec::Layout<80,                                              //
                                 kvrec::Field<&DASERRORLOGENTRY::dwTimestamp, 0>, //
                                 kvrec::Field<&DASERRORLOGENTRY::dwSourceSN, 4>,  //
                                 kvrec::Field<&DASERRORLOGENTRY::dwAction, 8>,    //
                                 kvrec::Field<&DASERRORLOGENTRY::dwParam, 12>,    //
                                 kvrec::Field<&DASERRORLOGENTRY::vbyStream, 16>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static DASERRORLOGENTRY Decode(const BYTE* p) { return Layout::Decode<DASERRORLOGENTRY>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// The error stream of a failed SMS send: result, phone number and text. The
// two texts end at their first zero byte or at the end of their area; the
// last byte of the stream is not part of the record. Decode reads from the
// 64 stream bytes; Encode writes the 63 it covers, cutting texts longer than
// their area.
struct SMSSENDERROR
{
    static constexpr std::size_t PHONENUM_LEN = 14;
    static constexpr std::size_t TEXT_LEN = 45;

    HRESULT hRes = S_OK;
    char szPhoneNum[PHONENUM_LEN + 1] = {}; // always zero-terminated here
    char szText[TEXT_LEN + 1] = {};

    using Layout = kvrec::Layout<63,                                         //
                                 kvrec::Field<&SMSSENDERROR::hRes, 0>,       //
                                 kvrec::Field<&SMSSENDERROR::szPhoneNum, 4>, //
                                 kvrec::Field<&SMSSENDERROR::szText, 18>>;
    static constexpr std::size_t SIZE = Layout::SIZE; // bytes of the stream it covers
    static SMSSENDERROR Decode(const BYTE* p) { return Layout::Decode<SMSSENDERROR>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};
static_assert(SMSSENDERROR::SIZE < DASERRORLOGENTRY::STREAM_SIZE);

// The error stream of a failed heap allocation: four words of the allocator.
struct OUTOFMEMORYERROR
{
    DWORD dwC = 0;
    DWORD dwS = 0;
    DWORD dwLoc = 0;
    DWORD dwEnd = 0;

    using Layout = kvrec::Layout<16,                                        //
                                 kvrec::Field<&OUTOFMEMORYERROR::dwC, 0>,   //
                                 kvrec::Field<&OUTOFMEMORYERROR::dwS, 4>,   //
                                 kvrec::Field<&OUTOFMEMORYERROR::dwLoc, 8>, //
                                 kvrec::Field<&OUTOFMEMORYERROR::dwEnd, 12>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static OUTOFMEMORYERROR Decode(const BYTE* p) { return Layout::Decode<OUTOFMEMORYERROR>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// The error stream of a node alarm that could not be processed: the result
// and four words of the processing's program flow. (A failed node alarm
// request's stream holds the result alone.)
struct NODEALARMERROR
{
    HRESULT hRes = S_OK;
    DWORD dwProcessNodeAlarmProgramFlow = 0;
    DWORD dwProcessNodeAlarmSetupWSProgramFlow = 0;
    DWORD dwProcessNodeAlarmBuildAlertsProgramFlow1 = 0;
    DWORD dwProcessNodeAlarmBuildAlertsProgramFlow2 = 0;

    using Layout = kvrec::Layout<
        20,                                                                           //
        kvrec::Field<&NODEALARMERROR::hRes, 0>,                                       //
        kvrec::Field<&NODEALARMERROR::dwProcessNodeAlarmProgramFlow, 4>,              //
        kvrec::Field<&NODEALARMERROR::dwProcessNodeAlarmSetupWSProgramFlow, 8>,       //
        kvrec::Field<&NODEALARMERROR::dwProcessNodeAlarmBuildAlertsProgramFlow1, 12>, //
        kvrec::Field<&NODEALARMERROR::dwProcessNodeAlarmBuildAlertsProgramFlow2, 16>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static NODEALARMERROR Decode(const BYTE* p) { return Layout::Decode<NODEALARMERROR>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};
static_assert(OUTOFMEMORYERROR::SIZE <= DASERRORLOGENTRY::STREAM_SIZE);
static_assert(NODEALARMERROR::SIZE <= DASERRORLOGENTRY::STREAM_SIZE);

// One entry of tourlogrec.bin.
struct TOURLOGENTRY
{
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

    using Layout = kvrec::Layout<20,                                           //
                                 kvrec::Field<&TOURLOGENTRY::m_ulId, 0>,       //
                                 kvrec::Field<&TOURLOGENTRY::m_ulParentId, 4>, //
                                 kvrec::Field<&TOURLOGENTRY::m_ulTime, 8>,     //
                                 kvrec::Field<&TOURLOGENTRY::m_ulAction, 12>,  //
                                 kvrec::Field<&TOURLOGENTRY::m_ulParam, 16>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static TOURLOGENTRY Decode(const BYTE* p) { return Layout::Decode<TOURLOGENTRY>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// One zone of zones.bin: a named group of logical slots.
struct TZONE
{
    static constexpr std::size_t NAME_LEN = 21; // code units
    static constexpr std::size_t NUM_SLOTS = 254;

    // Bits of dwZoneFlags that have a name.
    static constexpr DWORD FLAG_STATIONARY = 0x01;
    static constexpr DWORD FLAG_TRANSPORT = 0x02;
    static constexpr DWORD FLAG_SHOOTENDOWN = 0x10;

    DWORD dwZoneID = 0; // UNDEF_ID: empty entry
    std::array<ECHAR, NAME_LEN> eszName{};
    std::array<DWORD, NUM_SLOTS> dwLogSlotIDs{}; // UNDEF_ID: empty position
    DWORD dwZoneFlags = 0;

    using Layout = kvrec::Layout<1068,                                   //
                                 kvrec::Field<&TZONE::dwZoneID, 0>,      //
                                 kvrec::Field<&TZONE::eszName, 4>,       //
                                 kvrec::Reserved<46, 2>,                 //
                                 kvrec::Field<&TZONE::dwLogSlotIDs, 48>, //
                                 kvrec::Field<&TZONE::dwZoneFlags, 1064>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static TZONE Decode(const BYTE* p) { return Layout::Decode<TZONE>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Signal statistics of the GSM modem, part of a GSM status log entry.
struct GSMSTAT
{
    DWORD dwMinRSSI = 0;
    DWORD dwMaxRSSI = 0;
    DWORD dwMeanRSSI = 0;
    DWORD dwConnLostCount = 0;

    using Layout = kvrec::Layout<16,                                    //
                                 kvrec::Field<&GSMSTAT::dwMinRSSI, 0>,  //
                                 kvrec::Field<&GSMSTAT::dwMaxRSSI, 4>,  //
                                 kvrec::Field<&GSMSTAT::dwMeanRSSI, 8>, //
                                 kvrec::Field<&GSMSTAT::dwConnLostCount, 12>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static GSMSTAT Decode(const BYTE* p) { return Layout::Decode<GSMSTAT>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// One entry of gsmstatlogrec.bin.
struct DASGSMSTATLOGENTRY
{
    DWORD dwTimestamp = 0; // time stamp, export seconds
    DWORD dwSourceSN = 0;
    DWORD dwAction = 0;
    GSMSTAT GsmStat;

    using Layout = kvrec::Layout<28,                                                //
                                 kvrec::Field<&DASGSMSTATLOGENTRY::dwTimestamp, 0>, //
                                 kvrec::Field<&DASGSMSTATLOGENTRY::dwSourceSN, 4>,  //
                                 kvrec::Field<&DASGSMSTATLOGENTRY::dwAction, 8>,    //
                                 kvrec::Field<&DASGSMSTATLOGENTRY::GsmStat, 12>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static DASGSMSTATLOGENTRY Decode(const BYTE* p)
    {
        return Layout::Decode<DASGSMSTATLOGENTRY>(p);
    }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// One entry of radiologrec.bin.
struct DASRADIOLOGENTRY
{
    DWORD dwTimestamp = 0; // time stamp, export seconds
    DWORD dwSourceSN = 0;  // SN of the sending node
    DWORD dwRSSI = 0;      // received signal strength

    using Layout = kvrec::Layout<12,                                              //
                                 kvrec::Field<&DASRADIOLOGENTRY::dwTimestamp, 0>, //
                                 kvrec::Field<&DASRADIOLOGENTRY::dwSourceSN, 4>,  //
                                 kvrec::Field<&DASRADIOLOGENTRY::dwRSSI, 8>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static DASRADIOLOGENTRY Decode(const BYTE* p) { return Layout::Decode<DASRADIOLOGENTRY>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

#endif
