/*
 * Builds a complete made-up installation in memory from the options: base status, nodes and who
 * hosts whom, router tables, names, measuring slots, zones and marks for damaged images.
 * BuildInstallation drives the work and hands one Installation through the helpers, which draw
 * their values from forks of a generator seeded with opt.seed. While it runs, nodes refer to each
 * other in two ways: by serial number in the radio host and by index in children. Steps that use
 * the indices must therefore come before the node table is shuffled, after which children is
 * rebuilt from the serial numbers. Slots, zones and router tables hold serial numbers or IDs, so
 * the shuffle does not touch them.
 */
#include "model.h"

#include <algorithm>
#include <set>

namespace {

// 2011-03-14 10:30:00 UTC: the moment every generated export was taken.
constexpr DWORD kExportTimeUnix = 1300098600u;

// Sites that probes watch; their names make the channel names.
struct Site
{
    const char* szName;
    // lo must not exceed hi, because SlotValue draws from 0 to hi - lo. -250 and -180 stand for
    // -25.0 to -18.0 degrees.
    int lo, hi; // temperature range in tenths of a degree
};
// Probes take these rows in turn and start over after the last: with twelve rows, the thirteenth
// probe is "Kühlraum 1" again.
const Site kSites[] = {
    {"Kühlraum 1", 20, 80},     {"Kühlraum 2", 20, 80},    {"Tiefkühl A", -250, -180},
    {"Labor 3", 180, 240},      {"Apotheke", 150, 250},    {"Blutbank", 20, 60},
    {"Lager Nord", 50, 250},    {"Serverraum", 180, 270},  {"Wareneingang", 0, 200},
    {"Tiefkühl B", -250, -180}, {"Brutschrank", 365, 375}, {"Küche", 150, 300},
};

// What a channel measures, by its index on the probe.
struct Quantity
{
    const char* szShort; // suffix of the default channel name
    WORD wUnit;
    SBYTE byExp;
};
// AddProbeSlots uses the channel number as a direct index here, so opt.channels must not exceed
// the eight rows.
const Quantity kQuantities[] = {
    {"T", 1, -1},  {"rF", 3, -1}, {"Td", 7, -1}, {"aF", 129, -2},
    {"T2", 1, -2}, {"T3", 1, -1}, {"rF2", 3, 0}, {"T4", 2, -1},
};

// Seconds. Each value divides a day of 86400 seconds without remainder, so FillStatus gets exact
// daily counts. It draws an index below 5, which must follow the length of this list.
const DWORD kCycles[] = {60, 120, 300, 600, 900};

// A row not in use must carry UNDEF_ID in the router and in every probe place; rows in use start
// from this one too, so places without a child stay undefined.
ROUTERCFG EmptyRouterRow()
{
    ROUTERCFG r;
    r.dwRouterSN = UNDEF_ID;
    r.dwProbeSNs.fill(UNDEF_ID);
    return r;
}

// Hands out distinct seven-digit serial numbers.
class SerialNumbers
{
  public:
    // The base's number counts as used from the start, so no node can share it. A shared number
    // would make the base's direct nodes look like children of that node.
    SerialNumbers(SplitMix64& rng, DWORD dwBase) : m_rng(rng) { m_used.insert(dwBase); }
    DWORD Next()
    {
        // Draws again until the number is new. The number of draws thus depends on the collisions,
        // which is still repeatable for a given seed.
        while (true) {
            DWORD sn = 1000000 + m_rng.Below(9000000);
            if (m_used.insert(sn).second)
                return sn;
        }
    }

  private:
    // The caller's generator, not a copy: each serial number moves on the sequence that the
    // caller's other draws come from.
    SplitMix64& m_rng;
    std::set<DWORD> m_used;
};

} // namespace

