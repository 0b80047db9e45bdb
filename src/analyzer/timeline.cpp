#include "timeline.h"

#include "csvhelpers.h"
#include "dasalarmtypes.h"
#include "daslogtypes.h"
#include "datetext.h"
#include "errorlog.h"
#include "eventlog.h"
#include "exportfile.h"
#include "localtime.h"
#include "loglines.h"
#include "oscpu.h"
#include "outfile.h"
#include "recordlines.h"
#include "runinputs.h"
#include "tablefmt.h"
#include "textescape.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <charconv>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>

namespace kv::timeline {

namespace {

using namespace kv::textescape;

using LineFn = void (*)(const BYTE*, DWORD, OutFile*);

struct LogDef
{
    std::string_view svName;
    const char* szFile;
    std::size_t cbRecord;
    std::size_t nStampOffset;
    int nSnOffset; // -1: the log names no node
    LineFn pfnLine;
    std::string_view svDesc; // timestamp_desc
};

constexpr LogDef kLogs[kNumLogs] = {
    {"event", "eventlogrec", DASLOGENTRY::SIZE, kvrec::Offset<&DASLOGENTRY::m_ulDate>,
     kvrec::Offset<&DASLOGENTRY::m_ulSn>, WriteEventLine, "Event Time"},
    {"system", "systemlogrec", DASLOGENTRY::SIZE, kvrec::Offset<&DASLOGENTRY::m_ulDate>,
     kvrec::Offset<&DASLOGENTRY::m_ulSn>, WriteEventLine, "System Event Time"},
    {"alarm", "alarmlogrec", ALARMLOGENTRY::SIZE, kvrec::Offset<&ALARMLOGENTRY::m_dt>,
     kvrec::Offset<&ALARMLOGENTRY::m_ulSrcId>, WriteAlarmLogLines, "Alarm State Change Time"},
    {"error", "errorlogrec", DASERRORLOGENTRY::SIZE, kvrec::Offset<&DASERRORLOGENTRY::dwTimestamp>,
     kvrec::Offset<&DASERRORLOGENTRY::dwSourceSN>, WriteErrorLine, "Error Time"},
    {"tour", "tourlogrec", TOURLOGENTRY::SIZE, kvrec::Offset<&TOURLOGENTRY::m_ulTime>, -1,
     WriteTourLine, "Tour Action Time"},
    {"gsm", "gsmstatlogrec", DASGSMSTATLOGENTRY::SIZE,
     kvrec::Offset<&DASGSMSTATLOGENTRY::dwTimestamp>,
     kvrec::Offset<&DASGSMSTATLOGENTRY::dwSourceSN>, WriteGsmStatusLine, "GSM Status Sample Time"},
    {"radio", "radiologrec", DASRADIOLOGENTRY::SIZE, kvrec::Offset<&DASRADIOLOGENTRY::dwTimestamp>,
     kvrec::Offset<&DASRADIOLOGENTRY::dwSourceSN>, WriteRadioLine, "Radio Reception Time"},
};

// ---- the values of the command line -------------------------------------

// Digits at sv[i], exactly n of them.
bool Digits(std::string_view sv, std::size_t i, std::size_t n, int* pValue)
{
    if (sv.size() < i + n)
        return false;
    int v = 0;
    for (std::size_t k = i; k < i + n; ++k) {
        if (sv[k] < '0' || sv[k] > '9')
            return false;
        v = v * 10 + (sv[k] - '0');
    }
    *pValue = v;
    return true;
}

// The first and last second (UTC) of the day, minute or second a TIME spells.
bool ParseTime(std::string_view sv, std::int64_t* pFirst, std::int64_t* pLast)
{
    LocalFields f{};
    f.iHour = f.iMin = f.iSec = 0;
    int iMonth = 0;
    if (!Digits(sv, 0, 4, &f.iYear) || sv.size() < 10 || sv[4] != '-' || sv[7] != '-' ||
        !Digits(sv, 5, 2, &iMonth) || !Digits(sv, 8, 2, &f.iMday))
        return false;
    f.iMon = iMonth - 1;
    std::size_t i = 10;
    std::int64_t llSpan = 86400;
    if (i < sv.size() && (sv[i] == 'T' || sv[i] == ' ')) {
        if (!Digits(sv, i + 1, 2, &f.iHour) || sv.size() < i + 6 || sv[i + 3] != ':' ||
            !Digits(sv, i + 4, 2, &f.iMin))
            return false;
        i += 6;
        llSpan = 60;
        if (i < sv.size() && sv[i] == ':') {
            if (!Digits(sv, i + 1, 2, &f.iSec))
                return false;
            i += 3;
            llSpan = 1;
        }
    }
    if (iMonth < 1 || iMonth > 12 || f.iMday < 1 || f.iHour > 23 || f.iMin > 59 || f.iSec > 59)
        return false;
    // The day must exist: the calendar gives it back unchanged.
    std::int64_t llLocal = 0;
    LocalFields back{};
    if (!LocalSecondsOf(f, &llLocal) || !FieldsOfLocalSeconds(llLocal, &back) ||
        back.iMday != f.iMday || back.iMon != f.iMon || back.iYear != f.iYear)
        return false;
    std::int64_t llUtc = 0;
    const std::string_view svZone = sv.substr(i);
    if (svZone == "Z" || svZone == "z") {
        llUtc = llLocal;
    } else if (!svZone.empty()) {
        if (svZone[0] != '+' && svZone[0] != '-')
            return false;
        int iH = 0;
        int iM = 0;
        if (!Digits(svZone, 1, 2, &iH))
            return false;
        if (svZone.size() == 6 && svZone[3] == ':') {
            if (!Digits(svZone, 4, 2, &iM))
                return false;
        } else if (svZone.size() == 5) {
            if (!Digits(svZone, 3, 2, &iM))
                return false;
        } else if (svZone.size() != 3) {
            return false;
        }
        if (iH > 23 || iM > 59)
            return false;
        const std::int64_t llOffset = (iH * 3600 + iM * 60) * (svZone[0] == '-' ? -1 : 1);
        llUtc = llLocal - llOffset;
    } else {
        // Local time as the C library reads it (TZ honoured); an hour that a
        // clock change skips or repeats is taken as the library decides.
        std::tm tm{};
        tm.tm_year = f.iYear - 1900;
        tm.tm_mon = f.iMon;
        tm.tm_mday = f.iMday;
        tm.tm_hour = f.iHour;
        tm.tm_min = f.iMin;
        tm.tm_sec = f.iSec;
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        if (t == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11))
            return false;
        llUtc = static_cast<std::int64_t>(t);
    }
    *pFirst = llUtc;
    *pLast = llUtc + llSpan - 1;
    return true;
}

// ---- what the entries are made of ----------------------------------------
//
// Entries are written in place, as the report lines are: the room an entry
// may take is reserved once in its buffer, and every part of it is written
// through a plain pointer by a ...To writer that returns the end of what it
// wrote. Writers may store a few bytes past that end (whole words), which the
// next part overwrites; every reservation leaves kSlack bytes for it.

constexpr std::size_t kSlack = 128;

// A growing buffer written in place (see above), its memory from Alloc:
// the text of entries, and the records of a span.
template <typename Alloc> class GrowingBuffer
{
  public:
    GrowingBuffer() = default;
    ~GrowingBuffer() { Release(); }
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;

    // Room for cb more bytes at the end; write there, then SetEnd.
    char* Room(std::size_t cb)
    {
        if (m_cbCap - m_cb < cb)
            Grow(cb);
        return m_p + m_cb;
    }
    void SetEnd(const char* pEnd) { m_cb = static_cast<std::size_t>(pEnd - m_p); }
    void Clear() { m_cb = 0; }
    const char* Data() const { return m_p; }
    std::size_t Size() const { return m_cb; }
    // Gives the memory back.
    void Release()
    {
        if (m_p != nullptr)
            Alloc().deallocate(m_p, m_cbCap);
        m_p = nullptr;
        m_cb = m_cbCap = 0;
    }

  private:
    void Grow(std::size_t cb)
    {
        const std::size_t cbCap = std::max(m_cbCap * 2, m_cb + cb + (std::size_t{1} << 16));
        char* const p = Alloc().allocate(cbCap);
        if (m_cb != 0)
            std::memcpy(p, m_p, m_cb);
        if (m_p != nullptr)
            Alloc().deallocate(m_p, m_cbCap);
        m_p = p;
        m_cbCap = cbCap;
    }
    char* m_p = nullptr;
    std::size_t m_cb = 0;
    std::size_t m_cbCap = 0;
};
using TextBuf = GrowingBuffer<std::allocator<char>>;

// A fixed part of an entry, copied whole (its room is in kSlack) and cut to
// its length by where the next part starts.
struct Piece
{
    static constexpr std::size_t kCap = 96;
    std::array<char, kCap> text{};
    std::size_t cb = 0;

