// Whole analyser runs on export directories built from the fuzz input (see
// exportframe.h). Each run gets a fresh directory: the export files are
// written into it, the analyser runs with it as working directory and its
// console collected in memory, and the directory is removed afterwards.
//
// Beside the sanitizers, every run checks what must hold for any export:
// the run ends with its closing console line, the export files are left
// byte for byte as they were, and nothing but the one output directory is
// created beside them.
#include "exportframe.h"

#include "driver.h"
#include "outfile.h"
#include "runstate.h"
#include "tree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string g_sWorkRoot; // private parent of the per-run directories
int g_fdHome = -1;       // the fuzzer's own working directory

void Fail(const char* szWhat, const std::string& sDetail)
{
    // The fuzzer reports the abort with the input that caused it.
    std::fprintf(stderr, "fuzz_analyzer: %s: %s\n", szWhat, sDetail.c_str());
    std::abort();
}

bool WriteWhole(const std::string& sPath, const std::uint8_t* p, std::size_t cb)
{
    int fd = ::open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool bOk = true;
    while (cb > 0 && bOk) {
        ssize_t n = ::write(fd, p, cb);
        bOk = n > 0;
        if (bOk) {
            p += n;
            cb -= static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return bOk;
}

std::string ReadWhole(const std::string& sPath)
{
    std::string s;
    int fd = ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return s;
}

void InitOnce()
{
    if (!g_sWorkRoot.empty())
        return;
    // A memory file system keeps the many small files of a run off the disk.
    std::string sBase = "/dev/shm";
    if (const char* szTmp = std::getenv("TMPDIR"))
        sBase = szTmp;
    else if (::access(sBase.c_str(), W_OK) != 0)
        sBase = "/tmp";
    std::string sTemplate = sBase + "/kvfuzz-analyzer.XXXXXX";
    std::vector<char> buf(sTemplate.begin(), sTemplate.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        Fail("mkdtemp", sTemplate);
    g_sWorkRoot = buf.data();
    g_fdHome = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_fdHome < 0)
        Fail("open", "working directory");
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_sWorkRoot, ec);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    InitOnce();
    const std::string sRun = g_sWorkRoot + "/run";
    std::error_code ec;
    fs::remove_all(sRun, ec);
    if (::mkdir(sRun.c_str(), 0755) != 0)
        Fail("mkdir", sRun);

    // The export directory: regular files, directories standing in for
    // files, and absent files.
    const std::vector<kvfuzz::FramedFile> files = kvfuzz::SplitFrames(pData, cb);
    std::set<std::string> exportEntries;
    for (std::size_t i = 0; i < kvfuzz::kNumExports; ++i) {
        const std::string sName = std::string(kvfuzz::kExportNames[i]) + ".bin";
        const std::string sPath = sRun + "/" + sName;
        if (files[i].kind == kvfuzz::FileKind::Regular) {
            if (!WriteWhole(sPath, files[i].pData, files[i].cb))
                Fail("write", sPath);
            exportEntries.insert(sName);
        } else if (files[i].kind == kvfuzz::FileKind::Directory) {
            if (::mkdir(sPath.c_str(), 0755) != 0)
                Fail("mkdir", sPath);
            exportEntries.insert(sName);
        }
    }

    auto pConsole = OutFile::Memory();
    ConsoleRedirect(pConsole.get());
    if (::chdir(sRun.c_str()) != 0)
        Fail("chdir", sRun);
    const int rc = AnalyzeExport();
    if (::fchdir(g_fdHome) != 0)
        Fail("fchdir", "back");
    ConsoleRedirect(nullptr);
    ResetRunState();
    ResetTreeState();

    if (rc != 0)
        Fail("exit code", std::to_string(rc));
    const std::string& sConsole = pConsole->Text();
    static const char kLast[] = "+ Close files\n";
    if (sConsole.size() < sizeof kLast - 1 ||
        sConsole.compare(sConsole.size() - (sizeof kLast - 1), std::string::npos, kLast) != 0)
        Fail("console", "run does not end with its closing line");

    // The export files are untouched; the only new entry is the output
    // directory.
    int nOutDirs = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(sRun)) {
        const std::string sName = e.path().filename().string();
        if (exportEntries.count(sName) != 0)
            continue;
        if (sName.rfind("Base_", 0) == 0 && e.is_directory() && ++nOutDirs == 1)
            continue;
        Fail("stray entry in the export directory", sName);
    }
    for (std::size_t i = 0; i < kvfuzz::kNumExports; ++i) {
        const std::string sPath = sRun + "/" + kvfuzz::kExportNames[i] + ".bin";
        if (files[i].kind == kvfuzz::FileKind::Regular) {
            const std::string sNow = ReadWhole(sPath);
            if (sNow.size() != files[i].cb ||
                std::memcmp(sNow.data(), files[i].pData, files[i].cb) != 0)
                Fail("export file changed", sPath);
        } else if (files[i].kind == kvfuzz::FileKind::Directory) {
            if (!fs::is_directory(sPath) || !fs::is_empty(sPath))
                Fail("export directory entry changed", sPath);
        }
    }
    fs::remove_all(sRun, ec);
    return 0;
}
