#include "exportfiles.h"

#include "binwriter.h"
#include "dasalarmtypes.h"
#include "daslogtypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

namespace {

// Result codes that appear as parameters and in error streams.
constexpr DWORD HR_S_OK = 0;
constexpr DWORD HR_E_FAIL = 0x80004005u;
constexpr DWORD HR_E_PENDING = 0x8000000Au;
constexpr DWORD HR_E_OUTOFMEMORY = 0x8007000Eu;
constexpr DWORD HR_E_ACCESSDENIED = 0x80070005u;

DWORD LowHigh(DWORD lo, DWORD hi)
{
    return (lo & 0xFFFF) | (hi << 16);
}

// Several draws in one expression would come out in the compiler's order of
// evaluation, which C++ leaves open: the same seed must give the same export
// whichever compiler built the generator. So every draw gets its own
// statement; the high half is drawn first, the order the stored expected
// exports were made with.
template <class Lo, class Hi> DWORD DrawLowHigh(SplitMix64& r, Lo lo, Hi hi)
{
    const DWORD dwHi = hi(r);
    const DWORD dwLo = lo(r);
    return LowHigh(dwLo, dwHi);
}

// Chooses among weighted alternatives.
template <class T> const T& Pick(SplitMix64& rng, const std::vector<T>& v)
{
    DWORD total = 0;
    for (const T& t : v)
        total += t.dwWeight;
    DWORD r = rng.Below(total);
    for (const T& t : v) {
        if (r < t.dwWeight)
            return t;
        r -= t.dwWeight;
    }
    return v.back();
}

// The nodes and channels that logs talk about.
struct Cast
{
    DWORD dwBase = 0;
    std::vector<DWORD> radio;                      // nodes on the radio network
    std::vector<DWORD> ethernet;                   // ethernet probes and converters
    std::vector<std::pair<DWORD, DWORD>> channels; // (probe SN, channel)
    std::vector<DWORD> slots;                      // logical slot IDs

    DWORD Radio(SplitMix64& rng) const
    {
        return radio.empty() ? dwBase : radio[rng.Below(static_cast<DWORD>(radio.size()))];
    }
    DWORD Ethernet(SplitMix64& rng) const
    {
        return ethernet.empty() ? dwBase : ethernet[rng.Below(static_cast<DWORD>(ethernet.size()))];
    }
    std::pair<DWORD, DWORD> Channel(SplitMix64& rng) const
    {
        if (channels.empty())
            return {Radio(rng), 0};
        return channels[rng.Below(static_cast<DWORD>(channels.size()))];
    }
    DWORD Slot(SplitMix64& rng) const
    {
        return slots.empty() ? 0 : slots[rng.Below(static_cast<DWORD>(slots.size()))];
    }
};

Cast MakeCast(const Installation& inst)
{
    Cast c;
    c.dwBase = inst.opt.baseSN;
    for (int i : inst.Live()) {
        const Node& n = inst.nodes[i];
        if (n.Type() == NODETYPE_ETHERNET_PROBE || n.Type() == NODETYPE_CONVERTER)
            c.ethernet.push_back(n.Sn());
        else
            c.radio.push_back(n.Sn());
    }
    for (const Slot& s : inst.slots)
        if (s.dwLogicalId != UNDEF_ID) {
            c.channels.emplace_back(s.phys.Src.dwLoggerSN, s.phys.Src.dwChannelIndex);
            c.slots.push_back(s.dwLogicalId);
        }
    return c;
}

// Time stamps of a log: from some time before the export up to it, in
// random steps around an average (rising, the default), or drawn at random
// from such a span (random order). The span is the one the log's records
// take at their average step, unless --time-span gives it.
//
// No stamp passes the export's time. Steps of 1 to 2 * avg take avg + 1/2
// on average, so a rising log that starts n * avg before the export ends
// n / 2 seconds after it on average, give or take avg * sqrt(n / 3). A long
// log (n at least 2 * avg, where that is a step or more) therefore starts
// earlier by that and three times the spread, and one whose records would
// reach back before the middle of the stamps' range (1995) takes smaller
// steps from there. A short log keeps the start it always had (the stamps
// of the committed examples and expected files stay). And whatever the
// steps, a rising stamp is pinned to the export's time less one second for
// each record still to come: the last record is at the export's time at
// the latest.
class Clock
{
  public:
    // salt tells the logs' own streams of random stamps apart.
    Clock(const Installation& inst, DWORD nRecords, DWORD dwAvgStep, std::uint64_t salt)
        : m_dwNow(inst.dwNow), m_dwAvg(dwAvgStep), m_nLeft(nRecords),
          m_bRandom(inst.opt.timeOrder == TimeOrder::Random), m_own(inst.opt.seed ^ salt)
    {
        // How long before the export the log starts.
        const std::uint64_t half = inst.dwNow / 2;
        const std::uint64_t usual = std::uint64_t{nRecords} * dwAvgStep;
        std::uint64_t back = std::min(usual, half);
        if (inst.opt.timeSpanDays != 0) {
            back =
                std::min<std::uint64_t>(std::uint64_t{inst.opt.timeSpanDays} * 86400, inst.dwNow);
            if (!m_bRandom && nRecords > 0)
                m_dwAvg = static_cast<DWORD>(std::max<std::uint64_t>(1, back / nRecords));
        } else if (!m_bRandom && (usual > half || nRecords >= 2 * std::uint64_t{dwAvgStep})) {
            const double n = nRecords;
            const double spare = 3 * std::sqrt(n / 3); // in average steps
            double avg = dwAvgStep;
            if (n * (avg + 0.5) + spare * avg > static_cast<double>(half))
                avg = std::max(1.0, std::floor((static_cast<double>(half) - n / 2) / (n + spare)));
            m_dwAvg = static_cast<DWORD>(avg);
            back = std::min(half,
                            static_cast<std::uint64_t>(std::ceil(n * (avg + 0.5) + spare * avg)));
        }
        m_dwTime = inst.dwNow - static_cast<DWORD>(back);
        m_dwFirst = m_dwTime;
        m_dwSpan = inst.dwNow - m_dwFirst;
    }
    // The records a log gained between an earlier export (dwFrom) and this
    // one (dwTo): rising from just after the earlier export up to this
    // one's time, never past it, whatever the time order of the rest. At
    // most one record per second of the span, so that every stamp lies
    // after dwFrom.
    static Clock Since(DWORD dwFrom, DWORD dwTo, DWORD nRecords)
    {
        Clock c;
        c.m_dwNow = dwTo;
        c.m_nLeft = nRecords;
        c.m_dwTime = dwFrom;
        c.m_dwFirst = dwFrom;
        c.m_dwSpan = dwTo - dwFrom;
        c.m_dwAvg = std::max<DWORD>(1, c.m_dwSpan / 10 * 9 / std::max<DWORD>(nRecords, 1));
        return c;
    }
    DWORD Next(SplitMix64& rng)
    {
        // The step is drawn in either order, so that every other field of a
        // record stays what the rising log has.
        const DWORD dwStep = 1 + rng.Below(2 * m_dwAvg);
        if (m_bRandom)
            return m_dwFirst + m_own.Below(m_dwSpan + 1);
        // At most the export's time less a second for each record to come
        // (never below the stamp before: more records than seconds share
        // their stamps).
        const DWORD dwLast = m_dwTime;
        const DWORD dwToCome = m_nLeft > 0 ? m_nLeft - 1 : 0;
        const DWORD dwBound = std::max(dwToCome < m_dwNow ? m_dwNow - dwToCome : DWORD{0}, dwLast);
        m_dwTime = dwStep > dwBound - dwLast ? dwBound : dwLast + dwStep;
        if (m_nLeft > 0)
            --m_nLeft;
        return m_dwTime;
    }

