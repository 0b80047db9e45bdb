// Later exports of the generator (--later-by): the same seed and options
// give the same bytes; the first export is a prefix of the later one where
// a base only appends; and the list of planted changes is exactly what
// differs between the two exports, checked against the files themselves
// through the record layouts, the image inspector's walk of the storage
// blocks and the analyser's component tree, never through the generator's
// own model.
#include "exportfiles.h"
#include "later.h"
#include "options.h"

#include "dasalarmtypes.h"
#include "daslogtypes.h"
#include "dastypes.h"
#include "driver.h"
#include "exportsource.h"
#include "health.h"
#include "inspect.h"
#include "outfile.h"
#include "outputsink.h"
#include "runstate.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The two thresholds that decide "became critical" and "recovered" are the
// overview's.
static_assert(PLANT_BATTERY_CRITICAL_BELOW == kv::overview::kBatteryCriticalBelow);
// These six asserts tie the generator's limits to the analyser's at compile time, since
// CheckPlanted() recomputes the severity with the analyser's rules and expects the generator to
// have listed the same crossings.
static_assert(PLANT_BATTERY_WARN_BELOW == kv::overview::kBatteryWarnBelow);
static_assert(PLANT_RADIO_CRITICAL_BELOW == kv::overview::kRadioCriticalBelow);
static_assert(PLANT_RADIO_WARN_BELOW == kv::overview::kRadioWarnBelow);
static_assert(PLANT_COMM_CRITICAL_BELOW == kv::overview::kCommCriticalBelow);
static_assert(PLANT_COMM_WARN_BELOW == kv::overview::kCommWarnBelow);

// 2011-03-14 10:30:00 UTC in export seconds: the first export's time.
constexpr DWORD kFirstNow = 984573000u;

// A directory of one test run, emptied at the start and removed at the end of its scope. The
// process ID in the name keeps test processes that run side by side apart; within one process the
// name has to be unique among the objects alive at the same time.
class TempDir
{
  public:
    explicit TempDir(const std::string& sName)
    {
        m_dir =
            fs::temp_directory_path() / ("kv_later_" + std::to_string(::getpid()) + "_" + sName);
        // A run that was killed can leave a directory behind, and process IDs come round again.
        // Without this its files would mix with the new export's.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    ~TempDir()
    {
        // The error_code overload reports a failed removal here instead of throwing, as an
        // exception that leaves a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path operator/(const std::string& s) const { return m_dir / s; }

  private:
    fs::path m_dir;
};

// Reads in binary mode, so that no byte is translated. A file that cannot be opened gives an empty
// string, which callers see as a file of zero records.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The pointer leads into s itself: it holds as long as the string lives unchanged, and the offset
// is not checked against its size.
const BYTE* Bytes(const std::string& s, std::size_t offset = 0)
{
    return reinterpret_cast<const BYTE*>(s.data()) + offset;
}

// Cuts a file into records of R::SIZE bytes and decodes them in file order. The loop condition
// keeps reads inside the file, so a trailing fragment is dropped: 20 bytes with a SIZE of 8 give
// two records.
template <class R> std::vector<R> Records(const std::string& file)
{
    std::vector<R> v;
    for (std::size_t o = 0; o + R::SIZE <= file.size(); o += R::SIZE)
        v.push_back(R::Decode(Bytes(file, o)));
    return v;
}

// The record in its file form. Comparing two of these strings compares whatever Encode() writes,
// so a test need not name the fields that must stay equal.
template <class R> std::string Encoded(const R& r)
{
    std::string s(R::SIZE, '\0');
    r.Encode(reinterpret_cast<BYTE*>(s.data()));
    return s;
}

// One export written by the generator's steps, as the executable writes it.
struct Made
{
    // The options as parsed, from which CheckPlanted() takes the span in days, the base's serial
    // number and the base version.
    Options opt;
    std::vector<PlantedChange> planted;
    // Stays empty for a first export.
    std::string sJson;
};

// Parses the arguments, builds the installation and writes its files to dir, which goes last on
// the command line. The checks are EXPECTs because googletest's ASSERT macros return without a
// value and so cannot stand in a function that returns one. args is a copy, so the caller's list
// can serve for the next export.
Made Make(std::vector<std::string> args, const fs::path& dir)
{
    Made m;
    args.push_back(dir.string());
    std::string error;
    EXPECT_EQ(ParseOptions(args, m.opt, error), ParseResult::Run) << error;
    Installation inst;
    EXPECT_TRUE(BuildExport(m.opt, inst, m.planted, error)) << error;
    fs::create_directories(dir);
    std::vector<std::string> errors;
    EXPECT_TRUE(WriteExport(inst, dir.string(), errors));
    if (inst.later)
        m.sJson = PlantedJsonLines(m.planted);
    return m;
}

// Returns the extended copy and leaves the caller's list as it was, so that a first and a later
// export can share their common arguments.
std::vector<std::string> With(std::vector<std::string> v, const std::vector<std::string>& more)
{
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// The planted list, each change to be found once.
class Plan
{
  public:
    // emplace() refuses a key that is there already, so two changes with the same area, kind, key
    // and field fail the test here, and the first one stays in the plan.
    explicit Plan(const std::vector<PlantedChange>& v)
    {
        for (const PlantedChange& c : v) {
            const std::string k = Key(c.sArea, c.sWhat, c.sKey, c.sField);
            EXPECT_TRUE(m_changes.emplace(k, Entry{c, 0}).second) << "planted twice: " << k;
        }
    }
    // The change planted under these names, marked as found.
    const PlantedChange* Take(const std::string& sArea, const std::string& sWhat,
                              const std::string& sKey, const std::string& sField)
    {
        auto it = m_changes.find(Key(sArea, sWhat, sKey, sField));
        // Null means that nothing was planted under these names. Callers use this both ways: as an
        // error where the files differ, and as the normal case where they ask about each possible
        // change in turn.
        if (it == m_changes.end())
            return nullptr;
        // A count rather than a flag, so that ExpectAllFound() also notices a change that two
        // checks claimed. The pointer returned stays good for the life of the plan, as the map
        // gets no entries after construction.
        ++it->second.nFound;
        return &it->second.change;
    }
    const PlantedChange* Find(const std::string& sArea, const std::string& sWhat,
                              const std::string& sKey, const std::string& sField) const
    {
        auto it = m_changes.find(Key(sArea, sWhat, sKey, sField));
        return it == m_changes.end() ? nullptr : &it->second.change;
    }
    // Every change found exactly once.
    void ExpectAllFound() const
    {
        // Zero means a change that was listed but not seen in the files; two or more means that
        // one entry was used to explain several differences.
        for (const auto& [k, e] : m_changes)
            EXPECT_EQ(e.nFound, 1) << "planted change " << k << " found " << e.nFound << " times";
    }
    // Counts entries by area and kind, whatever their key and field, so a node with both a new
    // parent and a new hop count adds two to "moved".
    std::size_t Count(const std::string& sArea, const std::string& sWhat) const
    {
        std::size_t n = 0;
        for (const auto& [k, e] : m_changes)
            n += e.change.sArea == sArea && e.change.sWhat == sWhat ? 1 : 0;
        return n;
    }

  private:
    struct Entry
    {
        PlantedChange change;
        int nFound;
    };
    // Joins the four names into one map key, such as nodes|moved|17|hops. A change without a field
    // ends in the bar, which keeps it distinct from one that has a field.
    static std::string Key(const std::string& a, const std::string& w, const std::string& k,
                           const std::string& f)
    {
        return a + "|" + w + "|" + k + "|" + f;
    }
    std::map<std::string, Entry> m_changes;
};

std::string Num(long long n)
{
    return std::to_string(n);
}
// Gives the JSON form in which the planted list holds text. Nothing is escaped, so it suits text
// without quotes or backslashes, such as the type names, addresses and day strings used here.
std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}
// The high byte comes before the point and the low byte after it, both in hexadecimal. The low
// byte is padded with a space, not a zero: 0x0112 gives "V 1.12", and 0x0105 gives "V 1. 5".
std::string Firmware(WORD w)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "V %x.%2x", static_cast<unsigned>(w >> 8),
                  static_cast<unsigned>(w & 0xFF));
    return sz;
}
// The lowest byte is the first number of the address: 0x0100A8C0 gives 192.168.0.1.
std::string Dotted(DWORD ip)
{
    return std::to_string(ip & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) + "." +
           std::to_string((ip >> 16) & 0xFF) + "." + std::to_string(ip >> 24);
}
// The index is the node type byte. Values above 6 would lie outside the table and share the name
// of type 0.
const char* TypeName(BYTE t)
{
    static const char* const kNames[] = {"Undefined type",   "Radio router", "Radio probe",
                                         "Ethernet probe",   "Converter",    "Extender",
                                         "Driver-cabin unit"};
    return t <= 6 ? kNames[t] : "Undefined type";
}

