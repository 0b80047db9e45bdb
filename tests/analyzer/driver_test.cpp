// Analysis driver: whole runs over small export directories.
#include "analyzer_fixture.h"

#include <random>
#include <string>

using namespace kvtest;

namespace {

// The order matters: ReportOpenLines joins the names as they stand, and the console test compares
// the joined text as one string. A name added or moved here must match the order in which a run
// opens its reports. "slotmapping" is also opened earlier with the shared tables, so that file has
// two open lines in the expected console.
const char* const kReportNames[] = {"alarmgroups", "alarmlogrec",   "alarmrcps",   "alarmroute",
                                    "alarmsrcrec", "currentalerts", "eventlogrec", "systemlogrec",
                                    "tourlogrec",  "zones",         "slotmapping", "gsmstatlogrec",
                                    "errorlogrec", "radiologrec"};

// Builds the block a run prints when none of the report exports exist. The 0 before the blank is
// the open result of an absent file, so this only fits a test that writes none of these files.
std::string ReportOpenLines()
{
    std::string s;
    for (const char* name : kReportNames)
        s += std::string("+ Open ") + name + ".bin 0 \n";
    return s;
}

} // namespace

TEST(Driver, ConsoleOfAWholeRunUpToTheDeviceReports)
{
    ExportDir d;
    d.Base(1234567, 0x0105);
    Node n = N(5, 2, 1234567, 0x0100);
    // A value other than zero, so that the DIRTY field in the expected console line shows what was
    // read from the record.
    n.byDirty = 7;
    d.Nodes({n});
    RunResult r = d.Run();
    EXPECT_EQ(r.rc, 0);

    // The export holds one probe and no router, so all 30 x 21 = 630 cells are still unset and
    // each prints as UNDEF_ID.
    std::string cells;
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 21; ++col)
            cells += "mg_dwRouterHCLevel[" + std::to_string(row) + "][" + std::to_string(col) +
                     "] = UNDEF_ID\n";
    // A result of 1 means the file opened, 0 that it did not. The three slot tables show 0 because
    // this test never writes them.
    std::string expected = "+ Open basestatus.bin 1 \n"
                           "+ Open getbase.bin 1 \n"
                           "+ Open nodestatus.bin 1 \n"
                           "+ Open routercfg.bin 1 \n"
                           "+ Open physslotinfo.bin 0 \n"
                           "+ Open slotmapping.bin 0 \n"
                           "+ Open logslotinfo.bin 0 \n"
                           "+ Open getnodes.bin 1 \n" +
                           ReportOpenLines() +
                           "+ Open Base_1234567/Base_1234567_analyzekelvoraTree.csv 1 \n"
                           "+ Start Analysing\n"
                           "+ Read Basestatus\n"
                           "+ Read Nodestatus\n"
                           "+ Save router data\n"
                           "+ Creat rw and ro files for SN:5 TYPE: 2 DIRTY: 7\n"
                           "\nRoutertable with hopcounter:\n" +
                           cells +
                           "\n\n"
                           "+ Start write in CSV\n"
                           "DefineComp start with radio probe 5\n"
                           "DefineComp end\n";
    // If the marker were missing, find would give npos and substr would keep the whole console, so
    // the comparison would fail rather than pass on a shorter text.
    EXPECT_EQ(r.sConsole.substr(0, r.sConsole.find("+ Create BaseFile")), expected);
    EXPECT_TRUE(r.sConsole.ends_with("+ Close files\n"));
    EXPECT_EQ(d.Tree("Base_1234567"), "Base 1234567;+\n;Radio Probe            5");
    EXPECT_EQ(r.Run().byBaseVersion, 1);
}

