/*
 * Finds time zones by name in the compiled-in tables and computes their offsets. FindZone builds a
 * Zone on the first request and returns the same object afterwards; its OffsetAt uses the listed
 * changes and, from the last one on, the rule if there is one. ZoneOfWindowsName turns a Windows
 * name into one that FindZone takes.
 */
#include "tzdb.h"

#include "tzdbtable.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace tzdb {

std::int32_t Zone::OffsetAt(std::int64_t t) const
{
    if (m_nChanges == 0)
        return m_bRule ? PosixOffset(m_rule, t) : m_lInitial;
    if (t < m_pTimes[0])
        return m_lInitial;
    const std::int32_t* pEnd = m_pTimes + m_nChanges;
    // The last change not after t; the check above guarantees one. With changes at 100 and 200,
    // 150 gives the first and 200 the second.
    const std::int32_t* p = std::upper_bound(m_pTimes, pEnd, t) - 1;
    if (p == pEnd - 1 && m_bRule)
        return PosixOffset(m_rule, t);
    return table::kOffsets[m_pOffsets[p - m_pTimes]];
}

namespace {

// The table must be sorted by the key in byte order, or the binary search misses names.
template <class Entry, class Key>
const Entry* FindByName(const Entry* pFirst, std::size_t n, std::string_view sv, Key key)
{
    const Entry* pEnd = pFirst + n;
    const Entry* p = std::lower_bound(pFirst, pEnd, sv, [key](const Entry& e, std::string_view s) {
        return std::string_view(e.*key) < s;
    });
    return p != pEnd && std::string_view(p->*key) == sv ? p : nullptr;
}

} // namespace

const Zone* FindZone(std::string_view svName)
{
    const table::ZoneEntry* pEntry =
        FindByName(table::kZones, table::kZoneCount, svName, &table::ZoneEntry::szName);
    if (pEntry == nullptr)
        return nullptr;
    // Each zone is made once, on first use, and kept for the life of the
    // process (threads may still convert with it at exit).
    static auto* s_pZones = new std::atomic<const Zone*>[table::kZoneCount]();
    static std::mutex s_mutex;
    std::atomic<const Zone*>& slot = s_pZones[static_cast<std::size_t>(pEntry - table::kZones)];
    if (const Zone* p = slot.load(std::memory_order_acquire))
        return p;
    const std::lock_guard<std::mutex> lock(s_mutex);
    // Another thread may have made the zone while this one waited for the lock.
    if (const Zone* p = slot.load(std::memory_order_acquire))
        return p;
    auto* pZone = new Zone; // kept for the life of the process
    pZone->m_lInitial = pEntry->lInitial;
    pZone->m_pTimes = table::kTimes + pEntry->uFirst;
    pZone->m_pOffsets = table::kOffsetIndex + pEntry->uFirst;
    pZone->m_nChanges = pEntry->nChanges;
    pZone->m_bRule = pEntry->szRule[0] != '\0' && ParsePosixRule(pEntry->szRule, &pZone->m_rule);
    // Stored only when every field is set, since readers take the pointer without the lock.
    slot.store(pZone, std::memory_order_release);
    return pZone;
}

std::string_view ZoneOfWindowsName(std::string_view svWindowsName)
{
    const table::WindowsEntry* p = FindByName(table::kWindows, table::kWindowsCount, svWindowsName,
                                              &table::WindowsEntry::szWindows);
    return p != nullptr ? std::string_view(p->szZone) : std::string_view();
}

std::size_t ZoneCount()
{
    return table::kZoneCount;
}

// i must be below ZoneCount(); it is not checked.
std::string_view ZoneName(std::size_t i)
{
    return table::kZones[i].szName;
}

} // namespace tzdb
