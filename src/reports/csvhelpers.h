// Output routines shared by every report: numbers, unit texts, time stamps
// and stored UTF-16 names, all written through an OutFile.
#ifndef KV_CSVHELPERS_H
#define KV_CSVHELPERS_H

#include "outfile.h"
#include "ttypes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Writes s followed by "\n" (an empty or null s writes only the line end).
void ConsolePutStr(const char* s, OutFile* pCSVFile);
// Writes s alone (nothing for a null s).
void ConsolePutStrNoLF(const char* s, OutFile* pCSVFile);

// dwValue in decimal as printf writes it: width 0 "%lu", otherwise "%*lu"
// or, with bLeadingZero, "%0*lu". A negative width aligns to the left.
void ConsolePrintDWordDec(DWORD dwValue, SBYTE byFieldWidth, BOOLEAN bLeadingZero,
                          OutFile* pCSVFile);
// The same in uppercase hexadecimal without prefix: "%lX", "%*lX", "%0*lX".
void ConsolePrintDWordHex(DWORD dwValue, SBYTE byFieldWidth, BOOLEAN bLeadingZero,
                          OutFile* pCSVFile);
// fValue widened to double as printf "%*.*f" writes it, with the width
// byFieldWidth and -sbyExp decimals (a positive sbyExp gives six decimals).
// NaN and infinities as "nan", "-nan", "inf", "-inf", padded to the width.
void ConsolePrintFloat(float fValue, SBYTE sbyExp, SBYTE byFieldWidth, OutFile* pCSVFile);

// Room DefUnit needs in its output, terminator included.
constexpr std::size_t DEFUNIT_SIZE = 8;
// The unit text of a unit code (" °C", " %rF" ... in UTF-8); the empty text
// for every unlisted code. Never null.
std::string_view DefUnitText(LONG Value);
// Copies the unit text of Value into szUnit, which holds DEFUNIT_SIZE bytes.
void DefUnit(LONG Value, char* szUnit);

// Seconds added to an export time stamp to give seconds since 1970-01-01 UTC.
constexpr DWORD TIME_STAMP_OFFSET = 315525600u;
// Local date text of an export time stamp, e.g. "Wed Jan 02 02:03:55 1980",
// in the time zone of the computer (TZ honoured). Null when dwDT lies
// outside the convertible range. The text lives in one buffer that the next
// call overwrites.
const char* CalcTimeString(DWORD dwDT);
// The same text with its length, in the same buffer; empty where
// CalcTimeString gives null.
std::string_view TimeText(DWORD dwDT);
// The same text for the log lines, written at pDest (24 bytes, no
// terminator) when it has the usual 24 characters, as whole words on
// little-endian machines; false, and nothing written, otherwise (no text, a
// year of other than four digits, a leap second): TimeText gives it then.
// Leaves TimeText's buffer alone.
bool TimeTextTo(DWORD dwDT, char* pDest);

// A report loop converts millions of time stamps in one time zone: while an
// object of this class lives, CalcTimeString keeps the zone it found when the
// object was made instead of looking at TZ for every stamp.
class SameTimeZoneScope
{
  public:
    SameTimeZoneScope();
    ~SameTimeZoneScope();
    SameTimeZoneScope(const SameTimeZoneScope&) = delete;
    SameTimeZoneScope& operator=(const SameTimeZoneScope&) = delete;
};

// Converts a stored UTF-16 name into 8-bit text: each code unit from 1 to 255
// becomes the byte of that value. Conversion stops at the first zero unit,
// the first unit above 255, the end of the field (nUnits code units) or after
// cbLimit bytes. szOut must hold cbLimit + 1 bytes and is always terminated.
// Returns the number of bytes converted.
// pRaw points to the field's little-endian bytes (2 * nUnits of them).
std::size_t StoredNameToText(const BYTE* pRaw, std::size_t nUnits, std::size_t cbLimit,
                             char* szOut);
// The same for a name already decoded into code units.
std::size_t StoredNameToText(const ECHAR* pName, std::size_t nUnits, std::size_t cbLimit,
                             char* szOut);
// Converts as above and writes the text straight into pCSVFile.
void PutStoredName(const BYTE* pRaw, std::size_t nUnits, std::size_t cbLimit, OutFile* pCSVFile);
void PutStoredName(const ECHAR* pName, std::size_t nUnits, std::size_t cbLimit, OutFile* pCSVFile);

#endif
