#include "csvhelpers.h"

#include "numtext.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The pad of a field: '0' with a width and bLeadingZero, else ' '.
char PadOf(SBYTE byFieldWidth, BOOLEAN bLeadingZero)
{
    return byFieldWidth != 0 && bLeadingZero != FALSE ? '0' : ' ';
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
    p += numtext_detail::DecimalDigits(uInt);
    numtext_detail::PutDigitsBefore(p, uInt);
    if (iPrecision > 0) {
        *p++ = '.';
        char* const pEnd = p + iPrecision;
        for (char* q = numtext_detail::PutDigitsBefore(pEnd, uFrac); q > p;)
            *--q = '0';
        p = pEnd;
    }
    return static_cast<std::size_t>(p - szOut);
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
    if (pCSVFile == nullptr)
        return;
    if (byFieldWidth >= 0 && (byFieldWidth == 0 || bLeadingZero == FALSE)) {
        // Right-aligned with spaces, the case of every log column.
        PutField(pCSVFile, dwValue, byFieldWidth);
        return;
    }
    char buf[16];
    char* const pEnd = buf + sizeof buf;
    const char* const p = numtext_detail::PutDigitsBefore(pEnd, dwValue);
    PutPadded(p, static_cast<std::size_t>(pEnd - p), byFieldWidth,
              PadOf(byFieldWidth, bLeadingZero), pCSVFile);
}

void ConsolePrintDWordHex(DWORD dwValue, SBYTE byFieldWidth, BOOLEAN bLeadingZero,
                          OutFile* pCSVFile)
{
    if (pCSVFile == nullptr)
        return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    char buf[8];
    char* p = buf + sizeof buf;
    do {
        *--p = kHex[dwValue & 0xF];
        dwValue >>= 4;
    } while (dwValue != 0);
    PutPadded(p, static_cast<std::size_t>(buf + sizeof buf - p), byFieldWidth,
              PadOf(byFieldWidth, bLeadingZero), pCSVFile);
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
