// Output that cannot be written: whole runs into a memory sink that fails on
// demand (a write past N bytes of one file, past N bytes of all files, the
// open or the close of the k-th file, the output directory). A failed file
// is named on the error list and gone; every other file, and the console,
// is what a clean run writes; the run says it failed.
#include "analyzer_fixture.h"

#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>

using namespace kvtest;

namespace {

constexpr DWORD kSN = 4711;
const std::string kDir = "Base_4711";

// A run into memory, with the lines for standard error.
struct SinkRun
{
    int rc = -1;
    int status = -1;
    std::string sConsole;
    std::string sErrors;
    std::map<std::string, std::string> files;
    std::vector<std::string> created;
    std::map<std::string, std::vector<std::size_t>> writeSizes;

    // The paths named on the error list, checking the form of each line.
    std::set<std::string> Named() const
    {
        std::set<std::string> named;
        std::istringstream in(sErrors);
        std::string line;
        while (std::getline(in, line)) {
            const std::string head = "Error: cannot write ";
            const std::size_t colon = line.rfind(": ");
            EXPECT_TRUE(line.starts_with(head) && colon > head.size()) << line;
            if (line.starts_with(head) && colon > head.size())
                named.insert(line.substr(head.size(), colon - head.size()));
        }
        EXPECT_TRUE(sErrors.empty() || sErrors.ends_with('\n'));
        return named;
    }
};

SinkRun RunInto(const ExportDir& d, const std::function<void(MemorySink&)>& inject = {})
{
    const DirectorySource source(d.Dir().string());
    MemorySink sink;
    if (inject)
        inject(sink);
    auto pConsole = OutFile::Memory();
    auto pErrors = OutFile::Memory();
    SinkRun r;
    r.rc = kv::Analyze(source, sink, *pConsole);
    r.status = kv::ReportOutputFailures(sink, *pConsole, *pErrors);
    r.sConsole = pConsole->Text();
    r.sErrors = pErrors->Text();
    r.files = sink.Files();
    r.created = sink.Created();
    r.writeSizes = sink.WriteSizes();
    return r;
}

// Every node type once, the reports of every log and table, and an event
// log long enough for its report to pass the writer's buffer several times.
void WriteExport(const ExportDir& d)
{
    d.Base(kSN);
    d.Nodes({N(100, 1, kSN, 0x0200, RoutingImage({{200, 1}, {201, 2}})), N(200, 2, 100, 0x0200),
             N(201, 2, 100, 0x0200), N(300, 3, kSN, 0x0200), N(400, 4, kSN, 0x0200),
             N(500, 5, kSN, 0x0200), N(600, 6, kSN, 0x0200)});
    d.Raw("physslotinfo.bin", std::string(PHYSICALSLOTINFO::SIZE * 2, '\0'));
    d.Raw("logslotinfo.bin", std::string(1024, '\0'));
    d.Raw("slotmapping.bin", std::string(64, '\0'));
    for (const char* szName :
         {"alarmgroups", "alarmlogrec", "alarmrcps", "alarmroute", "alarmsrcrec", "currentalerts",
          "systemlogrec", "tourlogrec", "zones", "gsmstatlogrec", "errorlogrec", "radiologrec"})
        d.Raw(std::string(szName) + ".bin", std::string(2048, '\0'));
    std::mt19937 rng(15);
    std::string events(16 * 12000, '\0');
    for (char& c : events)
        c = static_cast<char>(rng() & 0x0F);
    d.Raw("eventlogrec.bin", events);
}

// The close line of a component report, by the end of its file name.
const std::pair<const char*, const char*> kCloseNames[] = {
    {"_Radio_Router.csv", "pRadRoutFile"},   {"_Radio_Probe.csv", "pRadProbFile"},
    {"_Ethernet_Probe.csv", "pEthProbFile"}, {"_Converter.csv", "pConvFile"},
    {"_Extender.csv", "pExtendFile"},        {"_Drivercab_Unit.csv", "pDrivcabUniFile"}};

// The console of the clean run, but with the close result -1 for every
// component report among the failed files: the one console line that
// reports how writing a file ended.
std::string ExpectedConsole(std::string sConsole, const std::set<std::string>& failed)
{
    for (const std::string& path : failed)
        for (const auto& [szTail, szClose] : kCloseNames)
            if (path.ends_with(szTail)) {
                const std::string from = std::string("close ") + szClose + " 0\n";
                const std::size_t at = sConsole.find(from);
                EXPECT_NE(at, std::string::npos) << from;
                if (at != std::string::npos)
                    sConsole.replace(at, from.size(), std::string("close ") + szClose + " -1\n");
            }
    return sConsole;
}

// Checks a run whose failed files are `failed`: exactly those are named and
// gone, every other file of the clean run is there byte for byte, nothing
// else is, and the result is 1 (0 when nothing failed).
void ExpectFailedFiles(const SinkRun& clean, const SinkRun& r, const std::set<std::string>& failed)
{
    EXPECT_EQ(r.Named(), failed);
    const int want = failed.empty() ? 0 : 1;
    EXPECT_EQ(r.rc, want);
    EXPECT_EQ(r.status, want);
    for (const auto& [path, text] : clean.files) {
        if (failed.count(path) != 0) {
            EXPECT_EQ(r.files.count(path), 0u) << path << " is left behind";
            continue;
        }
        const auto it = r.files.find(path);
        if (it == r.files.end())
            ADD_FAILURE() << path << " is missing";
        else
            EXPECT_TRUE(it->second == text) << path << " differs";
    }
    for (const auto& [path, text] : r.files)
        EXPECT_EQ(clean.files.count(path), 1u) << path << " was not written by a clean run";
}

class OutputFailures : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        WriteExport(m_dir);
        m_clean = RunInto(m_dir);
        ASSERT_EQ(m_clean.rc, 0);
        ASSERT_EQ(m_clean.status, 0);
        ASSERT_EQ(m_clean.sErrors, "");
        // The fixture reaches every kind of output, and its event log's
        // report passes the buffer more than once.
        ASSERT_EQ(m_clean.files.size(), m_clean.created.size());
        ASSERT_GE(m_clean.files.size(), 14u + 1 + 1 + 6 + 14);
        ASSERT_GT(m_clean.writeSizes.at(Path("eventlogrec.csv")).size(), 2u);
    }
    static std::string Path(const std::string& tail) { return kDir + "/" + kDir + "_" + tail; }

    ExportDir m_dir;
    SinkRun m_clean;
};

