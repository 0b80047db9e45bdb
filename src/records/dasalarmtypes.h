// Record layouts of the alarm tables, the alarm log and the current alerts.
// Same pattern as dastypes.h: SIZE, OFS_ constants, Decode and Encode.
#ifndef KV_DASALARMTYPES_H
#define KV_DASALARMTYPES_H

#include "ttypes.h"

#include <array>
#include <cstddef>
#include <cstring>

// Loads and stores of fixed UTF-16 name fields.
template <std::size_t N> inline std::array<ECHAR, N> LeEcharArray(const BYTE* p)
{
    std::array<ECHAR, N> a{};
    for (std::size_t i = 0; i < N; ++i)
        a[i] = static_cast<ECHAR>(LeWord(p + 2 * i));
    return a;
}
template <std::size_t N> inline void PutLeEcharArray(BYTE* p, const std::array<ECHAR, N>& a)
{
    for (std::size_t i = 0; i < N; ++i)
        PutLeWord(p + 2 * i, static_cast<WORD>(a[i]));
}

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
    static constexpr std::size_t SIZE = 12;
    static constexpr std::size_t OFS_wUnit = 0;
    static constexpr std::size_t OFS_wExtraHigh = 2;
    static constexpr std::size_t OFS_fVal = 4;
    static constexpr std::size_t OFS_fHyst = 8;

    WORD wUnit = 0;
    WORD wExtraHigh = 0;
    float fVal = 0;
    float fHyst = 0;

    static ALRTCONDLIMIT Decode(const BYTE* p)
    {
        ALRTCONDLIMIT r;
        r.wUnit = LeWord(p + OFS_wUnit);
        r.wExtraHigh = LeWord(p + OFS_wExtraHigh);
        r.fVal = LeFloat(p + OFS_fVal);
        r.fHyst = LeFloat(p + OFS_fHyst);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeWord(p + OFS_wUnit, wUnit);
        PutLeWord(p + OFS_wExtraHigh, wExtraHigh);
        PutLeFloat(p + OFS_fVal, fVal);
        PutLeFloat(p + OFS_fHyst, fHyst);
    }
};
static_assert(ALRTCONDLIMIT::OFS_fHyst + 4 == ALRTCONDLIMIT::SIZE);

// Status form of a condition's parameters (the status event tag).
struct ALRTCONDSTATUS
{
    static constexpr std::size_t SIZE = 12;
    static constexpr std::size_t OFS_wEvent = 0;
    static constexpr std::size_t OFS_wFill = 2;
    static constexpr std::size_t OFS_dwArg = 4;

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

    static ALRTCONDSTATUS Decode(const BYTE* p)
    {
        ALRTCONDSTATUS r;
        r.wEvent = LeWord(p + OFS_wEvent);
        r.wFill = LeWord(p + OFS_wFill);
        r.dwArg = LeDword(p + OFS_dwArg);
        return r;
    }
    // Writes the status form into a 12-byte condition; the last four bytes
    // belong to the limit form only and are zeroed.
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        PutLeWord(p + OFS_wEvent, wEvent);
        PutLeWord(p + OFS_wFill, wFill);
        PutLeDword(p + OFS_dwArg, dwArg);
    }
};
static_assert(ALRTCONDSTATUS::OFS_dwArg + 4 + 4 == ALRTCONDSTATUS::SIZE);

// One alarm condition. The 12 parameter bytes are kept as stored and read in
// the form that the tag selects.
struct ALRTENTRY
{
    static constexpr std::size_t SIZE = 16;
    static constexpr std::size_t OFS_wTag = 0;
    static constexpr std::size_t OFS_wExtraLow = 2;
    static constexpr std::size_t OFS_aCond = 4;
    static constexpr std::size_t COND_SIZE = 12;

    WORD wTag = 0;
    WORD wExtraLow = 0;
    std::array<BYTE, COND_SIZE> aCond{};

