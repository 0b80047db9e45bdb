#include "csvhelpers.h"

#include "datetext.h"
#include "localtime.h"
#include "tablefmt.h"

#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using datetext_detail::CalendarTable;
using datetext_detail::g_nSameZoneScopes;
using datetext_detail::g_pCalendar;
using datetext_detail::InCalendar;
using datetext_detail::kCalendarDays;
using datetext_detail::PutCalendarWords;
using datetext_detail::StampInstant;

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

// "%.*f" of a finite float with up to nine decimals, by integer arithmetic:
// the float is m * 2^e exactly, so m * 10^p * 2^e rounded half to even is
// the number printf writes, as long as it fits 64 bits. Writes the text
// into szOut (32 bytes) and returns its length; 0 where it does not fit.
std::size_t FixedFloatText(float fValue, int iPrecision, char* szOut)
{
    static constexpr std::uint64_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};
    if (iPrecision < 0 || iPrecision > 9)
        return 0;
    const auto bits = std::bit_cast<std::uint32_t>(fValue);
    const int iBiased = static_cast<int>((bits >> 23) & 0xFF);
    if (iBiased == 0xFF)
        return 0; // not finite
    std::uint64_t m = bits & 0x7FFFFF;
    int e = -149; // the exponent of a subnormal
    if (iBiased != 0) {
        m |= 0x800000;
        e = iBiased - 150;
    }
    const std::uint64_t scaled = m * kPow10[iPrecision]; // below 2^54
    std::uint64_t n = 0;
    if (e >= 0) {
        if (e > 9) // up to 2^63
            return 0;
        n = scaled << e;
    } else if (e > -64) {
        const int s = -e;
        n = scaled >> s;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << s) - 1);
        const std::uint64_t half = std::uint64_t{1} << (s - 1);
        if (rest > half || (rest == half && (n & 1) != 0))
            ++n;
    } // else below 2^-10 of a unit in the last decimal: 0
    // The integer part (at least one digit), the point, then exactly
    // iPrecision decimals: at most 1 + 20 + 1 + 9 characters.
    const std::uint64_t uInt = n / kPow10[iPrecision];
    const std::uint64_t uFrac = n - uInt * kPow10[iPrecision];
    char* p = szOut;
    if ((bits >> 31) != 0)
        *p++ = '-';
    p += tablefmt_detail::DecimalDigits(uInt);
    tablefmt_detail::PutDigitsBefore(p, uInt);
    if (iPrecision > 0) {
        *p++ = '.';
        char* const pEnd = p + iPrecision;
        for (char* q = tablefmt_detail::PutDigitsBefore(pEnd, uFrac); q > p;)
            *--q = '0';
        p = pEnd;
    }
    return static_cast<std::size_t>(p - szOut);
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
// formatted on several) has its own date text.
thread_local char g_szTimeText[64];

// The date text of the calling thread: the whole text for fields of any
// origin, or only the clock when the date in the buffer is still right.
constexpr std::int64_t kNoDay = INT64_MIN;
thread_local std::int64_t g_llTextDay = kNoDay; // local day of the date in the buffer
thread_local std::size_t g_nTextLen = 0;

// Writes "Www Mmm dd hh:mm:ss yyyy"; 0 for fields no text exists for.
std::size_t RenderTimeText(const LocalFields& f)
{
    if (f.iWday < 0 || f.iWday > 6 || f.iMon < 0 || f.iMon > 11 || f.iMday < 0 || f.iMday > 99 ||
        f.iHour < 0 || f.iHour > 99 || f.iMin < 0 || f.iMin > 99 || f.iSec < 0 || f.iSec > 99)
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
    if (f.iYear >= 1000 && f.iYear <= 9999) {
        p = PutTwoDigits(p, f.iYear / 100);
        p = PutTwoDigits(p, f.iYear % 100);
        *p = '\0';
        return static_cast<std::size_t>(p - g_szTimeText);
    }
    auto res = std::to_chars(p, g_szTimeText + sizeof g_szTimeText - 1, static_cast<long>(f.iYear));
    *res.ptr = '\0';
    return static_cast<std::size_t>(res.ptr - g_szTimeText);
}

[[gnu::noinline]] const CalendarTable& MakeCalendar()
{
    static const CalendarTable s_table;
    g_pCalendar.store(&s_table, std::memory_order_release);
    return s_table;
}

const CalendarTable& Calendar()
{
    const CalendarTable* p = g_pCalendar.load(std::memory_order_acquire);
    return p != nullptr ? *p : MakeCalendar();
}

