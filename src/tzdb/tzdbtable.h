// The layout of the table that kv_tzgen writes at build time (tzdb_table.cpp
// in the build directory); read only through tzdb.h.
#ifndef KV_TZDBTABLE_H
#define KV_TZDBTABLE_H

#include <cstddef>
#include <cstdint>

namespace tzdb::table {

// A name of the database. Its changes are kTimes[uFirst ...] with the offsets
// kOffsets[kOffsetIndex[uFirst ...]]; szRule, when not empty, decides from
// the last of them on. Names with the same data share the same changes.
struct ZoneEntry
{
    const char* szName;
    std::int32_t lInitial;
    std::uint32_t uFirst;
    std::uint32_t nChanges;
    const char* szRule;
};

struct WindowsEntry
{
    const char* szWindows;
    const char* szZone;
};

extern const std::int32_t kOffsets[];
extern const std::int32_t kTimes[];
extern const std::uint8_t kOffsetIndex[];
extern const ZoneEntry kZones[]; // by name, in byte order
extern const std::size_t kZoneCount;
extern const WindowsEntry kWindows[]; // by Windows name, in byte order
extern const std::size_t kWindowsCount;

} // namespace tzdb::table

#endif
