#include "outputsink.h"

#include "osfile.h"

#include <cerrno>
#include <system_error>
#include <utility>

std::vector<std::string> OutputSink::Created() const
{
    const std::lock_guard<std::mutex> lock(m_createdMutex);
    return m_created;
}

void OutputSink::NoteCreated(const std::string& sPath)
{
    const std::lock_guard<std::mutex> lock(m_createdMutex);
    m_created.push_back(sPath);
}

DirectorySink::DirectorySink(std::string sRoot) : m_sRoot(std::move(sRoot)) {}

std::string DirectorySink::Full(const std::string& sPath) const
{
    return m_sRoot.empty() ? sPath : m_sRoot + '/' + sPath;
}

bool DirectorySink::MakeDirectory(const std::string& sPath)
{
    std::string sReason;
    if (OsMakeDirectory(Full(sPath), &sReason))
        return true;
    m_failures.Add(OutputFailure{OutputStep::MakeDirectory, sPath, std::move(sReason)});
    return false;
}

std::unique_ptr<OutFile> DirectorySink::Create(const std::string& sPath)
{
    std::unique_ptr<OutFile> pFile = OutFile::Create(Full(sPath).c_str(), &m_failures);
    if (pFile)
        NoteCreated(sPath);
    return pFile;
}

// One file of a memory sink: its bytes go to the sink's copy of the file,
// and the sink's limits decide whether a write or the close fails.
class MemorySink::Target final : public OutTarget
{
  public:
    Target(MemorySink& sink, std::string sPath, std::shared_ptr<std::string> pText, bool bFailClose)
        : m_sink(sink), m_sPath(std::move(sPath)), m_pText(std::move(pText)),
          m_bFailClose(bFailClose)
    {
    }
    bool Write(const char* p, std::size_t cb) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_sink.m_mutex);
            if (cb > m_sink.m_cbWriteLimit - m_sink.m_cbWritten) {
                // What fits is written, as a disk that fills up mid-write does.
                const auto cbFit = static_cast<std::size_t>(m_sink.m_cbWriteLimit -
                                                            m_sink.m_cbWritten);
                m_pText->append(p, cbFit);
                m_sink.m_cbWritten += cbFit;
            } else {
                m_pText->append(p, cb);
                m_sink.m_cbWritten += cb;
                return true;
            }
        }
        m_sink.m_failures.Add(OutputFailure{OutputStep::Write, m_sPath,
                                            std::generic_category().message(ENOSPC)});
        return false;
    }
    void Close() override
    {
        if (m_bFailClose)
            m_sink.m_failures.Add(
                OutputFailure{OutputStep::Close, m_sPath, std::generic_category().message(EIO)});
    }

  private:
    MemorySink& m_sink;
    std::string m_sPath;
    std::shared_ptr<std::string> m_pText;
    bool m_bFailClose;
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
    m_failures.Add(OutputFailure{OutputStep::MakeDirectory, sPath,
                                 std::generic_category().message(EACCES)});
    return false;
}

std::unique_ptr<OutFile> MemorySink::Create(const std::string& sPath)
{
    std::shared_ptr<std::string> pText;
    bool bFailClose = false;
    int iErr = EACCES;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t k = m_nCreated++;
        const std::size_t nSlash = sPath.rfind('/');
        if (nSlash != std::string::npos && m_dirs.count(sPath.substr(0, nSlash)) == 0) {
            iErr = ENOENT; // a file in a directory that was never made
        } else if (k != m_nFailOpen) {
            // A new file replaces an older one of the same path, as
            // truncating it would.
            pText = std::make_shared<std::string>();
            m_files[sPath] = pText;
            bFailClose = k == m_nFailClose;
        }
    }
    if (!pText) {
        m_failures.Add(
            OutputFailure{OutputStep::Open, sPath, std::generic_category().message(iErr)});
        return nullptr;
    }
    NoteCreated(sPath);
    return OutFile::To(std::make_unique<Target>(*this, sPath, std::move(pText), bFailClose));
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