    ALRTCONDLIMIT Limit() const { return ALRTCONDLIMIT::Decode(aCond.data()); }
    ALRTCONDSTATUS Status() const { return ALRTCONDSTATUS::Decode(aCond.data()); }
    void SetLimit(const ALRTCONDLIMIT& c) { c.Encode(aCond.data()); }
    void SetStatus(const ALRTCONDSTATUS& c) { c.Encode(aCond.data()); }

    static ALRTENTRY Decode(const BYTE* p)
    {
        ALRTENTRY r;
        r.wTag = LeWord(p + OFS_wTag);
        r.wExtraLow = LeWord(p + OFS_wExtraLow);
        std::memcpy(r.aCond.data(), p + OFS_aCond, COND_SIZE);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeWord(p + OFS_wTag, wTag);
        PutLeWord(p + OFS_wExtraLow, wExtraLow);
        std::memcpy(p + OFS_aCond, aCond.data(), COND_SIZE);
    }
};
static_assert(ALRTENTRY::OFS_aCond + ALRTENTRY::COND_SIZE == ALRTENTRY::SIZE);
static_assert(ALRTCONDLIMIT::SIZE == ALRTENTRY::COND_SIZE);
static_assert(ALRTCONDSTATUS::SIZE == ALRTENTRY::COND_SIZE);

// A condition stream as stored in an alarm group: a count and room for 24
// entries. The count may claim more; no more than 24 are ever used.
struct ALRTSTREAM
{
    static constexpr std::size_t MAX_ENTRIES = 24;
    static constexpr std::size_t SIZE = 388;
    static constexpr std::size_t OFS_wNumCond = 0;
    static constexpr std::size_t OFS_wFill = 2;
    static constexpr std::size_t OFS_vEntry = 4;

    WORD wNumCond = 0;
    WORD wFill = 0;
    std::array<ALRTENTRY, MAX_ENTRIES> vEntry{};

    static ALRTSTREAM Decode(const BYTE* p)
    {
        ALRTSTREAM r;
        r.wNumCond = LeWord(p + OFS_wNumCond);
        r.wFill = LeWord(p + OFS_wFill);
        for (std::size_t i = 0; i < MAX_ENTRIES; ++i)
            r.vEntry[i] = ALRTENTRY::Decode(p + OFS_vEntry + i * ALRTENTRY::SIZE);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeWord(p + OFS_wNumCond, wNumCond);
        PutLeWord(p + OFS_wFill, wFill);
        for (std::size_t i = 0; i < MAX_ENTRIES; ++i)
            vEntry[i].Encode(p + OFS_vEntry + i * ALRTENTRY::SIZE);
    }
};
static_assert(ALRTSTREAM::OFS_vEntry + ALRTSTREAM::MAX_ENTRIES * ALRTENTRY::SIZE ==
              ALRTSTREAM::SIZE);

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
    static constexpr std::size_t SIZE = 528;
    static constexpr std::size_t NAME_UNITS = 64;
    static constexpr std::size_t OFS_m_ulAlarmGroupId = 0;
    static constexpr std::size_t OFS_m_szCondition = 4;
    static constexpr std::size_t OFS_m_ulAction = 392;
    static constexpr std::size_t OFS_m_ulDelay = 396;
    static constexpr std::size_t OFS_m_szName = 400;

    DWORD m_ulAlarmGroupId = 0;
    ALRTSTREAM m_szCondition;
    DWORD m_ulAction = 0;
    DWORD m_ulDelay = 0; // reminder in bits 16-31, higher delay 8-15, lower 0-7
    std::array<ECHAR, NAME_UNITS> m_szName{};

    static ALARMGROUPSRECORD Decode(const BYTE* p)
    {
        ALARMGROUPSRECORD r;
        r.m_ulAlarmGroupId = LeDword(p + OFS_m_ulAlarmGroupId);
        r.m_szCondition = ALRTSTREAM::Decode(p + OFS_m_szCondition);
        r.m_ulAction = LeDword(p + OFS_m_ulAction);
        r.m_ulDelay = LeDword(p + OFS_m_ulDelay);
        r.m_szName = LeEcharArray<NAME_UNITS>(p + OFS_m_szName);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_m_ulAlarmGroupId, m_ulAlarmGroupId);
        m_szCondition.Encode(p + OFS_m_szCondition);
        PutLeDword(p + OFS_m_ulAction, m_ulAction);
        PutLeDword(p + OFS_m_ulDelay, m_ulDelay);
        PutLeEcharArray(p + OFS_m_szName, m_szName);
    }
};
static_assert(ALARMGROUPSRECORD::OFS_m_szCondition + ALRTSTREAM::SIZE ==
              ALARMGROUPSRECORD::OFS_m_ulAction);
