// The one buffered writer behind every output of the analyser: report files,
// the tree file, node images and the console. Nothing else writes to stdout
// or to files, so the order of console lines is the order of calls. Where
// the bytes go is up to the writer's target: a file of the system, memory,
// or whatever an output sink provides.
#ifndef KV_OUTFILE_H
#define KV_OUTFILE_H

#include "ttypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A step of writing output that failed, with the output's path and the
// system's reason ("No space left on device" ...).
enum class OutputStep
{
    MakeDirectory,
    Open,
    Write,
    Close,
    // Putting the file, written whole under a temporary name, in place.
    Rename
};
struct OutputFailure
{
    OutputStep step;
    std::string sPath;
    std::string sReason;
};

// Collects the failures of a run's output; writers on several threads may
// add to it at once.
class OutputFailureLog
{
  public:
    void Add(OutputFailure failure);
    std::vector<OutputFailure> All() const;

  private:
    mutable std::mutex m_mutex;
    std::vector<OutputFailure> m_failures;
};

// Where a writer's bytes go once they leave its buffer.
class OutTarget
{
  public:
    virtual ~OutTarget() = default;
    // Takes cb bytes; false when they could not all be written, after which
    // the writer hands over nothing more.
    virtual bool Write(const char* p, std::size_t cb) = 0;
    // Ends the output after its last bytes; false when that failed (for a
    // file: its last bytes may be lost).
    virtual bool Close() = 0;
    // Called after a Close that succeeded, when every byte was written: puts
    // the output in place under its name (a file written under a temporary
    // name is renamed). False when that failed.
    virtual bool Commit() { return true; }
    // Called after Close (or Commit) when the output is incomplete: removes
    // what was written, so that no cut-short file is left looking complete.
    // Outputs that cannot be taken back (standard output) keep what they
    // have.
    virtual void Discard() {}
    // The system's reason for the first failed write or close; empty while
    // nothing failed.
    virtual std::string Reason() const { return {}; }
};

