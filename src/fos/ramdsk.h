// RAM disk: a driver for the I/O manager that presents a block of memory as
// a registered file, in byte mode or in unit mode (positions and counts in
// units of wUnitSize bytes, switched per open file by a control call).
#ifndef KV_RAMDSK_H
#define KV_RAMDSK_H

#include "ttypes.h"
#include "iomgr.h"

struct RAMDISKINFO
{
    BYTE* pbyMem;    // the disk's memory
    DWORD dwSize;    // disk size in bytes
    WORD wUnitSize;  // bytes per unit in unit mode, 1 or more
    BOOLEAN bOwnMem; // TRUE when the disk allocated pbyMem and frees it at unload
};

// Geometry record of control function 0.
struct RAMDSK_GEOMETRY
{
    WORD wUnitSize;
    DWORD dwUnits;
};

// Control codes (device class 3) with their direction bits.
constexpr DWORD RAMDSK_CTL_GETGEOMETRY = 0x81800000u; // RAMDSK_GEOMETRY from the driver
constexpr DWORD RAMDSK_CTL_SETUNITMODE = 0x41800001u; // one BYTE to the driver
constexpr DWORD RAMDSK_CTL_GETUNITMODE = 0x81800001u; // one BYTE from the driver
constexpr DWORD RAMDSK_CTL_CLEAR = 0x01800002u;       // no data

extern const IOFOPS g_ramdiskfops;

// Registers pszName as a RAM disk over pvMem (caller memory, used in place and
// valid until unload) or, with no memory, over dwSize bytes of its own.
HRESULT RAMDSK_LoadDriver(const char* pszName, void* pvMem, DWORD dwSize, WORD wUnitSize);
HRESULT RAMDSK_UnLoadDriver(const char* pszName);

#endif
