// What changed between two exports of one installation. Both exports are
// read into the same plain model (ExportModel) from a finished run: the
// nodes with their place in the tree and the overview's health figures, the
// base's settings, the rows of the configuration tables, a summary of every
// log and the IDs of every node image as the inspector reads them. The
// difference of two models is a list of changes, written as
// "Base_<SN>_changes.json" and shown in the overview. docs/CHANGES.md
// describes the file and every name in it.
#ifndef KV_COMPARE_H
#define KV_COMPARE_H

#include "exportsource.h"
#include "overview.h"
#include "runstate.h"
#include "timeline.h"
#include "ttypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::compare {

// A value of a change: its JSON and the text the page shows ("" for none).
struct Value
{
    std::string sJson = "null";
    std::string sText;

    static Value Null() { return {}; }
    static Value Text(std::string_view sv);
    static Value Number(long long ll);
    // An object of texts, in the order given.
    static Value Object(const std::vector<std::pair<std::string, std::string>>& fields);
    bool operator==(const Value& o) const { return sJson == o.sJson; }
};

struct Change
{
    std::string sArea; // nodes, health, base, config, logs, images
    std::string sWhat;
    std::string sKey;
    std::optional<std::string> field;
    Value old;
    Value neu;
    // Further members of the change's JSON object, each beginning with ','.
    std::string sExtraJson;
    // A remark for the page (the battery's estimate, records listed).
    std::string sNote;
};

// The areas in the order the changes come in.
constexpr std::array<const char*, 6> kAreas = {"nodes",  "health", "base",
                                               "config", "logs",   "images"};

// One node of the node table.
struct ModelNode
{
    std::uint8_t byType = 0;
    std::string sFirmware; // "V 1. 5"
    // Place in the tree: the parent's SN as text or "base", and the level
    // (1 right below the base); none when the tree does not place it.
    std::optional<std::string> parent;
    std::optional<int> hops;
    std::optional<int> battery; // percent
    std::optional<int> radio;   // percent
    std::optional<int> comm;    // communications made, percent of expected
    int nSeverity = 0;          // the overview's verdict: 0 ok, 1 warning, 2 critical
    std::vector<std::string> reasons;
};

struct LogSummary
{
    bool bPresent = false;
    std::uint64_t qwCount = 0;
    // The newest stamp of a record that the reports can show as a date.
    std::optional<DWORD> newest;
};

struct ConfigRow
{
    std::string sKey;
    std::vector<std::pair<std::string, std::string>> fields;
};

// The two storage blocks of a node, as exported; only blocks that differ
// between the exports are walked by the inspector.
struct NodeImages
{
    std::vector<BYTE> info; // 1024 bytes
    std::vector<BYTE> conf; // 512 bytes
};

struct ExportModel
{
    std::string sDir;
    std::optional<DWORD> baseSN;
    // The newest stamp of any log record that the reports can show as a date.
    std::optional<DWORD> exportStamp;
    // Settings of the base in the base report's words, in a fixed order.
    std::vector<std::pair<std::string, std::string>> base;
    std::map<DWORD, ModelNode> nodes;
    // Per table (in a fixed order) its rows in file order.
    std::vector<std::pair<std::string, std::vector<ConfigRow>>> config;
    std::array<LogSummary, kv::timeline::kNumLogs> logs;
    // Per node SN (its first record in getnodes.bin).
    std::map<DWORD, NodeImages> images;
};

// The model of an export whose run kv::Analyze has finished; it reads the
// export again through the run's source, quietly. It is ReadFiles, which
// needs the export only and may go on while the run does, and ReadRun,
// which needs the finished run (the nodes' places and verdicts).
ExportModel ReadModel(const RunState& run, std::string sDir);
void ReadFiles(ExportModel& m, const ExportSource& source);
void ReadRun(ExportModel& m, const RunState& run);

// The SN of the first whole record of getbase.bin, if any.
std::optional<DWORD> BaseSnOf(const ExportSource& source);

// What an old export gives: its model, and its input warnings as lines
// "Warning: old export: ...\n".
struct OldExport
{
    ExportModel model;
    std::vector<std::string> warnings;
};
// Analyses the export of source without writing anything anywhere (only
// what the model needs: the tree and the device reports, into nothing) and
// reads its model.
OldExport ReadOldExport(const ExportSource& source, std::string sDir);

// The changes from old to neu, in the order of kAreas.
std::vector<Change> Diff(const ExportModel& old, const ExportModel& neu);

// Most records of one log listed in a new_records change.
constexpr std::size_t kMaxListedRecords = 1000;

// Adds to every new_records change the records themselves (bList), or the
// note that the timeline holds them, reading the new export through run.
void ListNewRecords(std::vector<Change>& changes, const ExportModel& old, const RunState& run,
                    bool bList);

// The whole changes.json.
std::string ChangesJson(const ExportModel& old, const ExportModel& neu,
                        const std::vector<Change>& changes);

// The changes as the overview shows them.
kv::overview::ChangesView ChangesForPage(const ExportModel& old, const ExportModel& neu,
                                         const std::vector<Change>& changes);

// "2026-03-12T09:58:00Z" of seconds since 1970.
std::string IsoUtc(std::int64_t llSeconds);

} // namespace kv::compare

#endif