// Draws a plausible status for the node's type. The type must be set before the call, and for
// routers the routerKind too, since it decides the firmware version. The number of draws differs
// by type, so changing one case shifts the values of all nodes filled afterwards from the same
// generator.
void FillStatus(Node& n, SplitMix64& rng, DWORD dwUptimeDays)
{
    NODESTATUS& s = n.status.NodeStatus;
    COMMSTAT& c = n.status.CommStat;
    switch (n.Type()) {
    case NODETYPE_RADIO_ROUTER:
        s.wFirmwareVersion = n.routerKind == RouterKind::Config ? 0x0110 : 0x0205;
        s.byBatteryCapacity = 100;
        s.byRadioQuality = static_cast<BYTE>(rng.Range(60, 100));
        n.dwComCycle = 900;
        break;
    case NODETYPE_RADIO_PROBE:
        s.wFirmwareVersion = rng.Chance(1, 3) ? 0x0207 : 0x0212;
        // By the thresholds in later.h, a draw below 30 is a warning, but none reaches the
        // critical range below 10. The radio quality likewise starts at 35, above its critical
        // limit of 20.
        s.byBatteryCapacity = static_cast<BYTE>(rng.Range(15, 100));
        s.byRadioQuality = static_cast<BYTE>(rng.Range(35, 100));
        break;
    case NODETYPE_ETHERNET_PROBE:
        s.wFirmwareVersion = 0x0104;
        s.byBatteryCapacity = 100;
        s.byRadioQuality = 0;
        break;
    case NODETYPE_CONVERTER:
        s.wFirmwareVersion = 0x0102;
        s.byBatteryCapacity = 100;
        s.byRadioQuality = static_cast<BYTE>(rng.Range(70, 100));
        n.dwComCycle = 900;
        break;
    case NODETYPE_EXTENDER:
        s.wFirmwareVersion = 0x0101;
        s.byBatteryCapacity = 100;
        s.byRadioQuality = static_cast<BYTE>(rng.Range(50, 100));
        n.dwComCycle = 900;
        break;
    default:
        s.wFirmwareVersion = 0x0100;
        s.byBatteryCapacity = static_cast<BYTE>(rng.Range(40, 100));
        s.byRadioQuality = static_cast<BYTE>(rng.Range(40, 100));
        n.dwComCycle = 600;
        break;
    }
    // The probe cases of the switch set no cycles; they get them here, before the division below
    // needs a dwComCycle that is not zero.
    if (n.IsProbe()) {
        n.dwMeasCycle = kCycles[rng.Below(5)];
        // A probe never communicates more often than it measures: a measuring cycle of 600 with a
        // drawn 120 gives 600.
        n.dwComCycle = std::max<DWORD>(n.dwMeasCycle, kCycles[rng.Below(5)]);
    }
    DWORD dwExpected = 86400 / n.dwComCycle;
    c.dwExpectedComm24h = dwExpected;
    // At most a tenth of the day's contacts is lost. A cycle of 900 expects 96, so 0 to 9 are
    // taken off and 87 to 96 remain. The + 1 keeps the bound above zero. The result stays at 90
    // percent or more, so it does not fall below PLANT_COMM_WARN_BELOW.
    c.dwActualComm24h = dwExpected - rng.Below(dwExpected / 10 + 1);
    c.dwExpectedCommAll = dwExpected * dwUptimeDays;
    // Over the whole uptime at most one contact in fifty is lost: 96 a day for 30 days expects
    // 2880, less 0 to 57.
    c.dwActualCommAll = c.dwExpectedCommAll - rng.Below(c.dwExpectedCommAll / 50 + 1);
    n.status.Node.byCurrentDirtyCounter = static_cast<BYTE>(rng.Below(6));
}