    constexpr Piece() = default;
    // Pieces are made at compile time: one of more than kCap bytes does not
    // compile.
    constexpr explicit Piece(std::initializer_list<std::string_view> parts)
    {
        for (std::string_view sv : parts)
            for (char c : sv)
                text.at(cb++) = c;
    }
    // The piece at d, copied whole in the first N bytes of its room (N at
    // least its length: 32 for the short pieces, a log's name or a field's
    // key; more for a kind and what its stamp is).
    template <std::size_t N> char* To(char* d) const
    {
        static_assert(N <= kCap && N % 16 == 0);
        std::memcpy(d, text.data(), N);
        return d + cb;
    }
};
static_assert(kSlack >= Piece::kCap);

// The two digits of v (0 to 99) at d.
void PairTo(char* d, unsigned v)
{
    std::memcpy(d, numtext_detail::kPairs + 2 * std::size_t{v}, 2);
}

// Texts made as words of their bytes in reading order (the first in the
// low byte), so that they can be kept in registers and stored where they go.

// "HH:MM:SS" of a time of day.
std::uint64_t ClockWord(unsigned uHour, unsigned uMin, unsigned uSec)
{
    using numtext_detail::PairWord;
    return std::uint64_t{PairWord(uHour)} | std::uint64_t{':'} << 16 |
           std::uint64_t{PairWord(uMin)} << 24 | std::uint64_t{':'} << 40 |
           std::uint64_t{PairWord(uSec)} << 48;
}
// "+HH:MM" of an offset from UTC (six bytes).
std::uint64_t OffsetWord(std::int64_t llOffset)
{
    using numtext_detail::PairWord;
    if (llOffset == 0)
        return 0x30303a30302bull; // "+00:00"
    const std::int64_t llAbs = llOffset < 0 ? -llOffset : llOffset;
    return static_cast<std::uint64_t>(llOffset < 0 ? '-' : '+') |
           std::uint64_t{PairWord(static_cast<unsigned>(llAbs / 3600 % 100))} << 8 |
           std::uint64_t{':'} << 24 |
           std::uint64_t{PairWord(static_cast<unsigned>(llAbs / 60 % 60))} << 32;
}
// The first N words of a text written out, for the rare values whose text
// is not made as words.
template <std::size_t N> void WordsOf(const char* text, std::uint64_t (&w)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        w[i] = numtext_detail::LoadLe64(text + 8 * i);
}

// "HH:MM:SS" at d; returns its end.
char* ClockTo(char* d, unsigned uHour, unsigned uMin, unsigned uSec)
{
    numtext_detail::StoreLe64(d, ClockWord(uHour, uMin, uSec));
    return d + 8;
}

// "+HH:MM" of an offset from UTC at d (eight bytes of room); returns its end.
char* OffsetTo(char* d, std::int64_t llOffset)
{
    numtext_detail::StoreLe64(d, OffsetWord(llOffset));
    return d + 6;
}

// "YYYY-MM-DDTHH:MM:SS+HH:MM" of the fields and their offset from UTC at d
// (at most 32 bytes, and two more of room); returns its end.
char* IsoTo(char* d, const LocalFields& f, std::int64_t llOffset)
{
    if (f.iYear >= 0 && f.iYear <= 9999) {
        PairTo(d, static_cast<unsigned>(f.iYear / 100));
        PairTo(d + 2, static_cast<unsigned>(f.iYear % 100));
        d += 4;
    } else {
        d = std::to_chars(d, d + 11, f.iYear).ptr;
    }
    *d = '-';
    PairTo(d + 1, static_cast<unsigned>(f.iMon + 1));
    d[3] = '-';
    PairTo(d + 4, static_cast<unsigned>(f.iMday));
    d[6] = 'T';
    d = ClockTo(d + 7, static_cast<unsigned>(f.iHour), static_cast<unsigned>(f.iMin),
                static_cast<unsigned>(f.iSec));
    return OffsetTo(d, llOffset);
}

// How an entry's local time is written.
enum class LocalForm
{
    Utc,     // it is UTC
    Seconds, // a count of local seconds and its offset
    Leap     // a leap second: its fields and the offset of the second before
};

// The time of an entry, kept as numbers: its texts are written where they
// go, so that no text is stored in small pieces and read back at once.
struct EntryTime
{
    bool bDated = false;        // false: every time field is null
    std::int64_t llSeconds = 0; // UTC, above 0
    LocalForm local = LocalForm::Utc;
    std::int64_t llLocal = 0;  // LocalForm::Seconds: local seconds
    std::int64_t llOffset = 0; // Seconds and Leap: offset from UTC
    LocalFields leap{};        // LocalForm::Leap: the fields
};

// The decimal text of a number, made once in registers and stored into
// both lines: at most 21 characters, in three words of its bytes in reading
// order (the first in the low byte), zeros after its end.
struct Decimal
{
    std::uint64_t w[3] = {};
    std::size_t cb = 0;

    // The text at d (24 bytes of room); returns its end.
    char* To(char* d) const
    {
        numtext_detail::StoreLe64(d, w[0]);
        numtext_detail::StoreLe64(d + 8, w[1]);
        numtext_detail::StoreLe64(d + 16, w[2]);
        return d + cb;
    }
    // The text and six zeros (microseconds of a count of seconds) at d.
    char* MicrosTo(char* d) const
    {
        d = To(d);
        std::memcpy(d, "000000", 6);
        return d + 6;
    }
};
static_assert(kSlack >= 24);

// Any value through FieldTo, taken up as words: the rare ones.
[[gnu::noinline]] Decimal WrittenDecimalOf(std::int64_t llValue)
{
    char text[kNumberRoom + 8] = {};
    Decimal dec;
    dec.cb = static_cast<std::size_t>(FieldTo<0>(text, llValue) - text);
    WordsOf(text, dec.w);
    return dec;
}

[[gnu::always_inline]] inline Decimal DecimalOf(std::int64_t llValue)
{
    const numtext_detail::DecimalWords words = numtext_detail::ShortDecimalWords(llValue);
    if (words.n != 0) [[likely]]
        return {{words.lo, words.hi, 0}, static_cast<std::size_t>(words.n)};
    return WrittenDecimalOf(llValue);
}

// A time text "YYYY-MM-DDTHH:MM:SS+HH:MM" (at most 32 bytes) as the words
// of its bytes in reading order (the first in the low byte): made once in
// registers and stored into both lines.
struct IsoWords
{
    std::uint64_t w[4] = {};
    std::size_t cb = 0;

    // The text at d (32 bytes of room); returns its end.
    char* To(char* d) const
    {
        for (std::size_t i = 0; i < 4; ++i)
            numtext_detail::StoreLe64(d + 8 * i, w[i]);
        return d + cb;
    }
};
static_assert(kSlack >= 32);

// "YYYY-MM-DDTHH:MM:SS+HH:MM" of a count of seconds and its offset from UTC,
// with the text of the day of the last call kept: entries in time order
// share their day.
class DayCache
{
  public:
    // Inline, so that the words stay in registers: a copy through memory
    // would be stored in words and loaded in larger pieces, which stalls.
    [[gnu::always_inline]] IsoWords Words(std::int64_t llSeconds, std::int64_t llOffset)
    {
        const std::int64_t llDay = llSeconds >= 0 ? llSeconds / 86400 : (llSeconds - 86399) / 86400;
        if (llDay != m_llDay)
            NewDay(llDay);
        const auto uSec = static_cast<unsigned>(llSeconds - llDay * 86400);
        if (m_cbDay != 11)
            return WrittenWords(uSec, llOffset);
        // "YYYY-MM-DDT" (11), "HH:MM:SS" (8), "+HH:MM" (6).
        const std::uint64_t clock = ClockWord(uSec / 3600, uSec / 60 % 60, uSec % 60);
        const std::uint64_t offset = OffsetWord(llOffset);
        return {
            {m_dayWords[0], m_dayWords[1] | clock << 24, clock >> 40 | offset << 24, offset >> 40},
            25};
    }

  private:
    // A year of other than four digits: written out, taken up as words.
    [[gnu::noinline]] IsoWords WrittenWords(unsigned uSec, std::int64_t llOffset) const
    {
        std::array<char, 56> text{};
        char* d = text.data();
        std::memcpy(d, m_day.data(), m_day.size());
        d = ClockTo(d + m_cbDay, uSec / 3600, uSec / 60 % 60, uSec % 60);
        IsoWords words;
        words.cb = static_cast<std::size_t>(OffsetTo(d, llOffset) - text.data());
        WordsOf(text.data(), words.w);
        return words;
    }
    [[gnu::noinline]] void NewDay(std::int64_t llDay)
    {
        LocalFields f{};
        FieldsOfLocalSeconds(llDay * 86400, &f); // stamps lie within the calendar
        // The date and the 'T' that follows it.
        m_cbDay = static_cast<std::size_t>(IsoTo(m_day.data(), f, 0) - m_day.data()) - 14;
        std::fill(m_day.begin() + static_cast<std::ptrdiff_t>(m_cbDay), m_day.end(), '\0');
        m_dayWords[0] = numtext_detail::LoadLe64(m_day.data());
        m_dayWords[1] = numtext_detail::LoadLe64(m_day.data() + 8);
        m_llDay = llDay;
    }

    std::int64_t m_llDay = INT64_MIN;
    std::array<char, 40> m_day{}; // zeros after the day's text
    std::size_t m_cbDay = 0;
    std::uint64_t m_dayWords[2] = {}; // the first 16 bytes of m_day
};

// The time fields and report text of entry after entry.
struct Formatter
{
    explicit Formatter(const LocalZone& z) : zone(z) {}
    const LocalZone& zone;
    DayCache utcDays;
    DayCache localDays;
    std::unique_ptr<OutFile> pLine = OutFile::Growing();
    EntryTime t;
    DWORD dwLastStamp = 0;
    bool bHaveLast = false;

