// Pieces shared by the device report modules: the one-ID read from a
// configuration block, a key index over export files, and the slot tables
// that the probe rows read.
#ifndef KV_DEVINTERNAL_H
#define KV_DEVINTERNAL_H

#include "dastypes.h"
#include "exportfile.h"
#include "outfile.h"
#include "runstate.h"
#include "ttypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Name under which configuration blocks are lent to the ID manager.
constexpr const char* RW_FILE_NAME = "RW_FILE";

// Reads wID out of the 512-byte configuration block pbyConf into pData
// (wSize bytes), in a storage session of its own (IdImageSession).
// A failing step writes its console line naming the call and dwSN;
// szReadWhat is the text after "from <SN>, " in the line of a failed read.
// The failure is also left in the run's input warnings, with its reason
// (bBase: the block is the base's own).
HRESULT ReadIdFromConfBlock(const RunState& run, BYTE* pbyConf, DWORD dwSN, bool bBase, WORD wID,
                            void* pData, WORD wSize, const char* szReadWhat);

// Index over the records of an export file by the DWORD at the start of each
// record (a node SN or a logical slot ID). Built on first use in one pass;
// memory stays bounded: past kMaxEntries entries the index covers only the
// records read so far and lookups scan the rest of the file.
class KeyIndex
{
  public:
    enum class Keep
    {
        All,  // every record of a key, in file order
        First // only the first record of each key
    };
    static constexpr std::size_t kMaxEntries = std::size_t{1} << 18;

    // pWanted: sorted keys to index (null: every key). Both the file and the
    // list must outlive the index. cMaxEntries bounds the entries held.
    KeyIndex(const ExportFile* pFile, std::size_t cbRecord, Keep keep,
             const std::vector<DWORD>* pWanted = nullptr, std::size_t cMaxEntries = kMaxEntries);

    // Calls fn(index, record bytes) for the records of dwKey in file order
    // (only the first with Keep::First) until fn returns false.
    template <class Fn> void ForEach(DWORD dwKey, Fn fn)
    {
        if (m_pFile == nullptr || m_cbRecord == 0)
            return;
        Build();
        if (!Wanted(dwKey)) {
            // Keys outside the wanted list were never indexed.
            ScanFrom(0, dwKey, fn);
            return;
        }
        std::vector<BYTE> rec(m_cbRecord);
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(),
                                   std::make_pair(dwKey, std::uint64_t{0}));
        for (; it != m_entries.end() && it->first == dwKey; ++it) {
            if (!m_pFile->Record(it->second, m_cbRecord, rec.data()))
                return;
            if (!fn(it->second, static_cast<const BYTE*>(rec.data())) || m_keep == Keep::First)
                return;
        }
        ScanFrom(m_qwIndexedEnd, dwKey, fn);
    }

  private:
    void Build();
    bool Wanted(DWORD dwKey) const;
    // The records of dwKey from record qwFirst on, read in blocks.
    template <class Fn> void ScanFrom(std::uint64_t qwFirst, DWORD dwKey, Fn fn);

    const ExportFile* m_pFile;
    std::size_t m_cbRecord;
    Keep m_keep;
    const std::vector<DWORD>* m_pWanted;
    std::size_t m_cMaxEntries;
    bool m_bBuilt = false;
    std::uint64_t m_qwIndexedEnd = 0;                       // records before this one are indexed
    std::uint64_t m_qwTotal = 0;                            // whole records in the file
    std::vector<std::pair<DWORD, std::uint64_t>> m_entries; // sorted by key, index
};

template <class Fn> void KeyIndex::ScanFrom(std::uint64_t qwFirst, DWORD dwKey, Fn fn)
{
    if (qwFirst >= m_qwTotal)
        return; // everything is indexed: no block to read
    constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
    const std::size_t nPerBlock = m_cbRecord >= kBlockBytes ? 1 : kBlockBytes / m_cbRecord;
    std::vector<BYTE> block(nPerBlock * m_cbRecord);
    for (std::uint64_t first = qwFirst; first < m_qwTotal; first += nPerBlock) {
        std::uint64_t n = m_qwTotal - first;
        if (n > nPerBlock)
            n = nPerBlock;
        if (!m_pFile->ReadAt(first * m_cbRecord, block.data(), n * m_cbRecord))
            return;
        for (std::uint64_t k = 0; k < n; ++k) {
            const BYTE* p = block.data() + k * m_cbRecord;
            if (LeDword(p) != dwKey)
                continue;
            if (!fn(first + k, p) || m_keep == Keep::First)
                return;
        }
    }
}

// The slot tables and node images that the probe rows of one run read,
// indexed once instead of being searched per probe.
class ProbeTables
{
  public:
    // pWantedSNs: sorted SNs of the nodes whose rows will be written (null:
    // every SN); it must outlive the tables.
    explicit ProbeTables(const RunState& run, const std::vector<DWORD>* pWantedSNs = nullptr);

    const RunState& Run() const { return m_run; }

    KeyIndex& PhysSlots() { return m_physSlots; }
    KeyIndex& NodeImages() { return m_nodeImages; }
    // Logical slot ID of a physical slot; UNDEF_ID when it cannot be read.
    DWORD SlotMapping(std::uint64_t qwPhysIndex) const;
    void ChannelName(DWORD dwLogicalSlotID, char* szSlotName);

  private:
    const RunState& m_run;
    KeyIndex m_physSlots;
    KeyIndex m_nodeImages;
    KeyIndex m_logSlots2;
};

void PrintProbeDetail(OutFile* pProbFile, const DASNODESTATUS& status, ProbeTables& tables);

#endif
