// The page: header, topology drawing, health table, timelines and links,
// written as one string. Everything the page needs is inside it; a content
// security policy forbids the browser to load anything from elsewhere.
#include "health.h"
#include "htmltext.h"
#include "layout.h"
#include "overview.h"
#include "pagescript.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <unordered_map>

namespace kv::overview {

const char* NodeTypeName(std::uint8_t byType)
{
    switch (byType) {
    case kRouter:
        return "Radio router";
    case kRadioProbe:
        return "Radio probe";
    case kEthernetProbe:
        return "Ethernet probe";
    case kConverter:
        return "Converter";
    case kExtender:
        return "Extender";
    case kDrivercabUnit:
        return "Driver-cab unit";
    default:
        return "Undefined type";
    }
}

const char* LogKindName(int kind)
{
    switch (kind) {
    case kEventLog:
        return "Event log";
    case kSystemLog:
        return "System log";
    case kAlarmLog:
        return "Alarm log";
    case kErrorLog:
        return "Error log";
    default:
        return "Log";
    }
}

namespace {

// The style sheet writes the labels' size out.
static_assert(kLabelPx == 12);

// Widest timeline in pixels and the most bars it shows; longer periods put
// several days into one bar.
constexpr int kChartWidth = 900;
constexpr int kChartHeight = 90;
constexpr int kMaxBars = 240;

const char* const kSeverityClass[] = {"ok", "warn", "crit"};
const char* const kSeverityText[] = {"ok", "attention", "critical"};

// One letter in the drawing's boxes for the node type.
char TypeLetter(std::uint8_t byType)
{
    switch (byType) {
    case kRouter:
        return 'R';
    case kRadioProbe:
        return 'P';
    case kEthernetProbe:
        return 'E';
    case kConverter:
        return 'C';
    case kExtender:
        return 'X';
    case kDrivercabUnit:
        return 'D';
    default:
        return '?';
    }
}

std::string Num(long long v)
{
    return std::to_string(v);
}

// The days the timelines show: m.days[nBegin, nEnd). Logs of real
// installations hold a few records with stray dates (a clock not yet set
// gives 1980); one of them would stretch every chart over decades. So while
// the range is longer than the bars can show a day each, days at its ends
// are left out, as long as all that is left out stays within
// kMaxStrayPercent of the records.
constexpr std::uint64_t kMaxStrayPercent = 1;

struct ChartRange
{
    std::size_t nBegin = 0;
    std::size_t nEnd = 0;
    std::uint64_t qwOutside = 0; // records of the days left out
};

ChartRange FindChartRange(const std::vector<DayCount>& days)
{
    auto Total = [](const DayCount& d) {
        std::uint64_t q = 0;
        for (std::uint64_t c : d.counts)
            q += c;
        return q;
    };
    std::uint64_t qwAll = 0;
    for (const DayCount& d : days)
        qwAll += Total(d);
    ChartRange r{0, days.size(), 0};
    const std::uint64_t qwAllowed = qwAll * kMaxStrayPercent / 100;
    while (r.nEnd - r.nBegin > 1 &&
           static_cast<long long>(days[r.nEnd - 1].nDay) - days[r.nBegin].nDay + 1 > kMaxBars) {
        const std::uint64_t qwFront = Total(days[r.nBegin]);
        const std::uint64_t qwBack = Total(days[r.nEnd - 1]);
        const bool bFront = qwFront <= qwBack;
        const std::uint64_t qwDrop = bFront ? qwFront : qwBack;
        if (r.qwOutside + qwDrop > qwAllowed)
            break;
        r.qwOutside += qwDrop;
        if (bFront)
            ++r.nBegin;
        else
            --r.nEnd;
    }
    return r;
}

class Page
{
  public:
    explicit Page(const OverviewModel& model) : m(model)
    {
        m_health.reserve(m.nodes.size());
        for (const OverviewNode& node : m.nodes)
            m_health.push_back(AssessHealth(node));
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            if (m.nodes[i].bInTree)
                m_treeIndex.emplace(m.nodes[i].dwSN, i);
    }

    std::string Render()
    {
        m_out.reserve(64 * 1024 + m.nodes.size() * 2048);
        Head();
        Header();
        Topology();
        Raw("<section class=\"later\">\n");
        HealthTable();
        Raw("</section>\n<section class=\"later\">\n");
        Timelines();
        Raw("</section>\n<section class=\"later\">\n");
        Files();
        Raw("</section>\n");
        Script();
        m_out += "</body>\n</html>\n";
        return std::move(m_out);
    }

