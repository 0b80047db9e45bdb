#include "recordlines.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kMaxThreads = 4;
std::atomic<unsigned> g_nThreadsSet{0};

// Cores this process may run on (taskset and cgroup CPU sets included).
unsigned CoresAvailable()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

// What a thread needs to format blocks: the records read and the text made
// of them. Kept for the next log (and the next run), so that the memory of a
// block is not mapped and faulted in afresh for every log.
struct Workspace
{
    std::vector<BYTE> records;
    std::unique_ptr<OutFile> pText = OutFile::Growing();
};

class WorkspacePool
{
  public:
    std::unique_ptr<Workspace> Take()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<Workspace> p = std::move(m_free.back());
                m_free.pop_back();
                return p;
            }
        }
        return std::make_unique<Workspace>();
    }
    void Give(std::unique_ptr<Workspace> p)
    {
        p->pText->Discard();
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free.size() < kMaxThreads)
            m_free.push_back(std::move(p));
    }

  private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Workspace>> m_free;
};

WorkspacePool& Workspaces()
{
    static WorkspacePool* s_pPool = new WorkspacePool; // lives until exit
    return *s_pPool;
}

// Takes a workspace for the lifetime of the object.
class WorkspaceLease
{
  public:
    WorkspaceLease() : m_p(Workspaces().Take()) {}
    ~WorkspaceLease() { Workspaces().Give(std::move(m_p)); }
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;
    Workspace& operator*() const { return *m_p; }

  private:
    std::unique_ptr<Workspace> m_p;
};

// One log on its way through several threads. Blocks are taken in order;
// whoever holds the oldest block not yet written writes it next, so there
// is always a thread that can go on.
class Pipeline
{
  public:
    Pipeline(const ExportFile& file, std::size_t cbRecord, OutFile* pOut, RecordBlockFn pfnBlock,
             const void* pCtx)
        : m_file(file), m_cbRecord(cbRecord), m_qwTotal(file.Count(cbRecord)),
          m_nPerBlock(RecordsPerBlock(cbRecord)),
          m_qwBlocks((m_qwTotal + m_nPerBlock - 1) / m_nPerBlock), m_pOut(pOut),
          m_pfnBlock(pfnBlock), m_pCtx(pCtx)
    {
    }

    std::uint64_t Blocks() const { return m_qwBlocks; }

    void Work()
    {
        const WorkspaceLease lease;
        std::vector<BYTE>& records = (*lease).records;
        OutFile* const pText = (*lease).pText.get();
        for (;;) {
            const std::uint64_t k = m_qwNextBlock.fetch_add(1);
            if (k >= m_qwBlocks)
                return;
            const std::uint64_t qwFirst = k * m_nPerBlock;
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_nPerBlock, m_qwTotal - qwFirst));
            records.resize(n * m_cbRecord);
            pText->Discard();
            bool bRead = false;
            if (!m_bStopped.load(std::memory_order_relaxed)) {
                bRead = m_file.ReadAt(qwFirst * m_cbRecord, records.data(), records.size());
                if (bRead)
                    m_pfnBlock(m_pCtx, records.data(), n, m_cbRecord, qwFirst, pText);
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cvTurn.wait(lock, [&] { return m_qwTurn == k || m_bStopped.load(); });
            if (m_bStopped.load())
                return;
            if (!bRead) {
                // The file shrank or failed here: nothing from this block on.
                m_bStopped.store(true);
                m_cvTurn.notify_all();
                return;
            }
            const std::string_view text = pText->Buffered();
            m_pOut->Write(text.data(), text.size());
            ++m_qwTurn;
            m_cvTurn.notify_all();
        }
    }

  private:
    const ExportFile& m_file;
    const std::size_t m_cbRecord;
    const std::uint64_t m_qwTotal;
    const std::size_t m_nPerBlock;
    const std::uint64_t m_qwBlocks;
    OutFile* const m_pOut;
    const RecordBlockFn m_pfnBlock;
    const void* const m_pCtx;

    std::atomic<std::uint64_t> m_qwNextBlock{0};
    std::atomic<bool> m_bStopped{false};
    std::mutex m_mutex;
    std::condition_variable m_cvTurn;
    std::uint64_t m_qwTurn = 0; // the block to be written next
};

// Block by block on the calling thread, straight into pOut.
void WriteBlocksHere(const ExportFile& file, std::size_t cbRecord, OutFile* pOut,
                     RecordBlockFn pfnBlock, const void* pCtx)
{
    const std::uint64_t qwTotal = file.Count(cbRecord);
    const std::size_t nPerBlock = RecordsPerBlock(cbRecord);
    const WorkspaceLease lease;
    std::vector<BYTE>& records = (*lease).records;
    for (std::uint64_t qwFirst = 0; qwFirst < qwTotal; qwFirst += nPerBlock) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(nPerBlock, qwTotal - qwFirst));
        records.resize(n * cbRecord);
        if (!file.ReadAt(qwFirst * cbRecord, records.data(), records.size()))
            return;
        pfnBlock(pCtx, records.data(), n, cbRecord, qwFirst, pOut);
    }
}

} // namespace

unsigned ReportThreads()
{
    const unsigned nSet = g_nThreadsSet.load();
    const unsigned n = nSet != 0 ? nSet : CoresAvailable();
    return std::clamp(n, 1u, kMaxThreads);
}

void SetReportThreads(unsigned nThreads)
{
    g_nThreadsSet.store(nThreads);
}

void WriteRecordBlocks(const ExportFile& file, std::size_t cbRecord, OutFile* pOut,
                       RecordBlockFn pfnBlock, const void* pCtx)
{
    if (pOut == nullptr || pfnBlock == nullptr || cbRecord == 0)
        return;
    const std::uint64_t qwTotal = file.Count(cbRecord);
    if (qwTotal == 0)
        return;
    if (file.InMemory()) {
        // A small file: one pass over the bytes in memory.
        pfnBlock(pCtx, file.Bytes(), static_cast<std::size_t>(qwTotal), cbRecord, 0, pOut);
        return;
    }
    Pipeline pipeline(file, cbRecord, pOut, pfnBlock, pCtx);
    const std::uint64_t qwThreads = std::min<std::uint64_t>(ReportThreads(), pipeline.Blocks());
    if (qwThreads <= 1) {
        WriteBlocksHere(file, cbRecord, pOut, pfnBlock, pCtx);
        return;
    }
    std::vector<std::thread> helpers;
    for (std::uint64_t i = 1; i < qwThreads; ++i) {
        try {
            helpers.emplace_back([&pipeline] { pipeline.Work(); });
        } catch (const std::system_error&) {
            break; // fewer threads, same text
        }
    }
    pipeline.Work();
    for (std::thread& t : helpers)
        t.join();
}
