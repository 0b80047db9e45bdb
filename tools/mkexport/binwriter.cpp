#include "binwriter.h"

#include <cstring>

BinWriter::BinWriter(const std::string& path) : m_path(path), m_buf(new BYTE[kBufSize])
{
    m_pf = std::fopen(path.c_str(), "wb");
    m_bOk = m_pf != nullptr;
}

BinWriter::~BinWriter()
{
    Close();
}

void BinWriter::Drain()
{
    if (m_nUsed != 0 && m_pf != nullptr && std::fwrite(m_buf.get(), 1, m_nUsed, m_pf) != m_nUsed)
        m_bOk = false;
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
    if (std::fclose(m_pf) != 0)
        m_bOk = false;
    m_pf = nullptr;
    return m_bOk;
}