// A file that stops taking bytes (a file size limit), for every file and at
// every place where a block is handed on: the first byte of a block, the
// one after it, the last of the block, and, without failure, the whole file.
TEST_F(OutputFailures, EveryFileFailingAtEveryBlockOfItsWrites)
{
    std::size_t nRuns = 0;
    for (std::size_t k = 0; k < m_clean.created.size(); ++k) {
        const std::string& path = m_clean.created[k];
        const std::size_t cbFile = m_clean.files.at(path).size();
        std::set<std::uint64_t> positions = {cbFile};
        std::uint64_t at = 0;
        for (const std::size_t cb : m_clean.writeSizes[path]) {
            positions.insert({at, at + 1, at + cb - 1});
            at += cb;
        }
        ASSERT_EQ(at, cbFile) << path;
        for (const std::uint64_t n : positions) {
            if (n > cbFile)
                continue;
            SCOPED_TRACE(path + " after " + std::to_string(n) + " of " + std::to_string(cbFile));
            const SinkRun r = RunInto(m_dir, [&](MemorySink& s) { s.FailWritesOf(k, n); });
            const std::set<std::string> failed =
                n < cbFile ? std::set<std::string>{path} : std::set<std::string>{};
            ExpectFailedFiles(m_clean, r, failed);
            EXPECT_TRUE(r.sConsole == ExpectedConsole(m_clean.sConsole, failed));
            if (n < cbFile) {
                EXPECT_EQ(r.sErrors, "Error: cannot write " + path + ": File too large\n");
            }
            ++nRuns;
        }
    }
    EXPECT_GT(nRuns, 3 * m_clean.created.size());
}