std::optional<int> CommPercent(const COMMSTAT& c)
{
    // The initialiser goes by position: actual before expected, the last 24 hours before the whole
    // time. Swapping two of them would still compile and give a wrong percentage.
    kv::overview::CommCounters cc{c.dwActualComm24h, c.dwExpectedComm24h, c.dwActualCommAll,
                                  c.dwExpectedCommAll};
    return kv::overview::CommPercent(cc);
}

// The overview's judgement of a node from its status record.
kv::overview::Severity Health(const DASNODESTATUS& s)
{
    kv::overview::OverviewNode n;
    const BYTE t = s.Node.byNodeType;
    // The type decides which readings count, by the numbers of TypeName(): battery for radio
    // probes, Ethernet probes and driver-cabin units, radio quality for routers, radio probes and
    // cabin units. A reading left out keeps the value that OverviewNode starts with, so a byte
    // without meaning for the type does not enter the judgement.
    if (t == 2 || t == 3 || t == 6)
        n.nBattery = s.NodeStatus.byBatteryCapacity;
    if (t == 1 || t == 2 || t == 6)
        n.nRadioQuality = s.NodeStatus.byRadioQuality;
    if (t >= 1 && t <= 6)
        n.comm =
            kv::overview::CommCounters{s.CommStat.dwActualComm24h, s.CommStat.dwExpectedComm24h,
                                       s.CommStat.dwActualCommAll, s.CommStat.dwExpectedCommAll};
    // The image and the place in the tree are fixed to good values for both exports. A difference
    // in severity can then come only from the status record.
    n.image = kv::overview::ImageState::Ok;
    n.bInTree = true;
    return kv::overview::AssessHealth(n).worst;
}
// Whatever is neither critical nor warning is named "ok", the word the planted list has to use for
// it as well.
const char* SeverityName(kv::overview::Severity s)
{
    return s == kv::overview::Severity::Critical  ? "critical"
           : s == kv::overview::Severity::Warning ? "warning"
                                                  : "ok";
}

// A day of a recipient's week, one sign per quarter hour.
std::string DayText(const RCPTSCHEDULE& s, std::size_t d)
{
    // The result is 96 signs long, one for each quarter hour of the day; four signs make an hour,
    // so sign 32 begins eight hours after the first.
    std::string t;
    for (std::size_t b = 0; b < 96; ++b)
        t += s.Bit(d, b) ? 'X' : '.';
    return t;
}

// The nodes of an export in table order (rows not in use as UNDEF_ID).
std::vector<DASNODESTATUS> NodeRows(const fs::path& dir)
{
    return Records<DASNODESTATUS>(ReadFile(dir / "nodestatus.bin"));
}

