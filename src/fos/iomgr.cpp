// I/O manager. The list of registered names, the entries and their open-file
// lists are guarded by g_iomgrFileListMutex; each registered file has a read
// and a write lock that clients hold with IOLock and that reads, writes,
// flushes and control calls pass or hold. The read lock is always taken
// before the write lock.
#include "iomgr.h"

#include <cstdint>
#include <cstring>

#include "tmalloc.h"

// Real and pseudo entries share this list, so a name is unique across both kinds. It is null
// before IOInit, after IOExit and when IOInit failed, and the functions that use it then answer
// E_OUTOFMEMORY.
SGL_LLIST* g_iomgrFileList = nullptr;
IOMGR_MUTEX g_iomgrFileListMutex = {nullptr, 0};

namespace {

// Used on access, share and lock bytes alike; the code combines the three directly, which needs
// the read bit and the write bit to have the same value in each family.
constexpr BYTE kAccessMask = IO_ACCESS_READ | IO_ACCESS_WRITE;

// Holds the list mutex for one scope.
class ListGuard
{
  public:
    ListGuard() { IOMGR_UseMutex(&g_iomgrFileListMutex); }
    ~ListGuard() { IOMGR_UnuseMutex(&g_iomgrFileListMutex); }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;
};

IOREGFILE* FindEntry(const char* pszName);

} // namespace

// List predicates.
BOOLEAN SearchInIomgrRegFileList_byName(void* pData, const void* pKey)
{
    return std::strcmp(static_cast<IOREGFILE*>(pData)->pszName, static_cast<const char*>(pKey)) == 0
               ? TRUE
               : FALSE;
}

BOOLEAN SearchInIomgrRegFileList_byLinkPointer(void* pData, const void* pKey)
{
    auto* pEntry = static_cast<IOREGFILE*>(pData);
    return (pEntry->byType == IOREG_TYPE_PSEUDO && pEntry->u.tPseudo.pLinked == pKey) ? TRUE
                                                                                      : FALSE;
}

BOOLEAN SearchInIomgrOpenFileList_byPointer(void* pData, const void* pKey)
{
    return pData == pKey ? TRUE : FALSE;
}

namespace {

IOREGFILE* FindEntry(const char* pszName)
{
    SGL_LLIST_NODE* pNode =
        sgl_llist_search(g_iomgrFileList, pszName, SearchInIomgrRegFileList_byName);
    return pNode != nullptr ? static_cast<IOREGFILE*>(pNode->pData) : nullptr;
}

// Removes the list node that holds pData; the element stays.
void RemoveElement(SGL_LLIST* pList, const void* pData)
{
    SGL_LLIST_NODE* pNode = sgl_llist_search(pList, pData, SearchInIomgrOpenFileList_byPointer);
    if (pNode != nullptr)
        sgl_llist_remove(pList, pNode);
}

// Allocates an entry with room for its name after the fixed part.
IOREGFILE* NewEntry(BYTE byType, const char* pszName, std::size_t nLen)
{
    // One block holds entry and name, so one t_free releases both: a name of 3 characters adds 4
    // bytes, the last for the terminator.
    auto* pEntry = static_cast<IOREGFILE*>(t_malloc(sizeof(IOREGFILE) + nLen + 1));
    if (pEntry == nullptr)
        return nullptr;
    std::memset(pEntry, 0, sizeof(IOREGFILE));
    pEntry->byType = byType;
    pEntry->pszName = reinterpret_cast<char*>(pEntry + 1);
    std::memcpy(pEntry->pszName, pszName, nLen + 1);
    return pEntry;
}

void FreeEntry(IOREGFILE* pEntry)
{
    std::memset(pEntry, 0, sizeof(IOREGFILE));
    t_free(pEntry);
}

// The pseudo notification learns the new set of held accesses.
void NotifyPseudo(PIOFILE pFile, BYTE byLocks)
{
    // byLocks is the complete set, not a change; 0 means nothing is held any more. Opening and
    // closing call this with the list mutex held, while IOLock does not take it.
    IOLOCKNOTIFY pfn = pFile->pPseudo->u.tPseudo.pfnLockNotify;
    if (pfn != nullptr)
        pfn(pFile, byLocks);
}

IOREGFILE* RegOf(PIOFILE pFile)
{
    // For a file opened under a pseudo name this is the linked real entry, so both kinds of opener
    // share the same locks and open-file list.
    return pFile->pRegFile;
}

} // namespace

