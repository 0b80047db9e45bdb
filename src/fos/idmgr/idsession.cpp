/*
 * Serialises image mounts through one process-wide mutex and records the load result and the file
 * handle, from which the destructor tells whether the RAM disk and the image still have to be
 * undone.
 */
#include "idsession.h"

#include "iomgr.h"
#include "ramdsk.h"

std::mutex& StorageStackMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

// The pointer pszDisk is kept for the unload, so its string must outlive the session.
IdImageSession::IdImageSession(const char* pszDisk, BYTE* pbyImage, DWORD dwSize, DWORD dwEepStart)
    : m_lock(StorageStackMutex()), m_pszDisk(pszDisk)
{
    IOInit();
    IDInit();
    m_hrLoad = RAMDSK_LoadDriver(pszDisk, pbyImage, dwSize, 1);
    if (FAILED(m_hrLoad)) {
        m_hrOpen = m_hrLoad;
        return;
    }
    m_hrOpen = IDCreate(pszDisk, &m_pFile, dwEepStart);
    if (FAILED(m_hrOpen))
        m_pFile = nullptr;
}

IdImageSession::~IdImageSession()
{
    if (m_pFile != nullptr)
        IDClose(m_pFile);
    if (SUCCEEDED(m_hrLoad))
        RAMDSK_UnLoadDriver(m_pszDisk);
    IDExit();
    IOExit();
}
