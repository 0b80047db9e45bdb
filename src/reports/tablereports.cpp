// Tour log, zones, slot mapping, GSM status log and radio log reports.
#include "csvhelpers.h"
#include "dastypes.h"
#include "loglines.h"
#include "logreport.h"
#include "reports.h"
#include "tablefmt.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Room for a tour log line: five numbers or texts no longer than a number,
// the date text and separators.
constexpr std::size_t kTourLineRoom = 5 * kNumberRoom + 24 + 8;
// The same bound has to hold after a stamp without the usual text, because TimeOrRawTo then
// continues the line in new room of kLineRoom.
static_assert(kTourLineRoom <= kLineRoom);

} // namespace

// Writes one tour log record as a line of record number, ID, parent ID, action, parameter and
// time. The numbers and texts go through d without any bounds check, so a longer action text or
// another column must still fit in kTourLineRoom.
void WriteTourLine(const BYTE* pRec, DWORD dwI, OutFile* pCSVFile)
{
    const TOURLOGENTRY e = TOURLOGENTRY::Decode(pRec);
    char* pLine = pCSVFile->Reserve(kTourLineRoom);
    char* d = FieldTo<4>(pLine, static_cast<LONG>(dwI));
    *d++ = ';';
    d = FieldTo<11>(d, e.m_ulId);
    *d++ = ';';
    d = FieldTo<12>(d, e.m_ulParentId);
    *d++ = ';';
    switch (e.m_ulAction) {
    case TOURLOGENTRY::TOUR_START:
        d = TextTo(d, "tour start;");
        break;
    case TOURLOGENTRY::TOUR_STOP:
        d = TextTo(d, "tour stop;");
        break;
    case TOURLOGENTRY::ADD_ZONE:
        d = TextTo(d, "add zone;");
        break;
    case TOURLOGENTRY::REMOVE_ZONE:
        d = TextTo(d, "remove zone;");
        break;
    case TOURLOGENTRY::APPLY_TOURCARD:
        d = TextTo(d, "apply a tour card;");
        break;
    // The action texts bring their own semicolon. An action without a text writes the semicolon
    // alone, so its column stays empty and the later columns keep their places.
    default:
        *d++ = ';';
        break;
    }
    if (e.m_ulParam == UNDEF_ID) {
        d = TextTo(d, "---;");
    } else {
        d = FieldTo<10>(d, e.m_ulParam);
        *d++ = ';';
    }
    // pLine is passed by reference: for an odd stamp the line so far is already committed and
    // pLine points to new room. The length d - pLine below therefore counts just the part not yet
    // committed.
    d = TimeOrRawTo(pCSVFile, pLine, d, e.m_ulTime);
    *d++ = '\n';
    pCSVFile->Commit(static_cast<std::size_t>(d - pLine));
}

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
    // Builds pairs of logical slot and record number, sorted by logical slot. If records 4, 5 and
    // 6 hold the logical slots 7, 3 and 7, the index reads (3,5), (7,4), (7,6), and a look-up of 7
    // yields 4, then 6. The mapping is kept by reference and must outlive this object.
    explicit SlotFeeds(const ExportFile& mapping) : m_mapping(mapping)
    {
        const std::uint64_t qwCount = mapping.Count(SLOTMAPPING_SIZE);
        // Leaves m_bIndexed false, which sends ForEach to the file scan.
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
        // The binary search lands on the first pair of the logical slot, and the loop runs to the
        // end of its equal neighbours. A slot that nothing feeds makes no call.
        if (m_bIndexed) {
            auto it = std::lower_bound(m_index.begin(), m_index.end(), dwLogSlotID,
                                       [](const Entry& e, DWORD dwId) { return e.first < dwId; });
            for (; it != m_index.end() && it->first == dwLogSlotID; ++it)
                fn(it->second);
            return;
        }
        // Reads the whole mapping once per look-up; file order already gives ascending record
        // numbers, so both ways call fn in the same order.
        RecordCursor cursor(m_mapping, SLOTMAPPING_SIZE);
        while (const BYTE* p = cursor.Next())
            if (LeDword(p) == dwLogSlotID)
                fn(cursor.Index());
    }

  private:
    using Entry = std::pair<DWORD, std::uint64_t>;
    // Counted in records: 1,048,576 pairs, about 16 MiB where a pair takes 16 bytes.
    static constexpr std::uint64_t kMaxIndexed = 1u << 20;
    const ExportFile& m_mapping;
    std::vector<Entry> m_index;
    bool m_bIndexed = false;
};

