// The time zone database, compiled in: every zone's offsets from 1970 on, as
// a table made at build time from the build machine's database (see
// tzdbtable.h), and the mapping from the names Windows gives its zones to the
// database's. For systems whose C library does not read the database.
#ifndef KV_TZDB_H
#define KV_TZDB_H

#include "tzrule.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tzdb {

// One zone's offsets (seconds east of UTC) over time.
class Zone
{
  public:
    // The offset in force at the UTC instant t, for t from 1970 on (earlier
    // instants get the offset of 1970-01-01 00:00 UTC).
    std::int32_t OffsetAt(std::int64_t t) const;

  private:
    friend const Zone* FindZone(std::string_view);
    std::int32_t m_lInitial = 0;            // before the first change listed
    const std::int32_t* m_pTimes = nullptr; // the changes listed, rising
    const std::uint8_t* m_pOffsets = nullptr;
    std::uint32_t m_nChanges = 0;
    bool m_bRule = false; // from the last change listed on, the rule decides
    PosixRule m_rule;
};

// The zone of a name of the database ("Europe/Berlin", "EST5EDT", the old
// names kept as links too); null for any other name.
const Zone* FindZone(std::string_view svName);

// The database's name of a Windows zone ("W. Europe Standard Time" gives
// "Europe/Berlin"); empty when the mapping does not know it.
std::string_view ZoneOfWindowsName(std::string_view svWindowsName);

// The names in the table, in order (for tests).
std::size_t ZoneCount();
std::string_view ZoneName(std::size_t i);

} // namespace tzdb

#endif