  private:
    void Raw(std::string_view s) { m_out += s; }
    void Text(std::string_view s) { AppendEscaped(m_out, s); }

    std::string BaseLabel() const
    {
        return m.dwBaseSN ? "Base " + Num(*m.dwBaseSN) : std::string("Base (no SN)");
    }

    // Who a node talks through, as text.
    std::string ParentText(const OverviewNode& node) const
    {
        if (!node.bInTree)
            return "-";
        if (node.dwParentSN == kParentBase)
            return "base";
        auto it = m_treeIndex.find(node.dwParentSN);
        if (it == m_treeIndex.end())
            return Num(node.dwParentSN);
        return std::string(NodeTypeName(m.nodes[it->second].byType)) + " " + Num(node.dwParentSN);
    }

    void Head()
    {
        Raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>Overview ");
        Text(m.sBaseName);
        Raw("</title>\n<style>\n"
            "body{font:14px/1.4 system-ui,sans-serif;margin:0 1.5em 2em;color:#222;"
            "background:#fafafa}\n"
            "h1{font-size:1.5em;margin:.6em 0 .3em}h2{font-size:1.2em;margin:1.4em 0 .4em;"
            "border-bottom:1px solid #ccc}\n"
            "table{border-collapse:collapse;background:#fff}"
            "td,th{border:1px solid #ddd;padding:2px 6px;text-align:left;vertical-align:top}\n"
            "th{background:#eee}table.sortable th{cursor:pointer;user-select:none}\n"
            "th.asc::after{content:' \\25B2'}th.desc::after{content:' \\25BC'}\n"
            "td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
            ".facts th{width:12em}\n"
            ".sev{font-weight:bold}.sev.ok{color:#2e7d32}.sev.warn{color:#b26a00}"
            ".sev.crit{color:#c62828}\n"
            "tr.warn td:first-child{background:#fff3cd}tr.crit td:first-child{background:#f8d7da}\n"
            "tr:target td{background:#dbe9ff}\n"
            "#topo-wrap{overflow:auto;max-height:80vh;border:1px solid #ccc;background:#fff}\n"
            "#topo{display:block}\n"
            "#topo .link{stroke:#888;stroke-width:1;fill:none}\n"
            "#topo-hit{stroke:#1565c0;stroke-width:3;fill:none}\n"
            "#topo .block{fill:none;stroke:#bbb;stroke-dasharray:3 2}\n"
            "#topo .hop{font:9px sans-serif;fill:#555}\n"
            "#topo .node rect{stroke:#333;stroke-width:1}\n"
            "#topo .node.ok rect{fill:#c8e6c9}#topo .node.warn rect{fill:#ffe082}"
            "#topo .node.crit rect{fill:#ef9a9a}\n"
            "#topo .node.hub rect{stroke-width:2.5}\n"
            "#topo .node.folded rect{stroke-dasharray:4 2}\n"
            "#topo .node.hit rect{stroke:#1565c0;stroke-width:3}\n"
            "#topo .node.found rect{stroke:#d500f9;stroke-width:4}\n"
            "#topo .node text,#topo .base text{font:12px monospace;"
            "text-anchor:middle;dominant-baseline:central;fill:#000}\n"
            "#topo .fold{cursor:pointer}#topo .fold circle{fill:#fff;stroke:#333}\n"
            "#topo .node .fold text{font:bold 11px sans-serif}\n"
            "#topo .node text.hidden-count{display:none;font:bold 10px sans-serif;"
            "text-anchor:start}\n"
            "#topo .node.folded text.hidden-count{display:inline}\n"
            "#topo .node text.hidden-count.ok{fill:#2e7d32}"
            "#topo .node text.hidden-count.warn{fill:#b26a00}"
            "#topo .node text.hidden-count.crit{fill:#c62828}\n"
            "#topo .base rect{fill:#90caf9;stroke:#0d47a1;stroke-width:2}\n"
            "#topo .group{font:bold 12px sans-serif;fill:#333}\n"
            ".zoom button{min-width:2.4em;margin-right:.3em}\n"
            ".legend span{display:inline-block;width:1em;height:1em;border:1px solid #333;"
            "vertical-align:middle;margin:0 .3em 0 1em}\n"
            ".chart{display:block;background:#fff;border:1px solid #ddd;margin:.2em 0 1em}\n"
            ".chart .bar{fill:#5c6bc0}.chart .axis{font:10px sans-serif;fill:#444}\n"
            ".chart .alert{fill:#c62828}\n"
            "ul.files{columns:3 22em}\n"
            // Sections below the drawing are laid out when scrolled to, so
            // that the page of a large installation appears at once.
            ".later{content-visibility:auto;contain-intrinsic-size:auto 1200px}\n"
            "</style>\n</head>\n<body>\n");
    }

