#include "localtime.h"

#include "clock.h"
#include "ostime.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Floor division for the negative counts before 1970.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The table is made of chunks of 2^21 seconds (about 24 days), 2048 of them
// for the 32-bit range; a chunk is asked of the C library when a stamp
// first falls into it.
constexpr std::uint64_t kChunks = std::uint64_t{1} << (32 - LocalZone::kChunkBits);

// Within a chunk the library is asked once a day, and where two answers
// differ the change is found to the second by halving. An offset that
// changes and changes back between two of those samples would go unseen:
// among all zones of the time zone database, the closest two offset changes
// from 1901 to 2038 lie four days apart.
constexpr std::int64_t kStep = 86400;

// A chunk with more pieces than this is not made of offsets at all: it is
// converted by the library, second by second.
constexpr std::size_t kMaxPieces = 64;

// The C library's fields of t; false when it has none.
bool LibraryLocalTime(const OsZoneSession& session, std::int64_t t, LocalFields* pFields)
{
    const auto tt = static_cast<std::time_t>(t);
    if (static_cast<std::int64_t>(tt) != t)
        return false; // does not fit this platform's time_t
    std::tm tm{};
    if (!session.LocalTime(tt, &tm))
        return false;
    *pFields = {tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_hour,
                tm.tm_min,         tm.tm_sec, tm.tm_wday};
    return true;
}

// What the library says about one instant.
struct Probe
{
    LocalKind eKind = LocalKind::None;
    std::int64_t llOffset = 0; // local seconds minus UTC seconds (Seconds)
    LocalFields f{};           // the library's fields (Fields)
};

Probe ProbeAt(const OsZoneSession& session, std::int64_t t)
{
    Probe p;
    if (!LibraryLocalTime(session, t, &p.f))
        return p;
    std::int64_t llLocal = 0;
    LocalFields f{};
    p.eKind = LocalKind::Fields;
    if (LocalSecondsOf(p.f, &llLocal) && FieldsOfLocalSeconds(llLocal, &f) && f == p.f) {
        p.eKind = LocalKind::Seconds;
        p.llOffset = llLocal - t;
    }
    return p;
}

// Two instants converted the same way: the same offset, or both without a
// local time. A second shown only as fields is alike to nothing.
bool Alike(const Probe& a, const Probe& b)
{
    if (a.eKind != b.eKind)
        return false;
    if (a.eKind == LocalKind::Seconds)
        return a.llOffset == b.llOffset;
    return a.eKind == LocalKind::None;
}

} // namespace

// From tFrom on (to the next piece), instants convert as the probe says; a
// piece of kind Fields is one second long.
struct LocalZone::Piece
{
    std::int64_t tFrom;
    Probe probe;
};

struct LocalZone::Chunk
{
    bool bLibrary = false;     // too many pieces: ask the library each time
    bool bUniform = false;     // one piece of kind Seconds: llOffset for all
    std::int64_t llOffset = 0; // that offset
    std::vector<Piece> pieces; // by tFrom; the first starts the chunk
};

struct LocalZone::Impl
{
    std::optional<std::string> tz; // the zone, as TZ names it
    std::unique_ptr<std::atomic<const Chunk*>[]> chunks {
        new std::atomic<const Chunk*>[ kChunks ]
    };
    std::mutex mutex; // builds chunks one at a time
    std::vector<std::unique_ptr<Chunk>> owned;
};

LocalZone::LocalZone(std::optional<std::string> tz)
    : m_pImpl(new Impl), m_pUniform(new std::atomic<std::int64_t>[kChunks]),
      m_pSplit(new std::atomic<std::uint64_t>[kChunks])
{
    for (std::uint64_t k = 0; k < kChunks; ++k) {
        m_pImpl->chunks[k].store(nullptr, std::memory_order_relaxed);
        m_pUniform[k].store(kNoOffset, std::memory_order_relaxed);
        m_pSplit[k].store(0, std::memory_order_relaxed);
    }
    m_pImpl->tz = std::move(tz);
}

LocalZone::~LocalZone()
{
    delete m_pImpl;
}

