// Recursive mutex with an explicit owner, so that a release by a thread that
// does not hold the mutex is refused instead of being undefined.
#include "iomgros.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

// tOwner has meaning only while dwLevels is above 0. tGuard is held just for the bookkeeping, not
// for as long as a thread owns the mutex.
struct IOOS_MUTEX
{
    std::mutex tGuard;             // guards the two fields below
    std::condition_variable tFree; // signalled when dwLevels drops to 0
    std::thread::id tOwner;
    DWORD dwLevels = 0;
};

HIOOSMUTEX IOOS_CreateMutex(void)
{
    return new (std::nothrow) IOOS_MUTEX;
}

void IOOS_AcquireMutex(HIOOSMUTEX hMutex)
{
    if (hMutex == nullptr)
        return;
    const auto tSelf = std::this_thread::get_id();
    std::unique_lock<std::mutex> tLock(hMutex->tGuard);
    // Re-entry has to be settled before the wait below: a holder waiting for its own levels to
    // reach 0 would never wake.
    if (hMutex->dwLevels != 0 && hMutex->tOwner == tSelf) {
        ++hMutex->dwLevels;
        return;
    }
    // The wait gives up tGuard while sleeping, so the holder can get in to release. The level is
    // tested again on waking, as another thread may have been quicker.
    hMutex->tFree.wait(tLock, [hMutex] { return hMutex->dwLevels == 0; });
    hMutex->tOwner = tSelf;
    hMutex->dwLevels = 1;
}

BOOLEAN IOOS_TryAcquireMutex(HIOOSMUTEX hMutex)
{
    if (hMutex == nullptr)
        return FALSE;
    const auto tSelf = std::this_thread::get_id();
    std::lock_guard<std::mutex> tLock(hMutex->tGuard);
    if (hMutex->dwLevels == 0) {
        hMutex->tOwner = tSelf;
        hMutex->dwLevels = 1;
        return TRUE;
    }
    if (hMutex->tOwner == tSelf) {
        ++hMutex->dwLevels;
        return TRUE;
    }
    return FALSE;
}

BOOLEAN IOOS_ReleaseMutex(HIOOSMUTEX hMutex)
{
    if (hMutex == nullptr)
        return FALSE;
    bool bFreed = false;
    {
        std::lock_guard<std::mutex> tLock(hMutex->tGuard);
        if (hMutex->dwLevels == 0 || hMutex->tOwner != std::this_thread::get_id())
            return FALSE;
        // After three acquisitions the first two releases leave 2 and 1; only the third frees the
        // mutex.
        if (--hMutex->dwLevels == 0) {
            hMutex->tOwner = std::thread::id();
            bFreed = true;
        }
    }
    // Waking one waiter is enough, since only one can become the owner.
    if (bFreed)
        hMutex->tFree.notify_one();
    return TRUE;
}

DWORD IOOS_MutexHeldLevels(HIOOSMUTEX hMutex)
{
    if (hMutex == nullptr)
        return 0;
    std::lock_guard<std::mutex> tLock(hMutex->tGuard);
    return hMutex->tOwner == std::this_thread::get_id() ? hMutex->dwLevels : 0;
}

void IOOS_CloseMutex(HIOOSMUTEX hMutex)
{
    delete hMutex;
}
