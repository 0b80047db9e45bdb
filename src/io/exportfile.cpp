#include "exportfile.h"

#include <cstring>
#include <new>

namespace {
// Files up to this size are read whole when opened: every shared table of a
// full installation fits, and reading them once replaces thousands of small
// per-record reads. Larger files are logs, which are streamed.
constexpr std::uint64_t kWholeFileLimit = 1u << 20;
// Bytes a cursor reads per block from a file that is not held in memory:
// enough that reading a log and writing its report take few calls of the
// system and few turns between the threads that format its blocks (a
// tenth to a quarter less time for a plain run of the largest exports than
// with blocks of 32 KiB), few enough that the report text of the blocks in
// flight (a megabyte and a half each in the densest logs) stays a small
// part of the run's memory.
constexpr std::size_t kCursorBlock = 1u << 17;

} // namespace

std::unique_ptr<ExportFile> ExportFile::Open(const char* szPath)
{
    if (szPath == nullptr)
        return nullptr;
    OsFileHandle hFile = kNoOsFile;
    std::uint64_t qwSize = 0;
    if (!OsOpenRead(szPath, &hFile, &qwSize, nullptr))
        return nullptr;
    if (qwSize <= kWholeFileLimit) {
        // Held in memory when it can be read whole now; otherwise it is read
        // on demand like a large file, and a read that fails then fails there.
        std::unique_ptr<BYTE[]> pData(new (std::nothrow) BYTE[qwSize == 0 ? 1 : qwSize]);
        if (pData && OsReadAt(hFile, 0, pData.get(), static_cast<std::size_t>(qwSize))) {
            OsClose(hFile, nullptr);
            const BYTE* p = pData.get();
            return std::unique_ptr<ExportFile>(
                new ExportFile(kNoOsFile, qwSize, p, std::move(pData)));
        }
    }
    return std::unique_ptr<ExportFile>(new ExportFile(hFile, qwSize, nullptr, nullptr));
}

std::unique_ptr<ExportFile> ExportFile::View(const BYTE* pData, std::uint64_t cb)
{
    // An empty view still needs an address, so that it counts as in memory.
    static const BYTE kNothing = 0;
    return std::unique_ptr<ExportFile>(
        new ExportFile(kNoOsFile, cb, pData != nullptr && cb != 0 ? pData : &kNothing, nullptr));
}

ExportFile::~ExportFile()
{
    if (m_hFile != kNoOsFile)
        OsClose(m_hFile, nullptr);
}

bool ExportFile::ReadAt(std::uint64_t qwOffset, void* pOut, std::size_t cb) const
{
    if (qwOffset > m_qwSize || cb > m_qwSize - qwOffset)
        return false;
    if (m_pData) {
        if (cb != 0)
            std::memcpy(pOut, m_pData + qwOffset, cb);
        return true;
    }
    return OsReadAt(m_hFile, qwOffset, pOut, cb);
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
        m_pCur = m_file.m_pData;
        m_pEnd = m_pCur + m_qwTotal * m_cbRecord;
    }
}

void RecordCursor::Seek(std::uint64_t qwIndex)
{
    m_qwNext = qwIndex < m_qwTotal ? qwIndex : m_qwTotal;
    if (m_file.m_pData && m_qwTotal > 0) {
        m_pCur = m_file.m_pData + m_qwNext * m_cbRecord;
        m_pEnd = m_file.m_pData + m_qwTotal * m_cbRecord;
    } else {
        m_pCur = m_pEnd = nullptr; // a file read on demand reads its block there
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
