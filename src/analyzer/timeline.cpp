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
#include "outfile.h"
#include "recordlines.h"
#include "runinputs.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

namespace kv::timeline {

namespace {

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

const LogDef kLogs[kNumLogs] = {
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

// Appends a byte of the export's text: valid UTF-8 stays, any other byte is
// a Latin-1 character.
template <typename Escape>
void AppendUtf8(std::string& s, std::string_view sv, const Escape& escape)
{
    const auto* p = reinterpret_cast<const unsigned char*>(sv.data());
    const auto* const pEnd = p + sv.size();
    while (p < pEnd) {
        // Most text is printable ASCII without quotes: taken a run at a time.
        const auto* pRun = p;
        while (pRun < pEnd && *pRun >= 0x20 && *pRun < 0x7F && *pRun != '"' && *pRun != '\\')
            ++pRun;
        if (pRun != p) {
            s.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(pRun - p));
            p = pRun;
            if (p == pEnd)
                break;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            if (!escape(s, static_cast<char>(c)))
                s += static_cast<char>(c);
            ++p;
            continue;
        }
        // Length of a well-formed UTF-8 sequence starting here, or 0.
        std::size_t n = 0;
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 4;
        bool bValid = n != 0 && static_cast<std::size_t>(pEnd - p) >= n;
        for (std::size_t k = 1; bValid && k < n; ++k)
            bValid = (p[k] & 0xC0) == 0x80;
        if (bValid && n == 3) {
            // No overlong forms, no surrogates.
            bValid = !(c == 0xE0 && p[1] < 0xA0) && !(c == 0xED && p[1] >= 0xA0);
        } else if (bValid && n == 4) {
            bValid = !(c == 0xF0 && p[1] < 0x90) && !(c == 0xF4 && p[1] >= 0x90);
        }
        if (bValid) {
            s.append(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            s += static_cast<char>(0xC0 | c >> 6);
            s += static_cast<char>(0x80 | (c & 0x3F));
            ++p;
        }
    }
}

bool JsonEscape(std::string& s, char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '"':
        s += "\\\"";
        return true;
    case '\\':
        s += "\\\\";
        return true;
    case '\n':
        s += "\\n";
        return true;
    case '\r':
        s += "\\r";
        return true;
    case '\t':
        s += "\\t";
        return true;
    default:
        if (static_cast<unsigned char>(c) < 0x20) {
            s += "\\u00";
            s += kHex[(c >> 4) & 0xF];
            s += kHex[c & 0xF];
            return true;
        }
        return false;
    }
}

void AppendJsonString(std::string& s, std::string_view sv)
{
    s += '"';
    AppendJson(s, sv);
    s += '"';
}

// A CSV field: quoted when it holds a separator, a quote or a line end.
void AppendCsvField(std::string& s, std::string_view sv)
{
    const bool bQuote = sv.find_first_of(";\"\n\r") != std::string_view::npos;
    if (bQuote)
        s += '"';
    AppendUtf8(s, sv, [](std::string& t, char c) {
        if (c != '"')
            return false;
        t += "\"\"";
        return true;
    });
    if (bQuote)
        s += '"';
}

void AppendNumber(std::string& s, std::int64_t v)
{
    char sz[24];
    const auto res = std::to_chars(sz, sz + sizeof sz, v);
    s.append(sz, static_cast<std::size_t>(res.ptr - sz));
}

void PutTwo(char* d, int v)
{
    d[0] = static_cast<char>('0' + v / 10);
    d[1] = static_cast<char>('0' + v % 10);
}

// "YYYY-MM-DDTHH:MM:SS+HH:MM" of the fields and their offset from UTC.
void AppendIso(std::string& s, const LocalFields& f, std::int64_t llOffset)
{
    char sz[32];
    char* d = sz;
    if (f.iYear >= 0 && f.iYear <= 9999) {
        PutTwo(d, f.iYear / 100);
        PutTwo(d + 2, f.iYear % 100);
        d += 4;
    } else {
        d = std::to_chars(d, sz + 8, f.iYear).ptr;
    }
    *d++ = '-';
    PutTwo(d, f.iMon + 1);
    d[2] = '-';
    PutTwo(d + 3, f.iMday);
    d[5] = 'T';
    PutTwo(d + 6, f.iHour);
    d[8] = ':';
    PutTwo(d + 9, f.iMin);
    d[11] = ':';
    PutTwo(d + 12, f.iSec);
    d += 14;
    const std::int64_t llAbs = llOffset < 0 ? -llOffset : llOffset;
    *d++ = llOffset < 0 ? '-' : '+';
    PutTwo(d, static_cast<int>(llAbs / 3600 % 100));
    d[2] = ':';
    PutTwo(d + 3, static_cast<int>(llAbs / 60 % 60));
    d += 5;
    s.append(sz, static_cast<std::size_t>(d - sz));
}

// The three time fields of an entry, as JSON values and CSV fields.
struct TimeTexts
{
    std::string sUtc;   // empty: null
    std::string sLocal; // empty: null
    std::int64_t llMicros = 0;
    bool bDated = false;
};

// Calendar fields of a second count, with the day of the last call kept:
// entries in time order share their day.
class DayCache
{
  public:
    LocalFields Of(std::int64_t llSeconds)
    {
        const std::int64_t llDay = llSeconds >= 0 ? llSeconds / 86400 : (llSeconds - 86399) / 86400;
        if (llDay != m_llDay) {
            m_day = LocalFields{};
            FieldsOfLocalSeconds(llDay * 86400, &m_day); // stamps lie within the calendar
            m_llDay = llDay;
        }
        LocalFields f = m_day;
        const int iSec = static_cast<int>(llSeconds - llDay * 86400);
        f.iHour = iSec / 3600;
        f.iMin = iSec / 60 % 60;
        f.iSec = iSec % 60;
        return f;
    }

