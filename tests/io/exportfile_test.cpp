#include "exportfile.h"
#include "outfile.h"
#include "runstate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {
// A fresh directory for the running test, removed again when it ends.
class TempDir
{
  public:
    TempDir()
        : m_path(fs::temp_directory_path() /
                 ("kv_export_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const char* szName) const { return m_path / szName; }

  private:
    fs::path m_path;
};

void WriteFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}
} // namespace

TEST(ExportFile, WholeRecordsOnlyAndTrailingFragmentIgnored)
{
    const TempDir d;
    std::string bytes(100, '\0');
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<char>(i);
    WriteFile(d / "f.bin", bytes);
    auto f = ExportFile::Open((d / "f.bin").string().c_str());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Size(), 100u);
    EXPECT_EQ(f->Count(48), 2u);
    BYTE rec[48];
    ASSERT_TRUE(f->Record(1, 48, rec));
    EXPECT_EQ(rec[0], 48);
    EXPECT_FALSE(f->Record(2, 48, rec));
    RecordCursor c(*f, 48);
    int n = 0;
    while (const BYTE* p = c.Next()) {
        EXPECT_EQ(p[0], n * 48);
        ++n;
    }
    EXPECT_EQ(n, 2);
    EXPECT_EQ(c.Next(), nullptr);
}

TEST(ExportFile, CursorCrossesBlockBoundaries)
{
    const TempDir d;
    // 7-byte records so that records straddle the cursor's block size.
    const int kRecords = 400000;
    std::string bytes(static_cast<size_t>(kRecords) * 7, '\0');
    for (int i = 0; i < kRecords; ++i)
        PutLeDword(reinterpret_cast<BYTE*>(&bytes[static_cast<size_t>(i) * 7]),
                   static_cast<DWORD>(i));
    WriteFile(d / "big.bin", bytes);
    auto f = ExportFile::Open((d / "big.bin").string().c_str());
    ASSERT_TRUE(f);
    RecordCursor c(*f, 7);
    DWORD expect = 0;
    while (const BYTE* p = c.Next()) {
        ASSERT_EQ(LeDword(p), expect);
        ++expect;
    }
    EXPECT_EQ(expect, static_cast<DWORD>(kRecords));
    EXPECT_EQ(c.Index(), static_cast<std::uint64_t>(kRecords - 1));

    // Random access into the same large file, which is read on demand.
    BYTE rec[7];
    const auto nPerBlock = static_cast<DWORD>(RecordsPerBlock(7));
    for (DWORD i : {0u, nPerBlock - 1, nPerBlock, static_cast<DWORD>(kRecords - 1)}) {
        ASSERT_TRUE(f->Record(i, 7, rec)) << i;
        EXPECT_EQ(LeDword(rec), i);
    }
    EXPECT_FALSE(f->Record(kRecords, 7, rec));
    EXPECT_FALSE(f->ReadAt(f->Size() - 3, rec, 4));
    EXPECT_TRUE(f->ReadAt(f->Size() - 4, rec, 4));

    // A cursor sent to a record goes on from there, in a block read on
    // demand and in a file held in memory alike: back and forth, to a
    // block's start and its last record, to the end and past it.
    const auto view = ExportFile::View(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    for (const ExportFile* pFile : {f.get(), view.get()}) {
        RecordCursor s(*pFile, 7);
        ASSERT_TRUE(s.Next());
        for (DWORD i : {5u, 2 * nPerBlock, 1u, nPerBlock - 1, 3 * nPerBlock + 7,
                        static_cast<DWORD>(kRecords - 2)}) {
            s.Seek(i);
            for (DWORD k = i; k < i + 2; ++k) {
                const BYTE* p = s.Next();
                ASSERT_NE(p, nullptr) << k;
                EXPECT_EQ(LeDword(p), k);
                EXPECT_EQ(s.Index(), k);
            }
        }
        EXPECT_EQ(s.Next(), nullptr);
        s.Seek(kRecords);
        EXPECT_EQ(s.Next(), nullptr);
        s.Seek(std::uint64_t{1} << 40);
        EXPECT_EQ(s.Next(), nullptr);
        s.Seek(0);
        ASSERT_NE(s.Next(), nullptr);
        EXPECT_EQ(s.Index(), 0u);
    }
}

// Small and large files alike: reads at the very end, past it, record sizes
// of zero and larger than the file.
TEST(ExportFile, EdgesOfTheFile)
{
    const TempDir d;
    for (std::size_t nSize : {std::size_t{0}, std::size_t{10}, std::size_t{3} << 20}) {
        SCOPED_TRACE(nSize);
        WriteFile(d / "e.bin", std::string(nSize, 'e'));
        auto f = ExportFile::Open((d / "e.bin").string().c_str());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Size(), nSize);
        BYTE b[16] = {};
        EXPECT_TRUE(f->ReadAt(nSize, b, 0));
        EXPECT_FALSE(f->ReadAt(nSize, b, 1));
        EXPECT_FALSE(f->ReadAt(nSize + 1, b, 0));
        EXPECT_EQ(f->Count(0), 0u);
        EXPECT_EQ(RecordCursor(*f, 0).Next(), nullptr);
        RecordCursor whole(*f, nSize + 1);
        EXPECT_EQ(whole.Next(), nullptr);
        if (nSize >= 10) {
            ASSERT_TRUE(f->ReadAt(nSize - 10, b, 10));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 10), std::string(10, 'e'));
        }
    }
}

