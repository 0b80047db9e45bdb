#include "osfile.h"

#include <algorithm>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Files are handled by the system's own calls, never through the C runtime,
// so no byte is translated: reports and the console keep their "\n" line
// ends exactly as on every other system. Paths are passed in the code page
// the command line arrives in; "/" separates folders as "\" does.

namespace {

HANDLE Handle(OsFileHandle h)
{
    return reinterpret_cast<HANDLE>(h);
}

OsFileHandle FromHandle(HANDLE h)
{
    return reinterpret_cast<OsFileHandle>(h);
}

// The system's text for an error code, without the line end it carries.
std::string ErrorText(DWORD dwErr)
{
    char* psz = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, dwErr, 0, reinterpret_cast<char*>(&psz), 0, nullptr);
    std::string s;
    if (n != 0 && psz != nullptr)
        s.assign(psz, n);
    if (psz != nullptr)
        ::LocalFree(psz);
    while (!s.empty() &&
           (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    if (s.empty())
        s = "system error " + std::to_string(dwErr);
    return s;
}

void SetReason(std::string* psReason, DWORD dwErr)
{
    if (psReason != nullptr)
        *psReason = ErrorText(dwErr);
}

bool IsDirectory(const std::string& sPath)
{
    const DWORD dwAttr = ::GetFileAttributesA(sPath.c_str());
    return dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// ReadFile and WriteFile take at most 4 GiB - 1 at once.
constexpr std::size_t kMaxChunk = 1u << 30;

} // namespace

bool OsOpenRead(const std::string& sPath, OsFileHandle* phFile, std::uint64_t* pqwSize,
                std::string* psReason)
{
    // Others may keep the export open, even for writing; we only read.
    const HANDLE h = ::CreateFileA(sPath.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD dwErr = ::GetLastError();
        // A directory cannot be opened this way; say what it is, as elsewhere.
        if (IsDirectory(sPath)) {
            if (psReason != nullptr)
                *psReason = "not a regular file";
        } else {
            SetReason(psReason, dwErr);
        }
        return false;
    }
    LARGE_INTEGER size{};
    // A pipe, a console or a device in place of an export is refused.
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        ::CloseHandle(h);
        if (psReason != nullptr)
            *psReason = "not a regular file";
        return false;
    }
    *phFile = FromHandle(h);
    *pqwSize = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

bool OsReadAt(OsFileHandle hFile, std::uint64_t qwOffset, void* pOut, std::size_t cb)
{
    auto* p = static_cast<char*>(pOut);
    std::size_t done = 0;
    while (done < cb) {
        const std::uint64_t at = qwOffset + done;
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(at);
        ov.OffsetHigh = static_cast<DWORD>(at >> 32);
        const auto want = static_cast<DWORD>(std::min(cb - done, kMaxChunk));
        DWORD got = 0;
        if (!::ReadFile(Handle(hFile), p + done, want, &got, &ov) || got == 0)
            return false;
        done += got;
    }
    return true;
}

bool OsCreateWrite(const std::string& sPath, OsFileHandle* phFile, std::string* psReason)
{
    const HANDLE h = ::CreateFileA(sPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetReason(psReason, ::GetLastError());
        return false;
    }
    *phFile = FromHandle(h);
    return true;
}

bool OsMayReplace(const std::string& sPath, std::string* psReason)
{
    const DWORD dwAttr = ::GetFileAttributesA(sPath.c_str());
    if (dwAttr == INVALID_FILE_ATTRIBUTES)
        return true; // nothing there; anything else the rename will say
    // A folder, or a file marked read-only: creating it would be refused so.
    if ((dwAttr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        SetReason(psReason, ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool OsRename(const std::string& sFrom, const std::string& sTo, std::string* psReason)
{
    // Replaces an existing file in one step; the file is closed already,
    // and both names lie on the same volume.
    if (::MoveFileExA(sFrom.c_str(), sTo.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    SetReason(psReason, ::GetLastError());
    return false;
}

bool OsRemoveFile(const std::string& sPath)
{
    return ::DeleteFileA(sPath.c_str()) != 0;
}

unsigned long OsProcessId()
{
    return static_cast<unsigned long>(::GetCurrentProcessId());
}

bool OsProcessRunning(unsigned long ulPid)
{
    if (ulPid == 0)
        return false;
    const HANDLE h =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(ulPid));
    if (h == nullptr)
        return ::GetLastError() != ERROR_INVALID_PARAMETER; // denied: it is there
    // A process that ended may still be held open by someone.
    DWORD dwCode = 0;
    const bool bRunning = ::GetExitCodeProcess(h, &dwCode) && dwCode == STILL_ACTIVE;
    ::CloseHandle(h);
    return bRunning;
}

std::vector<std::string> OsListDirectory(const std::string& sPath)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd{};
    const std::string sPattern = sPath.empty() ? std::string("*") : sPath + "/*";
    const HANDLE h = ::FindFirstFileA(sPattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string sName = fd.cFileName;
        if (sName != "." && sName != "..")
            names.push_back(sName);
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
    return names;
}

bool OsWriteAll(OsFileHandle hFile, const void* p, std::size_t cb, std::string* psReason)
{
    const auto* pc = static_cast<const char*>(p);
    std::size_t done = 0;
    while (done < cb) {
        const auto want = static_cast<DWORD>(std::min(cb - done, kMaxChunk));
        DWORD put = 0;
        if (!::WriteFile(Handle(hFile), pc + done, want, &put, nullptr)) {
            SetReason(psReason, ::GetLastError());
            return false;
        }
        if (put == 0) {
            SetReason(psReason, ERROR_DISK_FULL);
            return false;
        }
        done += put;
    }
    return true;
}

// Files here grow as they are written; nothing is set aside in advance.
bool OsReserve(OsFileHandle, std::uint64_t, std::uint64_t)
{
    return false;
}

OsFileHandle OsStdout()
{
    // Written with WriteFile as any other file: the bytes arrive unchanged,
    // whether standard output is a file, a pipe or the console.
    return FromHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
}

bool OsStderrIsTerminal()
{
    DWORD dwMode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &dwMode) != 0;
}

bool OsClose(OsFileHandle hFile, std::string* psReason)
{
    if (!::CloseHandle(Handle(hFile))) {
        SetReason(psReason, ::GetLastError());
        return false;
    }
    return true;
}

bool OsMakeDirectory(const std::string& sPath, std::string* psReason)
{
    if (::CreateDirectoryA(sPath.c_str(), nullptr))
        return true;
    const DWORD dwErr = ::GetLastError();
    if (dwErr == ERROR_ALREADY_EXISTS && IsDirectory(sPath))
        return true;
    SetReason(psReason, dwErr);
    return false;
}

OsPathKind OsKindOfPath(const std::string& sPath)
{
    const DWORD dwAttr = ::GetFileAttributesA(sPath.c_str());
    if (dwAttr == INVALID_FILE_ATTRIBUTES)
        return OsPathKind::None;
    return (dwAttr & FILE_ATTRIBUTE_DIRECTORY) != 0 ? OsPathKind::Directory : OsPathKind::Other;
}

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The length of the part of a path that is no directory to create: "C:\",
// "C:", "\", or "\\server\share\".
std::size_t RootLength(const std::string& s)
{
    if (s.size() >= 2 && s[1] == ':')
        return s.size() >= 3 && IsSeparator(s[2]) ? 3 : 2;
    if (s.size() >= 2 && IsSeparator(s[0]) && IsSeparator(s[1])) {
        std::size_t pos = 2;
        for (int nSeparators = 0; pos < s.size() && nSeparators < 2; ++pos)
            if (IsSeparator(s[pos]))
                ++nSeparators;
        return pos;
    }
    return !s.empty() && IsSeparator(s[0]) ? 1 : 0;
}

} // namespace

bool OsMakeDirectories(const std::string& sPath, std::string* psReason)
{
    if (IsDirectory(sPath))
        return true;
    // Every parent from the top down ("a", "a\b", then "a\b\c"); the root
    // and the empty names of doubled or trailing separators are no parents.
    for (std::size_t pos = RootLength(sPath); pos < sPath.size(); ++pos) {
        if (IsSeparator(sPath[pos]) && pos > 0 && !IsSeparator(sPath[pos - 1]) &&
            !OsMakeDirectory(sPath.substr(0, pos), psReason))
            return false;
    }
    return OsMakeDirectory(sPath, psReason);
}
