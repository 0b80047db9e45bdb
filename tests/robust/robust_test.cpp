// The analyser binary on damaged and hostile export directories: export files
// that are directories, unreadable or several gigabytes long, an output
// directory name taken by a file, a read-only export directory, and exports
// of 64 KiB per file whose run must stay well under a second.
//
// Every run is a separate process (fork and exec of the real binary, the
// export directory as its working directory). Each must exit by itself, end
// its console with the closing line, and leave every entry of the export
// directory exactly as it was. A run whose output can all be written exits
// with 0 and writes nothing to standard error; one that meets output it
// cannot write (a file in place of the output directory, a read-only
// directory, a file size limit, a full file system) exits with 1 and names
// each failed file on standard error.
#include "analyzer/analyzer_fixture.h"
#include "dasalarmtypes.h"
#include "testscale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kvtest::ExportDir;
using kvtest::N;
namespace fs = std::filesystem;

constexpr DWORD kBaseSN = 1234567;
const std::string kOut = "Base_1234567";
// CPU time one run of an export of 64 KiB per file may take.
constexpr long kCpuLimitMs = KV_ROBUST_CPU_LIMIT_MS;
// Wall time after which a run counts as hung and is killed.
constexpr int kHangSeconds = 120;
// Unprivileged identity for the permission cases when the tests run as root.
constexpr uid_t kNobody = 65534;

const char* const kReported[] = {"alarmgroups", "alarmlogrec",   "alarmrcps",   "alarmroute",
                                 "alarmsrcrec", "currentalerts", "eventlogrec", "systemlogrec",
                                 "tourlogrec",  "zones",         "slotmapping", "gsmstatlogrec",
                                 "errorlogrec", "radiologrec"};

struct Outcome
{
    bool bExited = false;
    int iExitCode = -1;
    int iSignal = 0;
    bool bHung = false;
    std::string sOut;
    std::string sErr;  // standard error without the warnings on the input
    std::string sWarn; // those warnings (the sample export is odd on purpose)
    double dCpuMs = 0;
};

