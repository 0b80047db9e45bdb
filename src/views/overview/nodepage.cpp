// The page of one node: what it is, where it talks to the base, its health
// against the thresholds with the reason of every flag, its component
// report row, its open alerts and what its two storage images hold. One
// page per node keeps the overview small and fast on the largest export;
// every page is self-contained and links back to the overview.
#include "health.h"
#include "htmltext.h"
#include "overview.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace kv::overview {

// Pads the SN with zeros to at least 8 digits, so SN 42 gives nodes/00000042.html. The longest
// 32-bit SN has 10 digits, which makes 21 characters and fits the buffer with its terminator.
// PageName relies on the single slash in the result.
std::string NodePagePath(std::uint32_t dwSN)
{
    char sz[40];
    std::snprintf(sz, sizeof sz, "nodes/%08lu.html", static_cast<unsigned long>(dwSN));
    return sz;
}

namespace {

// Takes long long so that every 32-bit SN, count or stamp passes without loss or change of sign;
// callers holding a 64-bit count cast it explicitly.
std::string Num(long long v)
{
    return std::to_string(v);
}

// The file name part of a node page's path, as one page links to another.
std::string PageName(std::uint32_t dwSN)
{
    const std::string s = NodePagePath(dwSN);
    return s.substr(s.find('/') + 1);
}

// Builds one page by appending to a single string: each section method writes its finished piece,
// so the order of calls in Render is the order on the page. An object serves one node and one
// Render call.
class NodePage
{
  public:
    // nNode must be a valid index into model.nodes, since the access is not range-checked. The
    // model is held by reference and must outlive the object.
    NodePage(const OverviewModel& model, std::size_t nNode)
        : m(model), m_i(nNode), n(model.nodes[nNode]), m_health(AssessHealth(n))
    {
        // Only nodes in the tree are indexed, because parents are looked up there. emplace keeps
        // the first entry, so when two tree nodes share an SN the earlier one in the table stands
        // for it, the same rule the topology drawing follows.
        for (std::size_t k = 0; k < m.nodes.size(); ++k)
            if (m.nodes[k].bInTree)
                m_treeIndex.emplace(m.nodes[k].dwSN, k);
    }

    std::string Render()
    {
        const std::string sTitle = std::string(NodeTypeName(n.byType)) + " " + Num(n.dwSN);
        // The policy forbids loading anything and running scripts; only inline styles are let
        // through, which the style block below needs. A later addition such as an external image
        // or a script would be blocked by the browser until this policy is changed too.
        Raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
        Text(sTitle + " - " + m.sBaseName);
        Raw("</title>\n<style>\n"
            "body{font:14px/1.4 system-ui,sans-serif;margin:0 1.5em 2em;color:#222;"
            "background:#fafafa}\n"
            "h1{font-size:1.5em;margin:.6em 0 .3em}h2{font-size:1.2em;margin:1.4em 0 .4em;"
            "border-bottom:1px solid #ccc}h3{font-size:1em;margin:1em 0 .3em}\n"
            "table{border-collapse:collapse;background:#fff}"
            "td,th{border:1px solid #ddd;padding:2px 6px;text-align:left;vertical-align:top}\n"
            "th{background:#eee}.facts th{width:12em}td.n{text-align:right}\n"
            ".sev{font-weight:bold}.ok{color:#2e7d32}.warn{color:#b26a00}.crit{color:#c62828}\n"
            ".id{margin:.6em 0}.id code{font-weight:bold}\n"
            ".hours rect{fill:#5c6bc0}.hours text{font:10px sans-serif;fill:#444}\n"
            "ul.f{columns:5 13em;list-style:none;padding:0;margin:.2em 0 0 1em;"
            "font-variant-numeric:tabular-nums}ul.f span{color:#555}\n"
            "</style>\n</head>\n<body>\n<p><a id=\"back\" href=\"../");
        // Node pages lie one directory below the overview, hence the "../" just before. The name
        // is first encoded for a URL and then escaped for the attribute; the fragment is added
        // outside the encoding so that its # keeps its meaning.
        Text(UrlEncodeName(m.sBaseName + "_overview.html"));
        Raw("#topology\">&larr; overview of ");
        Text(m.sBaseName);
        Raw("</a></p>\n<h1>");
        Text(sTitle);
        Raw("</h1>\n");
        Facts();
        Health();
        ReportRow();
        Channels();
        Alerts();
        Logs();
        Images();
        Reports();
        Raw("</body>\n</html>\n");
        // Moves the finished page out instead of copying it, which leaves m_out without defined
        // content; a second Render on the same object would not start from a clean string.
        return std::move(m_out);
    }

