#include "overviewbuild.h"

#include "csvhelpers.h"
#include "dasalarmtypes.h"
#include "daslogtypes.h"
#include "dastypes.h"
#include "datetext.h"
#include "devinternal.h"
#include "devreports.h"
#include "exportfile.h"
#include "exportfiles.h"
#include "htmltext.h"
#include "idmgr.h"
#include "idsession.h"
#include "inspect.h"
#include "outfile.h"
#include "localtime.h"
#include "loglines.h"
#include "runinputs.h"
#include "runstate.h"
#include "tables.h"
#include "timeline.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

using namespace kv::overview;

// The page knows the node types by their stored codes: the two lists must
// stay one.
static_assert(kRouter == NODETYPE_RADIO_ROUTER);
static_assert(kRadioProbe == NODETYPE_RADIO_PROBE);
static_assert(kEthernetProbe == NODETYPE_ETHERNET_PROBE);
static_assert(kConverter == NODETYPE_CONVERTER);
static_assert(kExtender == NODETYPE_EXTENDER);
static_assert(kDrivercabUnit == NODETYPE_DRIVERCAB_UNIT);

namespace {

// Name under which a node's image is lent to the ID manager for its check.
constexpr const char* kCheckDiskName = "OV_FILE";

// Opens "<name>.bin" of the run's export, quietly (the run's own opens are
// the ones shown on the console).
std::unique_ptr<ExportFile> Open(const RunState& run, const char* szName)
{
    return run.Source().Open(szCreateBINFileName(szName));
}

// The file name of an output inside the output directory, as the page
// beside it links to it.
std::string LeafName(const std::string& sPath)
{
    const std::size_t nSlash = sPath.rfind('/');
    return nSlash == std::string::npos ? sPath : sPath.substr(nSlash + 1);
}

// The files of the run's output that were written, by path.
using CreatedSet = std::unordered_set<std::string>;

std::string Firmware(WORD wVersion)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "V %x.%2x", static_cast<unsigned>(wVersion >> 8),
                  static_cast<unsigned>(wVersion & 0xFF));
    return sz;
}

// Local day number of an export time stamp, from the very date text the
// reports write ("Wed Jan 02 02:03:55 1980"); none where they write none.
std::optional<std::int32_t> LocalDay(DWORD dwStamp)
{
    const std::string_view sv = TimeText(dwStamp);
    if (sv.size() < 24)
        return std::nullopt;
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::string_view svMonth = sv.substr(4, 3);
    unsigned nMonth = 0;
    for (unsigned m = 0; m < 12; ++m)
        if (svMonth == std::string_view(kMonths + 3 * m, 3))
            nMonth = m + 1;
    if (nMonth == 0)
        return std::nullopt;
    const unsigned nDay = static_cast<unsigned>((sv[8] - '0') * 10 + (sv[9] - '0'));
    int nYear = 0;
    for (std::size_t i = 20; i < sv.size() && sv[i] >= '0' && sv[i] <= '9'; ++i)
        nYear = nYear * 10 + (sv[i] - '0');
    return DayNumber(nYear, nMonth, nDay);
}

// Whether an image block opens as a store and every ID in it reads back with
// its CRC intact. The IDs are listed by a walk over the block's headers; the
// ID manager judges each of them.
ImageState CheckImage(const BYTE* pbyBlock, std::size_t cbBlock)
{
    std::vector<BYTE> mem(pbyBlock, pbyBlock + cbBlock);
    const IdImageSession session(kCheckDiskName, mem.data(), static_cast<DWORD>(cbBlock));
    const PIDFILE pFile = session.File();
    if (pFile == nullptr)
        return ImageState::Unreadable;
    if (session.OpenResult() != S_OK)
        return ImageState::Damaged;
    std::vector<BYTE> record(cbBlock);
    IDCHAINWALK walk;
    for (HRESULT hr = IDChainFirst(pFile, &walk); SUCCEEDED(hr); hr = IDChainNext(pFile, &walk)) {
        if (walk.tHeader.wId == IDMGR_ID_END)
            return ImageState::Ok;
        if (FAILED(IDReadDataBounded(pFile, walk.tHeader.wId, record.data(),
                                     static_cast<WORD>(record.size()), nullptr)))
            return ImageState::Damaged;
    }
    return ImageState::Damaged; // the chain runs off the block
}

struct Images
{
    std::string sInfo;
    std::string sConf;
    ImageState state = ImageState::Missing;
    std::vector<ImageBlockView> blocks; // for node pages
};

