#include "outputsink.h"

#include "osfile.h"

#include <cerrno>
#include <system_error>
#include <utility>

std::vector<std::string> OutputSink::Opened() const
{
    const std::lock_guard<std::mutex> lock(m_openedMutex);
    return m_opened;
}

void OutputSink::NoteOpened(const std::string& sPath)
{
    const std::lock_guard<std::mutex> lock(m_openedMutex);
    m_opened.push_back(sPath);
}

DirectorySink::DirectorySink(std::string sRoot) : m_sRoot(std::move(sRoot)) {}

std::string DirectorySink::Full(const std::string& sPath) const
{
    return m_sRoot.empty() ? sPath : m_sRoot + '/' + sPath;
}

bool DirectorySink::MakeDirectory(const std::string& sPath)
{
    std::string sReason;
    const std::string sFull = Full(sPath);
    if (OsMakeDirectory(sFull, &sReason)) {
        // An earlier run into it that was killed may have left temporary
        // files; they go now, those of runs still writing stay.
        OutFile::RemoveStaleTemporaries(sFull);
        return true;
    }
    m_failures.Add(OutputFailure{OutputStep::MakeDirectory, sFull, std::move(sReason)});
    return false;
}

std::unique_ptr<OutFile> DirectorySink::Create(const std::string& sPath)
{
    std::unique_ptr<OutFile> pFile = OutFile::CreateAtomic(Full(sPath).c_str(), &m_failures);
    if (pFile)
        NoteOpened(sPath);
    return pFile;
}

// One file of a memory sink: its bytes are kept apart, as a file of a
// directory sink goes to its temporary name, and become the sink's file of
// that path when it is closed whole. The sink's limits decide whether a
// write, the close or the rename fails.
class MemorySink::Target final : public OutTarget
{
  public:
    Target(MemorySink& sink, std::string sPath, std::uint64_t cbFileLimit, bool bFailClose,
           bool bFailRename)
        : m_sink(sink), m_sPath(std::move(sPath)), m_pText(std::make_shared<std::string>()),
          m_cbFileLimit(cbFileLimit), m_bFailClose(bFailClose), m_bFailRename(bFailRename)
    {
    }
    bool Write(const char* p, std::size_t cb) override
    {
        int iErr = 0;
        {
            const std::lock_guard<std::mutex> lock(m_sink.m_mutex);
            m_sink.m_writeSizes[m_sPath].push_back(cb);
            const std::uint64_t cbDisk = m_sink.m_cbWriteLimit - m_sink.m_cbWritten;
            const std::uint64_t cbFile = m_cbFileLimit - m_pText->size();
            if (cb <= cbDisk && cb <= cbFile) {
                m_pText->append(p, cb);
                m_sink.m_cbWritten += cb;
                return true;
            }
            // What fits is written, as a disk that fills up mid-write does.
            const auto cbFit = static_cast<std::size_t>(cbDisk < cbFile ? cbDisk : cbFile);
            m_pText->append(p, cbFit);
            m_sink.m_cbWritten += cbFit;
            iErr = cbDisk < cbFile ? ENOSPC : EFBIG;
        }
        Fail(OutputStep::Write, iErr);
        return false;
    }
    bool Close() override
    {
        if (!m_bFailClose)
            return true;
        Fail(OutputStep::Close, EIO);
        return false;
    }
    bool Commit() override
    {
        if (m_bFailRename) {
            Fail(OutputStep::Rename, EACCES);
            return false;
        }
        // Replaces a file of the same path, as a rename does.
        const std::lock_guard<std::mutex> lock(m_sink.m_mutex);
        m_sink.m_files[m_sPath] = std::move(m_pText);
        return true;
    }
    // Nothing to take back: the bytes never became the sink's file.
    std::string Reason() const override { return m_sReason; }

  private:
    void Fail(OutputStep step, int iErr)
    {
        std::string sReason = std::generic_category().message(iErr);
        if (m_sReason.empty())
            m_sReason = sReason;
        m_sink.m_failures.Add(OutputFailure{step, m_sPath, std::move(sReason)});
    }

    MemorySink& m_sink;
    std::string m_sPath;
    std::shared_ptr<std::string> m_pText;
    std::uint64_t m_cbFileLimit;
    bool m_bFailClose;
    bool m_bFailRename;
    std::string m_sReason;
};

bool MemorySink::MakeDirectory(const std::string& sPath)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bFailDirs) {
            m_dirs.insert(sPath);
            return true;
        }
    }
    m_failures.Add(
        OutputFailure{OutputStep::MakeDirectory, sPath, std::generic_category().message(EACCES)});
    return false;
}

std::unique_ptr<OutFile> MemorySink::Create(const std::string& sPath)
{
    bool bOpen = false;
    bool bFailClose = false;
    bool bFailRename = false;
    std::uint64_t cbFileLimit = ~std::uint64_t{0};
    int iErr = EACCES;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t k = m_created.size();
        m_created.push_back(sPath);
        const std::size_t nSlash = sPath.rfind('/');
        if (nSlash != std::string::npos && m_dirs.count(sPath.substr(0, nSlash)) == 0) {
            iErr = ENOENT; // a file in a directory that was never made
        } else if (k != m_nFailOpen) {
            bOpen = true;
            bFailClose = k == m_nFailClose;
            bFailRename = k == m_nFailRename;
            if (k == m_nFailWrites)
                cbFileLimit = m_cbFileLimit;
        }
    }
    if (!bOpen) {
        m_failures.Add(
            OutputFailure{OutputStep::Open, sPath, std::generic_category().message(iErr)});
        return nullptr;
    }
    NoteOpened(sPath);
    return OutFile::To(
        std::make_unique<Target>(*this, sPath, cbFileLimit, bFailClose, bFailRename));
}

std::map<std::string, std::string> MemorySink::Files() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::map<std::string, std::string> files;
    for (const auto& [sPath, pText] : m_files)
        files.emplace(sPath, *pText);
    return files;
}

std::set<std::string> MemorySink::Directories() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_dirs;
}

std::vector<std::string> MemorySink::Created() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_created;
}

std::map<std::string, std::vector<std::size_t>> MemorySink::WriteSizes() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_writeSizes;
}