    void Header()
    {
        Raw("<h1>Installation overview: ");
        Text(m.sBaseName.empty() ? BaseLabel() : m.sBaseName);
        Raw("</h1>\n<table class=\"facts\">\n<tr><th>Base SN</th><td>");
        Text(m.dwBaseSN ? Num(*m.dwBaseSN) : "not found");
        Raw("</td></tr>\n<tr><th>Firmware</th><td>");
        Text(m.sBaseFirmware.empty() ? "-" : m.sBaseFirmware);
        Raw("</td></tr>\n<tr><th>Base version</th><td>");
        Text(Num(m.nBaseVersion));
        Raw("</td></tr>\n<tr><th>Export period</th><td>");
        if (m.sPeriodFirst.empty() && m.sPeriodLast.empty()) {
            Raw("no log time stamps");
        } else {
            Text(m.sPeriodFirst);
            Raw(" &ndash; ");
            Text(m.sPeriodLast);
        }
        Raw(" <small>(local time of the computer that ran the analysis)</small></td></tr>\n"
            "<tr><th>Nodes</th><td>");
        std::map<int, int> byType;
        int nInTree = 0;
        for (const OverviewNode& node : m.nodes) {
            ++byType[node.byType];
            nInTree += node.bInTree ? 1 : 0;
        }
        Text(Num(static_cast<long long>(m.nodes.size())) + " (" + Num(nInTree) + " in the tree)");
        for (const auto& [nType, nCount] : byType) {
            Raw("<br>");
            Text(NodeTypeName(static_cast<std::uint8_t>(nType)));
            if (nType < kRouter || nType > kDrivercabUnit)
                Text(" [" + Num(nType) + "]");
            Raw(": ");
            Text(Num(nCount));
        }
        Raw("</td></tr>\n<tr><th>Missing export files</th><td>");
        if (m.missingFiles.empty())
            Raw("none");
        for (std::size_t i = 0; i < m.missingFiles.size(); ++i) {
            if (i > 0)
                Raw(", ");
            Raw("<span class=\"sev crit\">");
            Text(m.missingFiles[i]);
            Raw("</span>");
        }
        Raw("</td></tr>\n</table>\n");
    }

    // Where a click on a node leads: its page, or without pages its row of
    // the health table.
    std::string NodeLink(std::size_t i) const
    {
        // The path holds only digits and fixed text.
        return m.bNodePages ? NodePagePath(m.nodes[i].dwSN)
                            : "#row-" + Num(static_cast<long long>(i));
    }

    std::string Tooltip(std::size_t i) const
    {
        const OverviewNode& node = m.nodes[i];
        const NodeHealth& h = m_health[i];
        std::string s = std::string(NodeTypeName(node.byType)) + " " + Num(node.dwSN);
        s += "\nTalks through: " + ParentText(node);
        if (node.nHops > 0)
            s += "\nHops to the base: " + Num(node.nHops);
        for (const auto& [sColumn, sValue] : node.reportRow)
            s += "\n" + sColumn + ": " + sValue;
        s += "\nHealth: ";
        s += kSeverityText[static_cast<int>(h.worst)];
        for (const HealthFlag& f : h.flags)
            s += "\n  " + f.sText;
        return s;
    }

    // Per node: hidden nodes below it and their worst health, for the label
    // of a folded box.
    void SubtreeFigures(const TopologyLayout& lay, std::vector<int>& count,
                        std::vector<int>& worst) const
    {
        count.assign(m.nodes.size(), 0);
        worst.assign(m.nodes.size(), 0);
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            const int nSev = static_cast<int>(m_health[i].worst);
            std::size_t nSteps = 0;
            for (int v = lay.parent[i]; v >= 0 && nSteps++ < m.nodes.size();
                 v = lay.parent[static_cast<std::size_t>(v)]) {
                ++count[static_cast<std::size_t>(v)];
                worst[static_cast<std::size_t>(v)] =
                    std::max(worst[static_cast<std::size_t>(v)], nSev);
            }
        }
    }

