#include "exportfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Files up to this size are read whole when opened: every shared table of a
// full installation fits, and reading them once replaces thousands of small
// per-record reads. Larger files are logs, which are streamed.
constexpr std::uint64_t kWholeFileLimit = 1u << 20;
// Bytes a cursor reads per block from a file that is not held in memory:
// few enough records that the report text of one block (a few hundred
// kilobytes) stays in a processor's cache until it is written, when blocks
// are formatted on several threads.
constexpr std::size_t kCursorBlock = 1u << 15;

// Reads exactly cb bytes at qwOffset; false on an error or a short file.
bool PreadAll(int fd, std::uint64_t qwOffset, void* pOut, std::size_t cb)
{
    auto* p = static_cast<char*>(pOut);
    std::size_t done = 0;
    while (done < cb) {
        ssize_t n = ::pread(fd, p + done, cb - done, static_cast<off_t>(qwOffset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

std::unique_ptr<ExportFile> ExportFile::Open(const char* szPath)
{
    if (szPath == nullptr)
        return nullptr;
    int fd = ::open(szPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    const auto qwSize = static_cast<std::uint64_t>(st.st_size);
    if (qwSize <= kWholeFileLimit) {
        // Held in memory when it can be read whole now; otherwise it is read
        // on demand like a large file, and a read that fails then fails there.
        std::unique_ptr<BYTE[]> pData(new (std::nothrow) BYTE[qwSize == 0 ? 1 : qwSize]);
        if (pData && PreadAll(fd, 0, pData.get(), static_cast<std::size_t>(qwSize))) {
            ::close(fd);
            return std::unique_ptr<ExportFile>(new ExportFile(-1, qwSize, std::move(pData)));
        }
    }
    return std::unique_ptr<ExportFile>(new ExportFile(fd, qwSize, nullptr));
}

ExportFile::~ExportFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ExportFile::ReadAt(std::uint64_t qwOffset, void* pOut, std::size_t cb) const
{
    if (qwOffset > m_qwSize || cb > m_qwSize - qwOffset)
        return false;
    if (m_pData) {
        if (cb != 0)
            std::memcpy(pOut, m_pData.get() + qwOffset, cb);
        return true;
    }
    return PreadAll(m_fd, qwOffset, pOut, cb);
}

std::size_t RecordsPerBlock(std::size_t cbRecord)
{
    const std::size_t n = cbRecord == 0 ? 0 : kCursorBlock / cbRecord;
    return n == 0 ? 1 : n;
}

RecordCursor::RecordCursor(const ExportFile& file, std::size_t cbRecord)
    : m_file(file), m_cbRecord(cbRecord), m_qwTotal(file.Count(cbRecord))
{
    if (m_file.m_pData && m_qwTotal > 0) {
        m_pCur = m_file.m_pData.get();
        m_pEnd = m_pCur + m_qwTotal * m_cbRecord;
    }
}

const BYTE* RecordCursor::Refill()
{
    if (m_file.m_pData || m_qwNext >= m_qwTotal)
        return nullptr;
    const std::size_t perBlock = RecordsPerBlock(m_cbRecord);
    const std::uint64_t left = m_qwTotal - m_qwNext;
    const std::size_t n = left < perBlock ? static_cast<std::size_t>(left) : perBlock;
    if (m_buf.size() < n * m_cbRecord)
        m_buf.resize(n * m_cbRecord);
    if (!m_file.ReadAt(m_qwNext * m_cbRecord, m_buf.data(), n * m_cbRecord)) {
        m_qwTotal = m_qwNext; // the file shrank or failed: stop here
        m_pCur = m_pEnd = nullptr;
        return nullptr;
    }
    // The block's first record goes to the caller now.
    m_pCur = m_buf.data() + m_cbRecord;
    m_pEnd = m_buf.data() + n * m_cbRecord;
    ++m_qwNext;
    return m_buf.data();
}