// Every ID of every node block, as the inspector reads it: by SN and block
// ("ro" the info block, "rw" the configuration block).
std::map<std::pair<DWORD, std::string>, std::map<WORD, std::vector<BYTE>>>
NodeIds(const fs::path& dir)
{
    std::vector<kvinspect::ExportBlock> blocks;
    std::vector<std::string> notes;
    std::string error;
    // An EXPECT, as the function returns a value. After a failed read the loop below goes on with
    // whatever blocks were delivered.
    EXPECT_TRUE(kvinspect::ReadExportBlocks(dir.string(), std::nullopt, blocks, notes, error))
        << error;
    std::map<std::pair<DWORD, std::string>, std::map<WORD, std::vector<BYTE>>> ids;
    for (const kvinspect::ExportBlock& b : blocks) {
        // rfind() with position 0 tests for a prefix alone, so blocks with labels of other files
        // are passed over.
        if (b.sLabel.rfind("getnodes.bin", 0) != 0)
            continue;
        const kvinspect::BlockReport r =
            kvinspect::InspectBlock(b.sLabel, b.bytes.data(), b.bytes.size());
        // The size tells the two blocks of a node apart: INFO_BLOCK_SIZE is the info block, any
        // other size counts as configuration. The operator[] creates the entry even where a block
        // yields no IDs, so IDs that show up in it in the other export are still noticed.
        auto& m = ids[{b.dwSn, b.bytes.size() == INFO_BLOCK_SIZE ? "ro" : "rw"}];
        // emplace() keeps the first data found for an ID and ignores a repeat within the same
        // block.
        for (const kvinspect::IdEntry& e : r.ids)
            m.emplace(e.wId, e.data);
    }
    return ids;
}

// The component tree as the analyser builds it: by SN, parent and level.
std::map<DWORD, std::pair<DWORD, int>> Tree(const fs::path& dir)
{
    DirectorySource source(dir.string());
    // The analyser's reports go to memory and are dropped with this function; what is wanted is
    // the list of tree entries that the run leaves in its RunState.
    MemorySink sink;
    std::unique_ptr<OutFile> pConsole = OutFile::Memory();
    RunState run(source, sink, *pConsole);
    EXPECT_EQ(kv::Analyze(run), 0);
    std::map<DWORD, std::pair<DWORD, int>> tree;
    for (const RunState::TreeEntry& e : run.treeEntries)
        tree.emplace(e.dwSN, std::make_pair(e.dwParentSN, e.nLevel));
    return tree;
}