// One block as the inspector reads it, as texts for the node's page.
ImageBlockView InspectForPage(const char* szTitle, const std::string& sFile, const BYTE* pbyBlock,
                              std::size_t cbBlock)
{
    const kvinspect::BlockReport r = kvinspect::InspectBlock(szTitle, pbyBlock, cbBlock);
    ImageBlockView v;
    v.sTitle = szTitle;
    v.sFile = sFile;
    v.bDamaged = r.Damaged();
    if (!r.Valid())
        v.sStatus = r.hrOpen == S_FALSE ? "not valid (the ID manager refuses it)" : "not opened";
    else
        v.sStatus = r.Damaged() ? "damaged" : "valid";
    v.sSummary = std::to_string(r.ids.size()) + " IDs read, " + std::to_string(r.DamagedIds()) +
                 " damaged; the walk stopped at the " + kvinspect::StopName(r.stop) +
                 " at offset " + std::to_string(r.dwStopOffset) + ".";
    for (const kvinspect::IdEntry& e : r.ids) {
        ImageIdView id;
        char sz[64];
        std::snprintf(sz, sizeof sz, "ID %u (0x%04X)", static_cast<unsigned>(e.wId),
                      static_cast<unsigned>(e.wId));
        id.sHeader = sz;
        if (e.pszName != nullptr)
            id.sHeader += std::string(" ") + e.pszName;
        if (e.pszDescriptor != nullptr)
            id.sHeader += std::string(", ") + e.pszDescriptor;
        id.sHeader +=
            ", length " + std::to_string(e.wLength) + ", CRC " + (e.bCrcOk ? "ok" : "bad");
        id.sDamage = e.sDamage;
        if (e.bSecret) {
            id.fields.emplace_back("(calibration password)", "hidden");
        } else {
            for (const kvinspect::ReadableField& f : kvinspect::ReadableFields(e))
                id.fields.emplace_back(f.sName,
                                       f.sKind == "text" ? "\"" + f.sValue + "\"" : f.sValue);
        }
        v.ids.push_back(std::move(id));
    }
    return v;
}

// The first image record of every SN in getnodes.bin, checked, with the
// names of the files the run wrote for it.
std::unordered_map<DWORD, Images> ReadImages(const RunState& run, const CreatedSet& created,
                                             bool bInspect)
{
    const char* szBaseName = run.sBaseName.c_str();
    std::unordered_map<DWORD, Images> images;
    const std::unique_ptr<ExportFile> pFile = Open(run, "getnodes");
    if (!pFile)
        return images;
    RecordCursor cursor(*pFile, DASNODEGET::SIZE);
    while (const BYTE* p = cursor.Next()) {
        const DASNODE node = DASNODE::Decode(p + kvrec::Offset<&DASNODEGET::Node>);
        if (node.dwNodeSN == UNDEF_ID || images.count(node.dwNodeSN) != 0)
            continue;
        Images& img = images[node.dwNodeSN];
        char szTail[32];
        std::snprintf(szTail, sizeof szTail, "%08lu_ro.bin",
                      static_cast<unsigned long>(node.dwNodeSN));
        const std::string sInfo = szCreateOutFileName(szBaseName, szTail);
        std::snprintf(szTail, sizeof szTail, "%08lu_rw.bin",
                      static_cast<unsigned long>(node.dwNodeSN));
        const std::string sConf = szCreateOutFileName(szBaseName, szTail);
        if (created.count(sInfo) != 0)
            img.sInfo = LeafName(sInfo);
        if (created.count(sConf) != 0)
            img.sConf = LeafName(sConf);
        const ImageState info = CheckImage(p + kvrec::Offset<&DASNODEGET::byInfo>, INFO_BLOCK_SIZE);
        const ImageState conf = CheckImage(p + kvrec::Offset<&DASNODEGET::byConf>, CONF_BLOCK_SIZE);
        img.state = std::max(info, conf);
        if (bInspect) {
            img.blocks.push_back(InspectForPage("info block (ro)", img.sInfo,
                                                p + kvrec::Offset<&DASNODEGET::byInfo>,
                                                INFO_BLOCK_SIZE));
            img.blocks.push_back(InspectForPage("configuration block (rw)", img.sConf,
                                                p + kvrec::Offset<&DASNODEGET::byConf>,
                                                CONF_BLOCK_SIZE));
        }
    }
    return images;
}

void AddRow(OverviewNode& n, const char* szColumn, std::string sValue)
{
    n.reportRow.emplace_back(szColumn, std::move(sValue));
}

