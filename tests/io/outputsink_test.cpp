// Export sources and output sinks: what they deliver, and that every failure
// of the output reaches the caller with its path and reason.
#include "exportsource.h"
#include "outputsink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const std::string& name)
{
    const fs::path d =
        fs::temp_directory_path() / ("kv_sink_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string Text(const ExportFile& f)
{
    std::string s(static_cast<std::size_t>(f.Size()), '\0');
    EXPECT_TRUE(f.ReadAt(0, s.data(), s.size()));
    return s;
}

TEST(ExportSources, DirectoryAndMemoryGiveTheSameFiles)
{
    const fs::path d = FreshDir("src");
    std::ofstream(d / "zones.bin", std::ios::binary) << "abcdefgh";
    fs::create_directory(d / "nodestatus.bin"); // a directory is no export file

    const DirectorySource dir(d.string());
    MemorySource mem;
    const std::string sBytes = "abcdefgh";
    mem.AddView("zones.bin", reinterpret_cast<const BYTE*>(sBytes.data()), sBytes.size());
    mem.Add("empty.bin", {});

    for (const ExportSource* pSource :
         {static_cast<const ExportSource*>(&dir), static_cast<const ExportSource*>(&mem)}) {
        auto pZones = pSource->Open("zones.bin");
        ASSERT_TRUE(pZones);
        EXPECT_EQ(Text(*pZones), "abcdefgh");
        EXPECT_EQ(pZones->Count(3), 2u);
        EXPECT_FALSE(pSource->Open("nodestatus.bin"));
        EXPECT_FALSE(pSource->Open("missing.bin"));
    }
    auto pEmpty = mem.Open("empty.bin");
    ASSERT_TRUE(pEmpty);
    EXPECT_EQ(pEmpty->Size(), 0u);
    EXPECT_EQ(pEmpty->Count(4), 0u);
    mem.Remove("zones.bin");
    EXPECT_FALSE(mem.Open("zones.bin"));
}

TEST(OutputSinks, MemorySinkKeepsFilesAndFailsOnDemand)
{
    struct Case
    {
        const char* szWhat;
        void (*fnSetUp)(MemorySink&);
        std::vector<OutputStep> steps; // failures expected, in order
        const char* szA;               // what ends up in Dir/a; null: no such file
    };
    const Case cases[] = {
        {"no fault", [](MemorySink&) {}, {}, "0123456789more"},
        {"directory",
         [](MemorySink& s) { s.FailDirectories(); },
         {OutputStep::MakeDirectory, OutputStep::Open, OutputStep::Open},
         nullptr},
        {"second open",
         [](MemorySink& s) { s.FailOpenOf(1); },
         {OutputStep::Open},
         "0123456789more"},
        {"first close",
         [](MemorySink& s) { s.FailCloseOf(0); },
         {OutputStep::Close},
         nullptr}, // removed: its last bytes may be lost
        {"full after 4 bytes",
         [](MemorySink& s) { s.FailWritesAfter(4); },
         {OutputStep::Write},
         nullptr}, // removed: writing it failed
        {"first rename",
         [](MemorySink& s) { s.FailRenameOf(0); },
         {OutputStep::Rename},
         nullptr}, // never put in place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        MemorySink sink;
        c.fnSetUp(sink);
        sink.MakeDirectory("Dir");
        if (auto pA = sink.Create("Dir/a")) {
            pA->Str("0123456789");
            pA->Flush();
            pA->Str("more"); // dropped after a failed write
        }
        if (auto pB = sink.Create("Dir/b"))
            pB->Str("");
        const std::vector<OutputFailure> failures = sink.Failures();
        ASSERT_EQ(failures.size(), c.steps.size());
        for (std::size_t i = 0; i < failures.size(); ++i) {
            EXPECT_EQ(failures[i].step, c.steps[i]);
            EXPECT_FALSE(failures[i].sReason.empty());
            EXPECT_EQ(failures[i].sPath.substr(0, 3), "Dir");
        }
        const auto files = sink.Files();
        if (c.szA != nullptr)
            EXPECT_EQ(files.count("Dir/a") ? files.at("Dir/a") : std::string("<absent>"), c.szA);
        else
            EXPECT_EQ(files.count("Dir/a"), 0u);
    }
    // A file is there only once closed whole; until then an older file of
    // its path stays as it was.
    {
        MemorySink sink;
        sink.MakeDirectory("Dir");
        sink.Create("Dir/a")->Str("old");
        auto pA = sink.Create("Dir/a");
        auto pB = sink.Create("Dir/b");
        pA->Str("new");
        pA->Flush();
        pB->Str("b");
        pB->Flush();
        EXPECT_EQ(sink.Files(), (std::map<std::string, std::string>{{"Dir/a", "old"}}));
        EXPECT_TRUE(pA->Close());
        pB.reset();
        EXPECT_EQ(sink.Files(),
                  (std::map<std::string, std::string>{{"Dir/a", "new"}, {"Dir/b", "b"}}));
    }
    // A file outside any directory made is not there to open.
    MemorySink sink;
    EXPECT_FALSE(sink.Create("Nowhere/x"));
    ASSERT_EQ(sink.Failures().size(), 1u);
    EXPECT_EQ(sink.Failures()[0].sPath, "Nowhere/x");
}

TEST(OutputSinks, DirectorySinkReportsTheSystemsReasons)
{
    const fs::path d = FreshDir("dir");
    DirectorySink sink(d.string());
    EXPECT_TRUE(sink.MakeDirectory("Base_1"));
    EXPECT_TRUE(sink.MakeDirectory("Base_1")); // an existing directory is fine
    {
        auto pFile = sink.Create("Base_1/Base_1.csv");
        ASSERT_TRUE(pFile);
        pFile->Str("text");
    }
    {
        // Closed before the directory is removed (Windows keeps open files).
        std::ifstream in(d / "Base_1" / "Base_1.csv");
        std::string s;
        std::getline(in, s);
        EXPECT_EQ(s, "text");
    }
    EXPECT_TRUE(sink.Failures().empty());

    std::ofstream(d / "plain") << "x";
    EXPECT_FALSE(sink.MakeDirectory("plain")); // a file of that name
    EXPECT_FALSE(sink.Create("Missing/x.csv"));
    const std::vector<OutputFailure> failures = sink.Failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].step, OutputStep::MakeDirectory);
    // Paths are joined with '/' on every system, as the console shows them.
    EXPECT_EQ(failures[0].sPath, d.string() + "/plain");
    EXPECT_EQ(failures[1].step, OutputStep::Open);
    EXPECT_EQ(failures[1].sPath, d.string() + "/Missing/x.csv");
#ifdef _WIN32
    // The system's own texts, whose wording differs between its versions.
    EXPECT_FALSE(failures[0].sReason.empty());
    EXPECT_FALSE(failures[1].sReason.empty());
#else
    EXPECT_EQ(failures[0].sReason, "Not a directory");
    EXPECT_EQ(failures[1].sReason, "No such file or directory");
#endif

    // A full device, written in place: every write fails, and the failure
    // names the file.
    if (::access("/dev/full", W_OK) == 0) {
        OutputFailureLog log;
        {
            auto pFull = OutFile::Create("/dev/full", &log);
            ASSERT_TRUE(pFull);
            pFull->Str("lost");
        }
        const auto all = log.All();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].step, OutputStep::Write);
        EXPECT_EQ(all[0].sPath, "/dev/full");
        EXPECT_EQ(all[0].sReason, "No space left on device");
    }
    fs::remove_all(d);
}

