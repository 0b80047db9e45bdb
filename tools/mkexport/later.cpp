/*
 * Builds a second installation a given number of days after a first one and notes the differences
 * planted between them as entries with an area, a key and JSON values. MakeLater copies the first
 * installation, edits nodes, routing, statuses and base in the copy, and puts the altered alarm
 * groups, recipients and log growth into a LaterState that the copy points to. PlantImageChanges
 * then adds the differences between the node images of both, so it needs them built beforehand.
 * PlantedJson sorts the collected entries by area and writes the text. The draws come from seeded
 * generators in a fixed order, so an added or reordered draw changes those that follow it.
 */
#include "later.h"

#include "exportfiles.h"
#include "idmgr.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace {

// Field names of the planted list: the analyser's report headers.
const char kFieldRadioHost[] = "Radio Host";
const char kFieldHops[] = "Hops";
const char kFieldFirmware[] = "Firmware Version";
const char kFieldBattery[] = "Battery Capacity";
const char kFieldRadio[] = "Radio Quality";
const char kFieldComm[] = "communication";
const char kFieldDns2[] = "Secondary DNS Server";
const char kFieldSendQ[] = "Send G Count";
const char kFieldLogical[] = "Logical Slot ID";
const char kFieldRecords[] = "records";

// The index is the day number of a recipient's schedule, 0 for Monday, so the order here has to
// follow that of dwDaySchedule.
const char* const kDayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

// Names of the node types as the component reports are named.
const char* TypeName(BYTE byType)
{
    switch (byType) {
    case NODETYPE_RADIO_ROUTER:
        return "Radio_Router";
    case NODETYPE_RADIO_PROBE:
        return "Radio_Probe";
    case NODETYPE_ETHERNET_PROBE:
        return "Ethernet_Probe";
    case NODETYPE_CONVERTER:
        return "Converter";
    case NODETYPE_EXTENDER:
        return "Extender";
    case NODETYPE_DRIVERCAB_UNIT:
        return "Drivercab_Unit";
    default:
        return "Undefined";
    }
}

// The bytes are printed in hexadecimal and so read as decimal digits, and the low byte is padded
// with a blank to two places: 0x0212 gives "V 2.12", 0x0207 gives "V 2. 7".
std::string Firmware(WORD w)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "V %x.%2x", static_cast<unsigned>(w >> 8),
                  static_cast<unsigned>(w & 0xFF));
    return sz;
}

// The first octet sits in the lowest byte: 0x0100A8C0 gives 192.168.0.1. The step in MakeLater
// that changes the last octet of the DNS server relies on the same layout.
std::string Dotted(DWORD dwIp)
{
    return std::to_string(dwIp & 0xFF) + "." + std::to_string((dwIp >> 8) & 0xFF) + "." +
           std::to_string((dwIp >> 16) & 0xFF) + "." + std::to_string(dwIp >> 24);
}

// Plain decimal without padding. It also makes the keys of alarm groups and recipients, so these
// look the same as serial numbers in the list.
std::string Sn(DWORD dwSN)
{
    return std::to_string(dwSN);
}

// Export seconds as UTC text, "2011-03-14T10:30:00Z".
std::string UtcText(DWORD dwExportSeconds)
{
    // Widened to 64 bits before the addition, since the sum of export seconds and the epoch offset
    // may not fit a DWORD.
    const std::uint64_t t = std::uint64_t{dwExportSeconds} + EXPORT_EPOCH_UNIX;
    // From here the day count is turned into a calendar date without the C library's time
    // functions. Adding 719468 moves day 0 from 1 January 1970 to 1 March of year 0, so that a
    // leap day is the last day of its year and needs no special case. For 14 March 2011 the day
    // number is 15047 and z is 734515.
    const std::int64_t z = static_cast<std::int64_t>(t / 86400) + 719468;
    // An era is 400 years or 146097 days, after which the calendar repeats. As t is unsigned, z is
    // positive and the division needs no correction for negative days. In the example era is 5 and
    // doe is 4030.
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    // The year within the era, 0 to 399: the leap days are taken out before dividing by 365. In
    // the example (4030 - 2) / 365 gives 11, and the next line leaves doy at 13.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March as 0; 153 days is the length of five months in a row from
    // March. With doy 13 this gives mp 0, so the next lines yield day 14 and month 3.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the shifted year, so they belong to the calendar year after it.
    // In the example 11 + 5 * 400 stays 2011.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    const unsigned s = static_cast<unsigned>(t % 86400);
    char sz[32];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02dT%02u:%02u:%02uZ", static_cast<int>(y),
                  static_cast<int>(m), static_cast<int>(d), s / 3600, s / 60 % 60, s % 60);
    return sz;
}

// Health of a node as the overview judges it from its status alone (the
// generator never changes a node whose image it damaged).
enum class Grade
{
    // The order of the values carries meaning: Health combines grades with std::max, so a worse
    // grade must compare greater.
    Ok,
    Warning,
    Critical,
};

const char* GradeName(Grade g)
{
    return g == Grade::Critical ? "critical" : g == Grade::Warning ? "warning" : "ok";
}

// A value equal to a limit still gets the better grade. The critical limit is tested first and
// therefore has to be the lower of the two, or the warning grade could not occur.
Grade GradeOf(int nValue, int nWarnBelow, int nCriticalBelow)
{
    return nValue < nCriticalBelow ? Grade::Critical
           : nValue < nWarnBelow   ? Grade::Warning
                                   : Grade::Ok;
}

// Percentage of the expected contacts that took place, over the last 24 hours, or over the whole
// recorded time when none were expected in that span. Empty when neither count expects a contact,
// which is not the same as 0 %.
std::optional<int> CommPercent(const COMMSTAT& c)
{
    std::uint64_t qwActual = c.dwActualComm24h;
    std::uint64_t qwExpected = c.dwExpectedComm24h;
    if (qwExpected == 0) {
        qwActual = c.dwActualCommAll;
        qwExpected = c.dwExpectedCommAll;
    }
    if (qwExpected == 0)
        return std::nullopt;
    // The product is formed in 64 bits so that it does not overflow, and the fraction is cut off:
    // 57 of 96 contacts give 59. The cap of 1000 keeps a very large ratio within int.
    return static_cast<int>(std::min<std::uint64_t>(qwActual * 100 / qwExpected, 1000));
}

