/*
 * Opens a regular file once, keeps the descriptor with the size seen at that moment, and serves
 * positioned reads bounded by that size. The cursor refills one buffer through ReadAt() and hands
 * out pointers into it. So the ExportFile must outlive its cursor, and a returned pointer holds
 * only until the next call of Next().
 */
#include "exportfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<ExportFile> ExportFile::Open(const char* szPath)
{
    if (szPath == nullptr)
        return nullptr;
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO; the S_ISREG test
    // then rejects it.
    int fd = ::open(szPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ExportFile>(new ExportFile(fd, static_cast<std::uint64_t>(st.st_size)));
}

ExportFile::~ExportFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ExportFile::ReadAt(std::uint64_t qwOffset, void* pOut, std::size_t cb) const
{
    // Subtracts because qwOffset + cb could wrap: with size 100 and offset 90, cb may be at most
    // 10.
    if (qwOffset > m_qwSize || cb > m_qwSize - qwOffset)
        return false;
    auto* p = static_cast<char*>(pOut);
    std::size_t done = 0;
    while (done < cb) {
        ssize_t n = ::pread(m_fd, p + done, cb - done, static_cast<off_t>(qwOffset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {
constexpr std::size_t kCursorBlock = 1u << 20;  // bytes read per block
}

RecordCursor::RecordCursor(const ExportFile& file, std::size_t cbRecord)
    : m_file(file), m_cbRecord(cbRecord), m_qwTotal(file.Count(cbRecord))
{
}

const BYTE* RecordCursor::Next()
{
    if (m_cbRecord == 0 || m_qwNext >= m_qwTotal)
        return nullptr;
    // m_nBuf starts at 0, so the first call always fills the buffer.
    if (m_qwNext >= m_qwBufFirst + m_nBuf) {
        std::size_t perBlock = kCursorBlock / m_cbRecord;
        // A record larger than a block is read singly.
        if (perBlock == 0)
            perBlock = 1;
        std::uint64_t left = m_qwTotal - m_qwNext;
        std::size_t n = left < perBlock ? static_cast<std::size_t>(left) : perBlock;
        if (m_buf.size() < n * m_cbRecord)
            m_buf.resize(n * m_cbRecord);
        if (!m_file.ReadAt(m_qwNext * m_cbRecord, m_buf.data(), n * m_cbRecord)) {
            // Lowering the total makes later calls return nullptr too.
            m_qwTotal = m_qwNext;  // the file shrank or failed: stop here
            return nullptr;
        }
        m_qwBufFirst = m_qwNext;
        m_nBuf = n;
    }
    const BYTE* p = m_buf.data() + (m_qwNext - m_qwBufFirst) * m_cbRecord;
    ++m_qwNext;
    return p;
}
