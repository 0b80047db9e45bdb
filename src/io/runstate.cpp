/*
 * Opens export files by bare name through the run's source, keeps the first outcome for each name,
 * and builds output paths. The list of names changes inside const methods, so a mutex guards it.
 */
#include "runstate.h"

#include "localtime.h"

std::unique_ptr<ExportFile> RunState::OpenExport(const char* szName) const
{
    const std::string sFile = szCreateBINFileName(szName);
    std::unique_ptr<ExportFile> pFile = m_source.Open(sFile);
    m_console.Printf("+ Open %s %u \n", sFile.c_str(), pFile ? 1u : 0u);
    // A failed open is noted too, as absent with size 0.
    NoteSeen(szName, pFile.get());
    return pFile;
}

void RunState::NoteSeen(const char* szName, const ExportFile* pFile) const
{
    const std::string sName = szName != nullptr ? szName : "";
    const std::lock_guard<std::mutex> lock(m_seenMutex);
    // A repeated name keeps its first entry, even if the outcome now differs.
    for (const ExportSeen& e : m_seen)
        if (e.sName == sName)
            return;
    m_seen.push_back(ExportSeen{sName, pFile != nullptr, pFile != nullptr ? pFile->Size() : 0});
}

std::vector<RunState::ExportSeen> RunState::ExportsSeen() const
{
    const std::lock_guard<std::mutex> lock(m_seenMutex);
    // Copied while the lock is held, so callers iterate without it.
    return m_seen;
}

void RunState::CloseExports()
{
    pfBaseStatus.reset();
    pfGetBase.reset();
    pfNodeStatus.reset();
    pfRouterConfig.reset();
    pfPhysSlotInfo.reset();
    pfSlotMapping.reset();
    pfLogSlotInfo.reset();
    pfGetNodes.reset();
}

std::string szCreateBINFileName(const char* szFileName)
{
    std::string s = szFileName != nullptr ? szFileName : "";
    s += ".bin";
    return s;
}

std::string szCreateCSVFileName(const char* szFileName, const char* szBaseName)
{
    // The arguments swap places: the base goes first here.
    std::string s = szCreateOutFileName(szBaseName, szFileName);
    s += ".csv";
    return s;
}

std::string szCreateOutFileName(const char* szBaseName, const char* szTail)
{
    std::string base = szBaseName != nullptr ? szBaseName : "";
    std::string s = base;
    // "Base_7" and "x" give "Base_7/Base_7_x".
    s += '/';
    s += base;
    s += '_';
    s += szTail != nullptr ? szTail : "";
    return s;
}

RunInputs RunState::Inputs() const
{
    // Points to the zone without copying it, so the zone must outlive these inputs.
    return {&LocalZoneOf(timeZone), nThreads};
}