// The date text of a count of local seconds, through the calendar table
// where it covers them: the bytes of RenderTimeText(FieldsOfLocalSeconds()).
std::size_t RenderLocalSeconds(std::int64_t llLocal)
{
    if constexpr (std::endian::native == std::endian::little) {
        if (InCalendar(llLocal)) {
            PutCalendarWords(Calendar(), static_cast<std::uint64_t>(llLocal), g_szTimeText);
            g_szTimeText[24] = '\0';
            return 24;
        }
    }
    return RenderTimeText(FieldsOfLocalSeconds(llLocal));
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
    if (iWidth >= 0 && iWidth <= 32) {
        // Straight into the writer's buffer, moved right when padded: the
        // columns of the alarm log, a few per record.
        char* const d = pCSVFile->Reserve(64);
        if (std::size_t n = FixedFloatText(fValue, iPrecision, d); n != 0) {
            if (const auto nWidth = static_cast<std::size_t>(iWidth); n < nWidth) {
                std::memmove(d + (nWidth - n), d, n);
                std::memset(d, ' ', nWidth - n);
                n = nWidth;
            }
            pCSVFile->Commit(n);
            return;
        }
    } else if (char small[32]; const std::size_t n = FixedFloatText(fValue, iPrecision, small)) {
        PutPadded(small, n, iWidth, ' ', pCSVFile);
        return;
    }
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

std::string_view DefUnitText(LONG Value)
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
    const std::string_view sv = DefUnitText(Value);
    std::memcpy(szUnit, sv.data(), sv.size());
    szUnit[sv.size()] = '\0';
}

const char* CalcTimeString(DWORD dwDT)
{
    return TimeText(dwDT).empty() ? nullptr : g_szTimeText;
}

namespace {

// Local time of an export time stamp in the zone of the reports: local
// seconds, or the fields; LocalKind::None outside the convertible range.
[[gnu::always_inline]] inline LocalKind LocalTimeOfStamp(DWORD dwDT, std::int64_t* pllLocal,
                                                         LocalFields* pFields)
{
    DWORD Time = 0;
    if (!StampInstant(dwDT, &Time))
        return LocalKind::None;
    const LocalZone& zone = g_nSameZoneScopes == 0 ? CurrentLocalZone() : LastLocalZone();
    return zone.ConvertInline(Time, pllLocal, pFields);
}

// The local day of a count of local seconds (rounded down).
std::int64_t LocalDayOf(std::int64_t llLocal)
{
    return llLocal >= 0 ? llLocal / 86400 : (llLocal - 86399) / 86400;
}

} // namespace

namespace datetext_detail {

std::atomic<const CalendarTable*> g_pCalendar{nullptr};
std::atomic<int> g_nSameZoneScopes{0};

CalendarTable::CalendarTable()
{
    for (std::uint64_t d = 0; d < kCalendarDays; ++d) {
        const LocalFields f = FieldsOfLocalSeconds(static_cast<std::int64_t>(d) * 86400);
        m_days[d] = static_cast<std::uint16_t>(static_cast<unsigned>(f.iMday) |
                                               static_cast<unsigned>(f.iMon) << 5 |
                                               static_cast<unsigned>(f.iYear - kCalendarYear) << 9);
    }
}

// TimeTextTo where a table is still to be made or asked: the first stamps of
// a run, a chunk of the zone's table met for the first time, a stamp whose
// zone is not settled by a SameTimeZoneScope.
[[gnu::noinline]] bool TimeTextToSlow(DWORD dwDT, char* pDest)
{
    std::int64_t llLocal = 0;
    LocalFields f{};
    if (LocalTimeOfStamp(dwDT, &llLocal, &f) != LocalKind::Seconds || !InCalendar(llLocal))
        return false;
    PutCalendarWords(Calendar(), static_cast<std::uint64_t>(llLocal), pDest);
    return true;
}

} // namespace datetext_detail

bool TimeTextTo(DWORD dwDT, char* pDest)
{
    return TimeTextToInline(dwDT, pDest);
}

std::string_view TimeText(DWORD dwDT)
{
    std::int64_t llLocal = 0;
    LocalFields f{};
    switch (LocalTimeOfStamp(dwDT, &llLocal, &f)) {
    case LocalKind::Seconds: {
        const std::int64_t llDay = LocalDayOf(llLocal);
        if (llDay == g_llTextDay) {
            // Same date as the stamp before: only the clock changes.
            const int iSecOfDay = static_cast<int>(llLocal - llDay * 86400);
            PutTwoDigits(g_szTimeText + 11, iSecOfDay / 3600);
            PutTwoDigits(g_szTimeText + 14, iSecOfDay / 60 % 60);
            PutTwoDigits(g_szTimeText + 17, iSecOfDay % 60);
            return {g_szTimeText, g_nTextLen};
        }
        g_nTextLen = RenderLocalSeconds(llLocal);
        g_llTextDay = g_nTextLen != 0 ? llDay : kNoDay;
        return {g_szTimeText, g_nTextLen};
    }
    case LocalKind::Fields:
        g_llTextDay = kNoDay;
        g_nTextLen = RenderTimeText(f);
        return {g_szTimeText, g_nTextLen};
    case LocalKind::None:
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
    CurrentLocalZone();
    ++g_nSameZoneScopes;
}

SameTimeZoneScope::~SameTimeZoneScope()
{
    --g_nSameZoneScopes;
}
