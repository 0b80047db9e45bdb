#include "outfile.h"

#include "osfile.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

void OutputFailureLog::Add(OutputFailure failure)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.push_back(std::move(failure));
}

std::vector<OutputFailure> OutputFailureLog::All() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_failures;
}

namespace {

// A file of the system; its failures go to the log, when there is one,
// under the path the caller gave. With a temporary name the bytes go to the
// file of that name, which Commit renames to the path.
class OsFileTarget final : public OutTarget
{
  public:
    OsFileTarget(OsFileHandle hFile, bool bOwn, std::string sPath, OutputFailureLog* pLog,
                 std::string sTemp = {})
        : m_hFile(hFile), m_bOwn(bOwn), m_sPath(std::move(sPath)), m_sTemp(std::move(sTemp)),
          m_pLog(pLog)
    {
    }
    bool Write(const char* p, std::size_t cb) override
    {
        Reserve(cb);
        std::string sReason;
        if (OsWriteAll(m_hFile, p, cb, &sReason)) {
            m_qwWritten += cb;
            return true;
        }
        // What was set aside for the write and not written stays past the
        // file's end; a file whose write failed is not kept.
        m_bReserve = false;
        Fail(OutputStep::Write, std::move(sReason));
        return false;
    }
    bool Close() override
    {
        if (!m_bOwn)
            return true;
        std::string sReason;
        if (OsClose(m_hFile, &sReason))
            return true;
        Fail(OutputStep::Close, std::move(sReason));
        return false;
    }
    bool Commit() override
    {
        if (m_sTemp.empty())
            return true;
        std::string sReason;
        if (OsRename(m_sTemp, m_sPath, &sReason)) {
            m_sTemp.clear();
            return true;
        }
        Fail(OutputStep::Rename, std::move(sReason));
        return false;
    }
    void Discard() override
    {
        // The temporary file, which is this writer's own; the path itself
        // only for a regular file this writer opened: never standard
        // output, nor a device or pipe that a link under the name leads to.
        if (!m_sTemp.empty()) {
            (void)OsRemoveFile(m_sTemp);
            return;
        }
        std::error_code ec;
        if (m_bOwn &&
            std::filesystem::status(m_sPath, ec).type() == std::filesystem::file_type::regular)
            (void)std::remove(m_sPath.c_str());
    }
    std::string Reason() const override { return m_sReason; }

  private:
    // Each write to a large file first sets its bytes aside on disk: the
    // file system then does less for each page written (about a third less
    // system time for the timeline's files). Exactly the write's bytes, so
    // that nothing set aside lies past the file's end when it is closed:
    // giving that back made the system free blocks, which on a file system
    // that passes freed blocks on to its device waited for the device (tens
    // of milliseconds at the end of a timeline). Small files are left alone,
    // and so is standard output and a file the system will not set anything
    // aside for.
    void Reserve(std::size_t cb)
    {
        if (!m_bOwn || !m_bReserve || m_qwWritten + cb < kReserveFrom)
            return;
        if (!OsReserve(m_hFile, m_qwWritten, cb))
            m_bReserve = false;
    }
    // Bytes a file has before anything is set aside.
    static constexpr std::uint64_t kReserveFrom = std::uint64_t{4} << 20;

    void Fail(OutputStep step, std::string sReason)
    {
        if (m_sReason.empty())
            m_sReason = sReason;
        if (m_pLog != nullptr)
            m_pLog->Add(OutputFailure{step, m_sPath, std::move(sReason)});
    }