void ReadNodes(OverviewModel& model, const RunState& run, const CreatedSet& created)
{
    const std::unique_ptr<ExportFile> pFile = Open(run, "nodestatus");
    if (!pFile)
        return;
    std::unordered_map<DWORD, Images> images = ReadImages(run, created, model.bNodePages);

    RecordCursor cursor(*pFile, DASNODESTATUS::SIZE);
    while (const BYTE* p = cursor.Next()) {
        if (model.nodes.size() >= static_cast<std::size_t>(MAX_NUM_COMLEVEL))
            break;
        const DASNODESTATUS st = DASNODESTATUS::Decode(p);
        if (st.Node.dwNodeSN == UNDEF_ID)
            continue;
        OverviewNode n;
        n.dwSN = st.Node.dwNodeSN;
        n.byType = st.Node.byNodeType;
        n.bInTree = false;
        for (const RunState::TreeEntry& e : run.treeEntries) {
            if (e.dwSN == n.dwSN) {
                n.bInTree = true;
                n.dwParentSN = e.dwParentSN == UNDEF_ID ? kParentBase : e.dwParentSN;
                n.nHops = e.nLevel;
                break;
            }
        }

        const NODESTATUS& ns = st.NodeStatus;
        const bool bBattery =
            n.byType == kRadioProbe || n.byType == kEthernetProbe || n.byType == kDrivercabUnit;
        const bool bRadio =
            n.byType == kRouter || n.byType == kRadioProbe || n.byType == kDrivercabUnit;
        const bool bKnown = n.byType >= kRouter && n.byType <= kDrivercabUnit;
        AddRow(n, "Firmware Version", Firmware(ns.wFirmwareVersion));
        if (bBattery) {
            n.nBattery = ns.byBatteryCapacity;
            AddRow(n, "Battery Capacity", std::to_string(ns.byBatteryCapacity) + "%");
        }
        if (bRadio) {
            n.nRadioQuality = ns.byRadioQuality;
            AddRow(n, "Radio Quality", std::to_string(ns.byRadioQuality) + "%");
        }
        if (bKnown) {
            const COMMSTAT& c = st.CommStat;
            n.comm = CommCounters{c.dwActualComm24h, c.dwExpectedComm24h, c.dwActualCommAll,
                                  c.dwExpectedCommAll};
            AddRow(n, "Actual Comm per day", std::to_string(c.dwActualComm24h));
            AddRow(n, "Expected Comm per day", std::to_string(c.dwExpectedComm24h));
            AddRow(n, "Actual Comm over all", std::to_string(c.dwActualCommAll));
            AddRow(n, "Expected Comm over all", std::to_string(c.dwExpectedCommAll));
        }
        if (n.byType == kRouter || n.byType == kRadioProbe)
            AddRow(n, "Radio Host",
                   st.dwRadioHost == UNDEF_ID ? std::string("UNDEF")
                                              : std::to_string(st.dwRadioHost));
        AddRow(n, "Dirty Counter", std::to_string(st.Node.byCurrentDirtyCounter));

        auto it = images.find(n.dwSN);
        if (it != images.end()) {
            n.image = it->second.state;
            n.sInfoImage = it->second.sInfo;
            n.sConfImage = it->second.sConf;
            n.imageBlocks = it->second.blocks;
        } else {
            n.image = ImageState::Missing;
        }
        // An ID the reports needed and could not read: its image is damaged
        // whatever the block's own checks said.
        for (const ImageWarning& w : run.Warnings().Images()) {
            if (w.bBase || w.dwSN != n.dwSN)
                continue;
            n.imageProblems.push_back(w.Describe());
            if (n.image == ImageState::Ok)
                n.image = ImageState::Damaged;
        }
        model.nodes.push_back(std::move(n));
    }
}

void ReadBase(OverviewModel& model, const RunState& run)
{
    if (run.bHaveBaseSN)
        model.dwBaseSN = run.dwBaseSN;
    if (const std::unique_ptr<ExportFile> pFile = Open(run, "basestatus")) {
        RecordCursor cursor(*pFile, BASESTATUS::SIZE);
        while (const BYTE* p = cursor.Next())
            model.sBaseFirmware = Firmware(LeWord(p + kvrec::Offset<&BASESTATUS::DevStatus> +
                                                  kvrec::Offset<&BASEDEVSTATUS::wFirmwareVersion>));
    }
    model.nBaseVersion = run.byBaseVersion;
}

// Most records listed in full on the page, and most bytes of their texts
// (with what the page adds to each); the rest are counted per day.
constexpr std::size_t kMaxListed = 6000;
constexpr std::size_t kMaxListedBytes = std::size_t{1400} << 10;
constexpr std::size_t kRecordOverhead = 32;