// The worst of up to three grades: battery, radio quality and communication. A value counts only
// for node types listed in its condition, so a router's battery figure has no effect on its grade.
Grade Health(const DASNODESTATUS& s)
{
    const BYTE t = s.Node.byNodeType;
    Grade g = Grade::Ok;
    if (t == NODETYPE_RADIO_PROBE || t == NODETYPE_ETHERNET_PROBE || t == NODETYPE_DRIVERCAB_UNIT)
        g = std::max(g, GradeOf(s.NodeStatus.byBatteryCapacity, PLANT_BATTERY_WARN_BELOW,
                                PLANT_BATTERY_CRITICAL_BELOW));
    if (t == NODETYPE_RADIO_ROUTER || t == NODETYPE_RADIO_PROBE || t == NODETYPE_DRIVERCAB_UNIT)
        g = std::max(g, GradeOf(s.NodeStatus.byRadioQuality, PLANT_RADIO_WARN_BELOW,
                                PLANT_RADIO_CRITICAL_BELOW));
    // This is a range test on the type codes, so it depends on their numeric order. A node without
    // a communication percentage keeps the grade found so far.
    if (t >= NODETYPE_RADIO_ROUTER && t <= NODETYPE_DRIVERCAB_UNIT)
        if (std::optional<int> nPct = CommPercent(s.CommStat))
            g = std::max(g, GradeOf(*nPct, PLANT_COMM_WARN_BELOW, PLANT_COMM_CRITICAL_BELOW));
    return g;
}

// Index of the node that carries this SN and is not deleted, or -1. The index holds only for the
// installation searched and only until its node table changes, so the first and the later
// installation need a lookup of their own. Several callers use the result unchecked and must pass
// an SN known to be there.
int Find(const Installation& inst, DWORD dwSN)
{
    for (std::size_t i = 0; i < inst.nodes.size(); ++i)
        if (!inst.nodes[i].bDeleted && inst.nodes[i].Sn() == dwSN)
            return static_cast<int>(i);
    return -1;
}

// Radio links from the node to the base along the radio hosts.
int Hops(const Installation& inst, DWORD dwSN)
{
    int nHops = 0;
    // The bound ends the walk when hosts refer to each other in a circle. A probe behind one
    // router of the base takes two passes and gives 2.
    for (int nGuard = 0; nGuard < 16; ++nGuard) {
        const int i = Find(inst, dwSN);
        // An unknown SN gives 0. A host further up that is missing or deleted ends the chain with
        // the links counted so far.
        if (i < 0)
            return nHops;
        ++nHops;
        dwSN = inst.nodes[static_cast<std::size_t>(i)].status.dwRadioHost;
        if (dwSN == inst.opt.baseSN || dwSN == UNDEF_ID)
            return nHops;
    }
    return nHops;
}

// Nodes a router may pass on directly, as the first export's model keeps
// them (one routing entry stays free for a node that left).
int Capacity(const Node& r)
{
    // The figure limits direct children only. MakeLater compares it with its own load count,
    // because the children lists of the first installation do not reflect nodes being moved or
    // added.
    return r.routerKind == RouterKind::Config ? 5 : 9;
}

// Rebuilds every node's children from the radio hosts, in table order.
void RebuildChildren(Installation& inst)
{
    // The lists hold indices into inst.nodes, so they go stale as soon as rows are erased or hosts
    // change, and the whole set is built anew. Nodes that hang directly from the base end up in no
    // list.
    for (Node& n : inst.nodes)
        n.children.clear();
    for (std::size_t i = 0; i < inst.nodes.size(); ++i) {
        if (inst.nodes[i].bDeleted)
            continue;
        const DWORD host = inst.nodes[i].status.dwRadioHost;
        for (Node& h : inst.nodes)
            if (!h.bDeleted && h.Sn() == host)
                h.children.push_back(static_cast<int>(i));
    }
}

// The entries a Table router's routing table would list if it had room:
// its children at hop count 1, then breadth first what lies behind them,
// up to hop count 5.
std::vector<TROUTTABLEENT> WantedRoutes(const Installation& inst, const Node& r)
{
    // Relies on children lists that match inst, so RebuildChildren has to run first. A router with
    // probe A and router B, where C is behind B, gives A at 1, B at 1 and C at 2.
    std::vector<TROUTTABLEENT> v;
    auto add = [&v](DWORD sn, BYTE hops) {
        TROUTTABLEENT e;
        e.dwNodeSeNumb = sn;
        e.byHopCount = hops;
        v.push_back(e);
    };
    for (int c : r.children)
        add(inst.nodes[static_cast<std::size_t>(c)].Sn(), 1);
    std::vector<int> level = r.children;
    // Each pass replaces the level by the nodes one hop further out. The limit on hops also ends
    // the loop should the children form a circle.
    for (BYTE hops = 2; hops < 6 && !level.empty(); ++hops) {
        std::vector<int> next;
        for (int c : level)
            for (int g : inst.nodes[static_cast<std::size_t>(c)].children) {
                add(inst.nodes[static_cast<std::size_t>(g)].Sn(), hops);
                next.push_back(g);
            }
        level = next;
    }
    return v;
}

// Edits a Table router's routing table as the router itself would: it
// keeps the entries that still hold (and those of nodes long gone, which it
// has not forgotten yet), drops the others, and appends the new ones at the
// end while there is room; a new node at hop count 1 takes the place of the
// last entry behind a probe further away. A router whose surroundings did
// not change keeps its table byte for byte. nodes: the SNs of every node of
// either export; an entry naming none of them is one of a node long gone.
void EditRoutes(Installation& later, Node& r, const std::set<DWORD>& nodes)
{
    const std::vector<TROUTTABLEENT> wanted = WantedRoutes(later, r);
    auto isWanted = [&wanted](const TROUTTABLEENT& e) {
        return std::any_of(wanted.begin(), wanted.end(), [&e](const TROUTTABLEENT& w) {
            return w.dwNodeSeNumb == e.dwNodeSeNumb && w.byHopCount == e.byHopCount;
        });
    };
    std::vector<TROUTTABLEENT> kept;
    for (const TROUTTABLEENT& e : r.routes.vRoutTable) {
        // A hop count of 0 marks the end of the used entries; what follows is not looked at.
        if (e.byHopCount == 0)
            break;
        // The hop count is part of the match, so a node that is now nearer or further away loses
        // its old entry here and comes back at the end of the list with the new count.
        if (isWanted(e) || nodes.count(e.dwNodeSeNumb) == 0)
            kept.push_back(e);
    }
    for (const TROUTTABLEENT& w : wanted) {
        // Compared by SN alone, so that a node gets no second entry.
        if (std::any_of(kept.begin(), kept.end(),
                        [&w](const TROUTTABLEENT& e) { return e.dwNodeSeNumb == w.dwNodeSeNumb; }))
            continue;
        if (kept.size() < TROUTTABLE::NUM_ENTRIES) {
            kept.push_back(w);
            continue;
        }
        // In a full table only direct children are worth displacing something; a wanted entry
        // further away is simply left out.
        if (w.byHopCount != 1)
            continue;
        // Searched from the back for an entry beyond hop 1 whose node is still in the table and is
        // no router. Entries of nodes long gone are passed over as well, because Find returns -1
        // for them. If nothing qualifies, the new child stays unlisted.
        for (std::size_t k = kept.size(); k-- > 0;) {
            const int i = Find(later, kept[k].dwNodeSeNumb);
            if (kept[k].byHopCount > 1 && i >= 0 &&
                later.nodes[static_cast<std::size_t>(i)].Type() != NODETYPE_RADIO_ROUTER) {
                kept.erase(kept.begin() + static_cast<long>(k));
                kept.push_back(w);
                break;
            }
        }
    }
    // Starting from a fresh table keeps old entries from remaining behind a list that has become
    // shorter.
    r.routes = TROUTTABLE();
    for (std::size_t k = 0; k < kept.size() && k < TROUTTABLE::NUM_ENTRIES; ++k)
        r.routes.vRoutTable[k] = kept[k];
}

