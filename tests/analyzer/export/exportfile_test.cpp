/*
 * Checks the file layer on its own, without running an analysis. The reading tests write bytes
 * into a fresh temporary directory, open them and compare what comes back by record number and
 * through a cursor. The writing tests compare the text gathered in memory and the content of a
 * real file. The last test compares file names only and touches no disk.
 */
#include "exportfile.h"
#include "outfile.h"
#include "runstate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
fs::path TempDir()
{
    // Process id and test name together keep parallel runs and different tests out of each other's
    // directory; leftovers under the same name are removed first.
    fs::path p = fs::temp_directory_path() /
                 ("kv_export_" + std::to_string(::getpid()) +
                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}
void WriteFile(const fs::path& p, const std::string& bytes)
{
    // The stream is a temporary, so it is closed at the end of this statement and the bytes are
    // there before a test opens the file.
    std::ofstream(p, std::ios::binary) << bytes;
}
}  // namespace

TEST(ExportFile, WholeRecordsOnlyAndTrailingFragmentIgnored)
{
    fs::path d = TempDir();
    std::string bytes(100, '\0');
    // Each byte holds its own index, so the first byte of a record tells its offset. 100 bytes are
    // two records of 48 and a rest of 4, which must not count as a third.
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<char>(i);
    WriteFile(d / "f.bin", bytes);
    auto f = ExportFile::Open((d / "f.bin").c_str());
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
    // Asking again after the end still gives null.
    EXPECT_EQ(c.Next(), nullptr);
}

TEST(ExportFile, CursorCrossesBlockBoundaries)
{
    fs::path d = TempDir();
    // 7-byte records so that records straddle the cursor's block size.
    const int kRecords = 400000;
    std::string bytes(static_cast<size_t>(kRecords) * 7, '\0');
    // Each record starts with its own number, so a record that is lost, repeated or shifted breaks
    // the sequence.
    for (int i = 0; i < kRecords; ++i)
        PutLeDword(reinterpret_cast<BYTE*>(&bytes[static_cast<size_t>(i) * 7]), static_cast<DWORD>(i));
    WriteFile(d / "big.bin", bytes);
    auto f = ExportFile::Open((d / "big.bin").c_str());
    ASSERT_TRUE(f);
    RecordCursor c(*f, 7);
    DWORD expect = 0;
    while (const BYTE* p = c.Next()) {
        ASSERT_EQ(LeDword(p), expect);
        ++expect;
    }
    // Without this count, a cursor that stopped early would pass.
    EXPECT_EQ(expect, static_cast<DWORD>(kRecords));
}

TEST(ExportFile, MissingFileAndDirectoryDoNotOpen)
{
    fs::path d = TempDir();
    EXPECT_FALSE(ExportFile::Open((d / "nope.bin").c_str()));
    fs::create_directories(d / "dir.bin");
    EXPECT_FALSE(ExportFile::Open((d / "dir.bin").c_str()));
    EXPECT_FALSE(ExportFile::Open(nullptr));
}

TEST(OutFile, MemoryWriterKeepsBytesAcrossBufferDrains)
{
    auto f = OutFile::Memory();
    std::string big(700000, 'x');
    f->Str("File:");
    f->Write(big.data(), big.size());
    // These three add ";;", ";+" and a line end, which together give the ";;;+\n" expected below.
    Tab(f.get(), 2);
    Plus(f.get());
    Enter(f.get());
    f->Printf("%7lu|%-3d|%.2f", 1234ul, 5, 2.5);
    EXPECT_EQ(f->Text(), "File:" + big + ";;;+\n   1234|5  |2.50");
}

TEST(OutFile, CreateReplacesExistingFile)
{
    fs::path d = TempDir();
    WriteFile(d / "o.csv", "old content that is longer");
    {
        // The inner block destroys the writer, so its bytes are in the file before it is read
        // back.
        auto f = OutFile::Create((d / "o.csv").c_str());
        ASSERT_TRUE(f);
        f->Str("new\n");
    }
    std::ifstream in(d / "o.csv", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(s, "new\n");
    EXPECT_FALSE(OutFile::Create((d / "missing_dir" / "x.csv").c_str()));
}

TEST(FileNames, BuildersJoinDirectoryAndName)
{
    EXPECT_EQ(szCreateBINFileName("getnodes"), "getnodes.bin");
    EXPECT_EQ(szCreateCSVFileName("alarmgroups", "Base_1234567"),
              "Base_1234567/Base_1234567_alarmgroups.csv");
    // A directory name without an SN already ends in an underscore, so the file name gets two.
    EXPECT_EQ(szCreateCSVFileName("alarmgroups", "Base_"), "Base_/Base__alarmgroups.csv");
    EXPECT_EQ(szCreateOutFileName("Base_12", "00000005_ro.bin"), "Base_12/Base_12_00000005_ro.bin");
}