namespace {

// Routing table of a Table router: its children at hop count 1, then the
// nodes behind its child routers, breadth first, as far as ten entries go.
void FillRoutes(Installation& inst, int iRouter, bool bOdd, SplitMix64& rng)
{
    Node& r = inst.nodes[iRouter];
    std::size_t k = 0;
    // Entries beyond the table's size are dropped silently. Since near nodes are added first, it
    // is the farthest ones that go missing in a full table.
    auto add = [&](DWORD sn, BYTE hops) {
        if (k < TROUTTABLE::NUM_ENTRIES) {
            r.routes.vRoutTable[k].dwNodeSeNumb = sn;
            r.routes.vRoutTable[k].byHopCount = hops;
            ++k;
        }
    };
    for (int c : r.children)
        add(inst.nodes[c].Sn(), 1);
    // A node that left the network is still listed until the router forgets it.
    if (bOdd)
        add(9000000 + rng.Below(999999), 1);
    // Each round lists the children of the previous level, one hop further. A probe behind a child
    // router gets hop count 2, one behind a router below that gets 3. The walk ends when a level
    // has no children.
    std::vector<int> level = r.children;
    for (BYTE hops = 2; hops < 6 && !level.empty(); ++hops) {
        std::vector<int> next;
        for (int c : level)
            for (int g : inst.nodes[c].children) {
                add(inst.nodes[g].Sn(), hops);
                next.push_back(g);
            }
        level = next;
    }
}

// The default name joins site and quantity, such as "Kühlraum 1 rF". Names from the options are
// reused in turn and numbered by probe instead: with two names, channel 2 of the first probe gets
// the first name and " 1".
std::u16string SlotName(const Installation& inst, int iProbe, int nSite, std::size_t ch)
{
    const Options& o = inst.opt;
    std::string name;
    if (!o.channelNames.empty())
        name = o.channelNames[ch % o.channelNames.size()] + " " + std::to_string(iProbe + 1);
    else
        name = std::string(kSites[nSite].szName) + " " +
               kQuantities[ch % (sizeof kQuantities / sizeof kQuantities[0])].szShort;
    std::u16string u = Utf16(name);
    // The limit counts UTF-16 units, so the cut comes after the conversion; an umlaut takes one
    // place here but two bytes in the source text.
    if (u.size() > 21)
        u.resize(21);
    return u;
}

float SlotValue(SplitMix64& rng, int nSite, std::size_t ch)
{
    const Site& s = kSites[nSite];
    // Draws a distance from zero and then adds lo as a signed number, because the limits may be
    // negative: for -250 to -180, a draw of 30 gives -220, which is -22.0 degrees.
    float t = static_cast<float>(static_cast<int>(rng.Range(0, s.hi - s.lo)) + s.lo) / 10.0f;
    switch (ch % 4) {
    case 0:
        return t + static_cast<float>(rng.Below(100)) / 1000.0f;
    case 1:
        return static_cast<float>(rng.Range(300, 750)) / 10.0f;
    case 2:
        // Taken from the same temperature draw and 2.0 to 12.0 lower, so this value always lies
        // below t.
        return t - static_cast<float>(rng.Range(20, 120)) / 10.0f;
    default:
        return static_cast<float>(rng.Range(300, 1500)) / 100.0f;
    }
}

void BuildBase(Installation& inst, SplitMix64& rng)
{
    const Options& o = inst.opt;
    BASESTATUS& b = inst.baseStatus;
    // Channel and net ID are drawn before the radio status, which copies them, so the installation
    // and the base's status agree.
    inst.byBaseRfChannel = static_cast<BYTE>(rng.Range(1, 15));
    inst.byBaseNetId = static_cast<BYTE>(rng.Range(1, 200));
    b.DevStatus.wFirmwareVersion = o.baseVersion == 2 ? 0x0203 : 0x0112;
    b.DevStatus.byBatteryCapacity = static_cast<BYTE>(rng.Range(90, 100));
    b.DevStatus.byFlags = BASEDEVSTATUS::FLAG_MDOCSIZE256MB;
    // The charging flag goes with a battery that is not full; at exactly 100 it stays off.
    if (b.DevStatus.byBatteryCapacity < 100)
        b.DevStatus.byFlags |= BASEDEVSTATUS::FLAG_BATTERYCHARGING;
    b.DevStatus.fBatteryVoltage = static_cast<float>(rng.Range(395, 420)) / 100.0f;
    b.DevStatus.fDeviceTemperature = static_cast<float>(rng.Range(250, 420)) / 10.0f;
    // The two base versions report their radio in different structures, and each must be stored
    // with its own setter.
    if (o.baseVersion == 2) {
        RFSTATUS2010 rf;
        rf.dwSerNum = 3000000 + rng.Below(999999);
        rf.byChannel = inst.byBaseRfChannel;
        rf.byRfType = 0x3B;
        rf.bySrcAddr = 1;
        rf.byDestAddr = 0;
        rf.byAddrMode = 1;
        b.SetRf2010(rf);
    } else {
        RFSTATUS rf;
        rf.dwSerNum = 3000000 + rng.Below(999999);
        rf.byFWVersion = {1, 4, 2};
        rf.byNetID = inst.byBaseNetId;
        rf.byChannel = inst.byBaseRfChannel;
        rf.byRfType = 0x19;
        b.SetRf(rf);
    }
    auto ip = [](BYTE a, BYTE bb, BYTE c, BYTE d) {
        // Network order: the first number of the dotted form at the lowest byte.
        return static_cast<DWORD>(a) | (static_cast<DWORD>(bb) << 8) |
               (static_cast<DWORD>(c) << 16) | (static_cast<DWORD>(d) << 24);
    };
    DASIPSTATUS& n = b.IPStatus;
    BYTE host = static_cast<BYTE>(rng.Range(10, 250));
    n.dwIpAdr = ip(192, 168, 10, host);
    n.dwNetmask = ip(255, 255, 255, 0);
    n.dwGateway = ip(192, 168, 10, 1);
    n.dwDHCPServer = ip(192, 168, 10, 1);
    n.dwPrimaryDNSServer = ip(192, 168, 10, 2);
    n.dwSecondaryDNSServer = ip(10, 0, 0, 53);
    // Stops at the field's end or the text's end and writes no terminator; places after the text
    // keep what the field held before.
    auto text = [](auto& field, const char* s) {
        for (std::size_t i = 0; i < field.size() && s[i] != '\0'; ++i)
            field[i] = s[i];
    };
    text(n.szHostname, "kelvora-base");
    text(n.szDNSDomainSuffix, "klinik.example");
    text(n.szDNSSearchDomain, "klinik.example example.org");
    n.dwProxyServer = ip(192, 168, 10, 8);
    n.dwProxyPort = 3128;
    n.dwXServer = ip(192, 168, 10, 30);
    GSMSTATUS& g = b.GSMStatus;
    text(g.GSMInfo.szIMEI, "354043045678912");
    text(g.GSMInfo.szIMSI, "262019876543210");
    text(g.GSMInfo.szCCID, "89490200001234567890");
    text(g.GSMInfo.szCrntMccMnc, "26201");
    text(g.GSMInfo.szCrntShortName, "TD1");
    text(g.GSMInfo.szCrntLongName, "T-Mobile D");
    text(g.GSMInfo.szMobileNumber, "+491701234567");
    text(g.GSMInfo.szSMSServCenter, "+491710760000");
    g.GSMInfo.bInfoRetrieved = TRUE;
    g.GSMInfo.byBand = 3;
    g.GSMInfo.byRadioQuality = static_cast<BYTE>(rng.Range(10, 31));
    g.GSMInfo.byPINAttempts = 3;
    g.GSMInfo.byPUKAttempts = 10;
    g.dwSendQCount = rng.Below(3);
    g.dwReceiveQCount = 0;
    g.bActive = TRUE;
    g.byLastError = o.oddValues ? 11 : 0; // low signal
    g.wGsmAppVersion = 0x0301;
    inst.baseGet.dwBaseSN = o.baseSN;
}

} // namespace

