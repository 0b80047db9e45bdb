// The platform layer's directories: what a path names, and a directory made
// with its parents (the analyser's -o DIR).
#include "osfile.h"
#include "testos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class OsDirectories : public ::testing::Test
{
  protected:
    void SetUp() override { m_dir = kvtest::MakeTempDir("kv-osfile-"); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& sRel) const { return (m_dir / sRel).string(); }

    fs::path m_dir;
};

TEST_F(OsDirectories, KindOfPath)
{
    std::ofstream(Path("file")) << "x";
    EXPECT_EQ(OsKindOfPath(m_dir.string()), OsPathKind::Directory);
    EXPECT_EQ(OsKindOfPath(Path("file")), OsPathKind::Other);
    EXPECT_EQ(OsKindOfPath(Path("missing")), OsPathKind::None);
    EXPECT_EQ(OsKindOfPath(Path("file/below")), OsPathKind::None);
}

TEST_F(OsDirectories, MakesEveryMissingParent)
{
    std::string sReason;
    ASSERT_TRUE(OsMakeDirectories(Path("a/b/c"), &sReason)) << sReason;
    EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b" / "c"));
    // Existing directories are used as they are, with or without a slash at
    // the end, doubled slashes or dots.
    EXPECT_TRUE(OsMakeDirectories(Path("a/b/c"), &sReason)) << sReason;
    EXPECT_TRUE(OsMakeDirectories(Path("a/b/c/"), &sReason)) << sReason;
    EXPECT_TRUE(OsMakeDirectories(Path("a//b/./d"), &sReason)) << sReason;
    EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b" / "d"));
    EXPECT_TRUE(OsMakeDirectories(m_dir.string(), &sReason)) << sReason;
}

TEST_F(OsDirectories, FailsWithTheReasonWhereAFileIsInTheWay)
{
    std::ofstream(Path("file")) << "x";
    std::string sReason;
    EXPECT_FALSE(OsMakeDirectories(Path("file"), &sReason));
    EXPECT_FALSE(sReason.empty());
    sReason.clear();
    EXPECT_FALSE(OsMakeDirectories(Path("file/sub/deeper"), &sReason));
    EXPECT_FALSE(sReason.empty());
    EXPECT_EQ(OsKindOfPath(Path("file")), OsPathKind::Other);
}

} // namespace
