#include "outfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

OutFile::OutFile(int fd, bool bOwnFd, bool bMemory, bool bGrow)
    : m_fd(fd), m_bOwnFd(bOwnFd), m_bMemory(bMemory), m_bGrow(bGrow), m_buf(new char[kBufSize])
{
}

std::unique_ptr<OutFile> OutFile::Create(const char* szPath)
{
    if (szPath == nullptr)
        return nullptr;
    int fd = ::open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<OutFile>(new OutFile(fd, true, false));
}

std::unique_ptr<OutFile> OutFile::Memory()
{
    return std::unique_ptr<OutFile>(new OutFile(-1, false, true));
}

std::unique_ptr<OutFile> OutFile::Growing()
{
    return std::unique_ptr<OutFile>(new OutFile(-1, false, true, true));
}

OutFile::~OutFile()
{
    Flush();
    if (m_bOwnFd && m_fd >= 0)
        ::close(m_fd);
}

void OutFile::Emit(const char* p, std::size_t cb)
{
    if (m_bMemory) {
        m_mem.append(p, cb);
        return;
    }
    std::size_t done = 0;
    while (done < cb && m_bOk) {
        ssize_t n = ::write(m_fd, p + done, cb - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_bOk = false; // disk full or closed: drop the rest quietly
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

void OutFile::Drain()
{
    if (m_nUsed == 0 || m_bGrow)
        return;
    Emit(m_buf.get(), m_nUsed);
    m_nUsed = 0;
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
    if (m_bGrow)
        Grow(m_nUsed + 1);
    else
        Drain();
}

void OutFile::MakeRoomFor(std::size_t cb)
{
    if (m_bGrow)
        Grow(m_nUsed + cb);
    else
        Drain(); // kMaxReserve is far below the buffer's size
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

namespace {
OutFile* g_pConsoleTarget = nullptr;

void FlushAtExit()
{
    ConsoleFlush();
}
} // namespace

OutFile& Console()
{
    static OutFile* s_pStdout = [] {
        auto* p = new OutFile(1, false, false); // lives until exit
        std::atexit(FlushAtExit);
        return p;
    }();
    return g_pConsoleTarget != nullptr ? *g_pConsoleTarget : *s_pStdout;
}

void ConsoleFlush()
{
    Console().Flush();
}

void ConsoleRedirect(OutFile* pTarget)
{
    if (pTarget == nullptr)
        ConsoleFlush();
    g_pConsoleTarget = pTarget;
}
