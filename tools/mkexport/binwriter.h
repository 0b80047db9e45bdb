// Buffered binary file writer: records are collected in a 1 MiB buffer and
// written in large blocks, so that logs of millions of records cost a few
// hundred system calls rather than millions.
#ifndef KV_MKEXPORT_BINWRITER_H
#define KV_MKEXPORT_BINWRITER_H

#include "ttypes.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class BinWriter
{
  public:
    // Creates (or truncates) the file; Ok() tells whether that worked.
    explicit BinWriter(const std::string& path);
    ~BinWriter();
    BinWriter(const BinWriter&) = delete;
    BinWriter& operator=(const BinWriter&) = delete;

    // Room for one record of cb bytes (at most the buffer size), zeroed.
    // The bytes count as written once Alloc is called.
    BYTE* Alloc(std::size_t cb);
    void Write(const void* p, std::size_t cb);
    // Record types with SIZE and Encode(BYTE*).
    template <class R> void Put(const R& r) { r.Encode(Alloc(R::SIZE)); }

    // Flushes and closes; false if the file did not open or any write or
    // the close failed.
    bool Close();
    bool Ok() const { return m_bOk; }
    const std::string& Path() const { return m_path; }
    // The system's reason for the first failure; empty while nothing failed.
    const std::string& Reason() const { return m_reason; }

  private:
    static constexpr std::size_t kBufSize = 1u << 20;
    void Drain();
    void Fail(int err);

    std::string m_path;
    std::FILE* m_pf = nullptr;
    bool m_bOk = true;
    std::string m_reason;
    std::size_t m_nUsed = 0;
    std::unique_ptr<BYTE[]> m_buf;
};

#endif