// Compares a first export (a) with its later export (b) file by file and
// checks that they differ by the planted changes and by nothing else.
void CheckPlanted(const fs::path& a, const fs::path& b, const Made& later)
{
    // The parts below share one method: take the first export's record, carry over from the later
    // one the fields for which Take() finds a planted change, and compare the encoded results. An
    // unplanned difference fails that comparison, and a planted change that no part meets fails in
    // ExpectAllFound(). The node part has to come first, as it fills the sets of added and moved
    // nodes that the tree, router and slot parts use.
    Plan plan(later.planted);
    const DWORD dwDays = later.opt.laterByDays;
    // The later export's time is a whole number of days after the first: 90 days add 7776000
    // seconds and give 992349000. The longest span used here, 3650 days, still fits a DWORD.
    const DWORD dwLaterNow = kFirstNow + dwDays * 86400u;
    const DWORD dwBase = later.opt.baseSN;

    // Files that a later export keeps as they were.
    for (const char* f :
         {"getbase.bin", "alarmsrcrec.bin", "alarmroute.bin", "currentalerts.bin", "zones.bin"})
        EXPECT_EQ(ReadFile(a / f), ReadFile(b / f)) << f;

    // Nodes: the rows of the removed ones go, the new ones come last.
    const std::vector<DASNODESTATUS> rowsA = NodeRows(a);
    const std::vector<DASNODESTATUS> rowsB = NodeRows(b);
    // Rows not in use are left out of both maps, as they share one ID and could not be told apart
    // by it.
    std::map<DWORD, DASNODESTATUS> nodesA, nodesB;
    for (const DASNODESTATUS& s : rowsA)
        if (s.Node.dwNodeSN != UNDEF_ID)
            nodesA.emplace(s.Node.dwNodeSN, s);
    for (const DASNODESTATUS& s : rowsB)
        if (s.Node.dwNodeSN != UNDEF_ID)
            nodesB.emplace(s.Node.dwNodeSN, s);
    // Serial numbers as the later table must list them. If the first export has nodes 1, 2 and 3,
    // and 2 is removed and 9 added, this becomes 1, 3, 9.
    std::vector<DWORD> expectedOrder;
    for (const DASNODESTATUS& s : rowsA) {
        const DWORD sn = s.Node.dwNodeSN;
        if (sn != UNDEF_ID && nodesB.count(sn) == 0) {
            const PlantedChange* c = plan.Take("nodes", "removed", Num(sn), "");
            EXPECT_NE(c, nullptr) << "node " << sn << " is gone unplanned";
            if (c != nullptr) {
                EXPECT_EQ(c->old.sText, Quoted(TypeName(s.Node.byNodeType)));
                EXPECT_EQ(c->now.sText, "null");
            }
            continue;
        }
        // Rows not in use get here as well and stay in the expected order, so the later table must
        // keep them at their places.
        expectedOrder.push_back(sn);
    }
    std::set<DWORD> added;
    for (const DASNODESTATUS& s : rowsB) {
        const DWORD sn = s.Node.dwNodeSN;
        // An unused row is not added to the expected order here, so one that the later table has
        // in excess makes the comparison of the two orders fail.
        if (sn == UNDEF_ID || nodesA.count(sn) != 0)
            continue;
        added.insert(sn);
        expectedOrder.push_back(sn);
        const PlantedChange* c = plan.Take("nodes", "added", Num(sn), "");
        EXPECT_NE(c, nullptr) << "node " << sn << " is new unplanned";
        if (c != nullptr) {
            EXPECT_EQ(c->old.sText, "null");
            EXPECT_EQ(c->now.sText, Quoted(TypeName(s.Node.byNodeType)));
        }
    }
    std::vector<DWORD> orderB;
    for (const DASNODESTATUS& s : rowsB)
        orderB.push_back(s.Node.dwNodeSN);
    EXPECT_EQ(orderB, expectedOrder);
    EXPECT_LE(nodesB.size(), 340u);
    // getnodes.bin holds the same nodes in the same order.
    std::vector<DWORD> imagesB;
    for (const DASNODEGET& g : Records<DASNODEGET>(ReadFile(b / "getnodes.bin")))
        imagesB.push_back(g.Node.dwNodeSN);
    EXPECT_EQ(imagesB, orderB);

    // The nodes of both: every field as it was but for the planted ones.
    std::set<DWORD> moved;
    for (const auto& [sn, sa] : nodesA) {
        auto itB = nodesB.find(sn);
        if (itB == nodesB.end())
            continue;
        const DASNODESTATUS& sb = itB->second;
        // Starts as the old record and receives the planted fields one by one; what is left must
        // equal the later record byte for byte.
        DASNODESTATUS expect = sa;
        if (const PlantedChange* c = plan.Take("nodes", "moved", Num(sn), "parent")) {
            // The planted list writes the word "base" where the record holds the base's own serial
            // number.
            auto parent = [dwBase](DWORD host) {
                return host == dwBase ? Quoted("base") : Num(host);
            };
            EXPECT_EQ(c->old.sText, parent(sa.dwRadioHost));
            EXPECT_EQ(c->now.sText, parent(sb.dwRadioHost));
            EXPECT_NE(sa.dwRadioHost, sb.dwRadioHost);
            expect.dwRadioHost = sb.dwRadioHost;
            // Remembered for the checks of the tree and the router configuration, where a move has
            // to show as well.
            moved.insert(sn);
        }
        if (const PlantedChange* c = plan.Take("nodes", "firmware", Num(sn), "")) {
            EXPECT_EQ(c->old.sText, Quoted(Firmware(sa.NodeStatus.wFirmwareVersion)));
            EXPECT_EQ(c->now.sText, Quoted(Firmware(sb.NodeStatus.wFirmwareVersion)));
            expect.NodeStatus.wFirmwareVersion = sb.NodeStatus.wFirmwareVersion;
        }
        if (const PlantedChange* c = plan.Take("health", "battery", Num(sn), "")) {
            const int nOld = sa.NodeStatus.byBatteryCapacity;
            const int nNew = sb.NodeStatus.byBatteryCapacity;
            EXPECT_EQ(c->old.sText, Num(nOld));
            EXPECT_EQ(c->now.sText, Num(nNew));
            EXPECT_LT(nNew, nOld) << "a battery that did not drop";
            // An ASSERT, since the next lines read the first element. It leaves CheckPlanted() at
            // once, and the calling test asks for that with HasFatalFailure().
            ASSERT_EQ(c->extra.size(), 1u);
            EXPECT_EQ(c->extra[0].first, "dropPer30Days");
            // The drop is scaled to 30 days: 6 points in 90 days are 2 per 30 days. The list keeps
            // two decimals, so the text can be off by half a hundredth: 5 points in 400 days are
            // 0.375, written as 0.37 or 0.38. The tolerance lies just above 0.005 to allow for
            // such a tie.
            EXPECT_NEAR(std::stod(c->extra[0].second.sText), (nOld - nNew) * 30.0 / dwDays,
                        0.00501);
            expect.NodeStatus.byBatteryCapacity = sb.NodeStatus.byBatteryCapacity;
        }
        if (const PlantedChange* c = plan.Take("health", "radio", Num(sn), "")) {
            EXPECT_EQ(c->old.sText, Num(sa.NodeStatus.byRadioQuality));
            EXPECT_EQ(c->now.sText, Num(sb.NodeStatus.byRadioQuality));
            expect.NodeStatus.byRadioQuality = sb.NodeStatus.byRadioQuality;
        }
        if (const PlantedChange* c = plan.Take("health", "comm", Num(sn), "")) {
            // No percentage at all is turned into -1, which cannot be mistaken for a true 0
            // percent.
            EXPECT_EQ(c->old.sText, Num(CommPercent(sa.CommStat).value_or(-1)));
            EXPECT_EQ(c->now.sText, Num(CommPercent(sb.CommStat).value_or(-1)));
            // Only the actual count of the last 24 hours may differ. The expected counts and the
            // totals are not carried over, so a change in them fails the comparison below.
            expect.CommStat.dwActualComm24h = sb.CommStat.dwActualComm24h;
        }
        EXPECT_EQ(Encoded(expect), Encoded(sb)) << "node " << sn << " changed unplanned";

        const kv::overview::Severity gA = Health(sa);
        const kv::overview::Severity gB = Health(sb);
        const bool bWasCritical = gA == kv::overview::Severity::Critical;
        const bool bIsCritical = gB == kv::overview::Severity::Critical;
        // Only crossing into or out of critical has to be listed. A node that goes from ok to
        // warning needs no entry, one that goes from warning to critical needs "critical", and one
        // that goes from critical to ok or warning needs "recovered".
        if (bWasCritical != bIsCritical) {
            const PlantedChange* c =
                plan.Take("health", bIsCritical ? "critical" : "recovered", Num(sn), "");
            EXPECT_NE(c, nullptr) << "node " << sn << " crossed the critical line unplanned";
            if (c != nullptr) {
                EXPECT_EQ(c->old.sText, Quoted(SeverityName(gA)));
                EXPECT_EQ(c->now.sText, Quoted(SeverityName(gB)));
            }
        }
    }

    // The component tree: the analyser places every node of the later
    // export, the moved ones below their new hosts at the planted hop
    // count, the new ones below theirs, everything else where it was.
    const auto treeA = Tree(a);
    const auto treeB = Tree(b);
    for (const auto& [sn, s] : nodesB) {
        auto itB = treeB.find(sn);
        auto itA = treeA.find(sn);
        // A node of both exports that the first tree lacks must be missing from the later tree
        // too. Moved and new nodes are exempt, as their place in the later tree is checked on its
        // own.
        if (itA == treeA.end() && moved.count(sn) == 0 && added.count(sn) == 0) {
            // Below a router whose image was damaged on purpose: out of
            // both trees.
            EXPECT_EQ(itB, treeB.end()) << "node " << sn;
            continue;
        }
        ASSERT_NE(itB, treeB.end()) << "node " << sn << " is not in the later tree";
        // The tree marks a node directly below the base with UNDEF_ID as its parent, while the
        // status record names the base's serial number. This brings both to the same form.
        const DWORD dwParent = itB->second.first == UNDEF_ID ? dwBase : itB->second.first;
        const int nLevel = itB->second.second;
        if (moved.count(sn) != 0 || added.count(sn) != 0) {
            // A node without a radio host has nothing to compare its parent with; its level is
            // still checked below.
            if (s.dwRadioHost != UNDEF_ID) {
                EXPECT_EQ(dwParent, s.dwRadioHost) << "node " << sn;
            }
            // The base counts as level 0, so a node directly below it is at level 1 and one below
            // a router of level 1 is at level 2. The -1 stands for a parent that the later tree
            // does not hold.
            const int nParentLevel = dwParent == dwBase      ? 0
                                     : treeB.count(dwParent) ? treeB.at(dwParent).second
                                                             : -1;
            EXPECT_EQ(nLevel, nParentLevel + 1) << "node " << sn;
            // A hop count can be compared only if the node had a place in the first tree. For a
            // moved node that had none, a planted "hops" entry stays unfound and is reported at
            // the end.
            if (moved.count(sn) != 0 && itA != treeA.end()) {
                // Taken before the levels are compared, so that an entry planted for a move
                // between hosts of equal depth is caught as well: such a move changes the parent
                // but not the hop count.
                const PlantedChange* c = plan.Take("nodes", "moved", Num(sn), "hops");
                if (itA->second.second != nLevel) {
                    EXPECT_NE(c, nullptr) << "node " << sn << ": hop count changed unplanned";
                    if (c != nullptr) {
                        EXPECT_EQ(c->old.sText, Num(itA->second.second));
                        EXPECT_EQ(c->now.sText, Num(nLevel));
                    }
                } else {
                    EXPECT_EQ(c, nullptr) << "node " << sn << ": hop count planted, not changed";
                }
            }
        } else if (itA != treeA.end()) {
            // Compares parent and level together, so a node that moved along with a router above
            // it has to be listed as moved, too.
            EXPECT_EQ(itA->second, itB->second) << "node " << sn << " moved in the tree unplanned";
        }
    }

    // Images: the IDs that differ, block by block, are the planted ones.
    const auto idsA = NodeIds(a);
    const auto idsB = NodeIds(b);
    for (const auto& [where, mb] : idsB) {
        auto itA = idsA.find(where);
        // A block without a counterpart, such as that of a new node, has nothing to be compared
        // with. Blocks of removed nodes do not come up, as the loop goes over the later export.
        if (itA == idsA.end())
            continue;
        const auto& ma = itA->second;
        // The union of the IDs of both blocks, so that one that was dropped is looked at as well
        // as one that was added.
        std::set<WORD> all;
        for (const auto& [w, d] : ma)
            all.insert(w);
        for (const auto& [w, d] : mb)
            all.insert(w);
        for (WORD w : all) {
            const bool bInA = ma.count(w) != 0;
            const bool bInB = mb.count(w) != 0;
            // An ID stored in one export only is a change of the block too.
            if (bInA && bInB && ma.at(w) == mb.at(w))
                continue;
            // Builds the field name of the planted list: the block, a slash and the ID in four
            // hexadecimal digits, such as rw/0x0012.
            char sz[24];
            std::snprintf(sz, sizeof sz, "%s/0x%04X", where.second.c_str(),
                          static_cast<unsigned>(w));
            EXPECT_NE(plan.Take("images", "changed", Num(where.first), sz), nullptr)
                << "node " << where.first << " " << sz << " changed unplanned";
        }
    }

    // The base: its status as it was but for the planted settings.
    {
        const std::vector<BASESTATUS> va = Records<BASESTATUS>(ReadFile(a / "basestatus.bin"));
        const std::vector<BASESTATUS> vb = Records<BASESTATUS>(ReadFile(b / "basestatus.bin"));
        // There has to be exactly one record on each side before the first element is used below.
        ASSERT_EQ(va.size(), 1u);
        ASSERT_EQ(vb.size(), 1u);
        BASESTATUS expect = va[0];
        if (const PlantedChange* c = plan.Take("base", "changed", "Secondary DNS Server", "")) {
            EXPECT_EQ(c->old.sText, Quoted(Dotted(va[0].IPStatus.dwSecondaryDNSServer)));
            EXPECT_EQ(c->now.sText, Quoted(Dotted(vb[0].IPStatus.dwSecondaryDNSServer)));
            expect.IPStatus.dwSecondaryDNSServer = vb[0].IPStatus.dwSecondaryDNSServer;
        }
        // The key must match the generator's spelling letter for letter; otherwise the change
        // would count as unplanned here and as not found at the end.
        if (const PlantedChange* c = plan.Take("base", "changed", "Send G Count", "")) {
            EXPECT_EQ(c->old.sText, Num(va[0].GSMStatus.dwSendQCount));
            EXPECT_EQ(c->now.sText, Num(vb[0].GSMStatus.dwSendQCount));
            expect.GSMStatus.dwSendQCount = vb[0].GSMStatus.dwSendQCount;
        }
        EXPECT_EQ(Encoded(expect), Encoded(vb[0])) << "the base changed unplanned";
    }

    // The router configuration: only the rows of routers that lost or
    // gained a node change, and every row lists the router's nodes.
    {
        // Routers whose list of nodes may differ: the old and the new host of a moved node, the
        // host of a new node and the former host of a removed one. The set may also hold the base
        // or UNDEF_ID; rows not in use are sorted out before their content is judged.
        std::set<DWORD> hosts;
        for (DWORD sn : moved) {
            hosts.insert(nodesA.at(sn).dwRadioHost);
            hosts.insert(nodesB.at(sn).dwRadioHost);
        }
        for (DWORD sn : added)
            hosts.insert(nodesB.at(sn).dwRadioHost);
        for (const auto& [sn, s] : nodesA)
            if (nodesB.count(sn) == 0)
                hosts.insert(s.dwRadioHost);
        const auto ra = Records<ROUTERCFG>(ReadFile(a / "routercfg.bin"));
        const auto rb = Records<ROUTERCFG>(ReadFile(b / "routercfg.bin"));
        // The rows are compared by index from here on, so a different number of them ends the
        // check.
        ASSERT_EQ(ra.size(), rb.size());
        for (std::size_t i = 0; i < ra.size(); ++i) {
            EXPECT_EQ(ra[i].dwRouterSN, rb[i].dwRouterSN);
            if (rb[i].dwRouterSN == UNDEF_ID || hosts.count(rb[i].dwRouterSN) == 0) {
                EXPECT_EQ(Encoded(ra[i]), Encoded(rb[i])) << "router row " << i;
                continue;
            }
            // The row's list must hold exactly the nodes that name this router as their radio host
            // in the later export. Both sides are sets, so the order within the row is free.
            std::set<DWORD> listed, below;
            for (DWORD sn : rb[i].dwProbeSNs)
                if (sn != UNDEF_ID)
                    listed.insert(sn);
            for (const auto& [sn, s] : nodesB)
                if (s.dwRadioHost == rb[i].dwRouterSN)
                    below.insert(sn);
            EXPECT_EQ(listed, below) << "router " << rb[i].dwRouterSN;
        }
    }

    // Alarm groups: only the planted condition's value.
    {
        const auto ga = Records<ALARMGROUPSRECORD>(ReadFile(a / "alarmgroups.bin"));
        const auto gb = Records<ALARMGROUPSRECORD>(ReadFile(b / "alarmgroups.bin"));
        ASSERT_EQ(ga.size(), gb.size());
        for (std::size_t i = 0; i < ga.size(); ++i) {
            ALARMGROUPSRECORD expect = ga[i];
            // Asks for each condition of the group in turn. The list counts conditions from 1, so
            // entry 0 is "Condition 1".
            for (std::size_t k = 0; k < ALRTSTREAM::MAX_ENTRIES; ++k) {
                const PlantedChange* c =
                    plan.Take("config", "changed", "alarmgroups/" + Num(ga[i].m_ulAlarmGroupId),
                              "Condition " + std::to_string(k + 1));
                if (c == nullptr)
                    continue;
                const ALRTCONDLIMIT la = ga[i].m_szCondition.vEntry[k].Limit();
                const ALRTCONDLIMIT lb = gb[i].m_szCondition.vEntry[k].Limit();
                // The record stores a float, while the list has a decimal text that is read as a
                // double. The comparison in float precision keeps the conversion from failing the
                // test.
                EXPECT_FLOAT_EQ(static_cast<float>(std::stod(c->old.sText)), la.fVal);
                EXPECT_FLOAT_EQ(static_cast<float>(std::stod(c->now.sText)), lb.fVal);
                EXPECT_NE(la.fVal, lb.fVal);
                expect.m_szCondition.vEntry[k].SetLimit(lb);
            }
            EXPECT_EQ(Encoded(expect), Encoded(gb[i])) << "alarm group row " << i;
        }
    }

    // Recipients: only the planted day of the planted recipient.
    {
        // The index is the day's place in the schedule, so entry 0 of dwDaySchedule is Monday. The
        // names are also the field names of the planted list.
        static const char* const kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
        const auto ra = Records<RECIPIENTRECORD>(ReadFile(a / "alarmrcps.bin"));
        const auto rb = Records<RECIPIENTRECORD>(ReadFile(b / "alarmrcps.bin"));
        ASSERT_EQ(ra.size(), rb.size());
        for (std::size_t i = 0; i < ra.size(); ++i) {
            RECIPIENTRECORD expect = ra[i];
            for (std::size_t d = 0; d < 7; ++d) {
                const PlantedChange* c = plan.Take(
                    "config", "changed", "alarmrcps/" + Num(ra[i].m_ulRecipientId), kDays[d]);
                if (c == nullptr)
                    continue;
                EXPECT_EQ(c->old.sText, Quoted(DayText(ra[i].m_ulSchedule, d)));
                EXPECT_EQ(c->now.sText, Quoted(DayText(rb[i].m_ulSchedule, d)));
                EXPECT_NE(c->old.sText, c->now.sText);
                // The whole day is carried over; the other six days must be equal in the
                // comparison below.
                expect.m_ulSchedule.dwDaySchedule[d] = rb[i].m_ulSchedule.dwDaySchedule[d];
            }
            EXPECT_EQ(Encoded(expect), Encoded(rb[i])) << "recipient row " << i;
        }
    }

    // Slots: the first export's slots unchanged, then the new probes'.
    {
        const std::string pa = ReadFile(a / "physslotinfo.bin");
        const std::string pb = ReadFile(b / "physslotinfo.bin");
        const std::string ma = ReadFile(a / "slotmapping.bin");
        const std::string mb = ReadFile(b / "slotmapping.bin");
        const std::string la = ReadFile(a / "logslotinfo.bin");
        const std::string lb = ReadFile(b / "logslotinfo.bin");
        // Makes sure that the later file can contain the first one as a prefix. New slots may only
        // be appended, because a slot's number is its position in the file.
        ASSERT_GE(pb.size(), pa.size());
        EXPECT_EQ(pb.substr(0, pa.size()), pa);
        EXPECT_EQ(mb.substr(0, ma.size()), ma);
        EXPECT_EQ(lb.substr(0, la.size()), la);
        const auto physB = Records<PHYSICALSLOTINFO>(pb);
        // The number of the first new slot; slots from here on have to belong to new nodes.
        const std::size_t nFirst = pa.size() / PHYSICALSLOTINFO::SIZE;
        std::set<DWORD> newLogical;
        for (std::size_t i = nFirst; i < physB.size(); ++i) {
            EXPECT_EQ(added.count(physB[i].Src.dwLoggerSN), 1u) << "slot " << i;
            // A new probe can have measured only between the two exports, so its newest value lies
            // after the first export's time and not after the later one's.
            EXPECT_GT(physB[i].NewestVal.dwTimestamp, kFirstNow);
            EXPECT_LE(physB[i].NewestVal.dwTimestamp, dwLaterNow);
            // The mapping file holds one little-endian DWORD for each physical slot, so slot 10 is
            // read at byte 40.
            const DWORD dwLogical = LeDword(Bytes(mb, 4 * i));
            newLogical.insert(dwLogical);
            const PlantedChange* c =
                plan.Take("config", "added", "slotmapping/" + Num(static_cast<long long>(i)), "");
            EXPECT_NE(c, nullptr) << "slot " << i;
            if (c != nullptr) {
                EXPECT_EQ(c->old.sText, "null");
                EXPECT_EQ(c->now.sText, "{\"Logical Slot ID\": " + Num(dwLogical) + "}");
            }
        }
        // Both files must describe the same number of slots.
        EXPECT_EQ(mb.size() / 4, physB.size());
        std::set<DWORD> logicalAdded;
        // Records of base version 2 carry their ID. Otherwise the position is the ID: if the first
        // export has 12 records, the next ones are numbers 12, 13 and so on.
        if (later.opt.baseVersion == 2) {
            for (const auto& l : Records<LOGICALSLOTINFO2>(lb.substr(la.size())))
                logicalAdded.insert(l.dwID);
        } else {
            for (std::size_t k = la.size() / LOGICALSLOTINFO::SIZE;
                 k < lb.size() / LOGICALSLOTINFO::SIZE; ++k)
                logicalAdded.insert(static_cast<DWORD>(k));
        }
        // Checks both directions at once: each new slot maps to a newly added logical slot, and no
        // logical slot was added without a physical one that uses it.
        EXPECT_EQ(logicalAdded, newLogical);
    }

    // Logs: the first export's records, then those logged since, each
    // after the first export's newest stamp and none after the later
    // export's time.
    for (int iLog = 0; iLog < kv::timeline::kNumLogs; ++iLog) {
        const std::string sName(kv::timeline::LogName(iLog));
        const std::size_t cbRecord = kv::timeline::LogRecordSize(iLog);
        const std::string la = ReadFile(a / (std::string(kv::timeline::LogFile(iLog)) + ".bin"));
        const std::string lb = ReadFile(b / (std::string(kv::timeline::LogFile(iLog)) + ".bin"));
        // The difference of the two record counts is unsigned, so a log that shrank must end the
        // check before it is computed.
        ASSERT_GE(lb.size(), la.size()) << sName;
        EXPECT_EQ(lb.substr(0, la.size()), la) << sName;
        const std::size_t nA = la.size() / cbRecord;
        const std::size_t nB = lb.size() / cbRecord;
        const PlantedChange* c = plan.Take("logs", "new_records", sName, "");
        // A log that did not grow must have no entry, not even one with a count of 0.
        if (nB == nA) {
            EXPECT_EQ(c, nullptr) << sName;
            continue;
        }
        EXPECT_NE(c, nullptr) << sName << " grew unplanned";
        if (c != nullptr) {
            EXPECT_EQ(c->old.sText, Num(static_cast<long long>(nA)));
            EXPECT_EQ(c->now.sText, Num(static_cast<long long>(nB)));
            ASSERT_EQ(c->extra.size(), 1u);
            EXPECT_EQ(c->extra[0].first, "count");
            EXPECT_EQ(c->extra[0].second.sText, Num(static_cast<long long>(nB - nA)));
        }
        // The newest stamp is searched in all the old records, not read from the last one, because
        // the records can be in random order of time.
        DWORD dwNewest = 0;
        for (std::size_t i = 0; i < nA; ++i) {
            const DWORD t = kv::timeline::RecordStamp(iLog, Bytes(la, i * cbRecord));
            // This value would win every comparison as the maximum, and no new record could then
            // be later than it. Records that carry it are left out.
            if (t != 0xFFFFFFFFu)
                dwNewest = std::max(dwNewest, t);
        }
        // The new records have to be in order of time among themselves, whatever the order of the
        // old ones; equal stamps are allowed.
        DWORD dwLast = 0;
        for (std::size_t i = nA; i < nB; ++i) {
            const DWORD t = kv::timeline::RecordStamp(iLog, Bytes(lb, i * cbRecord));
            EXPECT_GT(t, dwNewest) << sName << " record " << i;
            // Needed beside the check against the newest stamp: for a log that was empty at first,
            // that stamp is 0 and sets no limit.
            EXPECT_GT(t, kFirstNow) << sName << " record " << i;
            EXPECT_LE(t, dwLaterNow) << sName << " record " << i;
            EXPECT_GE(t, dwLast) << sName << " record " << i;
            dwLast = t;
        }
    }

    // Comes last, after all the parts have had their chance to take changes. What is unclaimed by
    // now was listed but did not happen.
    plan.ExpectAllFound();
}