  private:
    Clock() : m_own(0) {}
    DWORD m_dwNow = 0;
    DWORD m_dwAvg = 1;
    DWORD m_nLeft = 0; // records still to be stamped, this one included
    DWORD m_dwTime = 0;
    bool m_bRandom = false;
    SplitMix64 m_own; // random stamps
    DWORD m_dwFirst = 0;
    DWORD m_dwSpan = 0;
};

// The n-th odd record of a log of nRecords records (spread over the log).
bool OddAt(const Installation& inst, DWORD i, DWORD nRecords, DWORD k)
{
    return inst.opt.oddValues && nRecords >= 10 && i == nRecords * k / 8 + 1;
}

// The installations an export is written from: the one of this export and,
// for a later export (--later-by), the one of the first export, whose logs
// and alarm tables the later export continues.
struct Scene
{
    const Installation& now;
    const Installation& first;
    const Cast& castNow;
    const Cast& castFirst;
    bool Later() const { return &now != &first; }
};

// The records of a log that one export added to it: the first export's,
// and in a later export those logged since. Odd values (--odd-values) only
// ever come in the first stretch; the later one is well-formed throughout.
struct LogPart
{
    const Installation& inst; // the installation when these were logged
    const Cast& cast;
    DWORD i0; // index in the log of the first of them
    DWORD n;
    Clock clock;
    bool bFirst;
    // The k-th odd record of the stretch is record i.
    bool Odd(DWORD i, DWORD k) const { return bFirst && OddAt(inst, i, n, k); }
};

std::vector<LogPart> LogParts(const Scene& sc, LogKind kind, DWORD nFirst, DWORD dwAvgStep,
                              std::uint64_t salt)
{
    std::vector<LogPart> parts;
    parts.push_back(
        LogPart{sc.first, sc.castFirst, 0, nFirst, Clock(sc.first, nFirst, dwAvgStep, salt), true});
    if (sc.Later()) {
        const DWORD n = sc.now.later->grow[static_cast<std::size_t>(kind)];
        parts.push_back(LogPart{sc.now, sc.castNow, nFirst, n,
                                Clock::Since(sc.first.dwNow, sc.now.dwNow, n), false});
    }
    return parts;
}

// ---------------------------------------------------------------------------
// Event and system log.

struct Action
{
    DWORD dwWeight;
    DWORD dwAction;
    std::function<DWORD(SplitMix64&)> sn;
    std::function<DWORD(SplitMix64&)> param;
};

void WriteEventPart(BinWriter& w, LogPart& part, SplitMix64& rng);

void WriteEventLog(BinWriter& w, const Scene& sc, SplitMix64 rng)
{
    for (LogPart& part :
         LogParts(sc, LogKind::Event, sc.first.opt.eventRecords, 180, 0xC10C0001ull))
        WriteEventPart(w, part, rng);
}

void WriteEventPart(BinWriter& w, LogPart& part, SplitMix64& rng)
{
    const Installation& inst = part.inst;
    const Cast& cast = part.cast;
    const DWORD dwNodes = static_cast<DWORD>(inst.Live().size());
    auto base = [&](SplitMix64&) { return cast.dwBase; };
    auto radio = [&](SplitMix64& r) { return cast.Radio(r); };
    auto eth = [&](SplitMix64& r) { return cast.Ethernet(r); };
    auto slot = [&](SplitMix64& r) { return cast.Slot(r); };
    auto ok = [](SplitMix64& r) { return r.Chance(1, 40) ? HR_E_FAIL : HR_S_OK; };
    auto count = [](DWORD lo, DWORD hi) {
        return [lo, hi](SplitMix64& r) { return r.Range(lo, hi); };
    };
    auto fixed = [](DWORD v) { return [v](SplitMix64&) { return v; }; };
    std::vector<Action> acts = {
        {30, 0x10208, radio, [&](SplitMix64& r) { return DrawLowHigh(r, slot, count(1, 12)); }},
        {10, 0x10204, radio, [](SplitMix64& r) { return r.Chance(1, 20) ? 2u : 1u; }},
        {4, 0x10205, radio,
         [&](SplitMix64& r) { return DrawLowHigh(r, count(1, 4), count(0, 3)); }},
        {6, 0x1010C, base, [&](SplitMix64& r) { return DrawLowHigh(r, slot, count(1, 2000)); }},
        {3, 0x10100, base, ok},
        {3, 0x1011D, base, fixed(dwNodes)},
        {3, 0x1011E, base, ok},
        {2, 0x1010B, base, [&](SplitMix64& r) { return inst.dwNow - r.Range(3600, 86400 * 7); }},
        {2, 0x10102, base, fixed(dwNodes)},
        {1, 0x10103, base, count(1, 3)},
        {1, 0x10104, base, fixed(static_cast<DWORD>(inst.opt.routers))},
        {1, 0x10110, base, fixed(static_cast<DWORD>(inst.opt.alarmGroups))},
        {1, 0x10112, base, count(0, 40)},
        {1, 0x10114, base, fixed(static_cast<DWORD>(inst.opt.recipients))},
        {1, 0x10116, base, fixed(static_cast<DWORD>(inst.opt.alarmGroups))},
        {1, 0x10118, base, count(1000, 1200)},
        {1, 0x1011B, base, fixed(inst.opt.currentAlerts)},
        {1, 0x1011C, base, ok},
        {1, 0x1010F, base, count(0, 2)},
        {1, 0x10202, radio, ok},
        {1, 0x10203, radio, ok},
        {1, 0x1020C, radio, [&](SplitMix64&) { return cast.dwBase; }},
        {2, 0x10603, base, count(1, 3)},
        {2, 0x10604, base, count(1, 3)},
        {1, 0x10126, base, fixed(static_cast<DWORD>(inst.opt.zones))},
        {1, 0x10128, base, count(0, 4)},
        {2, 0x1012A, base, count(1, 500)},
        {1, 0x10106, base, fixed(0)},
        {1, 0x10107, base, fixed(0)},
        {1, 0x10109, base, fixed(0)},
    };
    if (!cast.ethernet.empty()) {
        acts.push_back(
            {8, 0x10302, eth, [&](SplitMix64& r) { return DrawLowHigh(r, slot, count(1, 6)); }});
        acts.push_back({3, 0x10301, eth, ok});
        acts.push_back({1, 0x10308, eth, [](SplitMix64& r) { return r.Chance(1, 5) ? 5u : 7u; }});
    }
    for (DWORD i = part.i0; i < part.i0 + part.n; ++i) {
        DASLOGENTRY e;
        e.m_ulDate = part.clock.Next(rng);
        const Action& a = Pick(rng, acts);
        e.m_ulAction = a.dwAction;
        e.m_ulSn = a.sn(rng);
        e.m_ulParam = a.param(rng);
        if (part.Odd(i, 0)) {
            e.m_ulAction = 0x10777; // an action this analyser does not know
        } else if (part.Odd(i, 1)) {
            e.m_ulDate = 0xFFFFFFFFu;
        } else if (part.Odd(i, 2)) {
            e.m_ulAction = 0x10100;
            e.m_ulParam = 2; // not a known result
        } else if (part.Odd(i, 3)) {
            e.m_ulAction = 0x1010F;
            e.m_ulParam = 7;
        } else if (part.Odd(i, 4)) {
            e.m_ulAction = 0x10204;
            e.m_ulParam = 5;
        } else if (part.Odd(i, 5)) {
            e.m_ulAction = 0x1010B;
            e.m_ulParam = 0xFFFFFFF0u; // a time beyond what can be shown
        }
        w.Put(e);
    }
}

void WriteSystemPart(BinWriter& w, LogPart& part, SplitMix64& rng)
{
    const Cast& cast = part.cast;
    auto base = [&](SplitMix64&) { return cast.dwBase; };
    auto ok = [](SplitMix64& r) { return r.Chance(1, 30) ? HR_E_ACCESSDENIED : HR_S_OK; };
    auto count = [](DWORD lo, DWORD hi) {
        return [lo, hi](SplitMix64& r) { return r.Range(lo, hi); };
    };
    auto fixed = [](DWORD v) { return [v](SplitMix64&) { return v; }; };
    std::vector<Action> acts = {
        {6, 0x10602, base, fixed(0)},    {6, 0x10601, base, fixed(0)},
        {1, 0x10605, base, count(1, 3)}, {4, 0x10515, base, count(1, 6)},
        {2, 0x10510, base, fixed(0)},    {1, 0x10514, base, count(1, 9)},
        {2, 0x10524, base, count(1, 5)}, {2, 0x10525, base, count(0, 1)},
        {3, 0x10400, base, count(0, 3)}, {1, 0x10005, base, fixed(0)},
        {1, 0x10007, base, fixed(0)},    {1, 0x10008, base, count(1000, 90000)},
        {1, 0x10009, base, ok},          {1, 0x1010D, base, count(0, 5)},
        {1, 0x1010E, base, ok},          {1, 0x10121, base, ok},
        {1, 0x10200, base, fixed(0)},    {1, 0x10201, base, fixed(0)},
        {1, 0x10517, base, fixed(0)},    {1, 0x10133, base, ok},
    };
    for (DWORD i = part.i0; i < part.i0 + part.n; ++i) {
        DASLOGENTRY e;
        e.m_ulDate = part.clock.Next(rng);
        e.m_ulSn = cast.dwBase;
        if (i == 0) {
            e.m_ulAction = 0x10002; // boot start
            e.m_ulParam = 0;
        } else if (i == 1) {
            e.m_ulAction = 0x10003; // boot end, with the boot time in seconds
            e.m_ulParam = rng.Range(40, 90);
        } else {
            const Action& a = Pick(rng, acts);
            e.m_ulAction = a.dwAction;
            e.m_ulParam = a.param(rng);
        }
        if (part.Odd(i, 2)) {
            e.m_ulAction = 0x1010D;
            e.m_ulParam = 7; // a shutdown mode without a name
        } else if (part.Odd(i, 5)) {
            e.m_ulAction = 0x10009;
            e.m_ulParam = HR_E_PENDING;
        } else if (part.Odd(i, 6)) {
            e.m_ulAction = 0x20001;
        }
        w.Put(e);
    }
}

void WriteSystemLog(BinWriter& w, const Scene& sc, SplitMix64 rng)
{
    for (LogPart& part :
         LogParts(sc, LogKind::System, sc.first.opt.systemRecords, 3600, 0xC10C0002ull))
        WriteSystemPart(w, part, rng);
}

void WriteRadioLog(BinWriter& w, const Scene& sc, SplitMix64 rng)
{
    for (LogPart& part : LogParts(sc, LogKind::Radio, sc.first.opt.radioRecords, 60, 0xC10C0003ull))
        for (DWORD i = part.i0; i < part.i0 + part.n; ++i) {
            DASRADIOLOGENTRY e;
            e.dwTimestamp = part.clock.Next(rng);
            e.dwSourceSN = part.cast.Radio(rng);
            e.dwRSSI = rng.Range(35, 110);
            if (part.Odd(i, 3))
                e.dwTimestamp = 0xFFFFFFFFu;
            w.Put(e);
        }
}

// ---------------------------------------------------------------------------
// Alarm tables and logs.

ALRTENTRY Limit(WORD wTag, WORD wUnit, float fVal, float fHyst, bool bActive)
{
    ALRTENTRY e;
    e.wTag = static_cast<WORD>(wTag | (bActive ? ALRT_TAG_ACTIVE : 0));
    ALRTCONDLIMIT l;
    l.wUnit = wUnit;
    l.fVal = fVal;
    l.fHyst = fHyst;
    e.SetLimit(l);
    return e;
}

ALRTENTRY Status(WORD wEvent, DWORD dwArg, bool bActive)
{
    ALRTENTRY e;
    e.wTag = static_cast<WORD>(ALRT_TAG_STATUS_EVENT | (bActive ? ALRT_TAG_ACTIVE : 0));
    ALRTCONDSTATUS s;
    s.wEvent = wEvent;
    s.dwArg = dwArg;
    e.SetStatus(s);
    return e;
}

// The conditions of alarm group g.
std::vector<ALRTENTRY> GroupConditions(DWORD g, bool bOdd)
{
    std::vector<ALRTENTRY> v;
    switch (g % 4) {
    case 0: // cold room
        v.push_back(Limit(ALRT_TAG_UPPER_LIMIT, 1, 8.0f, 0.5f, true));
        v.push_back(Limit(ALRT_TAG_LOWER_LIMIT, 1, 2.0f, 0.5f, true));
        v.push_back(Limit(ALRT_TAG_UPPER_WARNING, 1, 7.0f, 0.3f, false));
        v.push_back(Status(ALRT_EVENT_CONNECTION_MISSING,
                           ALRTCONDSTATUS::PackConnectionArg(3, 2, 1), true));
        break;
    case 1: // freezer
        v.push_back(Limit(ALRT_TAG_UPPER_LIMIT, 1, -18.0f, 1.0f, true));
        v.push_back(Limit(ALRT_TAG_UPPER_GRADIENT, 1, 2.5f, 0.0f, true));
        v.push_back(Status(1, 20, true)); // low battery below 20 %
        break;
    case 2: // humidity
        v.push_back(Limit(ALRT_TAG_UPPER_LIMIT, 3, 70.0f, 2.0f, true));
        v.push_back(Limit(ALRT_TAG_LOWER_WARNING, 3, 30.0f, 2.0f, true));
        v.push_back(Limit(ALRT_TAG_LOWER_GRADIENT, 3, -5.0f, 0.0f, false));
        break;
    default:                              // system
        v.push_back(Status(3, 0, true));  // power supply
        v.push_back(Status(7, 0, true));  // GSM net not available
        v.push_back(Status(9, 10, true)); // slot memory running low
        v.push_back(Status(15, 0, false));
        break;
    }
    if (bOdd) {
        ALRTENTRY unknown;
        unknown.wTag = 9;
        v.push_back(unknown);
        v.push_back(Status(6, 0, true));
    }
    return v;
}

const char* const kGroupNames[] = {"Kühlräume", "Tiefkühlung", "Feuchte Lager", "Systemalarme"};

} // namespace

