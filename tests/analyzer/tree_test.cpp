// Component tree: whole runs over small export directories, compared with
// the tree file and the console trace.
#include "analyzer_fixture.h"

#include <string>

using namespace kvtest;

namespace {

// Seven digits fill the width to which serials are right-aligned, so the Base line of the first
// test needs no padding. With base 1 the same line has six more blanks.
constexpr DWORD kTreeBase = 1000001;

// Cuts the component walk out of the console text. The start marker stays in the result and the
// end marker does not, so each expected trace begins with "+ Start write in CSV" and stops before
// "+ Create BaseFile".
std::string Trace(const std::string& sConsole)
{
    return Between(sConsole, "+ Start write in CSV\n", "+ Create BaseFile");
}

} // namespace

TEST(Tree, WorkedExampleWritesSevenLinesAndRecordsItsTypes)
{
    ExportDir d;
    d.Base(kTreeBase, 0x0203);
    // Router 1000010 has major version 2, so its children come from its routing image, as pairs of
    // serial and hop count; the {0, 0} pair adds no line. Converter 1000020 finds its child by the
    // host serial instead. The Ethernet probe names no host at all and is still expected directly
    // below the base.
    d.Nodes({N(1000010, 1, kTreeBase, 0x0201, RoutingImage({{1000011, 1}, {1000012, 1}, {0, 0}})),
             N(1000011, 2, 1000010, 0x0105), N(1000012, 2, 1000010, 0x0105),
             N(1000020, 4, kTreeBase, 0x0102), N(1000021, 2, 1000020, 0x0105),
             N(1000030, 3, UNDEF_ID, 0x0101)});
    RunResult r = d.Run();
    EXPECT_EQ(r.rc, 0);

    // The number of semicolons in front is the depth. A node's text starts with the line break, so
    // the last line has none after it, and ";+" follows a component that has children below it.
    EXPECT_EQ(d.Tree("Base_1000001"), "Base 1000001;+\n"
                                      ";Radio Router     1000010;+\n"
                                      ";;Radio Probe      1000011\n"
                                      ";;Radio Probe      1000012\n"
                                      ";Converter          1000020;+\n"
                                      ";;Radio Probe      1000021\n"
                                      ";Ethernet Probe  1000030");
    // The export holds nodes of types 1 to 4 only, so entries 0 and 5 to 8 must stay FALSE.
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(r.Run().bExistingTypes[t], (t >= 1 && t <= 4) ? TRUE : FALSE) << "type " << t;

    // Each start line is closed by its own end line after those of the children, so the trace
    // nests like the tree. The base itself is written without a trace line.
    EXPECT_EQ(Trace(r.sConsole), "+ Start write in CSV\n"
                                 "DefineComp start with router 1000010\n"
                                 "DefineComp start with radio probe 1000011\n"
                                 "DefineComp end\n"
                                 "DefineComp start with radio probe 1000012\n"
                                 "DefineComp end\n"
                                 "DefineComp end\n"
                                 "DefineComp start with converter 1000020\n"
                                 "DefineComp start with radio probe 1000021\n"
                                 "DefineComp end\n"
                                 "DefineComp end\n"
                                 "DefineComp start with ethernet probe 1000030\n"
                                 "DefineComp end\n");
}