// Options of the cases: preset and shape.
struct Case
{
    // Becomes part of the directory name and the test's name, so it must be unique and consist of
    // letters, digits and underscores, as googletest requires of parameter names.
    const char* szName;
    std::vector<std::string> args;
};

// The shapes reach different branches of CheckPlanted(): base version 1 numbers its logical slots
// by position, damaged images can keep nodes out of both trees, and the random order of time puts
// the newest old record anywhere in a log.
const Case kCases[] = {
    {"demo", {"--preset", "demo"}},
    {"minimal", {"--preset", "minimal"}},
    {"max", {"--preset", "max", "--records", "40", "--current-alerts", "5"}},
    {"v1_config",
     {"--preset", "demo", "--base-version", "1", "--routing", "config", "--routers", "3",
      "--radio-probes", "14", "--records", "20"}},
    {"mixed_damaged",
     {"--preset", "demo", "--routing", "mixed", "--routers", "4", "--radio-probes", "30",
      "--corrupt-images", "6", "--records", "30"}},
    {"random_order",
     {"--preset", "demo", "--time-order", "random", "--time-span", "3000", "--records", "60"}},
};

// The fixture has no state and only carries the parameter. Its instances are registered as
// Presets/PlantedChanges, so they do not mix with the plain PlantedChanges test below.
class PlantedChanges : public ::testing::TestWithParam<Case>
{
};

