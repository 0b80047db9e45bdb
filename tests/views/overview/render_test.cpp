#include "health.h"
#include "htmltext.h"
#include "overview.h"

#include <gtest/gtest.h>

#include <regex>

namespace kv::overview {
namespace {

std::size_t Count(const std::string& s, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

TEST(HtmlText, Escaping)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"Probe 7", "Probe 7"},
        {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
        {"a\tb\nc\rd", "a\tb\nc\nd"},
        {std::string("x\0y\x1b\x7f", 5), "x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC2\xB0"
         "C",
         "\xC2\xB0"
         "C"},                                    // valid UTF-8 stays
        {"\xF0\x9F\x93\xA1", "\xF0\x9F\x93\xA1"}, // four bytes
        {"\xB0"
         "C",
         "\xEF\xBF\xBD"
         "C"},                                                    // a lone Latin-1 byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // cut short at the end
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

TEST(HtmlText, FileNames)
{
    EXPECT_EQ(UrlEncodeName("Base_1_Radio_Probe.csv"), "Base_1_Radio_Probe.csv");
    EXPECT_EQ(UrlEncodeName("../a b:c?.csv"), "..%2Fa%20b%3Ac%3F.csv");
    EXPECT_EQ(UrlEncodeName(".."), "%2E%2E");
    EXPECT_EQ(UrlEncodeName("\xE9"), "%E9");
}

TEST(HtmlText, Dates)
{
    const struct
    {
        int y;
        unsigned m, d;
        std::int32_t n;
        const char* sz;
    } cases[] = {
        {1970, 1, 1, 0, "1970-01-01"},      {1969, 12, 31, -1, "1969-12-31"},
        {1980, 1, 1, 3652, "1980-01-01"},   {2000, 2, 29, 11016, "2000-02-29"},
        {2011, 3, 14, 15047, "2011-03-14"}, {2100, 3, 1, 47541, "2100-03-01"},
        {2106, 2, 7, 49710, "2106-02-07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayNumber(c.y, c.m, c.d), c.n) << c.sz;
        EXPECT_EQ(DayText(c.n), c.sz);
    }
}

OverviewNode Node(std::uint32_t dwSN, std::uint8_t byType, std::uint32_t dwParent)
{
    OverviewNode n;
    n.dwSN = dwSN;
    n.byType = byType;
    n.dwParentSN = dwParent;
    n.nHops = dwParent == kParentBase ? 1 : 2;
    n.nBattery = 90;
    n.nRadioQuality = 80;
    n.comm = CommCounters{10, 10, 100, 100};
    n.sInfoImage = "Base_1204711_" + std::to_string(dwSN) + "_ro.bin";
    n.sConfImage = "Base_1204711_" + std::to_string(dwSN) + "_rw.bin";
    return n;
}

OverviewModel SmallModel()
{
    OverviewModel m;
    m.dwBaseSN = 1204711;
    m.sBaseName = "Base_1204711";
    m.sBaseFirmware = "V 2.10";
    m.nBaseVersion = 2;
    m.sPeriodFirst = "Mon Mar 14 08:00:00 2011";
    m.sPeriodLast = "Tue Mar 15 09:00:00 2011";
    m.nodes.push_back(Node(3000001, kRouter, kParentBase));
    m.nodes.push_back(Node(4000001, kRadioProbe, 3000001));
    m.nodes.push_back(Node(4000002, kRadioProbe, 3000001));
    m.nodes.push_back(Node(4000003, kRadioProbe, kParentBase));
    m.nodes[2].nBattery = 5;                // critical
    m.nodes[3].image = ImageState::Missing; // attention
    m.nodes.push_back(Node(5000001, kEthernetProbe, kParentBase));
    m.nodes.back().bInTree = false;
    m.alerts.push_back(OpenAlert{DayNumber(2011, 3, 15), "Tue Mar 15 08:30:00 2011", 17, 4, 1});
    m.reportFiles = {"Base_1204711_analyzekelvoraTree.csv", "Base_1204711_eventlogrec.csv"};
    TimelineLane event{"event", 14, 12,
                       1,       1,  {{DayNumber(2011, 3, 14), 5}, {DayNumber(2011, 3, 15), 7}}};
    TimelineLane alerts{"open alerts", 1, 1, 0, 0, {{DayNumber(2011, 3, 15), 1}}};
    m.timeline.lanes = {event, alerts};
    m.timeline.nDetailFirst = DayNumber(2011, 3, 15);
    m.timeline.nDetailLast = DayNumber(2011, 3, 15);
    m.timeline.llDetailFrom = std::int64_t{DayNumber(2011, 3, 15)} * 86400;
    m.timeline.llEnd = std::int64_t{DayNumber(2011, 3, 15)} * 86400 + 8 * 3600;
    m.timeline.records = {{m.timeline.llEnd - 60, 0, 4000001,
                           "    7;   4000001; 983651633;Tue Mar 15 08:29:00 2011 ;DLA_X;"},
                          {m.timeline.llEnd, 1, 4, "17;4;1;Tue Mar 15 08:30:00 2011;signaling;3"}};
    return m;
}

TEST(Render, EveryNodeInTheDrawingAndTheTableWorstFirst)
{
    const OverviewModel m = SmallModel();
    const std::string page = RenderOverview(m);
    for (const OverviewNode& n : m.nodes) {
        const std::string sn = "data-sn=\"" + std::to_string(n.dwSN) + "\"";
        EXPECT_EQ(Count(page, "<g class=\"node "), m.nodes.size());
        EXPECT_EQ(Count(page, sn), 2u) << sn; // once in the drawing, once in the table
        EXPECT_NE(page.find("href=\"" + n.sInfoImage + "\""), std::string::npos);
    }
    // Table rows: the critical probe first, then the two that need attention
    // in table order, then the healthy ones in table order.
    std::vector<std::string> rows;
    const std::regex row("<tr id=\"row-[0-9]+\" class=\"[a-z]+\" data-sn=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row);
         it != std::sregex_iterator(); ++it)
        rows.push_back((*it)[1]);
    EXPECT_EQ(rows,
              (std::vector<std::string>{"4000002", "4000003", "5000001", "3000001", "4000001"}));
    // Thresholds are on the page.
    EXPECT_NE(page.find("battery below " + std::to_string(kBatteryWarnBelow) + " %"),
              std::string::npos);
    for (const std::string& f : m.reportFiles)
        EXPECT_NE(page.find("<a href=\"" + f + "\">" + f + "</a>"), std::string::npos);
    // The timeline: each lane's numbers, the days listed in full, the data
    // its script draws from (days as steps from the one before).
    EXPECT_NE(page.find("<tr class=\"lane\"><td>event</td><td class=\"num\">14</td>"
                        "<td class=\"num\">12</td><td class=\"num\">1</td><td class=\"num\">1"
                        "</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("Every record of the local days 2011-03-15 to 2011-03-15 (2 records"),
              std::string::npos);
    EXPECT_NE(page.find("\"days\":[" + std::to_string(DayNumber(2011, 3, 14)) + ",5,1,7]"),
              std::string::npos);
    EXPECT_NE(page.find(",1,4,\"17;4;1;Tue Mar 15 08:30:00 2011;signaling;3\"]"),
              std::string::npos);
    EXPECT_NE(page.find("<canvas id=\"tl-canvas\""), std::string::npos);
}

// Nothing from the export can add markup, script or a link that leaves the
// directory, and the page asks for nothing from elsewhere.
TEST(Render, TextFromTheExportIsInert)
{
    OverviewModel m = SmallModel();
    const std::string evil = "<script>alert(1)</script>\"><img src=x onerror=alert(2)>";
    m.sBaseName = evil;
    m.sBaseFirmware = evil;
    m.missingFiles = {evil};
    m.reportFiles = {"../../etc/passwd", "javascript:alert(3)", evil};
    m.nodes[1].reportRow = {{"Channel 1", evil}, {evil, "\xB0\x01"}};
    m.nodes[1].sInfoImage = "../x y.bin";
    m.alerts[0].sTime = evil;
    m.timeline.lanes[0].sName = evil;
    m.timeline.records[0].sMessage = evil + "</script><!--\x01\xB0\"\\";
    // The changes since an older export: every text of a row, the old
    // export's directory and time come from the exports or the user.
    ChangesView changes;
    changes.sSince = evil;
    changes.sOldDir = evil;
    changes.counts = {{"config", 1}};
    changes.rows = {{"config", "changed", evil, evil, evil, evil + "\xB0", evil}};
    m.changes = changes;
    const std::string page = RenderOverview(m);
    const std::size_t nChanges =
        page.find("<section id=\"changes\">\n<h2>Changes since &lt;script&gt;");
    ASSERT_NE(nChanges, std::string::npos);
    const std::string section = page.substr(nChanges, page.find("</section>", nChanges) - nChanges);
    EXPECT_EQ(Count(section, "<td>&lt;script&gt;alert(1)&lt;/script&gt;&quot;&gt;&lt;img"), 5u);
    EXPECT_NE(section.find("\xEF\xBF\xBD</td>"), std::string::npos); // the Latin-1 byte

    // The page's own: the timeline's data and script, and the page's script.
    EXPECT_EQ(Count(page, "<script"), 3u);
    // In the data, every '<' is escaped, a Latin-1 byte is its character
    // and a control character its escape.
    const std::size_t nData = page.find("<script type=\"application/json\" id=\"tl-data\">");
    ASSERT_NE(nData, std::string::npos);
    const std::size_t nDataBegin = page.find('>', nData) + 1;
    const std::string data =
        page.substr(nDataBegin, page.find("</script>", nDataBegin) - nDataBegin);
    EXPECT_EQ(data.find('<'), std::string::npos);
    EXPECT_NE(data.find("\\u003c/script>\\u003c!--\\u0001\xC2\xB0\\u0022\\u005c"),
              std::string::npos)
        << data;
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_FALSE(std::regex_search(page, std::regex("<[a-z][^>]*\\ssrc=")));
    EXPECT_EQ(page.find("url("), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&gt;&lt;img"),
              std::string::npos);
    EXPECT_EQ(page.find('\x01'), std::string::npos);
    // Every link stays on the page or names a file beside it.
    const std::regex href("href=\"([^\"]*)\"");
    std::size_t nLinks = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href);
         it != std::sregex_iterator(); ++it, ++nLinks) {
        const std::string target = (*it)[1];
        SCOPED_TRACE(target);
        ASSERT_FALSE(target.empty());
        if (target[0] == '#')
            continue;
        EXPECT_EQ(target.find_first_of("/:\\"), std::string::npos);
        EXPECT_NE(target.find_first_not_of('.'), std::string::npos);
    }
    EXPECT_GT(nLinks, m.nodes.size());
    const std::regex csp("Content-Security-Policy\" content=\"default-src 'none';");
    EXPECT_TRUE(std::regex_search(page, csp));
}

// A node's page: its path to the base with hop counts, its checks against
// the thresholds, what its images hold; every text from the export (channel
// names, decoded image texts, report values) stays text, and every link
// leads to a file beside it or back to the overview.
TEST(Render, NodePage)
{
    OverviewModel m = SmallModel();
    m.bNodePages = true;
    const std::string evil = "<script>alert(1)</script>\"'&amp;<img src=x onerror=alert(2)>";
    OverviewNode& probe = m.nodes[2]; // 4000002 under router 3000001
    probe.nHops = 2;
    m.nodes[0].nHops = 1;
    probe.reportRow = {{"Channel 1 name", evil},
                       {evil, "3.5 \xC2\xB0"
                              "C"}};
    ImageBlockView b;
    b.sTitle = "configuration block (rw)";
    b.sFile = probe.sConfImage;
    b.bDamaged = true;
    b.sStatus = "damaged";
    b.sSummary = "2 IDs read, 1 damaged";
    b.ids.push_back({"ID 24584 (0x6008)", "", {{"eszName", "\"" + evil + "\""}}});
    b.ids.push_back({"ID 24588 (0x600C) EEPMEASSETID", "stored length 60 is not 46", {}});
    probe.imageBlocks = {b};
    probe.channels = {{evil,
                       "-18.3 \xC2\xB0"
                       "C",
                       "Mon Mar 14 10:28:28 2011"},
                      {"Tiefk\xC3\xBChl & \"B\"", "71.3 %rF", ""}};
    m.alerts[0].dwSourceId = probe.dwSN;
    m.alerts[0].sState = evil;

    const std::string page = RenderNodePage(m, 2);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_GE(Count(page, "&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;&amp;amp;&lt;img"), 5u);
    EXPECT_NE(
        page.find("<td>Tiefk\xC3\xBChl &amp; &quot;B&quot;</td><td class=\"n\">71.3 %rF</td>"),
        std::string::npos);
    // The path: the probe (2 hops), its router (1 hop, linked), the base.
    EXPECT_NE(page.find("Radio probe 4000002 (2 hops) &rarr; <a href=\"03000001.html\">Radio "
                        "router 3000001</a> (1 hop) &rarr; Base"),
              std::string::npos);
    EXPECT_NE(page.find("battery 5 %"), std::string::npos); // the critical flag with its reason
    EXPECT_NE(page.find("damaged: stored length 60 is not 46"), std::string::npos);
    const std::regex href("href=\"([^\"]*)\"");
    std::size_t nBack = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href);
         it != std::sregex_iterator(); ++it) {
        std::string target = (*it)[1];
        SCOPED_TRACE(target);
        if (target.rfind("../", 0) == 0)
            target = target.substr(3);
        nBack += target == "Base_1204711_overview.html#topology" ? 1 : 0;
        EXPECT_EQ(target.find_first_of("/:\\"), std::string::npos);
    }
    EXPECT_EQ(nBack, 1u);
    EXPECT_EQ(NodePagePath(4000002), "nodes/04000002.html");
    // The overview links every node to its page, from the drawing and the
    // table.
    const std::string overview = RenderOverview(m);
    for (const OverviewNode& n : m.nodes)
        EXPECT_EQ(Count(overview, "href=\"" + NodePagePath(n.dwSN) + "\""), 2u) << n.dwSN;
}

TEST(Render, EmptyAndOddModels)
{
    // No base, no nodes, no logs: still a whole page.
    const std::string empty = RenderOverview(OverviewModel{});
    EXPECT_NE(empty.find("not found"), std::string::npos);
    EXPECT_NE(empty.find("No log holds"), std::string::npos);
    EXPECT_NE(empty.find("</html>"), std::string::npos);

    // Records on no day listed in full: the page says all are counts.
    OverviewModel counts = SmallModel();
    counts.timeline.nDetailFirst = 0;
    counts.timeline.nDetailLast = -1;
    counts.timeline.records.clear();
    const std::string countsPage = RenderOverview(counts);
    EXPECT_NE(countsPage.find("Every day is shown as counts only"), std::string::npos);
    EXPECT_NE(countsPage.find("\"records\":[]"), std::string::npos);
}

} // namespace
} // namespace kv::overview
