/*
 * Runs CreateCSVFile over small export files and checks the console lines and the report files it
 * leaves. The fixture makes a fresh temporary directory current, so the bare names in the tests
 * resolve inside it, and collects the console in memory. A test writes name.bin there, calls the
 * dispatcher with the name and a report directory, and reads back directory/directory_name.csv.
 * The last test stands outside the fixture and compares the temporary directories of two
 * processes.
 */
#include "csvreport.h"
#include "csvtestutil.h"
#include "outfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends as written; a file that cannot be opened reads as an empty
// string.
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
        m_run = std::make_unique<RunState>(m_source, m_sink, *m_console);
    }
    void TearDown() override
    {
        // The run ends while the export directory is still current; the old directory is then
        // restored, or the next test would save this one as its m_old.
        m_run.reset();
        fs::current_path(m_old);
    }
    std::string Console() { return m_console->Text(); }

    fs::path m_dir;
    fs::path m_old;
    DirectorySource m_source;
    DirectorySink m_sink;
    std::unique_ptr<OutFile> m_console;
    std::unique_ptr<RunState> m_run;
};

} // namespace

TEST_F(CsvReportTest, MissingExportWritesZeroLineAndNoReport)
{
    fs::create_directory("Base_1234");
    CreateCSVFile(*m_run, "zones", "Base_1234");
    EXPECT_EQ(Console(), "+ Open zones.bin 0 \n");
    EXPECT_TRUE(fs::is_empty("Base_1234"));
}

TEST_F(CsvReportTest, EmptyExportGivesFirstLinesAndHeaderOnly)
{
    fs::create_directory("Base_1234");
    kvtest::WriteBytes("alarmgroups.bin", {});
    kvtest::WriteBytes("currentalerts.bin", {});
    CreateCSVFile(*m_run, "alarmgroups", "Base_1234");
    CreateCSVFile(*m_run, "currentalerts", "Base_1234");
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
    CreateCSVFile(*m_run, "foo", "Base_1");
    CreateCSVFile(*m_run, "AlarmGroups", "Base_1");
    // Both inputs open, yet neither name has a report routine, so the three bytes of foo.bin leave
    // no trace.
    EXPECT_EQ(ReadFile("Base_1/Base_1_foo.csv"), "File:foo\n\n");
    EXPECT_EQ(ReadFile("Base_1/Base_1_AlarmGroups.csv"), "File:AlarmGroups\n\n");
}

TEST_F(CsvReportTest, ReplacesExistingReport)
{
    fs::create_directory("Base_1");
    {
        // The old report has 1000 characters against 10 in the new one, so any tail left uncut
        // would show.
        std::ofstream f("Base_1/Base_1_foo.csv");
        f << std::string(1000, 'x');
    }
    kvtest::WriteBytes("foo.bin", {});
    CreateCSVFile(*m_run, "foo", "Base_1");
    EXPECT_EQ(ReadFile("Base_1/Base_1_foo.csv"), "File:foo\n\n");
}

TEST_F(CsvReportTest, ReportThatCannotBeCreatedIsSkipped)
{
    kvtest::WriteBytes("zones.bin", {});
    CreateCSVFile(*m_run, "zones", "NoSuchDir");
    EXPECT_EQ(Console(), "+ Open zones.bin 1 \n+ Open NoSuchDir/NoSuchDir_zones.csv 0 \n");
    EXPECT_FALSE(fs::exists("NoSuchDir"));
}

// ctest runs the test cases of one executable in parallel processes: the
// temporary directory of a test must not be shared with another process,
// which would empty it under the first one's feet.
TEST(CsvTestUtil, TempDirIsPrivateToTheProcess)
{
    const fs::path mine = kvtest::TempDir();
    EXPECT_NE(mine.filename().string().find(std::to_string(::getpid())), std::string::npos) << mine;
    kvtest::WriteBytes(mine / "marker.bin", {1, 2, 3});

#ifndef _WIN32 // the same test case in a second process needs fork
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The same test case in another process.
        ::close(fds[0]);
        const std::string theirs = kvtest::TempDir().string();
        // _exit skips static destructors: the child inherited the parent's cleanup list, and a
        // normal exit would delete the parent's directory and its marker.
        const bool bWritten =
            ::write(fds[1], theirs.data(), theirs.size()) == static_cast<ssize_t>(theirs.size());
        ::close(fds[1]);
        ::_exit(bWritten ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent closed its own write end above; otherwise the loop below would never see the end
    // of the pipe.
    std::string theirs;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        theirs.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_NE(fs::path(theirs), mine);
    EXPECT_TRUE(fs::exists(mine / "marker.bin"));
    std::error_code ec;
    // The child left its directory behind, so it is removed here, unless it is the parent's own,
    // which the cleanup handles.
    if (fs::path(theirs) != mine)
        fs::remove_all(theirs, ec);
#else
    EXPECT_TRUE(fs::exists(mine / "marker.bin"));
#endif
}
