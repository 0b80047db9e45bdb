// The one buffered writer behind every output of the analyser: report files,
// the tree file, node images and the console. Nothing else writes to stdout
// or to files, so the order of console lines is the order of calls.
#ifndef KV_OUTFILE_H
#define KV_OUTFILE_H

#include "ttypes.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class OutFile
{
  public:
    // Creates (or truncates) a file for writing; nullptr when it cannot.
    static std::unique_ptr<OutFile> Create(const char* szPath);
    // A writer that collects everything in memory (tests, fuzzing).
    static std::unique_ptr<OutFile> Memory();
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    void Write(const void* p, std::size_t cb)
    {
        // Report fields are short: almost every write fits the buffer.
        if (cb <= kBufSize - m_nUsed) {
            if (cb != 0)
                std::memcpy(m_buf.get() + m_nUsed, p, cb);
            m_nUsed += cb;
            return;
        }
        WriteLong(static_cast<const char*>(p), cb);
    }
    void Put(char c)
    {
        if (m_nUsed == kBufSize)
            Drain();
        m_buf[m_nUsed++] = c;
    }
    void Str(std::string_view s) { Write(s.data(), s.size()); }
    // printf-style formatting, exactly as the C library formats.
    void Printf(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    // Writes everything buffered to the file descriptor.
    void Flush();
    // Everything written so far (memory writers only).
    const std::string& Text();
    // FALSE once a write to the file failed.
    bool Ok() const { return m_bOk; }

  private:
    static constexpr std::size_t kBufSize = 1u << 18;
    OutFile(int fd, bool bOwnFd, bool bMemory);
    void Drain();
    // Hands bytes past the buffer to the file (or the memory text).
    void Emit(const char* p, std::size_t cb);
    // A write that does not fit what is left of the buffer.
    void WriteLong(const char* p, std::size_t cb);
    friend OutFile& Console();

    int m_fd;
    bool m_bOwnFd;
    bool m_bMemory;
    bool m_bOk = true;
    std::size_t m_nUsed = 0;
    std::unique_ptr<char[]> m_buf;
    std::string m_mem;
};

// Standard output. Flushed at process exit and by ConsoleFlush().
OutFile& Console();
void ConsoleFlush();
// Tests may redirect the console into memory; nullptr restores stdout.
void ConsoleRedirect(OutFile* pTarget);

// Output primitives of the tree and the reports.
inline void Tab(OutFile* pFile, int n)
{
    for (int i = 0; i < n; ++i)
        pFile->Put(';');
}
inline void Enter(OutFile* pFile)
{
    pFile->Put('\n');
}
inline void Plus(OutFile* pFile)
{
    pFile->Str(";+");
}

#endif
