// Records that the device reports read out of node configuration blocks.
// The ID manager hands them over in their stored (packed) form, since the
// analyser passes no pack descriptor; each record is decoded here from those
// bytes, never by laying a struct over them.
#ifndef KV_DEVTYPES_H
#define KV_DEVTYPES_H

#include "ttypes.h"

#include <cstddef>

// IDs read from configuration blocks.
constexpr WORD DEV_EEPMEASSETID = 24588;      // 0x600C, measurement settings
constexpr WORD DEV_EEPRFBASESTATUSID = 24593; // 0x6011, radio channel and net ID

// Radio record of the base and of converters: three single bytes.
struct RFBASESTATUS
{
    static constexpr std::size_t SIZE = 3; // record and stored form alike
    static constexpr std::size_t OFS_bValid = 0;
    static constexpr std::size_t OFS_byRFChannel = 1;
    static constexpr std::size_t OFS_byNetId = 2;

    BOOLEAN bValid = FALSE;
    BYTE byRFChannel = 0;
    BYTE byNetId = 0;

    static RFBASESTATUS Decode(const BYTE* p)
    {
        RFBASESTATUS r;
        r.bValid = p[OFS_bValid];
        r.byRFChannel = p[OFS_byRFChannel];
        r.byNetId = p[OFS_byNetId];
        return r;
    }
    void Encode(BYTE* p) const
    {
        p[OFS_bValid] = bValid;
        p[OFS_byRFChannel] = byRFChannel;
        p[OFS_byNetId] = byNetId;
    }
};
static_assert(RFBASESTATUS::OFS_byNetId + 1 == RFBASESTATUS::SIZE);

// Measurement settings of a probe. The record in memory has 48 bytes; the
// stored form has 46, because the two alignment bytes after
// wMaxFramesPerTrans are not stored. A read without descriptor therefore
// fills the first 46 bytes of the record with the stored layout. The two
// cycles that the reports use lie at the same offsets in both forms; the
// decoder reads every field from the stored layout.
struct TMEASSET
{
    static constexpr std::size_t SIZE = 48;        // record in memory
    static constexpr std::size_t STORED_SIZE = 46; // stored form
    // Offsets in the stored form.
    static constexpr std::size_t OFS_dwMeasLogTimeSlice = 0;
    static constexpr std::size_t OFS_dwComTimeSlice = 4;
    static constexpr std::size_t OFS_dwMeasLogStartTime = 8;
    static constexpr std::size_t OFS_dwComSyncSlice = 12;
    static constexpr std::size_t OFS_wMaxFramesPerTrans = 16;
    static constexpr std::size_t OFS_dwComRetrySlice = 18;
    static constexpr std::size_t OFS_byTcType = 22;       // BYTE[4]
    static constexpr std::size_t OFS_fSurfaceFactor = 26; // float[4]
    static constexpr std::size_t OFS_byUIMode = 42;
    static constexpr std::size_t OFS_byRange = 43;
    static constexpr std::size_t OFS_byAKFlags = 44;
    static constexpr std::size_t OFS_byMUFPower = 45;

    DWORD dwMeasLogTimeSlice = 0; // measurement cycle, seconds
    DWORD dwComTimeSlice = 0;     // communication cycle, seconds
    DWORD dwMeasLogStartTime = 0;
    DWORD dwComSyncSlice = 0;
    WORD wMaxFramesPerTrans = 0;
    DWORD dwComRetrySlice = 0;
    BYTE byTcType[4] = {};
    float fSurfaceFactor[4] = {};
    BYTE byUIMode = 0;
    BYTE byRange = 0;
    BYTE byAKFlags = 0;
    BYTE byMUFPower = 0;

    // p holds at least STORED_SIZE bytes of the stored form.
    static TMEASSET Decode(const BYTE* p)
    {
        TMEASSET r;
        r.dwMeasLogTimeSlice = LeDword(p + OFS_dwMeasLogTimeSlice);
        r.dwComTimeSlice = LeDword(p + OFS_dwComTimeSlice);
        r.dwMeasLogStartTime = LeDword(p + OFS_dwMeasLogStartTime);
        r.dwComSyncSlice = LeDword(p + OFS_dwComSyncSlice);
        r.wMaxFramesPerTrans = LeWord(p + OFS_wMaxFramesPerTrans);
        r.dwComRetrySlice = LeDword(p + OFS_dwComRetrySlice);
        for (std::size_t i = 0; i < 4; ++i) {
            r.byTcType[i] = p[OFS_byTcType + i];
            r.fSurfaceFactor[i] = LeFloat(p + OFS_fSurfaceFactor + 4 * i);
        }
        r.byUIMode = p[OFS_byUIMode];
        r.byRange = p[OFS_byRange];
        r.byAKFlags = p[OFS_byAKFlags];
        r.byMUFPower = p[OFS_byMUFPower];
        return r;
    }
    // Writes the stored form (STORED_SIZE bytes), as a device would store it.
    void Encode(BYTE* p) const
    {
        PutLeDword(p + OFS_dwMeasLogTimeSlice, dwMeasLogTimeSlice);
        PutLeDword(p + OFS_dwComTimeSlice, dwComTimeSlice);
        PutLeDword(p + OFS_dwMeasLogStartTime, dwMeasLogStartTime);
        PutLeDword(p + OFS_dwComSyncSlice, dwComSyncSlice);
        PutLeWord(p + OFS_wMaxFramesPerTrans, wMaxFramesPerTrans);
        PutLeDword(p + OFS_dwComRetrySlice, dwComRetrySlice);
        for (std::size_t i = 0; i < 4; ++i) {
            p[OFS_byTcType + i] = byTcType[i];
            PutLeFloat(p + OFS_fSurfaceFactor + 4 * i, fSurfaceFactor[i]);
        }
        p[OFS_byUIMode] = byUIMode;
        p[OFS_byRange] = byRange;
        p[OFS_byAKFlags] = byAKFlags;
        p[OFS_byMUFPower] = byMUFPower;
    }
};
static_assert(TMEASSET::OFS_byMUFPower + 1 == TMEASSET::STORED_SIZE);
static_assert(TMEASSET::STORED_SIZE <= TMEASSET::SIZE);

#endif
