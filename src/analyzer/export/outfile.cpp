/*
 * Collects output in a fixed buffer and passes it on when the buffer fills, on Flush() and at
 * destruction: to a descriptor, or to m_mem for a memory writer. Console() hands out one shared
 * stdout writer unless a redirect is set. The redirect target is not owned, so restore stdout
 * before destroying it.
 */
#include "outfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

OutFile::OutFile(int fd, bool bOwnFd, bool bMemory)
    : m_fd(fd), m_bOwnFd(bOwnFd), m_bMemory(bMemory), m_buf(new char[kBufSize])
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

OutFile::~OutFile()
{
    Flush();
    if (m_bOwnFd && m_fd >= 0)
        ::close(m_fd);
}

void OutFile::Drain()
{
    if (m_nUsed == 0)
        return;
    if (m_bMemory) {
        m_mem.append(m_buf.get(), m_nUsed);
        m_nUsed = 0;
        return;
    }
    std::size_t done = 0;
    // After a failed write m_bOk stays false and this loop is skipped, but the buffer is still
    // emptied, so callers can go on writing.
    while (done < m_nUsed && m_bOk) {
        ssize_t n = ::write(m_fd, m_buf.get() + done, m_nUsed - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_bOk = false;  // disk full or closed: drop the rest quietly
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    m_nUsed = 0;
}

void OutFile::Flush() { Drain(); }

const std::string& OutFile::Text()
{
    Drain();
    return m_mem;
}

void OutFile::Write(const void* p, std::size_t cb)
{
    const char* s = static_cast<const char*>(p);
    while (cb > 0) {
        if (m_nUsed == kBufSize)
            Drain();
        // Fills the buffer before draining: with 4 bytes free, a 10-byte write copies 4, drains,
        // then copies 6.
        std::size_t n = kBufSize - m_nUsed;
        if (n > cb)
            n = cb;
        std::memcpy(m_buf.get() + m_nUsed, s, n);
        m_nUsed += n;
        s += n;
        cb -= n;
    }
}

void OutFile::Printf(const char* szFormat, ...)
{
    char small[512];
    va_list ap;
    va_start(ap, szFormat);
    // The first vsnprintf uses up ap; a second pass needs its own copy.
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, szFormat, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    // n excludes the terminating zero, so 511 characters still fit and 512 take the heap path.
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

void FlushAtExit() { ConsoleFlush(); }
}  // namespace

OutFile& Console()
{
    static OutFile* s_pStdout = [] {
        // Never deleted, so no destructor flushes it; the exit handler does.
        auto* p = new OutFile(1, false, false);  // lives until exit
        std::atexit(FlushAtExit);
        return p;
    }();
    return g_pConsoleTarget != nullptr ? *g_pConsoleTarget : *s_pStdout;
}

void ConsoleFlush() { Console().Flush(); }

void ConsoleRedirect(OutFile* pTarget)
{
    // Flushes the target being left while the pointer still names it.
    if (pTarget == nullptr)
        ConsoleFlush();
    g_pConsoleTarget = pTarget;
}