    // The lines, blocks and hop counts of a layout. The page's script
    // writes the same when it lays the tree out anew.
    void Wiring(const TopologyLayout& lay)
    {
        // All lines are one path: a few hundred separate lines cost the
        // browser far more to build and lay out than one element.
        Raw("<path id=\"topo-links\" class=\"link\" d=\"");
        for (const Segment& s : lay.lines)
            Raw("M" + Num(s.x1) + " " + Num(s.y1) + "L" + Num(s.x2) + " " + Num(s.y2));
        Raw("\"/>\n<g id=\"topo-blocks\">");
        for (const Block& b : lay.blocks) {
            Raw("<rect class=\"block\" x=\"" + Num(b.nLeft) + "\" y=\"" + Num(b.nTop) +
                "\" width=\"" + Num(b.nWidth) + "\" height=\"" + Num(b.nHeight) + "\"/>");
        }
        Raw("</g>\n<g id=\"topo-hops\">");
        // The hop count sits at the top end of each line: a subtree's root,
        // or a block (its first member's count).
        auto Hop = [this](int x, int y, int nHops) {
            if (nHops > 0)
                Raw("<text class=\"hop\" x=\"" + Num(x) + "\" y=\"" + Num(y) + "\">" + Num(nHops) +
                    "</text>");
        };
        std::vector<char> inBlock(m.nodes.size(), 0);
        for (const Block& b : lay.blocks) {
            for (int v : b.members)
                inBlock[static_cast<std::size_t>(v)] = 1;
            const std::size_t nFirst = static_cast<std::size_t>(b.members.front());
            Hop(b.nLeft + b.nWidth / 2 + 4, b.nTop - 2, m.nodes[nFirst].nHops);
        }
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            if (lay.parent[i] != -2 && lay.hidden[i] == 0 && inBlock[i] == 0)
                Hop(lay.nodes[i].x + 4, lay.nodes[i].y - kNodeHeight / 2 - kBlockPad - 2,
                    m.nodes[i].nHops);
        Raw("</g>\n");
    }

