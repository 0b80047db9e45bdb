// Record layouts of the alarm tables, the alarm log and the current alerts.
// Each is a field list (recordlayout.h) with its documented offsets.
#ifndef KV_DASALARMTYPES_H
#define KV_DASALARMTYPES_H

#include "recordlayout.h"
#include "ttypes.h"

#include <array>
#include <cstddef>
#include <cstring>

// Condition tags (bits 0 to 14 of ALRTENTRY::wTag); bit 15 marks the
// condition active.
constexpr WORD ALRT_TAG_LOWER_LIMIT = 1;
constexpr WORD ALRT_TAG_UPPER_LIMIT = 2;
constexpr WORD ALRT_TAG_STATUS_EVENT = 3;
constexpr WORD ALRT_TAG_LOWER_WARNING = 4;
constexpr WORD ALRT_TAG_UPPER_WARNING = 5;
constexpr WORD ALRT_TAG_LOWER_GRADIENT = 6;
constexpr WORD ALRT_TAG_UPPER_GRADIENT = 7;
constexpr WORD ALRT_TAG_MASK = 0x7FFF;
constexpr WORD ALRT_TAG_ACTIVE = 0x8000;

// Status event whose argument packs the RP, EP and mobile fields.
constexpr WORD ALRT_EVENT_CONNECTION_MISSING = 2;

// Limit form of a condition's parameters (every tag but the status event).
struct ALRTCONDLIMIT
{
    WORD wUnit = 0;
    WORD wExtraHigh = 0;
    float fVal = 0;
    float fHyst = 0;