std::vector<ALARMGROUPSRECORD> AlarmGroupRecords(const Installation& inst)
{
    std::vector<ALARMGROUPSRECORD> v;
    const int n = inst.opt.alarmGroups;
    for (int g = 0; g < n; ++g) {
        ALARMGROUPSRECORD r;
        r.m_ulAlarmGroupId = static_cast<DWORD>(g + 1);
        bool bOdd = inst.opt.oddValues && g == 1;
        std::vector<ALRTENTRY> conds = GroupConditions(static_cast<DWORD>(g), bOdd);
        r.m_szCondition.wNumCond = static_cast<WORD>(conds.size());
        for (std::size_t k = 0; k < conds.size() && k < ALRTSTREAM::MAX_ENTRIES; ++k)
            r.m_szCondition.vEntry[k] = conds[k];
        switch (g % 4) {
        case 0:
            r.m_ulAction = ALARM_ACTION_SMS | ALARM_ACTION_EMAIL | ALARM_ACTION_LED;
            break;
        case 1:
            r.m_ulAction = ALARM_ACTION_RELAIS | ALARM_ACTION_SMS | ALARM_ACTION_BEEPER |
                           ALARM_ACTION_GRADIENT_GROUP;
            break;
        case 2:
            r.m_ulAction = ALARM_ACTION_EMAIL | ALARM_ACTION_WARNING_GROUP;
            break;
        default:
            r.m_ulAction = ALARM_ACTION_EMAIL | ALARM_ACTION_SECOND_RELAIS;
            break;
        }
        if (inst.opt.oddValues && g == 2)
            r.m_ulAction = 1u << 6; // a flag without a name
        if (inst.opt.oddValues && g == 3)
            r.m_ulAction = 0;
        r.m_ulDelay = (static_cast<DWORD>(30 + 30 * (g % 4)) << 16) | (10u << 8) | 5u;
        std::string name = kGroupNames[g % 4];
        if (g >= 4) {
            name += ' ';
            name += std::to_string(g / 4 + 1);
        }
        r.m_szName = EcharField<ALARMGROUPSRECORD::NAME_UNITS>(Utf16(name));
        v.push_back(r);
    }
    return v;
}

