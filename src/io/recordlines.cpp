#include "recordlines.h"

#include "oscpu.h"
#include "runinputs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kMaxThreads = 4;
// Blocks formatted or waiting to be written, per thread: one each, so that
// every thread formats while the block due is written. A second one each
// let a faster processor keep going while a slower one finishes, but with
// blocks of a megabyte and more of text it cost more memory than it gained.
constexpr unsigned kAheadPerThread = 1;
// Text buffers for formatted blocks, kept for the next log (and the next
// run), so that their memory is not mapped and faulted in afresh each time.
class TextPool
{
  public:
    std::unique_ptr<OutFile> Take()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<OutFile> p = std::move(m_free.back());
                m_free.pop_back();
                return p;
            }
        }
        return OutFile::Growing();
    }
    void Give(std::unique_ptr<OutFile> p)
    {
        if (!p)
            return;
        p->Discard();
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free.size() < kMaxThreads * kAheadPerThread)
            m_free.push_back(std::move(p));
    }

  private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<OutFile>> m_free;
};

TextPool& Texts()
{
    // One pool for the process, shared by every run: the buffers outlive a
    // run so that the next one need not map and fault in their memory again.
    static TextPool* s_pPool = new TextPool; // lives until exit
    return *s_pPool;
}

// One log on its way through several threads. A thread takes the next block,
// formats it into a text buffer of its own and leaves the text with the
// pipeline. Whoever leaves the text of the block that is due writes it, and
// every following block that is already done, outside the lock; the others
// go on formatting meanwhile, at most a few blocks ahead of the writing.
class Pipeline
{
  public:
    Pipeline(const ExportFile& file, std::size_t cbRecord, OutFile* pOut, RecordBlockFn pfnBlock,
             const void* pCtx, unsigned nThreads)
        : m_file(file), m_cbRecord(cbRecord), m_qwTotal(file.Count(cbRecord)),
          m_nPerBlock(RecordsPerBlock(cbRecord)),
          m_qwBlocks((m_qwTotal + m_nPerBlock - 1) / m_nPerBlock), m_pOut(pOut),
          m_pfnBlock(pfnBlock), m_pCtx(pCtx), m_nSlots(nThreads * kAheadPerThread),
          m_slots(m_nSlots)
    {
    }

    void Work()
    {
        std::vector<BYTE> records;
        for (;;) {
            std::uint64_t k = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cvRoom.wait(lock, [&] { return m_bStopped || m_qwNext < m_qwTurn + m_nSlots; });
                if (m_bStopped || m_qwNext >= m_qwBlocks)
                    return;
                k = m_qwNext++;
            }
            Slot done;
            const std::uint64_t qwFirst = k * m_nPerBlock;
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_nPerBlock, m_qwTotal - qwFirst));
            records.resize(n * m_cbRecord);
            done.bRead = m_file.ReadAt(qwFirst * m_cbRecord, records.data(), records.size());
            if (done.bRead) {
                done.pText = Texts().Take();
                m_pfnBlock(m_pCtx, records.data(), n, m_cbRecord, qwFirst, done.pText.get());
            }
            Deliver(k, std::move(done));
        }
    }

  private:
    struct Slot
    {
        bool bDone = false;
        bool bRead = false;
        std::unique_ptr<OutFile> pText;
    };

    // Leaves the result of block k; writes it and what follows it when it is
    // due.
    void Deliver(std::uint64_t k, Slot done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        done.bDone = true;
        m_slots[k % m_nSlots] = std::move(done);
        if (k != m_qwTurn)
            return; // the thread that leaves the block due writes this one
        // Only the block due can make a writer, so there is one at a time.
        for (;;) {
            Slot& due = m_slots[m_qwTurn % m_nSlots];
            if (!due.bDone)
                break;
            Slot slot = std::move(due);
            due = Slot{};
            if (m_bStopped || !slot.bRead) {
                // The file shrank or failed here: nothing from this block on.
                m_bStopped = true;
                lock.unlock();
                Texts().Give(std::move(slot.pText));
                m_cvRoom.notify_all();
                lock.lock();
                ++m_qwTurn;
                continue; // later blocks still leave their buffers
            }
            lock.unlock();
            const std::string_view text = slot.pText->Buffered();
            m_pOut->WriteBlock(text.data(), text.size());
            Texts().Give(std::move(slot.pText));
            lock.lock();
            ++m_qwTurn;
            m_cvRoom.notify_all();
        }
    }

    const ExportFile& m_file;
    const std::size_t m_cbRecord;
    const std::uint64_t m_qwTotal;
    const std::size_t m_nPerBlock;
    const std::uint64_t m_qwBlocks;
    OutFile* const m_pOut;
    const RecordBlockFn m_pfnBlock;
    const void* const m_pCtx;
    const unsigned m_nSlots;

    std::mutex m_mutex;
    std::condition_variable m_cvRoom;
    std::uint64_t m_qwNext = 0; // the block to be taken next
    std::uint64_t m_qwTurn = 0; // the block to be written next
    bool m_bStopped = false;    // a block could not be read: no more text
    std::vector<Slot> m_slots;  // results by block, m_qwTurn % m_nSlots first
};

// Block by block on the calling thread, straight into pOut.
void WriteBlocksHere(const ExportFile& file, std::size_t cbRecord, OutFile* pOut,
                     RecordBlockFn pfnBlock, const void* pCtx)
{
    const std::uint64_t qwTotal = file.Count(cbRecord);
    const std::size_t nPerBlock = RecordsPerBlock(cbRecord);
    std::vector<BYTE> records;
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

unsigned DefaultReportThreads()
{
    return std::clamp(OsCoresAvailable(), 1u, kMaxThreads);
}

unsigned ReportThreads()
{
    const unsigned nSet = ThisThreadRunInputs().nThreads;
    return nSet != 0 ? std::clamp(nSet, 1u, kMaxThreads) : DefaultReportThreads();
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
    const std::size_t nPerBlock = RecordsPerBlock(cbRecord);
    const std::uint64_t qwBlocks = (qwTotal + nPerBlock - 1) / nPerBlock;
    const auto nThreads = static_cast<unsigned>(std::min<std::uint64_t>(ReportThreads(), qwBlocks));
    if (nThreads <= 1) {
        WriteBlocksHere(file, cbRecord, pOut, pfnBlock, pCtx);
        return;
    }
    Pipeline pipeline(file, cbRecord, pOut, pfnBlock, pCtx, nThreads);
    std::vector<std::thread> helpers;
    const RunInputs inputs = ThisThreadRunInputs();
    for (unsigned i = 1; i < nThreads; ++i) {
        try {
            helpers.emplace_back([&pipeline, inputs] {
                const RunInputsScope scope(inputs);
                pipeline.Work();
            });
        } catch (const std::system_error&) {
            break; // fewer threads, same text
        }
    }
    pipeline.Work();
    for (std::thread& t : helpers)
        t.join();
}