TEST(Driver, NodeImagesReplaceExistingFiles)
{
    ExportDir d;
    d.Base(42);
    ConfImage conf;
    // The product is cut to its low byte. As 7 is odd, the pattern takes all 256 values before it
    // repeats, so a lost or shifted byte shows up in the comparison.
    for (std::size_t i = 0; i < conf.size(); ++i)
        conf[i] = static_cast<BYTE>(i * 7);
    d.Nodes({N(5, 2, 42, 0x0100, conf), N(UNDEF_ID, 2, 42, 0x0100), N(123456789, 3, 42, 0x0100)});
    std::filesystem::create_directory(d.Dir() / "Base_42");
    // Both old files are 5000 bytes, longer than what replaces them. A writer that overwrote
    // without truncating would leave a tail of x, which the size check and the full comparison of
    // the tree would catch.
    d.Raw("Base_42/Base_42_00000005_ro.bin", std::string(5000, 'x'));
    d.Raw("Base_42/Base_42_analyzekelvoraTree.csv", std::string(5000, 'x'));
    RunResult r = d.Run();

    // The SN is padded with zeros to eight digits in the file name. The fixture's image counts up
    // from the SN and wraps as a byte: byte 0 is 5, byte 250 is 255 and byte 251 is 0 again.
    std::string ro = d.Read("Base_42/Base_42_00000005_ro.bin");
    ASSERT_EQ(ro.size(), 1024u);
    for (std::size_t i = 0; i < ro.size(); ++i)
        ASSERT_EQ(static_cast<BYTE>(ro[i]), static_cast<BYTE>(5 + i)) << i;
    std::string rw = d.Read("Base_42/Base_42_00000005_rw.bin");
    EXPECT_EQ(rw, std::string(reinterpret_cast<const char*>(conf.data()), conf.size()));
    // A longer SN is written whole; a record without an SN gets no images.
    EXPECT_EQ(d.Read("Base_42/Base_42_123456789_rw.bin").size(), 512u);
    EXPECT_FALSE(d.Exists("Base_42/Base_42_4294967295_ro.bin"));
    // 4294967295 is UNDEF_ID printed as an unsigned number, so this looks for the skipped record
    // in the console.
    EXPECT_EQ(r.sConsole.find("SN:4294967295"), std::string::npos);
    EXPECT_EQ(d.Tree("Base_42"),
              "Base      42;+\n;Radio Probe            5\n;Ethernet Probe  123456789");
}

// szDir serves twice, as the directory name and as the prefix of the files in it. szRoot is the
// first line of the tree without its line break.
struct SnCase
{
    DWORD dwSN;
    const char* szDir;
    const char* szRoot;
};

TEST(Driver, BaseSerialNumberInDirectoryAndRootLine)
{
    // The root line pads the SN to seven columns and lets longer ones run over: 1234 gets three
    // extra blanks, 12345678 none. The directory name carries at most seven digits, so the last
    // long values fall back to a bare "Base_". 0x80000000 prints as a signed number, and 0 counts
    // as a real SN.
    const SnCase cases[] = {
        {1234, "Base_1234", "Base    1234;+"},  {1234567, "Base_1234567", "Base 1234567;+"},
        {12345678, "Base_", "Base 12345678;+"}, {0x80000000u, "Base_", "Base -2147483648;+"},
        {0, "Base_0", "Base       0;+"},
    };
    for (const SnCase& c : cases) {
        SCOPED_TRACE(c.szDir);
        ExportDir d;
        // In the first case the base has SN 1234 too, so the probe below shares its number and
        // must still be listed under it.
        d.Base(c.dwSN);
        // A node hosted by the base is top-level whatever the base SN.
        d.Nodes({N(1234, 2, c.dwSN, 0x0100)});
        RunResult r = d.Run();
        EXPECT_EQ(d.Tree(c.szDir), std::string(c.szRoot) + "\n;Radio Probe         1234");
        EXPECT_NE(r.sConsole.find(std::string("+ Open ") + c.szDir + "/" + c.szDir +
                                  "_analyzekelvoraTree.csv 1 \n"),
                  std::string::npos);
    }
}

// What writes into the output directory beside the analysis (the timeline)
// is told once the directory is made and named, before any report is
// opened in it.
TEST(Driver, WritersBesideTheAnalysisAreToldWhenTheDirectoryIsMade)
{
    ExportDir d;
    d.Base(1234567);
    d.Nodes({N(1234, 2, 1234567, 0x0100)});
    DirectorySource source(d.Dir().string());
    MemorySink sink;
    const auto pConsole = OutFile::Memory();
    // The run is built by hand instead of through the fixture's Run, because the callback has to
    // be set before Analyze starts.
    RunState run(source, sink, *pConsole);
    int nCalls = 0;
    std::string sBaseThen;
    bool bDirectoryThen = false;
    std::size_t nCreatedThen = 0;
    // The values are copied out at the moment of the call, since the sink keeps filling afterwards
    // and would no longer show what existed then.
    run.onOutputDirectory = [&] {
        ++nCalls;
        sBaseThen = run.sBaseName;
        bDirectoryThen = sink.Directories().count("Base_1234567") == 1;
        nCreatedThen = sink.Created().size();
    };
    EXPECT_EQ(kv::Analyze(run), 0);
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ(sBaseThen, "Base_1234567");
    EXPECT_TRUE(bDirectoryThen);
    EXPECT_EQ(nCreatedThen, 0u);
    // Without this check, the count of zero above would also hold for a run that never created a
    // file.
    EXPECT_FALSE(sink.Created().empty());
}