namespace {

void WriteAlarmGroups(BinWriter& w, const std::vector<ALARMGROUPSRECORD>& groups)
{
    for (const ALARMGROUPSRECORD& r : groups)
        w.Put(r);
    ALARMGROUPSRECORD end;
    end.m_ulAlarmGroupId = UNDEF_ID;
    w.Put(end);
}

void WriteAlarmSources(BinWriter& w, const Installation& inst, const Cast& cast, SplitMix64 rng)
{
    for (int g = 0; g < inst.opt.alarmGroups && !cast.channels.empty(); ++g) {
        DWORD nSrc = rng.Range(1, 4);
        for (DWORD k = 0; k < nSrc; ++k) {
            ALARMSRCRECORD r;
            r.m_ulAlarmGroupId = static_cast<DWORD>(g + 1);
            auto ch = cast.channels[(static_cast<std::size_t>(g) * 3 + k) % cast.channels.size()];
            r.m_ulSrcId = ch.first;
            r.m_ulSrcOrdinal = ch.second;
            w.Put(r);
        }
    }
    ALARMSRCRECORD end;
    end.m_ulAlarmGroupId = UNDEF_ID;
    w.Put(end);
}

// Sets the quarter hours from hour h0 to hour h1 (exclusive) of a day.
void Hours(RCPTSCHEDULE& s, std::size_t day, unsigned h0, unsigned h1)
{
    for (unsigned b = h0 * 4; b < h1 * 4 && b < 96; ++b)
        s.dwDaySchedule[day][b / 32] |= 1u << (b % 32);
}

} // namespace