// The remaining labels, their trace names, and the configuration path of a
// firmware-1 router with its list ending at the first UNDEF_ID.
TEST(Tree, LabelsOfEveryTypeAndConfiguredChildren)
{
    ExportDir d;
    d.Base(1, 0x0100);
    d.Nodes({N(77, 1, 1, 0x0105), N(1234, 2, 77, 0x0100), N(5, 5, 77, 0x0100), N(6, 6, 77, 0x0100),
             N(12345678, 3, 1, 0x0100)});
    // A row is the router's serial followed by its children. Router 77 reads its children here
    // because its version 0x0105 is of major version 1.
    d.RouterCfg({{77, 1234, 5, UNDEF_ID, 6}});
    RunResult r = d.Run();
    // Serials are right-aligned to seven digits: 77 gets five blanks more than a serial such as
    // 1000010 would, while the eight digits of 12345678 push that line one column further right.
    EXPECT_EQ(d.Tree("Base_1"), "Base       1;+\n"
                                ";Radio Router          77;+\n"
                                ";;Radio Probe         1234\n"
                                ";;Extender                 5\n"
                                ";Ethernet Probe  12345678");
    // Node 6 follows the UNDEF_ID that ends the router's list: never reached.
    EXPECT_NE(r.sConsole.find("Nodes are missing mg_dwAllComp 4; dwCompCounter 5\n"),
              std::string::npos);
    EXPECT_NE(r.sConsole.find("DefineComp start with extender 5\n"), std::string::npos);
    // Node 6 is in the table, yet its type stays unset: a type is recorded when DefineComp is
    // called for a node, not when the table is filled.
    EXPECT_EQ(r.Run().bExistingTypes[6], FALSE);

    // A second export in which the unit of type 6 hangs on the base and so is reached. The tree
    // calls it "Drivercabin unit" and the trace "cockpit unit"; both texts are fixed here.
    ExportDir d2;
    d2.Base(1, 0x0100);
    d2.Nodes({N(6, 6, 1, 0x0100)});
    r = d2.Run();
    EXPECT_EQ(d2.Tree("Base_1"), "Base       1;+\n;Drivercabin unit        6");
    EXPECT_NE(r.sConsole.find("DefineComp start with cockpit unit 6\n"), std::string::npos);
}

TEST(Tree, UndefinedTypeIsWrittenEachTimeAndNeverCounted)
{
    // Node 1234 has type 9 and can be reached twice, as a child of the base and through the list
    // of router 50. A router of known type in the same position, such as 202 in
    // RoutingTablesListingEachOtherEnd, gets one line only.
    ExportDir d;
    d.Base(1, 0x0100);
    d.Nodes({N(50, 1, 1, 0x0100), N(1234, 9, 1, 0x0100)});
    d.RouterCfg({{50, 1234}});
    RunResult r = d.Run();
    EXPECT_EQ(d.Tree("Base_1"), "Base       1;+\n"
                                ";Radio Router          50;+\n"
                                ";;Undefined type[9]    1234\n"
                                ";Undefined type[9]    1234");
    EXPECT_NE(r.sConsole.find("DefineComp start with Undefined type 1234\nDefineComp end\n"),
              std::string::npos);
    // Router 50 alone is counted, since neither of the two lines for node 1234 adds to the count.
    // With two nodes in the table the totals differ, and the message appears although both nodes
    // are in the tree.
    EXPECT_NE(r.sConsole.find("Nodes are missing mg_dwAllComp 1; dwCompCounter 2\n"),
              std::string::npos);
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(r.Run().bExistingTypes[t], t == 1 ? TRUE : FALSE) << "type " << t;
}

TEST(Tree, FullNodeTableIsWrittenWhole)
{
    // 340 nodes fill the table and are all written; a 341st record with an
    // SN is left out of the table without a message.
    ExportDir d;
    d.Base(1, 0x0100);
    std::vector<Node> nodes;
    for (DWORD i = 0; i < 341; ++i)
        nodes.push_back(N(1000 + i, 2, 1, 0x0100));
    d.Nodes(nodes);
    RunResult r = d.Run();
    EXPECT_EQ(r.Tables().dwCompCounter, 340u);
    std::string tree = d.Tree("Base_1");
    // The base line and 340 node lines make 341 lines, and the last has no line break after it,
    // which leaves 340 breaks.
    EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 340);
    // Serials run from 1000, so the last node that fits, index 339, is 1339, and the record left
    // out is 1340.
    EXPECT_NE(tree.find("\n;Radio Probe         1339"), std::string::npos);
    EXPECT_EQ(tree.find("1340"), std::string::npos);
    EXPECT_EQ(r.sConsole.find("ERROR in DefineComp"), std::string::npos);
    EXPECT_EQ(r.sConsole.find("Nodes are missing"), std::string::npos);
}

