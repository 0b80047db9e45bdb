#include "localtime.h"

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
bool LibraryLocalTime(std::int64_t t, LocalFields* pFields)
{
    const auto tt = static_cast<std::time_t>(t);
    if (static_cast<std::int64_t>(tt) != t)
        return false; // does not fit this platform's time_t
    std::tm tm{};
    if (!OsLocalTime(tt, &tm))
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

Probe ProbeAt(std::int64_t t)
{
    Probe p;
    if (!LibraryLocalTime(t, &p.f))
        return p;
    const std::int64_t llLocal = LocalSecondsOf(p.f);
    p.llOffset = llLocal - t;
    p.eKind = FieldsOfLocalSeconds(llLocal) == p.f ? LocalKind::Seconds : LocalKind::Fields;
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
    std::unique_ptr<std::atomic<const Chunk*>[]> chunks {
        new std::atomic<const Chunk*>[ kChunks ]
    };
    std::mutex mutex; // builds chunks one at a time
    std::vector<std::unique_ptr<Chunk>> owned;
};

LocalZone::LocalZone()
    : m_pImpl(new Impl), m_pUniform(new std::atomic<std::int64_t>[kChunks]),
      m_pSplit(new std::atomic<std::uint64_t>[kChunks])
{
    for (std::uint64_t k = 0; k < kChunks; ++k) {
        m_pImpl->chunks[k].store(nullptr, std::memory_order_relaxed);
        m_pUniform[k].store(kNoOffset, std::memory_order_relaxed);
        m_pSplit[k].store(0, std::memory_order_relaxed);
    }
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
    auto chunk = std::make_unique<Chunk>();
    const std::int64_t a = kFirst + static_cast<std::int64_t>(k << kChunkBits);
    const std::int64_t last = std::min(a + (std::int64_t{1} << kChunkBits) - 1, kLast);
    std::int64_t t = a;
    Probe p = ProbeAt(t);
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
            p = ProbeAt(++t);
            continue;
        }
        // Where do instants stop converting like t? Samples a day apart,
        // then halving between the last alike and the first unlike one.
        std::int64_t lo = t;
        bool bChange = false;
        while (lo < last) {
            std::int64_t hi = std::min(lo + kStep, last);
            Probe q = ProbeAt(hi);
            if (Alike(p, q)) {
                lo = hi;
                continue;
            }
            while (hi - lo > 1) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                Probe m = ProbeAt(mid);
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
        const Probe p = ProbeAt(t);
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
        *pFields = FieldsOfLocalSeconds(llLocal);
        return true;
    case LocalKind::Fields:
        return true;
    case LocalKind::None:
        break;
    }
    return false;
}

// Days from 1970 within which the calendar is worked out in 32 bits.
constexpr std::int64_t kFastDays = 10000000;

LocalFields FieldsOfLocalSeconds(std::int64_t llLocal)
{
    const std::int64_t days = FloorDiv(llLocal, 86400);
    const int iSecOfDay = static_cast<int>(llLocal - days * 86400);
    LocalFields f{};
    f.iHour = iSecOfDay / 3600;
    f.iMin = iSecOfDay / 60 % 60;
    f.iSec = iSecOfDay % 60;
    f.iWday = static_cast<int>((days % 7 + 11) % 7); // 1970-01-01 was a Thursday
    if (days > -kFastDays && days < kFastDays) {
        // Days shifted by 82 cycles of 400 years so that all counts are
        // positive 32-bit numbers; each division by a constant that is no
        // power of two is one multiplication (centuries, years in a
        // century, months of a year counted from March).
        const auto n = static_cast<std::uint32_t>(days + 719468 + 146097 * 82);
        const std::uint32_t n1 = 4 * n + 3;
        const std::uint32_t c = n1 / 146097;
        const std::uint32_t nc = n1 % 146097 / 4;
        const std::uint64_t p2 = std::uint64_t{2939745} * (4 * nc + 3);
        const auto z = static_cast<std::uint32_t>(p2 >> 32);
        const std::uint32_t ny = static_cast<std::uint32_t>(p2) / 2939745 / 4; // day of the year
        const std::uint32_t n3 = 2141 * ny + 197913;
        const std::uint32_t m = n3 >> 16; // 3 (March) to 14 (February)
        const bool bJanFeb = ny >= 306;
        f.iMday = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);
        f.iMon = static_cast<int>(bJanFeb ? m - 13 : m - 1);
        f.iYear = static_cast<int>(100 * c + z) - 400 * 82 + (bJanFeb ? 1 : 0);
        return f;
    }
    // Days counted from 0000-03-01, so that the leap day ends a year, in
    // cycles of 400 years.
    const std::int64_t z = days + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153; // month counted from March
    f.iMday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int mon = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    f.iYear = static_cast<int>(yoe + era * 400 + (mon <= 2 ? 1 : 0));
    f.iMon = mon - 1;
    return f;
}

std::int64_t LocalSecondsOf(const LocalFields& f)
{
    // Months and years as above, from 0000-03-01; a month outside 0 to 11
    // carries into the year.
    std::int64_t y = f.iYear + FloorDiv(f.iMon, 12);
    const std::int64_t m = f.iMon - FloorDiv(f.iMon, 12) * 12 + 1; // 1 to 12
    if (m <= 2)
        --y;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + f.iMday - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + std::int64_t{f.iHour} * 3600 + std::int64_t{f.iMin} * 60 + f.iSec;
}

namespace {

// Tables by TZ value ("" for the system's zone, "=" and the value for a set
// TZ), and which one is in force.
struct Zones
{
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<LocalZone>> byTz;
    const std::string* pLastKey = nullptr;
};

Zones& AllZones()
{
    static Zones* s_pZones = new Zones; // lives until exit: threads may still read
    return *s_pZones;
}

} // namespace

std::atomic<const LocalZone*> localtime_detail::g_pCurrentZone{nullptr};
using localtime_detail::g_pCurrentZone;

const LocalZone& CurrentLocalZone()
{
    Zones& zones = AllZones();
    const std::lock_guard<std::mutex> lock(zones.mutex);
    const char* szTz = std::getenv("TZ");
    std::string key = szTz != nullptr ? "=" + std::string(szTz) : std::string();
    if (zones.pLastKey != nullptr && *zones.pLastKey == key)
        return *g_pCurrentZone.load(std::memory_order_relaxed);
    // The library reads TZ once and then keeps its zone; the table is built
    // from its answers, so the two must agree before the table is used.
    OsReloadTimeZone();
    auto it = zones.byTz.find(key);
    if (it == zones.byTz.end())
        it = zones.byTz.emplace(std::move(key), std::make_unique<LocalZone>()).first;
    zones.pLastKey = &it->first;
    g_pCurrentZone.store(it->second.get(), std::memory_order_release);
    return *it->second;
}