int SiteCount()
{
    return static_cast<int>(sizeof kSites / sizeof kSites[0]);
}

// Site numbers past the end wrap around, so 12 gives the first site again. nSite must not be
// negative, as the remainder would be too.
std::u16string SiteName(int nSite)
{
    return Utf16(kSites[nSite % SiteCount()].szName);
}

// Appends one physical and one logical slot for each channel of the probe. FillStatus must have
// run for the node, since dwMeasCycle bounds a draw here. nSite must be a valid row of kSites, as
// it is not wrapped. dwNextLogical is advanced for the caller, so the IDs carry on from probe to
// probe without repeats.
void AddProbeSlots(Installation& inst, std::size_t iNode, int nSite, int nProbeIndex,
                   DWORD& dwNextLogical, SplitMix64& srng)
{
    const Node& n = inst.nodes[iNode];
    for (int ch = 0; ch < inst.opt.channels; ++ch) {
        Slot s;
        s.phys.Src.dwLoggerSN = n.Sn();
        s.phys.Src.dwChannelIndex = static_cast<DWORD>(ch);
        // The newest value is less than one measuring cycle old: 0 to 299 seconds for a cycle of
        // 300.
        s.phys.NewestVal.dwTimestamp = inst.dwNow - srng.Below(n.dwMeasCycle);
        s.phys.NewestVal.fValue = SlotValue(srng, nSite, static_cast<std::size_t>(ch));
        const Quantity& q = kQuantities[ch];
        s.phys.wUnit = q.wUnit;
        s.phys.byExp = q.byExp;
        s.phys.dwExtProbeSN = 0;
        s.phys.byCon = 1;
        LogicalSlot l;
        l.dwId = dwNextLogical++;
        l.name = SlotName(inst, nProbeIndex, nSite, static_cast<std::size_t>(ch));
        l.wUnit = q.wUnit;
        l.byExp = q.byExp;
        // The two slots are tied by ID and not by position, because the logical slots may be
        // reordered later.
        s.dwLogicalId = l.dwId;
        inst.slots.push_back(s);
        inst.logical.push_back(l);
    }
}