  private:
    // Appends unchanged, so it is meant for fixed markup and for numbers formatted here. Text that
    // comes from the model goes through Text, which escapes it.
    void Raw(std::string_view s) { m_out += s; }
    void Text(std::string_view s) { AppendEscaped(m_out, s); }

    // Gives nullptr in three cases: the node is not in the tree, it talks to the base directly, or
    // no tree node has its parent SN. Callers treat all three as the end of the chain, so a node
    // with an unknown parent appears right under the base.
    const OverviewNode* Parent(const OverviewNode& node) const
    {
        if (!node.bInTree || node.dwParentSN == kParentBase)
            return nullptr;
        auto it = m_treeIndex.find(node.dwParentSN);
        return it == m_treeIndex.end() ? nullptr : &m.nodes[it->second];
    }

    // The link holds the bare file name without "nodes/", because the page it stands on is in that
    // same directory.
    void NodeLink(const OverviewNode& node)
    {
        Raw("<a href=\"");
        Text(UrlEncodeName(PageName(node.dwSN)));
        Raw("\">");
        Text(std::string(NodeTypeName(node.byType)) + " " + Num(node.dwSN));
        Raw("</a>");
    }

    void Facts()
    {
        Raw("<table class=\"facts\">\n<tr><th>Type</th><td>");
        Text(NodeTypeName(n.byType));
        Raw("</td></tr>\n<tr><th>Firmware</th><td>");
        // The firmware is taken from the report row; the dash stays when the row lacks that
        // column. If the column occurred twice, the last value would be shown.
        std::string sFirmware = "-";
        for (const auto& [sColumn, sValue] : n.reportRow)
            if (sColumn == "Firmware Version")
                sFirmware = sValue;
        Text(sFirmware);
        Raw("</td></tr>\n<tr><th>Path to the base</th><td>");
        if (!n.bInTree) {
            Raw("not in the tree: the node table lists it, the tree does not reach it");
        } else {
            // From the node up, each with its hop count to the base; a chain
            // of parents never runs longer than the table.
            std::vector<const OverviewNode*> path{&n};
            // The size test ends the walk when parents form a ring, which would otherwise go on
            // for ever: two nodes naming each other stop it at 3 entries.
            for (const OverviewNode* p = Parent(n); p != nullptr && path.size() <= m.nodes.size();
                 p = Parent(*p))
                path.push_back(p);
            for (std::size_t k = 0; k < path.size(); ++k) {
                // The first entry is the page's own node, so it is plain text instead of a link to
                // itself.
                if (k == 0)
                    Text(std::string(NodeTypeName(n.byType)) + " " + Num(n.dwSN));
                else
                    NodeLink(*path[k]);
                // A hop count of 0 means unknown and is left out. Node 42 with 2 hops behind node
                // 7 with 1 hop reads "42 (2 hops) → 7 (1 hop) → Base", each with its type in
                // front.
                if (path[k]->nHops > 0)
                    Text(" (" + Num(path[k]->nHops) + (path[k]->nHops == 1 ? " hop" : " hops") +
                         ")");
                // The arrow follows the last entry as well, because the base is written after the
                // loop.
                Raw(" &rarr; ");
            }
            Text(m.dwBaseSN ? "Base " + Num(*m.dwBaseSN) : std::string("Base"));
        }
        Raw("</td></tr>\n");
        std::vector<std::size_t> kids;
        // Parent SNs count only for nodes in the tree, so both sides are tested. The index test
        // keeps a node that names itself as parent out of its own list.
        for (std::size_t k = 0; k < m.nodes.size(); ++k)
            if (m.nodes[k].bInTree && n.bInTree && m.nodes[k].dwParentSN == n.dwSN && k != m_i)
                kids.push_back(k);
        if (!kids.empty()) {
            Raw("<tr><th>Talk through it</th><td>");
            for (std::size_t k = 0; k < kids.size(); ++k) {
                if (k > 0)
                    Raw(", ");
                NodeLink(m.nodes[kids[k]]);
            }
            Raw("</td></tr>\n");
        }
        Raw("</table>\n");
    }

