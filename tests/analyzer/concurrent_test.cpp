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

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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

Output Analyse(const ExportSource& source)
{
    MemorySink sink;
    auto pConsole = OutFile::Memory();
    EXPECT_EQ(kv::Analyze(source, sink, *pConsole), 0);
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
  protected:
    void SetUp() override { SetReportThreads(GetParam()); }
    void TearDown() override { SetReportThreads(0); }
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

    const Output demoAlone = Analyse(demo);
    const Output variantAlone = Analyse(variant);
    ASSERT_NE(demoAlone.files, variantAlone.files);
    EXPECT_TRUE(demoAlone.files.count("Base_4242/Base_4242.csv") == 0);
    EXPECT_TRUE(variantAlone.files.count("Base_4242/Base_4242.csv") == 1);

    for (int round = 0; round < 3; ++round) {
        Output demoBoth;
        Output variantBoth;
        std::thread other([&] { variantBoth = Analyse(variant); });
        demoBoth = Analyse(demo);
        other.join();
        EXPECT_EQ(demoBoth.sConsole, demoAlone.sConsole) << "round " << round;
        EXPECT_EQ(variantBoth.sConsole, variantAlone.sConsole) << "round " << round;
        EXPECT_TRUE(demoBoth.files == demoAlone.files) << "round " << round;
        EXPECT_TRUE(variantBoth.files == variantAlone.files) << "round " << round;
        EXPECT_TRUE(demoBoth.failures.empty());
        EXPECT_TRUE(variantBoth.failures.empty());
    }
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