// Writes an entry of probe, channel, logical slot and position for each physical slot that feeds
// one of the zone's slots. Several feeds of one logical slot give several entries with the same
// position dwY. Each entry ends with Enter and Tab, which set up the place for the next one, so
// they also follow the last entry before DumpZones ends the zone.
void PutZoneSlots(const TZONE& zone, const SlotFeeds& feeds, const ExportFile& physSlots,
                  OutFile* pOut)
{
    for (std::size_t dwY = 0; dwY < TZONE::NUM_SLOTS; ++dwY) {
        const DWORD dwLogSlotID = zone.dwLogSlotIDs[dwY];
        if (dwLogSlotID == UNDEF_ID)
            continue;
        // Set only once an entry is written, so a slot counts as disconnected both when no mapping
        // record names it and when none of its physical slots can be read whole.
        bool bFound = false;
        feeds.ForEach(dwLogSlotID, [&](std::uint64_t dwK) {
            BYTE rec[PHYSICALSLOTINFO::SIZE];
            // A physical slot that the file does not hold whole is no match.
            if (!physSlots.Record(dwK, PHYSICALSLOTINFO::SIZE, rec))
                return;
            const PHYSICALSLOTINFO psi = PHYSICALSLOTINFO::Decode(rec);
            PutField(pOut, static_cast<LONG>(psi.Src.dwLoggerSN), 0);
            pOut->Put(';');
            PutField(pOut, static_cast<LONG>(psi.Src.dwChannelIndex), 0);
            pOut->Put(';');
            PutField(pOut, static_cast<LONG>(dwLogSlotID), 0);
            pOut->Put(';');
            PutField(pOut, static_cast<LONG>(dwY), 0);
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

// Writes one numbered block per zone in use. Either slot file may be null; the zones are then
// listed without their slots.
void DumpZones(const ExportFile* pBINFile, OutFile* pCSVFile, const ExportFile* pPhysSlotInfo,
               const ExportFile* pSlotMapping)
{
    if (pBINFile == nullptr || pCSVFile == nullptr)
        return;
    pCSVFile->Str(";Zone ID ;Name;Zone Flags;Probe;Channel;LogSlotID;LogSlotPos\n");
    const ExportFile* pPhys = pPhysSlotInfo;
    const ExportFile* pMapping = pSlotMapping;
    std::unique_ptr<SlotFeeds> pFeeds;
    // Made once before the loop, so that all zones share one index instead of reading the mapping
    // anew for each.
    if (pPhys != nullptr && pMapping != nullptr)
        pFeeds = std::make_unique<SlotFeeds>(*pMapping);

    RecordCursor cursor(*pBINFile, TZONE::SIZE);
    DWORD dwI = 0;
    while (const BYTE* pRec = cursor.Next()) {
        const TZONE zone = TZONE::Decode(pRec);
        // Unused records are passed over before dwI is raised, so the numbers printed have no gaps
        // and can differ from the record's position in the file.
        if (zone.dwZoneID == UNDEF_ID)
            continue;
        PutField(pCSVFile, static_cast<LONG>(dwI), 4);
        pCSVFile->Str(" ; ");
        PutField(pCSVFile, static_cast<LONG>(zone.dwZoneID), 8);
        pCSVFile->Str(" ; ");
        PutStoredName(zone.eszName.data(), TZONE::NAME_LEN, TZONE::NAME_LEN, pCSVFile);
        pCSVFile->Str(" ;");
        // The flags are tested one by one since a zone may carry several. The raw value in
        // parentheses always follows, so bits without a text here still show.
        if (zone.dwZoneFlags & TZONE::FLAG_STATIONARY)
            pCSVFile->Str("stationary ");
        if (zone.dwZoneFlags & TZONE::FLAG_TRANSPORT)
            pCSVFile->Str("transport ");
        if (zone.dwZoneFlags & TZONE::FLAG_SHOOTENDOWN)
            pCSVFile->Str("shootendown ");
        pCSVFile->Put('(');
        PutField(pCSVFile, static_cast<LONG>(zone.dwZoneFlags), 0);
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
    // The physical slot ID is not stored in the record but is its position in the file, so
    // unassigned slots must be counted too.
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

// The record number is left out, as this report has no number column. The stamp appears twice,
// first as the plain number and then as date text.
void WriteGsmStatusLine(const BYTE* pRec, DWORD, OutFile* pOut)
{
    // Seven numbers, the date text and separators, written in place.
    constexpr std::size_t kRoom = 7 * kNumberRoom + 24 + 8;
    static_assert(kRoom <= kLineRoom);
    const DASGSMSTATLOGENTRY e = DASGSMSTATLOGENTRY::Decode(pRec);
    char* pLine = pOut->Reserve(kRoom);
    char* d = FieldTo<10>(pLine, e.dwTimestamp);
    *d++ = ';';
    d = TimeOrRawTo(pOut, pLine, d, e.dwTimestamp);
    // The order here is the column order of the heading in DumpGsmStatus; change both together.
    const DWORD dwValues[] = {e.dwSourceSN,        e.dwAction,           e.GsmStat.dwMinRSSI,
                              e.GsmStat.dwMaxRSSI, e.GsmStat.dwMeanRSSI, e.GsmStat.dwConnLostCount};
    // Each value brings the semicolon before it, because the date text ends without one.
    for (DWORD dw : dwValues) {
        *d++ = ';';
        d = FieldTo<10>(d, dw);
    }
    *d++ = '\n';
    pOut->Commit(static_cast<std::size_t>(d - pLine));
}

void DumpGsmStatus(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    WriteLogReport(
        pBINFile, pCSVFile,
        "Timestamp;Time;Serialnumber;Action;Min RSSI;Max RSSI;Mean RSSI;ConnLost Count\n",
        DASGSMSTATLOGENTRY::SIZE, WriteGsmStatusLine);
}

void WriteRadioLine(const BYTE* pRec, DWORD dwI, OutFile* pOut)
{
    // Four numbers, the date text and separators, in place.
    constexpr std::size_t kRoom = 4 * kNumberRoom + 24 + 8;
    static_assert(kRoom <= kLineRoom);
    const DASRADIOLOGENTRY e = DASRADIOLOGENTRY::Decode(pRec);
    char* pLine = pOut->Reserve(kRoom);
    char* d = FieldTo<5>(pLine, static_cast<LONG>(dwI));
    *d++ = ';';
    // Written as signed, unlike the stamp in the GSM report: 0xFFFFFFFF appears as -1.
    d = FieldTo<11>(d, static_cast<LONG>(e.dwTimestamp));
    *d++ = ';';
    d = TimeOrRawTo(pOut, pLine, d, e.dwTimestamp);
    *d++ = ';';
    d = FieldTo<11>(d, e.dwSourceSN);
    *d++ = ';';
    d = FieldTo<5>(d, e.dwRSSI);
    *d++ = '\n';
    pOut->Commit(static_cast<std::size_t>(d - pLine));
}

void DumpRadioLog(const ExportFile* pBINFile, OutFile* pCSVFile)
{
    // The heading starts with a semicolon because the record number in the first column has no
    // title.
    WriteLogReport(pBINFile, pCSVFile, ";Time Stamp;Time;Source SN;RSSI\n", DASRADIOLOGENTRY::SIZE,
                   WriteRadioLine);
}