// tree is the full text expected in the tree file, which may be only error lines. bAnalysed tells
// whether the run gets as far as "+ Start Analysing".
struct MissingCase
{
    std::vector<std::string> remove;
    const char* szDir;
    std::string tree;
    bool bAnalysed;
};

TEST(Driver, MissingExportFiles)
{
    const std::string warning =
        "!!!WARNING: routercfg.bin not found!\nMaybe wrong structure tree!!!\n\n";
    ASSERT_EQ(warning.size(), 68u);
    // A missing basestatus, getbase or nodestatus stops the run before the analysis, and a missing
    // routercfg is then just one more line. Missing alone, routercfg gives a warning and a flatter
    // tree. Without getbase there is no SN, hence "Base_".
    const MissingCase cases[] = {
        {{"basestatus.bin"}, "Base_7", "basestatus.bin not found!\n", false},
        {{"basestatus.bin", "routercfg.bin"},
         "Base_7",
         "basestatus.bin not found!\nroutercfg.bin not found!\n",
         false},
        {{"getbase.bin"}, "Base_", "getbase.bin not found!\n", false},
        {{"nodestatus.bin", "routercfg.bin"},
         "Base_7",
         "nodestatus.bin not found!\nroutercfg.bin not found!\n",
         false},
        {{"routercfg.bin"},
         "Base_7",
         warning + "Base       7;+\n;Radio Router      77;WARNING:RouterCFG missing, "
                   "Components not found!!!\n"
                   "\n;Radio Probe            8",
         true},
        {{"getnodes.bin"},
         "Base_7",
         "Base       7;+\n;Radio Router          77;+\n;;Radio Probe            8",
         true},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.tree);
        ExportDir d;
        d.Base(7, 0x0200);
        // Both nodes name the base as host, and only the configuration row puts 8 below router 77.
        // So the tree shows 8 one level deeper when routercfg.bin is there and directly under the
        // base when it is removed.
        d.Nodes({N(77, 1, 7, 0x0100), N(8, 2, 7, 0x0100)});
        d.RouterCfg({{77, 8}});
        // Removal comes last, after the calls that write the files.
        for (const std::string& f : c.remove)
            d.Remove(f);
        RunResult r = d.Run();
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(d.Tree(c.szDir), c.tree);
        for (const std::string& f : c.remove)
            EXPECT_NE(r.sConsole.find("+ Open " + f + " 0 \n"), std::string::npos);
        EXPECT_EQ(r.sConsole.find("+ Start Analysing\n") != std::string::npos, c.bAnalysed);
        // The images are taken from getnodes.bin, so a run that is analysed without that file
        // still writes none.
        bool bImages = c.bAnalysed && d.Exists("getnodes.bin");
        EXPECT_EQ(d.Exists(std::string(c.szDir) + "/" + c.szDir + "_00000008_ro.bin"), bImages);
        EXPECT_TRUE(r.sConsole.ends_with("+ Close files\n"));
        // The base version is known to the base report in every case.
        EXPECT_EQ(r.Run().byBaseVersion, d.Exists("basestatus.bin") ? 2 : 0);
    }
}