// The word of a chunk starting at a whose offset changes once, or 0 when
// the chunk is not of that kind or its offsets do not fit the word.
std::uint64_t LocalZone::SplitWord(const Chunk& chunk, std::int64_t a)
{
    if (chunk.bLibrary || chunk.pieces.size() != 2)
        return 0;
    const Probe& before = chunk.pieces[0].probe;
    const Probe& after = chunk.pieces[1].probe;
    if (before.eKind != LocalKind::Seconds || after.eKind != LocalKind::Seconds)
        return 0;
    auto fits = [](std::int64_t llOffset) {
        return llOffset > -kSplitBias && llOffset < kSplitBias;
    };
    const std::int64_t llAt = chunk.pieces[1].tFrom - a;
    if (!fits(before.llOffset) || !fits(after.llOffset) || llAt <= 0 ||
        llAt > static_cast<std::int64_t>(kSplitMask))
        return 0;
    return std::uint64_t{1} << 63 | static_cast<std::uint64_t>(llAt) |
           static_cast<std::uint64_t>(before.llOffset + kSplitBias) << kSplitBits |
           static_cast<std::uint64_t>(after.llOffset + kSplitBias) << (2 * kSplitBits);
}

const LocalZone::Chunk* LocalZone::ChunkOf(std::uint64_t k) const
{
    const Chunk* p = m_pImpl->chunks[k].load(std::memory_order_acquire);
    return p != nullptr ? p : Build(k);
}

const LocalZone::Chunk* LocalZone::Build(std::uint64_t k) const
{
    const std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    if (const Chunk* p = m_pImpl->chunks[k].load(std::memory_order_acquire))
        return p; // another thread was first
    const OsZoneSession session(m_pImpl->tz);
    auto chunk = std::make_unique<Chunk>();
    const std::int64_t a = kFirst + static_cast<std::int64_t>(k << kChunkBits);
    const std::int64_t last = std::min(a + (std::int64_t{1} << kChunkBits) - 1, kLast);
    std::int64_t t = a;
    Probe p = ProbeAt(session, t);
    for (;;) {
        chunk->pieces.push_back({t, p});
        if (chunk->pieces.size() > kMaxPieces) {
            chunk->bLibrary = true;
            chunk->pieces.clear();
            break;
        }
        if (t == last)
            break;
        if (p.eKind == LocalKind::Fields) {
            p = ProbeAt(session, ++t);
            continue;
        }
        // Where do instants stop converting like t? Samples a day apart,
        // then halving between the last alike and the first unlike one.
        std::int64_t lo = t;
        bool bChange = false;
        while (lo < last) {
            std::int64_t hi = std::min(lo + kStep, last);
            Probe q = ProbeAt(session, hi);
            if (Alike(p, q)) {
                lo = hi;
                continue;
            }
            while (hi - lo > 1) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                Probe m = ProbeAt(session, mid);
                if (Alike(p, m)) {
                    lo = mid;
                } else {
                    hi = mid;
                    q = m;
                }
            }
            t = hi;
            p = q;
            bChange = true;
            break;
        }
        if (!bChange)
            break;
    }
    if (chunk->pieces.size() == 1 && chunk->pieces[0].probe.eKind == LocalKind::Seconds) {
        chunk->bUniform = true;
        chunk->llOffset = chunk->pieces[0].probe.llOffset;
    }
    const Chunk* pDone = chunk.get();
    m_pImpl->owned.push_back(std::move(chunk));
    m_pImpl->chunks[k].store(pDone, std::memory_order_release);
    if (pDone->bUniform)
        m_pUniform[k].store(pDone->llOffset, std::memory_order_relaxed);
    else if (const std::uint64_t w = SplitWord(*pDone, a); w != 0)
        m_pSplit[k].store(w, std::memory_order_relaxed);
    return pDone;
}