TEST(Tree, GuardMessagesWithoutTrace)
{
    // DefineComp is called directly here, without a run around it, so the console holds nothing
    // but what the guards write.
    const MemorySource source;
    MemorySink sink;
    auto con = OutFile::Memory();
    RunState run(source, sink, *con);
    AnalyzerTables tables;
    tables.nodes[0].dwNodeType = 3;
    TreeState state(run, tables);
    // Position 0 is valid, but the file is null and 341 exceeds the table's 340 nodes. Both checks
    // report, so this one call gives the first two of the four messages.
    DefineComp(state, nullptr, 0, 341);
    auto tree = OutFile::Memory();
    // 340 and -1 are the nearest positions outside 0 to 339, one on each side. Both give the same
    // message and write nothing to the tree file.
    DefineComp(state, tree.get(), 340, 0);
    DefineComp(state, tree.get(), -1, 0);
    EXPECT_EQ(con->Text(), "ERROR in DefineComp: NULL == pTFile"
                           "ERROR in DefineComp: MAX_NUM_COMLEVEL > NumOfAllComp"
                           "ERROR in DefineComp: MAX_NUM_COMLEVEL > Pos"
                           "ERROR in DefineComp: MAX_NUM_COMLEVEL > Pos");
    EXPECT_EQ(tree->Text(), "");
    EXPECT_EQ(run.bExistingTypes[3], TRUE); // recorded before the guard
    // A refused call must not count its node, or the comparison of written nodes with the table at
    // the end of a run would be off.
    EXPECT_EQ(state.dwAllComp, 0u);
}

TEST(Tree, RouterListedAtHopTwoByUnwrittenRouterStaysUnwritten)
{
    // B (radio host the base) comes first; A lists B at hop count 2 and its
    // probe P at hop count 1. The call for B writes A first and ends.
    ExportDir d;
    d.Base(1, 0x0200);
    // In the comment above, B is 302, A is 301 and P is 303. Only an entry at hop count 1 makes a
    // direct child, so A takes P and not B.
    d.Nodes({N(302, 1, 1, 0x0200), N(301, 1, 1, 0x0200, RoutingImage({{302, 2}, {303, 1}})),
             N(303, 2, 301, 0x0100)});
    RunResult r = d.Run();
    EXPECT_EQ(d.Tree("Base_1"), "Base       1;+\n"
                                ";Radio Router         301;+\n"
                                ";;Radio Probe          303");
    // The second start for 301 comes from the walk over the base's nodes and ends at once, because
    // that router is already written. 301 and 303 are counted and 302 is not, hence 2 against 3 in
    // the last line.
    EXPECT_EQ(Trace(r.sConsole), "+ Start write in CSV\n"
                                 "DefineComp start with router 302\n"
                                 "SearchSNinCompLevel1 Line 923\n"
                                 "DefineComp start with router 301\n"
                                 "DefineComp start with radio probe 303\n"
                                 "DefineComp end\n"
                                 "DefineComp end\n"
                                 "DefineComp end\n"
                                 "DefineComp start with router 301\n"
                                 "DefineComp end\n"
                                 "Nodes are missing mg_dwAllComp 2; dwCompCounter 3\n");
}

TEST(Tree, ConverterLeavesNodesThatRoutersClaim)
{
    ExportDir d;
    d.Base(1, 0x0100);
    // Converter 40 stands before router 50 in the table, so node 41 is not yet written when the
    // converter looks for its children. It must be left out because the router's list names it,
    // not because it already has a line.
    d.Nodes({N(40, 4, 1, 0x0100), N(41, 2, 40, 0x0100), N(42, 2, 40, 0x0100), N(50, 1, 1, 0x0100)});
    d.RouterCfg({{50, 41}});
    d.Run();
    EXPECT_EQ(d.Tree("Base_1"), "Base       1;+\n"
                                ";Converter               40;+\n"
                                ";;Radio Probe           42\n"
                                ";Radio Router          50;+\n"
                                ";;Radio Probe           41");
}