TEST(ExportFile, MissingFileAndDirectoryDoNotOpen)
{
    const TempDir d;
    EXPECT_FALSE(ExportFile::Open((d / "nope.bin").string().c_str()));
    fs::create_directories(d / "dir.bin");
    EXPECT_FALSE(ExportFile::Open((d / "dir.bin").string().c_str()));
    EXPECT_FALSE(ExportFile::Open(nullptr));
}

TEST(OutFile, MemoryWriterKeepsBytesAcrossBufferDrains)
{
    auto f = OutFile::Memory();
    std::string big(700000, 'x');
    f->Str("File:");
    f->Write(big.data(), big.size());
    Tab(f.get(), 2);
    Plus(f.get());
    Enter(f.get());
    f->Printf("%7lu|%-3d|%.2f", 1234ul, 5, 2.5);
    EXPECT_EQ(f->Text(), "File:" + big + ";;;+\n   1234|5  |2.50");
}

// Writes of every size relative to the buffer, into a real file: short ones,
// one that fills the buffer exactly, ones that straddle it, one of several
// buffers, single characters in between.
TEST(OutFile, FileGetsEveryByteWhateverTheWriteSizes)
{
    const TempDir d;
    std::string expect;
    {
        auto f = OutFile::Create((d / "w.csv").string().c_str());
        ASSERT_TRUE(f);
        int n = 0;
        for (std::size_t cb :
             {std::size_t{5}, std::size_t{262139}, std::size_t{1}, std::size_t{300000},
              std::size_t{0}, std::size_t{1} << 20, std::size_t{262144}, std::size_t{7}}) {
            std::string piece(cb, static_cast<char>('a' + n++ % 26));
            f->Write(piece.data(), piece.size());
            f->Put('|');
            expect += piece + '|';
        }
        EXPECT_TRUE(f->Ok());
    }
    std::ifstream in(d / "w.csv", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(s.size(), expect.size());
    EXPECT_TRUE(s == expect);
}

// A file large enough to have its writes set aside on disk before they are
// made: every byte arrives, its size is what was written, and nothing set
// aside lies past its end once it is closed. A device takes the same writes
// although nothing can be set aside for it.
TEST(OutFile, LargeFileSetAsideAsWrittenEndsWithItsOwnBytes)
{
    const TempDir d;
    std::string expect;
    {
        auto f = OutFile::Create((d / "big.csv").string().c_str());
        ASSERT_TRUE(f);
        for (int n = 0; n < 23; ++n) {
            // Blocks of about 850 KB, one of them odd, and small writes.
            std::string block(n == 7 ? 3 : 850001, static_cast<char>('A' + n));
            f->WriteBlock(block.data(), block.size());
            f->Str("\n");
            expect += block + "\n";
        }
        EXPECT_TRUE(f->Ok());
    }
    const fs::path path = d / "big.csv";
    std::ifstream in(path, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fs::file_size(path), expect.size());
    EXPECT_TRUE(s == expect);
#ifndef _WIN32
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Blocks for the bytes, with room for the file system's own, and none
    // set aside past the end.
    EXPECT_LT(static_cast<std::uintmax_t>(st.st_blocks) * 512,
              expect.size() + (std::uintmax_t{1} << 20));

    auto pDevice = OutFile::Create("/dev/null");
    ASSERT_TRUE(pDevice);
    pDevice->WriteBlock(expect.data(), expect.size());
    pDevice->Close();
    EXPECT_TRUE(pDevice->Ok());
#endif
}

TEST(OutFile, CreateReplacesExistingFile)
{
    const TempDir d;
    WriteFile(d / "o.csv", "old content that is longer");
    {
        auto f = OutFile::Create((d / "o.csv").string().c_str());
        ASSERT_TRUE(f);
        f->Str("new\n");
    }
    std::ifstream in(d / "o.csv", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(s, "new\n");
    EXPECT_FALSE(OutFile::Create((d / "missing_dir" / "x.csv").string().c_str()));
}

TEST(FileNames, BuildersJoinDirectoryAndName)
{
    EXPECT_EQ(szCreateBINFileName("getnodes"), "getnodes.bin");
    EXPECT_EQ(szCreateCSVFileName("alarmgroups", "Base_1234567"),
              "Base_1234567/Base_1234567_alarmgroups.csv");
    EXPECT_EQ(szCreateCSVFileName("alarmgroups", "Base_"), "Base_/Base__alarmgroups.csv");
    EXPECT_EQ(szCreateOutFileName("Base_12", "00000005_ro.bin"), "Base_12/Base_12_00000005_ro.bin");
}

// Every short write size goes through the writer's own small copies: each
// size from 0 to 70, into a file, into memory and into a growing buffer,
// with text reserved and committed in between.
TEST(OutFile, WritesOfEveryShortSizeAndReservedText)
{
    const TempDir d;
    std::string expect;
    auto file = OutFile::Create((d / "s.csv").string().c_str());
    ASSERT_TRUE(file);
    auto memory = OutFile::Memory();
    auto growing = OutFile::Growing();
    for (int round = 0; round < 200; ++round) {
        for (std::size_t cb = 0; cb <= 70; ++cb) {
            std::string piece;
            for (std::size_t i = 0; i < cb; ++i)
                piece += static_cast<char>('!' + (round + cb * 3 + i) % 90);
            for (OutFile* f : {file.get(), memory.get(), growing.get()}) {
                f->Write(piece.data(), piece.size());
                char* p = f->Reserve(OutFile::kMaxReserve);
                p[0] = '<';
                p[1] = '>';
                f->Commit(2);
            }
            expect += piece + "<>";
        }
    }
    ASSERT_GT(expect.size(), std::size_t{1} << 19); // several buffers' worth
    file.reset();
    std::ifstream in(d / "s.csv", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(s == expect);
    EXPECT_TRUE(memory->Text() == expect);
    EXPECT_TRUE(growing->Buffered() == expect);
    EXPECT_TRUE(growing->Text().empty()); // nothing leaves a growing buffer
    growing->Discard();
    growing->Str("again");
    EXPECT_EQ(growing->Buffered(), "again");
}
