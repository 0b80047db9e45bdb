// The timeline of logs too large for one span: whatever the memory a span may
// take (the logs read in many spans, a span's pass reading only the blocks
// of its time or the records marked as its own, seconds past the budget
// written in file order) and however many threads format, the files are the
// same bytes.
#include "daslogtypes.h"
#include "driver.h"
#include "exportsource.h"
#include "outfile.h"
#include "outputsink.h"
#include "runstate.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The bundled demo export with an event log of several blocks: stamps rising
// as a log is written, with a clock set back once, a second holding many
// records, stamps without a date, and every 97th record's stamp far off.
MemorySource DemoWithLongEventLog()
{
    MemorySource source;
    for (const fs::directory_entry& e :
         fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "examples" / "demo")) {
        std::ifstream in(e.path(), std::ios::binary);
        source.Add(e.path().filename().string(),
                   std::vector<BYTE>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>()));
    }
    constexpr DWORD kRecords = 30000;
    std::vector<BYTE> log(std::size_t{kRecords} * DASLOGENTRY::SIZE);
    DWORD dwStamp = 700000000;
    for (DWORD i = 0; i < kRecords; ++i) {
        DASLOGENTRY e;
        dwStamp += i % 7;
        if (i == 12000)
            dwStamp -= 2000000; // the clock set back
        e.m_ulDate = dwStamp;
        if (i >= 20000 && i < 24000)
            e.m_ulDate = 710000000; // one second, many records
        if (i % 97 == 0)
            e.m_ulDate = 400000000 + i * 1000;
        if (i % 1001 == 0)
            e.m_ulDate = 0; // no date
        e.m_ulSn = 9999999 - i % 5;
        e.m_ulAction = 0x10000 + i % 40;
        e.m_ulParam = i;
        e.Encode(log.data() + std::size_t{i} * DASLOGENTRY::SIZE);
    }
    source.Add("eventlogrec.bin", std::move(log));
    return source;
}

struct Timeline
{
    std::string sJson;
    std::string sCsv;
};

Timeline WriteWith(const ExportSource& source, std::size_t cbBudget, unsigned nThreads,
                   bool bMarks = true)
{
    MemorySink sink;
    auto pConsole = OutFile::Memory();
    RunState run(source, sink, *pConsole);
    run.nThreads = nThreads;
    EXPECT_EQ(kv::Analyze(run), 0);
    kv::timeline::SetSpanBudget(cbBudget);
    kv::timeline::SetSpanMarks(bMarks);
    const kv::timeline::Counts counts = kv::timeline::WriteTimeline(run, {});
    kv::timeline::SetSpanBudget(0);
    kv::timeline::SetSpanMarks(true);
    EXPECT_EQ(counts[kv::timeline::kEvent].nDated + counts[kv::timeline::kEvent].nUndated, 30000u);
    const std::map<std::string, std::string> files = sink.Files();
    const std::string sBase = run.sBaseName + "/" + run.sBaseName;
    return {files.at(sBase + "_timeline.jsonl"), files.at(sBase + "_timeline.csv")};
}

TEST(TimelineSpans, SameBytesWhateverTheSpansAndThreads)
{
    const MemorySource source = DemoWithLongEventLog();
    const Timeline whole = WriteWith(source, 0, 1);
    ASSERT_FALSE(whole.sJson.empty());
    // One span of many slices on several threads; then spans of a few
    // hundred records down to a few: many passes, most of them over a few
    // blocks; the second of 4000 records is past every one of these budgets.
    for (std::size_t cbBudget :
         {std::size_t{0}, std::size_t{64} << 10, std::size_t{8} << 10, std::size_t{700}}) {
        for (unsigned nThreads : {1u, 3u}) {
            // A span's records found by their marks, and by their instants.
            for (bool bMarks : {true, false}) {
                const Timeline t = WriteWith(source, cbBudget, nThreads, bMarks);
                EXPECT_TRUE(t.sJson == whole.sJson)
                    << cbBudget << " bytes, " << nThreads << " threads, marks " << bMarks;
                EXPECT_TRUE(t.sCsv == whole.sCsv)
                    << cbBudget << " bytes, " << nThreads << " threads, marks " << bMarks;
            }
        }
    }
    // The order: the second of many records keeps them in file order, the
    // records without a date come last.
    const std::size_t nFirst = whole.sJson.find("\"log\":\"event\",\"record\":20000,");
    const std::size_t nLast = whole.sJson.find("\"log\":\"event\",\"record\":23999,");
    ASSERT_NE(nFirst, std::string::npos);
    ASSERT_NE(nLast, std::string::npos);
    EXPECT_LT(nFirst, nLast);
    EXPECT_EQ(whole.sJson.rfind("{\"datetime\":null", nFirst), std::string::npos);
    const std::size_t nUndated = whole.sJson.find("{\"datetime\":null");
    ASSERT_NE(nUndated, std::string::npos);
    EXPECT_EQ(whole.sJson.find("{\"datetime\":\"", nUndated), std::string::npos);
}

} // namespace
