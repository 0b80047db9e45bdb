// Mutex records of the ID manager: the list mutex and one mutex per handle.
// Recursive, so that an operation holding a handle's mutex may call another
// operation that takes it again.
#include "idmgr.h"

HRESULT IDMGR_CreateMutex(IDMGR_MUTEX* pMutex)
{
    if (pMutex == nullptr)
        return E_POINTER;
    pMutex->wUseCount = 0;
    pMutex->hMutex = IOOS_CreateMutex();
    return pMutex->hMutex != nullptr ? S_OK : E_OUTOFMEMORY;
}

void IDMGR_CloseMutex(IDMGR_MUTEX* pMutex)
{
    if (pMutex == nullptr || pMutex->hMutex == nullptr)
        return;
    // A thread that still holds it gives up one level before it goes.
    if (IOOS_TryAcquireMutex(pMutex->hMutex))
        IOOS_ReleaseMutex(pMutex->hMutex);
    IOOS_CloseMutex(pMutex->hMutex);
    pMutex->hMutex = nullptr;
    pMutex->wUseCount = 0;
}

BOOLEAN IDMGR_UseMutex(IDMGR_MUTEX* pMutex)
{
    if (pMutex == nullptr)
        return FALSE;
    IOOS_AcquireMutex(pMutex->hMutex);
    ++pMutex->wUseCount;
    return IOOS_MutexHeldLevels(pMutex->hMutex) > 1 ? TRUE : FALSE;
}

void IDMGR_UnuseMutex(IDMGR_MUTEX* pMutex)
{
    if (pMutex == nullptr)
        return;
    // The count changes while the mutex is still held.
    if (pMutex->wUseCount != 0)
        --pMutex->wUseCount;
    IOOS_ReleaseMutex(pMutex->hMutex);
}
