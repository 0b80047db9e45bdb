// Router hop-count table: routing tables read out of router images, and the
// console dump of the table.
#include "analyzer_fixture.h"

#include <string>

using namespace kvtest;

namespace {

// Cuts the table dump out of the console text. The title stays in the result and the line that
// starts the CSV output does not, so expected texts begin with the title.
std::string Dump(const std::string& sConsole)
{
    return Between(sConsole, "\nRoutertable with hopcounter:\n", "+ Start write in CSV\n");
}

std::string Cell(int r, int n, const std::string& value)
{
    return "mg_dwRouterHCLevel[" + std::to_string(r) + "][" + std::to_string(n) + "] = " + value +
           "\n";
}

// cells must have NUM_HC_COLUMNS values; the row is compared in full, unused columns included.
bool RowIs(const AnalyzerTables& tables, int r, const std::vector<DWORD>& cells)
{
    for (int n = 0; n < NUM_HC_COLUMNS; ++n) {
        if (tables.dwRouterHCLevel[r][n] != cells[static_cast<std::size_t>(n)])
            return false;
    }
    return true;
}

// Builds an expected row: the router's SN in column 0, then hop count and SN for each entry. The
// pairs are given the other way round, so {1000011, 1} puts 1 in column 1 and 1000011 in column 2.
// The remaining columns get rest: 0 after a table was read, UNDEF_ID when none was.
std::vector<DWORD> Row(DWORD sn, std::vector<std::pair<DWORD, DWORD>> entries, DWORD rest)
{
    std::vector<DWORD> v(NUM_HC_COLUMNS, rest);
    v[0] = sn;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        v[2 * k + 1] = entries[k].second;
        v[2 * k + 2] = entries[k].first;
    }
    return v;
}

} // namespace

TEST(HopTable, OtherBaseVersionsReadNoRoutingTable)
{
    ExportDir d;
    d.Base(1, 0x0105);
    // The router's firmware is 2 and its image holds a routing table, so only the base version can
    // keep the table from being read.
    d.Nodes({N(10, 1, 1, 0x0205, RoutingImage({{11, 1}})), N(11, 2, 10, 0x0100)});
    RunResult r = d.Run();
    EXPECT_EQ(r.Tables().dwRouterHCCounter, 0u);
    std::string expected = "\nRoutertable with hopcounter:\n";
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 21; ++col)
            expected += Cell(row, col, "UNDEF_ID");
    expected += "\n\n";
    EXPECT_EQ(Dump(r.sConsole), expected);
    // Without a row the router is placed without ";+" and without children.
    EXPECT_EQ(d.Tree("Base_1"), "Base       1;+\n;Radio Router          10");
}

// Row numbers count router records only: the probe comes first in the export but takes no row. R1
// has a readable table, R2 has firmware 1 and R3 has an image full of 0xFF.
TEST(HopTable, RowsFollowTheRouterRecordsOfGetnodes)
{
    const DWORD R1 = 1000001, R2 = 1000002, R3 = 1000003;
    ExportDir d;
    d.Base(1, 0x0201);
    d.Nodes({N(1000011, 2, R1, 0x0100), N(R1, 1, 1, 0x0205, RoutingImage({{1000011, 1}})),
             N(R2, 1, 1, 0x0110), N(R3, 1, 1, 0x0203, [] {
                 ConfImage img;
                 img.fill(0xFF);
                 return img;
             }())});
    RunResult r = d.Run();
    // R2 and R3 count too, although neither yields a table. R2's row stays undefined even in
    // column 0, while R3's keeps the SN.
    EXPECT_EQ(r.Tables().dwRouterHCCounter, 3u);
    EXPECT_TRUE(RowIs(r.Tables(), 0, Row(R1, {{1000011, 1}}, 0)));
    EXPECT_TRUE(RowIs(r.Tables(), 1, Row(UNDEF_ID, {}, UNDEF_ID)));
    EXPECT_TRUE(RowIs(r.Tables(), 2, Row(R3, {}, UNDEF_ID)));

    std::string dump = Dump(r.sConsole);
    EXPECT_NE(dump.find(Cell(0, 2, "1000011") + Cell(0, 3, "0")), std::string::npos);
    EXPECT_NE(dump.find(Cell(0, 20, "0") + Cell(1, 0, "UNDEF_ID")), std::string::npos);
    EXPECT_NE(dump.find(Cell(1, 20, "UNDEF_ID") + "\n" + Cell(2, 0, "1000003")), std::string::npos);
    EXPECT_NE(dump.find(Cell(2, 20, "UNDEF_ID") + Cell(3, 0, "UNDEF_ID")), std::string::npos);
    EXPECT_TRUE(dump.ends_with(Cell(29, 20, "UNDEF_ID") + "\n\n"));
    // Leading empty line, title, 630 cells, empty lines after rows 1 and 29
    // and the final one.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 1 + 1 + 630 + 3);

    // The image of R3 is no ID file: exactly one error line while the
    // routing tables are read, and only for R3.
    std::string walk =
        Between(r.sConsole, "+ Save router data\n", "\nRoutertable with hopcounter:\n");
    std::size_t first = walk.find("Error: ");
    ASSERT_NE(first, std::string::npos);
    // A second error line would mean that R2, whose firmware has no table to read, was tried as
    // well.
    EXPECT_EQ(walk.find("Error: ", first + 1), std::string::npos);
    std::string line = walk.substr(first, walk.find('\n', first) - first + 1);
    // The broken image may be turned down while it is loaded, created or read, so any of these
    // three messages is accepted.
    EXPECT_TRUE(line == "Error: IDReadData(RO_FILE) from 1000003, EEPROUTINGTABLEID \n" ||
                line == "Error: IDCreate(RO_FILE) from 1000003\n" ||
                line == "Error: RAMDISK_LoadDriver(RO_FILE) from 1000003 \n")
        << line;

    EXPECT_EQ(d.Tree("Base_1"), "Base       1;+\n"
                                ";Radio Router     1000001;+\n"
                                ";;Radio Probe      1000011\n"
                                ";Radio Router     1000002\n"
                                ";Radio Router     1000003");
}

