// Tour log, zones, slot mapping, GSM status log and radio log reports.
#include "csvhelpers.h"
#include "dastypes.h"
#include "logreport.h"
#include "reports.h"
#include "tablefmt.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The line of tour log entry dwI. Runs on several threads at once.
void WriteTourLine(const BYTE* pRec, DWORD dwI, OutFile* pCSVFile)
{
    const TOURLOGENTRY e = TOURLOGENTRY::Decode(pRec);
    PutDecField<4>(pCSVFile, static_cast<LONG>(dwI));
    pCSVFile->Put(';');
    PutDecField<11>(pCSVFile, e.m_ulId);
    pCSVFile->Put(';');
    PutDecField<12>(pCSVFile, e.m_ulParentId);
    pCSVFile->Put(';');
    switch (e.m_ulAction) {
    case TOURLOGENTRY::TOUR_START:
        pCSVFile->Str("tour start;");
        break;
    case TOURLOGENTRY::TOUR_STOP:
        pCSVFile->Str("tour stop;");
        break;
    case TOURLOGENTRY::ADD_ZONE:
        pCSVFile->Str("add zone;");
        break;
    case TOURLOGENTRY::REMOVE_ZONE:
        pCSVFile->Str("remove zone;");
        break;
    case TOURLOGENTRY::APPLY_TOURCARD:
        pCSVFile->Str("apply a tour card;");
        break;
    default:
        pCSVFile->Put(';');
        break;
    }
    if (e.m_ulParam == UNDEF_ID) {
        pCSVFile->Str("---;");
    } else {
        PutDecField<10>(pCSVFile, e.m_ulParam);
        pCSVFile->Put(';');
    }
    PutTimeOrRaw(pCSVFile, e.m_ulTime);
    pCSVFile->Put('\n');
}

} // namespace

void DumpTourLog(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    WriteLogReport(pBINFile, pCSVFile,
                   ";Tourlog ID;Parent Tourlog ID;Action;Parameter;Time Stamp\n",
                   TOURLOGENTRY::SIZE, WriteTourLine);
}