    OsFileHandle m_hFile;
    bool m_bOwn;
    bool m_bReserve = true;
    std::uint64_t m_qwWritten = 0; // bytes written
    std::string m_sPath;
    std::string m_sTemp; // empty: written in place, or renamed already
    OutputFailureLog* m_pLog;
    std::string m_sReason;
};

// The temporary name of a file written whole: in its directory, the name
// with a dot in front (no output's name begins with one) and this process
// and a number of its own behind, so that no other writer, in this process
// or another one running, uses it at the same time. A file of that name
// left by a process that was killed is overwritten.
std::string TemporaryName(const std::string& sPath)
{
    static std::atomic<unsigned long> s_nNext{0};
    const std::size_t nSep = sPath.find_last_of("/\\");
    const std::size_t nLeaf = nSep == std::string::npos ? 0 : nSep + 1;
    std::string sTemp = sPath.substr(0, nLeaf);
    sTemp += '.';
    sTemp.append(sPath, nLeaf, std::string::npos);
    sTemp += ".tmp-";
    sTemp += std::to_string(OsProcessId());
    sTemp += '-';
    sTemp += std::to_string(s_nNext.fetch_add(1, std::memory_order_relaxed));
    return sTemp;
}

// The process number in a temporary name made by TemporaryName; false for
// any other name.
bool TemporaryOwner(std::string_view sName, unsigned long* pulPid)
{
    // A number of at most nine digits, which every unsigned long holds.
    const auto Number = [](std::string_view s, unsigned long* pul) {
        if (s.empty() || s.size() > 9 ||
            s.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        unsigned long ul = 0;
        for (const char c : s)
            ul = ul * 10 + static_cast<unsigned long>(c - '0');
        *pul = ul;
        return true;
    };
    constexpr std::string_view kTmp = ".tmp-";
    unsigned long ulCount = 0;
    const std::size_t nDash = sName.rfind('-');
    if (sName.size() < 2 || sName[0] != '.' || nDash == std::string_view::npos ||
        !Number(sName.substr(nDash + 1), &ulCount))
        return false;
    const std::size_t nTmp = sName.rfind(kTmp, nDash);
    if (nTmp == std::string_view::npos || nTmp < 2 || nTmp + kTmp.size() > nDash)
        return false;
    return Number(sName.substr(nTmp + kTmp.size(), nDash - nTmp - kTmp.size()), pulPid);
}

// Standard error through the C library, whose stream is there on every
// system; each write is passed on at once.
class StderrTarget final : public OutTarget
{
  public:
    bool Write(const char* p, std::size_t cb) override
    {
        return std::fwrite(p, 1, cb, stderr) == cb && std::fflush(stderr) == 0;
    }
    bool Close() override { return true; }
};

} // namespace

OutFile::OutFile(std::unique_ptr<OutTarget> pTarget, bool bMemory, bool bGrow)
    : m_pTarget(std::move(pTarget)), m_bMemory(bMemory), m_bGrow(bGrow),
      m_cbBuf(bGrow ? kBufSize : kFirstBufSize), m_buf(new char[m_cbBuf])
{
}

std::unique_ptr<OutFile> OutFile::Create(const char* szPath, OutputFailureLog* pLog)
{
    if (szPath == nullptr)
        return nullptr;
    OsFileHandle hFile = kNoOsFile;
    std::string sReason;
    if (!OsCreateWrite(szPath, &hFile, &sReason)) {
        if (pLog != nullptr)
            pLog->Add(OutputFailure{OutputStep::Open, szPath, std::move(sReason)});
        return nullptr;
    }
    return To(std::make_unique<OsFileTarget>(hFile, true, szPath, pLog));
}

std::unique_ptr<OutFile> OutFile::CreateAtomic(const char* szPath, OutputFailureLog* pLog)
{
    if (szPath == nullptr)
        return nullptr;
    // What would keep the file from being created under its name fails
    // here, at the open, as it would if the file were written in place.
    std::string sReason;
    std::string sTemp;
    OsFileHandle hFile = kNoOsFile;
    if (OsMayReplace(szPath, &sReason)) {
        sTemp = TemporaryName(szPath);
        if (OsCreateWrite(sTemp, &hFile, &sReason))
            return To(std::make_unique<OsFileTarget>(hFile, true, szPath, pLog, std::move(sTemp)));
    }
    if (pLog != nullptr)
        pLog->Add(OutputFailure{OutputStep::Open, szPath, std::move(sReason)});
    return nullptr;
}

void OutFile::RemoveStaleTemporaries(const std::string& sDir)
{
    const unsigned long ulSelf = OsProcessId();
    for (const std::string& sName : OsListDirectory(sDir)) {
        unsigned long ulPid = 0;
        if (TemporaryOwner(sName, &ulPid) && ulPid != ulSelf && !OsProcessRunning(ulPid))
            (void)OsRemoveFile(sDir.empty() ? sName : sDir + '/' + sName);
    }
}

std::unique_ptr<OutFile> OutFile::To(std::unique_ptr<OutTarget> pTarget)
{
    return std::unique_ptr<OutFile>(new OutFile(std::move(pTarget), false));
}

std::unique_ptr<OutFile> OutFile::Stdout()
{
    return To(std::make_unique<OsFileTarget>(OsStdout(), false, "", nullptr));
}

std::unique_ptr<OutFile> OutFile::Stderr()
{
    return To(std::make_unique<StderrTarget>());
}

std::unique_ptr<OutFile> OutFile::Memory()
{
    return std::unique_ptr<OutFile>(new OutFile(nullptr, true));
}

std::unique_ptr<OutFile> OutFile::Growing()
{
    return std::unique_ptr<OutFile>(new OutFile(nullptr, true, true));
}

OutFile::~OutFile()
{
    Close();
}

bool OutFile::Close()
{
    if (m_bClosed)
        return m_bCloseOk;
    Flush();
    m_bClosed = true;
    if (!m_pTarget)
        return m_bCloseOk;
    // A target that failed a write is closed as well: its file must not
    // stay open, and a close that fails too adds nothing to the first reason.
    const bool bClosed = m_pTarget->Close();
    m_bCloseOk = m_bOk && bClosed && m_pTarget->Commit();
    if (!m_bCloseOk)
        m_pTarget->Discard();
    return m_bCloseOk;
}

std::string OutFile::FailureReason() const
{
    return m_pTarget ? m_pTarget->Reason() : std::string();
}

void OutFile::Emit(const char* p, std::size_t cb)
{
    if (m_bMemory) {
        m_mem.append(p, cb);
        return;
    }
    // After a failed write (disk full, file gone) the rest is dropped; the
    // target has reported the failure.
    if (m_bOk && !m_bClosed && cb != 0 && !m_pTarget->Write(p, cb))
        m_bOk = false;
}

void OutFile::Drain()
{
    if (m_nUsed == 0 || m_bGrow)
        return;
    Emit(m_buf.get(), m_nUsed);
    m_nUsed = 0;
}

void OutFile::WriteBlock(const char* p, std::size_t cb)
{
    // Below this a copy costs less than a call of the target of its own.
    constexpr std::size_t kDirect = 32u << 10;
    if (cb < kDirect || m_bGrow) {
        Write(p, cb);
        return;
    }
    Drain();
    Emit(p, cb);
}

void OutFile::Flush()
{
    Drain();
}

const std::string& OutFile::Text()
{
    Drain();
    return m_mem;
}

void OutFile::CopyLong(char* d, const char* s, std::size_t cb)
{
    std::memcpy(d, s, cb);
}

void OutFile::MakeRoom()
{
    if (m_bGrow || m_cbBuf < kBufSize)
        Grow(m_nUsed + 1);
    else
        Drain();
}

void OutFile::MakeRoomFor(std::size_t cb)
{
    // kMaxReserve is far below the buffer's full size.
    if (m_bGrow || m_cbBuf < kBufSize)
        Grow(m_nUsed + cb);
    else
        Drain();
}

void OutFile::Grow(std::size_t cbNeeded)
{
    std::size_t cbNew = m_cbBuf;
    while (cbNew < cbNeeded)
        cbNew *= 2;
    if (cbNew == m_cbBuf)
        return;
    std::unique_ptr<char[]> pNew(new char[cbNew]);
    std::memcpy(pNew.get(), m_buf.get(), m_nUsed);
    m_buf = std::move(pNew);
    m_cbBuf = cbNew;
}

void OutFile::WriteLong(const char* p, std::size_t cb)
{
    if (m_bGrow) {
        Grow(m_nUsed + cb);
        std::memcpy(m_buf.get() + m_nUsed, p, cb);
        m_nUsed += cb;
        return;
    }
    // A buffer that has not reached its full size grows first.
    if (m_cbBuf < kBufSize && cb < kBufSize)
        Grow(m_nUsed + cb < kBufSize ? m_nUsed + cb : kBufSize);
    if (cb <= m_cbBuf - m_nUsed) {
        std::memcpy(m_buf.get() + m_nUsed, p, cb);
        m_nUsed += cb;
        return;
    }
    if (cb >= m_cbBuf) {
        // Text of a whole buffer or more (a block of a log formatted ahead)
        // goes out directly, after what is buffered.
        Drain();
        Emit(p, cb);
        return;
    }
    // Top the buffer up and pass it on.
    const std::size_t nFill = m_cbBuf - m_nUsed;
    std::memcpy(m_buf.get() + m_nUsed, p, nFill);
    m_nUsed = m_cbBuf;
    Drain();
    p += nFill;
    cb -= nFill;
    std::memcpy(m_buf.get(), p, cb);
    m_nUsed = cb;
}

void OutFile::Printf(const char* szFormat, ...)
{
    char small[512];
    va_list ap;
    va_start(ap, szFormat);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, szFormat, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        Write(small, static_cast<std::size_t>(n));
    } else {
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), szFormat, ap2);
        Write(big.data(), static_cast<std::size_t>(n));
    }
    va_end(ap2);
}