    // The time of a stamp: that of the entry before when the stamp is the
    // same (entries in time order often share their second).
    void Times(DWORD dwStamp)
    {
        if (bHaveLast && dwStamp == dwLastStamp)
            return;
        bHaveLast = true;
        dwLastStamp = dwStamp;
        t.bDated = false;
        DWORD dwTime = 0;
        if (dwStamp == 0 || !datetext_detail::StampInstant(dwStamp, &dwTime))
            return;
        const std::int64_t llSec = dwTime;
        std::int64_t llLocal = 0;
        LocalFields f{};
        const LocalKind kind = zone.ConvertInline(llSec, &llLocal, &f);
        if (kind == LocalKind::None)
            return; // what the reports cannot date has no date here either
        t.bDated = true;
        t.llSeconds = llSec;
        if (kind == LocalKind::Seconds) {
            t.local = llLocal == llSec ? LocalForm::Utc : LocalForm::Seconds;
            t.llLocal = llLocal;
            t.llOffset = llLocal - llSec;
            return;
        }
        // A leap second: its offset is that of the second before.
        std::int64_t llBefore = 0;
        LocalFields fBefore{};
        t.local = LocalForm::Leap;
        t.leap = f;
        t.llOffset = zone.Convert(llSec - 1, &llBefore, &fBefore) == LocalKind::Seconds
                         ? llBefore - (llSec - 1)
                         : 0;
    }

    // The UTC time of a dated entry.
    [[gnu::always_inline]] IsoWords Utc() { return utcDays.Words(t.llSeconds, 0); }
    // Its local time, given its UTC time.
    [[gnu::always_inline]] IsoWords Local(const IsoWords& utc)
    {
        switch (t.local) {
        case LocalForm::Utc:
            return utc;
        case LocalForm::Seconds:
            return localDays.Words(t.llLocal, t.llOffset);
        default:
            return LeapWords();
        }
    }
    // A leap second: written out, taken up as words (rare).
    [[gnu::noinline]] IsoWords LeapWords() const
    {
        std::array<char, 48> text{};
        IsoWords words;
        words.cb = static_cast<std::size_t>(IsoTo(text.data(), t.leap, t.llOffset) - text.data());
        WordsOf(text.data(), words.w);
        return words;
    }

    // The record's report text without its last line end.
    std::string_view Message(int iLog, const BYTE* pRec, std::uint64_t qwIndex)
    {
        pLine->Discard();
        kLogs[iLog].pfnLine(pRec, static_cast<DWORD>(qwIndex), pLine.get());
        std::string_view sv = pLine->Buffered();
        if (!sv.empty() && sv.back() == '\n')
            sv.remove_suffix(1);
        return sv;
    }
};

// The columns of the CSV file after the common ones, the fields of every
// log; a log fills those it has.
enum Field : int
{
    fAction,
    fActionName,
    fParam,
    fId,
    fParentId,
    fChannel,
    fState,
    fQuitBy,
    fModule,
    fModuleName,
    fError,
    fErrorName,
    fData,
    fMinRssi,
    fMaxRssi,
    fMeanRssi,
    fConnLost,
    fRssi,
    kNumFields
};
constexpr std::string_view kFieldNames[kNumFields] = {
    "action", "action_name", "param",    "id",          "parent_id", "channel",
    "state",  "quit_by",     "module",   "module_name", "error",     "error_name",
    "data",   "min_rssi",    "max_rssi", "mean_rssi",   "conn_lost", "rssi"};

constexpr std::string_view kCommonColumns[] = {"datetime", "timestamp", "local", "log",
                                               "record",   "sn",        "kind",  "timestamp_desc",
                                               "message",  "stamp"};

// One field's value: a number or a text.
struct FieldValue
{
    Field field;
    bool bText;
    std::int64_t llNumber;
    std::string_view svText;
};

// The kinds of entries, each of one log.
enum Kind : int
{
    kEventKind,
    kSystemKind,
    kAlarmRaised,
    kAlarmEnded,
    kErrorKind,
    kTourStarted,
    kTourStopped,
    kZoneAdded,
    kZoneRemoved,
    kTourCardApplied,
    kTourAction,
    kGsmKind,
    kRadioKind,
    kNumKinds
};
struct KindDef
{
    int iLog;
    std::string_view svName;
};
constexpr KindDef kKinds[kNumKinds] = {{kEvent, "event"},          {kSystem, "system event"},
                                       {kAlarm, "alarm raised"},   {kAlarm, "alarm ended"},
                                       {kError, "error"},          {kTour, "tour started"},
                                       {kTour, "tour stopped"},    {kTour, "zone added"},
                                       {kTour, "zone removed"},    {kTour, "tour card applied"},
                                       {kTour, "tour action"},     {kGsm, "gsm status"},
                                       {kRadio, "radio reception"}};

Kind TourKind(DWORD dwAction)
{
    switch (dwAction) {
    case TOURLOGENTRY::TOUR_START:
        return kTourStarted;
    case TOURLOGENTRY::TOUR_STOP:
        return kTourStopped;
    case TOURLOGENTRY::ADD_ZONE:
        return kZoneAdded;
    case TOURLOGENTRY::REMOVE_ZONE:
        return kZoneRemoved;
    case TOURLOGENTRY::APPLY_TOURCARD:
        return kTourCardApplied;
    default:
        return kTourAction;
    }
}

// The kind of a record and its own fields (at most eight).
Kind Describe(int iLog, const BYTE* p, FieldValue* pFields, std::size_t* pnFields,
              std::string& sScratch)
{
    std::size_t n = 0;
    auto Num = [&](Field f, std::int64_t v) { pFields[n++] = {f, false, v, {}}; };
    auto Text = [&](Field f, std::string_view sv) { pFields[n++] = {f, true, 0, sv}; };
    Kind kind = kRadioKind;
    switch (iLog) {
    case kEvent:
    case kSystem: {
        const DASLOGENTRY e = DASLOGENTRY::Decode(p);
        Num(fAction, e.m_ulAction);
        if (const std::string_view svName = ActionName(e.m_ulAction); !svName.empty())
            Text(fActionName, svName);
        Num(fParam, e.m_ulParam);
        kind = iLog == kEvent ? kEventKind : kSystemKind;
        break;
    }
    case kAlarm: {
        const ALARMLOGENTRY e = ALARMLOGENTRY::Decode(p);
        Num(fId, e.m_ulId);
        Num(fParentId, e.m_ulParentLogId);
        Num(fChannel, e.m_ulSrcOrdinal);
        Num(fState, e.m_ulState);
        char szName[ALARMLOGENTRY::QUITNAME_UNITS + 1];
        const std::size_t cb = StoredNameToText(e.m_szQuitName.data(), e.m_szQuitName.size(),
                                                ALARMLOGENTRY::QUITNAME_UNITS, szName);
        sScratch.assign(szName, cb);
        Text(fQuitBy, sScratch);
        kind = (e.m_ulState & ALARM_STATE_SIGNALING) != 0 ? kAlarmRaised : kAlarmEnded;
        break;
    }
    case kError: {
        const DASERRORLOGENTRY e = DASERRORLOGENTRY::Decode(p);
        Num(fModule, e.dwAction);
        if (const ERRORMODULE* pModule = ErrorToString(e.dwAction))
            Text(fModuleName, pModule->szAction);
        Num(fError, e.dwParam);
        if (const PARAMTOSTRING* pKind = ParamToString(e.dwParam))
            Text(fErrorName, pKind->szParam);
        // Two hex digits a byte, each pair from a table.
        static constexpr auto kHexPairs = [] {
            std::array<char, 512> pairs{};
            constexpr char kHex[] = "0123456789ABCDEF";
            for (std::size_t b = 0; b < 256; ++b) {
                pairs[2 * b] = kHex[b >> 4];
                pairs[2 * b + 1] = kHex[b & 0xF];
            }
            return pairs;
        }();
        sScratch.resize(2 * e.vbyStream.size());
        char* d = sScratch.data();
        for (BYTE b : e.vbyStream) {
            std::memcpy(d, kHexPairs.data() + 2 * std::size_t{b}, 2);
            d += 2;
        }
        Text(fData, sScratch);
        kind = kErrorKind;
        break;
    }
    case kTour: {
        const TOURLOGENTRY e = TOURLOGENTRY::Decode(p);
        Num(fId, e.m_ulId);
        Num(fParentId, e.m_ulParentId);
        Num(fAction, e.m_ulAction);
        if (e.m_ulParam != UNDEF_ID)
            Num(fParam, e.m_ulParam);
        kind = TourKind(e.m_ulAction);
        break;
    }
    case kGsm: {
        const DASGSMSTATLOGENTRY e = DASGSMSTATLOGENTRY::Decode(p);
        Num(fAction, e.dwAction);
        Num(fMinRssi, e.GsmStat.dwMinRSSI);
        Num(fMaxRssi, e.GsmStat.dwMaxRSSI);
        Num(fMeanRssi, e.GsmStat.dwMeanRSSI);
        Num(fConnLost, e.GsmStat.dwConnLostCount);
        kind = kGsmKind;
        break;
    }
    default: {
        const DASRADIOLOGENTRY e = DASRADIOLOGENTRY::Decode(p);
        Num(fRssi, e.dwRSSI);
        kind = kRadioKind;
        break;
    }
    }
    *pnFields = n;
    return kind;
}

// An entry waiting to be written: its record's bytes are in the span's
// arena. Sixteen bytes, so that a span holds as many as its memory allows:
// entries are ordered by their seconds and, within one second, by their
// position in the span (log, then file order), which a stable sort keeps.
struct Entry
{
    Entry() = default;
    Entry(std::uint32_t uSec, std::uint32_t uAt, int iLog, std::uint64_t qwRecord)
        : uSeconds(uSec), uArena(uAt), qwRecordLog(qwRecord << 3 | static_cast<unsigned>(iLog))
    {
    }
    std::uint64_t Record() const { return qwRecordLog >> 3; }
    int Log() const { return static_cast<int>(qwRecordLog & 7); }