namespace {

// Which physical slots feed a logical slot, in the order of the slot mapping.
// A mapping of ordinary size is indexed once per report; a huge one is
// scanned for every look-up instead, so that memory stays bounded.
class SlotFeeds
{
  public:
    explicit SlotFeeds(const ExportFile& mapping) : m_mapping(mapping)
    {
        const std::uint64_t qwCount = mapping.Count(SLOTMAPPING_SIZE);
        if (qwCount > kMaxIndexed)
            return;
        m_index.reserve(static_cast<std::size_t>(qwCount));
        RecordCursor cursor(mapping, SLOTMAPPING_SIZE);
        while (const BYTE* p = cursor.Next())
            m_index.emplace_back(LeDword(p), cursor.Index());
        // Stable, so the physical slots of one logical slot stay in order.
        std::stable_sort(m_index.begin(), m_index.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
        m_bIndexed = true;
    }

    // Calls fn(dwK) for every physical slot index dwK mapped to dwLogSlotID,
    // in ascending order.
    template <typename Fn> void ForEach(DWORD dwLogSlotID, Fn&& fn) const
    {
        if (m_bIndexed) {
            auto it = std::lower_bound(m_index.begin(), m_index.end(), dwLogSlotID,
                                       [](const Entry& e, DWORD dwId) { return e.first < dwId; });
            for (; it != m_index.end() && it->first == dwLogSlotID; ++it)
                fn(it->second);
            return;
        }
        RecordCursor cursor(m_mapping, SLOTMAPPING_SIZE);
        while (const BYTE* p = cursor.Next())
            if (LeDword(p) == dwLogSlotID)
                fn(cursor.Index());
    }

  private:
    using Entry = std::pair<DWORD, std::uint64_t>;
    static constexpr std::uint64_t kMaxIndexed = 1u << 20;
    const ExportFile& m_mapping;
    std::vector<Entry> m_index;
    bool m_bIndexed = false;
};

void PutZoneSlots(const TZONE& zone, const SlotFeeds& feeds, const ExportFile& physSlots,
                  OutFile* pOut)
{
    for (std::size_t dwY = 0; dwY < TZONE::NUM_SLOTS; ++dwY) {
        const DWORD dwLogSlotID = zone.dwLogSlotIDs[dwY];
        if (dwLogSlotID == UNDEF_ID)
            continue;
        bool bFound = false;
        feeds.ForEach(dwLogSlotID, [&](std::uint64_t dwK) {
            BYTE rec[PHYSICALSLOTINFO::SIZE];
            // A physical slot that the file does not hold whole is no match.
            if (!physSlots.Record(dwK, PHYSICALSLOTINFO::SIZE, rec))
                return;
            const PHYSICALSLOTINFO psi = PHYSICALSLOTINFO::Decode(rec);
            PutLong(pOut, static_cast<LONG>(psi.Src.dwLoggerSN));
            pOut->Put(';');
            PutLong(pOut, static_cast<LONG>(psi.Src.dwChannelIndex));
            pOut->Put(';');
            PutLong(pOut, static_cast<LONG>(dwLogSlotID));
            pOut->Put(';');
            PutLong(pOut, static_cast<LONG>(dwY));
            Enter(pOut);
            Tab(pOut, 4);
            bFound = true;
        });
        if (!bFound) {
            pOut->Str(";;disconnect");
            Enter(pOut);
            Tab(pOut, 4);
        }
    }
}

} // namespace

void DumpZones(const ExportFile* pBINFile, OutFile* pCSVFile, const ExportFile* pPhysSlotInfo,
               const ExportFile* pSlotMapping)
{
    if (pBINFile == nullptr || pCSVFile == nullptr)
        return;
    pCSVFile->Str(";Zone ID ;Name;Zone Flags;Probe;Channel;LogSlotID;LogSlotPos\n");
    const ExportFile* pPhys = pPhysSlotInfo;
    const ExportFile* pMapping = pSlotMapping;
    std::unique_ptr<SlotFeeds> pFeeds;
    if (pPhys != nullptr && pMapping != nullptr)
        pFeeds = std::make_unique<SlotFeeds>(*pMapping);

    RecordCursor cursor(*pBINFile, TZONE::SIZE);
    DWORD dwI = 0;
    while (const BYTE* pRec = cursor.Next()) {
        const TZONE zone = TZONE::Decode(pRec);
        if (zone.dwZoneID == UNDEF_ID)
            continue;
        PutDecRight(pCSVFile, static_cast<LONG>(dwI), 4);
        pCSVFile->Str(" ; ");
        PutDecRight(pCSVFile, static_cast<LONG>(zone.dwZoneID), 8);
        pCSVFile->Str(" ; ");
        PutStoredName(zone.eszName.data(), TZONE::NAME_LEN, TZONE::NAME_LEN, pCSVFile);
        pCSVFile->Str(" ;");
        if (zone.dwZoneFlags & TZONE::FLAG_STATIONARY)
            pCSVFile->Str("stationary ");
        if (zone.dwZoneFlags & TZONE::FLAG_TRANSPORT)
            pCSVFile->Str("transport ");
        if (zone.dwZoneFlags & TZONE::FLAG_SHOOTENDOWN)
            pCSVFile->Str("shootendown ");
        pCSVFile->Put('(');
        PutLong(pCSVFile, static_cast<LONG>(zone.dwZoneFlags));
        pCSVFile->Str(");");
        if (pFeeds)
            PutZoneSlots(zone, *pFeeds, *pPhys, pCSVFile);
        Enter(pCSVFile);
        ++dwI;
    }
}

void DumpSlotMapping(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    if (pBINFile == nullptr || pCSVFile == nullptr)
        return;
    ConsolePutStr("\nPhysical Slot ID;Logical Slot ID", pCSVFile);
    RecordCursor cursor(*pBINFile, SLOTMAPPING_SIZE);
    DWORD dwSlot = 0;
    while (const BYTE* pRec = cursor.Next()) {
        const DWORD dwLS = LeDword(pRec);
        ConsolePrintDWordDec(dwSlot, 10, FALSE, pCSVFile);
        pCSVFile->Put(';');
        if (dwLS == UNDEF_ID)
            pCSVFile->Str("unassigned");
        else
            ConsolePrintDWordDec(dwLS, 10, FALSE, pCSVFile);
        pCSVFile->Put('\n');
        ++dwSlot;
    }
}

void DumpGsmStatus(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    WriteLogReport(
        pBINFile, pCSVFile,
        "Timestamp;Time;Serialnumber;Action;Min RSSI;Max RSSI;Mean RSSI;ConnLost Count\n",
        DASGSMSTATLOGENTRY::SIZE, [](const BYTE* pRec, DWORD, OutFile* pOut) {
            const DASGSMSTATLOGENTRY e = DASGSMSTATLOGENTRY::Decode(pRec);
            PutDecField<10>(pOut, e.dwTimestamp);
            pOut->Put(';');
            PutTimeOrRaw(pOut, e.dwTimestamp);
            const DWORD dwValues[] = {e.dwSourceSN,         e.dwAction,
                                      e.GsmStat.dwMinRSSI,  e.GsmStat.dwMaxRSSI,
                                      e.GsmStat.dwMeanRSSI, e.GsmStat.dwConnLostCount};
            for (DWORD dw : dwValues) {
                pOut->Put(';');
                PutDecField<10>(pOut, dw);
            }
            pOut->Put('\n');
        });
}

void DumpRadioLog(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    WriteLogReport(pBINFile, pCSVFile, ";Time Stamp;Time;Source SN;RSSI\n", DASRADIOLOGENTRY::SIZE,
                   [](const BYTE* pRec, DWORD dwI, OutFile* pOut) {
                       const DASRADIOLOGENTRY e = DASRADIOLOGENTRY::Decode(pRec);
                       PutDecField<5>(pOut, static_cast<LONG>(dwI));
                       pOut->Put(';');
                       PutDecField<11>(pOut, static_cast<LONG>(e.dwTimestamp));
                       pOut->Put(';');
                       PutTimeOrRaw(pOut, e.dwTimestamp);
                       pOut->Put(';');
                       PutDecField<11>(pOut, e.dwSourceSN);
                       pOut->Put(';');
                       PutDecField<5>(pOut, e.dwRSSI);
                       pOut->Put('\n');
                   });
}
