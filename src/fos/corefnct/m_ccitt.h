// 16-bit CRC over the CCITT polynomial 0x1021, computed incrementally into a
// caller-held register, in a table-driven and a bitwise implementation.
//   mode 0: start 0xFFFF, most significant bit first  (check "123456789" 0x29B1)
//   mode 1: start 0x0000, most significant bit first  (check 0x31C3)
//   mode 2: start 0xFFFF, least significant bit first (check 0x6F91)
// No mode applies a final exclusive-or. One computation uses one
// implementation only: Init, process calls, then that implementation's Finish.
// A mode above 2 leaves the register unchanged in every operation.
#ifndef KV_M_CCITT_H
#define KV_M_CCITT_H

#include "ttypes.h"

constexpr BYTE TMATH_CRC_MODE_CCITT_FALSE = 0;
constexpr BYTE TMATH_CRC_MODE_XMODEM = 1;
constexpr BYTE TMATH_CRC_MODE_REFLECTED = 2;

// Entry n: the reflected CRC step (polynomial 0x8408) of byte value n.
extern const WORD g_wCrcCCITTTab[256];

void TMath_CrcInit(WORD* pwCrc, BYTE byMode);
void TMath_CrcProcessByte(WORD* pwCrc, BYTE byMode, BYTE byData);
void TMath_CrcProcessBytes(WORD* pwCrc, BYTE byMode, const BYTE* pbyData, WORD wLength);
void TMath_CrcFinish(WORD* pwCrc, BYTE byMode);

void TMath_CrcProcessByteSlow(WORD* pwCrc, BYTE byMode, BYTE byData);
void TMath_CrcProcessBytesSlow(WORD* pwCrc, BYTE byMode, const BYTE* pbyData, WORD wLength);
void TMath_CrcFinishSlow(WORD* pwCrc, BYTE byMode);

#endif