  private:
    std::int64_t m_llDay = INT64_MIN;
    LocalFields m_day{};
};

struct Formatter
{
    const LocalZone& zone;
    DayCache utcDays;
    DayCache localDays;
    std::unique_ptr<OutFile> pLine = OutFile::Growing();
    TimeTexts t;
    std::string sMessage;

    void Times(DWORD dwStamp)
    {
        t.sUtc.clear();
        t.sLocal.clear();
        t.bDated = false;
        const std::optional<std::int64_t> llSec = StampSeconds(dwStamp);
        if (!llSec)
            return;
        t.bDated = true;
        t.llMicros = *llSec * 1000000;
        AppendIso(t.sUtc, utcDays.Of(*llSec), 0);
        std::int64_t llLocal = 0;
        LocalFields f{};
        switch (zone.Convert(*llSec, &llLocal, &f)) {
        case LocalKind::Seconds:
            AppendIso(t.sLocal, localDays.Of(llLocal), llLocal - *llSec);
            break;
        case LocalKind::Fields: {
            // A leap second: its offset is that of the second before.
            std::int64_t llBefore = 0;
            LocalFields fBefore{};
            const std::int64_t llOffset =
                zone.Convert(*llSec - 1, &llBefore, &fBefore) == LocalKind::Seconds
                    ? llBefore - (*llSec - 1)
                    : 0;
            AppendIso(t.sLocal, f, llOffset);
            break;
        }
        case LocalKind::None:
            break;
        }
    }