// Runs the analyser in dir. With bAsNobody the child gives up root first;
// with bOneCore it may run on one processor only; with bNoThreads it cannot
// start a thread (RLIMIT_NPROC of 1, which root would not be held to); with
// a file size limit (RLIMIT_FSIZE, SIGXFSZ ignored) a write past it fails.
Outcome RunAnalyzer(const fs::path& dir, bool bAsNobody = false, bool bOneCore = false,
                    bool bNoThreads = false, rlim_t cbFileLimit = RLIM_INFINITY)
{
    Outcome o;
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        return o;
    // Without threads LeakSanitizer cannot look for leaks at exit (it needs
    // a thread of its own): a sanitizer build leaves that check out then.
    std::string sAsanOptions;
    if (bNoThreads) {
        const char* szAsan = std::getenv("ASAN_OPTIONS");
        sAsanOptions = std::string(szAsan != nullptr ? szAsan : "") + ":detect_leaks=0";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        if (bAsNobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(125);
        if (cbFileLimit != RLIM_INFINITY) {
            const rlimit limit{cbFileLimit, cbFileLimit};
            if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(122);
        }
        if (bNoThreads) {
            ::setenv("ASAN_OPTIONS", sAsanOptions.c_str(), 1);
            const rlimit one{1, 1};
            if (::setrlimit(RLIMIT_NPROC, &one) != 0)
                ::_exit(123);
        }
        if (bOneCore) {
            cpu_set_t set;
            CPU_ZERO(&set);
            if (::sched_getaffinity(0, sizeof set, &set) != 0)
                ::_exit(124);
            int first = 0;
            while (first < CPU_SETSIZE && !CPU_ISSET(first, &set))
                ++first;
            CPU_ZERO(&set);
            CPU_SET(first, &set);
            if (::sched_setaffinity(0, sizeof set, &set) != 0)
                ::_exit(124);
        }
        ::execl(KV_ANALYZER_BIN, "analyzekelvora", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&o.sOut, &o.sErr};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            o.bHung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    o.bExited = WIFEXITED(status);
    o.iExitCode = o.bExited ? WEXITSTATUS(status) : -1;
    o.iSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    o.dCpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
               (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
    std::istringstream lines(o.sErr);
    std::string sOthers;
    for (std::string sLine; std::getline(lines, sLine);)
        (sLine.starts_with("Warning: ") ? o.sWarn : sOthers) += sLine + "\n";
    o.sErr = sOthers;
    return o;
}

// What a run may not change about an entry of the export directory.
struct EntryState
{
    fs::file_type type;
    std::uintmax_t size;
    std::int64_t mtimeNs, ctimeNs;
    mode_t mode;
    std::size_t contentHash; // files below 64 MiB; directories: their entries
    bool operator==(const EntryState&) const = default;
};

std::size_t HashFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::hash<std::string>{}(ss.str());
}

std::map<std::string, EntryState> Snapshot(const fs::path& dir)
{
    std::map<std::string, EntryState> snap;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st
        {
        };
        if (::lstat(e.path().c_str(), &st) != 0)
            continue;
        EntryState s{e.symlink_status().type(),
                     static_cast<std::uintmax_t>(st.st_size),
                     st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                     st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec,
                     st.st_mode,
                     0};
        if (S_ISREG(st.st_mode) && st.st_size < (64 << 20) && (st.st_mode & 0444) != 0 &&
            ::access(e.path().c_str(), R_OK) == 0)
            s.contentHash = HashFile(e.path());
        snap[fs::relative(e.path(), dir).string()] = s;
    }
    return snap;
}

// The export entries of a later snapshot, i.e. without the output directory
// that the run created.
std::map<std::string, EntryState> ExportEntries(const std::map<std::string, EntryState>& after,
                                                const std::map<std::string, EntryState>& before)
{
    std::map<std::string, EntryState> kept;
    for (const auto& [name, state] : after)
        if (before.count(name) != 0 || name.rfind("Base_", 0) != 0)
            kept[name] = state;
    return kept;
}

// A small, complete export: a version-2 base with a router (routing table)
// and two probes, and a few zero records in every log and table.
void WriteSampleExport(const ExportDir& d)
{
    d.Base(kBaseSN);
    d.Nodes({N(100, 1, kBaseSN, 0x0200, kvtest::RoutingImage({{200, 1}, {201, 2}})),
             N(200, 2, 100, 0x0200), N(201, 2, 100, 0x0200)});
    d.Raw("physslotinfo.bin", std::string(PHYSICALSLOTINFO::SIZE * 2, '\0'));
    d.Raw("logslotinfo.bin", std::string(1024, '\0'));
    for (const char* szName : kReported)
        if (std::string(szName) != "slotmapping")
            d.Raw(std::string(szName) + ".bin", std::string(2048, '\0'));
    d.Raw("slotmapping.bin", std::string(64, '\0'));
}

class RobustRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        WriteSampleExport(m_dir);
        ASSERT_TRUE(fs::exists(KV_ANALYZER_BIN)) << KV_ANALYZER_BIN;
    }
    void TearDown() override
    {
        // Undo permission changes so that the directory can be removed.
        for (const auto& e : fs::recursive_directory_iterator(
                 m_dir.Dir(), fs::directory_options::skip_permission_denied))
            ::chmod(e.path().c_str(), 0755);
        ::chmod(m_dir.Dir().c_str(), 0755);
    }

    // Runs the analyser and checks what holds for every run whose output
    // can all be written.
    Outcome RunChecked(bool bAsNobody = false, bool bOneCore = false, bool bNoThreads = false)
    {
        Outcome o = RunAndCheck(bAsNobody, bOneCore, bNoThreads, RLIM_INFINITY);
        EXPECT_EQ(o.iExitCode, 0) << o.sErr;
        EXPECT_EQ(o.sErr, "");
        return o;
    }
    // The same for a run that cannot write some of its output: exit status
    // 1 (standard error is the caller's to check).
    Outcome RunFailing(bool bAsNobody = false, rlim_t cbFileLimit = RLIM_INFINITY)
    {
        Outcome o = RunAndCheck(bAsNobody, false, false, cbFileLimit);
        EXPECT_EQ(o.iExitCode, 1) << o.sErr;
        return o;
    }
    Outcome RunAndCheck(bool bAsNobody, bool bOneCore, bool bNoThreads, rlim_t cbFileLimit)
    {
        const auto before = Snapshot(m_dir.Dir());
        Outcome o = RunAnalyzer(m_dir.Dir(), bAsNobody, bOneCore, bNoThreads, cbFileLimit);
        EXPECT_FALSE(o.bHung) << "killed after " << kHangSeconds << " s";
        EXPECT_TRUE(o.bExited) << "signal " << o.iSignal << "\n" << o.sErr;
        EXPECT_TRUE(o.sOut.ends_with("+ Close files\n")) << o.sOut;
        const auto after = Snapshot(m_dir.Dir());
        EXPECT_TRUE(ExportEntries(after, before) == before)
            << "an entry of the export directory changed";
        return o;
    }

    // TRUE when modes really deny access to the analyser: reading the file,
    // or (bWrite) creating a file in the directory. As root only a child
    // that gave up root is stopped by modes, so the probe runs as one.
    bool PermissionsBind(const fs::path& path, bool bWrite)
    {
        if (::geteuid() != 0)
            return ::access(path.c_str(), bWrite ? W_OK : R_OK) != 0;
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(2);
            const fs::path probe = bWrite ? path / "probe-write" : path;
            const int fd = ::open(probe.c_str(), bWrite ? O_WRONLY | O_CREAT : O_RDONLY, 0644);
            if (fd >= 0 && bWrite)
                ::unlink(probe.c_str());
            ::_exit(fd < 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The same console and the same output files, byte for byte.
    static void ExpectSameRun(const Outcome& a, const std::map<std::string, std::string>& filesA,
                              const Outcome& b, const std::map<std::string, std::string>& filesB)
    {
        EXPECT_TRUE(a.sOut == b.sOut);
        ASSERT_EQ(filesA.size(), filesB.size());
        for (const auto& [name, text] : filesA) {
            SCOPED_TRACE(name);
            ASSERT_EQ(filesB.count(name), 1u);
            EXPECT_EQ(text.size(), filesB.at(name).size());
            EXPECT_TRUE(text == filesB.at(name));
        }
    }

    // Every file the run wrote into the output directory, by name.
    std::map<std::string, std::string> OutputFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(m_dir.Dir() / kOut)) {
            const std::string name = e.path().filename().string();
            files[name] = m_dir.Read(kOut + "/" + name);
        }
        return files;
    }

    ExportDir m_dir;
};