    void Health()
    {
        // Both arrays are indexed by the numeric value of the severity, so the enum must keep the
        // values 0, 1 and 2 in the order ok, warning, critical. Changing or extending it means
        // changing these arrays too.
        const char* const kClass[] = {"ok", "warn", "crit"};
        const char* const kText[] = {"ok", "needs attention", "critical"};
        Raw("<h2>Health: <span class=\"sev ");
        Raw(kClass[static_cast<int>(m_health.worst)]);
        Raw("\">");
        Raw(kText[static_cast<int>(m_health.worst)]);
        Raw("</span></h2>\n<table>\n<tr><th>Check</th><th>Value</th><th>Needs attention "
            "below</th><th>Critical below</th><th>Verdict</th></tr>\n");
        // Writes one line of the table and takes the verdict from the flags AssessHealth returned,
        // so the thresholds are shown here but never compared here. A check without a flag counts
        // as ok; with several flags for one check the last one wins.
        auto Row = [&](const char* szCheck, HealthCheck check, const std::string& sValue,
                       const std::string& sWarn, const std::string& sCrit) {
            const HealthFlag* pFlag = nullptr;
            for (const HealthFlag& f : m_health.flags)
                if (f.check == check)
                    pFlag = &f;
            Raw("<tr><td>");
            Raw(szCheck);
            Raw("</td><td class=\"n\">");
            Text(sValue);
            Raw("</td><td class=\"n\">");
            Text(sWarn);
            Raw("</td><td class=\"n\">");
            Text(sCrit);
            Raw("</td><td class=\"sev ");
            Raw(pFlag ? kClass[static_cast<int>(pFlag->severity)] : "ok");
            Raw("\">");
            Text(pFlag ? pFlag->sText : std::string("ok"));
            Raw("</td></tr>\n");
        };
        // Battery, radio quality and communications get a row only when the node has such a value,
        // so a missing input is left out instead of being shown as ok.
        if (n.nBattery)
            Row("Battery", HealthCheck::Battery, Num(*n.nBattery) + " %",
                Num(kBatteryWarnBelow) + " %", Num(kBatteryCriticalBelow) + " %");
        if (n.nRadioQuality)
            Row("Radio quality", HealthCheck::Radio, Num(*n.nRadioQuality) + " %",
                Num(kRadioWarnBelow) + " %", Num(kRadioCriticalBelow) + " %");
        if (n.comm) {
            const CommCounters& c = *n.comm;
            // The percentage can be absent; the cell then starts at the bracket and shows the raw
            // counters alone. With 95 as the percentage it reads, for example, "95 % (95/100 in
            // the last 24 hours, 950/1000 in all)".
            const std::optional<int> nPercent = CommPercent(c);
            Row("Communications", HealthCheck::Communication,
                (nPercent ? Num(*nPercent) + " % (" : std::string("(")) + Num(c.dwActual24h) + "/" +
                    Num(c.dwExpected24h) + " in the last 24 hours, " + Num(c.dwActualAll) + "/" +
                    Num(c.dwExpectedAll) + " in all)",
                Num(kCommWarnBelow) + " %", Num(kCommCriticalBelow) + " %");
        }
        // The last arm takes every state not named before it, so a state added to ImageState would
        // be reported as damaged until it gets an arm of its own.
        const char* szImage = n.image == ImageState::Ok           ? "both blocks readable"
                              : n.image == ImageState::Missing    ? "no image in the export"
                              : n.image == ImageState::Unreadable ? "a block cannot be read"
                                                                  : "a block is damaged";
        // This check has no numeric limits, so the two threshold columns name the states that lead
        // to each severity.
        Row("Storage images", HealthCheck::Image, szImage, "missing", "damaged or unreadable");
        if (!n.bInTree)
            Row("In the tree", HealthCheck::NotInTree, "no", "not in the tree", "-");
        Raw("</table>\n<p>Communications count the last 24 hours, or the whole time when none "
            "were expected in the last 24 hours.</p>\n");
    }

    // Copies the pairs in the order of the model. Without a report row the whole section is
    // dropped, heading included.
    void ReportRow()
    {
        if (n.reportRow.empty())
            return;
        Raw("<h2>Component report</h2>\n<table class=\"facts\">\n");
        for (const auto& [sColumn, sValue] : n.reportRow) {
            Raw("<tr><th>");
            Text(sColumn);
            Raw("</th><td>");
            Text(sValue);
            Raw("</td></tr>\n");
        }
        Raw("</table>\n");
    }

