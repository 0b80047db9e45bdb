/*
 * Opens export files by name, either from a path or from a map of byte ranges.
 */
#include "exportsource.h"

#include <utility>

DirectorySource::DirectorySource(std::string sDir) : m_sDir(std::move(sDir)) {}

std::unique_ptr<ExportFile> DirectorySource::Open(const std::string& sFileName) const
{
    // An empty directory joined with '/' would give "/getbase.bin", a path from the root.
    if (m_sDir.empty())
        return ExportFile::Open(sFileName.c_str());
    return ExportFile::Open((m_sDir + '/' + sFileName).c_str());
}

void MemorySource::Add(const std::string& sFileName, std::vector<BYTE> bytes)
{
    Entry& e = m_files[sFileName];
    e.owned = std::move(bytes);
    e.pData = e.owned.data();
    e.cb = e.owned.size();
}

void MemorySource::AddView(const std::string& sFileName, const BYTE* pData, std::size_t cb)
{
    Entry& e = m_files[sFileName];
    e.owned.clear();
    e.pData = pData;
    e.cb = cb;
}

void MemorySource::Remove(const std::string& sFileName)
{
    m_files.erase(sFileName);
}

std::unique_ptr<ExportFile> MemorySource::Open(const std::string& sFileName) const
{
    const auto it = m_files.find(sFileName);
    if (it == m_files.end())
        return nullptr;
    // The result refers to the entry's bytes without copying them, so it must be closed before
    // Add, AddView or Remove changes that name.
    return ExportFile::View(it->second.pData, it->second.cb);
}
