// Where a run reads the export from: files named "<name>.bin" in a
// directory of the file system, or byte ranges held in memory.
#ifndef KV_EXPORTSOURCE_H
#define KV_EXPORTSOURCE_H

#include "exportfile.h"
#include "ttypes.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ExportSource
{
  public:
    virtual ~ExportSource() = default;
    // Opens the export file sFileName ("getbase.bin" ...); nullptr when it is
    // missing or cannot be read. Several runs and threads may open files of
    // one source at once.
    virtual std::unique_ptr<ExportFile> Open(const std::string& sFileName) const = 0;
    // Where the files are, for messages ("the working directory", a path).
    virtual std::string Where() const { return "the export"; }
};

// The files of a directory; the empty name is the working directory.
class DirectorySource final : public ExportSource
{
  public:
    explicit DirectorySource(std::string sDir = "");
    std::unique_ptr<ExportFile> Open(const std::string& sFileName) const override;
    std::string Where() const override
    {
        return m_sDir.empty() ? std::string("the working directory") : m_sDir;
    }

  private:
    std::string m_sDir;
};

// Export files held in memory. The source keeps its own copy of each file,
// or, with AddView, only refers to bytes that the caller keeps unchanged
// for as long as the source is used.
class MemorySource final : public ExportSource
{
  public:
    void Add(const std::string& sFileName, std::vector<BYTE> bytes);
    void AddView(const std::string& sFileName, const BYTE* pData, std::size_t cb);
    void Remove(const std::string& sFileName);
    std::unique_ptr<ExportFile> Open(const std::string& sFileName) const override;

  private:
    struct Entry
    {
        std::vector<BYTE> owned;
        const BYTE* pData = nullptr;
        std::size_t cb = 0;
    };
    std::map<std::string, Entry> m_files;
};

#endif