// The same for a row of the base's router configuration table: the nodes
// still below the router in their order, then those that came, up to five.
void EditConfigRow(const Installation& later, ROUTERCFG& row)
{
    const int r = Find(later, row.dwRouterSN);
    // A row whose router is not in the node table stays as it is.
    if (r < 0)
        return;
    std::vector<DWORD> children;
    for (int c : later.nodes[static_cast<std::size_t>(r)].children)
        children.push_back(later.nodes[static_cast<std::size_t>(c)].Sn());
    std::vector<DWORD> listed;
    // Listed nodes that are still children keep their order and the gaps close up. With A, B, C in
    // the row, B gone and D new, the row becomes A, C, D.
    for (DWORD sn : row.dwProbeSNs) {
        if (sn == UNDEF_ID)
            break;
        if (std::find(children.begin(), children.end(), sn) != children.end())
            listed.push_back(sn);
    }
    for (DWORD sn : children)
        if (std::find(listed.begin(), listed.end(), sn) == listed.end())
            listed.push_back(sn);
    // Cleared before writing, since UNDEF_ID ends the list when a row is read; children beyond the
    // size of the row are left out.
    row.dwProbeSNs.fill(UNDEF_ID);
    for (std::size_t k = 0; k < listed.size() && k < row.dwProbeSNs.size(); ++k)
        row.dwProbeSNs[k] = listed[k];
}

// One of v, drawn.
template <class T> T PickOne(SplitMix64& rng, const std::vector<T>& v)
{
    // v must not be empty. A draw is made even when there is just one element, so callers guard
    // against empty lists but not against short ones.
    return v[rng.Below(static_cast<DWORD>(v.size()))];
}

// A day's schedule as the recipients report draws it: one sign per quarter
// hour from midnight, X on duty and . off.
std::string DayText(const RCPTSCHEDULE& s, std::size_t nDay)
{
    std::string t;
    // The position in the text is the quarter hour, so the sign at index 32 stands for 08:00 to
    // 08:15.
    for (std::size_t b = 0; b < 96; ++b)
        t += s.Bit(nDay, b) ? 'X' : '.';
    return t;
}

// Tells whether a condition entry holds a limit. MakeLater reads and writes entries through
// Limit() and SetLimit() only after this test.
bool IsLimitTag(WORD wTag)
{
    // The mask drops the bits of the tag that do not belong to its kind. The status event lies
    // inside the numeric range of the limits and has to be excluded by name.
    const WORD t = wTag & ALRT_TAG_MASK;
    return t >= ALRT_TAG_LOWER_LIMIT && t <= ALRT_TAG_UPPER_GRADIENT && t != ALRT_TAG_STATUS_EVENT;
}

PlantedChange Change(const char* szArea, const char* szWhat, std::string sKey, std::string sField,
                     JsonValue old, JsonValue now)
{
    PlantedChange c;
    c.sArea = szArea;
    c.sWhat = szWhat;
    c.sKey = std::move(sKey);
    c.sField = std::move(sField);
    c.old = std::move(old);
    c.now = std::move(now);
    return c;
}

// The IDs of a storage block with their stored bytes, in chain order.
std::map<WORD, std::vector<BYTE>> StoredIds(const BYTE* p, std::size_t cbBlock)
{
    std::map<WORD, std::vector<BYTE>> ids;
    // The walk starts one header length into the block. An entry is a header, with the ID at
    // offset 2 and the data length at offset 4, followed by its data.
    std::size_t pos = IDMGR_HEADER_LENGTH;
    while (pos + IDMGR_HEADER_LENGTH <= cbBlock) {
        const WORD wId = LeWord(p + pos + 2);
        const WORD wLen = LeWord(p + pos + 4);
        // Stops at the end mark, or at a length that would reach past the block, so that a damaged
        // length does not lead to reading beyond the buffer.
        if (wId == IDMGR_ID_END || pos + IDMGR_HEADER_LENGTH + wLen > cbBlock)
            break;
        // If an ID occurs twice, emplace keeps the first and ignores the later one. The map hands
        // the IDs back sorted by number.
        ids.emplace(wId, std::vector<BYTE>(p + pos + IDMGR_HEADER_LENGTH,
                                           p + pos + IDMGR_HEADER_LENGTH + wLen));
        // An entry without data still advances by its header, so the loop always ends.
        pos += IDMGR_HEADER_LENGTH + wLen;
    }
    return ids;
}