static_assert(ALARMGROUPSRECORD::OFS_m_szName + 2 * ALARMGROUPSRECORD::NAME_UNITS ==
              ALARMGROUPSRECORD::SIZE);

// alarmsrcrec.bin: one node channel that belongs to an alarm group.
struct ALARMSRCRECORD
{
    static constexpr std::size_t SIZE = 12;
    static constexpr std::size_t OFS_m_ulAlarmGroupId = 0;
    static constexpr std::size_t OFS_m_ulSrcId = 4;
    static constexpr std::size_t OFS_m_ulSrcOrdinal = 8;

    DWORD m_ulAlarmGroupId = 0;
    DWORD m_ulSrcId = 0;
    DWORD m_ulSrcOrdinal = 0;

    static ALARMSRCRECORD Decode(const BYTE* p)
    {
        ALARMSRCRECORD r;
        r.m_ulAlarmGroupId = LeDword(p + OFS_m_ulAlarmGroupId);
        r.m_ulSrcId = LeDword(p + OFS_m_ulSrcId);
        r.m_ulSrcOrdinal = LeDword(p + OFS_m_ulSrcOrdinal);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_m_ulAlarmGroupId, m_ulAlarmGroupId);
        PutLeDword(p + OFS_m_ulSrcId, m_ulSrcId);
        PutLeDword(p + OFS_m_ulSrcOrdinal, m_ulSrcOrdinal);
    }
};
static_assert(ALARMSRCRECORD::OFS_m_ulSrcOrdinal + 4 == ALARMSRCRECORD::SIZE);

// A recipient's weekly schedule: per day (Monday first) 96 bits, one per
// quarter hour; bit b of a day is bit b % 32 of the day's word b / 32.
struct RCPTSCHEDULE
{
    static constexpr std::size_t DAYS = 7;
    static constexpr std::size_t WORDS_PER_DAY = 3;
    static constexpr std::size_t SIZE = DAYS * WORDS_PER_DAY * 4;
    static constexpr std::size_t OFS_dwDaySchedule = 0;

    std::array<std::array<DWORD, WORDS_PER_DAY>, DAYS> dwDaySchedule{};

    bool Bit(std::size_t nDay, std::size_t nBit) const
    {
        return ((dwDaySchedule[nDay][nBit / 32] >> (nBit % 32)) & 1u) != 0;
    }

    static RCPTSCHEDULE Decode(const BYTE* p)
    {
        RCPTSCHEDULE r;
        for (std::size_t d = 0; d < DAYS; ++d)
            for (std::size_t w = 0; w < WORDS_PER_DAY; ++w)
                r.dwDaySchedule[d][w] =
                    LeDword(p + OFS_dwDaySchedule + (d * WORDS_PER_DAY + w) * 4);
        return r;
    }
    void Encode(BYTE* p) const
    {
        for (std::size_t d = 0; d < DAYS; ++d)
            for (std::size_t w = 0; w < WORDS_PER_DAY; ++w)
                PutLeDword(p + OFS_dwDaySchedule + (d * WORDS_PER_DAY + w) * 4,
                           dwDaySchedule[d][w]);
    }
};
static_assert(RCPTSCHEDULE::SIZE == 84);

// Recipient classes.
constexpr DWORD RCPT_SMS = 1u << 0;
constexpr DWORD RCPT_SMSMAIL = 1u << 1;
constexpr DWORD RCPT_EMAIL = 1u << 2;