    std::uint32_t uSeconds; // UTC; 0 for an entry without a date
    std::uint32_t uArena;   // offset of the record's bytes
    // The record's index in its file and its log: records of eight bytes or
    // more leave the top three bits of an index free.
    std::uint64_t qwRecordLog;
};
static_assert(kNumLogs <= 8 && sizeof(Entry) == 16);
static_assert(std::ranges::all_of(kLogs, [](const LogDef& log) { return log.cbRecord >= 8; }));

// The fixed parts of the entries, by log, kind and field, made at compile
// time. Each kind is copied in a room of one size, which holds every piece
// of the kind (the checks below).
constexpr std::size_t kShortPiece = 32;
constexpr std::size_t kMiddlePiece = 64;
constexpr std::size_t kLongPiece = Piece::kCap;
template <typename T, std::size_t N, typename Make>
constexpr std::array<Piece, N> PiecesOf(const T (&items)[N], Make make)
{
    std::array<Piece, N> pieces{};
    for (std::size_t i = 0; i < N; ++i)
        pieces[i] = make(items[i]);
    return pieces;
}
// ,"log":"event","record":
constexpr auto kJsonLogPieces = PiecesOf(kLogs, [](const LogDef& log) {
    return Piece{",\"log\":\"", log.svName, "\",\"record\":"};
});
// event;
constexpr auto kCsvLogPieces = PiecesOf(kLogs, [](const LogDef& log) {
    return Piece{log.svName, ";"};
});
// ,"kind":"event","timestamp_desc":"Event Time","message":
constexpr auto kJsonKindPieces = PiecesOf(kKinds, [](const KindDef& kind) {
    return Piece{",\"kind\":\"", kind.svName, "\",\"timestamp_desc\":\"", kLogs[kind.iLog].svDesc,
                 "\",\"message\":"};
});
// ;event;Event Time;
constexpr auto kCsvKindPieces = PiecesOf(kKinds, [](const KindDef& kind) {
    return Piece{";", kind.svName, ";", kLogs[kind.iLog].svDesc, ";"};
});
// ,"action":
constexpr auto kJsonFieldPieces = PiecesOf(kFieldNames, [](std::string_view svField) {
    return Piece{",\"", svField, "\":"};
});
template <std::size_t N>
constexpr bool AllWithin(const std::array<Piece, N>& pieces, std::size_t cb)
{
    return std::ranges::all_of(pieces, [cb](const Piece& piece) { return piece.cb <= cb; });
}
static_assert(AllWithin(kJsonLogPieces, kShortPiece) && AllWithin(kCsvLogPieces, kShortPiece) &&
              AllWithin(kJsonFieldPieces, kShortPiece) && AllWithin(kCsvKindPieces, kMiddlePiece) &&
              AllWithin(kJsonKindPieces, kLongPiece));

// n CSV separators (at most kNumFields) at d.
char* SeparatorsTo(char* d, int n)
{
    static constexpr char kSeparators[] = ";;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;";
    static_assert(sizeof kSeparators - 1 >= kNumFields && kSlack >= 32);
    std::memcpy(d, kSeparators, 32);
    return d + n;
}

// Room an entry may take besides its texts: its fixed parts, numbers and
// times, with kSlack to spare.
constexpr std::size_t kEntryRoom = 4096;

// How many entries ahead a record's bytes are asked for.
constexpr std::ptrdiff_t kPrefetchAhead = 16;
// Asks for the bytes of the entry's record: its first and last cache line
// (a record may cross one).
void Prefetch(const BYTE* pArena, const Entry& e)
{
#if defined(__GNUC__)
    const BYTE* p = pArena + e.uArena;
    __builtin_prefetch(p);
    __builtin_prefetch(p + kLogs[e.Log()].cbRecord - 1);
#else
    (void)pArena;
    (void)e;
#endif
}

// The text of an entry is written a few bytes at a time, and each cache
// line it reaches first used to stall the stores behind it until the line
// was fetched: the lines ahead of the writing are asked for, up to
// kWriteAhead bytes past d, from *pNext (the first line not asked for yet).
constexpr std::size_t kWriteAhead = 2048;
inline void PrefetchOutput(const char* d, std::uintptr_t* pNext)
{
    const auto uAt = reinterpret_cast<std::uintptr_t>(d);
    if (*pNext < uAt || *pNext > uAt + 2 * kWriteAhead) // a buffer new or grown
        *pNext = uAt & ~std::uintptr_t{63};
    for (; *pNext < uAt + kWriteAhead; *pNext += 64)
        CpuPrefetchForWrite(*pNext);
}

// A JSON string of the text at d; *pbPlain tells whether it is the text
// itself (nothing escaped, valid UTF-8 throughout: as long as the text).
// Returns its end.
char* JsonTextTo(char* d, std::string_view sv, bool* pbPlain)
{
    char* const pEnd = JsonStringTo(d, sv);
    *pbPlain = static_cast<std::size_t>(pEnd - d) == sv.size() + 2;
    return pEnd;
}
// A CSV field of the text; one that JSON left plain needs no escaping.
// Needs CsvEscaping::Room(size) + kEscapeSlack bytes at d.
char* CsvTextTo(char* d, std::string_view sv, bool bPlain)
{
    return bPlain ? PlainCsvFieldTo(d, sv) : CsvFieldTo(d, sv);
}

// Formats entries [first, last) into JSON Lines and CSV text. The JSON line
// is written first; the CSV line copies the texts that JSON left plain.
// Numbers and times are made once as words and stored into both; neither
// is read back from the JSON line: its stores may still be on their way,
// and a load that needs several of them waits for all.
void FormatEntries(const Entry* pFirst, const Entry* pLast, const BYTE* pArena, Formatter& fmt,
                   TextBuf& json, TextBuf& csv)
{
    std::string sScratch;
    FieldValue fields[8];
    bool bPlainField[8] = {};
    Decimal numbers[8];
    const bool bWriteAhead = CpuPrefetchesForWrite();
    std::uintptr_t uJsonAhead = 0;
    std::uintptr_t uCsvAhead = 0;
    // The records of a sorted span lie anywhere in its arena: the record of
    // an entry further on is asked for now, so that its bytes are there when
    // that entry is formatted.
    for (const Entry* e = pFirst; e != pLast && e - pFirst < kPrefetchAhead; ++e)
        Prefetch(pArena, *e);
    for (const Entry* e = pFirst; e != pLast; ++e) {
        const int iLog = e->Log();
        const LogDef& log = kLogs[iLog];
        const BYTE* p = pArena + e->uArena;
        if (pLast - e > kPrefetchAhead)
            Prefetch(pArena, e[kPrefetchAhead]);
        const DWORD dwStamp = LeDword(p + log.nStampOffset);
        fmt.Times(dwStamp);
        const EntryTime& t = fmt.t;
        const std::string_view svMessage = fmt.Message(iLog, p, e->Record());
        std::size_t nFields = 0;
        const Kind kind = Describe(iLog, p, fields, &nFields, sScratch);
        const std::optional<DWORD> dwSn = RecordSn(iLog, p);
        std::size_t cbTexts = svMessage.size();
        for (std::size_t i = 0; i < nFields; ++i)
            cbTexts += fields[i].svText.size();

        // Numbers both lines have.
        const Decimal seconds = DecimalOf(t.bDated ? t.llSeconds : 0);
        IsoWords utc;
        IsoWords local;
        if (t.bDated) {
            utc = fmt.Utc();
            local = fmt.Local(utc);
        }
        const Decimal record = DecimalOf(static_cast<std::int64_t>(e->Record()));
        const Decimal sn = DecimalOf(dwSn.value_or(0));
        const Decimal stamp = DecimalOf(dwStamp);
        for (std::size_t i = 0; i < nFields; ++i)
            if (!fields[i].bText)
                numbers[i] = DecimalOf(fields[i].llNumber);

        // JSON Lines.
        bool bPlainMessage = false;
        char* d = json.Room(kEntryRoom + JsonEscaping::Room(cbTexts));
        if (bWriteAhead)
            PrefetchOutput(d, &uJsonAhead);
        if (t.bDated) {
            d = TextTo(d, "{\"datetime\":\"");
            d = utc.To(d);
            d = TextTo(d, "\",\"timestamp\":");
            d = seconds.MicrosTo(d);
            d = TextTo(d, ",\"local\":\"");
            d = local.To(d);
            *d++ = '"';
        } else {
            d = TextTo(d, "{\"datetime\":null,\"timestamp\":null,\"local\":null");
        }
        d = kJsonLogPieces[static_cast<std::size_t>(iLog)].To<kShortPiece>(d);
        d = record.To(d);
        d = TextTo(d, ",\"sn\":");
        if (dwSn)
            d = sn.To(d);
        else
            d = TextTo(d, "null");
        d = kJsonKindPieces[kind].To<kLongPiece>(d);
        d = JsonTextTo(d, svMessage, &bPlainMessage);
        d = TextTo(d, ",\"stamp\":");
        d = stamp.To(d);
        for (std::size_t i = 0; i < nFields; ++i) {
            d = kJsonFieldPieces[fields[i].field].To<kShortPiece>(d);
            if (fields[i].bText)
                d = JsonTextTo(d, fields[i].svText, &bPlainField[i]);
            else
                d = numbers[i].To(d);
        }
        d = TextTo(d, "}\n");
        json.SetEnd(d);

        // CSV: the same columns in a fixed order.
        d = csv.Room(kEntryRoom + CsvEscaping::Room(cbTexts));
        if (bWriteAhead)
            PrefetchOutput(d, &uCsvAhead);
        if (t.bDated) {
            d = utc.To(d);
            *d++ = ';';
            d = seconds.MicrosTo(d);
            *d++ = ';';
            d = local.To(d);
            *d++ = ';';
        } else {
            d = TextTo(d, ";;;");
        }
        d = kCsvLogPieces[static_cast<std::size_t>(iLog)].To<kShortPiece>(d);
        d = record.To(d);
        *d++ = ';';
        if (dwSn)
            d = sn.To(d);
        d = kCsvKindPieces[kind].To<kMiddlePiece>(d);
        d = CsvTextTo(d, svMessage, bPlainMessage);
        *d++ = ';';
        d = stamp.To(d);
        // The fields in the order of their columns (a log's fields come in
        // that order but for the tour log's action), a separator before each
        // column, empty or not.
        std::size_t byColumn[8];
        for (std::size_t i = 0; i < nFields; ++i) {
            std::size_t k = i;
            for (; k > 0 && fields[byColumn[k - 1]].field > fields[i].field; --k)
                byColumn[k] = byColumn[k - 1];
            byColumn[k] = i;
        }
        int iColumn = 0;
        for (std::size_t i = 0; i < nFields; ++i) {
            const std::size_t k = byColumn[i];
            const FieldValue& f = fields[k];
            const bool bPlain = bPlainField[k];
            d = SeparatorsTo(d, f.field + 1 - iColumn);
            iColumn = f.field + 1;
            d = f.bText ? CsvTextTo(d, f.svText, bPlain) : numbers[k].To(d);
        }
        d = SeparatorsTo(d, kNumFields - iColumn);
        *d++ = '\n';
        csv.SetEnd(d);
    }
}

// The two output files and the threads that format for them.
class Writer
{
  public:
    Writer(const RunState& run)
    {
        const char* szBase = run.sBaseName.c_str();
        m_pJson = run.Sink().Create(szCreateOutFileName(szBase, "timeline.jsonl"));
        m_pCsv = run.Sink().Create(szCreateOutFileName(szBase, "timeline.csv"));
        if (m_pCsv) {
            std::string sHeader;
            for (std::string_view sv : kCommonColumns) {
                sHeader += sv;
                sHeader += ';';
            }
            for (std::string_view sv : kFieldNames) {
                sHeader += sv;
                sHeader += ';';
            }
            sHeader.back() = '\n';
            m_pCsv->Str(sHeader);
        }
        m_nThreads = ReportThreads();
        m_workers = std::make_unique<Worker[]>(m_nThreads);
    }
    ~Writer()
    {
        if (m_pJson)
            m_pJson->Close();
        if (m_pCsv)
            m_pCsv->Close();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Formats and writes the entries in their order. Each thread takes the
    // next slice of entries and formats it into a buffer of its own. Each
    // file has its own writer's turn: the slice next in order for a file,
    // once formatted, is written to it by whichever thread finds it so while
    // no other writes that file, so the two files are written at once; a
    // buffer is free again when both have taken it. A thread has two
    // buffers: it formats on while a slice of its waits to be written.
    void Write(std::span<const Entry> entries, const BYTE* pArena)
    {
        const std::size_t nSlices = (entries.size() + kSlice - 1) / kSlice;
        std::atomic<std::size_t> nNextSlice{0};
        OutFile* const files[kFiles] = {m_pJson.get(), m_pCsv.get()};
        // Under m_mutex: per file, the slice to write next and whether a
        // thread writes it; the slices formatted and not yet written to both.
        std::size_t nToWrite[kFiles] = {0, 0};
        bool bWriting[kFiles] = {false, false};
        std::map<std::size_t, Bufs*> formatted;
        const RunInputs inputs = ThisThreadRunInputs();
        // Writes, file by file, the slices next in order that are formatted,
        // where no other thread writes that file. Called with the lock held.
        auto WriteReady = [&](std::unique_lock<std::mutex>& lock) {
            for (bool bWrote = true; bWrote;) {
                bWrote = false;
                for (int f = 0; f < kFiles; ++f) {
                    if (bWriting[f])
                        continue;
                    const auto it = formatted.find(nToWrite[f]);
                    if (it == formatted.end())
                        continue;
                    Bufs* const pBufs = it->second;
                    bWriting[f] = true;
                    lock.unlock();
                    if (files[f] != nullptr) {
                        const TextBuf& text = f == 0 ? pBufs->json : pBufs->csv;
                        files[f]->WriteBlock(text.Data(), text.Size());
                    }
                    lock.lock();
                    bWriting[f] = false;
                    ++nToWrite[f];
                    bWrote = true;
                    if (--pBufs->nUnwritten == 0) {
                        formatted.erase(it);
                        // Its maker may wait for it.
                        pBufs->pOwner->free.notify_one();
                    }
                }
            }
        };
        auto Work = [&](Worker& w) {
            const RunInputsScope scope(inputs);
            for (;;) {
                const std::size_t k = nNextSlice.fetch_add(1);
                if (k >= nSlices)
                    break;
                Bufs* pBufs = nullptr;
                {
                    // A free buffer: the slices of this thread's that wait
                    // follow the one next in order, which some thread
                    // formats or writes.
                    std::unique_lock lock(m_mutex);
                    w.free.wait(lock, [&] {
                        return w.bufs[0].nUnwritten == 0 || w.bufs[1].nUnwritten == 0;
                    });
                    pBufs = &w.bufs[w.bufs[0].nUnwritten == 0 ? 0 : 1];
                }
                const std::size_t nFirst = k * kSlice;
                const std::size_t nLast = std::min(entries.size(), nFirst + kSlice);
                pBufs->json.Clear();
                pBufs->csv.Clear();
                FormatEntries(entries.data() + nFirst, entries.data() + nLast, pArena, *w.pFmt,
                              pBufs->json, pBufs->csv);
                std::unique_lock lock(m_mutex);
                pBufs->nUnwritten = kFiles;
                pBufs->pOwner = &w;
                formatted.emplace(k, pBufs);
                WriteReady(lock);
            }
            // Slices of other threads may still be waiting for the one
            // written last.
            std::unique_lock lock(m_mutex);
            WriteReady(lock);
        };
        const std::size_t nThreads = std::min<std::size_t>(m_nThreads, nSlices);
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < nThreads; ++t)
            threads.emplace_back(Work, std::ref(m_workers[t]));
        if (nThreads != 0)
            Work(m_workers[0]);
        for (std::thread& t : threads)
            t.join();
    }