std::vector<RECIPIENTRECORD> RecipientRecords(const Installation& inst)
{
    static const char* const kNames[] = {"Leitstand", "Haustechnik", "Apotheke", "Bereitschaft"};
    std::vector<RECIPIENTRECORD> v;
    for (int i = 0; i < inst.opt.recipients; ++i) {
        RECIPIENTRECORD r;
        r.m_ulRecipientId = static_cast<DWORD>(i + 1);
        std::string who = kNames[i % 4];
        if (i >= 4)
            who += std::to_string(i / 4 + 1);
        switch (i % 4) {
        case 0:
            r.m_ulClass = RCPT_SMS | RCPT_EMAIL;
            for (std::size_t d = 0; d < 7; ++d)
                Hours(r.m_ulSchedule, d, 0, 24);
            break;
        case 1:
            r.m_ulClass = RCPT_EMAIL;
            for (std::size_t d = 0; d < 5; ++d)
                Hours(r.m_ulSchedule, d, 7, 17);
            break;
        case 2:
            r.m_ulClass = RCPT_SMS;
            for (std::size_t d = 0; d < 5; ++d)
                Hours(r.m_ulSchedule, d, 8, 12), Hours(r.m_ulSchedule, d, 13, 18);
            break;
        default:
            r.m_ulClass = RCPT_SMS | RCPT_SMSMAIL;
            for (std::size_t d = 0; d < 7; ++d) {
                Hours(r.m_ulSchedule, d, 0, 7);
                Hours(r.m_ulSchedule, d, 17, 24);
            }
            Hours(r.m_ulSchedule, 5, 0, 24);
            Hours(r.m_ulSchedule, 6, 0, 24);
            break;
        }
        if (inst.opt.oddValues && i == 1)
            r.m_ulClass = RCPT_SMSMAIL | RCPT_EMAIL;
        std::string lower = who;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        r.m_szAdress = EcharField<RECIPIENTRECORD::ADRESS_UNITS>(Utf16(lower + "@klinik.example"));
        r.m_szSMSPhoneNumber =
            EcharField<RECIPIENTRECORD::PHONE_UNITS>(Utf16("+49170555" + std::to_string(1000 + i)));
        r.m_szDisplayName = EcharField<RECIPIENTRECORD::DISPLAYNAME_UNITS>(Utf16(who));
        v.push_back(r);
    }
    return v;
}