    void Topology()
    {
        const std::vector<char> fold = FoldToWidth(m, kFitWidth);
        const TopologyLayout lay = LayoutTopology(m, fold);
        Raw("<h2 id=\"topology\">Radio topology</h2>\n<p class=\"zoom\">"
            "<button type=\"button\" id=\"zoom-out\">&minus;</button>"
            "<button type=\"button\" id=\"zoom-in\">+</button>"
            "<button type=\"button\" id=\"zoom-fit\">fit</button>"
            "<button type=\"button\" id=\"zoom-one\">1:1</button>"
            "<span id=\"zoom-level\">100%</span> &nbsp; "
            "<button type=\"button\" id=\"unfold-all\">unfold all</button>"
            "<button type=\"button\" id=\"attention\">only what needs attention</button> &nbsp; "
            "<input id=\"find\" type=\"search\" size=\"12\" placeholder=\"SN or part\">"
            "<button type=\"button\" id=\"find-go\">find</button> "
            "<span id=\"find-result\"></span><br>"
            "Ctrl+wheel zooms. Every node sits below the router or converter it talks through; "
            "the number on a line is the hop count to the base. The small circle under a "
            "router or converter folds or unfolds what lies below it; a folded one shows how "
            "many nodes it hides and the worst health among them. R router, P radio probe, "
            "E ethernet probe, C converter, X extender, D driver-cab unit.");
        if (std::find(fold.begin(), fold.end(), 1) != fold.end())
            Raw(" The tree is wide: its deeper levels start folded so that it reads at the "
                "window's width.");
        Raw("<span class=\"legend\"><span style=\"background:#c8e6c9\"></span>ok"
            "<span style=\"background:#ffe082\"></span>attention"
            "<span style=\"background:#ef9a9a\"></span>critical</span></p>\n"
            "<div id=\"topo-wrap\">\n<svg id=\"topo\" xmlns=\"http://www.w3.org/2000/svg\" "
            "width=\"");
        Raw(Num(lay.nWidth) + "\" height=\"" + Num(lay.nHeight) + "\" viewBox=\"0 0 " +
            Num(lay.nWidth) + " " + Num(lay.nHeight) + "\" data-w=\"" + Num(lay.nWidth) +
            "\" data-h=\"" + Num(lay.nHeight) + "\">\n");
        Wiring(lay);
        Raw("<path id=\"topo-hit\" d=\"\"/>\n");

        // The base.
        Raw("<g class=\"base\" id=\"topo-base\" transform=\"translate(" + Num(lay.base.x) + " " +
            Num(lay.base.y) + ")\"><title>");
        Text(BaseLabel() + "\nFirmware: " + m.sBaseFirmware + "\nVersion: " + Num(m.nBaseVersion));
        Raw("</title><rect x=\"" + Num(-kBaseWidth / 2) + "\" y=\"" + Num(-kNodeHeight / 2) +
            "\" width=\"" + Num(kBaseWidth) + "\" height=\"" + Num(kNodeHeight) +
            "\" rx=\"4\"/><text>");
        Text(BaseLabel());
        Raw("</text></g>\n");

        Raw("<text class=\"group\" id=\"topo-detached\" x=\"" + Num(kMargin) + "\" y=\"" +
            Num(lay.nDetachedTop) + "\"" + (lay.nDetachedTop > 0 ? "" : " display=\"none\"") +
            ">In the node table, not in the tree:</text>\n");

        std::vector<int> hiddenCount;
        std::vector<int> hiddenWorst;
        SubtreeFigures(lay, hiddenCount, hiddenWorst);
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            const OverviewNode& node = m.nodes[i];
            const Point p = lay.nodes[i];
            const bool bHub = hiddenCount[i] > 0;
            const bool bFolded = lay.folded[i] != 0;
            Raw("<g class=\"node ");
            Raw(kSeverityClass[static_cast<int>(m_health[i].worst)]);
            Raw(bHub ? " hub" : "");
            Raw(bFolded ? " folded" : "");
            Raw("\" data-sn=\"" + Num(node.dwSN) + "\" data-i=\"" + Num(static_cast<long long>(i)) +
                "\" data-p=\"" + Num(lay.parent[i]) + "\" data-t=\"" + Num(node.byType) +
                "\" data-h=\"" + Num(node.nHops) + "\" transform=\"translate(" + Num(p.x) + " " +
                Num(p.y) + ")\"" + (lay.hidden[i] != 0 ? " display=\"none\"" : "") + "><a href=\"");
            Raw(NodeLink(i));
            Raw("\"><title>");
            Text(Tooltip(i));
            Raw("</title><rect x=\"" + Num(-kNodeWidth / 2) + "\" y=\"" + Num(-kNodeHeight / 2) +
                "\" width=\"" + Num(kNodeWidth) + "\" height=\"" + Num(kNodeHeight) +
                "\" rx=\"3\"/><text>");
            Raw(std::string(1, TypeLetter(node.byType)) + " " + Num(node.dwSN));
            Raw("</text></a>");
            if (bHub) {
                const int nWorst = hiddenWorst[i];
                Raw("<g class=\"fold\"><title>fold or unfold the " + Num(hiddenCount[i]) +
                    " nodes below</title><circle cy=\"" + Num(kNodeHeight / 2) +
                    "\" r=\"6\"/><text y=\"" + Num(kNodeHeight / 2) + "\">" +
                    (bFolded ? "+" : "&minus;") + "</text></g><text class=\"hidden-count " +
                    kSeverityClass[nWorst] + "\" x=\"9\" y=\"" + Num(kNodeHeight / 2 + 9) + "\">+" +
                    Num(hiddenCount[i]) + " " + kSeverityText[nWorst] + "</text>");
            }
            Raw("</g>\n");
        }
        Raw("</svg>\n</div>\n");
    }

    // A cell sorts by its text unless a sort value differing from it is given.
    void Cell(std::string_view sText, const std::string& sSortValue, bool bNumeric)
    {
        Raw(bNumeric ? "<td class=\"n\"" : "<td");
        if (sSortValue != sText) {
            Raw(" data-v=\"");
            Raw(sSortValue);
            Raw("\"");
        }
        Raw(">");
        Text(sText);
        Raw("</td>");
    }

    void ImageLink(const std::string& sFile, const char* szLabel)
    {
        if (sFile.empty())
            return;
        Raw("<a href=\"");
        Text(UrlEncodeName(sFile));
        Raw("\">");
        Raw(szLabel);
        Raw("</a> ");
    }

