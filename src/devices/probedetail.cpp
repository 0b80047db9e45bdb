// The probe part of a component row: channels found through the slot
// tables, the time stamp of the newest value and the cycle settings read
// from the probe's configuration block; and the names of logical slots.
#include "devreports.h"

#include "csvhelpers.h"
#include "devinternal.h"
#include "eedefint.h"
#include "runstate.h"

#include <algorithm>
#include <array>
#include <cstring>

KeyIndex::KeyIndex(const ExportFile* pFile, std::size_t cbRecord, Keep keep,
                   const std::vector<DWORD>* pWanted, std::size_t cMaxEntries)
    : m_pFile(pFile), m_cbRecord(cbRecord), m_keep(keep), m_pWanted(pWanted),
      m_cMaxEntries(cMaxEntries < 2 ? 2 : cMaxEntries)
{
}

bool KeyIndex::Wanted(DWORD dwKey) const
{
    return m_pWanted == nullptr || std::binary_search(m_pWanted->begin(), m_pWanted->end(), dwKey);
}

namespace {

// Sorts by key and record index; with keepFirst only the first record of
// each key stays.
void Compact(std::vector<std::pair<DWORD, std::uint64_t>>& v, bool keepFirst)
{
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

ProbeTables::ProbeTables(const RunState& run, const std::vector<DWORD>* pWantedSNs)
    : m_run(run), m_physSlots(run.pfPhysSlotInfo.get(), PHYSICALSLOTINFO::SIZE, KeyIndex::Keep::All,
                              pWantedSNs),
      m_nodeImages(run.pfGetNodes.get(), DASNODEGET::SIZE, KeyIndex::Keep::All, pWantedSNs),
      m_logSlots2(run.pfLogSlotInfo.get(), LOGICALSLOTINFO2::SIZE, KeyIndex::Keep::First)
{
}

DWORD ProbeTables::SlotMapping(std::uint64_t qwPhysIndex) const
{
    BYTE raw[SLOTMAPPING_SIZE];
    if (!m_run.pfSlotMapping || !m_run.pfSlotMapping->Record(qwPhysIndex, SLOTMAPPING_SIZE, raw))
        return UNDEF_ID;
    return LeDword(raw);
}

void ProbeTables::ChannelName(DWORD dwLogicalSlotID, char* szSlotName)
{
    constexpr std::size_t kNameUnits = 21;
    constexpr std::size_t kLimit = SLOTNAME_SIZE - 1;
    szSlotName[0] = '\0';
    if (m_run.byBaseVersion == 2) {
        m_logSlots2.ForEach(dwLogicalSlotID, [&](std::uint64_t, const BYTE* p) {
            StoredNameToText(p + LOGICALSLOTINFO2::OFS_lsi + LOGICALSLOTINFO::OFS_eszSlotName,
                             kNameUnits, kLimit, szSlotName);
            return false;
        });
    } else if (m_run.pfLogSlotInfo) {
        // Without IDs the logical slot ID is the record index.
        std::array<BYTE, LOGICALSLOTINFO::SIZE> rec;
        if (m_run.pfLogSlotInfo->Record(dwLogicalSlotID, rec.size(), rec.data()))
            StoredNameToText(rec.data() + LOGICALSLOTINFO::OFS_eszSlotName, kNameUnits, kLimit,
                             szSlotName);
    }
    szSlotName[kLimit] = '\0';
}

void GetChannelName(const RunState& run, DWORD dwLogicalSlotID, char* szSlotName)
{
    if (szSlotName == nullptr)
        return;
    ProbeTables tables(run);
    tables.ChannelName(dwLogicalSlotID, szSlotName);
}

namespace {

// "<n> sec (<m> min,<s> sec);". Minutes and seconds pass through a float on
// their way, as the device software computes them.
void PutCycle(OutFile* pFile, DWORD dwSeconds)
{
    const int iMin = static_cast<int>(static_cast<float>(dwSeconds / 60u));
    const int iSec = static_cast<int>(static_cast<float>(dwSeconds % 60u));
    pFile->Printf("%ld sec (%i min,%i sec);", static_cast<long>(static_cast<LONG>(dwSeconds)), iMin,
                  iSec);
}

} // namespace

void PrintProbeDetail(OutFile* pProbFile, const DASNODESTATUS& status, ProbeTables& tables)
{
    const DWORD dwSN = status.Node.dwNodeSN;
    DWORD dwChannels = 0;
    DWORD dwTimestamp = 0;
    char szSlotName[SLOTNAME_SIZE];

    tables.PhysSlots().ForEach(dwSN, [&](std::uint64_t qwIndex, const BYTE* p) {
        tables.Run().Console().Printf("PrintProbeDetail:SN %lu Physslotindex %llu\n",
                                      static_cast<unsigned long>(dwSN),
                                      static_cast<unsigned long long>(qwIndex));
        const DWORD dwLogical = tables.SlotMapping(qwIndex);
        if (dwLogical == UNDEF_ID)
            return true;
        const PHYSICALSLOTINFO slot = PHYSICALSLOTINFO::Decode(p);
        tables.ChannelName(dwLogical, szSlotName);
        pProbFile->Str(szSlotName);
        pProbFile->Put(';');
        ConsolePrintFloat(slot.NewestVal.fValue, slot.byExp, 3, pProbFile);
        pProbFile->Str(DefUnitText(slot.wUnit));
        pProbFile->Put(';');
        ++dwChannels;
        dwTimestamp = slot.NewestVal.dwTimestamp;
        return true;
    });

    if (dwChannels < 4)
        Tab(pProbFile, static_cast<int>((4 - dwChannels) * 2));

    if (const char* szTime = CalcTimeString(dwTimestamp))
        pProbFile->Printf("%s;", szTime);
    else
        pProbFile->Printf("Falscher Wert:%ld;", static_cast<long>(static_cast<LONG>(dwTimestamp)));

    // The record starts zeroed; a failed read leaves it so.
    std::array<BYTE, sizeof(eedef::TMEASSET)> raw{};
    tables.NodeImages().ForEach(dwSN, [&](std::uint64_t, const BYTE* p) {
        std::array<BYTE, CONF_BLOCK_SIZE> conf;
        std::memcpy(conf.data(), p + DASNODEGET::OFS_byConf, conf.size());
        ReadIdFromConfBlock(tables.Run(), conf.data(), dwSN, false, EEPMEASSETID, raw.data(),
                            static_cast<WORD>(raw.size()), GetIdName(EEPMEASSETID));
        return false; // only the first record of the probe
    });
    const auto measSet = DAS_ExpandStored<eedef::TMEASSET>(EEPMEASSETID, raw.data());
    PutCycle(pProbFile, measSet.dwComTimeSlice);
    PutCycle(pProbFile, measSet.dwMeasLogTimeSlice);

    pProbFile->Printf("%u;", static_cast<unsigned>(status.Node.byCurrentDirtyCounter));
    Enter(pProbFile);
}

void PrintProbeDetail(const RunState& run, OutFile* pProbFile, const DASNODESTATUS* pDasNodeStatus)
{
    if (pProbFile == nullptr || pDasNodeStatus == nullptr)
        return;
    const std::vector<DWORD> wanted{pDasNodeStatus->Node.dwNodeSN};
    ProbeTables tables(run, &wanted);
    PrintProbeDetail(pProbFile, *pDasNodeStatus, tables);
}
