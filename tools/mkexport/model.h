// The installation that an export describes: base, nodes, who passes on
// whose radio traffic, measuring channels and their slots, zones. Built once
// from the options and the seed; the images and every export file are then
// written from it, so that all files agree with each other.
#ifndef KV_MKEXPORT_MODEL_H
#define KV_MKEXPORT_MODEL_H

#include "dasalarmtypes.h"
#include "dastypes.h"
#include "options.h"
#include "prng.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// Damage done on purpose to a node's configuration block.
enum class Damage
{
    None,
    DetectionByte, // the image is not recognised
    CrcError,      // the block that the analyser reads fails its CRC
    Erased,        // the whole block is 0xFF, as erased flash
    MissingId,     // the block that the analyser reads is not there
    OversizeId,    // that block is stored longer than its record
};

enum class RouterKind
{
    None,
    Config, // firmware 1: children listed in the base's router configuration
    Table,  // firmware 2: children in its own routing table
};

struct Node
{
    DASNODESTATUS status;  // identity and status as nodestatus.bin carries it
    bool bDeleted = false; // a table row not in use (SN UNDEF_ID)
    RouterKind routerKind = RouterKind::None;
    std::vector<int> children; // indexes of the nodes it passes on directly
    TROUTTABLE routes;         // routing table of a Table router
    DWORD dwMeasCycle = 0;     // probes: seconds between measurements
    DWORD dwComCycle = 0;      // seconds between radio contacts
    BYTE byRfChannel = 0;      // converters: their own radio network
    BYTE byNetId = 0;
    std::u16string name; // device name kept in its configuration block
    Damage damage = Damage::None;
    DASNODEGET image; // filled by BuildImages

    DWORD Sn() const { return status.Node.dwNodeSN; }
    BYTE Type() const { return status.Node.byNodeType; }
    bool IsProbe() const
    {
        return Type() == NODETYPE_RADIO_PROBE || Type() == NODETYPE_ETHERNET_PROBE;
    }
};

// One physical slot (a channel of a node) with the logical slot it feeds.
struct Slot
{
    PHYSICALSLOTINFO phys;
    DWORD dwLogicalId = UNDEF_ID; // UNDEF_ID: unassigned
};

// One logical slot as the base names it.
struct LogicalSlot
{
    DWORD dwId = 0;
    std::u16string name; // up to 21 code units; 21 means no terminator
    WORD wUnit = 0;
    SBYTE byExp = 0;
};

// The logs of an export.
enum class LogKind
{
    Alarm,
    Event,
    System,
    Tour,
    Gsm,
    Error,
    Radio,
};
constexpr std::size_t LOG_KINDS = 7;

struct Installation;

// What a later export of an installation (--later-by) carries beyond its
// own model: the installation of the first export, whose logs it continues
// and whose alarm tables it keeps, the records each log gained since, and
// the alarm tables with the edits planted in them.
struct LaterState
{
    std::shared_ptr<const Installation> earlier;
    DWORD dwDays = 0;
    std::array<DWORD, LOG_KINDS> grow{}; // records logged since, by LogKind
    std::vector<ALARMGROUPSRECORD> alarmGroups;
    std::vector<RECIPIENTRECORD> recipients;
};

struct Installation
{
    Options opt;
    DWORD dwNow = 0; // time of the export, export seconds
    // The time the dates in the node and base images count back from: the
    // first export's, also in a later export (the devices were made then).
    DWORD dwImageTime = 0;
    std::shared_ptr<const LaterState> later; // set in a later export only
    BASESTATUS baseStatus;
    BYTE byBaseRfChannel = 0;
    BYTE byBaseNetId = 0;
    DASBASEGET baseGet; // images filled by BuildImages

    std::vector<Node> nodes;             // node table order, deleted rows included
    std::vector<ROUTERCFG> routerConfig; // the base's 30 rows
    std::vector<Slot> slots;             // physical slot order
    std::vector<LogicalSlot> logical;    // logslotinfo.bin order
    std::vector<TZONE> zones;            // zones.bin order

    // Indexes of live nodes by kind, for the logs.
    std::vector<int> Live() const;
    std::vector<int> Probes() const;
};

// Seconds between 1970-01-01 UTC and the zero of export time stamps.
constexpr DWORD EXPORT_EPOCH_UNIX = 315525600u;

Installation BuildInstallation(const Options& opt);

// The status of a node of its type (firmware, battery, radio quality, its
// cycles and communication counters) after dwUptimeDays days in service.
void FillStatus(Node& n, SplitMix64& rng, DWORD dwUptimeDays);
// The sites that probes watch, which name them and their channels.
int SiteCount();
std::u16string SiteName(int nSite);
// Appends a physical and a logical slot for every channel of probe iNode
// (the nProbeIndex-th probe, watching site nSite), the logical slots
// numbered from dwNextLogical on.
void AddProbeSlots(Installation& inst, std::size_t iNode, int nSite, int nProbeIndex,
                   DWORD& dwNextLogical, SplitMix64& srng);

// UTF-8 text to UTF-16 code units (invalid bytes are taken as Latin-1).
std::u16string Utf16(const std::string& s);
// Copies up to N code units, zero-filled.
template <std::size_t N> std::array<ECHAR, N> EcharField(const std::u16string& s)
{
    std::array<ECHAR, N> a{};
    for (std::size_t i = 0; i < N && i < s.size(); ++i)
        a[i] = s[i];
    return a;
}

#endif