TEST_P(PlantedChanges, AreExactlyWhatDiffersOverSeedsAndSpans)
{
    const Case& tc = GetParam();
    // (seed, days): short and long spans, a year and more.
    const std::pair<int, int> kRuns[] = {{1, 90}, {2, 1}, {3, 30}, {4, 400}, {5, 3650}};
    for (const auto& [seed, days] : kRuns) {
        SCOPED_TRACE(std::string(tc.szName) + " seed " + std::to_string(seed) + " days " +
                     std::to_string(days));
        TempDir dir(std::string(tc.szName) + "_" + std::to_string(seed));
        // Both exports are made from this same list, so that --later-by is the one option in which
        // they differ, apart from the directory.
        const std::vector<std::string> args = With(tc.args, {"--seed", std::to_string(seed)});
        Make(args, dir / "first");
        const Made later = Make(With(args, {"--later-by", std::to_string(days)}), dir / "later");
        CheckPlanted(dir / "first", dir / "later", later);
        // A failed ASSERT leaves CheckPlanted() but not this loop. Without this test the remaining
        // runs would go on after a fatal failure.
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, PlantedChanges, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.szName);
                         });

// Every kind of change comes in the demo installation, whatever the seed.
TEST(PlantedChanges, DemoHoldsEveryKind)
{
    for (int seed = 10; seed < 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The same name serves each seed: the directory is removed at the end of the round and
        // made anew in the next.
        TempDir dir("kinds");
        const Made m =
            Make({"--preset", "demo", "--seed", std::to_string(seed), "--later-by", "90"},
                 dir / "later");
        // Building the plan also checks that no change is listed twice. The files themselves are
        // not compared in this test, so the counts speak about the list alone.
        const Plan plan(m.planted);
        EXPECT_EQ(plan.Count("nodes", "removed"), 1u);
        EXPECT_EQ(plan.Count("nodes", "added"), 2u);
        // A lower bound, as one move gives an entry for the parent and, where the depth changes,
        // another for the hop count.
        EXPECT_GE(plan.Count("nodes", "moved"), 1u);
        EXPECT_EQ(plan.Count("nodes", "firmware"), 1u);
        EXPECT_GE(plan.Count("health", "battery"), 4u);
        EXPECT_EQ(plan.Count("health", "radio"), 1u);
        EXPECT_EQ(plan.Count("health", "comm"), 1u);
        EXPECT_GE(plan.Count("health", "critical"), 1u);
        EXPECT_EQ(plan.Count("base", "changed"), 2u);
        EXPECT_EQ(plan.Count("config", "changed"), 2u); // a condition, a recipient's day
        EXPECT_EQ(plan.Count("config", "added"), 4u);   // two channels of two probes
        EXPECT_EQ(plan.Count("logs", "new_records"), 7u);
        EXPECT_GE(plan.Count("images", "changed"), 2u);
    }
}