bool Has(const std::string& s, const std::string& line)
{
    return s.find(line) != std::string::npos;
}

// ---------------------------------------------------------------------------

struct DirCase
{
    const char* szFile;
    const char* szTreeNote;      // line the tree file must hold, or null
    const char* szMissingOutput; // output that must not be written
};

TEST_F(RobustRun, ExportFileThatIsADirectoryCountsAsMissing)
{
    const DirCase cases[] = {
        {"zones.bin", nullptr, "Base_1234567/Base_1234567_zones.csv"},
        {"nodestatus.bin", "nodestatus.bin not found!\n",
         "Base_1234567/Base_1234567_00000200_rw.bin"},
        {"getnodes.bin", nullptr, "Base_1234567/Base_1234567_00000100_ro.bin"},
        {"getbase.bin", "getbase.bin not found!\n", "Base_1234567"},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(c.szFile);
        fs::remove_all(m_dir.Dir() / kOut);
        WriteSampleExport(m_dir);
        fs::remove(m_dir.Dir() / c.szFile);
        fs::create_directory(m_dir.Dir() / c.szFile);
        m_dir.Raw(std::string(c.szFile) + "/inside.bin", "keep");

        const Outcome o = RunChecked();
        EXPECT_TRUE(Has(o.sOut, std::string("+ Open ") + c.szFile + " 0 \n")) << o.sOut;
        EXPECT_FALSE(m_dir.Exists(c.szMissingOutput));
        if (c.szTreeNote != nullptr) {
            // Without getbase.bin the output directory is "Base_".
            const std::string out = std::string(c.szFile) == "getbase.bin" ? "Base_" : kOut;
            EXPECT_TRUE(Has(m_dir.Tree(out), c.szTreeNote)) << m_dir.Tree(out);
        }
        fs::remove_all(m_dir.Dir() / c.szFile);
        fs::remove_all(m_dir.Dir() / "Base_");
    }
}