    // The record's report text without its last line end.
    void Message(int iLog, const BYTE* pRec, std::uint64_t qwIndex)
    {
        pLine->Discard();
        kLogs[iLog].pfnLine(pRec, static_cast<DWORD>(qwIndex), pLine.get());
        std::string_view sv = pLine->Buffered();
        if (!sv.empty() && sv.back() == '\n')
            sv.remove_suffix(1);
        sMessage.assign(sv);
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

std::string_view TourKind(DWORD dwAction)
{
    switch (dwAction) {
    case TOURLOGENTRY::TOUR_START:
        return "tour started";
    case TOURLOGENTRY::TOUR_STOP:
        return "tour stopped";
    case TOURLOGENTRY::ADD_ZONE:
        return "zone added";
    case TOURLOGENTRY::REMOVE_ZONE:
        return "zone removed";
    case TOURLOGENTRY::APPLY_TOURCARD:
        return "tour card applied";
    default:
        return "tour action";
    }
}

// The kind of a record and its own fields (at most eight).
std::string_view Describe(int iLog, const BYTE* p, FieldValue* pFields, std::size_t* pnFields,
                          std::string& sScratch)
{
    std::size_t n = 0;
    auto Num = [&](Field f, std::int64_t v) { pFields[n++] = {f, false, v, {}}; };
    auto Text = [&](Field f, std::string_view sv) { pFields[n++] = {f, true, 0, sv}; };
    std::string_view svKind;
    switch (iLog) {
    case kEvent:
    case kSystem: {
        const DASLOGENTRY e = DASLOGENTRY::Decode(p);
        Num(fAction, e.m_ulAction);
        const ACTIONTOSTRING* pAction = ActionToString(e.m_ulAction);
        if (pAction != nullptr)
            Text(fActionName, pAction->szAction);
        Num(fParam, e.m_ulParam);
        svKind = iLog == kEvent ? "event" : "system event";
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
        svKind = (e.m_ulState & ALARM_STATE_SIGNALING) != 0 ? "alarm raised" : "alarm ended";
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
        static constexpr char kHex[] = "0123456789ABCDEF";
        sScratch.clear();
        for (BYTE b : e.vbyStream) {
            sScratch += kHex[b >> 4];
            sScratch += kHex[b & 0xF];
        }
        Text(fData, sScratch);
        svKind = "error";
        break;
    }
    case kTour: {
        const TOURLOGENTRY e = TOURLOGENTRY::Decode(p);
        Num(fId, e.m_ulId);
        Num(fParentId, e.m_ulParentId);
        Num(fAction, e.m_ulAction);
        if (e.m_ulParam != UNDEF_ID)
            Num(fParam, e.m_ulParam);
        svKind = TourKind(e.m_ulAction);
        break;
    }
    case kGsm: {
        const DASGSMSTATLOGENTRY e = DASGSMSTATLOGENTRY::Decode(p);
        Num(fAction, e.dwAction);
        Num(fMinRssi, e.GsmStat.dwMinRSSI);
        Num(fMaxRssi, e.GsmStat.dwMaxRSSI);
        Num(fMeanRssi, e.GsmStat.dwMeanRSSI);
        Num(fConnLost, e.GsmStat.dwConnLostCount);
        svKind = "gsm status";
        break;
    }
    default: {
        const DASRADIOLOGENTRY e = DASRADIOLOGENTRY::Decode(p);
        Num(fRssi, e.dwRSSI);
        svKind = "radio reception";
        break;
    }
    }
    *pnFields = n;
    return svKind;
}

// An entry waiting to be written: its record's bytes are in the span's
// arena.
struct Entry
{
    std::uint32_t uSeconds; // UTC seconds (0 for an entry without a date)
    std::uint32_t uOrder;   // position in the span: log, then file order
    std::uint64_t qwRecord;
    std::uint64_t qwArena; // offset of the record's bytes
    int iLog;
};

// Formats entries [first, last) into JSON Lines and CSV text.
void FormatEntries(const Entry* pFirst, const Entry* pLast, const BYTE* pArena, std::string& sJson,
                   std::string& sCsv)
{
    Formatter fmt{ZoneInForce(), {}, {}, OutFile::Growing(), {}, {}};
    std::string sScratch;
    FieldValue fields[8];
    for (const Entry* e = pFirst; e != pLast; ++e) {
        const LogDef& log = kLogs[e->iLog];
        const BYTE* p = pArena + e->qwArena;
        const DWORD dwStamp = LeDword(p + log.nStampOffset);
        fmt.Times(dwStamp);
        fmt.Message(e->iLog, p, e->qwRecord);
        std::size_t nFields = 0;
        const std::string_view svKind = Describe(e->iLog, p, fields, &nFields, sScratch);
        const std::optional<DWORD> dwSn = RecordSn(e->iLog, p);

        // JSON Lines.
        sJson += "{\"datetime\":";
        if (fmt.t.bDated) {
            sJson += '"';
            sJson += fmt.t.sUtc;
            sJson += "\",\"timestamp\":";
            AppendNumber(sJson, fmt.t.llMicros);
        } else {
            sJson += "null,\"timestamp\":null";
        }
        sJson += ",\"local\":";
        if (!fmt.t.sLocal.empty()) {
            sJson += '"';
            sJson += fmt.t.sLocal;
            sJson += '"';
        } else {
            sJson += "null";
        }
        sJson += ",\"log\":\"";
        sJson += log.svName;
        sJson += "\",\"record\":";
        AppendNumber(sJson, static_cast<std::int64_t>(e->qwRecord));
        sJson += ",\"sn\":";
        if (dwSn)
            AppendNumber(sJson, *dwSn);
        else
            sJson += "null";
        sJson += ",\"kind\":\"";
        sJson += svKind;
        sJson += "\",\"timestamp_desc\":\"";
        sJson += log.svDesc;
        sJson += "\",\"message\":";
        AppendJsonString(sJson, fmt.sMessage);
        sJson += ",\"stamp\":";
        AppendNumber(sJson, dwStamp);
        for (std::size_t i = 0; i < nFields; ++i) {
            sJson += ",\"";
            sJson += kFieldNames[fields[i].field];
            sJson += "\":";
            if (fields[i].bText)
                AppendJsonString(sJson, fields[i].svText);
            else
                AppendNumber(sJson, fields[i].llNumber);
        }
        sJson += "}\n";

        // CSV: the same columns in a fixed order.
        sCsv += fmt.t.sUtc;
        sCsv += ';';
        if (fmt.t.bDated)
            AppendNumber(sCsv, fmt.t.llMicros);
        sCsv += ';';
        sCsv += fmt.t.sLocal;
        sCsv += ';';
        sCsv += log.svName;
        sCsv += ';';
        AppendNumber(sCsv, static_cast<std::int64_t>(e->qwRecord));
        sCsv += ';';
        if (dwSn)
            AppendNumber(sCsv, *dwSn);
        sCsv += ';';
        sCsv += svKind;
        sCsv += ';';
        sCsv += log.svDesc;
        sCsv += ';';
        AppendCsvField(sCsv, fmt.sMessage);
        sCsv += ';';
        AppendNumber(sCsv, dwStamp);
        const FieldValue* byField[kNumFields] = {};
        for (std::size_t i = 0; i < nFields; ++i)
            byField[fields[i].field] = &fields[i];
        for (const FieldValue* pField : byField) {
            sCsv += ';';
            if (pField == nullptr)
                continue;
            if (pField->bText)
                AppendCsvField(sCsv, pField->svText);
            else
                AppendNumber(sCsv, pField->llNumber);
        }
        sCsv += '\n';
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
        for (std::vector<Bufs>& bufs : m_sets)
            bufs.resize(m_nThreads);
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

    // Formats and writes the entries in their order. Batches of up to one
    // slice per thread are formatted on their own threads while this one
    // writes the batch before, so that writing the files (a good part of
    // the time) overlaps the formatting.
    void Write(const std::vector<Entry>& entries, const BYTE* pArena)
    {
        constexpr std::size_t kSlice = 4096;
        std::size_t i = 0;
        std::size_t nWritten = 0; // slices of the batch before, formatted, to write
        int iSet = 0;
        const RunInputs inputs = ThisThreadRunInputs();
        while (i < entries.size() || nWritten != 0) {
            const std::size_t nLeft = entries.size() - i;
            const std::size_t nSlices =
                std::min<std::size_t>(m_nThreads, (nLeft + kSlice - 1) / kSlice);
            std::vector<Bufs>& bufs = m_sets[iSet];
            std::vector<std::thread> threads;
            for (std::size_t k = 0; k < nSlices; ++k) {
                const std::size_t nFirst = i + k * kSlice;
                const std::size_t nLast = std::min(entries.size(), nFirst + kSlice);
                threads.emplace_back([&entries, pArena, &b = bufs[k], inputs, nFirst, nLast] {
                    const RunInputsScope scope(inputs);
                    b.sJson.clear();
                    b.sCsv.clear();
                    FormatEntries(entries.data() + nFirst, entries.data() + nLast, pArena, b.sJson,
                                  b.sCsv);
                });
            }
            WriteSet(m_sets[1 - iSet], nWritten);
            for (std::thread& t : threads)
                t.join();
            nWritten = nSlices;
            iSet = 1 - iSet;
            i += std::min(nLeft, nSlices * kSlice);
        }
    }

  private:
    struct Bufs
    {
        std::string sJson;
        std::string sCsv;
    };
    void WriteSet(const std::vector<Bufs>& bufs, std::size_t nSlices)
    {
        for (std::size_t k = 0; k < nSlices; ++k) {
            if (m_pJson)
                m_pJson->WriteBlock(bufs[k].sJson.data(), bufs[k].sJson.size());
            if (m_pCsv)
                m_pCsv->WriteBlock(bufs[k].sCsv.data(), bufs[k].sCsv.size());
        }
    }
    std::unique_ptr<OutFile> m_pJson;
    std::unique_ptr<OutFile> m_pCsv;
    unsigned m_nThreads = 1;
    std::vector<Bufs> m_sets[2]; // one batch formatted while the other is written
};

// Bytes an entry in a span costs: its record, the entry and its share of
// the sort.
std::size_t EntryCost(int iLog)
{
    return kLogs[iLog].cbRecord + sizeof(Entry);
}

// Memory the records of one span may take.
constexpr std::size_t kSpanBudget = std::size_t{40} << 20;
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

// Calls fn(iLog, qwIndex, pRec) for every record the filter takes, log by
// log in file order.
template <typename Fn> void ForEachRecord(const OpenLogs& logs, const Filter& filter, const Fn& fn)
{
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        if (!logs.files[iLog] || !filter.TakesLog(iLog))
            continue;
        RecordCursor cursor(*logs.files[iLog], kLogs[iLog].cbRecord);
        while (const BYTE* p = cursor.Next())
            if (filter.Takes(iLog, p))
                fn(iLog, cursor.Index(), p);
    }
}

// Collects the entries of a span and writes them, sorted by time or in the
// order they came.
class Span
{
  public:
    void Add(int iLog, std::uint64_t qwIndex, const BYTE* p, std::uint32_t uSeconds)
    {
        const std::size_t cb = kLogs[iLog].cbRecord;
        const std::uint64_t qwAt = m_arena.size();
        m_arena.insert(m_arena.end(), p, p + cb);
        m_entries.push_back(
            {uSeconds, static_cast<std::uint32_t>(m_entries.size()), qwIndex, qwAt, iLog});
    }
    std::size_t Size() const { return m_entries.size(); }
    void Flush(Writer& writer, bool bSort)
    {
        if (bSort)
            std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
                return a.uSeconds != b.uSeconds ? a.uSeconds < b.uSeconds : a.uOrder < b.uOrder;
            });
        writer.Write(m_entries, m_arena.data());
        m_entries.clear();
        m_arena.clear();
    }
    void Release()
    {
        m_entries = {};
        m_arena = {};
    }