// A file of a directory sink is written under a temporary name beside its
// own and takes its name when closed whole; an older file of that name stays
// until then. What keeps the file from its name fails at the open when it is
// there already, at the close when it comes meanwhile; nothing is left.
TEST(OutputSinks, DirectorySinkPutsOnlyWholeFilesInPlace)
{
    const fs::path d = FreshDir("whole");
    DirectorySink sink(d.string());
    ASSERT_TRUE(sink.MakeDirectory("B"));
    const auto Names = [&d] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(d / "B"))
            names.insert(e.path().filename().string());
        return names;
    };
    const auto Read = [&d](const char* szName) {
        std::ifstream in(d / "B" / szName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(d / "B" / "r.csv", std::ios::binary) << "old";
    const std::string sNew(300000, 'x'); // more than the writer's buffer
    {
        auto pFile = sink.Create("B/r.csv");
        ASSERT_TRUE(pFile);
        pFile->Str(sNew);
        pFile->Flush();
        EXPECT_EQ(Read("r.csv"), "old");
        const std::set<std::string> names = Names();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(names.begin()->starts_with(".r.csv.tmp-")) << *names.begin();
        EXPECT_TRUE(pFile->Close());
    }
    EXPECT_EQ(Names(), std::set<std::string>{"r.csv"});
    EXPECT_TRUE(Read("r.csv") == sNew);
    EXPECT_TRUE(sink.Failures().empty());

    // A directory takes the name while the file is written: the rename fails.
    {
        auto pFile = sink.Create("B/d.csv");
        ASSERT_TRUE(pFile);
        pFile->Str("lost");
        fs::create_directories(d / "B" / "d.csv" / "sub");
        EXPECT_FALSE(pFile->Close());
    }
    // The directory is there before: the open fails, as writing into it would.
    EXPECT_FALSE(sink.Create("B/d.csv"));
    EXPECT_EQ(Names(), (std::set<std::string>{"d.csv", "r.csv"}));
    const std::vector<OutputFailure> failures = sink.Failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].step, OutputStep::Rename);
    EXPECT_EQ(failures[1].step, OutputStep::Open);
    for (const OutputFailure& f : failures) {
        EXPECT_EQ(f.sPath, d.string() + "/B/d.csv");
        EXPECT_FALSE(f.sReason.empty());
    }