// A disk that fills up: every write past N bytes of all files fails. The
// reports are written on a thread of their own, so which files meet the
// limit may vary; whatever failed is named and gone, the rest is whole.
TEST_F(OutputFailures, DiskFullAfterAnyNumberOfBytes)
{
    std::uint64_t cbTotal = 0;
    for (const auto& [path, text] : m_clean.files)
        cbTotal += text.size();
    std::vector<std::uint64_t> limits = {0, 1, cbTotal - 1, cbTotal};
    for (std::uint64_t n = 977; n < cbTotal; n += cbTotal / 37)
        limits.push_back(n);
    for (const std::uint64_t n : limits) {
        SCOPED_TRACE("disk full after " + std::to_string(n) + " of " + std::to_string(cbTotal));
        const SinkRun r = RunInto(m_dir, [&](MemorySink& s) { s.FailWritesAfter(n); });
        const std::set<std::string> named = r.Named();
        EXPECT_EQ(named.empty(), n >= cbTotal);
        ExpectFailedFiles(m_clean, r, named);
        EXPECT_TRUE(r.sConsole == ExpectedConsole(m_clean.sConsole, named));
        std::uint64_t cbLeft = 0;
        for (const auto& [path, text] : r.files)
            cbLeft += text.size();
        EXPECT_LE(cbLeft, n);
        for (const std::string& path : named) {
            EXPECT_GT(m_clean.files.at(path).size(), 0u) << path << ": an empty file cannot fail";
            EXPECT_NE(r.sErrors.find(path + ": No space left on device\n"), std::string::npos);
        }
    }
}

// The close of each file fails (the system loses its last bytes), or the
// file, written and closed whole, cannot be put in place under its name.
TEST_F(OutputFailures, EveryFileFailingOnCloseOrRename)
{
    struct Case
    {
        const char* szWhat;
        void (MemorySink::*fnFail)(std::size_t);
        const char* szReason;
    };
    const Case cases[] = {{"close", &MemorySink::FailCloseOf, "Input/output error"},
                          {"rename", &MemorySink::FailRenameOf, "Permission denied"}};
    for (const Case& c : cases)
        for (std::size_t k = 0; k < m_clean.created.size(); ++k) {
            const std::string& path = m_clean.created[k];
            SCOPED_TRACE(std::string(c.szWhat) + " of " + path);
            const SinkRun r = RunInto(m_dir, [&](MemorySink& s) { (s.*c.fnFail)(k); });
            ExpectFailedFiles(m_clean, r, {path});
            EXPECT_TRUE(r.sConsole == ExpectedConsole(m_clean.sConsole, {path}));
            EXPECT_EQ(r.sErrors, "Error: cannot write " + path + ": " + c.szReason + "\n");
        }
}

// A file that cannot be created: named, its console line (where it has
// one) ends in 0, and the rest is written as before. Without the tree file
// the run ends at once, as it always has; what it wrote until then is whole.
TEST_F(OutputFailures, EveryFileFailingToOpen)
{
    const std::string tree = Path("analyzekelvoraTree.csv");
    for (std::size_t k = 0; k < m_clean.created.size(); ++k) {
        const std::string& path = m_clean.created[k];
        SCOPED_TRACE(path);
        const SinkRun r = RunInto(m_dir, [&](MemorySink& s) { s.FailOpenOf(k); });
        EXPECT_EQ(r.Named(), std::set<std::string>{path});
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.files.count(path), 0u);
        for (const auto& [p, text] : r.files)
            EXPECT_TRUE(m_clean.files.at(p) == text) << p;
        if (path != tree && path.find("_ro.bin") == std::string::npos &&
            path.find("_rw.bin") == std::string::npos) {
            EXPECT_NE(r.sConsole.find("Open " + path + " 0 \n"), std::string::npos);
        }
        if (path != tree) {
            EXPECT_EQ(r.files.size() + 1, m_clean.files.size());
        }
    }
}