TEST_F(RobustRun, UnreadableExportFilesCountAsMissing)
{
    const fs::path probe = m_dir.Dir() / "eventlogrec.bin";
    ::chmod(probe.c_str(), 0);
    if (!PermissionsBind(probe, false))
        GTEST_SKIP() << "chmod 000 does not stop reading here (privileged, and an unprivileged "
                        "child could not be made): unreadable files not tested";
    ::chmod((m_dir.Dir() / "basestatus.bin").c_str(), 0);
    ::chmod(m_dir.Dir().c_str(), 0777); // an unprivileged run must create its output

    const Outcome o = RunChecked(::geteuid() == 0);
    EXPECT_TRUE(Has(o.sOut, "+ Open eventlogrec.bin 0 \n")) << o.sOut;
    EXPECT_TRUE(Has(o.sOut, "+ Open basestatus.bin 0 \n")) << o.sOut;
    EXPECT_FALSE(m_dir.Exists(kOut + "/" + kOut + "_eventlogrec.csv"));
    EXPECT_TRUE(m_dir.Exists(kOut + "/" + kOut + "_systemlogrec.csv"));
    EXPECT_EQ(m_dir.Tree(kOut), "basestatus.bin not found!\n");
}

TEST_F(RobustRun, ExportFilesOfSeveralGigabytes)
{
    // Sparse files of 5 GiB behind their real first records, chosen among
    // the files that the analyser does not read to their end: the base
    // record (only the first one counts), the router configuration (only
    // 30 records) and the alarm groups (the report ends at the first unused
    // group).
    constexpr off_t kHuge = 5LL << 30;
    // Two alarm groups, then the unused marker.
    m_dir.Raw("alarmgroups.bin", std::string(ALARMGROUPSRECORD::SIZE * 2, '\0') +
                                     std::string(ALARMGROUPSRECORD::SIZE, '\xFF'));
    for (const char* szName : {"getbase.bin", "routercfg.bin", "alarmgroups.bin"})
        ASSERT_EQ(::truncate((m_dir.Dir() / szName).c_str(), kHuge), 0) << szName;

    const auto t0 = std::chrono::steady_clock::now();
    const Outcome o = RunChecked();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(seconds.count(), 30.0);
    for (const char* szName : {"getbase.bin", "routercfg.bin", "alarmgroups.bin"})
        EXPECT_TRUE(Has(o.sOut, std::string("+ Open ") + szName + " 1 \n")) << o.sOut;
    // The first getbase.bin record names the output and is the tree's root.
    EXPECT_TRUE(m_dir.Tree(kOut).starts_with("Base 1234567;+")) << m_dir.Tree(kOut);
    EXPECT_TRUE(Has(o.sOut, "+ Creat rw and ro files for SN:200 TYPE: 2 DIRTY: 0\n"));
}

// The one line for an output directory that cannot be made: it stands for
// every file the run then fails to create in it.
std::string DirectoryFailureLine(const std::string& sReason)
{
    return "Error: cannot write " + kOut + ": " + sReason + "\n";
}

TEST_F(RobustRun, OutputDirectoryNameTakenByAFile)
{
    m_dir.Raw(kOut, "a file where the output directory belongs\n");

    const Outcome o = RunFailing();
    EXPECT_EQ(o.sErr, DirectoryFailureLine("Not a directory"));
    for (const char* szName : kReported) {
        const std::string bin = std::string("+ Open ") + szName + ".bin 1 \n";
        const std::string csv = "+ Open " + kOut + "/" + kOut + "_" + szName + ".csv 0 \n";
        EXPECT_TRUE(Has(o.sOut, bin + csv)) << szName << "\n" << o.sOut;
    }
    // Without the tree file the run ends at once: no images, no reports.
    EXPECT_TRUE(o.sOut.ends_with("+ Open " + kOut + "/" + kOut +
                                 "_analyzekelvoraTree.csv 0 \n+ Close files\n"))
        << o.sOut;
    EXPECT_FALSE(Has(o.sOut, "+ Start Analysing"));
    EXPECT_EQ(m_dir.Read(kOut), "a file where the output directory belongs\n");
}