// The same seed and options give the same bytes and the same list; another
// span gives another export of the same changes.
TEST(LaterExport, IsDeterministic)
{
    TempDir dir("determinism");
    const std::vector<std::string> args = {"--preset", "demo", "--seed", "7", "--later-by", "90"};
    // The two exports go to different directories, so the comparison also shows that the path has
    // no influence on the bytes or the list.
    const Made m1 = Make(args, dir / "one");
    const Made m2 = Make(args, dir / "two");
    EXPECT_EQ(m1.sJson, m2.sJson);
    for (const std::string& f : ExportFileNames())
        EXPECT_EQ(ReadFile(dir / "one" / f), ReadFile(dir / "two" / f)) << f;
    const Made m3 = Make({"--preset", "demo", "--seed", "7", "--later-by", "30"}, dir / "three");
    EXPECT_NE(ReadFile(dir / "one" / "eventlogrec.bin"),
              ReadFile(dir / "three" / "eventlogrec.bin"));
    // The same nodes change, by other amounts.
    auto keys = [](const Made& m, const char* szArea) {
        // Puts together the names of the changes without their old and new values, so that two
        // spans can be compared by what changes and not by how much.
        std::set<std::string> s;
        for (const PlantedChange& c : m.planted)
            if (c.sArea == szArea)
                s.insert(c.sWhat + c.sKey + c.sField);
        return s;
    };
    EXPECT_EQ(keys(m1, "nodes"), keys(m3, "nodes"));
}

