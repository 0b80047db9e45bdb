/*
 * Collects bytes in a fixed buffer and hands them to the C file in large pieces. Alloc and Write
 * call Drain when room runs out, and Close drains the rest. The first failure clears m_bOk; later
 * data is dropped, and callers learn of it from Close or Ok.
 */
#include "binwriter.h"

#include <cerrno>
#include <cstring>
#include <system_error>

BinWriter::BinWriter(const std::string& path) : m_path(path), m_buf(new BYTE[kBufSize])
{
    errno = 0;
    m_pf = std::fopen(path.c_str(), "wb");
    if (m_pf == nullptr)
        Fail(errno);
}

void BinWriter::Fail(int err)
{
    // Later failures keep the first reason; an errno of 0 is reported as EIO.
    if (m_bOk)
        m_reason = std::generic_category().message(err != 0 ? err : EIO);
    m_bOk = false;
}

BinWriter::~BinWriter()
{
    Close();
}

void BinWriter::Drain()
{
    // After a failure the rest is dropped: the file is removed anyway.
    if (m_nUsed != 0 && m_pf != nullptr && m_bOk) {
        errno = 0;
        if (std::fwrite(m_buf.get(), 1, m_nUsed, m_pf) != m_nUsed)
            Fail(errno);
    }
    m_nUsed = 0;
}

BYTE* BinWriter::Alloc(std::size_t cb)
{
    if (kBufSize - m_nUsed < cb)
        Drain();
    BYTE* p = m_buf.get() + m_nUsed;
    std::memset(p, 0, cb);
    m_nUsed += cb;
    return p;
}

void BinWriter::Write(const void* p, std::size_t cb)
{
    const BYTE* pby = static_cast<const BYTE*>(p);
    while (cb > 0) {
        if (m_nUsed == kBufSize)
            Drain();
        // With 10 bytes free and 25 to write, 10 go now and 15 after a Drain.
        std::size_t n = kBufSize - m_nUsed < cb ? kBufSize - m_nUsed : cb;
        std::memcpy(m_buf.get() + m_nUsed, pby, n);
        m_nUsed += n;
        pby += n;
        cb -= n;
    }
}

bool BinWriter::Close()
{
    if (m_pf == nullptr)
        return m_bOk;
    Drain();
    errno = 0;
    if (std::fclose(m_pf) != 0)
        Fail(errno);
    // Lets the destructor call Close again without a second fclose.
    m_pf = nullptr;
    return m_bOk;
}
