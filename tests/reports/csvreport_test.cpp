#include "csvreport.h"
#include "csvtestutil.h"
#include "outfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the dispatcher inside an export directory and gives back the console.
class CsvReportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_dir = kvtest::TempDir();
        m_old = fs::current_path();
        fs::current_path(m_dir);
        m_console = OutFile::Memory();
        ConsoleRedirect(m_console.get());
    }
    void TearDown() override
    {
        ConsoleRedirect(nullptr);
        fs::current_path(m_old);
    }
    std::string Console() { return m_console->Text(); }

    fs::path m_dir;
    fs::path m_old;
    std::unique_ptr<OutFile> m_console;
};

} // namespace

TEST_F(CsvReportTest, MissingExportWritesZeroLineAndNoReport)
{
    fs::create_directory("Base_1234");
    CreateCSVFile("zones", "Base_1234");
    EXPECT_EQ(Console(), "+ Open zones.bin 0 \n");
    EXPECT_TRUE(fs::is_empty("Base_1234"));
}

TEST_F(CsvReportTest, EmptyExportGivesFirstLinesAndHeaderOnly)
{
    fs::create_directory("Base_1234");
    kvtest::WriteBytes("alarmgroups.bin", {});
    kvtest::WriteBytes("currentalerts.bin", {});
    CreateCSVFile("alarmgroups", "Base_1234");
    CreateCSVFile("currentalerts", "Base_1234");
    EXPECT_EQ(Console(), "+ Open alarmgroups.bin 1 \n"
                         "+ Open Base_1234/Base_1234_alarmgroups.csv 1 \n"
                         "+ Open currentalerts.bin 1 \n"
                         "+ Open Base_1234/Base_1234_currentalerts.csv 1 \n");
    EXPECT_EQ(ReadFile("Base_1234/Base_1234_alarmgroups.csv"),
              "File:alarmgroups\n\nALARM GROUPS:\n");
    EXPECT_EQ(ReadFile("Base_1234/Base_1234_currentalerts.csv"),
              "File:currentalerts\n\n"
              "Ticket ID;Serial Number;Channel;Time Stamp;State;Alarm Group ID\n");
}

TEST_F(CsvReportTest, UnknownOrCaseDifferentNameLeavesFirstTwoLines)
{
    fs::create_directory("Base_1");
    kvtest::WriteBytes("foo.bin", {1, 2, 3});
    kvtest::WriteBytes("AlarmGroups.bin", {});
    CreateCSVFile("foo", "Base_1");
    CreateCSVFile("AlarmGroups", "Base_1");
    EXPECT_EQ(ReadFile("Base_1/Base_1_foo.csv"), "File:foo\n\n");
    EXPECT_EQ(ReadFile("Base_1/Base_1_AlarmGroups.csv"), "File:AlarmGroups\n\n");
}

TEST_F(CsvReportTest, ReplacesExistingReport)
{
    fs::create_directory("Base_1");
    {
        std::ofstream f("Base_1/Base_1_foo.csv");
        f << std::string(1000, 'x');
    }
    kvtest::WriteBytes("foo.bin", {});
    CreateCSVFile("foo", "Base_1");
    EXPECT_EQ(ReadFile("Base_1/Base_1_foo.csv"), "File:foo\n\n");
}

TEST_F(CsvReportTest, ReportThatCannotBeCreatedIsSkipped)
{
    kvtest::WriteBytes("zones.bin", {});
    CreateCSVFile("zones", "NoSuchDir");
    EXPECT_EQ(Console(), "+ Open zones.bin 1 \n+ Open NoSuchDir/NoSuchDir_zones.csv 0 \n");
    EXPECT_FALSE(fs::exists("NoSuchDir"));
}