    void Channels()
    {
        // Other node types get no section at all, whereas a probe without channels gets a sentence
        // saying so, which keeps "does not apply" apart from "nothing found".
        if (n.byType != kRadioProbe && n.byType != kEthernetProbe)
            return;
        Raw("<h2>Channels</h2>\n");
        if (n.channels.empty()) {
            Raw("<p>The slot tables of the export hold no channel of this probe.</p>\n");
            return;
        }
        Raw("<table>\n<tr><th>Channel</th><th>Newest value</th><th>Time stamp</th></tr>\n");
        for (const ChannelView& c : n.channels) {
            Raw("<tr><td>");
            Text(c.sName);
            Raw("</td><td class=\"n\">");
            Text(c.sValue);
            Raw("</td><td>");
            Text(c.sTime);
            Raw("</td></tr>\n");
        }
        Raw("</table>\n");
    }

    void Alerts()
    {
        // Pointers avoid copying the alerts and stay valid because the model is not changed while
        // the page is built.
        std::vector<const OpenAlert*> mine;
        for (const OpenAlert& a : m.alerts)
            if (a.dwSourceId == n.dwSN)
                mine.push_back(&a);
        Raw("<h2>Alerts open at export time</h2>\n");
        if (mine.empty()) {
            Raw("<p>None for this node.</p>\n");
            return;
        }
        // Sorts by the exported stamp, since the time is only display text. The stable sort keeps
        // alerts with equal stamps in model order: stamps 5, 9, 5 become 9, first 5, second 5.
        std::stable_sort(mine.begin(), mine.end(), [](const OpenAlert* a, const OpenAlert* b) {
            return a->dwStamp > b->dwStamp;
        });
        Raw("<table>\n<tr><th>Time</th><th>Ticket</th><th>Channel</th><th>State</th>"
            "<th>Alarm group</th></tr>\n");
        for (const OpenAlert* a : mine) {
            Raw("<tr><td>");
            Text(a->sTime);
            Raw("</td><td class=\"n\">");
            Text(Num(a->dwTicket));
            Raw("</td><td class=\"n\">");
            Text(Num(a->dwChannel));
            Raw("</td><td>");
            // Where the report has no words for the state, its number is shown, as in "state 3",
            // so the cell is not empty.
            Text(a->sState.empty() ? "state " + Num(a->dwState) : a->sState);
            Raw("</td><td class=\"n\">");
            Text(Num(a->dwAlarmGroup));
            Raw("</td></tr>\n");
        }
        Raw("</table>\n");
    }

    // qwCount is the full number of records and v holds only the latest of them, printed in the
    // order given. The heading names both when they differ: 57 records with 20 kept give "57
    // records, the latest 20". An empty v leaves just the heading.
    void LogTable(const char* szLog, std::uint64_t qwCount, const std::vector<NodeLogRecord>& v)
    {
        Raw("<h3>");
        Raw(szLog);
        Raw(": ");
        Text(Num(static_cast<long long>(qwCount)));
        Raw(qwCount == 1 ? " record" : " records");
        if (qwCount > v.size())
            Text(", the latest " + Num(static_cast<long long>(v.size())));
        Raw("</h3>\n");
        if (v.empty())
            return;
        Raw("<table>\n<tr><th>Time</th><th>Record</th></tr>\n");
        for (const NodeLogRecord& r : v) {
            Raw("<tr><td>");
            Text(r.sTime.empty() ? "(no time)" : r.sTime);
            Raw("</td><td>");
            Text(r.sWhat);
            Raw("</td></tr>\n");
        }
        Raw("</table>\n");
    }