TEST(Driver, TableLimitsAndSkippedRecords)
{
    ExportDir d;
    d.Base(1, 0x0100);
    // The middle record has no SN and must not leave a gap: 11 lands at index 1 and index 2 stays
    // zero. Firmware 0x0302 has its major number in the high byte, 3.
    d.Nodes({N(10, 2, 1, 0x0100), N(UNDEF_ID, 2, 1, 0x0100), N(11, 2, 1, 0x0302)});
    std::vector<std::vector<DWORD>> cfg;
    // One row more than the table holds. Row 30, {9030, 130}, fills index 29, and row 31, {9031,
    // 131}, is dropped, which is why the search for 131 gives -1.
    for (DWORD i = 1; i <= 31; ++i)
        cfg.push_back({9000 + i, 100 + i});
    d.RouterCfg(cfg);
    // Trailing bytes of an incomplete record are ignored.
    d.Raw("nodestatus.bin", d.Read("nodestatus.bin") + std::string(47, '\x01'));
    const RunResult r = d.Run();

    EXPECT_EQ(r.Tables().dwCompCounter, 2u);
    EXPECT_EQ(r.Tables().nodes[1].dwSN, 11u);
    EXPECT_EQ(r.Tables().nodes[1].dwFirmwareMajor, 3u);
    EXPECT_EQ(r.Tables().nodes[2].dwSN, 0u);
    EXPECT_EQ(r.Tables().dwRouterCFGLevel[0][0], 9001u);
    EXPECT_EQ(r.Tables().dwRouterCFGLevel[29][0], 9030u);
    EXPECT_EQ(r.Tables().dwRouterCFGLevel[29][1], 130u);
    EXPECT_EQ(r.Tables().dwRouterCFGLevel[29][2], UNDEF_ID);
    EXPECT_EQ(SearchSNinRouterCFGLevel(r.Tables(), 131), -1);
}

TEST(Driver, ShortGetbaseGivesNoSerialNumber)
{
    // No whole getbase.bin record: no SN in the directory name, and only
    // nodes without a radio host count as top-level.
    ExportDir d;
    d.Base(1);
    // Ten bytes are too few for a record but enough to hold an SN. If they were used, the base
    // would be 0x05050505, the host of node 20, and that node would wrongly appear in the tree.
    d.Raw("getbase.bin", std::string(10, '\x05'));
    d.Nodes({N(20, 2, 0x05050505, 0x0100), N(21, 2, UNDEF_ID, 0x0100)});
    RunResult r = d.Run();
    EXPECT_EQ(d.Tree("Base_"), "Base, Serial Number not found!;+\n;Radio Probe           21");
    // Node 20 is counted in the table but finds no place in the tree, hence one placed against two
    // known.
    EXPECT_NE(r.sConsole.find("Nodes are missing mg_dwAllComp 1; dwCompCounter 2\n"),
              std::string::npos);
}

TEST(Driver, TreeFileThatCannotBeCreatedEndsTheRun)
{
    ExportDir d;
    d.Base(3);
    d.Nodes({N(8, 2, 3, 0x0100)});
    // A directory where the tree file should be.
    std::filesystem::create_directories(d.Dir() / "Base_3" / "Base_3_analyzekelvoraTree.csv");
    RunResult r = d.Run();
    // A file that cannot be written: the run says it failed.
    EXPECT_EQ(r.rc, 1);
    const std::vector<OutputFailure> failures = r.pParts->sink.Failures();
    ASSERT_EQ(failures.size(), 1u);
    // Only the end is compared, because the path starts with the fixture's own directory.
    EXPECT_TRUE(failures[0].sPath.ends_with("Base_3/Base_3_analyzekelvoraTree.csv"));
#ifdef _WIN32
    EXPECT_FALSE(failures[0].sReason.empty()); // the system's own words
#else
    EXPECT_EQ(failures[0].sReason, "Is a directory");
#endif
    // The two lines are matched as one string, which proves that nothing is printed between the
    // failed open and the closing.
    EXPECT_NE(r.sConsole.find("+ Open Base_3/Base_3_analyzekelvoraTree.csv 0 \n+ Close files\n"),
              std::string::npos);
    EXPECT_FALSE(d.Exists("Base_3/Base_3_00000008_ro.bin"));
    EXPECT_EQ(r.sConsole.find("+ Create BaseFile"), std::string::npos);
}

