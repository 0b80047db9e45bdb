// I/O manager: a small device-file layer. A driver registers a name with a
// table of operations (IOFOPS) and a context; clients open the name and get a
// PIOFILE through which every call is forwarded to the driver. Each
// registered file carries a read lock and a write lock (IOLock); a pseudo
// name can be linked to a registered file with a notification function that
// learns which accesses an opener holds for itself.
#ifndef KV_IOMGR_H
#define KV_IOMGR_H

#include "ttypes.h"
#include "iomgros.h"
#include "sglllist.h"

// Access and share bits of IOCreateFile, side bits of IOCancel/IOFlush/IOPoll
// and lock bits of IOLock.
constexpr BYTE IO_ACCESS_READ = 0x01;
constexpr BYTE IO_ACCESS_WRITE = 0x02;
constexpr BYTE IO_SHARE_READ = 0x01;
constexpr BYTE IO_SHARE_WRITE = 0x02;
constexpr BYTE IO_SIDE_READ = 0x01;
constexpr BYTE IO_SIDE_WRITE = 0x02;
constexpr BYTE IO_LOCK_READ = 0x01;
constexpr BYTE IO_LOCK_WRITE = 0x02;
// Bit of IOFILE::byAccess left to the driver (the RAM disk's unit mode).
constexpr BYTE IO_ACCESS_DRIVERBIT = 0x80;

// Seek origins; a driver may serve IO_SEEK_END.
constexpr BYTE IO_SEEK_SET = 0;
constexpr BYTE IO_SEEK_CUR = 1;
constexpr BYTE IO_SEEK_END = 2;

// Direction bits of an IOControl code.
constexpr DWORD IO_CTL_DATA_OUT = 0x80000000u; // data from the driver
constexpr DWORD IO_CTL_DATA_IN = 0x40000000u;  // data to the driver

struct IOFILE;
typedef IOFILE* PIOFILE;
struct IOREGFILE;

// Driver operations; any slot may be absent (nullptr).
typedef HRESULT (*IOFOPS_OPEN)(PIOFILE pFile);
typedef HRESULT (*IOFOPS_CLOSE)(PIOFILE pFile);
typedef HRESULT (*IOFOPS_SEEK)(PIOFILE pFile, LONG lOffset, BYTE byOrigin);
typedef HRESULT (*IOFOPS_WRITE)(PIOFILE pFile, const BYTE* pbyData, DWORD dwLength, DWORD* pdwDone);
typedef HRESULT (*IOFOPS_READ)(PIOFILE pFile, BYTE* pbyBuffer, DWORD dwLength, DWORD* pdwDone);
typedef HRESULT (*IOFOPS_CONTROL)(PIOFILE pFile, DWORD dwCode, void* pvBuffer, WORD wLength);
typedef HRESULT (*IOFOPS_CANCEL)(PIOFILE pFile, BYTE bySides);
typedef HRESULT (*IOFOPS_POLL)(PIOFILE pFile, BYTE bySides);
typedef HRESULT (*IOFOPS_FLUSH)(PIOFILE pFile, BYTE bySides);

// A driver's table of nine operations, in this order.
struct IOFOPS
{
    IOFOPS_OPEN pfnOpen;       // 0: negative result aborts the open
    IOFOPS_CLOSE pfnClose;     // 1: result of IOCloseFile (S_OK without)
    IOFOPS_SEEK pfnSeek;       // 2: default seek without
    IOFOPS_WRITE pfnWrite;     // 3: write access refused without
    IOFOPS_READ pfnRead;       // 4: read access refused without
    IOFOPS_CONTROL pfnControl; // 5: E_NOTIMPL without
    IOFOPS_CANCEL pfnCancel;   // 6: non-zero read/write parameter refused without
    IOFOPS_POLL pfnPoll;       // 7: S_OK without
    IOFOPS_FLUSH pfnFlush;     // 8: S_OK without
};

// Told the access bits (bit 0 read, bit 1 write) an opener holds for itself.
typedef void (*IOLOCKNOTIFY)(PIOFILE pFile, BYTE byAccess);

// Recursive mutex with a count of the acquisitions made through it.
struct IOMGR_MUTEX
{
    HIOOSMUTEX hMutex;
    WORD wUseCount; // acquisitions not yet released, all threads together
};

constexpr BYTE IOREG_TYPE_FILE = 1;
constexpr BYTE IOREG_TYPE_PSEUDO = 2;