    using Layout = kvrec::Layout<12,                                          //
                                 kvrec::Field<&ALRTCONDLIMIT::wUnit, 0>,      //
                                 kvrec::Field<&ALRTCONDLIMIT::wExtraHigh, 2>, //
                                 kvrec::Field<&ALRTCONDLIMIT::fVal, 4>,       //
                                 kvrec::Field<&ALRTCONDLIMIT::fHyst, 8>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ALRTCONDLIMIT Decode(const BYTE* p) { return Layout::Decode<ALRTCONDLIMIT>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Status form of a condition's parameters (the status event tag). It covers
// the whole 12-byte condition; the last four bytes belong to the limit form
// only and are written as zero.
struct ALRTCONDSTATUS
{
    WORD wEvent = 0;
    WORD wFill = 0;
    DWORD dwArg = 0;

    // Fields of the argument of a missing connection.
    WORD wRP() const { return static_cast<WORD>(dwArg & 0x7FF); }
    WORD wEP() const { return static_cast<WORD>((dwArg >> 11) & 0x7FF); }
    WORD wMobil() const { return static_cast<WORD>(dwArg >> 22); }
    static DWORD PackConnectionArg(WORD wRP, WORD wEP, WORD wMobil)
    {
        return (static_cast<DWORD>(wRP) & 0x7FF) | ((static_cast<DWORD>(wEP) & 0x7FF) << 11) |
               ((static_cast<DWORD>(wMobil) & 0x3FF) << 22);
    }

    using Layout = kvrec::Layout<12,                                       //
                                 kvrec::Field<&ALRTCONDSTATUS::wEvent, 0>, //
                                 kvrec::Field<&ALRTCONDSTATUS::wFill, 2>,  //
                                 kvrec::Field<&ALRTCONDSTATUS::dwArg, 4>,  //
                                 kvrec::Reserved<8, 4>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ALRTCONDSTATUS Decode(const BYTE* p) { return Layout::Decode<ALRTCONDSTATUS>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// One alarm condition. The 12 parameter bytes are kept as stored and read in
// the form that the tag selects.
struct ALRTENTRY
{
    static constexpr std::size_t COND_SIZE = 12;

    WORD wTag = 0;
    WORD wExtraLow = 0;
    std::array<BYTE, COND_SIZE> aCond{};

    ALRTCONDLIMIT Limit() const { return ALRTCONDLIMIT::Decode(aCond.data()); }
    ALRTCONDSTATUS Status() const { return ALRTCONDSTATUS::Decode(aCond.data()); }
    void SetLimit(const ALRTCONDLIMIT& c) { c.Encode(aCond.data()); }
    void SetStatus(const ALRTCONDSTATUS& c) { c.Encode(aCond.data()); }

    using Layout = kvrec::Layout<16,                                     //
                                 kvrec::Field<&ALRTENTRY::wTag, 0>,      //
                                 kvrec::Field<&ALRTENTRY::wExtraLow, 2>, //
                                 kvrec::Field<&ALRTENTRY::aCond, 4>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ALRTENTRY Decode(const BYTE* p) { return Layout::Decode<ALRTENTRY>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};
static_assert(ALRTCONDLIMIT::SIZE == ALRTENTRY::COND_SIZE);
static_assert(ALRTCONDSTATUS::SIZE == ALRTENTRY::COND_SIZE);

// A condition stream as stored in an alarm group: a count and room for 24
// entries. The count may claim more; no more than 24 are ever used.
struct ALRTSTREAM
{
    static constexpr std::size_t MAX_ENTRIES = 24;

    WORD wNumCond = 0;
    WORD wFill = 0;
    std::array<ALRTENTRY, MAX_ENTRIES> vEntry{};

    using Layout = kvrec::Layout<388,                                    //
                                 kvrec::Field<&ALRTSTREAM::wNumCond, 0>, //
                                 kvrec::Field<&ALRTSTREAM::wFill, 2>,    //
                                 kvrec::Field<&ALRTSTREAM::vEntry, 4>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ALRTSTREAM Decode(const BYTE* p) { return Layout::Decode<ALRTSTREAM>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Action flags of an alarm group.
constexpr DWORD ALARM_ACTION_RELAIS = 1u << 0;
constexpr DWORD ALARM_ACTION_SECOND_RELAIS = 1u << 1;
constexpr DWORD ALARM_ACTION_SMS = 1u << 2;
constexpr DWORD ALARM_ACTION_EMAIL = 1u << 3;
constexpr DWORD ALARM_ACTION_BEEPER = 1u << 4;
constexpr DWORD ALARM_ACTION_LED = 1u << 5;
constexpr DWORD ALARM_ACTION_GRADIENT_GROUP = 1u << 29;
constexpr DWORD ALARM_ACTION_WARNING_GROUP = 1u << 30;

// An ID of UNDEF_ID ends each of the four alarm configuration tables.

// alarmgroups.bin: one alarm group.
struct ALARMGROUPSRECORD
{
    static constexpr std::size_t NAME_UNITS = 64;

    DWORD m_ulAlarmGroupId = 0;
    ALRTSTREAM m_szCondition;
    DWORD m_ulAction = 0;
    DWORD m_ulDelay = 0; // reminder in bits 16-31, higher delay 8-15, lower 0-7
    std::array<ECHAR, NAME_UNITS> m_szName{};

    using Layout = kvrec::Layout<528,                                                   //
                                 kvrec::Field<&ALARMGROUPSRECORD::m_ulAlarmGroupId, 0>, //
                                 kvrec::Field<&ALARMGROUPSRECORD::m_szCondition, 4>,    //
                                 kvrec::Field<&ALARMGROUPSRECORD::m_ulAction, 392>,     //
                                 kvrec::Field<&ALARMGROUPSRECORD::m_ulDelay, 396>,      //
                                 kvrec::Field<&ALARMGROUPSRECORD::m_szName, 400>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ALARMGROUPSRECORD Decode(const BYTE* p) { return Layout::Decode<ALARMGROUPSRECORD>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// alarmsrcrec.bin: one node channel that belongs to an alarm group.
struct ALARMSRCRECORD
{
    DWORD m_ulAlarmGroupId = 0;
    DWORD m_ulSrcId = 0;
    DWORD m_ulSrcOrdinal = 0;

    using Layout = kvrec::Layout<12,                                                 //
                                 kvrec::Field<&ALARMSRCRECORD::m_ulAlarmGroupId, 0>, //
                                 kvrec::Field<&ALARMSRCRECORD::m_ulSrcId, 4>,        //
                                 kvrec::Field<&ALARMSRCRECORD::m_ulSrcOrdinal, 8>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ALARMSRCRECORD Decode(const BYTE* p) { return Layout::Decode<ALARMSRCRECORD>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// A recipient's weekly schedule: per day (Monday first) 96 bits, one per
// quarter hour; bit b of a day is bit b % 32 of the day's word b / 32.
struct RCPTSCHEDULE
{
    static constexpr std::size_t DAYS = 7;
    static constexpr std::size_t WORDS_PER_DAY = 3;

    std::array<std::array<DWORD, WORDS_PER_DAY>, DAYS> dwDaySchedule{};

    bool Bit(std::size_t nDay, std::size_t nBit) const
    {
        return ((dwDaySchedule[nDay][nBit / 32] >> (nBit % 32)) & 1u) != 0;
    }

    using Layout = kvrec::Layout<84, kvrec::Field<&RCPTSCHEDULE::dwDaySchedule, 0>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static RCPTSCHEDULE Decode(const BYTE* p) { return Layout::Decode<RCPTSCHEDULE>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Recipient classes.
constexpr DWORD RCPT_SMS = 1u << 0;
constexpr DWORD RCPT_SMSMAIL = 1u << 1;
constexpr DWORD RCPT_EMAIL = 1u << 2;

// alarmrcps.bin: one recipient.
struct RECIPIENTRECORD
{
    static constexpr std::size_t ADRESS_UNITS = 128;
    static constexpr std::size_t PHONE_UNITS = 80;
    static constexpr std::size_t DISPLAYNAME_UNITS = 96;

    DWORD m_ulRecipientId = 0;
    DWORD m_ulClass = 0;
    std::array<ECHAR, ADRESS_UNITS> m_szAdress{};
    std::array<ECHAR, PHONE_UNITS> m_szSMSPhoneNumber{};
    RCPTSCHEDULE m_ulSchedule;
    std::array<ECHAR, DISPLAYNAME_UNITS> m_szDisplayName{};

    using Layout = kvrec::Layout<700,                                                     //
                                 kvrec::Field<&RECIPIENTRECORD::m_ulRecipientId, 0>,      //
                                 kvrec::Field<&RECIPIENTRECORD::m_ulClass, 4>,            //
                                 kvrec::Field<&RECIPIENTRECORD::m_szAdress, 8>,           //
                                 kvrec::Field<&RECIPIENTRECORD::m_szSMSPhoneNumber, 264>, //
                                 kvrec::Field<&RECIPIENTRECORD::m_ulSchedule, 424>,       //
                                 kvrec::Field<&RECIPIENTRECORD::m_szDisplayName, 508>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static RECIPIENTRECORD Decode(const BYTE* p) { return Layout::Decode<RECIPIENTRECORD>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// alarmroute.bin: which recipients an alarm group's alarm goes to.
struct ALARMROUTERECORD
{
    static constexpr std::size_t MESSAGE_UNITS = 80;

    DWORD m_ulId = 0;
    DWORD m_ulAlarmGroupId = 0;
    DWORD m_ulRecipientId = 0;
    DWORD m_ulActive = 0;
    std::array<ECHAR, MESSAGE_UNITS> m_szMessage{};
    DWORD m_ulSpan1 = 0; // minutes
    DWORD m_ulAltRecipient1 = 0;
    DWORD m_ulSpan2 = 0; // minutes
    DWORD m_ulAltRecipient2 = 0;

    using Layout = kvrec::Layout<192,                                                     //
                                 kvrec::Field<&ALARMROUTERECORD::m_ulId, 0>,              //
                                 kvrec::Field<&ALARMROUTERECORD::m_ulAlarmGroupId, 4>,    //
                                 kvrec::Field<&ALARMROUTERECORD::m_ulRecipientId, 8>,     //
                                 kvrec::Field<&ALARMROUTERECORD::m_ulActive, 12>,         //
                                 kvrec::Field<&ALARMROUTERECORD::m_szMessage, 16>,        //
                                 kvrec::Field<&ALARMROUTERECORD::m_ulSpan1, 176>,         //
                                 kvrec::Field<&ALARMROUTERECORD::m_ulAltRecipient1, 180>, //
                                 kvrec::Field<&ALARMROUTERECORD::m_ulSpan2, 184>,         //
                                 kvrec::Field<&ALARMROUTERECORD::m_ulAltRecipient2, 188>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ALARMROUTERECORD Decode(const BYTE* p) { return Layout::Decode<ALARMROUTERECORD>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// Bit 0 of an alarm state word: the alarm is signalling (clear: it returned
// to normal).
constexpr DWORD ALARM_STATE_SIGNALING = 1u << 0;

// alarmlogrec.bin: one alarm log record. The file has no end marker.
struct ALARMLOGENTRY
{
    static constexpr std::size_t QUITNAME_UNITS = 80;

    DWORD m_ulId = 0;
    DWORD m_ulSrcId = 0;
    DWORD m_ulSrcOrdinal = 0;
    DWORD m_dt = 0;
    DWORD m_ulState = 0;
    // Entry 0: the condition that was met; entry 1: the measured value in
    // its limit form.
    std::array<ALRTENTRY, 2> Condition{};
    DWORD m_ulParentLogId = 0;
    std::array<ECHAR, QUITNAME_UNITS> m_szQuitName{};

    using Layout = kvrec::Layout<216,                                               //
                                 kvrec::Field<&ALARMLOGENTRY::m_ulId, 0>,           //
                                 kvrec::Field<&ALARMLOGENTRY::m_ulSrcId, 4>,        //
                                 kvrec::Field<&ALARMLOGENTRY::m_ulSrcOrdinal, 8>,   //
                                 kvrec::Field<&ALARMLOGENTRY::m_dt, 12>,            //
                                 kvrec::Field<&ALARMLOGENTRY::m_ulState, 16>,       //
                                 kvrec::Field<&ALARMLOGENTRY::Condition, 20>,       //
                                 kvrec::Field<&ALARMLOGENTRY::m_ulParentLogId, 52>, //
                                 kvrec::Field<&ALARMLOGENTRY::m_szQuitName, 56>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ALARMLOGENTRY Decode(const BYTE* p) { return Layout::Decode<ALARMLOGENTRY>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// currentalerts.bin: one open alert (ticket); UNDEF_ID ends the table.
struct ALARMCURRENTALERTS
{
    DWORD m_ulTicketID = 0;
    DWORD m_ulSrcId = 0;
    DWORD m_ulSrcOrdinal = 0;
    DWORD m_dt = 0;
    DWORD m_ulState = 0;
    std::array<ALRTENTRY, 2> Condition{};
    DWORD m_ulAlarmGroupId = 0;

    using Layout = kvrec::Layout<56,                                                   //
                                 kvrec::Field<&ALARMCURRENTALERTS::m_ulTicketID, 0>,   //
                                 kvrec::Field<&ALARMCURRENTALERTS::m_ulSrcId, 4>,      //
                                 kvrec::Field<&ALARMCURRENTALERTS::m_ulSrcOrdinal, 8>, //
                                 kvrec::Field<&ALARMCURRENTALERTS::m_dt, 12>,          //
                                 kvrec::Field<&ALARMCURRENTALERTS::m_ulState, 16>,     //
                                 kvrec::Field<&ALARMCURRENTALERTS::Condition, 20>,     //
                                 kvrec::Field<&ALARMCURRENTALERTS::m_ulAlarmGroupId, 52>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static ALARMCURRENTALERTS Decode(const BYTE* p)
    {
        return Layout::Decode<ALARMCURRENTALERTS>(p);
    }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

#endif