std::int32_t DayOfLocal(std::int64_t llLocal)
{
    return static_cast<std::int32_t>(llLocal >= 0 ? llLocal / 86400 : (llLocal - 86399) / 86400);
}

std::string FilterText(const kv::timeline::Filter& filter)
{
    std::string s;
    auto Add = [&s](const std::string& sPart) { s += (s.empty() ? "" : "; ") + sPart; };
    auto Utc = [](std::int64_t ll) {
        LocalFields f{};
        FieldsOfLocalSeconds(ll, &f); // the filter's times are those of four-digit years
        char sz[40];
        std::snprintf(sz, sizeof sz, "%04d-%02d-%02d %02d:%02d:%02d UTC", f.iYear, f.iMon + 1,
                      f.iMday, f.iHour, f.iMin, f.iSec);
        return std::string(sz);
    };
    if (filter.llFrom)
        Add("from " + Utc(*filter.llFrom));
    if (filter.llTo)
        Add("to " + Utc(*filter.llTo));
    if (!filter.sns.empty()) {
        std::string sSns;
        for (DWORD dw : filter.sns)
            sSns += (sSns.empty() ? "" : ", ") + std::to_string(dw);
        Add("SN " + sSns);
    }
    if (filter.logMask != 0) {
        std::string sLogs;
        for (int i = 0; i < kv::timeline::kNumLogs; ++i)
            if (filter.TakesLog(i))
                sLogs += (sLogs.empty() ? "" : ", ") + std::string(kv::timeline::LogName(i));
        Add("logs " + sLogs + " (the open alerts go with the alarm log)");
    }
    return s;
}

// The open alerts as the timeline's last lane, with the text of their report
// row.
struct AlertRow
{
    std::int64_t llLocal;
    std::optional<std::uint32_t> dwSN;
    std::string sMessage;
};

