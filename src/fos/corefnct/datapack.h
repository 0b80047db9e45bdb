// Data packing: converts between a structure as it lies in memory (native
// form, with alignment gaps) and its packed form (the described fields one
// after the other, no gaps), as described by an array of DATAPACKDESCRIPTION
// elements ended by an element whose low byte is 0.
//
// Entry layouts (first word: bits 0-7 type, 8-15 element type, 16-31 offset
// or count):
//   simple field      [offset | 0 | type 0x01..0x05]
//   nested structure  [offset | 0 | 0xFA], DPRef(descriptor)
//   fixed array       [count | elemtype | 0xFC], stride, offset of element 0
//                     [, DPRef(descriptor) when elemtype is 0xFA]
//   variable array    [counttype | elemtype | 0xFD], (countoffset << 16) | stride,
//                     offset of element 0 [, DPRef(descriptor)]
#ifndef KV_DATAPACK_H
#define KV_DATAPACK_H

#include "ttypes.h"

// One descriptor element: a 32-bit word, or (in the places where an entry
// names another descriptor) a reference to that descriptor.
struct DATAPACKDESCRIPTION
{
    DWORD dwDesc;
    const DATAPACKDESCRIPTION* pDesc;
};

// Type codes.
constexpr BYTE DP_END = 0x00;
constexpr BYTE DP_BYTE = 0x01;       // 8-bit field
constexpr BYTE DP_WORD = 0x02;       // 16-bit field in memory order
constexpr BYTE DP_DWORD = 0x03;      // 32-bit field in memory order
constexpr BYTE DP_WORD_SWAP = 0x04;  // 16-bit field, bytes exchanged
constexpr BYTE DP_DWORD_SWAP = 0x05; // 32-bit field, bytes reversed
constexpr BYTE DP_STRUCT = 0xFA;     // nested structure
constexpr BYTE DP_ARRAY = 0xFC;      // fixed number of elements
constexpr BYTE DP_VARARRAY = 0xFD;   // number of elements read from a native field

// Element builders, usable in constant descriptor tables.
constexpr DATAPACKDESCRIPTION DPWord(DWORD dwDesc)
{
    return DATAPACKDESCRIPTION{dwDesc, nullptr};
}
constexpr DATAPACKDESCRIPTION DPRef(const DATAPACKDESCRIPTION* pDesc)
{
    return DATAPACKDESCRIPTION{0, pDesc};
}
// First word of an entry: [high | mid | type].
constexpr DATAPACKDESCRIPTION DPEntry(BYTE byType, BYTE byElemType, WORD wHigh)
{
    return DPWord(static_cast<DWORD>(byType) | (static_cast<DWORD>(byElemType) << 8) |
                  (static_cast<DWORD>(wHigh) << 16));
}
// Simple field or nested structure at a native offset.
constexpr DATAPACKDESCRIPTION DPField(BYTE byType, WORD wOffset)
{
    return DPEntry(byType, 0, wOffset);
}
constexpr DATAPACKDESCRIPTION DPEnd()
{
    return DPWord(0);
}

// Packs the native structure into pbyPacked (room for the whole packed length
// needed). Returns the bytes written; 0 if any argument is null.
DWORD PackData(BYTE* pbyPacked, const BYTE* pbyNative, const DATAPACKDESCRIPTION* pDesc);
// Expands the packed form into the native structure, touching only the
// described bytes. Returns the packed bytes consumed; 0 if any argument is null.
DWORD ExpandData(BYTE* pbyNative, const BYTE* pbyPacked, const DATAPACKDESCRIPTION* pDesc);

#endif
