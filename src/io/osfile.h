// The operating system's files, as the analyser uses them: a file opened for
// reading at any offset, a file created for writing front to back, and the
// output directory. Every call gives the system's reason when it fails.
// One source file per system implements this (osfile_posix.cpp here).
#ifndef KV_OSFILE_H
#define KV_OSFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An open file of the system; kNoOsFile when there is none.
using OsFileHandle = std::intptr_t;
constexpr OsFileHandle kNoOsFile = -1;

// Opens a regular file for reading and gives its size. A directory or any
// other kind of file fails as well (reason "not a regular file").
bool OsOpenRead(const std::string& sPath, OsFileHandle* phFile, std::uint64_t* pqwSize,
                std::string* psReason);
// Reads exactly cb bytes at qwOffset; false on an error or a short file.
bool OsReadAt(OsFileHandle hFile, std::uint64_t qwOffset, void* pOut, std::size_t cb);

// Creates (or truncates) a file for writing.
bool OsCreateWrite(const std::string& sPath, OsFileHandle* phFile, std::string* psReason);
// Whether a file written under another name may later replace sPath:
// nothing is there, or a file that may be written. A directory, or a file
// that may not be written, fails with the reason opening it would give.
bool OsMayReplace(const std::string& sPath, std::string* psReason);
// Gives the closed file sFrom the name sTo in one step, replacing a file of
// that name: whoever opens sTo finds the old file or the new one, never a
// part of either. Both names lie in the same directory.
bool OsRename(const std::string& sFrom, const std::string& sTo, std::string* psReason);
// Removes a file; false when it was not there or could not be removed.
bool OsRemoveFile(const std::string& sPath);
// The number of this process, for names that no other process running uses.
unsigned long OsProcessId();
// Whether a process of that number is running on this machine (false for
// numbers no process can have).
bool OsProcessRunning(unsigned long ulPid);
// The names of the entries of a directory ("." and ".." left out); empty
// when it cannot be read.
std::vector<std::string> OsListDirectory(const std::string& sPath);
// Writes all cb bytes; false (with the reason) when the system takes fewer.
bool OsWriteAll(OsFileHandle hFile, const void* p, std::size_t cb, std::string* psReason);
// Asks the file system to set aside the cb bytes from qwOffset for a file
// being written front to back, its size left as it is: large files are then
// written with less work per page. Only a hint: false where the system or
// the file (a pipe, a device) cannot, and nothing is changed then.
bool OsReserve(OsFileHandle hFile, std::uint64_t qwOffset, std::uint64_t cb);
// The handle of standard output, which is never closed.
OsFileHandle OsStdout();
// Whether standard error goes to a terminal (a console on Windows) rather
// than to a file or a pipe.
bool OsStderrIsTerminal();

// Closes a file; false (with the reason) when the system reports an error,
// which for a file written means that its last bytes may be lost.
bool OsClose(OsFileHandle hFile, std::string* psReason);

// Creates a directory; one that exists already is used as it is. Another
// kind of file under the name fails with the reason "Not a directory".
bool OsMakeDirectory(const std::string& sPath, std::string* psReason);

// What a path names: nothing (or nothing the process may look at), a
// directory, or another kind of file.
enum class OsPathKind
{
    None,
    Directory,
    Other,
};
OsPathKind OsKindOfPath(const std::string& sPath);

// Creates a directory and every missing parent of it; an existing directory
// is used as it is. Fails (with the system's reason) when a part of the path
// is another kind of file or cannot be created.
bool OsMakeDirectories(const std::string& sPath, std::string* psReason);

#endif