// Meshes of routers whose tables name each other end, and write what the
// calls made up to the repetition wrote.
TEST(Tree, ConfiguredRoutersListingEachOtherEnd)
{
    ExportDir d;
    // The base has major version 2 but both routers have 1, and it is the router's own version
    // that makes the configured lists count.
    d.Base(1, 0x0200);
    d.Nodes({N(101, 1, 1, 0x0100), N(102, 1, 101, 0x0100)});
    d.RouterCfg({{101, 102}, {102, 101}});
    RunResult r = d.Run();
    // A router's line is written once, but each walk through its children adds another ";+" to the
    // end of the file. The first call for 102 and the second calls for 101 and 102 leave three
    // there; the fifth call, for 101 again, stops at the repetition and adds none.
    EXPECT_EQ(d.Tree("Base_1"), "Base       1;+\n"
                                ";Radio Router         101;+\n"
                                ";;Radio Router         102;+;+;+");
    EXPECT_EQ(Trace(r.sConsole), "+ Start write in CSV\n"
                                 "DefineComp start with router 101\n"
                                 "DefineComp start with router 102\n"
                                 "DefineComp start with router 101\n"
                                 "DefineComp start with router 102\n"
                                 "DefineComp start with router 101\n"
                                 "DefineComp end\nDefineComp end\nDefineComp end\nDefineComp end\n"
                                 "DefineComp end\n");
}

TEST(Tree, RoutingTablesListingEachOtherEnd)
{
    ExportDir d;
    d.Base(1, 0x0200);
    d.Nodes({N(201, 1, 1, 0x0200, RoutingImage({{202, 1}})),
             N(202, 1, 1, 0x0200, RoutingImage({{201, 1}}))});
    RunResult r = d.Run();
    // Both routers are hosted by the base, yet 202 appears only below 201, which lists it at hop
    // count 1. Unlike with configured lists, the repeated calls add no further ";+".
    EXPECT_EQ(d.Tree("Base_1"), "Base       1;+\n"
                                ";Radio Router         201;+\n"
                                ";;Radio Router         202;+");
    EXPECT_EQ(Trace(r.sConsole), "+ Start write in CSV\n"
                                 "DefineComp start with router 201\n"
                                 "SearchSNinCompLevel1 Line 923\n"
                                 "DefineComp start with router 202\n"
                                 "SearchSNinCompLevel1 Line 923\n"
                                 "DefineComp start with router 201\n"
                                 "DefineComp start with router 202\n"
                                 "DefineComp start with router 201\n"
                                 "DefineComp end\nDefineComp end\nDefineComp end\nDefineComp end\n"
                                 "DefineComp end\n");
}

TEST(Tree, RepeatedListingsOfRouterChainsEndQuickly)
{
    // Thirty firmware-1 routers, each listing the next one five times: every
    // listing walks the rest of the chain again, 5^29 calls in all unless
    // the run bounds them.
    ExportDir d;
    d.Base(1, 0x0100);
    std::vector<Node> nodes;
    std::vector<std::vector<DWORD>> cfg;
    for (DWORD i = 0; i < 30; ++i) {
        // Each router is hosted by the one before it, for example 501 by 500, and only the first
        // by the base. The others can therefore be reached only through the lists.
        nodes.push_back(N(500 + i, 1, i == 0 ? 1 : 499 + i, 0x0100));
        if (i < 29)
            cfg.push_back({500 + i, 501 + i, 501 + i, 501 + i, 501 + i, 501 + i});
        else
            cfg.push_back({500 + i});
    }
    d.Nodes(nodes);
    d.RouterCfg(cfg);
    RunResult r = d.Run();
    EXPECT_EQ(r.rc, 0);
    std::string tree = d.Tree("Base_1");
    for (DWORD i = 0; i < 30; ++i) {
        // The leading line break ties the match to the start of a line, so the semicolons give the
        // exact depth: one for router 500, thirty for router 529.
        std::string entry(1, '\n');
        entry.append(i + 1, ';');
        entry += "Radio Router         ";
        entry += std::to_string(500 + i);
        EXPECT_NE(tree.find(entry), std::string::npos) << entry;
    }
    // Bounding the calls must not lose a node: each of the thirty routers is counted once, however
    // often it is listed.
    EXPECT_EQ(r.sConsole.find("Nodes are missing"), std::string::npos);
    EXPECT_TRUE(r.sConsole.ends_with("+ Close files\n"));
}