namespace {

void WriteRecipients(BinWriter& w, const std::vector<RECIPIENTRECORD>& recipients)
{
    for (const RECIPIENTRECORD& r : recipients)
        w.Put(r);
    RECIPIENTRECORD end;
    end.m_ulRecipientId = UNDEF_ID;
    w.Put(end);
}

void WriteRoutes(BinWriter& w, const Installation& inst)
{
    const int nRcpt = inst.opt.recipients;
    for (int g = 0; g < inst.opt.alarmGroups && nRcpt > 0; ++g) {
        ALARMROUTERECORD r;
        r.m_ulId = static_cast<DWORD>(g + 1);
        r.m_ulAlarmGroupId = static_cast<DWORD>(g + 1);
        r.m_ulRecipientId = static_cast<DWORD>(g % nRcpt + 1);
        r.m_ulActive = 1;
        std::string msg = std::string("Alarm ") + kGroupNames[g % 4] + ": bitte sofort prüfen";
        if (inst.opt.oddValues && g == 0) // fills the whole field, no terminator
            msg = msg + " - " + std::string(80, '!');
        r.m_szMessage = EcharField<ALARMROUTERECORD::MESSAGE_UNITS>(Utf16(msg));
        r.m_ulSpan1 = 15;
        r.m_ulAltRecipient1 = static_cast<DWORD>((g + 1) % nRcpt + 1);
        r.m_ulSpan2 = 30;
        r.m_ulAltRecipient2 = static_cast<DWORD>((g + 2) % nRcpt + 1);
        w.Put(r);
    }
    ALARMROUTERECORD end;
    end.m_ulId = UNDEF_ID;
    w.Put(end);
}

void WriteAlarmLog(BinWriter& w, BinWriter& wAlerts, const Scene& sc, SplitMix64 rng)
{
    static const char* const kQuit[] = {"Meier", "Schäfer", "Dr. Öztürk", "Nachtdienst"};
    DWORD dwId = 1000;
    DWORD dwOpenId = 0; // signalling record still to be followed up
    ALARMLOGENTRY open;
    // The alerts open at the first export come from the numbers that follow
    // its alarm log; a later export keeps them as they were.
    SplitMix64 alertRng = rng;
    for (LogPart& part :
         LogParts(sc, LogKind::Alarm, sc.first.opt.alarmLogRecords, 5400, 0xC10C0004ull)) {
        const Cast& cast = part.cast;
        for (DWORD i = part.i0; i < part.i0 + part.n; ++i) {
            ALARMLOGENTRY e;
            e.m_ulId = dwId++;
            e.m_dt = part.clock.Next(rng);
            if (dwOpenId != 0 && rng.Chance(2, 3)) {
                // The alarm returns to normal, perhaps after a user quit it.
                e.m_ulSrcId = open.m_ulSrcId;
                e.m_ulSrcOrdinal = open.m_ulSrcOrdinal;
                e.Condition = open.Condition;
                ALRTCONDLIMIT l = e.Condition[1].Limit();
                l.fVal -= 1.5f;
                e.Condition[1].SetLimit(l);
                e.m_ulParentLogId = dwOpenId;
                e.m_ulState = 0;
                if (rng.Chance(1, 2)) {
                    e.m_ulState = 0x100 | 0x4000;
                    e.m_szQuitName =
                        EcharField<ALARMLOGENTRY::QUITNAME_UNITS>(Utf16(kQuit[rng.Below(4)]));
                }
                dwOpenId = 0;
            } else {
                auto ch = cast.Channel(rng);
                e.m_ulSrcId = ch.first;
                e.m_ulSrcOrdinal = ch.second;
                DWORD kind = rng.Below(4);
                if (kind == 3) {
                    // One draw per statement (see DrawLowHigh), last argument first.
                    const auto wEp = static_cast<WORD>(rng.Range(0, 3));
                    const auto wRp = static_cast<WORD>(rng.Range(1, 5));
                    const DWORD dwArg = ALRTCONDSTATUS::PackConnectionArg(wRp, wEp, 0);
                    e.Condition[0] = Status(rng.Chance(1, 2) ? 2 : 1, dwArg, true);
                } else {
                    float fLimit = kind == 2 ? 70.0f : 8.0f;
                    WORD wUnit = kind == 2 ? 3 : 1;
                    e.Condition[0] = Limit(ALRT_TAG_UPPER_LIMIT, wUnit, fLimit, 0.5f, true);
                    e.Condition[1] =
                        Limit(0, wUnit, fLimit + static_cast<float>(rng.Range(1, 40)) / 10.0f, 0.0f,
                              false);
                }
                e.m_ulState = ALARM_STATE_SIGNALING | 0x1000;
                if (rng.Chance(2, 3))
                    e.m_ulState = ALARM_STATE_SIGNALING | 0x2 | 0x10 | 0x2000000;
                if (rng.Chance(1, 6))
                    e.m_ulState |= 0x200 | 0x4;
                if (rng.Chance(1, 8))
                    e.m_ulState |= 0x20000 | 0x200000;
                dwOpenId = e.m_ulId;
                open = e;
            }
            if (part.Odd(i, 1)) {
                e.m_dt = 0xFFFFFFFFu;
            } else if (part.Odd(i, 3)) {
                e.Condition[0].wTag = 12; // not a condition
            } else if (part.Odd(i, 5)) {
                e.Condition[0] = Status(6, 77, true);
                e.m_ulState |= 0x80 | 0x10000000; // bits without a text
            }
            w.Put(e);
        }
        if (part.bFirst)
            alertRng = rng;
    }

    // The alerts still open at export time.
    const Installation& inst = sc.first;
    const Cast& cast = sc.castFirst;
    rng = alertRng;
    for (DWORD t = 0; t < inst.opt.currentAlerts; ++t) {
        ALARMCURRENTALERTS a;
        a.m_ulTicketID = 500 + t;
        auto ch = cast.Channel(rng);
        a.m_ulSrcId = ch.first;
        a.m_ulSrcOrdinal = ch.second;
        a.m_dt = inst.dwNow - rng.Range(60, 86400);
        a.m_ulState = ALARM_STATE_SIGNALING | 0x2;
        a.Condition[0] = Limit(ALRT_TAG_UPPER_LIMIT, 1, 8.0f, 0.5f, true);
        a.Condition[1] = Limit(0, 1, 9.2f, 0.0f, false);
        a.m_ulAlarmGroupId =
            inst.opt.alarmGroups > 0 ? 1 + t % static_cast<DWORD>(inst.opt.alarmGroups) : 0;
        if (inst.opt.oddValues && t == 1)
            a.m_ulState = 0x100; // quit, neither signalling nor back to normal
        if (inst.opt.oddValues && t == 2)
            a.m_ulState = 0;
        wAlerts.Put(a);
    }
    ALARMCURRENTALERTS end;
    end.m_ulTicketID = UNDEF_ID;
    wAlerts.Put(end);
}

// ---------------------------------------------------------------------------
// Error, tour and GSM logs.

void WriteErrorLog(BinWriter& w, const Scene& sc, SplitMix64 rng)
{
    for (LogPart& part :
         LogParts(sc, LogKind::Error, sc.first.opt.errorRecords, 86400, 0xC10C0005ull)) {
        const Cast& cast = part.cast;
        for (DWORD i = part.i0; i < part.i0 + part.n; ++i) {
            DASERRORLOGENTRY e;
            e.dwTimestamp = part.clock.Next(rng);
            e.dwSourceSN = cast.dwBase;
            BYTE* s = e.vbyStream.data();
            switch (rng.Below(9)) {
            case 0:
                e.dwAction = 0x6015;
                e.dwParam = ERROR_PARAM_OUTOFMEMORY;
                PutLeDword(s, rng.Range(1, 64));
                PutLeDword(s + 4, rng.Range(16, 4096));
                PutLeDword(s + 8, 0x20000000u + rng.Below(0x10000));
                PutLeDword(s + 12, 0xFFFFFFFFu);
                break;
            case 1: {
                e.dwAction = 0x6014;
                e.dwParam = ERROR_PARAM_SMSSEND;
                SMSSENDERROR sms;
                sms.hRes = static_cast<HRESULT>(HR_E_FAIL);
                std::snprintf(sms.szPhoneNum, sizeof sms.szPhoneNum, "+4917055510%02u",
                              static_cast<unsigned>(rng.Below(100)));
                // One draw per statement (see DrawLowHigh), last argument first.
                const auto uTenths = static_cast<unsigned>(rng.Below(10));
                const auto uWhole = static_cast<unsigned>(rng.Range(8, 12));
                const char* pszGroup = kGroupNames[rng.Below(4)];
                std::snprintf(sms.szText, sizeof sms.szText, "Alarm %s: %u.%u C", pszGroup, uWhole,
                              uTenths);
                sms.Encode(s);
                break;
            }
            case 2:
                e.dwAction = 0x6017;
                e.dwParam = ERROR_PARAM_NODEALARM;
                PutLeDword(s, HR_E_PENDING);
                for (std::size_t k = 1; k < 5; ++k)
                    PutLeDword(s + 4 * k, rng.Below(0x10000) << (k * 2));
                e.dwSourceSN = cast.Radio(rng);
                break;
            case 3:
                e.dwAction = 0x6017;
                e.dwParam = ERROR_PARAM_NODEALARMREQ;
                PutLeDword(s, rng.Chance(1, 2) ? HR_S_OK : HR_E_OUTOFMEMORY);
                e.dwSourceSN = cast.Radio(rng);
                break;
            case 4:
                e.dwAction = 0x6001;
                e.dwParam = 0x6212; // SIM card
                break;
            case 5:
                e.dwAction = 0x6008;
                e.dwParam = 0x6240; // GSM event
                for (std::size_t k = 0; k < 8; ++k)
                    s[k] = static_cast<BYTE>(rng.Below(256));
                break;
            case 6:
                e.dwAction = 0x6003;
                e.dwParam = 0x6203; // buffer overflow
                s[0] = static_cast<BYTE>(rng.Range(1, 255));
                s[1] = 2;
                e.dwSourceSN = cast.Radio(rng);
                break;
            case 7:
                e.dwAction = 0x6009;
                e.dwParam = 0x6201; // IORead
                PutLeDword(s, 0x8003001Eu);
                break;
            default:
                e.dwAction = 0x6013;
                e.dwParam = 0x6221; // reset
                s[0] = 1;
                break;
            }
            if (part.Odd(i, 1)) {
                e.dwAction = 0x6100; // module without a name
            } else if (part.Odd(i, 3)) {
                e.dwParam = 0x6299; // error kind without a name
            } else if (part.Odd(i, 5)) {
                e.dwTimestamp = 0xFFFFFFFFu;
            }
            w.Put(e);
        }
    }
}

void WriteTourLog(BinWriter& w, const Scene& sc, SplitMix64 rng)
{
    DWORD dwId = 1;
    DWORD dwTour = 0; // ID of the running tour's start entry, 0 when none
    const DWORD nZones = static_cast<DWORD>(std::max(sc.first.opt.zones, 1));
    for (LogPart& part : LogParts(sc, LogKind::Tour, sc.first.opt.tourRecords, 7200, 0xC10C0006ull))
        for (DWORD i = part.i0; i < part.i0 + part.n; ++i) {
            TOURLOGENTRY e;
            e.m_ulId = dwId++;
            e.m_ulTime = part.clock.Next(rng);
            e.m_ulParam = UNDEF_ID;
            if (dwTour == 0) {
                e.m_ulAction = TOURLOGENTRY::TOUR_START;
                e.m_ulParentId = e.m_ulId;
                if (rng.Chance(1, 2))
                    e.m_ulParam = rng.Range(1, 20); // the tour's number
                dwTour = e.m_ulId;
            } else {
                e.m_ulParentId = dwTour;
                DWORD k = rng.Below(10);
                if (k < 4) {
                    e.m_ulAction = TOURLOGENTRY::ADD_ZONE;
                    e.m_ulParam = rng.Range(1, nZones);
                } else if (k < 6) {
                    e.m_ulAction = TOURLOGENTRY::REMOVE_ZONE;
                    e.m_ulParam = rng.Range(1, nZones);
                } else if (k < 8) {
                    e.m_ulAction = TOURLOGENTRY::APPLY_TOURCARD;
                    e.m_ulParam = rng.Range(1, 40);
                } else {
                    e.m_ulAction = TOURLOGENTRY::TOUR_STOP;
                    dwTour = 0;
                }
            }
            if (part.Odd(i, 3))
                e.m_ulAction = 7; // an action without a name
            else if (part.Odd(i, 5))
                e.m_ulTime = 0xFFFFFFFFu;
            w.Put(e);
        }
}

void WriteGsmLog(BinWriter& w, const Scene& sc, SplitMix64 rng)
{
    for (LogPart& part : LogParts(sc, LogKind::Gsm, sc.first.opt.gsmRecords, 3600, 0xC10C0007ull))
        for (DWORD i = part.i0; i < part.i0 + part.n; ++i) {
            DASGSMSTATLOGENTRY e;
            e.dwTimestamp = part.clock.Next(rng);
            e.dwSourceSN = part.inst.opt.baseSN;
            e.dwAction = 1;
            e.GsmStat.dwMinRSSI = rng.Range(5, 15);
            e.GsmStat.dwMaxRSSI = rng.Range(20, 31);
            e.GsmStat.dwMeanRSSI = (e.GsmStat.dwMinRSSI + e.GsmStat.dwMaxRSSI) / 2;
            e.GsmStat.dwConnLostCount = rng.Chance(1, 5) ? rng.Range(1, 3) : 0;
            if (part.Odd(i, 4)) {
                e.dwTimestamp = 0xFFFFFFFFu;
                e.GsmStat.dwMinRSSI = 99; // the modem's "not known"
            }
            w.Put(e);
        }
}

// ---------------------------------------------------------------------------
// Shared files.

void WriteShared(const Installation& inst, const std::string& dir,
                 const std::function<BinWriter&(const char*)>& open)
{
    (void)dir;
    open("basestatus.bin").Put(inst.baseStatus);
    open("getbase.bin").Put(inst.baseGet);
    BinWriter& ns = open("nodestatus.bin");
    BinWriter& gn = open("getnodes.bin");
    for (const Node& n : inst.nodes) {
        ns.Put(n.status);
        gn.Put(n.image);
    }
    BinWriter& rc = open("routercfg.bin");
    for (const ROUTERCFG& r : inst.routerConfig)
        rc.Put(r);
    BinWriter& ps = open("physslotinfo.bin");
    BinWriter& sm = open("slotmapping.bin");
    for (const Slot& s : inst.slots) {
        ps.Put(s.phys);
        PutLeDword(sm.Alloc(SLOTMAPPING_SIZE), s.dwLogicalId);
    }
    BinWriter& ls = open("logslotinfo.bin");
    for (const LogicalSlot& l : inst.logical) {
        LOGICALSLOTINFO2 r;
        r.dwID = l.dwId;
        r.lsi.dwSlotState = 1;
        r.lsi.eszSlotName = EcharField<21>(l.name);
        r.lsi.wViewUnit = l.wUnit;
        r.lsi.byViewExp = l.byExp;
        r.lsiext.bUseScaling = FALSE;
        r.lsiext.bUseIntegrationTimeUnit = FALSE;
        r.lsiext.Scaling.fGradient = 1.0f;
        r.lsiext.Scaling.fOffset = 0.0f;
        if (inst.opt.baseVersion == 2)
            ls.Put(r);
        else
            ls.Put(r.lsi);
    }
    BinWriter& z = open("zones.bin");
    for (const TZONE& t : inst.zones)
        z.Put(t);
}

} // namespace

