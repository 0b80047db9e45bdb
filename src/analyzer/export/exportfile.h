// Read access to one export file: a bare run of fixed-size little-endian
// records. The file is opened once; readers fetch whole records by index or
// stream them front to back in large blocks. A trailing fragment shorter than
// a record is never handed out.
#ifndef KV_EXPORTFILE_H
#define KV_EXPORTFILE_H

#include "ttypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ExportFile {
public:
    // Opens a regular file for reading; a missing or unreadable file, a
    // directory or any other non-regular file gives nullptr.
    static std::unique_ptr<ExportFile> Open(const char* szPath);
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
    // Record qwIndex of size cbRecord; false when it is not there whole.
    bool Record(std::uint64_t qwIndex, std::size_t cbRecord, void* pOut) const
    {
        return ReadAt(qwIndex * cbRecord, pOut, cbRecord);
    }

private:
    explicit ExportFile(int fd, std::uint64_t qwSize) : m_fd(fd), m_qwSize(qwSize) {}
    int m_fd;
    std::uint64_t m_qwSize;
};

// Streams the whole records of an export file from the first one on, reading
// in large blocks so that memory stays flat whatever the file's size.
class RecordCursor {
public:
    RecordCursor(const ExportFile& file, std::size_t cbRecord);
    // The next whole record, or nullptr at the end (or on a read error).
    const BYTE* Next();
    // Index of the record that Next() returned last.
    std::uint64_t Index() const { return m_qwNext - 1; }

private:
    const ExportFile& m_file;
    std::size_t m_cbRecord;
    std::uint64_t m_qwTotal;  // whole records in the file
    std::uint64_t m_qwNext = 0;  // index of the record Next() hands out next
    std::uint64_t m_qwBufFirst = 0;  // index of the first record in m_buf
    std::size_t m_nBuf = 0;  // records held in m_buf
    std::vector<BYTE> m_buf;
};

#endif