// The timeline of the seven logs and the open alerts, with the filters of
// the command line.
void BuildTimeline(OverviewModel& model, const RunState& run, const kv::timeline::Filter& filter)
{
    using namespace kv::timeline;
    TimelineView& view = model.timeline;
    view.sFilter = FilterText(filter);
    const int kAlertLane = kNumLogs;
    view.lanes.resize(kNumLogs + 1);
    const RunInputsScope inputs(run.Inputs());
    // Per lane, records per local day: a day's count, sparse.
    std::vector<std::unordered_map<std::int32_t, std::uint64_t>> days(kNumLogs + 1);
    std::unordered_map<std::int32_t, std::uint64_t> all;
    std::unordered_map<std::int32_t, std::int64_t> lastOfDay;
    auto Count = [&](int nLane, std::int64_t llLocal) {
        const std::int32_t nDay = DayOfLocal(llLocal);
        ++days[static_cast<std::size_t>(nLane)][nDay];
        ++all[nDay];
        auto [it, bNew] = lastOfDay.emplace(nDay, llLocal);
        if (!bNew && it->second < llLocal)
            it->second = llLocal;
    };
    // The export's period: the first and last stamp that has a date text,
    // over every log and the open alerts, whatever the filters take.
    std::optional<DWORD> dwFirst;
    std::optional<DWORD> dwLast;
    auto Period = [&](DWORD dwStamp, bool bDated) {
        if (!bDated)
            return;
        if (!dwFirst || dwStamp < *dwFirst)
            dwFirst = dwStamp;
        if (!dwLast || dwStamp > *dwLast)
            dwLast = dwStamp;
    };
    std::unique_ptr<ExportFile> files[kNumLogs];
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        TimelineLane& lane = view.lanes[static_cast<std::size_t>(iLog)];
        lane.sName = std::string(LogName(iLog));
        files[iLog] = Open(run, LogFile(iLog));
        if (!files[iLog])
            continue;
        RecordCursor cursor(*files[iLog], LogRecordSize(iLog));
        while (const BYTE* p = cursor.Next()) {
            ++lane.qwInFile;
            const DWORD dwStamp = RecordStamp(iLog, p);
            const std::optional<std::int64_t> llLocal = StampLocalSeconds(dwStamp);
            Period(dwStamp, llLocal.has_value());
            if (!filter.TakesLog(iLog) || !filter.Takes(iLog, p)) {
                ++lane.qwFiltered;
                continue;
            }
            if (!llLocal) {
                ++lane.qwUndated;
                continue;
            }
            ++lane.qwDrawn;
            Count(iLog, *llLocal);
        }
    }
    // The open alerts, chosen as the alarm log is.
    std::vector<AlertRow> alerts;
    TimelineLane& alertLane = view.lanes[static_cast<std::size_t>(kAlertLane)];
    alertLane.sName = "open alerts";
    if (const std::unique_ptr<ExportFile> pFile = Open(run, "currentalerts")) {
        RecordCursor cursor(*pFile, ALARMCURRENTALERTS::SIZE);
        while (const BYTE* p = cursor.Next()) {
            // Every record, as the table of open alerts on this page lists
            // them (an end marker has no time that can be shown).
            const ALARMCURRENTALERTS rec = ALARMCURRENTALERTS::Decode(p);
            ++alertLane.qwInFile;
            const std::optional<std::int64_t> llSec = StampSeconds(rec.m_dt);
            const std::optional<std::int64_t> llLocal = StampLocalSeconds(rec.m_dt);
            Period(rec.m_dt, llLocal.has_value());
            const bool bSn = filter.sns.empty() || std::find(filter.sns.begin(), filter.sns.end(),
                                                             rec.m_ulSrcId) != filter.sns.end();
            const bool bTime = (!filter.llFrom && !filter.llTo) ||
                               (llSec && (!filter.llFrom || *llSec >= *filter.llFrom) &&
                                (!filter.llTo || *llSec <= *filter.llTo));
            if (!filter.TakesLog(kAlarm) || !bSn || !bTime) {
                ++alertLane.qwFiltered;
                continue;
            }
            if (!llLocal) {
                ++alertLane.qwUndated;
                continue;
            }
            ++alertLane.qwDrawn;
            Count(kAlertLane, *llLocal);
            const std::unique_ptr<OutFile> pLine = OutFile::Growing();
            WriteCurrentAlertLine(p, pLine.get());
            std::string sLine(pLine->Buffered());
            if (!sLine.empty() && sLine.back() == '\n')
                sLine.pop_back();
            alerts.push_back({*llLocal, rec.m_ulSrcId, std::move(sLine)});
        }
    }
    if (dwFirst)
        model.sPeriodFirst = std::string(TimeText(*dwFirst));
    if (dwLast)
        model.sPeriodLast = std::string(TimeText(*dwLast));
    for (std::size_t i = 0; i < days.size(); ++i) {
        view.lanes[i].days.assign(days[i].begin(), days[i].end());
        std::sort(view.lanes[i].days.begin(), view.lanes[i].days.end());
    }
    if (all.empty())
        return;
    // The export's end: the last day with a tenth of the busiest day's
    // records (stray stamps of a wrong clock lie beyond it).
    std::vector<std::pair<std::int32_t, std::uint64_t>> allDays(all.begin(), all.end());
    std::sort(allDays.begin(), allDays.end());
    std::uint64_t qwBusiest = 0;
    for (const auto& d : allDays)
        qwBusiest = std::max(qwBusiest, d.second);
    const std::uint64_t qwEnough = std::max<std::uint64_t>(1, qwBusiest / 10);
    std::size_t iEnd = allDays.size() - 1;
    while (allDays[iEnd].second < qwEnough)
        --iEnd;
    view.llEnd = lastOfDay[allDays[iEnd].first];
    // The last days up to the end whose records fit the page in full.
    std::uint64_t qwListed = 0;
    std::size_t iFirst = iEnd + 1;
    while (iFirst > 0 && qwListed + allDays[iFirst - 1].second <= kMaxListed &&
           allDays[iEnd].first - allDays[iFirst - 1].first < 62) {
        --iFirst;
        qwListed += allDays[iFirst].second;
    }
    // The end day alone past the limit: its last records (below).
    if (iFirst > iEnd)
        iFirst = iEnd;
    view.nDetailFirst = allDays[iFirst].first;
    view.nDetailLast = allDays[iEnd].first;
    view.llDetailFrom = std::int64_t{view.nDetailFirst} * 86400;
    for (int iLog = 0; iLog < kNumLogs; ++iLog) {
        if (!files[iLog] || !filter.TakesLog(iLog))
            continue;
        RecordCursor cursor(*files[iLog], LogRecordSize(iLog));
        while (const BYTE* p = cursor.Next()) {
            const std::optional<std::int64_t> llLocal = StampLocalSeconds(RecordStamp(iLog, p));
            if (!llLocal || DayOfLocal(*llLocal) < view.nDetailFirst ||
                DayOfLocal(*llLocal) > view.nDetailLast || !filter.Takes(iLog, p))
                continue;
            std::optional<std::uint32_t> dwSN;
            if (const std::optional<DWORD> dw = RecordSn(iLog, p))
                dwSN = *dw;
            view.records.push_back({*llLocal, iLog, dwSN, RecordMessage(iLog, p, cursor.Index())});
        }
    }
    for (AlertRow& a : alerts) {
        if (DayOfLocal(a.llLocal) >= view.nDetailFirst && DayOfLocal(a.llLocal) <= view.nDetailLast)
            view.records.push_back({a.llLocal, kAlertLane, a.dwSN, std::move(a.sMessage)});
    }
    std::stable_sort(view.records.begin(), view.records.end(),
                     [](const TimelineRecord& a, const TimelineRecord& b) {
                         return a.llLocal != b.llLocal ? a.llLocal < b.llLocal : a.nLane < b.nLane;
                     });
    // The newest records that fit the count and the bytes; whole seconds
    // only: the listing starts after the second in which a limit falls.
    std::size_t iKeep = view.records.size();
    std::size_t cbKept = 0;
    while (iKeep > 0 && view.records.size() - iKeep < kMaxListed &&
           cbKept + view.records[iKeep - 1].sMessage.size() + kRecordOverhead <= kMaxListedBytes) {
        --iKeep;
        cbKept += view.records[iKeep].sMessage.size() + kRecordOverhead;
    }
    if (iKeep > 0) {
        const std::int64_t llCut = view.records[iKeep - 1].llLocal;
        view.records.erase(view.records.begin(),
                           std::upper_bound(view.records.begin(), view.records.end(), llCut,
                                            [](std::int64_t ll, const TimelineRecord& r) {
                                                return ll < r.llLocal;
                                            }));
        const std::int64_t llLastEnd = (std::int64_t{view.nDetailLast} + 1) * 86400;
        view.llDetailFrom = std::min(llCut + 1, llLastEnd - 1);
        view.nDetailFirst = DayOfLocal(view.llDetailFrom);
    }
}