bool WriteExport(const Installation& inst, const std::string& dir, std::vector<std::string>& errors)
{
    std::vector<std::unique_ptr<BinWriter>> files;
    auto open = [&](const char* name) -> BinWriter& {
        files.push_back(std::make_unique<BinWriter>(dir + "/" + name));
        return *files.back();
    };
    // A later export continues the first one's logs and keeps its alarm
    // tables but for the edits planted in them.
    const Installation& first = inst.later ? *inst.later->earlier : inst;
    Cast cast = MakeCast(inst);
    const Cast castFirst = MakeCast(first);
    if (inst.later) {
        // The channels of nodes no longer there log nothing since.
        std::set<DWORD> live;
        for (int i : inst.Live())
            live.insert(inst.nodes[static_cast<std::size_t>(i)].Sn());
        Cast kept = cast;
        kept.channels.clear();
        kept.slots.clear();
        for (std::size_t k = 0; k < cast.channels.size(); ++k)
            if (live.count(cast.channels[k].first) != 0) {
                kept.channels.push_back(cast.channels[k]);
                kept.slots.push_back(cast.slots[k]);
            }
        cast = kept;
    }
    const Scene sc{inst, first, cast, castFirst};
    SplitMix64 root(inst.opt.seed ^ 0x6C6F6773ull);

    WriteShared(inst, dir, open);
    WriteAlarmGroups(open("alarmgroups.bin"),
                     inst.later ? inst.later->alarmGroups : AlarmGroupRecords(first));
    WriteAlarmSources(open("alarmsrcrec.bin"), first, castFirst, root.Fork(11));
    WriteRecipients(open("alarmrcps.bin"),
                    inst.later ? inst.later->recipients : RecipientRecords(first));
    WriteRoutes(open("alarmroute.bin"), first);
    {
        BinWriter& log = open("alarmlogrec.bin");
        WriteAlarmLog(log, open("currentalerts.bin"), sc, root.Fork(12));
    }
    WriteEventLog(open("eventlogrec.bin"), sc, root.Fork(13));
    WriteSystemLog(open("systemlogrec.bin"), sc, root.Fork(14));
    WriteTourLog(open("tourlogrec.bin"), sc, root.Fork(15));
    WriteGsmLog(open("gsmstatlogrec.bin"), sc, root.Fork(16));
    WriteErrorLog(open("errorlogrec.bin"), sc, root.Fork(17));
    WriteRadioLog(open("radiologrec.bin"), sc, root.Fork(18));

    for (auto& f : files)
        if (!f->Close())
            errors.push_back("cannot write " + f->Path() + ": " + f->Reason());
    if (errors.empty())
        return true;
    for (auto& f : files)
        (void)std::remove(f->Path().c_str());
    return false;
}