// Converts UTF-8 sequences of up to three bytes. Bytes that form no such sequence are each taken
// as one character of the same value, so no input is refused.
std::u16string Utf16(const std::string& s)
{
    std::u16string u;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC3 shifted right by five is 6, so two bytes. Stray
        // continuation bytes and lead bytes of four-byte sequences give 0.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
        char32_t cp = c;
        // Checked before the following bytes are read, so a sequence cut off at the end of the
        // string does not run past it.
        bool bOk = n != 0 && i + n <= s.size();
        if (bOk && n > 1) {
            cp = n == 2 ? (c & 0x1F) : (c & 0x0F);
            for (std::size_t k = 1; k < n; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80)
                    bOk = false;
                // Each continuation byte adds six bits: "ü" is 0xC3 0xBC, which gives 3 * 64 +
                // 0x3C = 0xFC.
                cp = (cp << 6) | (cc & 0x3F);
            }
        }
        // Only one byte is consumed here, so the loop moves on and the next byte gets its own
        // chance to start a sequence.
        if (!bOk) {
            u.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        // Three bytes carry at most 16 bits, so one unit is enough and no surrogate pair arises.
        u.push_back(static_cast<char16_t>(cp));
        i += n;
    }
    return u;
}

// The result holds positions in nodes and goes stale when rows are inserted or reordered.
std::vector<int> Installation::Live() const
{
    std::vector<int> v;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i].bDeleted)
            v.push_back(static_cast<int>(i));
    return v;
}

std::vector<int> Installation::Probes() const
{
    std::vector<int> v;
    for (int i : Live())
        if (nodes[i].IsProbe())
            v.push_back(i);
    return v;
}