// alarmrcps.bin: one recipient.
struct RECIPIENTRECORD
{
    static constexpr std::size_t SIZE = 700;
    static constexpr std::size_t ADRESS_UNITS = 128;
    static constexpr std::size_t PHONE_UNITS = 80;
    static constexpr std::size_t DISPLAYNAME_UNITS = 96;
    static constexpr std::size_t OFS_m_ulRecipientId = 0;
    static constexpr std::size_t OFS_m_ulClass = 4;
    static constexpr std::size_t OFS_m_szAdress = 8;
    static constexpr std::size_t OFS_m_szSMSPhoneNumber = 264;
    static constexpr std::size_t OFS_m_ulSchedule = 424;
    static constexpr std::size_t OFS_m_szDisplayName = 508;

    DWORD m_ulRecipientId = 0;
    DWORD m_ulClass = 0;
    std::array<ECHAR, ADRESS_UNITS> m_szAdress{};
    std::array<ECHAR, PHONE_UNITS> m_szSMSPhoneNumber{};
    RCPTSCHEDULE m_ulSchedule;
    std::array<ECHAR, DISPLAYNAME_UNITS> m_szDisplayName{};

    static RECIPIENTRECORD Decode(const BYTE* p)
    {
        RECIPIENTRECORD r;
        r.m_ulRecipientId = LeDword(p + OFS_m_ulRecipientId);
        r.m_ulClass = LeDword(p + OFS_m_ulClass);
        r.m_szAdress = LeEcharArray<ADRESS_UNITS>(p + OFS_m_szAdress);
        r.m_szSMSPhoneNumber = LeEcharArray<PHONE_UNITS>(p + OFS_m_szSMSPhoneNumber);
        r.m_ulSchedule = RCPTSCHEDULE::Decode(p + OFS_m_ulSchedule);
        r.m_szDisplayName = LeEcharArray<DISPLAYNAME_UNITS>(p + OFS_m_szDisplayName);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_m_ulRecipientId, m_ulRecipientId);
        PutLeDword(p + OFS_m_ulClass, m_ulClass);
        PutLeEcharArray(p + OFS_m_szAdress, m_szAdress);
        PutLeEcharArray(p + OFS_m_szSMSPhoneNumber, m_szSMSPhoneNumber);
        m_ulSchedule.Encode(p + OFS_m_ulSchedule);
        PutLeEcharArray(p + OFS_m_szDisplayName, m_szDisplayName);
    }
};
static_assert(RECIPIENTRECORD::OFS_m_szAdress + 2 * RECIPIENTRECORD::ADRESS_UNITS ==
              RECIPIENTRECORD::OFS_m_szSMSPhoneNumber);
static_assert(RECIPIENTRECORD::OFS_m_szSMSPhoneNumber + 2 * RECIPIENTRECORD::PHONE_UNITS ==
              RECIPIENTRECORD::OFS_m_ulSchedule);
static_assert(RECIPIENTRECORD::OFS_m_ulSchedule + RCPTSCHEDULE::SIZE ==
              RECIPIENTRECORD::OFS_m_szDisplayName);
static_assert(RECIPIENTRECORD::OFS_m_szDisplayName + 2 * RECIPIENTRECORD::DISPLAYNAME_UNITS ==
              RECIPIENTRECORD::SIZE);

// alarmroute.bin: which recipients an alarm group's alarm goes to.
struct ALARMROUTERECORD
{
    static constexpr std::size_t SIZE = 192;
    static constexpr std::size_t MESSAGE_UNITS = 80;
    static constexpr std::size_t OFS_m_ulId = 0;
    static constexpr std::size_t OFS_m_ulAlarmGroupId = 4;
    static constexpr std::size_t OFS_m_ulRecipientId = 8;
    static constexpr std::size_t OFS_m_ulActive = 12;
    static constexpr std::size_t OFS_m_szMessage = 16;
    static constexpr std::size_t OFS_m_ulSpan1 = 176;
    static constexpr std::size_t OFS_m_ulAltRecipient1 = 180;
    static constexpr std::size_t OFS_m_ulSpan2 = 184;
    static constexpr std::size_t OFS_m_ulAltRecipient2 = 188;