// ---- mutex records ----

HRESULT IOMGR_CreateMutex(IOMGR_MUTEX* pMutex)
{
    if (pMutex == nullptr)
        return E_POINTER;
    pMutex->wUseCount = 0;
    pMutex->hMutex = IOOS_CreateMutex();
    return pMutex->hMutex != nullptr ? S_OK : E_OUTOFMEMORY;
}

void IOMGR_CloseMutex(IOMGR_MUTEX* pMutex)
{
    if (pMutex == nullptr || pMutex->hMutex == nullptr)
        return;
    IOOS_CloseMutex(pMutex->hMutex);
    pMutex->hMutex = nullptr;
    pMutex->wUseCount = 0;
}

BOOLEAN IOMGR_UseMutex(IOMGR_MUTEX* pMutex)
{
    if (pMutex == nullptr || pMutex->hMutex == nullptr)
        return FALSE;
    // The same thread may acquire the mutex again, and wUseCount follows its levels. It is changed
    // after the acquire, under the mutex's own protection: the first use makes it 1 and returns
    // FALSE, a nested one makes it 2 and returns TRUE.
    IOOS_AcquireMutex(pMutex->hMutex);
    ++pMutex->wUseCount;
    return pMutex->wUseCount > 1 ? TRUE : FALSE;
}

void IOMGR_UnuseMutex(IOMGR_MUTEX* pMutex)
{
    if (pMutex == nullptr || pMutex->hMutex == nullptr)
        return;
    // The count is changed while the mutex is still held; a thread that
    // does not hold it changes nothing.
    if (IOOS_MutexHeldLevels(pMutex->hMutex) == 0)
        return;
    --pMutex->wUseCount;
    IOOS_ReleaseMutex(pMutex->hMutex);
}

void IOMGR_UnuseMutexIfInUse(IOMGR_MUTEX* pMutex)
{
    if (pMutex == nullptr || pMutex->hMutex == nullptr)
        return;
    // The probe adds a level of its own, so a thread that held the lock releases twice. Held once,
    // the count goes from 1 to 0 and both levels go; not held, the count is 0 and the probe's
    // level alone is returned.
    if (!IOOS_TryAcquireMutex(pMutex->hMutex))
        return; // held by another thread
    if (pMutex->wUseCount != 0) {
        --pMutex->wUseCount;
        IOOS_ReleaseMutex(pMutex->hMutex);
    }
    IOOS_ReleaseMutex(pMutex->hMutex);
}

// ---- life cycle ----

void IOInit(void)
{
    // The list is created after its mutex, so a list that is not null implies that the mutex
    // exists.
    g_iomgrFileList = nullptr;
    if (FAILED(IOMGR_CreateMutex(&g_iomgrFileListMutex)))
        return; // no list: every list operation reports E_OUTOFMEMORY
    g_iomgrFileList = sgl_llist_create();
}

// Works without a ListGuard because it destroys the mutex itself; no other thread may be inside
// the manager or still use an open file.
void IOExit(void)
{
    // Registered entries and open files still present are dropped, not freed.
    IOMGR_CloseMutex(&g_iomgrFileListMutex);
    sgl_llist_destroy(g_iomgrFileList);
    g_iomgrFileList = nullptr;
}

// ---- registration ----

