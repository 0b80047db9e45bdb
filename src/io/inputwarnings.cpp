/*
 * Gathers warnings from several threads under one mutex, dropping repeats as they arrive, and
 * renders them as text. Readers get copies, so they can sort and format without holding the lock.
 */
#include "inputwarnings.h"

#include <algorithm>
#include <cstdio>

std::string ImageWarning::Describe() const
{
    // A longer ID name is cut: "configuration block, ID " and " (0x600C): " take 35 of the 95
    // usable characters, leaving 60 for the name.
    char szHead[96];
    std::snprintf(szHead, sizeof szHead,
                  "%s block, ID %s (0x%04X): ", bConfig ? "configuration" : "info", sIdName.c_str(),
                  static_cast<unsigned>(wId));
    char szResult[32];
    // Going through DWORD keeps a negative HRESULT from being sign-extended where long has 64
    // bits.
    std::snprintf(szResult, sizeof szResult, " (HRESULT 0x%08lX)",
                  static_cast<unsigned long>(static_cast<DWORD>(hr)));
    return szHead + sReason + szResult;
}

void InputWarnings::AddFile(FileWarning w)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The first warning for a file and cause wins; a later one's text and loss are dropped.
    for (const FileWarning& o : m_files)
        if (o.sFile == w.sFile && o.sCause == w.sCause)
            return;
    m_files.push_back(std::move(w));
}

void InputWarnings::AddImage(ImageWarning w)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The reason and hr are not compared, so an ID keeps its first failure.
    for (const ImageWarning& o : m_images)
        if (o.dwSN == w.dwSN && o.bBase == w.bBase && o.bConfig == w.bConfig && o.wId == w.wId)
            return;
    m_images.push_back(std::move(w));
}

std::vector<FileWarning> InputWarnings::Files() const
{
    std::vector<FileWarning> files;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        files = m_files;
    }
    // Found on several threads: put in the export's order for the same text
    // on every run.
    std::stable_sort(files.begin(), files.end(), [](const FileWarning& a, const FileWarning& b) {
        return a.nOrder < b.nOrder;
    });
    return files;
}

std::vector<ImageWarning> InputWarnings::Images() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_images;
}

std::vector<std::string> InputWarnings::Lines() const
{
    std::vector<std::string> lines;
    // Files() and Images() each lock the non-recursive mutex, so it must not be held here.
    for (const FileWarning& w : Files())
        lines.push_back("Warning: " + w.sText + "\n");
    for (const ImageWarning& w : Images()) {
        char szWho[40];
        std::snprintf(szWho, sizeof szWho,
                      w.bBase ? "base %lu: " : "node %lu: ", static_cast<unsigned long>(w.dwSN));
        lines.push_back("Warning: " + std::string(szWho) + w.Describe() + "\n");
    }
    return lines;
}

std::size_t InputWarnings::Count() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_files.size() + m_images.size();
}
