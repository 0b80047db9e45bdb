// Pieces shared by the read and the write path of the ID manager.
#ifndef KV_IDMGRINT_H
#define KV_IDMGRINT_H

#include <cstdint>

#include "idmgr.h"

// Descriptors of the block header, the detection header and EEPINFO.
extern const DATAPACKDESCRIPTION mg_pIdBlock[];
extern const DATAPACKDESCRIPTION mg_pEepOldDetection[];
extern const DATAPACKDESCRIPTION mg_pPackDescEepInfo[];
extern const IDBLOCK mg_idLastBlock;
extern WORD wIdBlockLength;
extern WORD wEepOldDetectionLength;

// First address after an image of dwSize bytes at dwStart; an image that
// would reach past the 32-bit address space ends at its top.
inline DWORD ClampedEnd(DWORD dwStart, DWORD dwSize)
{
    const std::uint64_t qwEnd = static_cast<std::uint64_t>(dwStart) + dwSize;
    return qwEnd > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(qwEnd);
}

// Handle set and its device open.
inline bool IDMGR_CheckIDFilePtr(PIDFILE pFile)
{
    return pFile != nullptr && pFile->pIoFile != nullptr;
}

inline bool IDMGR_HasPackContext(const IDPACKCONTEXT* pCtx)
{
    return pCtx != nullptr && pCtx->pbyPacked != nullptr && pCtx->pDesc != nullptr;
}

// Reads a record through a descriptor (or, without one, dwSize raw bytes).
// The scratch for the packed form lies on the stack up to 16 bytes (the
// headers every walk reads); a larger one comes from the heap.
HRESULT PackerRead(PIOFILE pIoFile, void* pRecord, DWORD dwSize, DWORD* pdwDone,
                   const DATAPACKDESCRIPTION* pDesc);

// Appends a block at the walk's position (the end marker), followed by a new
// end marker. A failure leaves the chain and the handle as they were.
HRESULT IDMGR_SetNewData(PIDFILE pFile, WORD wId, WORD wLength, const BYTE* pbyData);

// Holds a handle's mutex for the lifetime of the object.
class IdFileLock
{
  public:
    explicit IdFileLock(PIDFILE pFile) : m_pFile(pFile) { IDMGR_UseMutex(&m_pFile->tMutex); }
    ~IdFileLock() { IDMGR_UnuseMutex(&m_pFile->tMutex); }
    IdFileLock(const IdFileLock&) = delete;
    IdFileLock& operator=(const IdFileLock&) = delete;

  private:
    PIDFILE m_pFile;
};

// Holds the device locks of a handle (IOLock with its lock mode, then 0).
class DeviceLock
{
  public:
    explicit DeviceLock(PIDFILE pFile) : m_pIoFile(pFile->pIoFile)
    {
        IOLock(m_pIoFile, pFile->byLockMode);
    }
    ~DeviceLock() { IOLock(m_pIoFile, 0); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    PIOFILE m_pIoFile;
};

#endif