    DWORD m_ulId = 0;
    DWORD m_ulAlarmGroupId = 0;
    DWORD m_ulRecipientId = 0;
    DWORD m_ulActive = 0;
    std::array<ECHAR, MESSAGE_UNITS> m_szMessage{};
    DWORD m_ulSpan1 = 0; // minutes
    DWORD m_ulAltRecipient1 = 0;
    DWORD m_ulSpan2 = 0; // minutes
    DWORD m_ulAltRecipient2 = 0;

    static ALARMROUTERECORD Decode(const BYTE* p)
    {
        ALARMROUTERECORD r;
        r.m_ulId = LeDword(p + OFS_m_ulId);
        r.m_ulAlarmGroupId = LeDword(p + OFS_m_ulAlarmGroupId);
        r.m_ulRecipientId = LeDword(p + OFS_m_ulRecipientId);
        r.m_ulActive = LeDword(p + OFS_m_ulActive);
        r.m_szMessage = LeEcharArray<MESSAGE_UNITS>(p + OFS_m_szMessage);
        r.m_ulSpan1 = LeDword(p + OFS_m_ulSpan1);
        r.m_ulAltRecipient1 = LeDword(p + OFS_m_ulAltRecipient1);
        r.m_ulSpan2 = LeDword(p + OFS_m_ulSpan2);
        r.m_ulAltRecipient2 = LeDword(p + OFS_m_ulAltRecipient2);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_m_ulId, m_ulId);
        PutLeDword(p + OFS_m_ulAlarmGroupId, m_ulAlarmGroupId);
        PutLeDword(p + OFS_m_ulRecipientId, m_ulRecipientId);
        PutLeDword(p + OFS_m_ulActive, m_ulActive);
        PutLeEcharArray(p + OFS_m_szMessage, m_szMessage);
        PutLeDword(p + OFS_m_ulSpan1, m_ulSpan1);
        PutLeDword(p + OFS_m_ulAltRecipient1, m_ulAltRecipient1);
        PutLeDword(p + OFS_m_ulSpan2, m_ulSpan2);
        PutLeDword(p + OFS_m_ulAltRecipient2, m_ulAltRecipient2);
    }
};
static_assert(ALARMROUTERECORD::OFS_m_szMessage + 2 * ALARMROUTERECORD::MESSAGE_UNITS ==
              ALARMROUTERECORD::OFS_m_ulSpan1);
static_assert(ALARMROUTERECORD::OFS_m_ulAltRecipient2 + 4 == ALARMROUTERECORD::SIZE);

// Bit 0 of an alarm state word: the alarm is signalling (clear: it returned
// to normal).
constexpr DWORD ALARM_STATE_SIGNALING = 1u << 0;

// alarmlogrec.bin: one alarm log record. The file has no end marker.
struct ALARMLOGENTRY
{
    static constexpr std::size_t SIZE = 216;
    static constexpr std::size_t QUITNAME_UNITS = 80;
    static constexpr std::size_t OFS_m_ulId = 0;
    static constexpr std::size_t OFS_m_ulSrcId = 4;
    static constexpr std::size_t OFS_m_ulSrcOrdinal = 8;
    static constexpr std::size_t OFS_m_dt = 12;
    static constexpr std::size_t OFS_m_ulState = 16;
    static constexpr std::size_t OFS_Condition = 20;
    static constexpr std::size_t OFS_m_ulParentLogId = 52;
    static constexpr std::size_t OFS_m_szQuitName = 56;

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