// Compares two blocks ID by ID and adds one entry for each ID that came, went or holds other
// bytes. An ID that merely moved to another place in the block does not count as a change. Both
// blocks must be cbBlock bytes long.
void DiffBlock(const char* szBlock, DWORD dwSN, const BYTE* pOld, const BYTE* pNew,
               std::size_t cbBlock, std::vector<PlantedChange>& planted)
{
    const std::map<WORD, std::vector<BYTE>> oldIds = StoredIds(pOld, cbBlock);
    const std::map<WORD, std::vector<BYTE>> newIds = StoredIds(pNew, cbBlock);
    auto field = [szBlock](WORD wId) {
        char sz[24];
        // The block label and the ID together form the field name, such as "ro/0x0012".
        std::snprintf(sz, sizeof sz, "%s/0x%04X", szBlock, static_cast<unsigned>(wId));
        return std::string(sz);
    };
    std::set<WORD> all;
    for (const auto& [wId, bytes] : oldIds)
        all.insert(wId);
    for (const auto& [wId, bytes] : newIds)
        all.insert(wId);
    // The set is the union of both sides, so an ID is missing on one side at most and the tests
    // below can take the iterators in this order: the contents are compared only when both exist.
    for (WORD wId : all) {
        const auto o = oldIds.find(wId);
        const auto n = newIds.find(wId);
        const char* szWhat = o == oldIds.end()        ? "added"
                             : n == newIds.end()      ? "removed"
                             : o->second != n->second ? "changed"
                                                      : nullptr;
        // The values are given as null, so the entry says that the bytes differ but not what they
        // are.
        if (szWhat != nullptr)
            planted.push_back(Change("images", szWhat, Sn(dwSN), field(wId), JsonValue::Null(),
                                     JsonValue::Null()));
    }
}

// The order of the areas in the planted list.
int AreaRank(const std::string& s)
{
    static const char* const kAreas[] = {"nodes",     "health",      "base", "alarmgroups",
                                         "alarmrcps", "slotmapping", "logs", "images"};
    for (std::size_t i = 0; i < sizeof kAreas / sizeof kAreas[0]; ++i)
        if (s == kAreas[i])
            return static_cast<int>(i);
    // An area not in the table sorts behind the listed ones.
    return 99;
}