// A registered name (type 1, registered file; type 2, pseudo file). The name
// is stored in the same allocation, right after the record.
struct IOREGFILE
{
    BYTE byType;
    char* pszName;
    union {
        struct
        {
            const IOFOPS* pFops;
            SGL_LLIST* pOpenFiles; // IOFILE records open on this file, newest first
            IOMGR_MUTEX tReadLock;
            IOMGR_MUTEX tWriteLock;
            void* pDriverCtx;
        } tFile;
        struct
        {
            IOLOCKNOTIFY pfnLockNotify;
            IOREGFILE* pLinked; // the registered file this name stands for
        } tPseudo;
    } u;
};

// One open file.
struct IOFILE
{
    const char* pszName; // name opened under (points into the entry)
    BYTE byAccess;       // bit 0 read, bit 1 write; bit 7 belongs to the driver
    BYTE byShare;        // bit 0 others may read, bit 1 others may write
    DWORD dwWriteParam;
    DWORD dwReadParam;
    DWORD dwPos; // current position, kept by the driver or the default seek
    const IOFOPS* pFops;
    IOREGFILE* pRegFile; // the registered file (type 1)
    void* pDriverCtx;
    DWORD dwAppPtr;     // free for the application
    IOREGFILE* pPseudo; // pseudo entry used to open, or none
    BYTE byPseudoLocks; // access bits last reported to the pseudo entry
};

// Longest names: the size of an entry (fixed part, name, terminator) is kept
// in 16 bits by the system's format.
constexpr DWORD IO_MAX_REGNAME_LEN = 65498;
constexpr DWORD IO_MAX_PSEUDONAME_LEN = 65518;

void IOInit(void);
void IOExit(void);

HRESULT IORegisterFile(const char* pszName, const IOFOPS* pFops, void* pDriverCtx);
HRESULT IOUnRegisterFile2(const char* pszName, void** ppDriverCtx);
HRESULT IOUnRegisterFile(const char* pszName);
HRESULT IOLinkPseudoFile(const char* pszRegName, const char* pszPseudoName,
                         IOLOCKNOTIFY pfnLockNotify);

HRESULT IOCreateFile(const char* pszName, BYTE byAccess, BYTE byShare, DWORD dwWriteParam,
                     DWORD dwReadParam, PIOFILE* ppFile);
HRESULT IOCloseFile(PIOFILE pFile);
HRESULT IOSeek(PIOFILE pFile, LONG lOffset, BYTE byOrigin);
HRESULT IORead(PIOFILE pFile, BYTE* pbyBuffer, DWORD dwLength, DWORD* pdwDone);
HRESULT IOWrite(PIOFILE pFile, const BYTE* pbyData, DWORD dwLength, DWORD* pdwDone);
HRESULT IOControl(PIOFILE pFile, DWORD dwCode, void* pvBuffer, WORD wLength);
HRESULT IOCancel(PIOFILE pFile, BYTE bySides);
HRESULT IOFlush(PIOFILE pFile, BYTE bySides);
HRESULT IOPoll(PIOFILE pFile, BYTE bySides);
// One more level of every requested lock, one level less of every other lock
// the calling thread holds. TRUE when a requested lock was already held by
// the calling thread.
BOOLEAN IOLock(PIOFILE pFile, BYTE byLocks);
HRESULT IOSetAppPtr(PIOFILE pFile, DWORD dwValue);
HRESULT IOGetAppPtr(PIOFILE pFile, DWORD* pdwValue);

// Module state: the registered names (newest first) and the mutex guarding
// them, the entries and their open-file lists.
extern SGL_LLIST* g_iomgrFileList;
extern IOMGR_MUTEX g_iomgrFileListMutex;

// List predicates (element, key): entry name equals the key string; entry is
// a pseudo file linked to the key entry; element is the key pointer.
BOOLEAN SearchInIomgrRegFileList_byName(void* pData, const void* pKey);
BOOLEAN SearchInIomgrRegFileList_byLinkPointer(void* pData, const void* pKey);
BOOLEAN SearchInIomgrOpenFileList_byPointer(void* pData, const void* pKey);

// Mutex records of the I/O manager.
HRESULT IOMGR_CreateMutex(IOMGR_MUTEX* pMutex);
void IOMGR_CloseMutex(IOMGR_MUTEX* pMutex);
// TRUE when the caller already held the mutex.
BOOLEAN IOMGR_UseMutex(IOMGR_MUTEX* pMutex);
void IOMGR_UnuseMutex(IOMGR_MUTEX* pMutex);
// The calling thread gives up one level if it holds the mutex; for any other
// thread nothing changes.
void IOMGR_UnuseMutexIfInUse(IOMGR_MUTEX* pMutex);

#endif