    static ALARMLOGENTRY Decode(const BYTE* p)
    {
        ALARMLOGENTRY r;
        r.m_ulId = LeDword(p + OFS_m_ulId);
        r.m_ulSrcId = LeDword(p + OFS_m_ulSrcId);
        r.m_ulSrcOrdinal = LeDword(p + OFS_m_ulSrcOrdinal);
        r.m_dt = LeDword(p + OFS_m_dt);
        r.m_ulState = LeDword(p + OFS_m_ulState);
        r.Condition[0] = ALRTENTRY::Decode(p + OFS_Condition);
        r.Condition[1] = ALRTENTRY::Decode(p + OFS_Condition + ALRTENTRY::SIZE);
        r.m_ulParentLogId = LeDword(p + OFS_m_ulParentLogId);
        r.m_szQuitName = LeEcharArray<QUITNAME_UNITS>(p + OFS_m_szQuitName);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_m_ulId, m_ulId);
        PutLeDword(p + OFS_m_ulSrcId, m_ulSrcId);
        PutLeDword(p + OFS_m_ulSrcOrdinal, m_ulSrcOrdinal);
        PutLeDword(p + OFS_m_dt, m_dt);
        PutLeDword(p + OFS_m_ulState, m_ulState);
        Condition[0].Encode(p + OFS_Condition);
        Condition[1].Encode(p + OFS_Condition + ALRTENTRY::SIZE);
        PutLeDword(p + OFS_m_ulParentLogId, m_ulParentLogId);
        PutLeEcharArray(p + OFS_m_szQuitName, m_szQuitName);
    }
};
static_assert(ALARMLOGENTRY::OFS_Condition + 2 * ALRTENTRY::SIZE ==
              ALARMLOGENTRY::OFS_m_ulParentLogId);
static_assert(ALARMLOGENTRY::OFS_m_szQuitName + 2 * ALARMLOGENTRY::QUITNAME_UNITS ==
              ALARMLOGENTRY::SIZE);

// currentalerts.bin: one open alert (ticket); UNDEF_ID ends the table.
struct ALARMCURRENTALERTS
{
    static constexpr std::size_t SIZE = 56;
    static constexpr std::size_t OFS_m_ulTicketID = 0;
    static constexpr std::size_t OFS_m_ulSrcId = 4;
    static constexpr std::size_t OFS_m_ulSrcOrdinal = 8;
    static constexpr std::size_t OFS_m_dt = 12;
    static constexpr std::size_t OFS_m_ulState = 16;
    static constexpr std::size_t OFS_Condition = 20;
    static constexpr std::size_t OFS_m_ulAlarmGroupId = 52;

    DWORD m_ulTicketID = 0;
    DWORD m_ulSrcId = 0;
    DWORD m_ulSrcOrdinal = 0;
    DWORD m_dt = 0;
    DWORD m_ulState = 0;
    std::array<ALRTENTRY, 2> Condition{};
    DWORD m_ulAlarmGroupId = 0;

    static ALARMCURRENTALERTS Decode(const BYTE* p)
    {
        ALARMCURRENTALERTS r;
        r.m_ulTicketID = LeDword(p + OFS_m_ulTicketID);
        r.m_ulSrcId = LeDword(p + OFS_m_ulSrcId);
        r.m_ulSrcOrdinal = LeDword(p + OFS_m_ulSrcOrdinal);
        r.m_dt = LeDword(p + OFS_m_dt);
        r.m_ulState = LeDword(p + OFS_m_ulState);
        r.Condition[0] = ALRTENTRY::Decode(p + OFS_Condition);
        r.Condition[1] = ALRTENTRY::Decode(p + OFS_Condition + ALRTENTRY::SIZE);
        r.m_ulAlarmGroupId = LeDword(p + OFS_m_ulAlarmGroupId);
        return r;
    }
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_m_ulTicketID, m_ulTicketID);
        PutLeDword(p + OFS_m_ulSrcId, m_ulSrcId);
        PutLeDword(p + OFS_m_ulSrcOrdinal, m_ulSrcOrdinal);
        PutLeDword(p + OFS_m_dt, m_dt);
        PutLeDword(p + OFS_m_ulState, m_ulState);
        Condition[0].Encode(p + OFS_Condition);
        Condition[1].Encode(p + OFS_Condition + ALRTENTRY::SIZE);
        PutLeDword(p + OFS_m_ulAlarmGroupId, m_ulAlarmGroupId);
    }
};
static_assert(ALARMCURRENTALERTS::OFS_Condition + 2 * ALRTENTRY::SIZE ==
              ALARMCURRENTALERTS::OFS_m_ulAlarmGroupId);
static_assert(ALARMCURRENTALERTS::OFS_m_ulAlarmGroupId + 4 == ALARMCURRENTALERTS::SIZE);

#endif