  private:
    // Entries a thread formats at a time: their text (about 1.5 MB) goes to
    // the files in two large writes, and a thread's two buffers are within
    // the run's memory budget.
    static constexpr std::size_t kSlice = 2048;
    // The JSON Lines and the CSV file.
    static constexpr int kFiles = 2;
    struct Worker;
    struct Bufs
    {
        TextBuf json;
        TextBuf csv;
        // Files this slice is still to be written to (under m_mutex); 0: free.
        int nUnwritten = 0;
        Worker* pOwner = nullptr;
    };
    // What a thread keeps from slice to slice.
    struct Worker
    {
        std::unique_ptr<Formatter> pFmt = std::make_unique<Formatter>(ZoneInForce());
        Bufs bufs[2];
        std::condition_variable free; // a buffer of this thread's became free
    };
    std::unique_ptr<OutFile> m_pJson;
    std::unique_ptr<OutFile> m_pCsv;
    unsigned m_nThreads = 1;
    std::unique_ptr<Worker[]> m_workers;
    std::mutex m_mutex;
};

// Bytes an entry in a span costs: its record, the entry and its share of
// the sort.
std::size_t EntryCost(int iLog)
{
    return kLogs[iLog].cbRecord + sizeof(Entry);
}

// Memory the records of one span may take; two spans are in memory at once
// (one collected while the other is written). With the sort's scratch, the
// formatting threads' buffers and the reports written beside, the largest
// exports then peak at about 114 MiB on four threads (126 MiB with spans
// of 28 MiB, no quicker).
constexpr std::size_t kSpanBudget = std::size_t{24} << 20;
std::atomic<std::size_t> g_cbSpanBudget{0};
std::size_t SpanBudget()
{
    const std::size_t cb = g_cbSpanBudget.load();
    return cb != 0 ? cb : kSpanBudget;
}
// Entries collected before a run in file order is written.
constexpr std::size_t kStreamEntries = 1u << 16;

// The logs of the export, open.
struct OpenLogs
{
    std::unique_ptr<ExportFile> files[kNumLogs];
};

// Whether the filter takes every record of a log it takes: no bounds, no
// nodes (the common case, which needs no look at the records).
bool TakesEveryRecord(const Filter& filter)
{
    return !filter.llFrom && !filter.llTo && filter.sns.empty();
}

// Calls fn(iLog, qwIndex, pRec) for every record the filter takes, log by
// log in file order.
template <typename Fn> void ForEachRecord(const OpenLogs& logs, const Filter& filter, const Fn& fn)
{
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        if (!logs.files[iLog] || !filter.TakesLog(iLog))
            continue;
        const bool bEvery = TakesEveryRecord(filter);
        RecordCursor cursor(*logs.files[iLog], kLogs[iLog].cbRecord);
        while (const BYTE* p = cursor.Next())
            if (bEvery || filter.Takes(iLog, p))
                fn(iLog, cursor.Index(), p);
    }
}

