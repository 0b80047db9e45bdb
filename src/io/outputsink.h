// Where a run writes its output: the output directory and the files in it,
// in a directory of the file system or in memory. A file appears under its
// name only when it was written and closed whole: until then it is written
// under a temporary name (in memory: kept apart), and an older file of that
// name stays as it was. Every failure to create the directory or to open,
// write, close or rename a file is recorded with the path and the reason;
// the run goes on as before (a file that does not open is skipped, the rest
// of a file that cannot be written is dropped and the file never appears
// under its name), and the caller decides what to do with the failures
// afterwards.
#ifndef KV_OUTPUTSINK_H
#define KV_OUTPUTSINK_H

#include "outfile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class OutputSink
{
  public:
    virtual ~OutputSink() = default;
    // Creates the directory sPath; one that exists already is used as it is.
    // False when it cannot be created (the failure is recorded).
    virtual bool MakeDirectory(const std::string& sPath) = 0;
    // Opens the file sPath for writing; it replaces a file of that name when
    // its writer is closed after every byte was written. nullptr when it
    // cannot be opened (the failure is recorded). Files may be created and
    // written on several threads at once.
    virtual std::unique_ptr<OutFile> Create(const std::string& sPath) = 0;
    // Every failure so far, in the order they happened.
    std::vector<OutputFailure> Failures() const { return m_failures.All(); }
    // The path of every file Create opened so far, in the order they were
    // opened, whatever happened to their writes afterwards.
    std::vector<std::string> Opened() const;

  protected:
    // Records that Create opened sPath.
    void NoteOpened(const std::string& sPath);

    OutputFailureLog m_failures;

  private:
    mutable std::mutex m_openedMutex;
    std::vector<std::string> m_opened;
};

// Paths relative to a directory of the file system; the empty name is the
// working directory. Failures name the path as given to the system (the
// directory joined in front). Each file is written under a temporary name
// beside it and renamed when closed whole (OutFile::CreateAtomic); a run
// killed meanwhile leaves only such dot-named temporary files besides
// whole ones, which making the directory in a later run removes.
class DirectorySink final : public OutputSink
{
  public:
    explicit DirectorySink(std::string sRoot = "");
    bool MakeDirectory(const std::string& sPath) override;
    std::unique_ptr<OutFile> Create(const std::string& sPath) override;

  private:
    std::string Full(const std::string& sPath) const;
    std::string m_sRoot;
};

// Output kept in memory: the files by path and the directories made. Tests
// can make it fail like a full or read-only disk.
class MemorySink final : public OutputSink
{
  public:
    bool MakeDirectory(const std::string& sPath) override;
    std::unique_ptr<OutFile> Create(const std::string& sPath) override;

    // The files closed whole, by path, with their bytes; a file still being
    // written, or whose writing, close or rename failed, is not there (nor
    // is an older file of its path replaced then), as on a disk.
    std::map<std::string, std::string> Files() const;
    std::set<std::string> Directories() const;
    // Every path created, in the order of creation (failed opens included),
    // and the sizes of the blocks handed to each file's target, in order:
    // where a write can fail.
    std::vector<std::string> Created() const;
    std::map<std::string, std::vector<std::size_t>> WriteSizes() const;

    // Failures on demand: making any directory; opening the k-th file
    // created (0 the first); closing the k-th file; putting the k-th file,
    // written and closed whole, in place under its name; every write that would
    // take the bytes written to all files past cbTotal (a full disk); and
    // every write that would take the k-th file past cbFile bytes (a file
    // size limit).
    void FailDirectories() { m_bFailDirs = true; }
    void FailOpenOf(std::size_t k) { m_nFailOpen = k; }
    void FailCloseOf(std::size_t k) { m_nFailClose = k; }
    void FailRenameOf(std::size_t k) { m_nFailRename = k; }
    void FailWritesAfter(std::uint64_t cbTotal) { m_cbWriteLimit = cbTotal; }
    void FailWritesOf(std::size_t k, std::uint64_t cbFile)
    {
        m_nFailWrites = k;
        m_cbFileLimit = cbFile;
    }

  private:
    class Target;
    friend class Target;
    static constexpr std::size_t kNever = ~std::size_t{0};

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<std::string>> m_files;
    std::set<std::string> m_dirs;
    std::vector<std::string> m_created;
    std::map<std::string, std::vector<std::size_t>> m_writeSizes;
    std::uint64_t m_cbWritten = 0;
    bool m_bFailDirs = false;
    std::size_t m_nFailOpen = kNever;
    std::size_t m_nFailClose = kNever;
    std::size_t m_nFailRename = kNever;
    std::uint64_t m_cbWriteLimit = ~std::uint64_t{0};
    std::size_t m_nFailWrites = kNever;
    std::uint64_t m_cbFileLimit = ~std::uint64_t{0};
};

#endif