// The same options give the same installation, because the export time is fixed and the random
// values come from opt.seed. Any draw added or moved changes the values drawn after it from the
// same generator, so new draws are best placed with that in mind.
Installation BuildInstallation(const Options& opt)
{
    Installation inst;
    inst.opt = opt;
    inst.dwNow = kExportTimeUnix - EXPORT_EPOCH_UNIX;
    inst.dwImageTime = inst.dwNow;
    SplitMix64 root(opt.seed);
    // Base, serial numbers, topology and node status share this one sequence, with their draws
    // interleaved.
    SplitMix64 rng = root.Fork(1);
    BuildBase(inst, rng);
    const DWORD dwBaseSN = opt.baseSN;
    const bool bOdd = opt.oddValues;
    SerialNumbers sns(rng, dwBaseSN);

    // Nodes in the order of their kinds first; the table order is shuffled
    // at the end, as a base lists its nodes in the order they logged in.
    std::vector<Node>& nodes = inst.nodes;
    // Returns the index and not a reference, since the next push_back may move the nodes.
    auto add = [&](BYTE type, DWORD host) {
        Node n;
        n.status.Node.dwNodeSN = sns.Next();
        n.status.Node.byNodeType = type;
        n.status.dwRadioHost = host;
        nodes.push_back(n);
        return static_cast<int>(nodes.size() - 1);
    };

    const Routing routing = opt.EffectiveRouting();
    std::vector<int> routers;
    for (int i = 0; i < opt.routers; ++i) {
        int r = add(NODETYPE_RADIO_ROUTER, dwBaseSN);
        // With mixed routing the kinds alternate: routers 0 and 2 are Table routers, 1 and 3
        // Config routers.
        bool bTable = routing == Routing::Table || (routing == Routing::Mixed && i % 2 == 0);
        nodes[r].routerKind = bTable ? RouterKind::Table : RouterKind::Config;
        routers.push_back(r);
    }
    // Every third Table router sits behind an earlier Table router (at most
    // three deep); the first one always talks to the base itself.
    std::vector<int> depth(nodes.size(), 1);
    // A configuration row has places for five probes; a Table router's routing table has ten
    // entries.
    auto capacity = [&](int r) {
        return nodes[r].routerKind == RouterKind::Config ? 5 : 9; // one entry kept free
    };
    for (std::size_t i = 1; i < routers.size(); ++i) {
        int r = routers[i];
        // Picks routers 1, 4, 7 and so on. With mixed routing the odd ones among them are Config
        // routers and are skipped, which leaves 4, 10 and so on.
        if (nodes[r].routerKind != RouterKind::Table || i % 3 != 1)
            continue;
        std::vector<int> hosts;
        for (std::size_t j = 0; j < i; ++j) {
            int h = routers[j];
            // Only earlier routers are candidates, so no loop can form. A host at depth 3 is
            // refused, which keeps the chain at three, and a host needs fewer than 7 children, so
            // places for probes remain.
            if (nodes[h].routerKind == RouterKind::Table && depth[h] < 3 &&
                static_cast<int>(nodes[h].children.size()) < capacity(h) - 2)
                hosts.push_back(h);
        }
        if (hosts.empty())
            continue;
        int h = hosts[rng.Below(static_cast<DWORD>(hosts.size()))];
        // Host and child list are two views of one link and must be set together; the serial
        // number is the one that survives the shuffle.
        nodes[r].status.dwRadioHost = nodes[h].Sn();
        nodes[h].children.push_back(r);
        depth[r] = depth[h] + 1;
    }

    std::vector<int> converters;
    for (int i = 0; i < opt.converters; ++i) {
        int c = add(NODETYPE_CONVERTER, dwBaseSN);
        nodes[c].byRfChannel = static_cast<BYTE>(rng.Range(16, 25));
        nodes[c].byNetId = static_cast<BYTE>(rng.Range(1, 200));
        converters.push_back(c);
    }
    for (int i = 0; i < opt.radioProbes; ++i) {
        int p = add(NODETYPE_RADIO_PROBE, dwBaseSN);
        // The first probes fill the converters in order: with two converters of four children,
        // probes 0 to 3 go to the first and 4 to 7 to the second. Without children per converter
        // the product is 0, so the division is not reached.
        if (i < opt.converters * opt.converterChildren) {
            int c = converters[static_cast<std::size_t>(i / opt.converterChildren)];
            nodes[p].status.dwRadioHost = nodes[c].Sn();
            nodes[c].children.push_back(p);
            continue;
        }
        // Collected anew for each probe, because routers fill up as probes are placed.
        std::vector<int> hosts;
        for (int r : routers)
            if (static_cast<int>(nodes[r].children.size()) < capacity(r))
                hosts.push_back(r);
        // About one probe in four stays with the base even when routers have room. When all are
        // full, the probe keeps the base as its host.
        if (!hosts.empty() && !rng.Chance(1, 4)) {
            int r = hosts[rng.Below(static_cast<DWORD>(hosts.size()))];
            nodes[p].status.dwRadioHost = nodes[r].Sn();
            nodes[r].children.push_back(p);
        }
    }
    for (int i = 0; i < opt.ethernetProbes; ++i)
        add(NODETYPE_ETHERNET_PROBE, UNDEF_ID);
    for (int i = 0; i < opt.extenders; ++i)
        add(NODETYPE_EXTENDER, dwBaseSN);
    for (int i = 0; i < opt.drivercabUnits; ++i)
        add(NODETYPE_DRIVERCAB_UNIT, UNDEF_ID);

    // One uptime for all nodes, so their total counts cover the same period.
    const DWORD dwUptimeDays = rng.Range(30, 400);
    for (Node& n : nodes)
        FillStatus(n, rng, dwUptimeDays);

    // Router configuration table: Config routers first, in order, then rows
    // not in use up to the table's 30 rows.
    for (int r : routers) {
        if (nodes[r].routerKind != RouterKind::Config)
            continue;
        ROUTERCFG row = EmptyRouterRow();
        row.dwRouterSN = nodes[r].Sn();
        for (std::size_t k = 0; k < nodes[r].children.size() && k < 5; ++k)
            row.dwProbeSNs[k] = nodes[nodes[r].children[k]].Sn();
        inst.routerConfig.push_back(row);
    }
    while (inst.routerConfig.size() < static_cast<std::size_t>(MAX_ROUTERS))
        inst.routerConfig.push_back(EmptyRouterRow());
    // Only the first Table router lists the node that has left.
    bool bOddRoute = bOdd;
    for (int r : routers)
        if (nodes[r].routerKind == RouterKind::Table) {
            FillRoutes(inst, r, bOddRoute, rng);
            bOddRoute = false;
        }

    // Device names kept in the configuration blocks.
    int nProbe = 0;
    // Indexed by the node order before the shuffle, so it can be used only until then. It makes a
    // probe's channel names match its device name.
    std::vector<int> site(nodes.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        switch (n.Type()) {
        case NODETYPE_RADIO_ROUTER:
            // The number is the node's position among all nodes, not among its kind: after two
            // routers the first converter is "Konverter 3".
            n.name = Utf16("Router " + std::to_string(i + 1));
            break;
        case NODETYPE_CONVERTER:
            n.name = Utf16("Konverter " + std::to_string(i + 1));
            break;
        case NODETYPE_EXTENDER:
            n.name = Utf16("Extender " + std::to_string(i + 1));
            break;
        case NODETYPE_DRIVERCAB_UNIT:
            n.name = Utf16("Fahrerhaus " + std::to_string(i + 1));
            break;
        default:
            site[i] = nProbe % static_cast<int>(sizeof kSites / sizeof kSites[0]);
            n.name = Utf16(kSites[site[i]].szName);
            ++nProbe;
            break;
        }
    }

    // Odd rows: a probe that reports a broken channel and a probe that has
    // not been heard of for a while.
    if (bOdd) {
        for (Node& n : nodes)
            if (n.Type() == NODETYPE_RADIO_PROBE) {
                n.status.NodeStatus.dwChannelFlags[1] = 0xFFFFFFFFu;
                break;
            }
        // Searched from the end so that it differs from the probe above; with a single radio probe
        // both changes land on the same node.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            if (it->Type() == NODETYPE_RADIO_PROBE) {
                it->status.NodeStatus.byRadioQuality = 0;
                it->status.CommStat.dwActualComm24h = 0;
                break;
            }
    }

    // Physical and logical slots: every channel of every probe.
    SplitMix64 srng = root.Fork(2);
    // For a base that is not of version 2, IDs start at 0 and the order is kept, so an ID equals
    // the slot's position.
    DWORD dwNextLogical = opt.baseVersion == 2 ? 100 : 0;
    int nProbeIndex = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        if (!n.IsProbe())
            continue;
        AddProbeSlots(inst, i, site[i], nProbeIndex, dwNextLogical, srng);
        ++nProbeIndex;
    }
    // Slots 0 to 3 are addressed directly below, so at least four must exist.
    if (bOdd && inst.logical.size() >= 4) {
        // A name that fills its field without terminator, one with a sign
        // beyond Latin-1, an unassigned channel, and the channel of a
        // replaced probe that still feeds the same logical slot.
        inst.logical[0].name = Utf16("Kühlraum 1 Temperatur");
        // The text already has 21 characters; the fill only matters if it is made shorter.
        inst.logical[0].name.resize(21, u'x');
        inst.logical[2].name = Utf16("Lager Süd–Ost T");
        inst.slots[3].dwLogicalId = UNDEF_ID;
        // The copy keeps its logical ID, so two physical slots now carry the same one. Its newest
        // value is set 40 days back to mark the older source.
        Slot old = inst.slots[1];
        old.phys.Src.dwLoggerSN = 8800000 + srng.Below(99999);
        old.phys.NewestVal.dwTimestamp = inst.dwNow - 86400 * 40;
        inst.slots.push_back(old);
    }
    // A base of version 2 keeps its logical slots in no particular order.
    if (opt.baseVersion == 2)
        for (std::size_t i = inst.logical.size(); i > 1; --i)
            std::swap(inst.logical[i - 1], inst.logical[srng.Below(static_cast<DWORD>(i))]);

    // Zones: groups of logical slots of neighbouring probes.
    SplitMix64 zrng = root.Fork(3);
    static const char* const kZoneNames[] = {"Kühlzone", "Tiefkühlzone",    "Labortrakt",
                                             "Lager",    "Transport LKW 1", "Haus B",
                                             "Apotheke", "Notaufnahme"};
    // Each assigned ID once, in slot order, so that IDs next to each other belong to the same or
    // neighbouring probes. The search drops the replaced probe's repeated ID.
    std::vector<DWORD> ids;
    for (const Slot& s : inst.slots)
        if (s.dwLogicalId != UNDEF_ID &&
            std::find(ids.begin(), ids.end(), s.dwLogicalId) == ids.end())
            ids.push_back(s.dwLogicalId);
    if (bOdd) {
        TZONE empty;
        empty.dwZoneID = UNDEF_ID;
        empty.dwLogSlotIDs.fill(UNDEF_ID);
        inst.zones.push_back(empty);
    }
    for (int z = 0; z < opt.zones; ++z) {
        TZONE t;
        t.dwZoneID = static_cast<DWORD>(z + 1);
        std::string name = kZoneNames[z % 8];
        // The names repeat after eight zones and then get a number: the ninth is "Kühlzone 2".
        if (z >= 8)
            name += " " + std::to_string(z / 8 + 1);
        t.eszName = EcharField<TZONE::NAME_LEN>(Utf16(name));
        t.dwLogSlotIDs.fill(UNDEF_ID);
        t.dwZoneFlags = (z % 8 == 4) ? TZONE::FLAG_TRANSPORT : TZONE::FLAG_STATIONARY;
        if (bOdd && z == 1)
            t.dwZoneFlags =
                TZONE::FLAG_STATIONARY | TZONE::FLAG_TRANSPORT | TZONE::FLAG_SHOOTENDOWN | 0x100;
        // Counts the places used so far and runs on into the odd entry below, so that it lands
        // after the zone's regular IDs.
        std::size_t nPos = 0;
        if (!ids.empty()) {
            std::size_t nTake = 2 + zrng.Below(6);
            std::size_t first = zrng.Below(static_cast<DWORD>(ids.size()));
            // Takes 2 to 7 IDs in a row, wrapping at the end of the list: from position 8 of 10
            // come 8, 9, 0. They go to places 0, 3, 6 and so on, which leaves undefined gaps
            // between them. The second bound keeps an ID from being taken twice.
            for (std::size_t k = 0; k < nTake && k < ids.size(); ++k)
                t.dwLogSlotIDs[nPos++ * 3 % TZONE::NUM_SLOTS] = ids[(first + k) % ids.size()];
        }
        if (bOdd && z == 0) {
            // The slot of the replaced probe, and one that nothing feeds.
            t.dwLogSlotIDs[nPos++ * 3 % TZONE::NUM_SLOTS] =
                inst.slots.size() > 1 ? inst.slots[1].dwLogicalId : 7;
            t.dwLogSlotIDs[253] = 4000;
        }
        inst.zones.push_back(t);
    }

    // The node table order: shuffled, then one row of a deleted node.
    SplitMix64 orng = root.Fork(4);
    // From here until the rebuild below, the indices in children, routers and site no longer match
    // the table.
    for (std::size_t i = nodes.size(); i > 1; --i)
        std::swap(nodes[i - 1], nodes[orng.Below(static_cast<DWORD>(i))]);
    if (bOdd && nodes.size() >= 3) {
        Node gone;
        gone.bDeleted = true;
        gone.status.Node.dwNodeSN = UNDEF_ID;
        gone.status.Node.byNodeType = NODETYPE_RADIO_PROBE;
        gone.status.dwRadioHost = UNDEF_ID;
        nodes.insert(nodes.begin() + static_cast<long>(nodes.size() / 2), gone);
    }
    // Children were kept by index: rebuild them from the radio hosts.
    for (Node& n : nodes)
        n.children.clear();
    // Nodes hosted by the base become nobody's child, since no node has its serial number. Deleted
    // rows are skipped on both sides; their UNDEF_ID would otherwise match nodes without a radio
    // host.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].bDeleted)
            continue;
        DWORD host = nodes[i].status.dwRadioHost;
        for (std::size_t j = 0; j < nodes.size(); ++j)
            if (!nodes[j].bDeleted && nodes[j].Sn() == host)
                nodes[j].children.push_back(static_cast<int>(i));
    }

    // Damaged images: nodes whose configuration block the analyser reads.
    if (opt.corruptImages > 0) {
        std::vector<int> cands;
        for (int i : inst.Live()) {
            const Node& n = nodes[i];
            if (n.IsProbe() || n.Type() == NODETYPE_CONVERTER || n.routerKind == RouterKind::Table)
                cands.push_back(i);
        }
        for (int i : inst.Live())
            if (std::find(cands.begin(), cands.end(), i) == cands.end())
                cands.push_back(i);
        SplitMix64 drng = root.Fork(5);
        for (std::size_t i = cands.size(); i > 1; --i)
            std::swap(cands[i - 1], cands[drng.Below(static_cast<DWORD>(i))]);
        static const Damage kKinds[] = {Damage::DetectionByte, Damage::CrcError, Damage::Erased,
                                        Damage::MissingId, Damage::OversizeId};
        // Only marks the nodes. The kinds are used in turn, so seven damaged images get all five
        // and then the first two again; a request for more than there are nodes stops at the last
        // one.
        for (int k = 0; k < opt.corruptImages && k < static_cast<int>(cands.size()); ++k)
            nodes[cands[k]].damage = kKinds[k % 5];
    }
    return inst;
}
