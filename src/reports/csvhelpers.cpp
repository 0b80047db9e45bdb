#include "csvhelpers.h"

#include "ostime.h"
#include "tablefmt.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// Writes the text [p, p + n) into a field of at least |iWidth| characters:
// right-aligned for a positive width (padded with cPad), left-aligned and
// space-padded for a negative one, as printf treats a "*" width.
void PutPadded(const char* p, std::size_t n, int iWidth, char cPad, OutFile* pOut)
{
    const bool bLeft = iWidth < 0;
    const std::size_t nWidth = static_cast<std::size_t>(bLeft ? -iWidth : iWidth);
    const std::size_t nFill = nWidth > n ? nWidth - n : 0;
    if (bLeft) {
        pOut->Write(p, n);
        for (std::size_t i = 0; i < nFill; ++i)
            pOut->Put(' ');
        return;
    }
    if (cPad == '0' && n > 0 && p[0] == '-') {
        // Zero padding goes between the sign and the digits.
        pOut->Put('-');
        ++p;
        --n;
    }
    for (std::size_t i = 0; i < nFill; ++i)
        pOut->Put(cPad);
    pOut->Write(p, n);
}

void PrintDWord(DWORD dwValue, int iBase, SBYTE byFieldWidth, BOOLEAN bLeadingZero, OutFile* pOut)
{
    if (pOut == nullptr)
        return;
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, dwValue, iBase);
    const std::size_t n = static_cast<std::size_t>(res.ptr - buf);
    if (iBase == 16) {
        for (std::size_t i = 0; i < n; ++i)
            if (buf[i] >= 'a' && buf[i] <= 'f')
                buf[i] = static_cast<char>(buf[i] - 'a' + 'A');
    }
    PutPadded(buf, n, byFieldWidth, byFieldWidth != 0 && bLeadingZero != FALSE ? '0' : ' ', pOut);
}

constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Two digits of v (0 to 99).
char* PutTwoDigits(char* p, int v)
{
    std::memcpy(p, tablefmt_detail::kPairs + 2 * v, 2);
    return p + 2;
}

// Every thread that formats time stamps (the blocks of a long log are
// formatted on several) has its own date text and its own table of days.
thread_local char g_szTimeText[64];

// Open SameTimeZoneScope objects: while there is one, the zone is not looked
// up again for every time stamp, on any thread.
std::atomic<int> g_nSameZoneScopes{0};

// Counts the time zones seen; a thread's table of days belongs to one.
std::atomic<unsigned> g_uZoneGeneration{1};

// Local calendar fields of one instant.
struct LocalFields
{
    int iYear, iMon, iMday, iHour, iMin, iSec, iWday;
    bool operator==(const LocalFields&) const = default;
};

LocalFields FieldsOf(const std::tm& t)
{
    return {t.tm_year + 1900, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday};
}

