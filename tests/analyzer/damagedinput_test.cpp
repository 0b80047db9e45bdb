// Damaged input, one damage per row, on a small whole export: the warnings
// the run gives (exactly, in their order), and what the overview makes of
// them: the damaged files in its header and the nodes it calls critical.
#include "analyzer_fixture.h"
#include "daslogtypes.h"
#include "exportfiles.h"
#include "health.h"
#include "overviewbuild.h"

#include <functional>

using namespace kvtest;
using namespace kv::overview;

namespace {

// The three SNs form one chain of hosts: the router names BASE as its host and the probe names
// ROUTER. PROBE is the last node record, so a cut at the end of getnodes.bin hits its images.
constexpr DWORD BASE = 1000001;
constexpr DWORD ROUTER = 1000010;
constexpr DWORD PROBE = 1000011;

// A probe's image with the measurement settings its report reads.
ConfImage ProbeImage()
{
    // Value and length only need to be readable; the row below that builds the probe with an empty
    // image shows what happens when ID 0x600C is not stored.
    return MakeImage({{0x600C, std::vector<BYTE>(48, 1)}});
}

// Every export file there, the logs empty but for three event records.
void WholeExport(const ExportDir& d)
{
    // This loop has to come first: it creates the files empty, and the calls after it replace
    // those that need records. Run last, it would wipe them again.
    for (const EXPORTFILEINFO& info : g_ExportFiles)
        d.Raw(std::string(info.szName) + ".bin", "");
    // Base also writes a getbase.bin, which is replaced below by one whose image holds ID 0x6011.
    d.Base(BASE, 0x0203);
    DASBASEGET base; // with the radio settings the base report reads
    base.dwBaseSN = BASE;
    base.byConf = MakeImage({{0x6011, std::vector<BYTE>(3, 2)}});
    d.Raw("getbase.bin", ExportDir::Bytes(base));
    d.Nodes({N(ROUTER, 1, BASE, 0x0201, RoutingImage({{PROBE, 1}})),
             N(PROBE, 2, ROUTER, 0x0105, ProbeImage())});
    std::string events;
    // Three records of 16 bytes make 48 bytes. The rows below rely on that size: one byte less
    // leaves 47 = 2 * 16 + 15, and 20 bytes less leave 28 = 16 + 12.
    for (DWORD k = 0; k < 3; ++k) {
        DASLOGENTRY e;
        e.m_ulDate = 1000 + k;
        events += ExportDir::Bytes(e);
    }
    d.Raw("eventlogrec.bin", events);
}

// Shortens a file already in the export by cb bytes at its end. A file of cb bytes or fewer
// becomes empty instead of letting the unsigned subtraction wrap.
void Cut(const ExportDir& d, const std::string& file, std::size_t cb)
{
    const std::string s = d.Read(file);
    d.Raw(file, s.substr(0, s.size() > cb ? s.size() - cb : 0));
}

struct Case
{
    const char* szName;
    // Runs after WholeExport and before the run, so it can cut or replace what is already there.
    std::function<void(const ExportDir&)> damage;
    std::vector<std::string> warnings; // every line, in order
    std::vector<std::string> damaged;  // files in the overview's header
    std::vector<DWORD> critical;       // nodes critical for an ID not read
};

} // namespace