LocalKind LocalZone::Convert(std::int64_t t, std::int64_t* pllLocal, LocalFields* pFields) const
{
    const Chunk* pChunk = nullptr;
    if (t >= kFirst && t <= kLast) {
        const auto u = static_cast<std::uint64_t>(t - kFirst);
        if (Known(u, pllLocal))
            return LocalKind::Seconds;
        pChunk = ChunkOf(u >> kChunkBits);
        if (pChunk->bUniform) {
            *pllLocal = t + pChunk->llOffset;
            return LocalKind::Seconds;
        }
    }
    if (pChunk == nullptr || pChunk->bLibrary) {
        const OsZoneSession session(m_pImpl->tz);
        const Probe p = ProbeAt(session, t);
        *pllLocal = t + p.llOffset;
        *pFields = p.f;
        return p.eKind;
    }
    const auto& pieces = pChunk->pieces;
    const auto it = std::upper_bound(pieces.begin(), pieces.end(), t,
                                     [](std::int64_t x, const Piece& pc) { return x < pc.tFrom; });
    const Probe& p = std::prev(it)->probe; // the first piece starts the chunk
    switch (p.eKind) {
    case LocalKind::Seconds:
        *pllLocal = t + p.llOffset;
        break;
    case LocalKind::Fields:
        *pFields = p.f;
        break;
    case LocalKind::None:
        break;
    }
    return p.eKind;
}

bool LocalZone::ToFields(std::int64_t t, LocalFields* pFields) const
{
    std::int64_t llLocal = 0;
    switch (Convert(t, &llLocal, pFields)) {
    case LocalKind::Seconds:
        return FieldsOfLocalSeconds(llLocal, pFields);
    case LocalKind::Fields:
        return true;
    case LocalKind::None:
        break;
    }
    return false;
}

// Day numbers of the storage library's calendar, which counts Julian days.
constexpr std::int64_t kJulianDay1970 = 2440588;

bool FieldsOfLocalSeconds(std::int64_t llLocal, LocalFields* pFields)
{
    const std::int64_t days = FloorDiv(llLocal, 86400);
    if (days < kFirstCalendarDay || days > kLastCalendarDay)
        return false;
    const auto dwJulian = static_cast<DWORD>(days + kJulianDay1970);
    TDATE date{};
    JulianToTDate(dwJulian, &date);
    const int iSecOfDay = static_cast<int>(llLocal - days * 86400);
    *pFields = {date.wYear,
                date.byMonth - 1,
                date.byDay,
                iSecOfDay / 3600,
                iSecOfDay / 60 % 60,
                iSecOfDay % 60,
                static_cast<int>((dwJulian + 1) % 7)}; // Julian day 0 was a Monday
    return true;
}

bool LocalSecondsOf(const LocalFields& f, std::int64_t* pllLocal)
{
    if (f.iYear < 1601 || f.iYear > 30827 || f.iMon < 0 || f.iMon > 11 || f.iMday < 1 ||
        f.iMday > 31)
        return false;
    const TDATE date{static_cast<WORD>(f.iYear), static_cast<BYTE>(f.iMon + 1),
                     static_cast<BYTE>(f.iMday)};
    const std::int64_t days = std::int64_t{TDateToJulian(&date)} - kJulianDay1970;
    *pllLocal = days * 86400 + std::int64_t{f.iHour} * 3600 + std::int64_t{f.iMin} * 60 + f.iSec;
    return true;
}

namespace {

// Tables by TZ value ("" for the system's zone, "=" and the value for a set
// TZ).
struct Zones
{
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<LocalZone>> byTz;
};

Zones& AllZones()
{
    static Zones* s_pZones = new Zones; // lives until exit: threads may still read
    return *s_pZones;
}

} // namespace

const LocalZone& LocalZoneOf(const std::optional<std::string>& tz)
{
    Zones& zones = AllZones();
    const std::lock_guard<std::mutex> lock(zones.mutex);
    std::string key = tz ? "=" + *tz : std::string();
    auto it = zones.byTz.find(key);
    if (it == zones.byTz.end())
        it = zones.byTz.emplace(std::move(key), std::make_unique<LocalZone>(tz)).first;
    return *it->second;
}

const LocalZone& CurrentLocalZone()
{
    return LocalZoneOf(OsTimeZoneSetting());
}