// Calendar fields of the UTC instant t shifted by lOffset seconds, by integer
// arithmetic on the proleptic Gregorian calendar (days counted from
// 0000-03-01 so that the leap day ends a year).
LocalFields ShiftedFields(std::int64_t t, long lOffset)
{
    const std::int64_t s = t + lOffset;
    const std::int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
    const int iSecOfDay = static_cast<int>(s - days * 86400);
    LocalFields f{};
    f.iHour = iSecOfDay / 3600;
    f.iMin = iSecOfDay / 60 % 60;
    f.iSec = iSecOfDay % 60;
    f.iWday = static_cast<int>(((days + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    const std::int64_t z = days + 719468;                 // days from 0000-03-01 to 1970-01-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097; // 400-year cycles
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153; // month counted from March
    f.iMday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    f.iYear = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    f.iMon = m - 1;
    return f;
}

// The C library's local-time conversion dominates the cost of long logs, and
// it serialises every thread that calls it. A UTC day whose first, middle
// and last second the library converts with the same offset, and exactly as
// the arithmetic above does, is converted by arithmetic for every second in
// it; any other day (a clock change, a leap second) goes to the library
// second by second. This takes a zone not to change its offset and change it
// back within half a day: no zone of the time zone database does so in the
// years an export can hold (no two offset changes lie within two days of
// each other from 1980 to 2048). The table is forgotten when the time zone
// changes.
enum class DayState : BYTE
{
    SeenOnce,   // one stamp of the day was converted by the library
    Arithmetic, // confirmed: every second by arithmetic
    Library,    // not uniform: every second by the library
};
struct DayEntry
{
    std::int64_t tDay = -1;
    long lOffset = 0;
    DayState eState = DayState::SeenOnce;
};
constexpr std::size_t kDays = 1024;
thread_local DayEntry g_aDays[kDays];
thread_local unsigned g_uDaysGeneration = 0;

// Asks the library whether the UTC day starting at tDay is uniform; its
// offset then goes to *plOffset.
bool DayIsUniform(std::int64_t tDay, long* plOffset)
{
    const std::time_t at[3] = {static_cast<std::time_t>(tDay),
                               static_cast<std::time_t>(tDay + 43200),
                               static_cast<std::time_t>(tDay + 86399)};
    long lOffset = 0;
    for (int i = 0; i < 3; ++i) {
        std::tm tm{};
        if (!OsLocalTime(at[i], &tm))
            return false;
        if (i == 0)
            lOffset = tm.tm_gmtoff;
        else if (tm.tm_gmtoff != lOffset)
            return false;
        if (!(ShiftedFields(at[i], lOffset) == FieldsOf(tm)))
            return false;
    }
    *plOffset = lOffset;
    return true;
}

// How ConvertLocal converted an instant.
enum class Conversion
{
    Arithmetic, // local seconds since 1970 in *pllLocal
    Library,    // the library's fields in *pFields
    Failed,
};

Conversion ConvertLocal(std::time_t t, std::int64_t* pllLocal, LocalFields* pFields)
{
    const unsigned uZone = g_uZoneGeneration.load(std::memory_order_acquire);
    if (g_uDaysGeneration != uZone) {
        for (DayEntry& e : g_aDays)
            e = DayEntry{};
        g_uDaysGeneration = uZone;
    }
    const std::int64_t tDay = t - t % 86400; // t is never negative here
    DayEntry& e = g_aDays[static_cast<std::size_t>(tDay / 86400) % kDays];
    if (e.tDay != tDay) {
        // A log whose stamps lie days apart gains nothing from checking the
        // day: it is checked only when a second stamp of it comes along.
        e.tDay = tDay;
        e.eState = DayState::SeenOnce;
    } else if (e.eState == DayState::SeenOnce) {
        e.eState = DayIsUniform(tDay, &e.lOffset) ? DayState::Arithmetic : DayState::Library;
    }
    if (e.eState == DayState::Arithmetic) {
        *pllLocal = static_cast<std::int64_t>(t) + e.lOffset;
        return Conversion::Arithmetic;
    }
    std::tm tmLocal{};
    if (!OsLocalTime(t, &tmLocal))
        return Conversion::Failed;
    *pFields = FieldsOf(tmLocal);
    return Conversion::Library;
}

// The date text of the calling thread: the whole text for fields of any
// origin, or only the clock when the date in the buffer is still right.
thread_local std::int64_t g_llTextDay = -1; // local day of the date in the buffer, or -1
thread_local std::size_t g_nTextLen = 0;

// Writes "Www Mmm dd hh:mm:ss yyyy"; 0 for fields no text exists for.
std::size_t RenderTimeText(const LocalFields& f)
{
    if (f.iWday < 0 || f.iWday > 6 || f.iMon < 0 || f.iMon > 11)
        return 0;
    char* p = g_szTimeText;
    std::memcpy(p, kWeekdays[f.iWday], 3);
    p[3] = ' ';
    std::memcpy(p + 4, kMonths[f.iMon], 3);
    p[7] = ' ';
    p = PutTwoDigits(p + 8, f.iMday);
    *p++ = ' ';
    p = PutTwoDigits(p, f.iHour);
    *p++ = ':';
    p = PutTwoDigits(p, f.iMin);
    *p++ = ':';
    p = PutTwoDigits(p, f.iSec);
    *p++ = ' ';
    auto res = std::to_chars(p, g_szTimeText + sizeof g_szTimeText - 1, static_cast<long>(f.iYear));
    *res.ptr = '\0';
    return static_cast<std::size_t>(res.ptr - g_szTimeText);
}

// localtime takes up a changed TZ on every call, localtime_r need not. A full
// tzset per time stamp would also look at the zone file each time, so it runs
// only when TZ differs from the value it last saw.
void RefreshTimeZone()
{
    static std::mutex s_mutex;
    const std::lock_guard<std::mutex> lock(s_mutex);
    static bool s_bDone = false;
    static bool s_bHadTz = false;
    static std::string s_strTz;
    const char* szTz = std::getenv("TZ");
    const bool bHasTz = szTz != nullptr;
    if (s_bDone && bHasTz == s_bHadTz && (!bHasTz || s_strTz == szTz))
        return;
    OsReloadTimeZone();
    g_uZoneGeneration.fetch_add(1, std::memory_order_acq_rel);
    s_bDone = true;
    s_bHadTz = bHasTz;
    s_strTz = bHasTz ? szTz : "";
}

template <typename Unit>
std::size_t ConvertName(Unit unitAt, std::size_t nUnits, std::size_t cbLimit, char* szOut)
{
    std::size_t n = 0;
    while (n < nUnits && n < cbLimit) {
        const ECHAR ec = unitAt(n);
        if (ec == 0 || ec > 0xFF)
            break;
        szOut[n] = static_cast<char>(static_cast<BYTE>(ec));
        ++n;
    }
    szOut[n] = '\0';
    return n;
}

template <typename Unit>
void PutName(Unit unitAt, std::size_t nUnits, std::size_t cbLimit, OutFile* pOut)
{
    std::size_t n = 0;
    while (n < nUnits && n < cbLimit) {
        const ECHAR ec = unitAt(n);
        if (ec == 0 || ec > 0xFF)
            break;
        pOut->Put(static_cast<char>(static_cast<BYTE>(ec)));
        ++n;
    }
}

} // namespace

void ConsolePutStr(const char* s, OutFile* pCSVFile)
{
    if (pCSVFile == nullptr)
        return;
    if (s != nullptr)
        pCSVFile->Str(s);
    pCSVFile->Put('\n');
}

void ConsolePutStrNoLF(const char* s, OutFile* pCSVFile)
{
    if (pCSVFile == nullptr || s == nullptr)
        return;
    pCSVFile->Str(s);
}

void ConsolePrintDWordDec(DWORD dwValue, SBYTE byFieldWidth, BOOLEAN bLeadingZero,
                          OutFile* pCSVFile)
{
    if (pCSVFile != nullptr && byFieldWidth >= 0 && (byFieldWidth == 0 || bLeadingZero == FALSE)) {
        // Right-aligned with spaces, the case of every log column.
        PutDecRight(pCSVFile, dwValue, byFieldWidth);
        return;
    }
    PrintDWord(dwValue, 10, byFieldWidth, bLeadingZero, pCSVFile);
}

void ConsolePrintDWordHex(DWORD dwValue, SBYTE byFieldWidth, BOOLEAN bLeadingZero,
                          OutFile* pCSVFile)
{
    PrintDWord(dwValue, 16, byFieldWidth, bLeadingZero, pCSVFile);
}

void ConsolePrintFloat(float fValue, SBYTE sbyExp, SBYTE byFieldWidth, OutFile* pCSVFile)
{
    if (pCSVFile == nullptr)
        return;
    const int iWidth = byFieldWidth;
    if (std::isnan(fValue)) {
        if (std::signbit(fValue))
            PutPadded("-nan", 4, iWidth, ' ', pCSVFile);
        else
            PutPadded("nan", 3, iWidth, ' ', pCSVFile);
        return;
    }
    if (std::isinf(fValue)) {
        if (fValue < 0)
            PutPadded("-inf", 4, iWidth, ' ', pCSVFile);
        else
            PutPadded("inf", 3, iWidth, ' ', pCSVFile);
        return;
    }
    // A negative precision counts as none given: six decimals, as printf.
    const int iPrecision = sbyExp > 0 ? 6 : -sbyExp;
    // The largest float has 39 integer digits; 128 decimals at most.
    char buf[256];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(fValue),
                             std::chars_format::fixed, iPrecision);
    if (res.ec != std::errc{}) {
        pCSVFile->Printf("%*.*f", iWidth, iPrecision, static_cast<double>(fValue));
        return;
    }
    PutPadded(buf, static_cast<std::size_t>(res.ptr - buf), iWidth, ' ', pCSVFile);
}

const char* DefUnitText(LONG Value)
{
    switch (Value) {
    case 1:
        return " \xC2\xB0"
               "C";
    case 2:
        return " \xC2\xB0"
               "F";
    case 3:
        return " %rF";
    case 4:
        return " %";
    case 7:
        return " td \xC2\xB0"
               "C";
    case 8:
        return " td \xC2\xB0"
               "F";
    case 0x81:
        return " g/m\xC2\xB3";
    default:
        return "";
    }
}

void DefUnit(LONG Value, char* szUnit)
{
    if (szUnit == nullptr)
        return;
    const char* s = DefUnitText(Value);
    std::memcpy(szUnit, s, std::strlen(s) + 1);
}

const char* CalcTimeString(DWORD dwDT)
{
    return TimeText(dwDT).empty() ? nullptr : g_szTimeText;
}

std::string_view TimeText(DWORD dwDT)
{
    const DWORD Time = dwDT + TIME_STAMP_OFFSET; // wraps above 0xFFFFFFFF
    if (Time > 0x7FFFFFFFu || Time < TIME_STAMP_OFFSET)
        return {};
    if (g_nSameZoneScopes == 0)
        RefreshTimeZone();
    std::int64_t llLocal = 0;
    LocalFields f{};
    switch (ConvertLocal(static_cast<std::time_t>(Time), &llLocal, &f)) {
    case Conversion::Arithmetic: {
        const std::int64_t llDay = llLocal >= 0 ? llLocal / 86400 : (llLocal - 86399) / 86400;
        const int iSecOfDay = static_cast<int>(llLocal - llDay * 86400);
        const int iHour = iSecOfDay / 3600;
        const int iMin = iSecOfDay / 60 % 60;
        const int iSec = iSecOfDay % 60;
        if (llDay == g_llTextDay) {
            // Same date as the stamp before: only the clock changes.
            PutTwoDigits(g_szTimeText + 11, iHour);
            PutTwoDigits(g_szTimeText + 14, iMin);
            PutTwoDigits(g_szTimeText + 17, iSec);
        } else {
            f = ShiftedFields(llDay * 86400, 0);
            f.iHour = iHour;
            f.iMin = iMin;
            f.iSec = iSec;
            g_nTextLen = RenderTimeText(f);
            g_llTextDay = g_nTextLen != 0 ? llDay : -1;
            if (g_nTextLen == 0)
                return {};
        }
        return {g_szTimeText, g_nTextLen};
    }
    case Conversion::Library:
        g_llTextDay = -1;
        g_nTextLen = RenderTimeText(f);
        if (g_nTextLen == 0)
            return {};
        return {g_szTimeText, g_nTextLen};
    case Conversion::Failed:
        break;
    }
    return {};
}

std::size_t StoredNameToText(const BYTE* pRaw, std::size_t nUnits, std::size_t cbLimit, char* szOut)
{
    if (szOut == nullptr)
        return 0;
    if (pRaw == nullptr)
        nUnits = 0;
    return ConvertName([pRaw](std::size_t i) { return static_cast<ECHAR>(LeWord(pRaw + 2 * i)); },
                       nUnits, cbLimit, szOut);
}

std::size_t StoredNameToText(const ECHAR* pName, std::size_t nUnits, std::size_t cbLimit,
                             char* szOut)
{
    if (szOut == nullptr)
        return 0;
    if (pName == nullptr)
        nUnits = 0;
    return ConvertName([pName](std::size_t i) { return pName[i]; }, nUnits, cbLimit, szOut);
}

void PutStoredName(const BYTE* pRaw, std::size_t nUnits, std::size_t cbLimit, OutFile* pCSVFile)
{
    if (pCSVFile == nullptr || pRaw == nullptr)
        return;
    PutName([pRaw](std::size_t i) { return static_cast<ECHAR>(LeWord(pRaw + 2 * i)); }, nUnits,
            cbLimit, pCSVFile);
}

void PutStoredName(const ECHAR* pName, std::size_t nUnits, std::size_t cbLimit, OutFile* pCSVFile)
{
    if (pCSVFile == nullptr || pName == nullptr)
        return;
    PutName([pName](std::size_t i) { return pName[i]; }, nUnits, cbLimit, pCSVFile);
}

SameTimeZoneScope::SameTimeZoneScope()
{
    RefreshTimeZone();
    ++g_nSameZoneScopes;
}

SameTimeZoneScope::~SameTimeZoneScope()
{
    --g_nSameZoneScopes;
}