// Malformed exports: every run ends, writes its tree and closes its files.
TEST(Driver, MalformedExportsEnd)
{
    // The seed is fixed and the standard defines the generator's sequence, so a failing variant
    // can be repeated.
    std::mt19937 rng(12345);
    auto garbage = [&rng](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        return s;
    };
    for (int variant = 0; variant < 6; ++variant) {
        SCOPED_TRACE(variant);
        ExportDir d;
        d.Base(1, 0x0200);
        switch (variant) {
        case 0: // every shared file empty
            for (const char* f :
                 {"basestatus.bin", "getbase.bin", "nodestatus.bin", "routercfg.bin",
                  "getnodes.bin", "physslotinfo.bin", "slotmapping.bin", "logslotinfo.bin"})
                d.Raw(f, "");
            break;
        case 1: // garbage everywhere, routers with garbage images on a version-2 base
        {
            std::string status = garbage(48 * 200 + 13);
            std::string get = garbage(1544 * 40 + 100);
            // The first 40 status records are made to agree with the 40 image records in their
            // first four bytes and in byte 4. The other 160, and the 13 bytes after them, stay
            // random. The configuration below has 40 rows, more than the table's 30.
            for (int i = 0; i < 40; ++i) {
                get[1544 * i + 4] = 1;
                std::memcpy(&status[48 * i], &get[1544 * i], 4);
                status[48 * i + 4] = 1;
                status[48 * i + 9] = 2;
            }
            d.Raw("nodestatus.bin", status);
            d.Raw("getnodes.bin", get);
            d.Raw("routercfg.bin", garbage(24 * 40));
            break;
        }
        case 2: // the same SN many times, hosted by itself and by the base
        {
            std::vector<Node> nodes;
            // The types run through 1 to 6 again and again, while odd entries are hosted by SN 9,
            // their own number, and even ones by the base.
            for (int i = 0; i < 20; ++i)
                nodes.push_back(N(9, static_cast<BYTE>(1 + i % 6), i % 2 ? 9 : 1, 0x0200,
                                  RoutingImage({{9, 1}, {9, 1}})));
            d.Nodes(nodes);
            d.RouterCfg({{9, 9, 9, 9, 9, 9}});
            break;
        }
        case 3: // a ring of routing tables and converters hosting each other
        {
            std::vector<Node> nodes;
            // SNs 100 to 134, each hosted by the next, and 134 by 100 again. No node names the
            // base as host, so the ring has no entry point from above. Each image lists both
            // neighbours: for 100 these are 101 and 134.
            for (DWORD i = 0; i < 35; ++i)
                nodes.push_back(
                    N(100 + i, i % 3 == 2 ? 4 : 1, 100 + (i + 1) % 35, 0x0200,
                      RoutingImage({{100 + (i + 1) % 35, 1}, {100 + (i + 34) % 35, 1}})));
            d.Nodes(nodes);
            break;
        }
        case 4: // firmware-1 routers whose configuration rows list each other
        {
            std::vector<Node> nodes;
            std::vector<std::vector<DWORD>> cfg;
            // Hosts form a chain from the base, but the rows loop back: the first is 100, 101,
            // 129, 107, 100, 113, so it also lists itself. Thirty rows fill the table exactly.
            for (DWORD i = 0; i < 30; ++i) {
                nodes.push_back(N(100 + i, 1, i == 0 ? 1 : 100 + i - 1, 0x0100));
                cfg.push_back({100 + i, 100 + (i + 1) % 30, 100 + (i + 29) % 30, 100 + (i + 7) % 30,
                               100 + i, 100 + (i + 13) % 30});
            }
            d.Nodes(nodes);
            d.RouterCfg(cfg);
            break;
        }
        case 5: // SN 0 and empty rows: no phantom entries for unused rows
            d.GetBase(0);
            // Zero is a valid SN here, unlike UNDEF_ID, yet it is also what unused node entries
            // contain, so the two must not be confused.
            d.Nodes({N(0, 1, 0, 0x0100), N(5, 4, 0, 0x0100)});
            d.RouterCfg({{0, 0, 0}});
            break;
        }
        RunResult r = d.Run();
        // Bad input is no failed output, so the result stays 0.
        EXPECT_EQ(r.rc, 0);
        EXPECT_TRUE(r.sConsole.ends_with("+ Close files\n"));
        // Only this variant has a tree that is spelled out; for the others it is enough that the
        // run ends in order.
        if (variant == 5) {
            EXPECT_EQ(
                d.Tree("Base_0"),
                "Base       0;+\n;Radio Router           0;+;+;+\n;Converter                5");
        }
    }
}