  private:
    std::vector<Entry> m_entries;
    std::vector<BYTE> m_arena;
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
    DWORD dwTime = 0;
    if (dwStamp == 0 || !datetext_detail::StampInstant(dwStamp, &dwTime))
        return std::nullopt;
    std::int64_t llLocal = 0;
    LocalFields f{};
    if (ZoneInForce().ConvertInline(dwTime, &llLocal, &f) == LocalKind::None)
        return std::nullopt;
    return static_cast<std::int64_t>(dwTime);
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
    AppendUtf8(s, svText, JsonEscape);
}

Counts WriteTimeline(const RunState& run, const Filter& filter)
{
    Counts counts{};
    const RunInputsScope inputs(run.Inputs());
    OpenLogs logs;
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        logs.files[iLog] = run.Source().Open(szCreateBINFileName(kLogs[iLog].szFile));
        if (logs.files[iLog])
            counts[static_cast<std::size_t>(iLog)].nInFile =
                logs.files[iLog]->Count(kLogs[iLog].cbRecord);
    }

    // What each span of about 18 hours costs; what the filter takes.
    constexpr int kCoarse = 16;
    std::vector<std::uint64_t> coarse((std::size_t{1} << 31) >> kCoarse);
    ForEachRecord(logs, filter, [&](int iLog, std::uint64_t, const BYTE* p) {
        LogCount& c = counts[static_cast<std::size_t>(iLog)];
        if (const std::optional<std::int64_t> llSec = StampSeconds(RecordStamp(iLog, p))) {
            ++c.nDated;
            coarse[static_cast<std::size_t>(*llSec) >> kCoarse] += EntryCost(iLog);
        } else {
            ++c.nUndated;
        }
    });
    for (LogCount& c : counts)
        c.nFiltered = c.nInFile - c.nDated - c.nUndated;

