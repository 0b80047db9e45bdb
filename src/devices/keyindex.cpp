/*
 * Builds, in one pass over an export file, a sorted list of pairs of key and record index. The key
 * is the little-endian DWORD at the start of a record, and an optional list limits which keys are
 * taken. An entry limit bounds the memory: when it is reached and compacting doesn't help enough,
 * m_qwIndexedEnd marks where indexing stopped.
 */
#include "keyindex.h"

KeyIndex::KeyIndex(const ExportFile* pFile, std::size_t cbRecord, Keep keep,
                   const std::vector<DWORD>* pWanted, std::size_t cMaxEntries)
    : m_pFile(pFile), m_cbRecord(cbRecord), m_keep(keep), m_pWanted(pWanted),
      m_cMaxEntries(cMaxEntries < 2 ? 2 : cMaxEntries)
{
}

bool KeyIndex::Wanted(DWORD dwKey) const
{
    // The binary search needs *m_pWanted in ascending order; a null list accepts every key.
    return m_pWanted == nullptr || std::binary_search(m_pWanted->begin(), m_pWanted->end(), dwKey);
}

namespace {

// Sorts by key and record index; with keepFirst only the first record of
// each key stays.
void Compact(std::vector<std::pair<DWORD, std::uint64_t>>& v, bool keepFirst)
{
    // Pairs sort by key, then by record index, so the entry that unique keeps is the earliest
    // record of its key.
    std::sort(v.begin(), v.end());
    if (keepFirst)
        v.erase(std::unique(v.begin(), v.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                v.end());
}

} // namespace

void KeyIndex::Build()
{
    if (m_bBuilt)
        return;
    m_bBuilt = true;
    m_qwTotal = m_pFile->Count(m_cbRecord);
    m_qwIndexedEnd = m_qwTotal;
    const bool keepFirst = m_keep == Keep::First;
    RecordCursor cursor(*m_pFile, m_cbRecord);
    while (const BYTE* p = cursor.Next()) {
        const DWORD dwKey = LeDword(p);
        if (!Wanted(dwKey))
            continue;
        m_entries.emplace_back(dwKey, cursor.Index());
        if (m_entries.size() < m_cMaxEntries)
            continue;
        if (keepFirst) {
            Compact(m_entries, true);
            // Going on only when over half the room was freed keeps a nearly full list from being
            // sorted again for almost every record.
            if (m_entries.size() < m_cMaxEntries / 2)
                continue;
        }
        // Full: the rest of the file is searched when asked for.
        m_qwIndexedEnd = cursor.Index() + 1;
        break;
    }
    Compact(m_entries, keepFirst);
    m_entries.shrink_to_fit();
}
