#include "csvhelpers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

char* PutTwoDigits(char* p, int v)
{
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

char g_szTimeText[64];

// localtime takes up a changed TZ on every call, localtime_r need not. A full
// tzset per time stamp would also look at the zone file each time, so it runs
// only when TZ differs from the value it last saw.
void RefreshTimeZone()
{
    static bool s_bDone = false;
    static bool s_bHadTz = false;
    static std::string s_strTz;
    const char* szTz = std::getenv("TZ");
    const bool bHasTz = szTz != nullptr;
    if (s_bDone && bHasTz == s_bHadTz && (!bHasTz || s_strTz == szTz))
        return;
    tzset();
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
    const DWORD Time = dwDT + TIME_STAMP_OFFSET; // wraps above 0xFFFFFFFF
    if (Time > 0x7FFFFFFFu || Time < TIME_STAMP_OFFSET)
        return nullptr;
    RefreshTimeZone();
    const std::time_t t = static_cast<std::time_t>(Time);
    std::tm tmLocal{};
    if (localtime_r(&t, &tmLocal) == nullptr)
        return nullptr;
    if (tmLocal.tm_wday < 0 || tmLocal.tm_wday > 6 || tmLocal.tm_mon < 0 || tmLocal.tm_mon > 11)
        return nullptr;
    const long lYear = static_cast<long>(tmLocal.tm_year) + 1900;
    char* p = g_szTimeText;
    std::memcpy(p, kWeekdays[tmLocal.tm_wday], 3);
    p[3] = ' ';
    std::memcpy(p + 4, kMonths[tmLocal.tm_mon], 3);
    p[7] = ' ';
    p = PutTwoDigits(p + 8, tmLocal.tm_mday);
    *p++ = ' ';
    p = PutTwoDigits(p, tmLocal.tm_hour);
    *p++ = ':';
    p = PutTwoDigits(p, tmLocal.tm_min);
    *p++ = ':';
    p = PutTwoDigits(p, tmLocal.tm_sec);
    *p++ = ' ';
    auto res = std::to_chars(p, g_szTimeText + sizeof g_szTimeText - 1, lYear);
    *res.ptr = '\0';
    return g_szTimeText;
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