// Appends s to out as a quoted JSON string; what out already holds stays in place.
void Escape(std::string& out, const std::string& s)
{
    out += '"';
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters in the test below. Unsigned, they go through unchanged, so UTF-8 text stays
        // intact.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char sz[8];
            std::snprintf(sz, sizeof sz, "\\u%04x", static_cast<unsigned>(u));
            out += sz;
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

JsonValue JsonValue::Number(long long n)
{
    return JsonValue{std::to_string(n)};
}

JsonValue JsonValue::Number(double d)
{
    char sz[48];
    std::snprintf(sz, sizeof sz, "%.2f", d);
    std::string s = sz;
    // Drops needless decimals: 3.50 becomes 3.5 and 4.00 becomes 4. The format always writes a
    // decimal point, so the loop stops there and 100.00 does not lose the zeros of 100.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A small negative value such as -0.001 is rounded to -0.00 and would otherwise end up as
    // "-0".
    if (s == "-0")
        s = "0";
    return JsonValue{s};
}

JsonValue JsonValue::Text(const std::string& s)
{
    JsonValue v;
    // Escape appends, so any text a new JsonValue starts with has to go first.
    v.sText.clear();
    Escape(v.sText, s);
    return v;
}

const char* LogName(LogKind kind)
{
    // Without a default label a compiler can warn when a LogKind has no name here. The names serve
    // as keys of the log entries.
    switch (kind) {
    case LogKind::Alarm:
        return "alarmlogrec";
    case LogKind::Event:
        return "eventlogrec";
    case LogKind::System:
        return "systemlogrec";
    case LogKind::Tour:
        return "tourlogrec";
    case LogKind::Gsm:
        return "gsmstatlogrec";
    case LogKind::Error:
        return "errorlogrec";
    case LogKind::Radio:
        return "radiologrec";
    }
    return "";
}

// Leaves first untouched and returns the changed copy; the new entries are appended to planted.
// dwDays must be at least 1, since the battery rate is divided by it. Steps build on each other:
// removal and move settle the router loads before nodes are added, the tree is final before
// statuses are edited, and health is compared after those edits.
Installation MakeLater(const Installation& first, DWORD dwDays, std::vector<PlantedChange>& planted)
{
    auto state = std::make_shared<LaterState>();
    // The state owns a full copy of the first installation, so the result does not depend on the
    // lifetime of the argument.
    state->earlier = std::make_shared<const Installation>(first);
    state->dwDays = dwDays;
    Installation later = first;
    // The copy also took over the pointer of first; it stays null until the new state is complete.
    later.later = nullptr;
    later.dwNow = first.dwNow + dwDays * 86400u;
    later.dwImageTime = first.dwImageTime;

    // What changes is drawn from the seed alone: another span changes the
    // same nodes and rows, by other amounts.
    SplitMix64 root(first.opt.seed ^ 0x4C61746572ull);
    // The steps below share this one stream, so the number of draws must not depend on dwDays, or
    // another span would pick other nodes.
    SplitMix64 rng = root.Fork(1);
    const DWORD dwBase = first.opt.baseSN;
    std::vector<PlantedChange> out;

    // Every SN the first export names anywhere, so that a new node's is new.
    std::set<DWORD> known = {dwBase};
    for (const Node& n : first.nodes) {
        // Deleted rows count too, so a new node does not reuse an SN that is still in the table.
        known.insert(n.Sn());
        for (const TROUTTABLEENT& e : n.routes.vRoutTable)
            known.insert(e.dwNodeSeNumb);
    }
    for (const Slot& s : first.slots)
        known.insert(s.phys.Src.dwLoggerSN);
    std::set<DWORD> live; // SNs of the first export's nodes
    for (int i : first.Live())
        live.insert(first.nodes[static_cast<std::size_t>(i)].Sn());
    // Removed nodes stay in this set. Without them EditRoutes would take their routing entries for
    // those of nodes long gone and keep them.
    std::set<DWORD> nodeSns = live; // and of the new ones

    // Nodes that may change: whole images, nothing below them.
    auto plain = [&](const Node& n) {
        return !n.bDeleted && n.damage == Damage::None && n.children.empty();
    };
    std::set<DWORD> touched; // nodes given a change already

    // Removed: leaves of the tree that are no router or converter.
    const int nLive = static_cast<int>(live.size());
    // Two nodes go from 20 live ones up, one from 4 to 19, and none from a smaller installation.
    const int nRemove = nLive >= 20 ? 2 : nLive >= 4 ? 1 : 0;
    std::vector<DWORD> removed;
    {
        std::vector<DWORD> cands;
        for (const Node& n : first.nodes)
            if (plain(n) && n.Type() != NODETYPE_RADIO_ROUTER && n.Type() != NODETYPE_CONVERTER)
                cands.push_back(n.Sn());
        for (int k = 0; k < nRemove && !cands.empty(); ++k) {
            const std::size_t j = rng.Below(static_cast<DWORD>(cands.size()));
            removed.push_back(cands[j]);
            // Taken out of the candidates so that the second draw cannot hit the same node.
            cands.erase(cands.begin() + static_cast<long>(j));
        }
    }
    for (DWORD sn : removed)
        touched.insert(sn);

    // Nodes each router passes on once the removed ones are gone.
    std::map<DWORD, int> load;
    std::vector<DWORD> routers;
    for (const Node& n : first.nodes)
        if (!n.bDeleted && n.Type() == NODETYPE_RADIO_ROUTER) {
            routers.push_back(n.Sn());
            // The children are indices into first.nodes, so they are looked up there and not in
            // the copy.
            int nLoad = 0;
            for (int c : n.children)
                if (std::find(removed.begin(), removed.end(),
                              first.nodes[static_cast<std::size_t>(c)].Sn()) == removed.end())
                    ++nLoad;
            load[n.Sn()] = nLoad;
        }
    // Where a radio probe may talk to: the base, or a router with room.
    auto hosts = [&](DWORD dwExcept) {
        // Reads the load counts at the time of the call, so a move or an addition made before it
        // is taken into account. Only dwExcept can keep the base out of the list. Routers are not
        // among the removed nodes, so the hosts offered also exist in the later installation.
        std::vector<DWORD> v;
        if (dwExcept != dwBase)
            v.push_back(dwBase);
        for (DWORD r : routers) {
            const Node& n = first.nodes[static_cast<std::size_t>(Find(first, r))];
            if (r != dwExcept && load[r] < Capacity(n))
                v.push_back(r);
        }
        return v;
    };

    // Moved: a radio probe of the base or of a router goes to another one,
    // one hop further or nearer where it can.
    std::optional<DWORD> moved;
    DWORD dwMovedFrom = 0;
    DWORD dwMovedTo = 0;
    {
        std::vector<DWORD> cands;
        for (const Node& n : first.nodes) {
            if (!plain(n) || n.Type() != NODETYPE_RADIO_PROBE || touched.count(n.Sn()) != 0)
                continue;
            const DWORD host = n.status.dwRadioHost;
            const int h = Find(first, host);
            if (host == dwBase || (h >= 0 && first.nodes[static_cast<std::size_t>(h)].Type() ==
                                                 NODETYPE_RADIO_ROUTER))
                if (!hosts(host).empty())
                    cands.push_back(n.Sn());
        }
        if (!cands.empty()) {
            const DWORD sn = PickOne(rng, cands);
            const Node& n = first.nodes[static_cast<std::size_t>(Find(first, sn))];
            const std::vector<DWORD> to = hosts(n.status.dwRadioHost);
            const int nHops = Hops(first, sn);
            std::vector<DWORD> farther;
            // The probe would be one hop away at the base, or one more than the router itself.
            // Targets that change its distance are preferred: a probe at the base, 1 hop, favours
            // any router, as that gives 2 or more. If the distance stays the same everywhere, the
            // whole list is used.
            for (DWORD t : to)
                if ((t == dwBase ? 1 : Hops(first, t) + 1) != nHops)
                    farther.push_back(t);
            dwMovedFrom = n.status.dwRadioHost;
            dwMovedTo = PickOne(rng, farther.empty() ? to : farther);
            moved = sn;
            touched.insert(sn);
            // Only routers have a load; the base is not counted. The updated figures decide where
            // the new nodes below may go.
            if (dwMovedFrom != dwBase)
                --load[dwMovedFrom];
            if (dwMovedTo != dwBase)
                ++load[dwMovedTo];
        }
    }

    // Added: new radio probes below the base or a router with room, up to
    // the base's 340 nodes.
    const int nAdd = std::min(2, MAX_NODES - (nLive - static_cast<int>(removed.size())));
    std::vector<Node> added;
    // Counts the probes of the first installation, so that names and channels of the new ones
    // continue the numbering.
    int nProbes = 0;
    for (const Node& n : first.nodes)
        if (!n.bDeleted && n.IsProbe())
            ++nProbes;
    for (int k = 0; k < nAdd; ++k) {
        Node n;
        DWORD sn = 0;
        // Draws a seven-digit number again until it is one the first export does not mention; it
        // is then added to known, so the second new node cannot get it either.
        do
            sn = 1000000 + rng.Below(9000000);
        while (known.count(sn) != 0);
        known.insert(sn);
        nodeSns.insert(sn);
        n.status.Node.dwNodeSN = sn;
        n.status.Node.byNodeType = NODETYPE_RADIO_PROBE;
        const DWORD host = PickOne(rng, hosts(UNDEF_ID));
        // Counted at once, so that the next new node does not overfill the same router.
        if (host != dwBase)
            ++load[host];
        n.status.dwRadioHost = host;
        FillStatus(n, rng, rng.Range(1, std::max<DWORD>(1, dwDays)));
        // Set after FillStatus so that nothing it fills in can replace these values.
        n.status.NodeStatus.byBatteryCapacity = 100; // a fresh battery
        n.status.Node.byCurrentDirtyCounter = 0;
        n.name = SiteName(nProbes + k);
        added.push_back(n);
        touched.insert(sn);
    }

    // The node table: the removed rows go, the new nodes come last, as a
    // base lists them in the order they logged in.
    std::vector<Node>& nodes = later.nodes;
    // Erasing shifts the rows behind, so the children lists are wrong from here until
    // RebuildChildren. Deleted rows stay, even one that bears the SN of a removed node.
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [&](const Node& n) {
                                   return !n.bDeleted && std::find(removed.begin(), removed.end(),
                                                                   n.Sn()) != removed.end();
                               }),
                nodes.end());
    // The new host has to be in place before the children are rebuilt, or the routing tables would
    // still show the old tree.
    if (moved)
        nodes[static_cast<std::size_t>(Find(later, *moved))].status.dwRadioHost = dwMovedTo;
    // Marks where the new nodes begin; their channels are added from this index on further down.
    const std::size_t nFirstAdded = nodes.size();
    for (const Node& n : added)
        nodes.push_back(n);
    // Has to come before both kinds of routing edits, which read the children lists. The new rows
    // are appended by now, so their indices are final.
    RebuildChildren(later);
    for (Node& n : nodes)
        if (!n.bDeleted && n.routerKind == RouterKind::Table)
            EditRoutes(later, n, nodeSns);
    for (ROUTERCFG& row : later.routerConfig)
        if (row.dwRouterSN != UNDEF_ID)
            EditConfigRow(later, row);

    for (DWORD sn : removed) {
        // Looked up in first, since the row no longer exists in the later table.
        const Node& n = first.nodes[static_cast<std::size_t>(Find(first, sn))];
        out.push_back(Change("nodes", "removed", Sn(sn), "", JsonValue::Text(TypeName(n.Type())),
                             JsonValue::Null()));
    }
    for (const Node& n : added)
        out.push_back(Change("nodes", "added", Sn(n.Sn()), "", JsonValue::Null(),
                             JsonValue::Text(TypeName(n.Type()))));
    if (moved) {
        out.push_back(Change("nodes", "moved", Sn(*moved), kFieldRadioHost,
                             JsonValue::Number(static_cast<long long>(dwMovedFrom)),
                             JsonValue::Number(static_cast<long long>(dwMovedTo))));
        // The host and the hop count are separate entries. The second is left out when the new
        // host is just as far away as the old one.
        const int nOld = Hops(first, *moved);
        const int nNew = Hops(later, *moved);
        if (nOld != nNew)
            out.push_back(Change("nodes", "moved", Sn(*moved), kFieldHops,
                                 JsonValue::Number(static_cast<long long>(nOld)),
                                 JsonValue::Number(static_cast<long long>(nNew))));
    }

    // The nodes that stay as they were but for what is planted in them.
    std::vector<DWORD> steady;
    for (const Node& n : nodes)
        if (!n.bDeleted && n.damage == Damage::None && touched.count(n.Sn()) == 0)
            steady.push_back(n.Sn());
    // Gives access to the row in the later table; the SN must exist there. The reference is valid
    // only as long as no row is added or erased.
    auto node = [&](DWORD sn) -> Node& { return nodes[static_cast<std::size_t>(Find(later, sn))]; };

    // One firmware update: a radio probe of the older firmware, or else
    // any node, by one minor version.
    {
        std::vector<DWORD> old;
        for (DWORD sn : steady)
            if (node(sn).Type() == NODETYPE_RADIO_PROBE &&
                node(sn).status.NodeStatus.wFirmwareVersion == 0x0207)
                old.push_back(sn);
        const std::vector<DWORD>& cands = old.empty() ? steady : old;
        if (!cands.empty()) {
            const DWORD sn = PickOne(rng, cands);
            WORD& w = node(sn).status.NodeStatus.wFirmwareVersion;
            const WORD wOld = w;
            // 0x0207 goes straight to 0x0212, and any other version goes up by one in the low
            // byte, 0x0212 to 0x0213 for example.
            w = wOld == 0x0207 ? WORD{0x0212} : static_cast<WORD>(wOld + 1);
            out.push_back(Change("nodes", "changed", Sn(sn), kFieldFirmware,
                                 JsonValue::Text(Firmware(wOld)), JsonValue::Text(Firmware(w))));
        }
    }

    // Batteries: one runs down below the critical level, a few others drain
    // at 1 to 4 % per 30 days, never below it.
    {
        std::vector<DWORD> cands;
        for (DWORD sn : steady)
            if (node(sn).Type() == NODETYPE_RADIO_PROBE ||
                node(sn).Type() == NODETYPE_DRIVERCAB_UNIT)
                cands.push_back(sn);
        auto drain = [&](DWORD sn, BYTE byNew) {
            BYTE& b = node(sn).status.NodeStatus.byBatteryCapacity;
            const BYTE byOld = b;
            // An unchanged value leaves no entry, so callers need not check for it.
            if (byNew == byOld)
                return;
            b = byNew;
            PlantedChange c =
                Change("health", "changed", Sn(sn), kFieldBattery, JsonValue::Number(byOld + 0LL),
                       JsonValue::Number(byNew + 0LL));
            c.extra.emplace_back("drop_per_30_days",
                                 JsonValue::Number((byOld - byNew) * 30.0 / dwDays));
            out.push_back(c);
        };
        std::vector<DWORD> fast;
        for (DWORD sn : cands)
            if (node(sn).status.NodeStatus.byBatteryCapacity >= 12)
                fast.push_back(sn);
        if (!fast.empty()) {
            const DWORD sn = PickOne(rng, fast);
            drain(sn, static_cast<BYTE>(rng.Range(3, 9)));
            // Taken out so that the slow drain below does not touch the same battery again.
            cands.erase(std::find(cands.begin(), cands.end(), sn));
        }
        const std::size_t nSlow = std::min<std::size_t>(cands.size(), 6);
        for (std::size_t k = 0; k < nSlow; ++k) {
            const std::size_t j = rng.Below(static_cast<DWORD>(cands.size()));
            const DWORD sn = cands[j];
            cands.erase(cands.begin() + static_cast<long>(j));
            const DWORD dwRate = rng.Range(1, 4);
            const BYTE byOld = node(sn).status.NodeStatus.byBatteryCapacity;
            // Adding 15 rounds to the nearest whole percent: rate 3 over 45 days is 4.5 and gives
            // 5. Rate 1 over 10 days gives 0, and drain then notes nothing.
            const DWORD dwDrop = (dwRate * dwDays + 15) / 30;
            // The floor is the critical limit itself, which GradeOf does not yet count as
            // critical. A battery already below that limit is its own floor and stays where it is.
            const int nNew = std::max<int>(std::min<int>(byOld, PLANT_BATTERY_CRITICAL_BELOW),
                                           static_cast<int>(byOld) - static_cast<int>(dwDrop));
            drain(sn, static_cast<BYTE>(nNew));
        }
    }

    // Radio quality: the moved probe hears its new host better, or else a
    // node of the radio network changes.
    {
        std::vector<DWORD> cands;
        for (DWORD sn : steady)
            if (node(sn).Type() == NODETYPE_RADIO_PROBE || node(sn).Type() == NODETYPE_RADIO_ROUTER)
                cands.push_back(sn);
        // The moved probe comes first. It is in touched and so not among the candidates, which are
        // drawn from only when nothing was moved.
        std::optional<DWORD> who = moved;
        if (!who && !cands.empty())
            who = PickOne(rng, cands);
        if (who) {
            BYTE& q = node(*who).status.NodeStatus.byRadioQuality;
            const BYTE byOld = q;
            BYTE byNew = static_cast<BYTE>(rng.Range(60, 95));
            // Makes sure the value changes. An equal draw means that the old value was at least
            // 60, so taking one off cannot wrap around.
            if (byNew == byOld)
                byNew = static_cast<BYTE>(byOld - 1);
            q = byNew;
            out.push_back(Change("health", "changed", Sn(*who), kFieldRadio,
                                 JsonValue::Number(byOld + 0LL), JsonValue::Number(byNew + 0LL)));
        }
    }

    // Communication: a node of the radio network missed contacts over the
    // last day.
    {
        std::vector<DWORD> cands;
        for (DWORD sn : steady) {
            const Node& n = node(sn);
            // At least 10 expected contacts mean that CommPercent uses the 24-hour counts and
            // returns a value. They also keep the reduced count at 5 or more.
            if (n.Type() == NODETYPE_RADIO_PROBE && n.status.CommStat.dwExpectedComm24h >= 10 &&
                (!moved || sn != *moved))
                cands.push_back(sn);
        }
        if (!cands.empty()) {
            const DWORD sn = PickOne(rng, cands);
            COMMSTAT& c = node(sn).status.CommStat;
            const std::optional<int> nOld = CommPercent(c);
            const DWORD dwOld = c.dwActualComm24h;
            // Keeps 55 to 85 % of the expected contacts, rounded down: 96 expected at 60 % leave
            // 57.
            c.dwActualComm24h = c.dwExpectedComm24h * rng.Range(55, 85) / 100;
            // If the count happens to be the same, one contact less makes a difference.
            if (c.dwActualComm24h == dwOld)
                c.dwActualComm24h = dwOld - 1;
            const std::optional<int> nNew = CommPercent(c);
            // The entry shows whole percents, so a count that leaves them equal adds none: 172 and
            // 171 of 288 both give 59.
            if (nOld != nNew)
                out.push_back(Change("health", "changed", Sn(sn), kFieldComm,
                                     JsonValue::Number(static_cast<long long>(nOld.value_or(0))),
                                     JsonValue::Number(static_cast<long long>(nNew.value_or(0)))));
        }
    }

    // Nodes whose health crossed the critical line, either way.
    for (const Node& n : nodes) {
        // New nodes have no earlier grade to compare with. This loop comes after the battery,
        // radio and communication steps because it judges their combined result.
        if (n.bDeleted || live.count(n.Sn()) == 0)
            continue;
        const Grade gOld =
            Health(first.nodes[static_cast<std::size_t>(Find(first, n.Sn()))].status);
        const Grade gNew = Health(n.status);
        // Only crossings of the critical line are noted; a change between ok and warning is not.
        if ((gOld == Grade::Critical) != (gNew == Grade::Critical))
            out.push_back(Change(
                "health", gNew == Grade::Critical ? "became critical" : "recovered", Sn(n.Sn()), "",
                JsonValue::Text(GradeName(gOld)), JsonValue::Text(GradeName(gNew))));
    }

    // The base: its secondary DNS server moved, and its GSM send queue.
    {
        DWORD& dns = later.baseStatus.IPStatus.dwSecondaryDNSServer;
        const DWORD dwOld = dns;
        // Changes only the last octet, which lies in the highest byte. It goes up by 1 to 9 and
        // wraps within the byte, 250 + 9 to 3, so the address always differs.
        dns = (dwOld & 0x00FFFFFFu) | (((dwOld >> 24) + 1 + rng.Below(9)) & 0xFF) << 24;
        out.push_back(Change("base", "changed", Sn(dwBase), kFieldDns2,
                             JsonValue::Text(Dotted(dwOld)), JsonValue::Text(Dotted(dns))));
        DWORD& q = later.baseStatus.GSMStatus.dwSendQCount;
        const DWORD dwOldQ = q;
        q = dwOldQ + 1 + rng.Below(4);
        out.push_back(Change("base", "changed", Sn(dwBase), kFieldSendQ,
                             JsonValue::Number(static_cast<long long>(dwOldQ)),
                             JsonValue::Number(static_cast<long long>(q))));
    }

    // One alarm condition: the limit of a condition moves up by one unit.
    state->alarmGroups = AlarmGroupRecords(first);
    {
        std::vector<std::pair<std::size_t, std::size_t>> cands;
        for (std::size_t g = 0; g < state->alarmGroups.size(); ++g) {
            const ALRTSTREAM& s = state->alarmGroups[g].m_szCondition;
            // The count is part of the stored record, so the loop is also held to the size of the
            // array.
            for (std::size_t k = 0; k < s.wNumCond && k < ALRTSTREAM::MAX_ENTRIES; ++k)
                if (IsLimitTag(s.vEntry[k].wTag))
                    cands.emplace_back(g, k);
        }
        if (!cands.empty()) {
            const auto [g, k] = PickOne(rng, cands);
            ALARMGROUPSRECORD& r = state->alarmGroups[g];
            // This is a copy of the entry's limit; without SetLimit below, the record would keep
            // the old value.
            ALRTCONDLIMIT l = r.m_szCondition.vEntry[k].Limit();
            const float fOld = l.fVal;
            l.fVal = fOld + 1.0f;
            r.m_szCondition.vEntry[k].SetLimit(l);
            out.push_back(Change("alarmgroups", "changed", Sn(r.m_ulAlarmGroupId),
                                 "Conditions[" + std::to_string(k) + "].Value",
                                 JsonValue::Number(static_cast<double>(fOld)),
                                 JsonValue::Number(static_cast<double>(l.fVal))));
        }
    }

    // One recipient's week: two to four hours of one day swap duty and rest.
    state->recipients = RecipientRecords(first);
    if (!state->recipients.empty()) {
        RECIPIENTRECORD& r =
            state->recipients[rng.Below(static_cast<DWORD>(state->recipients.size()))];
        const std::size_t nDay = rng.Below(7);
        // Starting at 18 with 4 hours ends at 22:00, so the stretch stays within the day.
        const DWORD dwFrom = rng.Range(6, 18);
        const DWORD dwHours = rng.Range(2, 4);
        const std::string sOld = DayText(r.m_ulSchedule, nDay);
        // A day is stored as words of 32 quarter hours: 10:00 is number 40, which is bit 8 of word
        // 1. The exclusive or turns duty into rest and back, so the day always changes.
        for (DWORD b = dwFrom * 4; b < (dwFrom + dwHours) * 4 && b < 96; ++b)
            r.m_ulSchedule.dwDaySchedule[nDay][b / 32] ^= 1u << (b % 32);
        out.push_back(Change("alarmrcps", "changed", Sn(r.m_ulRecipientId),
                             std::string("RCP_Scedule.") + kDayNames[nDay], JsonValue::Text(sOld),
                             JsonValue::Text(DayText(r.m_ulSchedule, nDay))));
    }

    // The new probes' channels: physical and logical slots after the others.
    {
        // A stream of its own, apart from the draws of the steps above.
        SplitMix64 srng = root.Fork(2);
        DWORD dwNextLogical = 0;
        // In version 2 the logical IDs continue after the highest in use but not below 100;
        // otherwise the count of logical slots is the next number.
        if (first.opt.baseVersion == 2) {
            for (const LogicalSlot& l : later.logical)
                dwNextLogical = std::max(dwNextLogical, l.dwId + 1);
            dwNextLogical = std::max<DWORD>(dwNextLogical, 100);
        } else {
            dwNextLogical = static_cast<DWORD>(later.logical.size());
        }
        int nProbeIndex = nProbes;
        for (std::size_t i = nFirstAdded; i < nodes.size(); ++i) {
            const std::size_t nSlot = later.slots.size();
            // The site number counts on from nProbes just as the name given to the new node did,
            // so name and channels refer to the same place.
            AddProbeSlots(later, i, (nProbes + static_cast<int>(i - nFirstAdded)) % SiteCount(),
                          nProbeIndex++, dwNextLogical, srng);
            // The slots beyond the earlier size are those just appended, however many there are;
            // their index serves as the key.
            for (std::size_t s = nSlot; s < later.slots.size(); ++s)
                out.push_back(Change(
                    "slotmapping", "added", std::to_string(s), kFieldLogical, JsonValue::Null(),
                    JsonValue::Number(static_cast<long long>(later.slots[s].dwLogicalId))));
        }
    }

    // Every log goes on: as many records again for every 90 days (at most
    // a year's worth), never more than one a second.
    const Options& o = first.opt;
    // Has to follow the order of LogKind, because the index is cast to it for the name and also
    // selects the entry in state->grow.
    const DWORD counts[LOG_KINDS] = {o.alarmLogRecords, o.eventRecords, o.systemRecords,
                                     o.tourRecords,     o.gsmRecords,   o.errorRecords,
                                     o.radioRecords};
    for (std::size_t k = 0; k < LOG_KINDS; ++k) {
        const std::uint64_t n = counts[k];
        // Rounded up to whole records: 1000 records and 30 days give 30089 / 90, which is 334. An
        // empty log stays empty and gets no entry.
        std::uint64_t grow = (n * std::min<DWORD>(dwDays, 365) + 89) / 90;
        grow = std::min<std::uint64_t>(grow, std::uint64_t{dwDays} * 86400);
        state->grow[k] = static_cast<DWORD>(grow);
        if (grow > 0) {
            PlantedChange c = Change("logs", "grew", LogName(static_cast<LogKind>(k)),
                                     kFieldRecords, JsonValue::Number(static_cast<long long>(n)),
                                     JsonValue::Number(static_cast<long long>(n + grow)));
            out.push_back(c);
        }
    }

    // Attached only now that the records and the growth are complete.
    later.later = state;
    planted.insert(planted.end(), out.begin(), out.end());
    return later;
}