// The first and last instants of the dated records in each block of a log
// that a cursor reads at a time (RecordsPerBlock): a span's pass reads only
// the blocks that hold records of its time, which in logs written as time
// went on are a few.
struct BlockTimes
{
    std::uint32_t uFirst = UINT32_MAX;
    std::uint32_t uLast = 0;
    // Whether the block may hold records of the instants uFrom to uTo.
    bool Meets(std::uint32_t uFrom, std::uint32_t uTo) const
    {
        return uLast >= uFrom && uFirst <= uTo;
    }
};
using TimeIndex = std::array<std::vector<BlockTimes>, kNumLogs>;

// ForEachRecord for the records whose block holds instants from uFirst to
// uLast (and others besides).
template <typename Fn>
void ForEachRecordIn(const OpenLogs& logs, const Filter& filter, const TimeIndex& index,
                     std::uint32_t uFirst, std::uint32_t uLast, const Fn& fn)
{
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        if (!logs.files[iLog] || !filter.TakesLog(iLog))
            continue;
        const bool bEvery = TakesEveryRecord(filter);
        const std::size_t cbRecord = kLogs[iLog].cbRecord;
        const std::uint64_t qwPerBlock = RecordsPerBlock(cbRecord);
        const std::vector<BlockTimes>& blocks = index[static_cast<std::size_t>(iLog)];
        RecordCursor cursor(*logs.files[iLog], cbRecord);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (!blocks[b].Meets(uFirst, uLast))
                continue;
            cursor.Seek(b * qwPerBlock);
            for (std::uint64_t q = 0; q < qwPerBlock; ++q) {
                const BYTE* p = cursor.Next();
                if (p == nullptr)
                    break;
                if (bEvery || filter.Takes(iLog, p))
                    fn(iLog, cursor.Index(), p);
            }
        }
    }
}

// The span of every dated record that the filter takes, by log and index
// in the file (kNoSpan for the others): a span's pass over logs in no order
// of time then tests two bytes a record instead of making its instant.
// Kept only for logs of at most kMaxMarked records in all, two bytes each.
using SpanMarks = std::array<std::vector<std::uint16_t>, kNumLogs>;
constexpr std::uint16_t kNoSpan = 0xFFFF;
constexpr std::uint64_t kMaxMarked = std::uint64_t{8} << 20;
std::atomic<bool> g_bSpanMarks{true};
static_assert((std::size_t{1} << 31 >> 16) < kNoSpan, "a span's number fits a mark");

// Calls fn(iLog, qwIndex, pRec) for the records marked uSpan, whose instants
// lie from uFirst to uLast, log by log in file order. A block of records is
// read from its first marked record to its last, and not at all when its
// instants lie elsewhere or it holds none. The marks are listed without a
// branch on each: in logs in no order of time, whether a record is in a
// span is a toss of a coin that a processor cannot foresee.
template <typename Fn>
void ForEachRecordMarked(const OpenLogs& logs, const SpanMarks& marks, const TimeIndex& index,
                         std::uint16_t uSpan, std::uint32_t uFirst, std::uint32_t uLast,
                         const Fn& fn)
{
    std::vector<BYTE> buf;
    std::vector<std::uint32_t> hits;
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        const std::vector<std::uint16_t>& mark = marks[static_cast<std::size_t>(iLog)];
        if (!logs.files[iLog] || mark.empty())
            continue;
        const std::size_t cbRecord = kLogs[iLog].cbRecord;
        const std::size_t perBlock = RecordsPerBlock(cbRecord);
        hits.resize(perBlock);
        const std::vector<BlockTimes>& blocks = index[static_cast<std::size_t>(iLog)];
        for (std::size_t b = 0, q0 = 0; q0 < mark.size(); ++b, q0 += perBlock) {
            if (b >= blocks.size() || !blocks[b].Meets(uFirst, uLast))
                continue;
            const std::size_t nIn = std::min(mark.size() - q0, perBlock);
            const std::uint16_t* const pMark = mark.data() + q0;
            std::size_t n = 0;
            for (std::size_t i = 0; i < nIn; ++i) {
                hits[n] = static_cast<std::uint32_t>(i);
                n += pMark[i] == uSpan ? 1 : 0;
            }
            if (n == 0)
                continue;
            const std::size_t iFirst = hits[0];
            const std::size_t cb = (hits[n - 1] - iFirst + 1) * cbRecord;
            buf.resize(std::max(buf.size(), cb));
            if (!logs.files[iLog]->ReadAt((q0 + iFirst) * cbRecord, buf.data(), cb))
                break; // the file shrank or failed
            for (std::size_t k = 0; k < n; ++k)
                fn(iLog, std::uint64_t{q0 + hits[k]}, buf.data() + (hits[k] - iFirst) * cbRecord);
        }
    }
}

// Memory for the arrays of a span: its records are read at random once its
// entries are sorted by time, so arrays of a large page or more are aligned
// to large pages and the system asked to back them with such.
template <typename T> struct SpanAllocator
{
    using value_type = T;
    SpanAllocator() = default;
    template <typename U> SpanAllocator(const SpanAllocator<U>&) {}
    T* allocate(std::size_t n)
    {
        const std::size_t cb = n * sizeof(T); // vector keeps n below max_size()
        if (cb < kOsLargePage)
            return static_cast<T*>(::operator new(cb));
        void* p = ::operator new (cb, std::align_val_t{kOsLargePage});
        OsAdviseLargePages(p, cb);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) < kOsLargePage)
            ::operator delete(p);
        else
            ::operator delete (p, std::align_val_t{kOsLargePage});
    }
    friend bool operator==(const SpanAllocator&, const SpanAllocator&) { return true; }
};
template <typename T> using SpanVector = std::vector<T, SpanAllocator<T>>;

// Sorts the entries of spans by their seconds, stably. A radix sort of the
// seconds past the span's first, eleven bits a pass (a pass whose digit all
// entries share is left out), costs a few reads and writes of the entries
// where a comparison sort of a span in no order costs twenty levels of
// unforeseeable branches.
class EntrySorter
{
  public:
    void Sort(SpanVector<Entry>& entries)
    {
        const std::size_t n = entries.size();
        if (n < 2)
            return;
        if (n < kRadixFrom) {
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return a.uSeconds < b.uSeconds;
            });
            return;
        }
        std::uint32_t uLow = UINT32_MAX;
        std::uint32_t uHigh = 0;
        for (const Entry& e : entries) {
            const std::uint32_t u = e.uSeconds;
            uLow = std::min(uLow, u);
            uHigh = std::max(uHigh, u);
        }
        const int nPasses = (std::bit_width(uHigh - uLow) + kDigitBits - 1) / kDigitBits;
        if (nPasses == 0)
            return; // one second: in the order they came
        // The counts of every pass's digits, in one read.
        std::array<std::array<std::uint32_t, kDigits>, kMaxPasses> counts{};
        for (const Entry& e : entries) {
            const std::uint32_t u = e.uSeconds - uLow;
            for (int k = 0; k < nPasses; ++k)
                ++counts[static_cast<std::size_t>(k)][u >> (k * kDigitBits) & (kDigits - 1)];
        }
        if (m_scratch.size() < n)
            m_scratch.resize(n);
        Entry* pFrom = entries.data();
        Entry* pTo = m_scratch.data();
        for (int k = 0; k < nPasses; ++k) {
            std::array<std::uint32_t, kDigits>& c = counts[static_cast<std::size_t>(k)];
            const int nShift = k * kDigitBits;
            const std::uint32_t uFirst = pFrom->uSeconds - uLow;
            if (c[uFirst >> nShift & (kDigits - 1)] == n)
                continue; // every entry has this digit
            std::uint32_t uAt = 0;
            for (std::uint32_t& u : c) {
                const std::uint32_t uCount = u;
                u = uAt;
                uAt += uCount;
            }
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t u = pFrom[i].uSeconds - uLow;
                pTo[c[u >> nShift & (kDigits - 1)]++] = pFrom[i];
            }
            std::swap(pFrom, pTo);
        }
        if (pFrom != entries.data())
            std::copy(pFrom, pFrom + n, entries.data());
    }

  private:
    // Below this many entries a comparison sort is as quick.
    static constexpr std::size_t kRadixFrom = 1024;
    static constexpr int kDigitBits = 11;
    static constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
    static constexpr int kMaxPasses = (32 + kDigitBits - 1) / kDigitBits;
    // Where a pass puts the entries, scattered like the span's own: in large
    // pages too.
    SpanVector<Entry> m_scratch;
};

// Collects the entries of a span and writes them, sorted by time or in the
// order they came.
class Span
{
  public:
    // Room for the records of a span within the budget, taken at once: no
    // growing by copies, and memory that is only used as records come.
    Span()
    {
        std::size_t cbSmallest = kLogs[0].cbRecord;
        for (const LogDef& log : kLogs)
            cbSmallest = std::min(cbSmallest, log.cbRecord);
        m_arena.Room(SpanBudget());
        m_entries.reserve(SpanBudget() / (sizeof(Entry) + cbSmallest));
    }
    void Add(int iLog, std::uint64_t qwIndex, const BYTE* p, std::uint32_t uSeconds)
    {
        const std::size_t cb = kLogs[iLog].cbRecord;
        const auto uAt = static_cast<std::uint32_t>(m_arena.Size()); // a span is far below 4 GiB
        char* const d = m_arena.Room(cb);
        std::memcpy(d, p, cb);
        m_arena.SetEnd(d + cb);
        m_entries.emplace_back(uSeconds, uAt, iLog, qwIndex);
    }
    std::size_t Size() const { return m_entries.size(); }
    // Entries in time order; those of one second in the order they came.
    void Sort(EntrySorter& sorter) { sorter.Sort(m_entries); }
    void Flush(Writer& writer)
    {
        writer.Write(m_entries, reinterpret_cast<const BYTE*>(m_arena.Data()));
        m_entries.clear();
        m_arena.Clear();
    }
    void Release()
    {
        m_entries = {};
        m_arena.Release();
    }