// The list as JSON Lines: one change a line, "field" only where there is one.
TEST(LaterExport, PlantedListIsJsonLines)
{
    TempDir dir("json");
    const Made m = Make({"--preset", "demo", "--seed", "3", "--later-by", "10"}, dir / "later");
    const std::string& s = m.sJson;
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), '\n');
    std::istringstream in(s);
    std::size_t nLines = 0;
    for (std::string line; std::getline(in, line); ++nLines) {
        // The position 0 makes this a test of the start of the line: each object must open with
        // its area.
        EXPECT_EQ(line.rfind("{\"area\": \"", 0), 0u) << line;
        EXPECT_EQ(line.back(), '}') << line;
        const bool bField = line.find("\"field\": ") != std::string::npos;
        // Entries that need a field: moves name parent or hops, images name the block and the ID,
        // and changes with a key that starts with "al" are those of alarmgroups and alarmrcps.
        // Changes of the base are "changed" too, but their keys start differently and they have no
        // field.
        const bool bNamed = line.find("\"what\": \"moved\"") != std::string::npos ||
                            line.find("\"area\": \"images\"") != std::string::npos ||
                            line.find("\"what\": \"changed\", \"key\": \"al") != std::string::npos;
        EXPECT_EQ(bField, bNamed) << line;
    }
    // A line break inside a text would make more lines than changes, so this also relies on the
    // escaping checked next.
    EXPECT_EQ(nLines, m.planted.size());
    EXPECT_EQ(JsonValue::Text("a\"b\\c\n").sText, "\"a\\\"b\\\\c\\u000a\"");
    // Numbers are written with at most the decimals they need: 2.5 keeps one, -17.0 loses its
    // fraction and a third is rounded to two.
    EXPECT_EQ(JsonValue::Number(2.5).sText, "2.5");
    EXPECT_EQ(JsonValue::Number(-17.0).sText, "-17");
    EXPECT_EQ(JsonValue::Number(1.0 / 3).sText, "0.33");
}

} // namespace
