// Local time of UTC instants without asking the C library for every one.
//
// For the zone in force, a table holds the instants at which the local clock
// stops being "UTC plus a fixed offset": offset changes, and single seconds
// the clock shows in a way no offset gives (a leap second's ":60"). Every
// instant between two of them is converted by arithmetic. The table is built
// from the C library's own answers, piece by piece for the spans of time that
// are asked for, so the C library stays the authority: each text is what its
// local time gives. Once a piece of the table is there, conversion takes no
// lock and calls nothing, on any thread. The C library is asked through
// the platform's time functions (ostime.h).
#ifndef KV_LOCALTIME_H
#define KV_LOCALTIME_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Calendar fields of one local instant: year (e.g. 2011), month 0 to 11, day
// of the month 1 to 31, hours, minutes, seconds (60 in a leap second), day of
// the week 0 (Sunday) to 6.
struct LocalFields
{
    int iYear, iMon, iMday, iHour, iMin, iSec, iWday;
    bool operator==(const LocalFields&) const = default;
};

// The days of the calendar the fields of local seconds can be found for (the
// storage library's calendar, whose dates run from 1601 to 30827), counted
// from 1970-01-01.
inline constexpr std::int64_t kFirstCalendarDay = -134774; // 1601-01-01
inline constexpr std::int64_t kLastCalendarDay = 10540167; // 30827-12-31
// Fields of a count of local seconds since 1970-01-01 00:00:00 on the local
// clock; false outside those days.
bool FieldsOfLocalSeconds(std::int64_t llLocal, LocalFields* pFields);
// The count of local seconds the fields stand for (the inverse of the
// above for every second that has a number; ":60" counts as the next
// minute's ":00"); false for a date outside those days.
bool LocalSecondsOf(const LocalFields& f, std::int64_t* pllLocal);

// How an instant reads on the local clock.
enum class LocalKind : unsigned char
{
    Seconds, // a count of local seconds: FieldsOfLocalSeconds gives the fields
    Fields,  // only as fields (a leap second)
    None,    // the C library gives no local time for it
};

// The offset table of one zone, the one tz names as TZ would (none: the
// system's zone). Parts of the table are asked of the C library on first
// use, in a session set to this zone (ostime.h).
class LocalZone
{
  public:
    // The instants the table covers, those of a signed 32-bit time stamp;
    // any other goes to the C library every time.
    static constexpr std::int64_t kFirst = -2147483647LL - 1;
    static constexpr std::int64_t kLast = 2147483647LL;
    // The table is made of chunks of 2^21 s (about 24 days).
    static constexpr int kChunkBits = 21;
    // A chunk's word in the table while its offset is not known, or when it
    // has more than one.
    static constexpr std::int64_t kNoOffset = INT64_MIN;

    explicit LocalZone(std::optional<std::string> tz);
    ~LocalZone();
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

    // Local time of the UTC instant t (seconds since 1970): local seconds in
    // *pllLocal, or the fields in *pFields, as the result says.
    LocalKind Convert(std::int64_t t, std::int64_t* pllLocal, LocalFields* pFields) const;
    // The same, with the common cases inline: a chunk whose offset is known,
    // or one whose offset changes once (a clock change).
    LocalKind ConvertInline(std::int64_t t, std::int64_t* pllLocal, LocalFields* pFields) const
    {
        if (KnownLocal(t, pllLocal))
            return LocalKind::Seconds;
        return Convert(t, pllLocal, pFields);
    }
    // Local seconds of t in *pllLocal when the table already knows its
    // offset, without a call or a lock; false when Convert must be asked.
    bool KnownLocal(std::int64_t t, std::int64_t* pllLocal) const
    {
        return t >= kFirst && t <= kLast && Known(static_cast<std::uint64_t>(t - kFirst), pllLocal);
    }
    // The fields, whichever way they were found; false where there are none.
    bool ToFields(std::int64_t t, LocalFields* pFields) const;

  private:
    // A chunk whose offset changes once, as one word: the second within the
    // chunk where the change takes effect (bits 0 to 20), the offsets before
    // and after it plus kSplitBias (bits 21 to 41 and 42 to 62), and bit 63
    // set; 0 while unknown or when the chunk is converted otherwise.
    static constexpr int kSplitBits = 21;
    static constexpr std::uint64_t kSplitMask = (std::uint64_t{1} << kSplitBits) - 1;
    static constexpr std::int64_t kSplitBias = std::int64_t{1} << (kSplitBits - 1);
    static_assert(kSplitBits >= kChunkBits, "the second of a change must fit its bits");

    // Local seconds of the instant u seconds after kFirst, when its chunk's
    // offset is known from the one word of either table.
    bool Known(std::uint64_t u, std::int64_t* pllLocal) const
    {
        const std::uint64_t k = u >> kChunkBits;
        const auto t = static_cast<std::int64_t>(u) + kFirst;
        // Each word stands alone: nothing else is read after it.
        const std::int64_t llOffset = m_pUniform[k].load(std::memory_order_relaxed);
        if (llOffset != kNoOffset) {
            *pllLocal = t + llOffset;
            return true;
        }
        const std::uint64_t w = m_pSplit[k].load(std::memory_order_relaxed);
        if (w == 0)
            return false;
        const int iShift = (u & kSplitMask) < (w & kSplitMask) ? kSplitBits : 2 * kSplitBits;
        *pllLocal = t + static_cast<std::int64_t>((w >> iShift) & kSplitMask) - kSplitBias;
        return true;
    }

    struct Piece;
    struct Chunk;
    const Chunk* ChunkOf(std::uint64_t k) const;
    const Chunk* Build(std::uint64_t k) const;
    static std::uint64_t SplitWord(const Chunk& chunk, std::int64_t a);

    struct Impl;
    Impl* m_pImpl;
    // By chunk, the offset of a chunk converted by one offset throughout,
    // once it is known: the one word a conversion reads, 16 KiB for the
    // whole table.
    std::unique_ptr<std::atomic<std::int64_t>[]> m_pUniform;
    // By chunk, the word of a chunk whose offset changes once (see Known).
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_pSplit;
};

// The table of the zone tz names (as TZ would; none: the system's zone).
// Tables are kept, one per value, for the life of the process. Takes a lock:
// call it once per run or report, not per stamp.
const LocalZone& LocalZoneOf(const std::optional<std::string>& tz);
// The table of the zone TZ names now.
const LocalZone& CurrentLocalZone();

#endif