// The output directory cannot be made: one line names it, and stands for
// every file the run then fails to create in it (each is still a failure
// of the sink); nothing is written.
TEST_F(OutputFailures, OutputDirectoryThatCannotBeMade)
{
    const SinkRun r = RunInto(m_dir, [](MemorySink& s) { s.FailDirectories(); });
    EXPECT_EQ(r.sErrors, "Error: cannot write " + kDir + ": Permission denied\n");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(r.created.size(), 14u + 1);
    EXPECT_TRUE(
        r.sConsole.ends_with("+ Open " + Path("analyzekelvoraTree.csv") + " 0 \n+ Close files\n"));
}

} // namespace

// Missing and damaged export files are no failure of the output: the run
// still says it succeeded and names nothing.
TEST(OutputFailureFree, MissingAndDamagedExportsAreNoFailure)
{
    ExportDir d;
    d.Raw("getbase.bin", "short");
    d.Raw("eventlogrec.bin", std::string(37, '\x7F'));
    const SinkRun r = RunInto(d);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.sErrors, "");
    EXPECT_FALSE(r.files.empty());
}

// Standard output that cannot be written is named as well.
TEST(OutputFailureFree, ConsoleThatCannotBeWritten)
{
    struct Refusing final : OutTarget
    {
        bool Write(const char*, std::size_t) override { return false; }
        bool Close() override { return true; }
        std::string Reason() const override { return "Broken pipe"; }
    };
    MemorySink sink;
    auto pConsole = OutFile::To(std::make_unique<Refusing>());
    auto pErrors = OutFile::Memory();
    pConsole->Str("+ Close files\n");
    EXPECT_EQ(kv::ReportOutputFailures(sink, *pConsole, *pErrors), 1);
    EXPECT_EQ(pErrors->Text(), "Error: cannot write standard output: Broken pipe\n");
}

// The lines for the failures a sink recorded: a directory that could not be
// made stands for the files that were to go into it, and for nothing else.
TEST(OutputFailureFree, ADirectoryNamesItsFilesFailures)
{
    struct Recorded final : OutputSink
    {
        explicit Recorded(const std::vector<OutputFailure>& failures)
        {
            for (const OutputFailure& f : failures)
                m_failures.Add(f);
        }
        bool MakeDirectory(const std::string&) override { return false; }
        std::unique_ptr<OutFile> Create(const std::string&) override { return nullptr; }
    };
    using S = OutputStep;
    const std::string kNoDir = "No such file or directory";
    struct Case
    {
        const char* szWhat;
        std::vector<OutputFailure> failures;
        std::string sLines;
    };
    const Case cases[] = {
        {"a directory and the files to go into it",
         {{S::MakeDirectory, "out/B", "Permission denied"},
          {S::Open, "out/B/B_a.csv", kNoDir},
          {S::Open, "out/B/B_b.csv", kNoDir}},
         "Error: cannot write out/B: Permission denied\n"},
        {"files beside it, and in a directory whose name begins the same",
         {{S::MakeDirectory, "out/B", "Not a directory"},
          {S::Open, "out/B/B_a.csv", "Not a directory"},
          {S::Open, "out/B.csv", "Is a directory"},
          {S::Write, "out/Bx/y", "File too large"}},
         "Error: cannot write out/B: Not a directory\n"
         "Error: cannot write out/B.csv: Is a directory\n"
         "Error: cannot write out/Bx/y: File too large\n"},
        {"two directories",
         {{S::MakeDirectory, "a", "Permission denied"},
          {S::MakeDirectory, "b", "Read-only file system"},
          {S::Open, "b/x", kNoDir},
          {S::Open, "a/x", kNoDir}},
         "Error: cannot write a: Permission denied\nError: cannot write b: Read-only file "
         "system\n"},
        {"files alone, the first reason of each",
         {{S::Write, "B/a", "No space left on device"},
          {S::Close, "B/a", "Input/output error"},
          {S::Rename, "B/b", "Permission denied"}},
         "Error: cannot write B/a: No space left on device\n"
         "Error: cannot write B/b: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        const Recorded sink(c.failures);
        auto pConsole = OutFile::Memory();
        auto pErrors = OutFile::Memory();
        EXPECT_EQ(kv::ReportOutputFailures(sink, *pConsole, *pErrors), 1);
        EXPECT_EQ(pErrors->Text(), c.sLines);
    }
}
