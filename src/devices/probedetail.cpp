// The probe part of a component row: channels found through the slot
// tables, the time stamp of the newest value and the cycle settings read
// from the probe's configuration block; and the names of logical slots.
#include "devreports.h"

#include "csvhelpers.h"
#include "datetext.h"
#include "devinternal.h"
#include "eedefint.h"
#include "runstate.h"

#include <algorithm>
#include <array>
#include <cstring>

// The wanted list filters only the two tables keyed by probe; logical slots are keyed by slot ID
// and need one record per ID. The indexes keep the list's pointer, so the list must be sorted and
// outlive them.
ProbeTables::ProbeTables(const RunState& run, const std::vector<DWORD>* pWantedSNs)
    : m_run(run), m_physSlots(run.pfPhysSlotInfo.get(), PHYSICALSLOTINFO::SIZE, KeyIndex::Keep::All,
                              pWantedSNs),
      m_nodeImages(run.pfGetNodes.get(), DASNODEGET::SIZE, KeyIndex::Keep::All, pWantedSNs),
      m_logSlots2(run.pfLogSlotInfo.get(), LOGICALSLOTINFO2::SIZE, KeyIndex::Keep::First)
{
}

// The mapping has no key of its own: its record n belongs to physical slot record n. A missing
// file or a failed read gives UNDEF_ID, which callers treat as an unused slot.
DWORD ProbeTables::SlotMapping(std::uint64_t qwPhysIndex) const
{
    BYTE raw[SLOTMAPPING_SIZE];
    if (!m_run.pfSlotMapping || !m_run.pfSlotMapping->Record(qwPhysIndex, SLOTMAPPING_SIZE, raw))
        return UNDEF_ID;
    return LeDword(raw);
}

// szSlotName must have room for SLOTNAME_SIZE bytes. It is cleared first, so an unknown slot gives
// an empty name and not the one left from an earlier call.
void ProbeTables::ChannelName(DWORD dwLogicalSlotID, char* szSlotName)
{
    constexpr std::size_t kNameUnits = 21;
    constexpr std::size_t kLimit = SLOTNAME_SIZE - 1;
    szSlotName[0] = '\0';
    // Version 2 records carry their slot ID and are found through the index; in other versions the
    // ID is itself the position in the file.
    if (m_run.byBaseVersion == 2) {
        m_logSlots2.ForEach(dwLogicalSlotID, [&](std::uint64_t, const BYTE* p) {
            StoredNameToText(p + kvrec::Offset<&LOGICALSLOTINFO2::lsi> +
                                 kvrec::Offset<&LOGICALSLOTINFO::eszSlotName>,
                             kNameUnits, kLimit, szSlotName);
            return false;
        });
    } else if (m_run.pfLogSlotInfo) {
        // Without IDs the logical slot ID is the record index.
        std::array<BYTE, LOGICALSLOTINFO::SIZE> rec;
        if (m_run.pfLogSlotInfo->Record(dwLogicalSlotID, rec.size(), rec.data()))
            StoredNameToText(rec.data() + kvrec::Offset<&LOGICALSLOTINFO::eszSlotName>, kNameUnits,
                             kLimit, szSlotName);
    }
    // Ends the text at the last byte of the buffer, whatever length the conversion wrote.
    szSlotName[kLimit] = '\0';
}

void GetChannelName(const RunState& run, DWORD dwLogicalSlotID, char* szSlotName)
{
    if (szSlotName == nullptr)
        return;
    // These tables last for this one call; a caller that needs many names should keep one
    // ProbeTables and ask it directly.
    ProbeTables tables(run);
    tables.ChannelName(dwLogicalSlotID, szSlotName);
}

namespace {

// "<n> sec (<m> min,<s> sec);". Minutes and seconds pass through a float on
// their way, as the device software computes them.
void PutCycle(OutFile* pFile, DWORD dwSeconds)
{
    // For example, 3725 seconds give "3725 sec (62 min,5 sec);". A float holds whole numbers
    // exactly up to 2^24, so only minute counts above 16,777,216 can be rounded.
    const int iMin = static_cast<int>(static_cast<float>(dwSeconds / 60u));
    const int iSec = static_cast<int>(static_cast<float>(dwSeconds % 60u));
    pFile->Printf("%ld sec (%i min,%i sec);", static_cast<long>(static_cast<LONG>(dwSeconds)), iMin,
                  iSec);
}

} // namespace

// Writes one row in fixed column order: channels, time stamp, two cycles, dirty counter. The
// tables are passed in so that a caller can use the same ones for many probes.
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
        // A slot without a mapping is passed over before anything is written, so it takes no
        // columns and affects neither the channel count nor the time stamp.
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
        // Overwritten by each mapped slot, so the row shows the stamp of the last one visited;
        // without channels it stays 0.
        dwTimestamp = slot.NewestVal.dwTimestamp;
        return true;
    });

    // Each channel fills two columns, name and value with unit, and the row reserves room for
    // four. One channel therefore leaves (4 - 1) * 2 = 6 columns to skip. The test also keeps the
    // unsigned subtraction from wrapping when there are more than four.
    if (dwChannels < 4)
        Tab(pProbFile, static_cast<int>((4 - dwChannels) * 2));

    // A stamp that can't be turned into text is printed as its raw number, so the column is still
    // filled.
    if (const char* szTime = CalcTimeString(dwTimestamp))
        pProbFile->Printf("%s;", szTime);
    else
        pProbFile->Printf("Falscher Wert:%ld;", static_cast<long>(static_cast<LONG>(dwTimestamp)));

    // The record starts zeroed; a failed read leaves it so.
    std::array<BYTE, sizeof(eedef::TMEASSET)> raw{};
    tables.NodeImages().ForEach(dwSN, [&](std::uint64_t, const BYTE* p) {
        std::array<BYTE, CONF_BLOCK_SIZE> conf;
        std::memcpy(conf.data(), p + kvrec::Offset<&DASNODEGET::byConf>, conf.size());
        ReadIdFromConfBlock(tables.Run(), conf.data(), dwSN, false, EEPMEASSETID, raw.data(),
                            static_cast<WORD>(raw.size()), GetIdName(EEPMEASSETID));
        return false; // only the first record of the probe
    });
    // The stored bytes are expanded into the structure before its fields are read, not cast to it.
    const auto measSet = DAS_ExpandStored<eedef::TMEASSET>(EEPMEASSETID, raw.data());
    PutCycle(pProbFile, measSet.dwComTimeSlice);
    PutCycle(pProbFile, measSet.dwMeasLogTimeSlice);

    pProbFile->Printf("%u;", static_cast<unsigned>(status.Node.byCurrentDirtyCounter));
    Enter(pProbFile);
}

void PrintProbeDetail(const RunState& run, OutFile* pProbFile, const DASNODESTATUS* pDasNodeStatus)
{
    // Without an output file or a status nothing is written.
    if (pProbFile == nullptr || pDasNodeStatus == nullptr)
        return;
    // A single entry meets the sort order the index needs. The list is declared before the tables,
    // so it is destroyed after them.
    const std::vector<DWORD> wanted{pDasNodeStatus->Node.dwNodeSN};
    ProbeTables tables(run, &wanted);
    PrintProbeDetail(pProbFile, *pDasNodeStatus, tables);
}