HRESULT IORegisterFile(const char* pszName, const IOFOPS* pFops, void* pDriverCtx)
{
    if (pszName == nullptr || pFops == nullptr)
        return E_POINTER;
    const std::size_t nLen = std::strlen(pszName);
    if (nLen > IO_MAX_REGNAME_LEN)
        return E_INVALIDARG;

    ListGuard tGuard;
    if (g_iomgrFileList == nullptr)
        return E_OUTOFMEMORY;
    if (FindEntry(pszName) != nullptr)
        return E_INVALIDARG;

    IOREGFILE* pEntry = NewEntry(IOREG_TYPE_FILE, pszName, nLen);
    if (pEntry == nullptr)
        return E_OUTOFMEMORY;
    auto& tFile = pEntry->u.tFile;
    tFile.pFops = pFops;
    tFile.pDriverCtx = pDriverCtx;
    tFile.pOpenFiles = sgl_llist_create();
    // Insertion comes last and runs only if the steps before it succeeded, so a failed entry is
    // never on the list and can be freed at once. Handles not yet created are still null from
    // NewEntry, and closing them does nothing.
    const bool bOk = tFile.pOpenFiles != nullptr &&
                     SUCCEEDED(IOMGR_CreateMutex(&tFile.tReadLock)) &&
                     SUCCEEDED(IOMGR_CreateMutex(&tFile.tWriteLock)) &&
                     sgl_llist_add(g_iomgrFileList, pEntry) != nullptr;
    if (!bOk) {
        IOMGR_CloseMutex(&tFile.tWriteLock);
        IOMGR_CloseMutex(&tFile.tReadLock);
        sgl_llist_destroy(tFile.pOpenFiles);
        FreeEntry(pEntry);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT IOUnRegisterFile2(const char* pszName, void** ppDriverCtx)
{
    if (pszName == nullptr)
        return E_POINTER;

    ListGuard tGuard;
    if (g_iomgrFileList == nullptr)
        return E_OUTOFMEMORY;
    IOREGFILE* pEntry = FindEntry(pszName);
    // A pseudo name is refused here; pseudo entries go away together with the file they link to.
    if (pEntry == nullptr || pEntry->byType != IOREG_TYPE_FILE)
        return E_INVALIDARG;
    auto& tFile = pEntry->u.tFile;
    // Files opened through a pseudo name are on this list too, so they also block the removal.
    // Their pRegFile and pszName point into the entries that would be freed.
    if (sgl_llist_count(tFile.pOpenFiles) != 0)
        return E_FAIL;

    if (ppDriverCtx != nullptr)
        *ppDriverCtx = tFile.pDriverCtx;
    RemoveElement(g_iomgrFileList, pEntry);
    // Pseudo entries must not outlive pEntry, since their pLinked would dangle. Each removal is
    // followed by a fresh search; with two pseudo names it runs three times, the last finding
    // nothing.
    for (;;) {
        SGL_LLIST_NODE* pNode =
            sgl_llist_search(g_iomgrFileList, pEntry, SearchInIomgrRegFileList_byLinkPointer);
        if (pNode == nullptr)
            break;
        auto* pPseudo = static_cast<IOREGFILE*>(sgl_llist_remove(g_iomgrFileList, pNode));
        FreeEntry(pPseudo);
    }
    sgl_llist_destroy(tFile.pOpenFiles);
    IOMGR_CloseMutex(&tFile.tReadLock);
    IOMGR_CloseMutex(&tFile.tWriteLock);
    FreeEntry(pEntry);
    return S_OK;
}

HRESULT IOUnRegisterFile(const char* pszName)
{
    return IOUnRegisterFile2(pszName, nullptr);
}

HRESULT IOLinkPseudoFile(const char* pszRegName, const char* pszPseudoName,
                         IOLOCKNOTIFY pfnLockNotify)
{
    if (pszRegName == nullptr || pszPseudoName == nullptr || pfnLockNotify == nullptr)
        return E_POINTER;
    const std::size_t nLen = std::strlen(pszPseudoName);
    if (nLen > IO_MAX_PSEUDONAME_LEN)
        return E_INVALIDARG;

    ListGuard tGuard;
    if (g_iomgrFileList == nullptr)
        return E_OUTOFMEMORY;
    if (FindEntry(pszPseudoName) != nullptr)
        return E_INVALIDARG;
    IOREGFILE* pLinked = FindEntry(pszRegName);
    // A pseudo name can lead to a real file but not to another pseudo name, so IOCreateFile has to
    // follow one link at most.
    if (pLinked == nullptr || pLinked->byType != IOREG_TYPE_FILE)
        return E_INVALIDARG;

    IOREGFILE* pEntry = NewEntry(IOREG_TYPE_PSEUDO, pszPseudoName, nLen);
    if (pEntry == nullptr)
        return E_OUTOFMEMORY;
    pEntry->u.tPseudo.pfnLockNotify = pfnLockNotify;
    pEntry->u.tPseudo.pLinked = pLinked;
    if (sgl_llist_add(g_iomgrFileList, pEntry) == nullptr) {
        FreeEntry(pEntry);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// ---- open and close ----

namespace {

// Sharing rule: a new opener is admitted for an access when every existing
// opener with that access shares it (if the new one shares it too), or when
// there is no existing opener with that access (if it does not share it).
bool SharingAllows(SGL_LLIST* pOpenFiles, BYTE byAccess, BYTE byShare)
{
    // A bit leaves byMask as soon as one opener with that access does not share it. The two sides
    // are judged apart: an unshared writer does not stop a new reader.
    BYTE byMask = kAccessMask;
    DWORD dwReaders = 0, dwWriters = 0;
    for (SGL_LLIST_NODE* pNode = pOpenFiles->pHead; pNode != nullptr; pNode = pNode->pNext) {
        const auto* pOther = static_cast<const IOFILE*>(pNode->pData);
        if (pOther->byAccess & IO_ACCESS_READ) {
            ++dwReaders;
            if (!(pOther->byShare & IO_SHARE_READ))
                byMask &= static_cast<BYTE>(~IO_SHARE_READ);
        }
        if (pOther->byAccess & IO_ACCESS_WRITE) {
            ++dwWriters;
            if (!(pOther->byShare & IO_SHARE_WRITE))
                byMask &= static_cast<BYTE>(~IO_SHARE_WRITE);
        }
    }
    // A side that is not asked for passes. With one existing reader that shares reading, a new
    // reader sharing it too passes since the bit is still in byMask, while one that does not share
    // fails because dwExisting is 1.
    auto sideOk = [&](BYTE byBit, DWORD dwExisting) {
        if (!(byAccess & byBit))
            return true;
        return (byShare & byBit) ? (byMask & byBit) != 0 : dwExisting == 0;
    };
    return sideOk(IO_ACCESS_READ, dwReaders) && sideOk(IO_ACCESS_WRITE, dwWriters);
}

} // namespace

HRESULT IOCreateFile(const char* pszName, BYTE byAccess, BYTE byShare, DWORD dwWriteParam,
                     DWORD dwReadParam, PIOFILE* ppFile)
{
    if (ppFile != nullptr)
        *ppFile = nullptr;
    if (pszName == nullptr || ppFile == nullptr)
        return E_POINTER;

    ListGuard tGuard;
    if (g_iomgrFileList == nullptr)
        return E_OUTOFMEMORY;
    IOREGFILE* pEntry = FindEntry(pszName);
    if (pEntry == nullptr)
        return E_INVALIDARG;
    IOREGFILE* pPseudo = nullptr;
    if (pEntry->byType == IOREG_TYPE_PSEUDO) {
        pPseudo = pEntry;
        pEntry = pEntry->u.tPseudo.pLinked;
    }
    const IOFOPS* pFops = pEntry->u.tFile.pFops;

    // Missing driver functions are caught at open, so IORead and IOWrite can call theirs unchecked
    // once the access bit is set. Non-zero parameters need pfnCancel because IOCancel accepts a
    // side by its parameter.
    if (((byAccess & IO_ACCESS_READ) && pFops->pfnRead == nullptr) ||
        ((byAccess & IO_ACCESS_WRITE) && pFops->pfnWrite == nullptr) ||
        ((dwWriteParam != 0 || dwReadParam != 0) && pFops->pfnCancel == nullptr))
        return E_ACCESSDENIED;
    if (!SharingAllows(pEntry->u.tFile.pOpenFiles, byAccess, byShare))
        return E_ACCESSDENIED;

    auto* pFile = static_cast<IOFILE*>(t_malloc(sizeof(IOFILE)));
    if (pFile == nullptr)
        return E_OUTOFMEMORY;
    std::memset(pFile, 0, sizeof(IOFILE));
    pFile->pszName = (pPseudo != nullptr) ? pPseudo->pszName : pEntry->pszName;
    pFile->byAccess = byAccess & kAccessMask;
    pFile->byShare = byShare;
    pFile->dwWriteParam = dwWriteParam;
    pFile->dwReadParam = dwReadParam;
    pFile->dwPos = 0;
    pFile->pFops = pFops;
    pFile->pRegFile = pEntry;
    pFile->pDriverCtx = pEntry->u.tFile.pDriverCtx;
    pFile->dwAppPtr = 0;
    pFile->pPseudo = pPseudo;

    // The driver sees a filled-in file that is not yet on the open list, and runs with the list
    // mutex held. If it refuses, its own error is returned and pfnClose is not called.
    if (pFops->pfnOpen != nullptr) {
        const HRESULT hr = pFops->pfnOpen(pFile);
        if (FAILED(hr)) {
            t_free(pFile);
            return hr;
        }
    }
    if (sgl_llist_add(pEntry->u.tFile.pOpenFiles, pFile) == nullptr) {
        // The driver has opened the file already: let it close again.
        if (pFops->pfnClose != nullptr)
            pFops->pfnClose(pFile);
        t_free(pFile);
        return E_OUTOFMEMORY;
    }
    if (pPseudo != nullptr) {
        // An access opened without sharing counts as held from open to close, so IOLock leaves it
        // out of its notifications. Reading and writing while sharing just reading, for example,
        // reports writing at once.
        pFile->byPseudoLocks = pFile->byAccess & static_cast<BYTE>(~byShare) & kAccessMask;
        if (pFile->byPseudoLocks != 0)
            NotifyPseudo(pFile, pFile->byPseudoLocks);
    }
    *ppFile = pFile;
    return S_OK;
}

HRESULT IOCloseFile(PIOFILE pFile)
{
    if (pFile == nullptr)
        return E_POINTER;
    // Flushing and unlocking come before the list mutex is taken, so a wait for a file lock does
    // not block the whole list. The flush result is dropped.
    IOFlush(pFile, pFile->byAccess & kAccessMask);
    IOLock(pFile, 0);

    ListGuard tGuard;
    // IOLock reports releases of shared accesses; the unshared ones reported at open end here.
    if (pFile->pPseudo != nullptr &&
        (pFile->byAccess & static_cast<BYTE>(~pFile->byShare) & kAccessMask) != 0)
        NotifyPseudo(pFile, 0);
    // The file is taken off the list and freed even if the driver's close fails; the caller gets
    // the error but must not use pFile again.
    const HRESULT hr = (pFile->pFops->pfnClose != nullptr) ? pFile->pFops->pfnClose(pFile) : S_OK;
    RemoveElement(RegOf(pFile)->u.tFile.pOpenFiles, pFile);
    std::memset(pFile, 0, sizeof(IOFILE));
    t_free(pFile);
    return hr;
}

// ---- data calls ----

HRESULT IOSeek(PIOFILE pFile, LONG lOffset, BYTE byOrigin)
{
    if (pFile == nullptr)
        return E_POINTER;
    if (pFile->pFops->pfnSeek != nullptr)
        return pFile->pFops->pfnSeek(pFile, lOffset, byOrigin);

    // 64 bits keep the sum from wrapping: position 2147483647 plus 1 becomes 2147483648 and is
    // refused, and position 3 minus 5 becomes -2 and is refused. dwPos is unchanged in both cases.
    std::int64_t llPos;
    if (byOrigin == IO_SEEK_SET)
        llPos = lOffset;
    else if (byOrigin == IO_SEEK_CUR)
        llPos = static_cast<std::int64_t>(pFile->dwPos) + lOffset;
    else
        return E_INVALIDARG;
    // Positions are kept within the range of a LONG.
    if (llPos < 0 || llPos > INT32_MAX)
        return E_INVALIDARG;
    pFile->dwPos = static_cast<DWORD>(llPos);
    return S_OK;
}

HRESULT IORead(PIOFILE pFile, BYTE* pbyBuffer, DWORD dwLength, DWORD* pdwDone)
{
    if (pFile == nullptr || pbyBuffer == nullptr)
        return E_POINTER;
    if (!(pFile->byAccess & IO_ACCESS_READ))
        return E_ACCESSDENIED;
    // Gate: wait while another thread holds the read lock.
    IOMGR_UseMutex(&RegOf(pFile)->u.tFile.tReadLock);
    // Released again before the driver is called, so the transfer does not keep the lock. A thread
    // that holds it through IOLock passes, since it may acquire again.
    IOMGR_UnuseMutex(&RegOf(pFile)->u.tFile.tReadLock);
    DWORD dwOwn = 0;
    return pFile->pFops->pfnRead(pFile, pbyBuffer, dwLength, pdwDone != nullptr ? pdwDone : &dwOwn);
}

HRESULT IOWrite(PIOFILE pFile, const BYTE* pbyData, DWORD dwLength, DWORD* pdwDone)
{
    if (pFile == nullptr || pbyData == nullptr)
        return E_POINTER;
    if (!(pFile->byAccess & IO_ACCESS_WRITE))
        return E_ACCESSDENIED;
    IOMGR_UseMutex(&RegOf(pFile)->u.tFile.tWriteLock);
    IOMGR_UnuseMutex(&RegOf(pFile)->u.tFile.tWriteLock);
    DWORD dwOwn = 0;
    return pFile->pFops->pfnWrite(pFile, pbyData, dwLength, pdwDone != nullptr ? pdwDone : &dwOwn);
}

HRESULT IOControl(PIOFILE pFile, DWORD dwCode, void* pvBuffer, WORD wLength)
{
    if (pFile == nullptr)
        return E_POINTER;
    if (pFile->pFops->pfnControl == nullptr)
        return E_NOTIMPL;
    const bool bOut = (dwCode & IO_CTL_DATA_OUT) != 0;
    const bool bIn = (dwCode & IO_CTL_DATA_IN) != 0;
    if (bOut && bIn)
        return E_INVALIDARG;
    if (!bOut && !bIn) {
        if (pvBuffer != nullptr || wLength != 0)
            return E_POINTER;
    } else if (pvBuffer == nullptr || wLength == 0) {
        return E_POINTER;
    }
    auto& tFile = RegOf(pFile)->u.tFile;
    // Unlike a read or write, a control call keeps both locks until the driver returns, and it
    // waits for clients on other threads holding either one.
    IOMGR_UseMutex(&tFile.tReadLock);
    IOMGR_UseMutex(&tFile.tWriteLock);
    const HRESULT hr = pFile->pFops->pfnControl(pFile, dwCode, pvBuffer, wLength);
    IOMGR_UnuseMutex(&tFile.tWriteLock);
    IOMGR_UnuseMutex(&tFile.tReadLock);
    return hr;
}

HRESULT IOCancel(PIOFILE pFile, BYTE bySides)
{
    if (pFile == nullptr)
        return E_POINTER;
    // A side can be cancelled if it was opened and given a non-zero parameter. Since IOCreateFile
    // demands pfnCancel for such parameters, E_NOTIMPL below is left for calls naming neither
    // side.
    if ((bySides & IO_SIDE_READ) &&
        (!(pFile->byAccess & IO_ACCESS_READ) || pFile->dwReadParam == 0))
        return E_INVALIDARG;
    if ((bySides & IO_SIDE_WRITE) &&
        (!(pFile->byAccess & IO_ACCESS_WRITE) || pFile->dwWriteParam == 0))
        return E_INVALIDARG;
    if (pFile->pFops->pfnCancel == nullptr)
        return E_NOTIMPL;
    return pFile->pFops->pfnCancel(pFile, bySides);
}

namespace {

// Flush and poll may only name sides the file was opened for.
bool SidesOpen(PIOFILE pFile, BYTE bySides)
{
    return !(((bySides & IO_SIDE_READ) && !(pFile->byAccess & IO_ACCESS_READ)) ||
             ((bySides & IO_SIDE_WRITE) && !(pFile->byAccess & IO_ACCESS_WRITE)));
}

} // namespace

HRESULT IOFlush(PIOFILE pFile, BYTE bySides)
{
    if (pFile == nullptr)
        return E_POINTER;
    if (!SidesOpen(pFile, bySides))
        return E_ACCESSDENIED;
    if (pFile->pFops->pfnFlush == nullptr)
        return S_OK;
    auto& tFile = RegOf(pFile)->u.tFile;
    // Locks are taken for the named sides and kept until the driver returns, so a flush does not
    // overlap a control call on the same registered file.
    if (bySides & IO_SIDE_READ)
        IOMGR_UseMutex(&tFile.tReadLock);
    if (bySides & IO_SIDE_WRITE)
        IOMGR_UseMutex(&tFile.tWriteLock);
    const HRESULT hr = pFile->pFops->pfnFlush(pFile, bySides);
    if (bySides & IO_SIDE_WRITE)
        IOMGR_UnuseMutex(&tFile.tWriteLock);
    if (bySides & IO_SIDE_READ)
        IOMGR_UnuseMutex(&tFile.tReadLock);
    return hr;
}

HRESULT IOPoll(PIOFILE pFile, BYTE bySides)
{
    if (pFile == nullptr)
        return E_POINTER;
    if (!SidesOpen(pFile, bySides))
        return E_ACCESSDENIED;
    if (pFile->pFops->pfnPoll == nullptr)
        return S_OK;
    return pFile->pFops->pfnPoll(pFile, bySides);
}

// byLocks is the set wanted afterwards, not an addition: a side left out is released by one level.
// TRUE means that a requested lock was already held by this thread.
BOOLEAN IOLock(PIOFILE pFile, BYTE byLocks)
{
    if (pFile == nullptr)
        return FALSE;
    auto& tFile = RegOf(pFile)->u.tFile;
    const BYTE byShared = pFile->byAccess & pFile->byShare & kAccessMask;

    if (pFile->pPseudo != nullptr) {
        // Releases are announced before the locks are dropped and gains after they are taken, so
        // the reported set does not run ahead of the locks. Going from IO_LOCK_READ to
        // IO_LOCK_WRITE with both sides shared reports 0 first, then IO_LOCK_WRITE.
        const BYTE byRelease = byShared & pFile->byPseudoLocks & static_cast<BYTE>(~byLocks);
        if (byRelease != 0) {
            pFile->byPseudoLocks &= static_cast<BYTE>(~byRelease);
            NotifyPseudo(pFile, pFile->byPseudoLocks);
        }
    }

    BOOLEAN bHeld = FALSE;
    // Write is dropped before read is requested, so a thread that held write once and now wants
    // read does not wait for the read lock while holding the write lock.
    if (!(byLocks & IO_LOCK_WRITE))
        IOMGR_UnuseMutexIfInUse(&tFile.tWriteLock);
    if (byLocks & IO_LOCK_READ)
        bHeld |= IOMGR_UseMutex(&tFile.tReadLock);
    else
        IOMGR_UnuseMutexIfInUse(&tFile.tReadLock);
    if (byLocks & IO_LOCK_WRITE)
        bHeld |= IOMGR_UseMutex(&tFile.tWriteLock);

    if (pFile->pPseudo != nullptr) {
        const BYTE byAdd = byLocks & static_cast<BYTE>(~pFile->byPseudoLocks) & byShared;
        if (byAdd != 0) {
            pFile->byPseudoLocks |= byAdd;
            NotifyPseudo(pFile, pFile->byPseudoLocks);
        }
    }
    return bHeld;
}

HRESULT IOSetAppPtr(PIOFILE pFile, DWORD dwValue)
{
    if (pFile == nullptr)
        return E_POINTER;
    // Stored for the client and not interpreted here; it starts at 0 when the file is opened.
    pFile->dwAppPtr = dwValue;
    return S_OK;
}

HRESULT IOGetAppPtr(PIOFILE pFile, DWORD* pdwValue)
{
    if (pFile == nullptr || pdwValue == nullptr)
        return E_POINTER;
    *pdwValue = pFile->dwAppPtr;
    return S_OK;
}
