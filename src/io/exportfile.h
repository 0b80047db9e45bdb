// Read access to one export file: a bare run of fixed-size little-endian
// records. The file is opened once; readers fetch whole records by index or
// stream them front to back in large blocks. A trailing fragment shorter than
// a record is never handed out.
#ifndef KV_EXPORTFILE_H
#define KV_EXPORTFILE_H

#include "osfile.h"
#include "ttypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ExportFile
{
  public:
    // Opens a regular file for reading; a missing or unreadable file, a
    // directory or any other non-regular file gives nullptr. A small file
    // (the shared tables, short logs) is read whole at once and served from
    // memory; a larger one stays open and is read on demand.
    static std::unique_ptr<ExportFile> Open(const char* szPath);
    // The cb bytes at pData, which the caller keeps unchanged for as long
    // as the file is open: an export held in memory.
    static std::unique_ptr<ExportFile> View(const BYTE* pData, std::uint64_t cb);
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    std::uint64_t Size() const { return m_qwSize; }
    // Number of whole records of the given size.
    std::uint64_t Count(std::size_t cbRecord) const
    {
        return cbRecord == 0 ? 0 : m_qwSize / cbRecord;
    }
    // Copies exactly cb bytes from the given offset; false when the file
    // cannot deliver all of them (nothing useful is then in pOut).
    bool ReadAt(std::uint64_t qwOffset, void* pOut, std::size_t cb) const;
    // True when the whole file is held in memory (a small file).
    bool InMemory() const { return m_pData != nullptr; }
    // The bytes of a file held in memory; nullptr for any other.
    const BYTE* Bytes() const { return m_pData; }
    // Record qwIndex of size cbRecord; false when it is not there whole.
    bool Record(std::uint64_t qwIndex, std::size_t cbRecord, void* pOut) const
    {
        return ReadAt(qwIndex * cbRecord, pOut, cbRecord);
    }

  private:
    ExportFile(OsFileHandle hFile, std::uint64_t qwSize, const BYTE* pData,
               std::unique_ptr<BYTE[]> pOwned)
        : m_hFile(hFile), m_qwSize(qwSize), m_pData(pData), m_pOwned(std::move(pOwned))
    {
    }
    friend class RecordCursor;

    OsFileHandle m_hFile; // kNoOsFile when the whole file is in memory
    std::uint64_t m_qwSize;
    const BYTE* m_pData;              // the file's bytes, when held in memory
    std::unique_ptr<BYTE[]> m_pOwned; // those bytes, when read from a small file
};

// Records of the given size in one block that a cursor reads at a time from
// a file not held in memory (at least one).
std::size_t RecordsPerBlock(std::size_t cbRecord);

// Streams the whole records of an export file from the first one on. A file
// held in memory is walked in place; a larger one is read in large blocks so
// that memory stays flat whatever the file's size.
class RecordCursor
{
  public:
    RecordCursor(const ExportFile& file, std::size_t cbRecord);
    // The next whole record, or nullptr at the end (or on a read error).
    const BYTE* Next()
    {
        if (m_pCur == m_pEnd)
            return Refill();
        const BYTE* p = m_pCur;
        m_pCur += m_cbRecord;
        ++m_qwNext;
        return p;
    }
    // Index of the record that Next() returned last.
    std::uint64_t Index() const { return m_qwNext - 1; }
    // Goes on at record qwIndex (at most the count of records): the next
    // Next() hands it out.
    void Seek(std::uint64_t qwIndex);

  private:
    // Reads the next block of records; nullptr when there is none.
    const BYTE* Refill();

    const ExportFile& m_file;
    std::size_t m_cbRecord;
    std::uint64_t m_qwTotal;      // whole records in the file
    std::uint64_t m_qwNext = 0;   // index of the record Next() hands out next
    const BYTE* m_pCur = nullptr; // that record, while it is in hand
    const BYTE* m_pEnd = nullptr; // end of the records in hand
    std::vector<BYTE> m_buf;      // the current block of a file read on demand
};

#endif
