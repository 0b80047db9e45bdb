// Number formatting into UTF-16 buffers and narrowing of UTF-16 text.
// All operations work on caller-owned buffers and keep no state.
#ifndef KV_USTDLIB_H
#define KV_USTDLIB_H

#include "ttypes.h"

// Write dwValue as digits into pszBuf, terminated by a 0 code unit.
// byWidth: without leading zeros the largest number of digits allowed, with
// leading zeros the exact number of digits written (0 behaves as 1; a value of
// 0 always fits). FALSE when the value needs more digits than the width; the
// buffer then holds an empty string. The buffer holds width + 1 code units,
// and at least 2.
BOOLEAN FormatDWordBin(DWORD dwValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros);
BOOLEAN FormatDWordOct(DWORD dwValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros);
BOOLEAN FormatDWordDec(DWORD dwValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros);
BOOLEAN FormatDWordHex(DWORD dwValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros);

// Decimal with a leading "-" for negative values; the width counts the sign.
// A negative value with width 0 or 1 gives FALSE and leaves the buffer as it was.
BOOLEAN FormatSLongDec(LONG lValue, ECHAR* pszBuf, BYTE byWidth, BOOLEAN bLeadingZeros);

// Copy the 0-terminated UTF-16 string pesz into psz, one byte per code unit;
// code units of 0x100 and above become '?'. psz must hold the whole string.
// Returns psz.
char* unics2str(char* psz, const ECHAR* pesz);

#endif