    // The logs that name the node by its SN: counts, the latest records and
    // the radio log over the hours of the day (does it drop out at night?).
    void Logs()
    {
        const NodeLogs& l = n.logs;
        Raw("<h2>Logs that name this node</h2>\n");
        for (const NodeLog& log : l.logs)
            LogTable(log.sName.c_str(), log.qwCount, log.latest);
        // The busiest hour sets the scale, so the bars compare hours of this node and not one node
        // with another.
        std::uint64_t qwMax = 0;
        for (std::uint64_t q : l.radioByHour)
            qwMax = std::max(qwMax, q);
        // Without radio records there is nothing to draw, and the scaling below would divide by
        // zero. The log tables are already written at this point.
        if (qwMax == 0)
            return;
        Raw("<p>Radio-log records per hour of the day (local time):</p>\n"
            "<svg class=\"hours\" xmlns=\"http://www.w3.org/2000/svg\" width=\"500\" "
            "height=\"80\">\n");
        for (std::size_t h = 0; h < 24; ++h) {
            const std::uint64_t q = l.radioByHour[h];
            // The tallest bar is 60 pixels. Multiplying before dividing matters in integers: 2
            // records against a maximum of 8 give 120 / 8 = 15, while 2 / 8 first would give 0.
            // Counts below a sixtieth of the maximum round down to no height.
            const int nH = static_cast<int>(60 * q / qwMax);
            // Each hour takes 20 pixels, 16 of them bar. Hour 23 starts at 470 and ends at 486,
            // inside the width of 500.
            const int x = 10 + static_cast<int>(h) * 20;
            // SVG counts y downwards, so the top is 62 minus the height and every bar stands on
            // the line y = 62: a height of 15 starts at 47.
            Raw("<rect x=\"" + Num(x) + "\" y=\"" + Num(62 - nH) + "\" width=\"16\" height=\"" +
                Num(nH) + "\"><title>" + Num(static_cast<long long>(h)) +
                ":00: " + Num(static_cast<long long>(q)) + "</title></rect>");
            // Labels at every third hour keep the numbers apart; they sit below the bars and
            // inside the height of 80.
            if (h % 3 == 0)
                Raw("<text x=\"" + Num(x) + "\" y=\"76\">" + Num(static_cast<long long>(h)) +
                    "</text>");
        }
        Raw("\n</svg>\n");
    }

    // Shows the blocks as the inspector left them in the model; nothing is decoded here. A node
    // without blocks gets a sentence in place of the list.
    void Images()
    {
        Raw("<h2>Storage images</h2>\n");
        if (n.imageBlocks.empty()) {
            Raw("<p>The export holds no image of this node.</p>\n");
            return;
        }
        for (const ImageBlockView& b : n.imageBlocks) {
            Raw("<h3>");
            Text(b.sTitle);
            Raw(": <span class=\"sev ");
            // The flag sets only the colour; the wording comes from sStatus, so whoever fills the
            // model must keep the two in agreement.
            Raw(b.bDamaged ? "crit" : "ok");
            Raw("\">");
            Text(b.sStatus);
            Raw("</span>");
            // The image file lies beside the overview, one directory up. Without a file name the
            // block is still described, just without a link.
            if (!b.sFile.empty()) {
                Raw(" (<a href=\"../");
                Text(UrlEncodeName(b.sFile));
                Raw("\">");
                Text(b.sFile);
                Raw("</a>)");
            }
            Raw("</h3>\n<p>");
            Text(b.sSummary);
            Raw("</p>\n");
            for (const ImageIdView& id : b.ids) {
                Raw("<div class=\"id\"><code>");
                Text(id.sHeader);
                Raw("</code>");
                // Damage and fields are tested separately, so an ID that has both shows the damage
                // note and whatever fields were decoded.
                if (!id.sDamage.empty()) {
                    Raw(" <span class=\"sev crit\">damaged: ");
                    Text(id.sDamage);
                    Raw("</span>");
                }
                if (!id.fields.empty()) {
                    Raw("\n<ul class=\"f\">");
                    for (const auto& [sName, sValue] : id.fields) {
                        Raw("<li><span>");
                        Text(sName);
                        Raw("</span> ");
                        Text(sValue);
                        Raw("</li>");
                    }
                    Raw("</ul>");
                }
                Raw("</div>\n");
            }
        }
    }

    // Every node page lists the same reports, in the order of the model, with links that lead one
    // directory up.
    void Reports()
    {
        Raw("<h2>Reports</h2>\n<ul>\n");
        for (const std::string& s : m.reportFiles) {
            Raw("<li><a href=\"../");
            Text(UrlEncodeName(s));
            Raw("\">");
            Text(s);
            Raw("</a></li>\n");
        }
        Raw("</ul>\n");
    }

    const OverviewModel& m;
    // Position in m.nodes, needed beside the reference to tell this node from another one with the
    // same SN.
    std::size_t m_i;
    // Must stay declared before m_health: members are initialised in order of declaration, and the
    // assessment reads n.
    const OverviewNode& n;
    NodeHealth m_health;
    // From SN to position in m.nodes, tree nodes only; Parent uses it to avoid searching the table
    // at every step of a path.
    std::unordered_map<std::uint32_t, std::size_t> m_treeIndex;
    std::string m_out;
};

} // namespace

// Each call builds a fresh NodePage, including the index over all nodes, so writing a page for
// every node costs time that grows with the square of the table. The returned string is
// independent of the temporary object.
std::string RenderNodePage(const OverviewModel& model, std::size_t nNode)
{
    return NodePage(model, nNode).Render();
}

} // namespace kv::overview
