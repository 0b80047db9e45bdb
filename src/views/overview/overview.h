// The HTML overview of one analysed installation: a plain data model that the
// analyser fills after its run, and the renderer that turns it into one
// self-contained HTML page (inline CSS, SVG and a small script; nothing is
// fetched from anywhere, so the page opens from a stick on a laptop without
// network).
//
// Every text in the model is UTF-8. Texts taken from the export may hold any
// byte; the renderer escapes them and replaces what is not valid UTF-8.
#ifndef KV_OVERVIEW_H
#define KV_OVERVIEW_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::overview {

// Node type codes as the node table stores them.
enum NodeType : std::uint8_t
{
    kRouter = 1,
    kRadioProbe = 2,
    kEthernetProbe = 3,
    kConverter = 4,
    kExtender = 5,
    kDrivercabUnit = 6,
};

// Text of a node type for the page ("Radio probe" ...); unknown codes give
// "Undefined type".
const char* NodeTypeName(std::uint8_t byType);

// State of a node's two storage images in the export.
enum class ImageState
{
    Ok,         // both blocks present and readable
    Missing,    // no image record of this node in the export
    Unreadable, // the record is there but a block cannot be read at all
    Damaged,    // a block is there but fails its checks (CRC, format)
};

// The communication counters of a node: actual and expected communications
// of the last 24 hours and since the start.
struct CommCounters
{
    std::uint32_t dwActual24h = 0;
    std::uint32_t dwExpected24h = 0;
    std::uint32_t dwActualAll = 0;
    std::uint32_t dwExpectedAll = 0;
};

// SN used as the parent of nodes that talk to the base directly.
constexpr std::uint32_t kParentBase = 0xFFFFFFFFu;

// What the image inspector read from one of a node's two storage blocks,
// as texts for its page.
struct ImageIdView
{
    std::string sHeader; // "ID 24588 (0x600C) EEPMEASSETID, length 46, CRC ok"
    std::string sDamage; // why it cannot be read or decoded; empty when it can
    // Decoded fields: (name, readable value).
    std::vector<std::pair<std::string, std::string>> fields;
};
struct ImageBlockView
{
    std::string sTitle; // "info block (ro)"
    std::string sFile;  // its image file beside the overview; empty when not written
    bool bDamaged = false;
    std::string sStatus;  // "valid", "not valid (...)", "damaged"
    std::string sSummary; // IDs read, damaged, where the walk stopped
    std::vector<ImageIdView> ids;
};

// One record of a log that names a node, for its page.
struct NodeLogRecord
{
    std::uint32_t dwStamp = 0; // as exported: orders the records, latest first
    std::string sTime;         // local time text as the reports write it
    std::string sWhat;         // the record's line in its report
};

// What one log holds of a node: every record that names it, counted, and
// the latest of them.
struct NodeLog
{
    std::string sName; // "Event log" ...
    std::uint64_t qwCount = 0;
    std::vector<NodeLogRecord> latest; // latest first, at most kNodeLogLatest
};

// What the logs that name a node by its SN hold of it (event, system,
// alarm, error, GSM status and radio log; the tour log names no node).
struct NodeLogs
{
    std::vector<NodeLog> logs; // one per log, in the timeline's order
    // Radio-log records per local hour of the day (0-23).
    std::array<std::uint64_t, 24> radioByHour{};
};
constexpr std::size_t kNodeLogLatest = 20;

// One channel of a probe as its component report shows it.
struct ChannelView
{
    std::string sName;  // channel name
    std::string sValue; // newest value with its unit, as the report writes it
    std::string sTime;  // time stamp of the newest value
};

struct OverviewNode
{
    std::uint32_t dwSN = 0;
    std::uint8_t byType = 0;
    // SN of the router or converter this node talks through; kParentBase for
    // the base. Only meaningful when bInTree.
    std::uint32_t dwParentSN = kParentBase;
    // The node is placed in the component tree. Nodes of the node table that
    // the tree does not reach are drawn apart and flagged.
    bool bInTree = true;
    // Radio hops from the node to the base; 0 when not known.
    int nHops = 0;
    // Health inputs; absent where the node type has no such value.
    std::optional<int> nBattery;      // percent
    std::optional<int> nRadioQuality; // percent
    std::optional<CommCounters> comm;
    ImageState image = ImageState::Ok;
    // The node's row of its component report, as (column, value) pairs: the
    // tooltip of the node in the drawing.
    std::vector<std::pair<std::string, std::string>> reportRow;
    // What could not be read from the node's images, one text each ("
    // configuration block, ID EEPMEASSETID (0x600C): its data fail their
    // CRC ..."); the node is critical when any is there.
    std::vector<std::string> imageProblems;
    // File names (beside the overview) of the node's two images; empty when
    // not written.
    std::string sInfoImage;
    std::string sConfImage;
    // The two blocks as the inspector reads them; filled only for node
    // pages.
    std::vector<ImageBlockView> imageBlocks;
    NodeLogs logs;                     // filled only for node pages
    std::vector<ChannelView> channels; // probes, only for node pages
};

