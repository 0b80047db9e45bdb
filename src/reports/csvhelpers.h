// Output routines shared by every report: numbers as printf writes them
// with a width chosen at run time, unit texts and stored UTF-16 names, all
// written through an OutFile. Date texts are in datetext.h, the field
// writers of numbers in numtext.h.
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