  private:
    SpanVector<Entry> m_entries;
    GrowingBuffer<SpanAllocator<char>> m_arena; // the records' bytes one after another
};

// Two spans: one sorted and written on its own thread while the entries of
// the next are collected, so that reading the logs and sorting overlap the
// formatting and writing of the span before.
class SpanPipeline
{
  public:
    explicit SpanPipeline(const RunInputs& inputs) : m_inputs(inputs) {}
    ~SpanPipeline() { Wait(); }
    SpanPipeline(const SpanPipeline&) = delete;
    SpanPipeline& operator=(const SpanPipeline&) = delete;

    // The span entries are collected into; no thread uses it.
    Span& Current() { return m_spans[m_iCurrent]; }
    // Sorts the current span by time, while the span before may still be
    // being written.
    void Sort() { m_spans[m_iCurrent].Sort(m_sorter); }
    // Hands the current span on to be written (after the span before) and
    // makes the other one current once it has been written.
    void Flush(Writer& writer)
    {
        Span& span = m_spans[m_iCurrent];
        Wait();
        if (span.Size() == 0)
            return;
        m_thread = std::thread([this, &span, &writer] {
            const RunInputsScope scope(m_inputs);
            span.Flush(writer);
        });
        m_iCurrent ^= 1;
    }
    // Waits for the last span handed on to be written.
    void Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void Release()
    {
        Wait();
        for (Span& span : m_spans)
            span.Release();
        m_sorter = EntrySorter{};
    }

  private:
    const RunInputs m_inputs;
    Span m_spans[2];
    EntrySorter m_sorter; // spans are sorted one at a time, by the thread that collects them
    int m_iCurrent = 0;
    std::thread m_thread;
};

// The spans of time whose records fit the budget, from a histogram of the
// dated records' costs in buckets of 2^nShift seconds starting at uBase.
struct TimeSpan
{
    std::uint32_t uFirst;
    std::uint32_t uLast;
    bool bHeavy; // one bucket alone past the budget
};
std::vector<TimeSpan> SpansOf(const std::vector<std::uint64_t>& buckets, std::uint32_t uBase,
                              int nShift)
{
    std::vector<TimeSpan> spans;
    const std::size_t cbBudget = SpanBudget();
    std::uint64_t qwCost = 0;
    std::size_t iStart = 0;
    bool bOpen = false;
    auto Close = [&](std::size_t iEnd, bool bHeavy) {
        spans.push_back({uBase + (static_cast<std::uint32_t>(iStart) << nShift),
                         uBase + ((static_cast<std::uint32_t>(iEnd) + 1) << nShift) - 1, bHeavy});
        bOpen = false;
        qwCost = 0;
    };
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        if (buckets[i] == 0)
            continue;
        if (buckets[i] > cbBudget) {
            if (bOpen)
                Close(i - 1, false);
            iStart = i;
            Close(i, true);
            continue;
        }
        if (bOpen && qwCost + buckets[i] > cbBudget)
            Close(i - 1, false);
        if (!bOpen) {
            iStart = i;
            bOpen = true;
        }
        qwCost += buckets[i];
    }
    if (bOpen)
        Close(buckets.size() - 1, false);
    return spans;
}

// Whether the reports date an instant, for passes over every record:
// inline, with the zone looked up once by the caller.
[[gnu::always_inline]] inline bool ZoneDates(const LocalZone& zone, DWORD dwTime)
{
    std::int64_t llLocal = 0;
    LocalFields f{};
    return zone.ConvertInline(dwTime, &llLocal, &f) != LocalKind::None;
}
// The instant of a stamp that the reports date, as StampSeconds.
[[gnu::always_inline]] inline std::optional<std::uint32_t> DatedInstant(const LocalZone& zone,
                                                                        DWORD dwStamp)
{
    DWORD dwTime = 0;
    if (dwStamp == 0 || !datetext_detail::StampInstant(dwStamp, &dwTime) ||
        !ZoneDates(zone, dwTime))
        return std::nullopt;
    return dwTime;
}

} // namespace

std::string_view LogName(int iLog)
{
    return kLogs[iLog].svName;
}

const char* LogFile(int iLog)
{
    return kLogs[iLog].szFile;
}

std::size_t LogRecordSize(int iLog)
{
    return kLogs[iLog].cbRecord;
}

DWORD RecordStamp(int iLog, const BYTE* pRec)
{
    return LeDword(pRec + kLogs[iLog].nStampOffset);
}

std::optional<DWORD> RecordSn(int iLog, const BYTE* pRec)
{
    if (kLogs[iLog].nSnOffset < 0)
        return std::nullopt;
    return LeDword(pRec + kLogs[iLog].nSnOffset);
}

std::optional<std::int64_t> StampSeconds(DWORD dwStamp)
{
    return DatedInstant(ZoneInForce(), dwStamp);
}

std::optional<std::int64_t> StampLocalSeconds(DWORD dwStamp)
{
    DWORD dwTime = 0;
    if (dwStamp == 0 || !datetext_detail::StampInstant(dwStamp, &dwTime))
        return std::nullopt;
    std::int64_t llLocal = 0;
    LocalFields f{};
    switch (ZoneInForce().ConvertInline(dwTime, &llLocal, &f)) {
    case LocalKind::Seconds:
        return llLocal;
    case LocalKind::Fields:
        if (LocalSecondsOf(f, &llLocal))
            return llLocal;
        break;
    case LocalKind::None:
        break;
    }
    return std::nullopt;
}

std::string RecordMessage(int iLog, const BYTE* pRec, std::uint64_t qwIndex)
{
    const std::unique_ptr<OutFile> pLine = OutFile::Growing();
    kLogs[iLog].pfnLine(pRec, static_cast<DWORD>(qwIndex), pLine.get());
    std::string_view sv = pLine->Buffered();
    if (!sv.empty() && sv.back() == '\n')
        sv.remove_suffix(1);
    return std::string(sv);
}

bool Filter::Takes(int iLog, const BYTE* pRec) const
{
    if (!sns.empty()) {
        const std::optional<DWORD> dwSn = RecordSn(iLog, pRec);
        if (!dwSn || std::find(sns.begin(), sns.end(), *dwSn) == sns.end())
            return false;
    }
    if (llFrom || llTo) {
        const std::optional<std::int64_t> llSec = StampSeconds(RecordStamp(iLog, pRec));
        if (!llSec || (llFrom && *llSec < *llFrom) || (llTo && *llSec > *llTo))
            return false;
    }
    return true;
}

bool AddFrom(Filter& filter, const char* szValue, std::string* psError)
{
    std::int64_t llFirst = 0;
    std::int64_t llLast = 0;
    if (!ParseTime(szValue, &llFirst, &llLast)) {
        *psError = "'" + std::string(szValue) + "' is not a time";
        return false;
    }
    // Of several, the latest start counts: every bound must hold.
    filter.llFrom = filter.llFrom ? std::max(*filter.llFrom, llFirst) : llFirst;
    return true;
}

bool AddTo(Filter& filter, const char* szValue, std::string* psError)
{
    std::int64_t llFirst = 0;
    std::int64_t llLast = 0;
    if (!ParseTime(szValue, &llFirst, &llLast)) {
        *psError = "'" + std::string(szValue) + "' is not a time";
        return false;
    }
    filter.llTo = filter.llTo ? std::min(*filter.llTo, llLast) : llLast;
    return true;
}

bool AddSn(Filter& filter, const char* szValue, std::string* psError)
{
    const std::string_view sv(szValue);
    std::uint64_t qw = 0;
    const auto res = std::from_chars(sv.data(), sv.data() + sv.size(), qw);
    if (sv.empty() || res.ec != std::errc() || res.ptr != sv.data() + sv.size() ||
        qw > 0xFFFFFFFFu) {
        *psError = "'" + std::string(szValue) + "' is not a serial number";
        return false;
    }
    filter.sns.push_back(static_cast<DWORD>(qw));
    return true;
}

bool AddLog(Filter& filter, const char* szValue, std::string* psError)
{
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        if (kLogs[iLog].svName == szValue) {
            filter.logMask |= 1u << iLog;
            return true;
        }
    }
    *psError = "'" + std::string(szValue) +
               "' is not a log (event, system, alarm, error, tour, gsm, radio)";
    return false;
}

void AppendJson(std::string& s, std::string_view svText)
{
    const std::size_t cb = s.size();
    s.resize(cb + JsonEscaping::Room(svText.size()) + kEscapeSlack);
    const char* const pEnd = EscapedTo<JsonEscaping>(s.data() + cb, svText);
    s.resize(static_cast<std::size_t>(pEnd - s.data()));
}