void ReadAlerts(OverviewModel& model, const RunState& run)
{
    const std::unique_ptr<ExportFile> pFile = Open(run, "currentalerts");
    if (!pFile)
        return;
    const RunInputsScope inputs(run.Inputs());
    RecordCursor cursor(*pFile, ALARMCURRENTALERTS::SIZE);
    // The alert report lists the records up to the first unused one (its
    // ticket unset) and stops there; the page lists the same and counts the
    // rest.
    bool bListing = true;
    while (const BYTE* p = cursor.Next()) {
        const ALARMCURRENTALERTS rec = ALARMCURRENTALERTS::Decode(p);
        if (rec.m_ulTicketID == UNDEF_ID) {
            bListing = false;
            ++model.nUnusedAlerts;
            continue;
        }
        if (!bListing) {
            ++model.nUnlistedAlerts;
            continue;
        }
        OpenAlert a;
        a.nDay = LocalDay(rec.m_dt);
        a.sTime = std::string(TimeText(rec.m_dt));
        a.dwTicket = rec.m_ulTicketID;
        a.dwSourceId = rec.m_ulSrcId;
        a.dwState = rec.m_ulState;
        if (rec.m_ulState == 0)
            a.sState = "return to normal";
        else if ((rec.m_ulState & ALARM_STATE_SIGNALING) != 0)
            a.sState = "signaling";
        a.dwChannel = rec.m_ulSrcOrdinal;
        a.dwAlarmGroup = rec.m_ulAlarmGroupId;
        a.dwStamp = rec.m_dt;
        model.alerts.push_back(std::move(a));
    }
}