    Writer writer(run);
    Span span;
    // Records of the seconds from uFirst to uLast in one span, sorted.
    auto WriteSpan = [&](std::uint32_t uFirst, std::uint32_t uLast) {
        ForEachRecord(logs, filter, [&](int iLog, std::uint64_t qwIndex, const BYTE* p) {
            const std::optional<std::int64_t> llSec = StampSeconds(RecordStamp(iLog, p));
            if (llSec && *llSec >= uFirst && *llSec <= uLast)
                span.Add(iLog, qwIndex, p, static_cast<std::uint32_t>(*llSec));
        });
        span.Flush(writer, true);
    };
    // Records in file order (log by log), written a part at a time: the
    // records of one second, or those without a date.
    auto WriteInOrder = [&](const auto& Pick) {
        ForEachRecord(logs, filter, [&](int iLog, std::uint64_t qwIndex, const BYTE* p) {
            const std::optional<std::int64_t> llSec = StampSeconds(RecordStamp(iLog, p));
            if (!Pick(llSec))
                return;
            span.Add(iLog, qwIndex, p, llSec ? static_cast<std::uint32_t>(*llSec) : 0);
            if (span.Size() >= kStreamEntries)
                span.Flush(writer, false);
        });
        span.Flush(writer, false);
    };

    for (const TimeSpan& s : SpansOf(coarse, 0, kCoarse)) {
        if (!s.bHeavy) {
            WriteSpan(s.uFirst, s.uLast);
            continue;
        }
        // A bucket past the budget: again by the second.
        std::vector<std::uint64_t> fine(std::size_t{1} << kCoarse);
        ForEachRecord(logs, filter, [&](int iLog, std::uint64_t, const BYTE* p) {
            const std::optional<std::int64_t> llSec = StampSeconds(RecordStamp(iLog, p));
            if (llSec && *llSec >= s.uFirst && *llSec <= s.uLast)
                fine[static_cast<std::size_t>(*llSec - s.uFirst)] += EntryCost(iLog);
        });
        for (const TimeSpan& f : SpansOf(fine, s.uFirst, 0)) {
            if (!f.bHeavy) {
                WriteSpan(f.uFirst, f.uLast);
                continue;
            }
            // One second past the budget: its records are in order already.
            WriteInOrder([&f](const std::optional<std::int64_t>& llSec) {
                return llSec && *llSec == f.uFirst;
            });
        }
    }
    WriteInOrder([](const std::optional<std::int64_t>& llSec) { return !llSec; });
    span.Release();
    return counts;
}

void SetSpanBudget(std::size_t cbBudget)
{
    g_cbSpanBudget.store(cbBudget);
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
