// Guarded allocator. One lock that lives for the whole process guards the
// heap calls and the count, so that the first allocation and the last release
// need no lazily created lock (safe for several threads).
#include "tmalloc.h"

#include <cstdlib>
#include <mutex>

LONG g_lAllocUseCount = -1;

namespace {

std::mutex g_AllocSema; // constant-initialised, usable before main
DWORD mg_dwFaultAt = 0; // attempt number that fails; 0 = no fault
BOOLEAN mg_bFaultSticky = FALSE;
DWORD mg_dwAttempts = 0;

// Counts one allocation attempt; TRUE when the test hook makes it fail.
// Called with the lock held.
bool InjectFault()
{
    ++mg_dwAttempts;
    if (mg_dwFaultAt == 0)
        return false;
    if (mg_dwAttempts == mg_dwFaultAt)
        return true;
    return mg_bFaultSticky && mg_dwAttempts > mg_dwFaultAt;
}

void CountOut()
{
    g_lAllocUseCount = (g_lAllocUseCount < 0) ? 1 : g_lAllocUseCount + 1;
}

} // namespace

void* t_malloc(std::size_t size)
{
    std::lock_guard<std::mutex> tLock(g_AllocSema);
    if (InjectFault())
        return nullptr;
    void* p = std::malloc(size);
    if (p != nullptr)
        CountOut();
    return p;
}

void* t_calloc(std::size_t count, std::size_t size)
{
    std::lock_guard<std::mutex> tLock(g_AllocSema);
    if (InjectFault())
        return nullptr;
    void* p = std::calloc(count, size);
    if (p != nullptr)
        CountOut();
    return p;
}

void* t_realloc(void* pBlock, std::size_t size)
{
    std::lock_guard<std::mutex> tLock(g_AllocSema);
    if (size != 0 && InjectFault())
        return nullptr;
    // The count stays as it is, also when realloc allocates from none or
    // frees: callers pair t_realloc with the block's own t_malloc/t_free.
    if (size == 0) {
        // A size-0 realloc is left to the implementation by the language;
        // give it the meaning of the system heap this stands in for: the
        // block is released and none is returned.
        std::free(pBlock);
        return nullptr;
    }
    return std::realloc(pBlock, size);
}

void t_free(void* pBlock)
{
    if (pBlock == nullptr)
        return;
    std::lock_guard<std::mutex> tLock(g_AllocSema);
    std::free(pBlock);
    if (g_lAllocUseCount > 0 && --g_lAllocUseCount == 0)
        g_lAllocUseCount = -1;
}

void t_SetAllocFault(DWORD dwNth, BOOLEAN bSticky)
{
    std::lock_guard<std::mutex> tLock(g_AllocSema);
    mg_dwFaultAt = dwNth;
    mg_bFaultSticky = bSticky;
    mg_dwAttempts = 0;
}

DWORD t_GetAllocAttempts(void)
{
    std::lock_guard<std::mutex> tLock(g_AllocSema);
    return mg_dwAttempts;
}