// What the timeline keeps between reading the export and writing it.
struct Timeline::State
{
    State(const RunInputs& runInputs, const Filter& f)
        : filter(f), inputs(runInputs), pipeline(runInputs)
    {
    }
    Filter filter;
    RunInputs inputs;
    OpenLogs logs;
    Counts counts{};
    TimeIndex index;
    // What each span of about 18 hours costs, in the buckets of kCoarse.
    static constexpr int kCoarse = 16;
    std::vector<TimeSpan> spans;
    SpanPipeline pipeline;
    // The first of spans whose records are collected and sorted already.
    bool bFirstCollected = false;

    SpanMarks marks; // empty when the logs have too many records
    bool bMarked = false;

    // The records of span iSpan of spans into the current span.
    void Collect(std::size_t iSpan)
    {
        const TimeSpan& s = spans[iSpan];
        if (!bMarked) {
            Collect(s.uFirst, s.uLast);
            return;
        }
        Span& span = pipeline.Current();
        ForEachRecordMarked(logs, marks, index, static_cast<std::uint16_t>(iSpan), s.uFirst,
                            s.uLast, [&](int iLog, std::uint64_t qwIndex, const BYTE* p) {
                                // Dated: its instant was made once before.
                                DWORD dwTime = 0;
                                datetext_detail::StampInstant(RecordStamp(iLog, p), &dwTime);
                                span.Add(iLog, qwIndex, p, dwTime);
                            });
        pipeline.Sort();
    }
    // The records of the seconds from uFirst to uLast into the current span.
    void Collect(std::uint32_t uFirst, std::uint32_t uLast)
    {
        Span& span = pipeline.Current();
        const LocalZone& zone = ZoneInForce();
        ForEachRecordIn(logs, filter, index, uFirst, uLast,
                        [&](int iLog, std::uint64_t qwIndex, const BYTE* p) {
                            const DWORD dwStamp = RecordStamp(iLog, p);
                            // Most records lie in other spans: their instant says so before
                            // the zone is asked whether they have a date.
                            DWORD dwTime = 0;
                            if (dwStamp == 0 || !datetext_detail::StampInstant(dwStamp, &dwTime) ||
                                dwTime < uFirst || dwTime > uLast || !ZoneDates(zone, dwTime))
                                return;
                            span.Add(iLog, qwIndex, p, dwTime);
                        });
        pipeline.Sort();
    }
};

Timeline::Timeline(const ExportSource& source, const RunInputs& inputs, const Filter& filter)
    : m_p(std::make_unique<State>(inputs, filter))
{
    State& st = *m_p;
    const RunInputsScope scope(inputs);
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        st.logs.files[iLog] = source.Open(szCreateBINFileName(kLogs[iLog].szFile));
        if (st.logs.files[iLog])
            st.counts[static_cast<std::size_t>(iLog)].nInFile =
                st.logs.files[iLog]->Count(kLogs[iLog].cbRecord);
    }

    // What each span of time costs; what the filter takes.
    std::vector<std::uint64_t> coarse((std::size_t{1} << 31) >> State::kCoarse);
    const LocalZone& zone = ZoneInForce();
    std::array<std::uint64_t, kNumLogs> perBlock{};
    for (int iLog = 0; iLog < kNumLogs; ++iLog)
        perBlock[static_cast<std::size_t>(iLog)] = RecordsPerBlock(kLogs[iLog].cbRecord);
    std::uint64_t nRecords = 0;
    for (const LogCount& c : st.counts)
        nRecords += c.nInFile;
    st.bMarked = g_bSpanMarks.load() && nRecords <= kMaxMarked;
    if (st.bMarked)
        for (int iLog = 0; iLog < kNumLogs; ++iLog)
            if (st.filter.TakesLog(iLog))
                st.marks[static_cast<std::size_t>(iLog)].assign(
                    st.counts[static_cast<std::size_t>(iLog)].nInFile, kNoSpan);
    ForEachRecord(st.logs, st.filter, [&](int iLog, std::uint64_t qwIndex, const BYTE* p) {
        LogCount& c = st.counts[static_cast<std::size_t>(iLog)];
        if (const std::optional<std::uint32_t> uSec = DatedInstant(zone, RecordStamp(iLog, p))) {
            ++c.nDated;
            const std::size_t iBucket = static_cast<std::size_t>(*uSec) >> State::kCoarse;
            coarse[iBucket] += EntryCost(iLog);
            // The bucket for now; its span once the spans are known.
            std::vector<std::uint16_t>& mark = st.marks[static_cast<std::size_t>(iLog)];
            if (qwIndex < mark.size())
                mark[qwIndex] = static_cast<std::uint16_t>(iBucket);
            std::vector<BlockTimes>& blocks = st.index[static_cast<std::size_t>(iLog)];
            const std::size_t b =
                static_cast<std::size_t>(qwIndex / perBlock[static_cast<std::size_t>(iLog)]);
            if (blocks.size() <= b)
                blocks.resize(b + 1);
            const std::uint32_t u = *uSec;
            blocks[b].uFirst = std::min(blocks[b].uFirst, u);
            blocks[b].uLast = std::max(blocks[b].uLast, u);
        } else {
            ++c.nUndated;
        }
    });
    for (LogCount& c : st.counts)
        c.nFiltered = c.nInFile - c.nDated - c.nUndated;
    st.spans = SpansOf(coarse, 0, State::kCoarse);
    if (st.bMarked) {
        std::vector<std::uint16_t> spanOfBucket(coarse.size(), kNoSpan);
        for (std::size_t i = 0; i < st.spans.size(); ++i)
            for (std::uint32_t b = st.spans[i].uFirst >> State::kCoarse;
                 b <= st.spans[i].uLast >> State::kCoarse; ++b)
                spanOfBucket[b] = static_cast<std::uint16_t>(i);
        for (std::vector<std::uint16_t>& mark : st.marks)
            for (std::uint16_t& u : mark)
                if (u != kNoSpan)
                    u = spanOfBucket[u];
    }
    // The first span is read and sorted now: nothing of it needs the run's
    // output.
    if (!st.spans.empty() && !st.spans.front().bHeavy) {
        st.Collect(0);
        st.bFirstCollected = true;
    }
}

Timeline::~Timeline() = default;

Counts Timeline::Write(const RunState& run)
{
    State& st = *m_p;
    const RunInputsScope scope(st.inputs);
    Writer writer(run);
    SpanPipeline& spans = st.pipeline;
    // Records in file order (log by log), written a part at a time: the
    // records of one second, or those without a date.
    auto WriteInOrder = [&](const auto& Pick) {
        ForEachRecord(st.logs, st.filter, [&](int iLog, std::uint64_t qwIndex, const BYTE* p) {
            const std::optional<std::int64_t> llSec = StampSeconds(RecordStamp(iLog, p));
            if (!Pick(llSec))
                return;
            Span& span = spans.Current();
            span.Add(iLog, qwIndex, p, llSec ? static_cast<std::uint32_t>(*llSec) : 0);
            if (span.Size() >= kStreamEntries)
                spans.Flush(writer);
        });
        spans.Flush(writer);
    };

    for (std::size_t i = 0; i < st.spans.size(); ++i) {
        const TimeSpan& s = st.spans[i];
        if (!s.bHeavy) {
            if (i != 0 || !st.bFirstCollected)
                st.Collect(i);
            spans.Flush(writer);
            continue;
        }
        // A bucket past the budget: again by the second.
        std::vector<std::uint64_t> fine(std::size_t{1} << State::kCoarse);
        ForEachRecord(st.logs, st.filter, [&](int iLog, std::uint64_t, const BYTE* p) {
            const std::optional<std::int64_t> llSec = StampSeconds(RecordStamp(iLog, p));
            if (llSec && *llSec >= s.uFirst && *llSec <= s.uLast)
                fine[static_cast<std::size_t>(*llSec - s.uFirst)] += EntryCost(iLog);
        });
        for (const TimeSpan& f : SpansOf(fine, s.uFirst, 0)) {
            if (!f.bHeavy) {
                st.Collect(f.uFirst, f.uLast);
                spans.Flush(writer);
                continue;
            }
            // One second past the budget: its records are in order already.
            WriteInOrder([&f](const std::optional<std::int64_t>& llSec) {
                return llSec && *llSec == f.uFirst;
            });
        }
    }
    std::uint64_t nUndated = 0;
    for (const LogCount& c : st.counts)
        nUndated += c.nUndated;
    if (nUndated != 0)
        WriteInOrder([](const std::optional<std::int64_t>& llSec) { return !llSec; });
    spans.Release();
    st.marks = {};
    return st.counts;
}

Counts WriteTimeline(const RunState& run, const Filter& filter)
{
    Timeline timeline(run.Source(), run.Inputs(), filter);
    return timeline.Write(run);
}

void SetSpanBudget(std::size_t cbBudget)
{
    g_cbSpanBudget.store(cbBudget);
}

void SetSpanMarks(bool bMarks)
{
    g_bSpanMarks.store(bMarks);
}

std::string CountsLine(const Counts& counts)
{
    std::uint64_t nAll = 0;
    std::uint64_t nUndated = 0;
    std::string sLogs;
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        const LogCount& c = counts[static_cast<std::size_t>(iLog)];
        nAll += c.nDated + c.nUndated;
        nUndated += c.nUndated;
        sLogs += ' ';
        sLogs += kLogs[iLog].svName;
        sLogs += ' ';
        sLogs += std::to_string(c.nDated + c.nUndated);
    }
    return "+ Timeline " + std::to_string(nAll) + " entries, " + std::to_string(nUndated) +
           " without a date:" + sLogs;
}

} // namespace kv::timeline
