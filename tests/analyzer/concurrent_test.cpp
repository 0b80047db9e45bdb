// Two analyses at the same time in one process, on different exports, write
// exactly what each writes alone: a run keeps all its state in its own
// object, and what the process shares (the storage stack, the time-zone
// caches, the text buffers of long logs) is safe to share.
#include "dastypes.h"
#include "driver.h"
#include "exportsource.h"
#include "outfile.h"
#include "outputsink.h"
#include "recordlines.h"
#include "runstate.h"
#include "testos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Output
{
    std::string sConsole;
    std::map<std::string, std::string> files;
    std::vector<OutputFailure> failures;
};

// A run with the given number of threads per log (0: the default) and
// time zone (none: the run's default, TZ).
Output Analyse(const ExportSource& source, unsigned nThreads = 0,
               const std::optional<std::string>& tz = std::nullopt)
{
    MemorySink sink;
    auto pConsole = OutFile::Memory();
    RunState run(source, sink, *pConsole);
    if (nThreads != 0)
        run.nThreads = nThreads;
    if (tz)
        run.timeZone = tz;
    EXPECT_EQ(kv::Analyze(run), 0);
    return Output{pConsole->Text(), sink.Files(), sink.Failures()};
}

// The bundled demo export, in memory.
void LoadDemo(MemorySource& source)
{
    for (const fs::directory_entry& e :
         fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "examples" / "demo")) {
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        source.Add(e.path().filename().string(), std::move(bytes));
    }
}

class ConcurrentRuns : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(ConcurrentRuns, TwoExportsAtOnceWriteWhatEachWritesAlone)
{
    // The demo read from its directory, and a variant in memory: another
    // base SN, no router configuration and one node image less.
    const DirectorySource demo((fs::path(KV_SOURCE_DIR) / "examples" / "demo").string());
    MemorySource variant;
    LoadDemo(variant);
    std::unique_ptr<ExportFile> pBase = demo.Open("getbase.bin");
    ASSERT_TRUE(pBase);
    std::vector<BYTE> base(static_cast<std::size_t>(pBase->Size()));
    ASSERT_TRUE(pBase->ReadAt(0, base.data(), base.size()));
    PutLeDword(base.data() + kvrec::Offset<&DASBASEGET::dwBaseSN>, 4242);
    variant.Add("getbase.bin", std::move(base));
    variant.Remove("routercfg.bin");
    std::unique_ptr<ExportFile> pNodes = demo.Open("getnodes.bin");
    ASSERT_TRUE(pNodes);
    ASSERT_GE(pNodes->Count(DASNODEGET::SIZE), 2u);
    std::vector<BYTE> nodes(static_cast<std::size_t>(pNodes->Size() - DASNODEGET::SIZE));
    ASSERT_TRUE(pNodes->ReadAt(0, nodes.data(), nodes.size()));
    variant.Add("getnodes.bin", std::move(nodes));

    const unsigned n = GetParam();
    const Output demoAlone = Analyse(demo, n);
    const Output variantAlone = Analyse(variant, n);
    ASSERT_NE(demoAlone.files, variantAlone.files);
    EXPECT_TRUE(demoAlone.files.count("Base_4242/Base_4242.csv") == 0);
    EXPECT_TRUE(variantAlone.files.count("Base_4242/Base_4242.csv") == 1);

    for (int round = 0; round < 3; ++round) {
        Output demoBoth;
        Output variantBoth;
        std::thread other([&] { variantBoth = Analyse(variant, n); });
        demoBoth = Analyse(demo, n);
        other.join();
        EXPECT_EQ(demoBoth.sConsole, demoAlone.sConsole) << "round " << round;
        EXPECT_EQ(variantBoth.sConsole, variantAlone.sConsole) << "round " << round;
        EXPECT_TRUE(demoBoth.files == demoAlone.files) << "round " << round;
        EXPECT_TRUE(variantBoth.files == variantAlone.files) << "round " << round;
        EXPECT_TRUE(demoBoth.failures.empty());
        EXPECT_TRUE(variantBoth.failures.empty());
    }
}