// An alert open at export time.
struct OpenAlert
{
    std::optional<std::int32_t> nDay; // local day of its time stamp, if it has one
    std::string sTime;                // local time text as the reports write it
    std::uint32_t dwTicket = 0;
    std::uint32_t dwSourceId = 0;
    std::uint32_t dwState = 0;
    // The state in the alert report's words ("signaling", "return to
    // normal"); empty where the report writes none.
    std::string sState = {};
    std::uint32_t dwChannel = 0;
    std::uint32_t dwAlarmGroup = 0;
    std::uint32_t dwStamp = 0; // as exported: orders the alerts newest first
};

// One lane of the timeline: a log, or the alerts open at export time. The
// records of its file are drawn, left out by the filters, or without a time
// that can be shown: the three add up to the records in the file.
struct TimelineLane
{
    std::string sName;
    std::uint64_t qwInFile = 0;
    std::uint64_t qwDrawn = 0;
    std::uint64_t qwFiltered = 0;
    std::uint64_t qwUndated = 0;
    // Records drawn per local day (days since 1970-01-01), in day order.
    std::vector<std::pair<std::int32_t, std::uint64_t>> days;
};

// A record listed in full: its local time (seconds since 1970 on the local
// clock), lane, node and the text of its report line.
struct TimelineRecord
{
    std::int64_t llLocal = 0;
    int nLane = 0;
    std::optional<std::uint32_t> dwSN;
    std::string sMessage;
};

// The timeline of every log: counts per local day for the whole span, and
// every record of the last days before the export in full.
struct TimelineView
{
    std::vector<TimelineLane> lanes;
    // Local days [nDetailFirst, nDetailLast] are listed record by record
    // (none when nDetailFirst > nDetailLast); records holds them in time order.
    std::int32_t nDetailFirst = 0;
    std::int32_t nDetailLast = -1;
    // Local seconds from which day nDetailFirst is listed: its start, or a
    // later second when that day alone holds more records than fit.
    std::int64_t llDetailFrom = 0;
    std::vector<TimelineRecord> records;
    // Local seconds of the export's end: the last stamp of the last day that
    // holds at least a tenth of the records of the busiest day.
    std::int64_t llEnd = 0;
    // The filters of the command line in words; empty when none is set.
    std::string sFilter;
};

// What changed since an older export of the same installation
// (analyzekelvora --compare): one row per change, as texts.
struct ChangeRow
{
    std::string sArea;
    std::string sWhat;
    std::string sKey;
    std::string sField;
    std::string sOld;
    std::string sNew;
    std::string sNote;
};
struct ChangesView
{
    std::string sSince;  // the old export's time as the reports write it, or ""
    std::string sOldDir; // where the old export was read from
    std::string sNote;   // what the estimates rest on
    // Changes per area, in the order shown; they add up to rows.size().
    std::vector<std::pair<std::string, std::size_t>> counts;
    std::vector<ChangeRow> rows;
};

struct OverviewModel
{
    // Base: SN (absent when the export holds none), firmware text, version.
    std::optional<std::uint32_t> dwBaseSN;
    std::string sBaseFirmware;
    int nBaseVersion = 0;
    // Name of the output directory ("Base_<SN>"), shown as the title.
    std::string sBaseName;
    // First and last time stamp with a date text, of every log and the
    // open alerts, as local time texts; empty when none holds one.
    std::string sPeriodFirst;
    std::string sPeriodLast;
    // Export files the analysis looked for and did not find.
    std::vector<std::string> missingFiles;
    // Export files that are there but damaged: the file name and what of it
    // was lost.
    std::vector<std::pair<std::string, std::string>> damagedFiles;
    // What could not be read from the base's own image.
    std::vector<std::string> baseProblems;
    // Every node of the node table, in table order.
    std::vector<OverviewNode> nodes;
    // The alerts the alert report lists: the records before the first
    // unused one (ticket unset), which ends the report's list.
    std::vector<OpenAlert> alerts;
    TimelineView timeline;
    // Unused records, and records with a ticket after the first unused one
    // (which the report does not list either).
    std::size_t nUnusedAlerts = 0;
    std::size_t nUnlistedAlerts = 0;
    // Reports written beside the overview (file names), in writing order.
    std::vector<std::string> reportFiles;
    // A page per node is written beside the overview (nodes/<SN8>.html),
    // and the drawing and the health table link to it.
    bool bNodePages = false;
    // The changes since an older export, when the run compared with one.
    std::optional<ChangesView> changes;
};

// The whole page.
std::string RenderOverview(const OverviewModel& model);

// Path of a node's page relative to the overview: "nodes/01173517.html".
std::string NodePagePath(std::uint32_t dwSN);
// The page of model.nodes[nNode]: self-contained like the overview, linking
// back to it ("../<sBaseName>_overview.html") and to the node's image files
// and the reports beside it.
std::string RenderNodePage(const OverviewModel& model, std::size_t nNode);

} // namespace kv::overview

#endif
