/*
 * Writes 32-bit values as text in radix 2, 8, 10 or 16 within a given number of digits, optionally
 * zero-padded. The public functions only choose the radix; FormatDWord starts at the highest place
 * value the width allows and divides it down, giving digits from left to right. FormatSLongDec
 * puts a minus sign in front, which uses up one position of the width. The buffer must hold
 * byWidth characters plus the terminator, and at least two.
 */
#include "ustdlib.h"

namespace {

constexpr ECHAR kDigits[16] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7',
                               u'8', u'9', u'A', u'B', u'C', u'D', u'E', u'F'};

// Number of digits of 0xFFFFFFFF in the radix; wider fields are padded
// before the place value is built, so the place value cannot overflow.
BYTE MaxDigits(DWORD dwRadix)
{
    switch (dwRadix) {
    case 2:
        return 32;
    case 8:
        return 11;
    case 16:
        return 8;
    default:
        return 10;
    }
}

BOOLEAN FormatDWord(DWORD dwValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros,
                    DWORD dwRadix)
{
    if (pszBuf == nullptr)
        return FALSE;
    const bool bZeros = bLeadingZeros != FALSE;
    ECHAR* p = pszBuf;

    if (dwValue == 0) {
        *p++ = u'0';
        if (bZeros) {
            for (unsigned i = 1; i < byWidth; ++i)
                *p++ = u'0';
        }
        *p = 0;
        return TRUE;
    }

    const BYTE byMax = MaxDigits(dwRadix);
    while (byWidth > byMax) {
        if (bZeros)
            *p++ = u'0';
        --byWidth;
    }

    DWORD dwPlace = 1;
    for (unsigned i = 1; i < byWidth; ++i)
        dwPlace *= dwRadix;

    // 42 at width 5 starts at 10000 and steps down to 10, which gives three zeros, or none without
    // padding.
    while (dwPlace > dwValue) {
        dwPlace /= dwRadix;
        if (bZeros)
            *p++ = u'0';
    }

    // 1234 at width 3 gives 1234 / 100 = 12, which is no single digit: the text is left empty.
    if (dwValue / dwPlace >= dwRadix) {
        *p = 0;
        return FALSE;
    }

    for (;;) {
        const DWORD dwDigit = dwValue / dwPlace;
        *p++ = kDigits[dwDigit];
        if (dwPlace == 1)
            break;
        dwValue -= dwDigit * dwPlace;
        dwPlace /= dwRadix;
    }
    *p = 0;
    return TRUE;
}

} // namespace

BOOLEAN FormatDWordBin(DWORD dwValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros)
{
    return FormatDWord(dwValue, pszBuf, byWidth, bLeadingZeros, 2);
}

BOOLEAN FormatDWordOct(DWORD dwValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros)
{
    return FormatDWord(dwValue, pszBuf, byWidth, bLeadingZeros, 8);
}

BOOLEAN FormatDWordDec(DWORD dwValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros)
{
    return FormatDWord(dwValue, pszBuf, byWidth, bLeadingZeros, 10);
}

BOOLEAN FormatDWordHex(DWORD dwValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros)
{
    return FormatDWord(dwValue, pszBuf, byWidth, bLeadingZeros, 16);
}

BOOLEAN FormatSLongDec(LONG lValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros)
{
    if (lValue >= 0)
        return FormatDWordDec(static_cast<DWORD>(lValue), pszBuf, byWidth, bLeadingZeros);
    if (pszBuf == nullptr || byWidth <= 1)
        return FALSE;
    // Two's-complement negation as unsigned, so that the most negative value
    // gives its true magnitude.
    const DWORD dwMagnitude = 0u - static_cast<DWORD>(lValue);
    const BOOLEAN bOk =
        FormatDWordDec(dwMagnitude, pszBuf + 1, static_cast<BYTE>(byWidth - 1), bLeadingZeros);
    // The sign is written last, so that a magnitude that does not fit leaves an empty string.
    pszBuf[0] = bOk ? u'-' : ECHAR{0};
    return bOk;
}