#ifndef _WIN32
    EXPECT_EQ(failures[1].sReason, "Is a directory");
#endif
    fs::remove_all(d);
}

// Making the output directory again removes the temporary files of runs
// that were killed, and nothing else: not those of processes still running,
// nor any other name.
TEST(OutputSinks, DirectorySinkRemovesTemporariesOfEndedRuns)
{
    const fs::path d = FreshDir("stale");
    DirectorySink sink(d.string());
    ASSERT_TRUE(sink.MakeDirectory("B"));
    const std::string sSelf = std::to_string(::getpid());
    std::vector<std::string> gone = {".B.csv.tmp-0-3"}; // no process has number 0
#ifndef _WIN32
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ASSERT_GT(pid, 0);
    ::waitpid(pid, nullptr, 0);
    gone.push_back(".B_eventlogrec.csv.tmp-" + std::to_string(pid) + "-0");
    const std::string sRunning = ".B.csv.tmp-1-0"; // init
#else
    const std::string sRunning = ".B.csv.tmp-" + sSelf + "-1";
#endif
    // A running process's, this one's, and names of another form.
    const std::set<std::string> kept = {sRunning,         ".B.csv.tmp-" + sSelf + "-0",
                                        "B.csv",          ".B.csv",
                                        ".tmp-0-0",       ".B.csv.tmp-0",
                                        ".B.csv.tmp-x-0", ".B.csv.tmp-0-",
                                        "B.csv.tmp-0-0"};
    for (const std::string& sName : gone)
        std::ofstream(d / "B" / sName) << "cut";
    for (const std::string& sName : kept)
        std::ofstream(d / "B" / sName) << "kept";
    ASSERT_TRUE(sink.MakeDirectory("B"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(d / "B"))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, kept);
    fs::remove_all(d);
}

} // namespace