TEST_F(RobustRun, ReadOnlyExportDirectory)
{
    ::chmod(m_dir.Dir().c_str(), 0555);
    if (!PermissionsBind(m_dir.Dir(), true))
        GTEST_SKIP() << "a read-only directory is still writable here (privileged, and an "
                        "unprivileged child could not be made): read-only export not tested";

    const Outcome o = RunFailing(::geteuid() == 0);
    EXPECT_EQ(o.sErr, DirectoryFailureLine("Permission denied"));
    EXPECT_TRUE(Has(o.sOut, "+ Open alarmgroups.bin 1 \n+ Open " + kOut + "/" + kOut +
                                "_alarmgroups.csv 0 \n"))
        << o.sOut;
    EXPECT_TRUE(o.sOut.ends_with("+ Open " + kOut + "/" + kOut +
                                 "_analyzekelvoraTree.csv 0 \n+ Close files\n"))
        << o.sOut;
    EXPECT_FALSE(m_dir.Exists(kOut));
}

// ---------------------------------------------------------------------------
// Bounded runs: exports of 64 KiB per file.

constexpr std::size_t k64K = 64 * 1024;

std::string RandomBytes(std::mt19937& rng, std::size_t cb)
{
    std::string s(cb, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

void PutDword(std::string& s, std::size_t ofs, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        s[ofs + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST_F(RobustRun, ExportsOf64KiBPerFileRunWellUnderASecond)
{
    const char* const shared[] = {"basestatus",   "getbase",     "nodestatus",  "routercfg",
                                  "physslotinfo", "slotmapping", "logslotinfo", "getnodes"};
    std::mt19937 rng(20240613);
    auto check = [&](const char* szWhat) {
        SCOPED_TRACE(szWhat);
        const Outcome o = RunChecked();
        EXPECT_LT(o.dCpuMs, kCpuLimitMs) << "CPU time in ms";
    };

    // Random bytes in every file, behind a real base record.
    for (int round = 0; round < 3; ++round) {
        for (const char* szName : shared)
            m_dir.Raw(std::string(szName) + ".bin", RandomBytes(rng, k64K));
        for (const char* szName : kReported)
            m_dir.Raw(std::string(szName) + ".bin", RandomBytes(rng, k64K));
        std::string base = RandomBytes(rng, k64K);
        PutDword(base, 0, kBaseSN);
        m_dir.Raw("getbase.bin", base);
        check("random");
        fs::remove_all(m_dir.Dir() / kOut);
    }

    // Every node a probe below the base, every physical slot one of theirs
    // and tables full of slots that match nothing: the most lookups per
    // row that 64 KiB files allow.
    std::string status;
    for (DWORD i = 0; status.size() + DASNODESTATUS::SIZE <= k64K; ++i) {
        DASNODESTATUS s;
        s.Node.dwNodeSN = 1000 + i;
        s.Node.byNodeType = static_cast<BYTE>(i % 2 == 0 ? 2 : 3);
        s.NodeStatus.wFirmwareVersion = 0x0200;
        s.dwRadioHost = kBaseSN;
        status += ExportDir::Bytes(s);
    }
    m_dir.Raw("nodestatus.bin", status);
    std::string phys(k64K - k64K % PHYSICALSLOTINFO::SIZE, '\0');
    for (std::size_t k = 0; k * PHYSICALSLOTINFO::SIZE < phys.size(); ++k) {
        PutDword(phys, k * PHYSICALSLOTINFO::SIZE, static_cast<DWORD>(1000 + k % 340));
        PutDword(phys, k * PHYSICALSLOTINFO::SIZE + 4, static_cast<DWORD>(k % 8));
    }
    m_dir.Raw("physslotinfo.bin", phys);
    std::string map(k64K, '\0');
    for (std::size_t k = 0; k < k64K / 4; ++k)
        PutDword(map, k * 4, static_cast<DWORD>(k + 7));
    m_dir.Raw("slotmapping.bin", map);
    m_dir.Raw("logslotinfo.bin", RandomBytes(rng, k64K));
    std::string nodes;
    for (DWORD i = 0; nodes.size() + DASNODEGET::SIZE <= k64K; ++i) {
        DASNODEGET g;
        g.Node.dwNodeSN = 1000 + 340 - 1 - i; // found late in every search
        g.Node.byNodeType = 2;
        g.byConf = kvtest::MakeImage({});
        nodes += ExportDir::Bytes(g);
    }
    m_dir.Raw("getnodes.bin", nodes);
    check("probes");
    // Every radio probe (every second node) has its row with probe detail.
    const std::string report = m_dir.Read(kOut + "/" + kOut + "_Radio_Probe.csv");
    const auto rows = std::count(report.begin(), report.end(), '\n');
    EXPECT_GT(rows, static_cast<long>(status.size() / DASNODESTATUS::SIZE / 2))
        << report.substr(0, 2000);
}

// Logs of many read blocks are formatted on every processor: the run writes
// exactly what a run on a single processor writes, console included. The
// logs hold random records, so every branch of every line meets the blocks.
TEST_F(RobustRun, LogsOfManyBlocksWriteTheSameBytesOnOneProcessorAndOnAll)
{
    std::mt19937 rng(20261213);
    // Three times the size a log is read whole up to, and a fragment; under
    // a sanitizer a little more than that size: still dozens of blocks.
    const std::size_t cbLog = kvtest::kSanitized ? (1u << 20) + (64u << 10) + 5 : (3u << 20) + 5;
    for (const char* szName : {"eventlogrec", "systemlogrec", "radiologrec", "alarmlogrec",
                               "errorlogrec", "tourlogrec", "gsmstatlogrec"})
        m_dir.Raw(std::string(szName) + ".bin", RandomBytes(rng, cbLog));
    const Outcome all = RunChecked();
    const auto filesAll = OutputFiles();
    fs::remove_all(m_dir.Dir() / kOut);
    const Outcome one = RunChecked(false, true);
    const auto filesOne = OutputFiles();
    ExpectSameRun(all, filesAll, one, filesOne);
    // Every log's report has a line per record at least.
    const std::string events = filesAll.at(kOut + "_eventlogrec.csv");
    EXPECT_GE(std::count(events.begin(), events.end(), '\n'),
              static_cast<long>(cbLog / DASLOGENTRY::SIZE));
}

// Where no thread can be started, the reports and the blocks of the logs
// are written on the calling thread: the same bytes, console included.
TEST_F(RobustRun, NoThreadsToStartWriteTheSameBytes)
{
    std::mt19937 rng(4242);
    for (const char* szName : {"eventlogrec", "radiologrec", "alarmlogrec"})
        m_dir.Raw(std::string(szName) + ".bin", RandomBytes(rng, (2u << 20) + 3));
    const Outcome normal = RunChecked();
    const auto filesNormal = OutputFiles();
    fs::remove_all(m_dir.Dir() / kOut);
    ::chmod(m_dir.Dir().c_str(), 0777); // an unprivileged run must create its output
    const Outcome limited = RunChecked(::geteuid() == 0, false, true);
    const auto filesLimited = OutputFiles();
    ExpectSameRun(normal, filesNormal, limited, filesLimited);
}

// ---------------------------------------------------------------------------
// Output that the file system refuses part-way.

// The closing line of a component report, by the end of its file name.
const std::pair<const char*, const char*> kCompCloses[] = {
    {"_Radio_Router.csv", "pRadRoutFile"},   {"_Radio_Probe.csv", "pRadProbFile"},
    {"_Ethernet_Probe.csv", "pEthProbFile"}, {"_Converter.csv", "pConvFile"},
    {"_Extender.csv", "pExtendFile"},        {"_Drivercab_Unit.csv", "pDrivcabUniFile"}};

// The console of a run that wrote everything, with the close result -1 for
// each component report among the failed files.
std::string ConsoleWithFailures(std::string sOut, const std::set<std::string>& failed)
{
    for (const std::string& name : failed)
        for (const auto& [szTail, szClose] : kCompCloses)
            if (name.ends_with(szTail)) {
                const std::string from = std::string("close ") + szClose + " 0\n";
                const std::size_t at = sOut.find(from);
                if (at != std::string::npos)
                    sOut.replace(at, from.size(), std::string("close ") + szClose + " -1\n");
            }
    return sOut;
}

// The names of the output files named on standard error, each line checked
// for its form and its reason.
std::set<std::string> NamedFiles(const std::string& sErr, const std::string& sReason)
{
    std::set<std::string> named;
    std::istringstream in(sErr);
    std::string line;
    const std::string head = "Error: cannot write " + kOut + "/";
    const std::string tail = ": " + sReason;
    while (std::getline(in, line)) {
        EXPECT_TRUE(line.starts_with(head) && line.ends_with(tail)) << line;
        if (line.starts_with(head) && line.ends_with(tail))
            named.insert(line.substr(head.size(), line.size() - head.size() - tail.size()));
    }
    return named;
}

// Logs whose reports grow well past a few kilobytes.
void WriteLongLogs(const ExportDir& d)
{
    std::mt19937 rng(1515);
    for (const char* szName : {"eventlogrec", "systemlogrec", "radiologrec"})
        d.Raw(std::string(szName) + ".bin", RandomBytes(rng, 16 * 3000));
}

TEST_F(RobustRun, FileSizeLimit)
{
    WriteLongLogs(m_dir);
    const Outcome clean = RunChecked();
    const auto files = OutputFiles();
    fs::remove_all(m_dir.Dir() / kOut);

    constexpr rlim_t kLimit = 16 * 1024;
    std::set<std::string> bigger;
    std::string sErr;
    for (const auto& [name, text] : files)
        if (text.size() > kLimit) {
            bigger.insert(name);
            sErr += "Error: cannot write " + kOut + "/" + name + ": File too large\n";
        }
    ASSERT_FALSE(bigger.empty());
    ASSERT_LT(bigger.size(), files.size());

    const Outcome o = RunFailing(false, kLimit);
    EXPECT_EQ(o.sErr, sErr);
    EXPECT_TRUE(o.sOut == ConsoleWithFailures(clean.sOut, bigger));
    const auto after = OutputFiles();
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        if (bigger.count(name) != 0)
            EXPECT_EQ(after.count(name), 0u) << "a file cut short is left";
        else
            EXPECT_TRUE(after.count(name) == 1 && after.at(name) == text);
    }
    EXPECT_EQ(after.size(), files.size() - bigger.size());
}

// A small tmpfs that the output fills up. Which files meet the full disk
// depends on the order the threads write in; each of them is named and
// gone, every other file is whole.
TEST_F(RobustRun, FullFileSystem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "not running as root: no tmpfs can be mounted, a full file system is "
                        "not tested (FileSizeLimit covers writes that fail)";
    WriteLongLogs(m_dir);
    const Outcome clean = RunChecked();
    const auto files = OutputFiles();
    fs::remove_all(m_dir.Dir() / kOut);

    // Room for the export (a page at least per file) and a little more.
    std::uintmax_t cbExport = 0;
    std::map<std::string, std::string> exportFiles;
    for (const auto& e : fs::directory_iterator(m_dir.Dir())) {
        const std::string name = e.path().filename().string();
        exportFiles[name] = m_dir.Read(name);
        cbExport += (exportFiles[name].size() + 4095) / 4096 * 4096;
    }
    const fs::path mnt = m_dir.Dir() / "tmpfs";
    fs::create_directory(mnt);
    const std::string opts = "size=" + std::to_string(cbExport + 8 * 4096);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, opts.c_str()) != 0)
        GTEST_SKIP() << "mounting a tmpfs was refused (" << std::strerror(errno)
                     << "): a full file system is not tested (FileSizeLimit covers writes "
                        "that fail)";
    struct Unmount
    {
        const fs::path& p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt};
    for (const auto& [name, bytes] : exportFiles)
        std::ofstream(mnt / name, std::ios::binary) << bytes;

    const Outcome o = RunAnalyzer(mnt);
    EXPECT_TRUE(o.bExited) << "signal " << o.iSignal << "\n" << o.sErr;
    EXPECT_EQ(o.iExitCode, 1) << o.sErr;
    const std::set<std::string> named = NamedFiles(o.sErr, "No space left on device");
    EXPECT_FALSE(named.empty());
    EXPECT_TRUE(o.sOut == ConsoleWithFailures(clean.sOut, named)) << o.sOut;
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        const fs::path out = mnt / kOut / name;
        if (named.count(name) != 0) {
            EXPECT_FALSE(fs::exists(out)) << "a file cut short is left";
            continue;
        }
        ASSERT_TRUE(fs::exists(out));
        std::ifstream in(out, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        EXPECT_TRUE(ss.str() == text);
    }
    for (const std::string& name : named)
        EXPECT_EQ(files.count(name), 1u) << name;
    for (const auto& [name, bytes] : exportFiles) {
        std::ifstream in(mnt / name, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        EXPECT_TRUE(ss.str() == bytes) << "export file " << name << " changed";
    }
}

} // namespace
