// Bit mirroring: reverse the bit order of an 8-, 16- or 32-bit value.
#ifndef KV_M_MIRROR_H
#define KV_M_MIRROR_H

#include "ttypes.h"

// Entry n is n with its eight bits in reverse order.
extern const BYTE g_byReverseByteTab[256];

BYTE TMath_MirrorByte(BYTE byValue);
WORD TMath_MirrorWord(WORD wValue);
DWORD TMath_MirrorDWord(DWORD dwValue);

#endif