    void HealthTable()
    {
        Raw("<h2 id=\"health\">Health</h2>\n<p>Thresholds: battery below ");
        Raw(Num(kBatteryWarnBelow) + " % needs attention, below " + Num(kBatteryCriticalBelow) +
            " % is critical; radio quality below " + Num(kRadioWarnBelow) + " % / " +
            Num(kRadioCriticalBelow) + " %; communications that took place below " +
            Num(kCommWarnBelow) + " % / " + Num(kCommCriticalBelow) +
            " % of those expected (the last 24 hours, or the whole time when none were "
            "expected in the last 24 hours). A damaged or unreadable image is critical; a "
            "missing image and a node of the node table that is not in the tree need "
            "attention. Click a column to sort; the worst nodes come first.</p>\n");
        Raw("<table class=\"sortable\" id=\"health-table\">\n<thead><tr>"
            "<th data-type=\"num\">Health</th><th data-type=\"num\">SN</th><th>Type</th>"
            "<th>Talks through</th><th data-type=\"num\">Hops</th>"
            "<th data-type=\"num\">Battery</th><th data-type=\"num\">Radio</th>"
            "<th data-type=\"num\">Comm. (actual/expected)</th><th>Image</th>"
            "<th>Needs attention</th><th>Image files</th></tr></thead>\n<tbody>\n");

        std::vector<std::size_t> order(m.nodes.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return m_health[a].nScore > m_health[b].nScore;
        });
        for (std::size_t i : order) {
            const OverviewNode& node = m.nodes[i];
            const NodeHealth& h = m_health[i];
            const int nSev = static_cast<int>(h.worst);
            Raw("<tr id=\"row-" + Num(static_cast<long long>(i)) + "\" class=\"" +
                kSeverityClass[nSev] + "\" data-sn=\"" + Num(node.dwSN) + "\">");
            Raw("<td class=\"sev " + std::string(kSeverityClass[nSev]) + "\" data-v=\"" +
                Num(h.nScore) + "\">");
            Raw(kSeverityText[nSev]);
            Raw("</td>");
            if (m.bNodePages) {
                Raw("<td class=\"n\"><a href=\"" + NodeLink(i) + "\">" + Num(node.dwSN) +
                    "</a></td>");
            } else {
                Cell(Num(node.dwSN), Num(node.dwSN), true);
            }
            Cell(NodeTypeName(node.byType), Num(node.byType), false);
            Cell(ParentText(node), ParentText(node), false);
            // Empty cells carry no sort value: the script sorts them last
            // either way.
            Cell(node.nHops > 0 ? Num(node.nHops) : "", node.nHops > 0 ? Num(node.nHops) : "",
                 true);
            Cell(node.nBattery ? Num(*node.nBattery) + " %" : "",
                 node.nBattery ? Num(*node.nBattery) : "", true);
            Cell(node.nRadioQuality ? Num(*node.nRadioQuality) + " %" : "",
                 node.nRadioQuality ? Num(*node.nRadioQuality) : "", true);
            std::optional<int> nComm;
            std::string sComm;
            if (node.comm) {
                nComm = CommPercent(*node.comm);
                const CommCounters& c = *node.comm;
                sComm = Num(c.dwActual24h) + "/" + Num(c.dwExpected24h) + " today, " +
                        Num(c.dwActualAll) + "/" + Num(c.dwExpectedAll) + " all";
                if (nComm)
                    sComm = Num(*nComm) + " % (" + sComm + ")";
            }
            Cell(sComm, nComm ? Num(*nComm) : "", true);
            const char* szImage = node.image == ImageState::Ok           ? "ok"
                                  : node.image == ImageState::Missing    ? "missing"
                                  : node.image == ImageState::Unreadable ? "unreadable"
                                                                         : "damaged";
            Cell(szImage, szImage, false);
            std::string sFlags;
            for (const HealthFlag& f : h.flags)
                sFlags += (sFlags.empty() ? "" : "; ") + f.sText;
            Cell(sFlags, sFlags, false);
            Raw("<td>");
            ImageLink(node.sInfoImage, "info");
            ImageLink(node.sConfImage, "config");
            Raw("</td></tr>\n");
        }
        Raw("</tbody>\n</table>\n");
    }

    void Timelines()
    {
        Raw("<h2 id=\"timelines\">Logs per day</h2>\n");
        const ChartRange range = FindChartRange(m.days);
        if (range.nBegin == range.nEnd) {
            Raw("<p>No log holds a record with a date.</p>\n");
        } else {
            const std::int32_t nFirst = m.days[range.nBegin].nDay;
            const std::int32_t nLast = m.days[range.nEnd - 1].nDay;
            const long long nSpan = static_cast<long long>(nLast) - nFirst + 1;
            const long long nPerBar = (nSpan + kMaxBars - 1) / kMaxBars;
            const long long nBars = (nSpan + nPerBar - 1) / nPerBar;
            Raw("<p>Local calendar days from ");
            Text(DayText(nFirst));
            Raw(" to ");
            Text(DayText(nLast));
            if (nPerBar > 1)
                Raw(", " + Num(nPerBar) + " days per bar");
            Raw(". The marks under the alarm log are the alerts open at export time.");
            if (range.qwOutside > 0) {
                Raw(" Not drawn: " + Num(static_cast<long long>(range.qwOutside)) +
                    " records of stray dates between ");
                Text(DayText(m.days.front().nDay));
                Raw(" and ");
                Text(DayText(m.days.back().nDay));
                Raw(".");
            }
            Raw("</p>\n");
            for (int kind = 0; kind < kLogKinds; ++kind)
                Chart(kind, range, nFirst, nLast, nPerBar, nBars);
        }
        OpenAlertsTable();
    }

    // The alerts open at export time as the alert report lists them, newest
    // first.
    void OpenAlertsTable()
    {
        Raw("<h3>Alerts open at export time</h3>\n");
        std::string sNote;
        if (m.nUnusedAlerts > 0)
            sNote = Num(static_cast<long long>(m.nUnusedAlerts)) + " unused row" +
                    (m.nUnusedAlerts == 1 ? "" : "s") + " of the export left out";
        if (m.nUnlistedAlerts > 0)
            sNote += "; " + Num(static_cast<long long>(m.nUnlistedAlerts)) +
                     " with a ticket after the first unused row left out too, as the alert "
                     "report does not list them";
        if (m.alerts.empty()) {
            Raw("<p>None.");
            if (!sNote.empty())
                Text(" (" + sNote + ".)");
            Raw("</p>\n");
            return;
        }
        Raw("<p>");
        Text(Num(static_cast<long long>(m.alerts.size())) + " open, newest first" +
             (sNote.empty() ? std::string() : "; " + sNote) + ". Click a column to sort.");
        Raw("</p>\n<table class=\"sortable\" id=\"alerts-table\"><thead><tr>"
            "<th data-type=\"num\">Time</th><th data-type=\"num\">Ticket</th>"
            "<th data-type=\"num\">Serial number</th><th data-type=\"num\">Channel</th>"
            "<th>State</th><th data-type=\"num\">Alarm group</th></tr></thead>\n<tbody>\n");
        std::vector<std::size_t> order(m.alerts.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return m.alerts[a].dwStamp > m.alerts[b].dwStamp;
        });
        for (std::size_t i : order) {
            const OpenAlert& a = m.alerts[i];
            Raw("<tr>");
            Cell(a.sTime, a.sTime.empty() ? "" : Num(a.dwStamp), true);
            Cell(Num(a.dwTicket), Num(a.dwTicket), true);
            Cell(Num(a.dwSourceId), Num(a.dwSourceId), true);
            Cell(Num(a.dwChannel), Num(a.dwChannel), true);
            Cell(a.sState.empty() ? "state " + Num(a.dwState) : a.sState,
                 a.sState.empty() ? "state " + Num(a.dwState) : a.sState, false);
            Cell(Num(a.dwAlarmGroup), Num(a.dwAlarmGroup), true);
            Raw("</tr>\n");
        }
        Raw("</tbody></table>\n");
    }

    void Chart(int kind, const ChartRange& range, std::int32_t nFirst, std::int32_t nLast,
               long long nPerBar, long long nBars)
    {
        std::vector<std::uint64_t> bars(static_cast<std::size_t>(nBars), 0);
        std::uint64_t qwTotal = 0;
        for (std::size_t i = 0; i < m.days.size(); ++i) {
            const DayCount& day = m.days[i];
            qwTotal += day.counts[static_cast<std::size_t>(kind)];
            if (i < range.nBegin || i >= range.nEnd)
                continue;
            const auto k =
                static_cast<std::size_t>((day.nDay - static_cast<long long>(nFirst)) / nPerBar);
            bars[k] += day.counts[static_cast<std::size_t>(kind)];
        }
        const std::uint64_t qwMax = *std::max_element(bars.begin(), bars.end());
        const double dBarW = static_cast<double>(kChartWidth) / static_cast<double>(nBars);
        const int nTop = 14;
        const int nAxis = nTop + kChartHeight;
        const bool bAlarm = kind == kAlarmLog;
        const int nH = nAxis + (bAlarm ? 26 : 16);

        Raw("<h3>");
        Raw(LogKindName(kind));
        Raw(": " + Num(static_cast<long long>(qwTotal)) + " records</h3>\n");
        Raw("<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
            Num(kChartWidth + 60) + "\" height=\"" + Num(nH) + "\" data-log=\"" + Num(kind) +
            "\">\n");
        Raw("<text class=\"axis\" x=\"4\" y=\"" + Num(nTop) + "\">" +
            Num(static_cast<long long>(qwMax)) + "</text>\n");
        char buf[160];
        for (long long k = 0; k < nBars; ++k) {
            const std::uint64_t q = bars[static_cast<std::size_t>(k)];
            if (q == 0)
                continue;
            const double dH = qwMax == 0 ? 0.0
                                         : static_cast<double>(kChartHeight) *
                                               static_cast<double>(q) / static_cast<double>(qwMax);
            const double dShown = std::max(dH, 1.0);
            std::snprintf(buf, sizeof buf,
                          "<rect class=\"bar\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
                          "height=\"%.2f\"><title>",
                          50 + static_cast<double>(k) * dBarW, nAxis - dShown,
                          std::max(dBarW - 0.5, 0.5), dShown);
            Raw(buf);
            const std::int32_t nDay = static_cast<std::int32_t>(nFirst + k * nPerBar);
            Text(DayText(nDay));
            if (nPerBar > 1)
                Text(" + " + Num(nPerBar - 1) + " days");
            Text(": " + Num(static_cast<long long>(q)));
            Raw("</title></rect>\n");
        }
        Raw("<line x1=\"50\" y1=\"" + Num(nAxis) + "\" x2=\"" + Num(50 + kChartWidth) + "\" y2=\"" +
            Num(nAxis) + "\" stroke=\"#444\"/>\n");
        if (bAlarm) {
            for (const OpenAlert& a : m.alerts) {
                if (!a.nDay || *a.nDay < nFirst || *a.nDay > nLast)
                    continue;
                const double x =
                    50 +
                    (static_cast<double>((*a.nDay - static_cast<long long>(nFirst)) / nPerBar) +
                     0.5) *
                        dBarW;
                std::snprintf(buf, sizeof buf,
                              "<path class=\"alert\" d=\"M%.2f %d l-5 9 h10 z\"><title>", x,
                              nAxis + 2);
                Raw(buf);
                Text("Open alert " + Num(a.dwTicket) + ", " + a.sTime);
                Raw("</title></path>\n");
            }
        }
        Raw("<text class=\"axis\" x=\"50\" y=\"" + Num(nH - 2) + "\">");
        Text(DayText(nFirst));
        Raw("</text><text class=\"axis\" x=\"" + Num(50 + kChartWidth) + "\" y=\"" + Num(nH - 2) +
            "\" text-anchor=\"end\">");
        Text(DayText(static_cast<std::int32_t>(nFirst + nBars * nPerBar - 1)));
        Raw("</text>\n</svg>\n");
    }

    void FileLink(const std::string& sFile)
    {
        Raw("<li><a href=\"");
        Text(UrlEncodeName(sFile));
        Raw("\">");
        Text(sFile);
        Raw("</a></li>\n");
    }

    void Files()
    {
        Raw("<h2 id=\"files\">Reports</h2>\n<ul class=\"files\">\n");
        for (const std::string& s : m.reportFiles)
            FileLink(s);
        Raw("</ul>\n<p>The two images of every node are linked from its row of the "
            "<a href=\"#health\">health table</a>.</p>\n");
    }

    void Script()
    {
        // The layout's measures, for the script's own layout.
        Raw("<script>\nvar KV_LAYOUT = {cw: " + Num(kCellWidth) + ", ch: " + Num(kCellHeight) +
            ", nw: " + Num(kNodeWidth) + ", nh: " + Num(kNodeHeight) + ", bw: " + Num(kBaseWidth) +
            ", pad: " + Num(kBlockPad) + ", gap: " + Num(kItemGap) + ", margin: " + Num(kMargin) +
            ", minCols: " + Num(kMinLeafColumns) + ", maxBlock: " + Num(kMaxBlockWidth) + "};\n");
        Raw(kPageScript);
        Raw("</script>\n");
    }

    const OverviewModel& m;
    std::vector<NodeHealth> m_health;
    std::unordered_map<std::uint32_t, std::size_t> m_treeIndex;
    std::string m_out;
};

} // namespace

std::string RenderOverview(const OverviewModel& model)
{
    return Page(model).Render();
}

} // namespace kv::overview