TEST(DamagedInput, EachDamageIsNamedOnceAndMarkedInTheOverview)
{
    const std::string kImage = std::to_string(PROBE);
    // The byte counts in the texts follow from the record sizes. Two node records are 96 bytes, so
    // one byte less is 95 = 48 + 47 and the 47 are dropped; the single base record cut to 507
    // leaves no whole record, so all 507 go. Three bytes of getnodes.bin are too few for the
    // four-byte SN, which is why that text names no SN. A missing file warns but is not listed as
    // damaged.
    const Case cases[] = {
        {"whole", [](const ExportDir&) {}, {}, {}, {}},
        {"base status one byte short",
         [](const ExportDir& d) { Cut(d, "basestatus.bin", 1); },
         {"Warning: basestatus.bin: 507 bytes is not a whole number of 508-byte records; the "
          "last 507 bytes were ignored: the base version is unknown (taken as 0)\n"},
         {"basestatus.bin"},
         {}},
        {"node table one byte short",
         [](const ExportDir& d) { Cut(d, "nodestatus.bin", 1); },
         {"Warning: nodestatus.bin: 95 bytes is not a whole number of 48-byte records; the last "
          "47 bytes were ignored\n"},
         {"nodestatus.bin"},
         {}},
        {"last node's images one byte short",
         [](const ExportDir& d) { Cut(d, "getnodes.bin", 1); },
         {"Warning: getnodes.bin: ends inside the images of node 2 of 2 (SN 1000011); its last "
          "1543 bytes were ignored and that node's images were not written\n"},
         {"getnodes.bin"},
         {}},
        {"images cut before the SN",
         [](const ExportDir& d) { d.Raw("getnodes.bin", d.Read("getnodes.bin").substr(0, 3)); },
         {"Warning: getnodes.bin: ends inside the images of node 1 of 1; its last 3 bytes were "
          "ignored and that node's images were not written\n"},
         {"getnodes.bin"},
         {}},
        {"event log one byte short",
         [](const ExportDir& d) { Cut(d, "eventlogrec.bin", 1); },
         {"Warning: eventlogrec.bin: 47 bytes is not a whole number of 16-byte records; the last "
          "15 bytes were ignored\n"},
         {"eventlogrec.bin"},
         {}},
        {"base cut to nothing",
         [](const ExportDir& d) { d.Raw("getbase.bin", ""); },
         {"Warning: getbase.bin: holds no record: the base SN is unknown (the output directory is "
          "Base_)\n"},
         {"getbase.bin"},
         {}},
        {"a log missing",
         [](const ExportDir& d) { d.Remove("zones.bin"); },
         {"Warning: zones.bin: missing or unreadable: no zones report\n"},
         {},
         {}},
        {"probe image without its settings",
         [](const ExportDir& d) {
             // Nodes rewrites the node files with whole records, so no file is damaged. The fault
             // lies in one node's image: the warning names the node, the header list stays empty
             // and the probe turns critical.
             d.Nodes({N(ROUTER, 1, BASE, 0x0201, RoutingImage({{PROBE, 1}})),
                      N(PROBE, 2, ROUTER, 0x0105, MakeImage({}))});
         },
         {"Warning: node 1000011: configuration block, ID EEPMEASSETID (0x600C): not stored in "
          "the block (HRESULT 0x8000000A)\n"},
         {},
         {PROBE}},
        {"two damages, in the export's order",
         [](const ExportDir& d) {
             // The cuts are made in the opposite order to the expected lines, which shows that the
             // order of the warnings does not come from the order of the damage.
             Cut(d, "eventlogrec.bin", 20);
             Cut(d, "basestatus.bin", 8);
         },
         {"Warning: basestatus.bin: 500 bytes is not a whole number of 508-byte records; the "
          "last 500 bytes were ignored: the base version is unknown (taken as 0)\n",
          "Warning: eventlogrec.bin: 28 bytes is not a whole number of 16-byte records; the last "
          "12 bytes were ignored\n"},
         {"basestatus.bin", "eventlogrec.bin"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        // A new directory for each row keeps one row's damage out of the next.
        ExportDir d;
        WholeExport(d);
        c.damage(d);
        const RunResult r = d.Run();
        EXPECT_EQ(r.rc, 0); // damaged input is no failure of the run
        // Comparing whole lists also catches a warning that is repeated, misplaced or unexpected.
        EXPECT_EQ(r.Run().Warnings().Lines(), c.warnings);

        const OverviewModel m = BuildOverviewModel(r.Run());
        std::vector<std::string> damaged;
        // The file must come with a text saying what was lost, not just a name.
        for (const auto& [sFile, sLost] : m.damagedFiles) {
            damaged.push_back(sFile);
            EXPECT_FALSE(sLost.empty()) << sFile;
        }
        EXPECT_EQ(damaged, c.damaged);
        std::vector<DWORD> critical;
        for (const OverviewNode& n : m.nodes) {
            // A node without image problems is left out whatever its health, so the list holds
            // just the nodes with an ID that could not be read, and each of these must be rated
            // Critical.
            if (n.imageProblems.empty())
                continue;
            critical.push_back(n.dwSN);
            EXPECT_EQ(AssessHealth(n).worst, Severity::Critical);
        }
        EXPECT_EQ(critical, c.critical);
    }
}

// Warnings found on several threads come out in one order, and each once.
TEST(DamagedInput, WarningsAreKeptOncePerFileAndCause)
{
    InputWarnings w;
    // The warnings are added out of order on purpose: the one with 5 comes before the one with 2,
    // yet a.bin is expected first.
    w.AddFile(FileWarning{5, "b.bin", "fragment", "b.bin: cut", "x"});
    w.AddFile(FileWarning{2, "a.bin", "missing", "a.bin: missing", "missing"});
    // Same number, file and cause as the first warning but another text: it is dropped, and the
    // text added first stays.
    w.AddFile(FileWarning{5, "b.bin", "fragment", "b.bin: cut again", "x"});
    ImageWarning img;
    img.dwSN = 7;
    img.wId = 0x600C;
    img.sIdName = "EEPMEASSETID";
    img.sReason = "its data fail their CRC";
    img.hr = STG_E_CRCERROR;
    w.AddImage(img);
    // The repeated image warning is dropped too, leaving two file lines and one image line, with
    // the image line last.
    w.AddImage(img);
    EXPECT_EQ(w.Count(), 3u);
    EXPECT_EQ(w.Lines(), (std::vector<std::string>{
                             "Warning: a.bin: missing\n", "Warning: b.bin: cut\n",
                             "Warning: node 7: configuration block, ID EEPMEASSETID "
                             "(0x600C): its data fail their CRC (HRESULT 0x80030017)\n"}));
}