class OutFile
{
  public:
    // Creates (or truncates) a file of the system for writing; nullptr when
    // it cannot. With a log, the failures to open, write and close the file
    // are added to it.
    // The bytes go straight into szPath as they are written (a device, a
    // pipe, or a file whose reader may see it grow).
    static std::unique_ptr<OutFile> Create(const char* szPath, OutputFailureLog* pLog = nullptr);
    // Writes a file of the system that appears under szPath only whole: the
    // bytes go to a temporary file beside it (".<name>.tmp-<process>-<n>",
    // a name no output of the analyser has), which Close renames to szPath
    // once every byte was written and closed, replacing a file of that name
    // only then. A file whose writing, closing or renaming failed is removed
    // and never appears under szPath; a process killed meanwhile leaves at
    // most its temporary file. nullptr when the file cannot be created, or
    // szPath is a directory or a file that may not be written (the failure
    // is added to the log, when there is one, with szPath).
    static std::unique_ptr<OutFile> CreateAtomic(const char* szPath,
                                                 OutputFailureLog* pLog = nullptr);
    // Removes the temporary files of CreateAtomic in the directory sDir
    // ("" the working directory) whose process is not running any more: what
    // killed runs left. Those of running processes stay.
    static void RemoveStaleTemporaries(const std::string& sDir);
    // A writer whose bytes go to the given target.
    static std::unique_ptr<OutFile> To(std::unique_ptr<OutTarget> pTarget);
    // A writer to standard output (the console of the executable).
    static std::unique_ptr<OutFile> Stdout();
    // A writer to standard error, for the lines that name failed outputs.
    static std::unique_ptr<OutFile> Stderr();
    // A writer that collects everything in memory (tests, fuzzing).
    static std::unique_ptr<OutFile> Memory();
    // A writer that keeps everything in one buffer, which grows as needed:
    // text formatted ahead, to be handed on whole (Buffered) and reused
    // (Discard). Nothing reaches a file or Text().
    static std::unique_ptr<OutFile> Growing();
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    void Write(const void* p, std::size_t cb)
    {
        // Report fields are short: almost every write fits the buffer.
        if (cb <= m_cbBuf - m_nUsed) {
            CopyInto(m_buf.get() + m_nUsed, static_cast<const char*>(p), cb);
            m_nUsed += cb;
            return;
        }
        WriteLong(static_cast<const char*>(p), cb);
    }
    // Text of a formatted block of a long log, tens of kilobytes or more:
    // a file gets it straight from the caller's memory (after what is
    // buffered) instead of through a copy into the buffer.
    void WriteBlock(const char* p, std::size_t cb);
    void Put(char c)
    {
        if (m_nUsed == m_cbBuf)
            MakeRoom();
        m_buf[m_nUsed++] = c;
    }
    void Str(std::string_view s) { Write(s.data(), s.size()); }
    // Room for cb more bytes (cb at most kMaxReserve): the caller writes up
    // to cb bytes at the pointer returned and then commits what it wrote.
    static constexpr std::size_t kMaxReserve = 1024;
    char* Reserve(std::size_t cb)
    {
        if (m_cbBuf - m_nUsed < cb)
            MakeRoomFor(cb);
        return m_buf.get() + m_nUsed;
    }
    void Commit(std::size_t cb) { m_nUsed += cb; }
    // printf-style formatting, exactly as the C library formats.
    void Printf(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    // Hands everything buffered to the target.
    void Flush();
    // Everything written so far (memory writers only).
    const std::string& Text();
    // FALSE once a write to the file failed.
    bool Ok() const { return m_bOk; }
    // Hands the rest to the target and ends the output. True when every
    // byte was written and the close (and the commit, for a file written
    // under a temporary name its rename) succeeded; otherwise the target
    // discards the output (a file is removed). Later calls give the same
    // result; a writer not closed is closed when it is destroyed.
    bool Close();
    // Why the first write or the close failed; empty when nothing failed.
    std::string FailureReason() const;
    // What a growing writer holds, and forgetting it (the buffer is kept).
    std::string_view Buffered() const { return {m_buf.get(), m_nUsed}; }
    void Discard() { m_nUsed = 0; }

  private:
    static constexpr std::size_t kBufSize = 1u << 18;
    // A writer starts with a small buffer, which doubles up to kBufSize as
    // text comes: most outputs (node images, short reports) stay small, and
    // a run writes hundreds of them.
    static constexpr std::size_t kFirstBufSize = 1u << 12;
    // Most fields are a few bytes long: they are copied with two overlapping
    // moves of a fixed size instead of a call of the library's memcpy.
    template <std::size_t N>
    static void CopyEnds(char* d, const char* s, std::size_t cb) // N <= cb <= 2 * N
    {
        struct Bytes
        {
            char c[N];
        };
        Bytes a;
        Bytes b;
        std::memcpy(&a, s, N);
        std::memcpy(&b, s + cb - N, N);
        std::memcpy(d, &a, N);
        std::memcpy(d + cb - N, &b, N);
    }
    static void CopyInto(char* d, const char* s, std::size_t cb)
    {
        if (cb >= 16 && cb <= 32) {
            CopyEnds<16>(d, s, cb);
        } else if (cb >= 8 && cb < 16) {
            CopyEnds<8>(d, s, cb);
        } else if (cb >= 4 && cb < 8) {
            CopyEnds<4>(d, s, cb);
        } else if (cb > 0 && cb < 4) {
            d[0] = s[0];
            d[cb / 2] = s[cb / 2];
            d[cb - 1] = s[cb - 1];
        } else if (cb > 32) {
            CopyLong(d, s, cb);
        }
    }
    static void CopyLong(char* d, const char* s, std::size_t cb);
    OutFile(std::unique_ptr<OutTarget> pTarget, bool bMemory, bool bGrow = false);
    void Drain();
    // A full buffer: drained, or doubled for a growing writer.
    void MakeRoom();
    void MakeRoomFor(std::size_t cb);
    void Grow(std::size_t cbNeeded);
    // Hands bytes past the buffer to the file (or the memory text).
    void Emit(const char* p, std::size_t cb);
    // A write that does not fit what is left of the buffer.
    void WriteLong(const char* p, std::size_t cb);

    std::unique_ptr<OutTarget> m_pTarget; // null for a memory writer
    bool m_bMemory;
    bool m_bGrow;
    bool m_bOk = true;
    bool m_bClosed = false;
    bool m_bCloseOk = true;
    std::size_t m_cbBuf;
    std::size_t m_nUsed = 0;
    std::unique_ptr<char[]> m_buf;
    std::string m_mem;
};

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
