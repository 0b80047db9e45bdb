/*
 * Wraps POSIX descriptor calls in functions that return a bool and, where the caller passes a
 * string, the system's reason as text. A handle is the descriptor number itself, so whoever opens
 * one must hand it to OsClose, and reads and writes in between go through Fd. Interrupted
 * transfers are resumed and partial ones continued, so a true result covers the whole byte count.
 * The path functions keep no state and look at the file system afresh on each call.
 */
#include "osfile.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

int Fd(OsFileHandle h)
{
    return static_cast<int>(h);
}

// Takes the error number as an argument, so errno is read before building the text can change it.
// Callers that want no reason pass null.
void SetReason(std::string* psReason, int iErr)
{
    if (psReason != nullptr)
        *psReason = std::generic_category().message(iErr);
}

} // namespace

// On failure *phFile and *pqwSize keep their old values, so the caller must go by the result.
bool OsOpenRead(const std::string& sPath, OsFileHandle* phFile, std::uint64_t* pqwSize,
                std::string* psReason)
{
    // Non-blocking, so that a FIFO in place of an export cannot stall the run.
    const int fd = ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetReason(psReason, errno);
        return false;
    }
    struct stat st
    {
    };
    // The kind is checked on the open descriptor, not on the path, so the file judged is the file
    // read even if the name is replaced meanwhile. Refusing a negative size keeps the cast to
    // unsigned below meaningful.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        if (psReason != nullptr)
            *psReason = "not a regular file";
        return false;
    }
    *phFile = fd;
    *pqwSize = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// pread leaves the descriptor's file position alone, so reads at different offsets do not disturb
// each other. After a false result part of pOut may already be overwritten.
bool OsReadAt(OsFileHandle hFile, std::uint64_t qwOffset, void* pOut, std::size_t cb)
{
    auto* p = static_cast<char*>(pOut);
    std::size_t done = 0;
    while (done < cb) {
        const ssize_t n =
            ::pread(Fd(hFile), p + done, cb - done, static_cast<off_t>(qwOffset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end of file: asking for 100 bytes at offset 950 of a 1000-byte file gets 50,
        // then 0, and fails.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OsCreateWrite(const std::string& sPath, OsFileHandle* phFile, std::string* psReason)
{
    const int fd = ::open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetReason(psReason, errno);
        return false;
    }
    *phFile = fd;
    return true;
}

bool OsMayReplace(const std::string& sPath, std::string* psReason)
{
    struct stat st
    {
    };
    if (::stat(sPath.c_str(), &st) != 0)
        return true; // nothing there; anything else the rename will say
    if (S_ISDIR(st.st_mode)) {
        SetReason(psReason, EISDIR);
        return false;
    }
    // ENOENT here means the file vanished after the stat, which leaves the name free.
    if (::access(sPath.c_str(), W_OK) != 0 && errno != ENOENT) {
        SetReason(psReason, errno);
        return false;
    }
    return true;
}

bool OsRename(const std::string& sFrom, const std::string& sTo, std::string* psReason)
{
    if (::rename(sFrom.c_str(), sTo.c_str()) == 0)
        return true;
    SetReason(psReason, errno);
    return false;
}

bool OsRemoveFile(const std::string& sPath)
{
    return ::unlink(sPath.c_str()) == 0;
}

unsigned long OsProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

bool OsProcessRunning(unsigned long ulPid)
{
    // 0 and numbers past pid_t would mean a group or nothing to kill().
    if (ulPid == 0 || ulPid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max()))
        return false;
    // Signal 0 delivers nothing and only checks the target. EPERM still proves that the process
    // exists, under another user.
    return ::kill(static_cast<pid_t>(ulPid), 0) == 0 || errno == EPERM;
}

std::vector<std::string> OsListDirectory(const std::string& sPath)
{
    std::vector<std::string> names;
    DIR* pDir = ::opendir(sPath.c_str());
    if (pDir == nullptr)
        return names;
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string sName = pEntry->d_name;
        if (sName != "." && sName != "..")
            names.push_back(sName);
    }
    ::closedir(pDir);
    return names;
}

bool OsWriteAll(OsFileHandle hFile, const void* p, std::size_t cb, std::string* psReason)
{
    const auto* pc = static_cast<const char*>(p);
    std::size_t done = 0;
    while (done < cb) {
        const ssize_t n = ::write(Fd(hFile), pc + done, cb - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetReason(psReason, errno);
            return false;
        }
        // A write that returns 0 sets no errno, so a reason is supplied; looping on could go on
        // forever.
        if (n == 0) {
            SetReason(psReason, ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OsReserve(OsFileHandle hFile, std::uint64_t qwOffset, std::uint64_t cb)
{
#if defined(__linux__)
    if (qwOffset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - cb)
        return false;
    int iResult = 0;
    do {
        iResult = ::fallocate(Fd(hFile), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(qwOffset),
                              static_cast<off_t>(cb));
    } while (iResult != 0 && errno == EINTR);
    return iResult == 0;
#else
    (void)hFile;
    (void)qwOffset;
    (void)cb;
    return false;
#endif
}

OsFileHandle OsStdout()
{
    return STDOUT_FILENO;
}

bool OsStderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool OsClose(OsFileHandle hFile, std::string* psReason)
{
    // On Linux the descriptor is already released when close reports EINTR, and a second close
    // could hit a number another thread has just been given.
    if (::close(Fd(hFile)) != 0 && errno != EINTR) {
        SetReason(psReason, errno);
        return false;
    }
    return true;
}

bool OsMakeDirectory(const std::string& sPath, std::string* psReason)
{
    if (::mkdir(sPath.c_str(), 0777) == 0)
        return true;
    // Saved because the stat below may overwrite errno.
    const int iErr = errno;
    struct stat st
    {
    };
    if (iErr == EEXIST && ::stat(sPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    // Something else under the name: "Not a directory" says more than
    // "File exists".
    SetReason(psReason, iErr == EEXIST ? ENOTDIR : iErr);
    return false;
}

OsPathKind OsKindOfPath(const std::string& sPath)
{
    struct stat st
    {
    };
    if (::stat(sPath.c_str(), &st) != 0)
        return OsPathKind::None;
    return S_ISDIR(st.st_mode) ? OsPathKind::Directory : OsPathKind::Other;
}

bool OsMakeDirectories(const std::string& sPath, std::string* psReason)
{
    if (OsKindOfPath(sPath) == OsPathKind::Directory)
        return true;
    // Every parent from the top down ("a", "a/b", then "a/b/c"); the root
    // and the empty names of doubled or trailing slashes are no parents.
    for (std::size_t pos = sPath.find('/', 1); pos != std::string::npos;
         pos = sPath.find('/', pos + 1)) {
        // For "out//x/" this makes "out", skips the second slash, then makes "out//x"; the final
        // call finds that directory present and succeeds. Parents made before a failure stay.
        if (sPath[pos - 1] != '/' && !OsMakeDirectory(sPath.substr(0, pos), psReason))
            return false;
    }
    return OsMakeDirectory(sPath, psReason);
}