TEST(Tree, ConfiguredRoutersReachedAlongSeveralPathsAreWalkedAgain)
{
    // Router i lists routers i+1 and i+2, so router i is reached once per
    // path from router 0: C(i) = C(i-1) + C(i-2) calls. Every call of a
    // router with children lists them again and writes ";+" again. A probe
    // hosted by the base comes last in the node table.
    for (DWORD n : {20u, 24u}) {
        SCOPED_TRACE(n);
        ExportDir d;
        d.Base(1, 0x0100);
        std::vector<Node> nodes;
        std::vector<std::vector<DWORD>> cfg;
        for (DWORD i = 0; i < n; ++i) {
            nodes.push_back(N(500 + i, 1, i == 0 ? 1 : 499 + i, 0x0100));
            std::vector<DWORD> row = {500 + i};
            // The limit c < n shortens the last rows: with n = 20, router 518 lists only 519, and
            // 519 lists nothing.
            for (DWORD c = i + 1; c <= i + 2 && c < n; ++c)
                row.push_back(500 + c);
            cfg.push_back(row);
        }
        // Being last in the table, this probe shows that cutting the router walks short does not
        // end the walk over the base's other nodes.
        nodes.push_back(N(999, 2, 1, 0x0100));
        d.Nodes(nodes);
        d.RouterCfg(cfg);
        RunResult r = d.Run();

        std::vector<std::size_t> calls(n, 0);
        calls[0] = 1;
        // Router 1 is listed by router 0 alone, so it has no second term. The counts run 1, 1, 2,
        // 3, 5 and reach 6,765 for the last of 20 routers.
        for (DWORD i = 1; i < n; ++i)
            calls[i] = calls[i - 1] + (i >= 2 ? calls[i - 2] : 0);
        std::size_t nAll = 0;
        for (std::size_t c : calls)
            nAll += c;
        std::string tree = d.Tree("Base_1");
        std::size_t nPlus = 0;
        for (std::size_t p = tree.find(";+"); p != std::string::npos; p = tree.find(";+", p + 1))
            ++nPlus;
        std::size_t nTraced = 0;
        for (std::size_t p = r.sConsole.find("DefineComp start with router");
             p != std::string::npos; p = r.sConsole.find("DefineComp start with router", p + 1))
            ++nTraced;

        if (n == 20) {
            // 17,710 calls: written in full.
            EXPECT_EQ(nTraced, nAll);
            // The base adds one ";+" and each router call adds one, except the calls for the last
            // router, which has no children: 1 + 17,710 - 6,765 = 10,946.
            EXPECT_EQ(nPlus, 1 + nAll - calls[n - 1]);
        } else {
            // 121,392 calls: the later walks are cut short.
            EXPECT_LT(nTraced, nAll);
        }
        // The tree itself is complete either way.
        for (DWORD i = 0; i < n; ++i) {
            // Built by appends: GCC 12 at -O3 warns falsely (-Wrestrict) on
            // "\n" + std::string(...).
            std::string entry(1, '\n');
            // Each row names router i+1 before i+2, so the first walk goes down one router at a
            // time and router i gets its only line at depth i + 1. Later, shorter paths must not
            // write it again higher up.
            entry.append(i + 1, ';');
            entry += "Radio Router         " + std::to_string(500 + i);
            EXPECT_NE(tree.find(entry), std::string::npos) << entry;
        }
        EXPECT_TRUE(tree.ends_with("\n;Radio Probe          999"));
        EXPECT_EQ(r.sConsole.find("Nodes are missing"), std::string::npos);
    }
}