// Compares the images as they stand at the time of the call, so both installations need theirs
// filled first. The entries are appended behind those of MakeLater.
void PlantImageChanges(const Installation& first, const Installation& later,
                       std::vector<PlantedChange>& planted)
{
    for (const Node& n : later.nodes) {
        if (n.bDeleted)
            continue;
        const int i = Find(first, n.Sn());
        // A node that exists only in the later installation has nothing to be compared with;
        // removed nodes are not visited at all.
        if (i < 0)
            continue;
        const Node& o = first.nodes[static_cast<std::size_t>(i)];
        DiffBlock("ro", n.Sn(), o.image.byInfo.data(), n.image.byInfo.data(), INFO_BLOCK_SIZE,
                  planted);
        DiffBlock("rw", n.Sn(), o.image.byConf.data(), n.image.byConf.data(), CONF_BLOCK_SIZE,
                  planted);
    }
}

std::string PlantedJson(const Installation& later, const std::vector<PlantedChange>& planted)
{
    // Requires an installation returned by MakeLater; the first one has no such state of its own
    // to follow here.
    const Installation& first = *later.later->earlier;
    std::vector<PlantedChange> v = planted;
    // The stable sort keeps the order of planting within an area.
    std::stable_sort(v.begin(), v.end(), [](const PlantedChange& a, const PlantedChange& b) {
        return AreaRank(a.sArea) < AreaRank(b.sArea);
    });
    std::string s = "{\n";
    auto member = [&s](const char* szName, const JsonValue& value) {
        // Writes a comma after the value every time, so another member must follow; the list of
        // changes closes the object.
        s += "  ";
        Escape(s, szName);
        s += ": " + value.sText + ",\n";
    };
    member("planted_by", JsonValue::Text("kelvora-mkexport"));
    member("base_sn", JsonValue::Number(static_cast<long long>(later.opt.baseSN)));
    member("preset", JsonValue::Text(later.opt.preset));
    // Built directly from the digits, so that the seed does not pass through long long and a large
    // one cannot turn negative.
    member("seed", JsonValue{std::to_string(later.opt.seed)});
    member("later_by_days", JsonValue::Number(static_cast<long long>(later.later->dwDays)));
    member("first_export_time", JsonValue::Number(static_cast<long long>(first.dwNow)));
    member("first_export_utc", JsonValue::Text(UtcText(first.dwNow)));
    member("later_export_time", JsonValue::Number(static_cast<long long>(later.dwNow)));
    member("later_export_utc", JsonValue::Text(UtcText(later.dwNow)));
    s += "  \"changes\": [";
    for (std::size_t i = 0; i < v.size(); ++i) {
        const PlantedChange& c = v[i];
        s += i == 0 ? "\n    {" : ",\n    {";
        auto field = [&s](const char* szName, const std::string& sJson, bool bFirst = false) {
            if (!bFirst)
                s += ", ";
            Escape(s, szName);
            s += ": " + sJson;
        };
        field("area", JsonValue::Text(c.sArea).sText, true);
        field("what", JsonValue::Text(c.sWhat).sText);
        field("key", JsonValue::Text(c.sKey).sText);
        field("field", JsonValue::Text(c.sField).sText);
        field("old", c.old.sText);
        field("new", c.now.sText);
        // Additional values, such as the battery rate, follow the fixed fields, so only the
        // entries that have them are longer.
        for (const auto& [name, value] : c.extra)
            field(name.c_str(), value.sText);
        s += "}";
    }
    // With no changes the brackets close on the same line as "[]".
    s += v.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return s;
}