// The records of every log that name a node of the model: counted, the
// latest of each log kept with the text of their report lines, and the
// radio log per local hour.
void ReadNodeLogs(OverviewModel& model, const RunState& run)
{
    namespace tl = kv::timeline;
    std::unordered_map<DWORD, std::size_t> bySN;
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        bySN.emplace(model.nodes[i].dwSN, i); // a repeated SN: its first row
    const RunInputsScope inputs(run.Inputs());
    // Per node the latest records of the log in hand, by stamp and index:
    // their lines are made only for those that stay.
    struct Latest
    {
        DWORD dwStamp;
        std::uint64_t qwIndex;
    };
    std::vector<std::vector<Latest>> latest(model.nodes.size());
    for (int iLog = 0; iLog < tl::kNumLogs; ++iLog) {
        const std::unique_ptr<ExportFile> pFile = Open(run, tl::LogFile(iLog));
        for (OverviewNode& n : model.nodes) {
            std::string sName(tl::LogName(iLog));
            sName[0] = static_cast<char>(sName[0] - 'a' + 'A');
            n.logs.logs.push_back(
                NodeLog{iLog == tl::kGsm ? "GSM status log" : sName + " log", 0, {}});
        }
        if (!pFile)
            continue;
        for (std::vector<Latest>& v : latest)
            v.clear();
        const std::size_t cbRecord = tl::LogRecordSize(iLog);
        RecordCursor cursor(*pFile, cbRecord);
        // Records of one second come in runs: the hour is read once per stamp.
        std::optional<DWORD> dwPrevStamp;
        int nPrevHour = -1;
        while (const BYTE* p = cursor.Next()) {
            const std::optional<DWORD> dwSN = tl::RecordSn(iLog, p);
            if (!dwSN)
                break; // a log that names no node
            auto it = bySN.find(*dwSN);
            if (it == bySN.end())
                continue;
            OverviewNode& n = model.nodes[it->second];
            ++n.logs.logs.back().qwCount;
            const DWORD dwStamp = tl::RecordStamp(iLog, p);
            if (iLog == tl::kRadio) {
                if (!dwPrevStamp || *dwPrevStamp != dwStamp) {
                    const std::string_view sv = TimeText(dwStamp);
                    nPrevHour = sv.size() >= 24 && sv[11] >= '0' && sv[11] <= '2'
                                    ? (sv[11] - '0') * 10 + (sv[12] - '0')
                                    : -1;
                    dwPrevStamp = dwStamp;
                }
                if (nPrevHour >= 0 && nPrevHour < 24)
                    ++n.logs.radioByHour[static_cast<std::size_t>(nPrevHour)];
            }
            // Latest first; of equal stamps the later in the file first.
            std::vector<Latest>& v = latest[it->second];
            if (v.size() == kNodeLogLatest && dwStamp < v.back().dwStamp)
                continue;
            auto pos = std::upper_bound(v.begin(), v.end(), dwStamp,
                                        [](DWORD dw, const Latest& l) { return dw > l.dwStamp; });
            while (pos != v.begin() && (pos - 1)->dwStamp == dwStamp)
                --pos;
            v.insert(pos, Latest{dwStamp, cursor.Index()});
            if (v.size() > kNodeLogLatest)
                v.pop_back();
        }
        std::vector<BYTE> rec(cbRecord);
        for (std::size_t i = 0; i < model.nodes.size(); ++i) {
            for (const Latest& l : latest[i]) {
                if (!pFile->Record(l.qwIndex, cbRecord, rec.data()))
                    continue;
                model.nodes[i].logs.logs.back().latest.push_back(
                    NodeLogRecord{l.dwStamp, std::string(TimeText(l.dwStamp)),
                                  tl::RecordMessage(iLog, rec.data(), l.qwIndex)});
            }
        }
    }
    // The tour log names no node: it has no place on a node's page.
    for (OverviewNode& n : model.nodes)
        n.logs.logs.erase(n.logs.logs.begin() + tl::kTour);
}