// bError says whether the run must print the routing table error for the router.
struct BlockCase
{
    const char* szWhat;
    ConfImage image;
    std::vector<DWORD> row;
    bool bError;
};

TEST(HopTable, StoredRoutingTables)
{
    const DWORD R = 700;
    // Ten entries fill the row exactly: 1 + 2 * 10 = 21 columns.
    std::vector<std::pair<DWORD, BYTE>> full;
    for (DWORD k = 0; k < 10; ++k)
        full.push_back({800 + k, static_cast<BYTE>(k + 1)});
    ConfImage crcBroken = RoutingImage({{801, 1}});
    // The stored checksum is left as it was, so a single flipped bit is enough to make the block
    // fail.
    crcBroken[6 + 12 + 6 + 2] ^= 0x01; // a data byte of the routing table
    // The image itself can be read but stores only another ID, so the lookup fails rather than the
    // load.
    ConfImage noTable = MakeImage({{0x6011, {1, 2, 3}}});

    // An entry takes five bytes, a four-byte SN and a one-byte hop count. A block of 10 bytes
    // therefore holds two of the three entries given, and the rest of the row is 0. Ten entries
    // need 50 bytes, so a block of 60 is too long and is refused outright, not read in part. Each
    // refusal leaves the SN with UNDEF_ID behind it.
    const BlockCase cases[] = {
        {"all ten entries, hop counts up to 10", RoutingImage(full),
         Row(R,
             {{800, 1},
              {801, 2},
              {802, 3},
              {803, 4},
              {804, 5},
              {805, 6},
              {806, 7},
              {807, 8},
              {808, 9},
              {809, 10}},
             0),
         false},
        {"a shorter block leaves the rest 0", RoutingImage({{801, 1}, {802, 1}, {803, 1}}, 10),
         Row(R, {{801, 1}, {802, 1}}, 0), false},
        {"a longer block is refused", RoutingImage({{801, 1}}, 60), Row(R, {}, UNDEF_ID), true},
        {"CRC error", crcBroken, Row(R, {}, UNDEF_ID), true},
        {"no routing table", noTable, Row(R, {}, UNDEF_ID), true},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.szWhat);
        ExportDir d;
        d.Base(1, 0x0200);
        d.Nodes({N(R, 1, 1, 0x0200, c.image)});
        RunResult r = d.Run();
        EXPECT_TRUE(RowIs(r.Tables(), 0, c.row));
        // Checked for the good tables too, where the error line must not appear.
        bool bError =
            r.sConsole.find("Error: IDReadData(RO_FILE) from 700, EEPROUTINGTABLEID \n") !=
            std::string::npos;
        EXPECT_EQ(bError, c.bError);
    }
}

TEST(HopTable, RoutersAfterTheThirtiethGetNoRow)
{
    ExportDir d;
    d.Base(1, 0x0200);
    std::vector<Node> nodes;
    // SNs 100 to 131 each list one component, 900 + i, so the last row, index 29, belongs to
    // router 129 with component 929.
    for (DWORD i = 0; i < 32; ++i)
        nodes.push_back(N(100 + i, 1, 1, 0x0200, RoutingImage({{900 + i, 1}})));
    d.Nodes(nodes);
    const RunResult r = d.Run();
    // The counter goes on past the 30 rows of the table, so it tells how many routers were met,
    // not how many rows are filled.
    EXPECT_EQ(r.Tables().dwRouterHCCounter, 32u);
    EXPECT_TRUE(RowIs(r.Tables(), 29, Row(129, {{929, 1}}, 0)));
    // Router 130 and its component 930 are simply absent; they must not overwrite an earlier row.
    EXPECT_EQ(SearchRouterinRouterHCLevel(r.Tables(), 130), -1);
    EXPECT_EQ(SearchSNinRouterHCLevel(r.Tables(), 930), -1);
}
