// Record layouts of the export files. Every record is declared once: its
// size, the offset of each field, a decoder from little-endian bytes and an
// encoder back to them (used by the sample-export generator and the tests).
// Nothing here depends on the host's struct padding or byte order.
#ifndef KV_DASTYPES_H
#define KV_DASTYPES_H

#include "ttypes.h"

#include <array>
#include <cstddef>

// Node type codes.
constexpr BYTE NODETYPE_RADIO_ROUTER = 1;
constexpr BYTE NODETYPE_RADIO_PROBE = 2;
constexpr BYTE NODETYPE_ETHERNET_PROBE = 3;
constexpr BYTE NODETYPE_CONVERTER = 4;
constexpr BYTE NODETYPE_EXTENDER = 5;
constexpr BYTE NODETYPE_DRIVERCAB_UNIT = 6;

// Node identity at the start of DASNODESTATUS and DASNODEGET.
struct DASNODE {
    static constexpr std::size_t SIZE = 8;
    static constexpr std::size_t OFS_dwNodeSN = 0;
    static constexpr std::size_t OFS_byNodeType = 4;
    static constexpr std::size_t OFS_byCurrentDirtyCounter = 5;

    DWORD dwNodeSN = 0;
    BYTE byNodeType = 0;
    BYTE byCurrentDirtyCounter = 0;

    static DASNODE Decode(const BYTE* p)
    {
        DASNODE r;
        r.dwNodeSN = LeDword(p + OFS_dwNodeSN);
        r.byNodeType = p[OFS_byNodeType];
        r.byCurrentDirtyCounter = p[OFS_byCurrentDirtyCounter];
        return r;
    }
    void Encode(BYTE* p) const
    {
        std::memset(p, 0, SIZE);
        PutLeDword(p + OFS_dwNodeSN, dwNodeSN);
        p[OFS_byNodeType] = byNodeType;
        p[OFS_byCurrentDirtyCounter] = byCurrentDirtyCounter;
    }
};
static_assert(DASNODE::OFS_byCurrentDirtyCounter + 1 + 2 == DASNODE::SIZE);

// The remaining shared records follow the same pattern.

#include "dasalarmtypes.h"
#include "daslogtypes.h"

#endif