// 8-bit (Latin-1) text as UTF-8.
std::string Latin1ToUtf8(const char* sz)
{
    std::string s;
    for (; *sz != '\0'; ++sz) {
        const auto c = static_cast<unsigned char>(*sz);
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// The channels of every probe as its component report shows them: name,
// newest value with its unit, time stamp. Reads the run's slot tables (when
// open) without a console line.
void ReadChannels(OverviewModel& model, const RunState& run)
{
    ProbeTables tables(run);
    const RunInputsScope inputs(run.Inputs());
    char szSlotName[SLOTNAME_SIZE];
    std::unordered_set<DWORD> done;
    for (OverviewNode& n : model.nodes) {
        if ((n.byType != kRadioProbe && n.byType != kEthernetProbe) || !done.insert(n.dwSN).second)
            continue;
        tables.PhysSlots().ForEach(n.dwSN, [&](std::uint64_t qwIndex, const BYTE* p) {
            const DWORD dwLogical = tables.SlotMapping(qwIndex);
            if (dwLogical == UNDEF_ID)
                return true;
            const PHYSICALSLOTINFO slot = PHYSICALSLOTINFO::Decode(p);
            tables.ChannelName(dwLogical, szSlotName);
            const std::unique_ptr<OutFile> pValue = OutFile::Memory();
            ConsolePrintFloat(slot.NewestVal.fValue, slot.byExp, 3, pValue.get());
            pValue->Str(DefUnitText(slot.wUnit));
            pValue->Flush();
            ChannelView c;
            c.sName = Latin1ToUtf8(szSlotName);
            c.sValue = pValue->Text();
            c.sTime = std::string(TimeText(slot.NewestVal.dwTimestamp));
            n.channels.push_back(std::move(c));
            return true;
        });
    }
}

} // namespace

OverviewModel BuildOverviewModel(const RunState& run, const kv::timeline::Filter& filter,
                                 bool bNodePages)
{
    OverviewModel model;
    model.bNodePages = bNodePages;
    model.sBaseName = run.sBaseName;
    ReadBase(model, run);
    for (const EXPORTFILEINFO& info : g_ExportFiles) {
        const std::string sFile = szCreateBINFileName(info.szName);
        if (!run.Source().Open(sFile))
            model.missingFiles.push_back(sFile);
    }
    // What the run found damaged: the files, the base's image, and below
    // each node's images.
    for (const FileWarning& w : run.Warnings().Files())
        if (!w.sFile.empty() && w.sCause != "missing")
            model.damagedFiles.emplace_back(w.sFile, w.sLost);
    for (const ImageWarning& w : run.Warnings().Images())
        if (w.bBase)
            model.baseProblems.push_back(w.Describe());
    // The files the sink opened and that are still there: a file whose
    // writing failed is removed. A sink may name a failed file by the path
    // given to it or by that path within its root directory.
    std::vector<std::string> createdList = run.Sink().Opened();
    const std::vector<OutputFailure> failures = run.Sink().Failures();
    const auto Failed = [&failures](const std::string& sPath) {
        for (const OutputFailure& f : failures) {
            const std::string& s = f.sPath;
            if (s == sPath || (s.size() > sPath.size() &&
                               s.compare(s.size() - sPath.size(), sPath.size(), sPath) == 0 &&
                               s[s.size() - sPath.size() - 1] == '/'))
                return true;
        }
        return false;
    };
    createdList.erase(std::remove_if(createdList.begin(), createdList.end(), Failed),
                      createdList.end());
    const CreatedSet created(createdList.begin(), createdList.end());
    ReadNodes(model, run, created);
    ReadAlerts(model, run);
    BuildTimeline(model, run, filter);
    if (bNodePages) {
        ReadNodeLogs(model, run);
        ReadChannels(model, run);
    }

    // Every report the run wrote into its output directory, in the order
    // they were opened; the timeline's last, after the analysis' own: it is
    // written beside the analysis and opened whenever it is ready, and the
    // page must be the same on every run.
    const std::string sDirPrefix = run.sBaseName + "/";
    const std::string sCsv = ".csv";
    for (const std::string& sPath : createdList) {
        if (sPath.size() > sDirPrefix.size() + sCsv.size() &&
            sPath.compare(0, sDirPrefix.size(), sDirPrefix) == 0 &&
            sPath.compare(sPath.size() - sCsv.size(), sCsv.size(), sCsv) == 0)
            model.reportFiles.push_back(LeafName(sPath));
    }
    const std::string sTimeline =
        LeafName(szCreateOutFileName(run.sBaseName.c_str(), "timeline.csv"));
    std::stable_partition(model.reportFiles.begin(), model.reportFiles.end(),
                          [&sTimeline](const std::string& s) { return s != sTimeline; });
    return model;
}

OverviewModel BuildNodeModel(const RunState& run)
{
    OverviewModel model;
    model.sBaseName = run.sBaseName;
    ReadBase(model, run);
    ReadNodes(model, run, CreatedSet());
    return model;
}

bool WriteOverview(RunState& run, const kv::timeline::Filter& filter,
                   const kv::overview::ChangesView* pChanges)
{
    // The probes' channels come from the slot tables, which the run closed
    // at its end: they are opened again, quietly, for the node pages.
    run.pfPhysSlotInfo = Open(run, "physslotinfo");
    run.pfSlotMapping = Open(run, "slotmapping");
    run.pfLogSlotInfo = Open(run, "logslotinfo");
    OverviewModel model = BuildOverviewModel(run, filter, true);
    if (pChanges != nullptr)
        model.changes = *pChanges;
    run.pfPhysSlotInfo.reset();
    run.pfSlotMapping.reset();
    run.pfLogSlotInfo.reset();
    auto Write = [&run](const std::string& sPath, const std::string& sPage) {
        std::unique_ptr<OutFile> pFile = run.Sink().Create(sPath);
        if (!pFile)
            return false;
        pFile->Str(sPage);
        return pFile->Close();
    };
    // The overview first; its node pages only when it could be written.
    if (!Write(szCreateOutFileName(run.sBaseName.c_str(), "overview.html"), RenderOverview(model)))
        return false;
    if (!run.Sink().MakeDirectory(run.sBaseName + "/nodes"))
        return false;
    bool bOk = true;
    std::unordered_set<DWORD> written;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        if (!written.insert(model.nodes[i].dwSN).second)
            continue; // a repeated SN: its page is that of its first row
        bOk = Write(run.sBaseName + "/" + NodePagePath(model.nodes[i].dwSN),
                    RenderNodePage(model, i)) &&
              bOk;
    }
    return bOk;
}