// Two runs in two zones at the same time: each shows its own local times,
// those TZ gives when a run alone takes its zone from TZ, and TZ itself is
// left as it was.
TEST_P(ConcurrentRuns, TwoZonesAtOnceEachShowItsOwnLocalTimes)
{
    const DirectorySource demo((fs::path(KV_SOURCE_DIR) / "examples" / "demo").string());
    const unsigned n = GetParam();
    const char* szTz = std::getenv("TZ");
    const std::optional<std::string> tzBefore =
        szTz != nullptr ? std::optional<std::string>(szTz) : std::nullopt;
    auto AloneFromTz = [&](const char* szZone) {
        kvtest::SetTz(szZone);
        const Output out = Analyse(demo, n);
        kvtest::SetTz(tzBefore ? tzBefore->c_str() : nullptr);
        return out;
    };
    // Rule strings: the same on every machine, zone files or not.
    const std::string east = "CET-1CEST,M3.5.0,M10.5.0/3";
    const std::string west = "EST5EDT,M3.2.0,M11.1.0";
    const Output eastAlone = AloneFromTz(east.c_str());
    const Output westAlone = AloneFromTz(west.c_str());
    ASSERT_TRUE(eastAlone.files != westAlone.files) << "the demo's dates must depend on the zone";
    for (int round = 0; round < 3; ++round) {
        Output eastBoth;
        Output westBoth;
        std::thread other([&] { westBoth = Analyse(demo, n, west); });
        eastBoth = Analyse(demo, n, east);
        other.join();
        EXPECT_TRUE(eastBoth.files == eastAlone.files) << "round " << round;
        EXPECT_TRUE(westBoth.files == westAlone.files) << "round " << round;
        EXPECT_EQ(eastBoth.sConsole, eastAlone.sConsole) << "round " << round;
    }
    const char* szAfter = std::getenv("TZ");
    EXPECT_EQ(szAfter != nullptr ? std::optional<std::string>(szAfter) : std::nullopt, tzBefore);
}

INSTANTIATE_TEST_SUITE_P(Threads, ConcurrentRuns, ::testing::Values(1u, 4u));

// Output that cannot be written is reported to the caller, path and reason,
// and the run goes on to its end with the console it always shows.
TEST(RunOutput, FailuresReachTheCallerAndTheRunGoesOn)
{
    MemorySource demo;
    LoadDemo(demo);
    const Output normal = Analyse(demo);
    ASSERT_TRUE(normal.failures.empty());
    ASSERT_TRUE(normal.files.count("Base_1204711/Base_1204711_zones.csv") == 1);

    MemorySink full;
    full.FailWritesAfter(1000);
    auto pConsole = OutFile::Memory();
    EXPECT_EQ(kv::Analyze(demo, full, *pConsole), 1); // failed output: exit status 1
    const std::vector<OutputFailure> failures = full.Failures();
    ASSERT_FALSE(failures.empty());
    for (const OutputFailure& f : failures) {
        EXPECT_EQ(f.step, OutputStep::Write);
        EXPECT_EQ(f.sPath.rfind("Base_1204711/", 0), 0u) << f.sPath;
        EXPECT_EQ(f.sReason, "No space left on device");
    }
    EXPECT_TRUE(pConsole->Text().ends_with("+ Close files\n"));

    // Without its directory no file opens; the console shows each open
    // failing, as it always has, and the sink names every path.
    MemorySink noDir;
    noDir.FailDirectories();
    auto pConsole2 = OutFile::Memory();
    kv::Analyze(demo, noDir, *pConsole2);
    EXPECT_TRUE(noDir.Files().empty());
    const std::vector<OutputFailure> opens = noDir.Failures();
    ASSERT_GE(opens.size(), 2u);
    EXPECT_EQ(opens[0].step, OutputStep::MakeDirectory);
    EXPECT_EQ(opens[0].sPath, "Base_1204711");
    EXPECT_NE(pConsole2->Text().find("+ Open Base_1204711/Base_1204711_zones.csv 0 \n"),
              std::string::npos);
}

} // namespace
