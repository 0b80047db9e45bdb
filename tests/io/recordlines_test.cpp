#include "exportfile.h"
#include "outfile.h"
#include "localtime.h"
#include "recordlines.h"
#include "runinputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file of kRecords records of cbRecord bytes, each starting with its index
// as a little-endian DWORD, plus a trailing fragment that is no record.
fs::path MakeLog(const char* szName, std::size_t cbRecord, DWORD nRecords)
{
    const fs::path p = fs::temp_directory_path() /
                       (std::string("kv_lines_") + std::to_string(::getpid()) + "_" + szName);
    std::string bytes(cbRecord * nRecords + cbRecord / 2, '\x5A');
    for (DWORD i = 0; i < nRecords; ++i)
        PutLeDword(reinterpret_cast<BYTE*>(&bytes[i * cbRecord]), i * 7u);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

// A line whose length depends on the record, so that blocks differ in size.
void Line(const BYTE* pRec, std::uint64_t qwIndex, OutFile* pOut)
{
    pOut->Printf("%llu;%lu;", static_cast<unsigned long long>(qwIndex),
                 static_cast<unsigned long>(LeDword(pRec)));
    pOut->Str(std::string(qwIndex % 37, '#'));
    pOut->Put('\n');
}

// What one pass of a RecordCursor writes with the same line function.
std::string CursorText(const ExportFile& file, std::size_t cbRecord)
{
    auto out = OutFile::Memory();
    RecordCursor cursor(file, cbRecord);
    while (const BYTE* p = cursor.Next())
        Line(p, cursor.Index(), out.get());
    return out->Text();
}

std::string LinesText(const ExportFile& file, std::size_t cbRecord)
{
    auto out = OutFile::Memory();
    WriteRecordLines(file, cbRecord, out.get(), Line);
    return out->Text();
}

// The number of threads of a run, on this thread.
class ThreadsScope
{
  public:
    explicit ThreadsScope(unsigned n) : m_scope({nullptr, n}) {}

  private:
    RunInputsScope m_scope;
};

} // namespace

// Every thread count writes exactly the text of a single pass: a file held
// in memory, an empty one, and logs of many blocks whose last block is
// partial, with record sizes that divide a block and that do not.
TEST(RecordLines, EveryThreadCountWritesTheTextOfOnePass)
{
    struct Case
    {
        const char* szName;
        std::size_t cbRecord;
        DWORD nRecords;
    };
    const Case cases[] = {
        {"small", 16, 1000},  // held in memory
        {"many", 16, 70000},  // just above the in-memory limit
        {"odd", 7, 200000},   // blocks of an odd number of records
        {"wide", 216, 20000}, // the size of an alarm log record
        {"empty", 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        const fs::path p = MakeLog(c.szName, c.cbRecord, c.nRecords);
        auto file = ExportFile::Open(p.string().c_str());
        ASSERT_TRUE(file);
        const std::string want = CursorText(*file, c.cbRecord);
        EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), c.nRecords);
        for (unsigned nThreads : {1u, 2u, 3u, 4u}) {
            const ThreadsScope threads(nThreads);
            const std::string got = LinesText(*file, c.cbRecord);
            ASSERT_EQ(got.size(), want.size()) << nThreads << " threads";
            ASSERT_TRUE(got == want) << nThreads << " threads";
        }
        std::error_code ec;
        fs::remove(p, ec);
    }
}

// A log that shrinks while it is read ends where a cursor ends: after the
// last block that could be read whole, whatever the number of threads.
TEST(RecordLines, ShrunkFileEndsAtTheSameBlockAsACursor)
{
    const std::size_t cbRecord = 16;
    const fs::path p = MakeLog("shrunk", cbRecord, 100000);
    auto file = ExportFile::Open(p.string().c_str());
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->InMemory());
    // Cut the file in the middle of its fifth block.
    const std::size_t nPerBlock = RecordsPerBlock(cbRecord);
    fs::resize_file(p, (4 * nPerBlock + nPerBlock / 2) * cbRecord);
    const std::string want = CursorText(*file, cbRecord);
    EXPECT_EQ(std::count(want.begin(), want.end(), '\n'),
              static_cast<std::ptrdiff_t>(4 * nPerBlock));
    for (unsigned nThreads : {1u, 2u, 4u}) {
        const ThreadsScope threads(nThreads);
        EXPECT_TRUE(LinesText(*file, cbRecord) == want) << nThreads << " threads";
    }
    std::error_code ec;
    fs::remove(p, ec);
}

// Every thread that formats a block works with the inputs of the run that
// started it (its zone and thread count), not with those of the process.
TEST(RecordLines, HelpersTakeOverTheRunsInputs)
{
    const std::size_t cbRecord = 16;
    const fs::path p = MakeLog("inputs", cbRecord, 200000);
    auto file = ExportFile::Open(p.string().c_str());
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->InMemory());
    const LocalZone& zone = LocalZoneOf(std::string("UTC0"));
    const RunInputsScope run({&zone, 4});
    std::mutex mutex;
    std::set<std::thread::id> threads;
    bool bAllOwn = true;
    auto out = OutFile::Memory();
    auto Seen = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    };
    WriteRecordLines(*file, cbRecord, out.get(), [&](const BYTE*, std::uint64_t qwIndex, OutFile*) {
        const RunInputs& seen = ThisThreadRunInputs();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
            bAllOwn = bAllOwn && seen.pZone == &zone && seen.nThreads == 4;
        }
        // The first record waits until a helper has formatted one of its
        // blocks, so that helpers are sure to take part.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (qwIndex == 0 && Seen() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(bAllOwn);
    EXPECT_GT(threads.size(), 1u) << "the log should be formatted on several threads";
    std::error_code ec;
    fs::remove(p, ec);
}

TEST(RecordLines, ThreadCountFollowsTheSetting)
{
    {
        const ThreadsScope threads(3);
        EXPECT_EQ(ReportThreads(), 3u);
    }
    {
        const ThreadsScope threads(99);
        EXPECT_EQ(ReportThreads(), 4u); // each thread holds a block's text
    }
    EXPECT_GE(ReportThreads(), 1u);
    EXPECT_LE(ReportThreads(), 4u);
}
