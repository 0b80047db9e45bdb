// ID manager write path: formatting, writing IDs, the stored length of an
// ID, raw access by device address and flushing.
//
// A present ID is rewritten in place and keeps its length; a new one goes
// where the end marker stood, and a new end marker follows it. Blocks are
// never moved, removed or shortened. dwFree keeps room for the header of the
// end marker, so an append never reaches past the image end.
//
// On a device that fails, no write reports S_OK unless everything it wrote
// is in place. An append commits with its last write, the header over the
// old end marker: until then the image reads as before, and a failed header
// write puts the old end marker back. A rewrite in place writes at the
// block's own header or not at all; a failure part-way leaves only that
// block damaged.
#include "idmgr.h"
#include "idmgrint.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD MIN_EEP_SIZE = 12;

bool IsWritableIdNumber(WORD wId)
{
    return wId != IDMGR_ID_NONE && wId != IDMGR_ID_END;
}

// Writes exactly dwLength bytes; a driver that reports success for fewer
// bytes counts as failed. *pdwDone receives the bytes the driver wrote.
HRESULT WriteExact(PIOFILE pIoFile, const BYTE* pbyData, DWORD dwLength, DWORD* pdwDone)
{
    DWORD dwDone = 0;
    HRESULT hr = IOWrite(pIoFile, pbyData, dwLength, &dwDone);
    if (SUCCEEDED(hr) && dwDone != dwLength)
        hr = E_FAIL;
    if (pdwDone != nullptr)
        *pdwDone = dwDone;
    return hr;
}

// Writes a block header in its stored form. Packed on the stack, so that
// putting an end marker back needs no allocation.
HRESULT WriteHeader(PIOFILE pIoFile, const IDBLOCK& tHeader)
{
    BYTE abyPacked[IDMGR_HEADER_LENGTH];
    const DWORD dwPacked =
        PackData(abyPacked, reinterpret_cast<const BYTE*>(&tHeader), mg_pIdBlock);
    return WriteExact(pIoFile, abyPacked, dwPacked, nullptr);
}

HRESULT SeekTo(PIDFILE pFile, DWORD dwAddress)
{
    return IOSeek(pFile->pIoFile, static_cast<LONG>(dwAddress), IO_SEEK_SET);
}

// Writes or rewrites an ID. Called with the handle's mutex held.
HRESULT IDMGR_SetData(PIDFILE pFile, WORD wId, WORD wLength, const BYTE* pbyData)
{
    const HRESULT hrFind = IDMGR_FindID(pFile, wId);
    IDBLOCK tHeader = {0, wId, wLength};
    tHeader.wCrc = IDMGR_CalcCRC_CCITT(&tHeader, pbyData);
    if (hrFind == E_PENDING)
        return IDMGR_SetNewData(pFile, wId, wLength, pbyData);
    if (FAILED(hrFind))
        return E_FAIL;

    // Without the stored length the walk's position is not known to be the
    // block's header either: nothing is written.
    WORD wStored = 0;
    if (FAILED(IDGetLength(pFile, wId, &wStored)) || wStored != wLength)
        return E_FAIL;
    const DWORD dwBlock = pFile->dwPos;
    const std::uint64_t qwEnd = static_cast<std::uint64_t>(dwBlock) + IDMGR_HEADER_LENGTH + wLength;
    if (qwEnd > pFile->dwEepEnd)
        return E_FAIL;

    DeviceLock tDevLock(pFile);
    // The device stands wherever the last call left it; the block's header
    // is where the walk found it.
    HRESULT hr = SeekTo(pFile, dwBlock);
    if (FAILED(hr))
        return hr;
    hr = WriteHeader(pFile->pIoFile, tHeader);
    if (FAILED(hr))
        return hr;
    pFile->dwPos += IDMGR_HEADER_LENGTH;
    DWORD dwDone = 0;
    hr = WriteExact(pFile->pIoFile, pbyData, wLength, &dwDone);
    pFile->dwPos += dwDone;
    return hr;
}

// Common body of IDWriteData and IDWriteProtectedData.
HRESULT WriteId(PIDFILE pFile, WORD wId, WORD wLength, const void* pRecord, IDPACKCONTEXT* pCtx,
                bool bProtected)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pRecord == nullptr)
        return E_POINTER;
    IdFileLock tLock(pFile);
    if (!pFile->bValid)
        return E_FAIL;
    if (!bProtected && (wId & IDMGR_ID_WRITABLE) == 0)
        return E_ACCESSDENIED;
    // 0 and 0xFFFF are not IDs: a block of either would stand for the start
    // of a walk or overwrite the end marker.
    if (!IsWritableIdNumber(wId))
        return E_INVALIDARG;
    const BYTE* pbyData = static_cast<const BYTE*>(pRecord);
    if (IDMGR_HasPackContext(pCtx)) {
        wLength = static_cast<WORD>(PackData(pCtx->pbyPacked, pbyData, pCtx->pDesc));
        pbyData = pCtx->pbyPacked;
    }
    return IDMGR_SetData(pFile, wId, wLength, pbyData);
}

} // namespace

HRESULT IDMGR_SetNewData(PIDFILE pFile, WORD wId, WORD wLength, const BYTE* pbyData)
{
    IDBLOCK tHeader = {0, wId, wLength};
    tHeader.wCrc = IDMGR_CalcCRC_CCITT(&tHeader, pbyData);
    const DWORD dwBlock = IDMGR_HEADER_LENGTH + static_cast<DWORD>(wLength);
    if (dwBlock > pFile->dwFree)
        return E_FAIL;
    // The block and the new end marker behind it must lie inside the image;
    // with the free count kept as it is, they always do.
    const DWORD dwAt = pFile->dwPos; // the end marker the walk stopped on
    if (static_cast<std::uint64_t>(dwAt) + dwBlock + IDMGR_HEADER_LENGTH > pFile->dwEepEnd)
        return E_FAIL;

    DeviceLock tDevLock(pFile);
    PIOFILE pIoFile = pFile->pIoFile;
    // The end marker as it stands, to be put back byte for byte.
    BYTE abyOldEnd[IDMGR_HEADER_LENGTH];
    DWORD dwDone = 0;
    HRESULT hr = SeekTo(pFile, dwAt);
    if (SUCCEEDED(hr)) {
        hr = IORead(pIoFile, abyOldEnd, IDMGR_HEADER_LENGTH, &dwDone);
        if (SUCCEEDED(hr) && dwDone != IDMGR_HEADER_LENGTH)
            hr = E_FAIL;
    }
    // Data and the new end marker go into the free space first; nothing
    // that a walk reads has changed yet.
    if (SUCCEEDED(hr))
        hr = SeekTo(pFile, dwAt + IDMGR_HEADER_LENGTH);
    if (SUCCEEDED(hr))
        hr = WriteExact(pIoFile, pbyData, wLength, nullptr);
    if (SUCCEEDED(hr))
        hr = WriteHeader(pIoFile, mg_idLastBlock);
    if (SUCCEEDED(hr))
        hr = SeekTo(pFile, dwAt);
    if (FAILED(hr))
        return hr;
    // The header replaces the old end marker: the block is in the chain.
    hr = WriteHeader(pIoFile, tHeader);
    if (FAILED(hr)) {
        // Part of the header may have landed; the old end marker goes back.
        if (SUCCEEDED(SeekTo(pFile, dwAt)))
            WriteExact(pIoFile, abyOldEnd, IDMGR_HEADER_LENGTH, nullptr);
        return hr;
    }
    // dwPos ends behind the new end marker, as after the writes in order.
    pFile->dwPos = dwAt + dwBlock + IDMGR_HEADER_LENGTH;
    pFile->dwFree -= dwBlock;
    return S_OK;
}

HRESULT IDWriteData(PIDFILE pFile, WORD wId, WORD wLength, const void* pRecord, IDPACKCONTEXT* pCtx)
{
    return WriteId(pFile, wId, wLength, pRecord, pCtx, false);
}

HRESULT IDWriteProtectedData(PIDFILE pFile, WORD wId, WORD wLength, const void* pRecord,
                             IDPACKCONTEXT* pCtx)
{
    return WriteId(pFile, wId, wLength, pRecord, pCtx, true);
}

HRESULT IDGetLength(PIDFILE pFile, WORD wId, WORD* pwLength)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pwLength == nullptr)
        return E_POINTER;
    IdFileLock tLock(pFile);
    if (!pFile->bValid)
        return E_FAIL;
    if (!IsWritableIdNumber(wId))
        return E_INVALIDARG;
    *pwLength = 0;
    HRESULT hr = IDMGR_FindID(pFile, wId);
    if (FAILED(hr))
        return hr;
    IDBLOCK tHeader = {0, 0, 0};
    {
        DeviceLock tDevLock(pFile);
        hr = PackerRead(pFile->pIoFile, &tHeader, wIdBlockLength, nullptr, mg_pIdBlock);
        // The walk's callers expect the device back on the header.
        const HRESULT hrBack =
            IOSeek(pFile->pIoFile, -static_cast<LONG>(wIdBlockLength), IO_SEEK_CUR);
        if (SUCCEEDED(hr) && FAILED(hrBack))
            hr = hrBack;
    }
    if (SUCCEEDED(hr))
        *pwLength = tHeader.wLength;
    return hr;
}

HRESULT IDSetDeviceDefault(PIDFILE pFile, const EEPINFO* pInfo)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pInfo == nullptr)
        return E_POINTER;
    if (pInfo->dwEepSize < MIN_EEP_SIZE)
        return E_INVALIDARG;
    IdFileLock tLock(pFile);
    pFile->dwEepEnd = ClampedEnd(pFile->dwEepStart, pInfo->dwEepSize);
    pFile->dwFree = pInfo->dwEepSize;
    pFile->wMaxIds = static_cast<WORD>(pInfo->dwEepSize / (IDMGR_HEADER_LENGTH + 1));
    pFile->dwPos = pFile->dwEepStart + IDMGR_HEADER_LENGTH;

    HRESULT hr;
    {
        DeviceLock tDevLock(pFile);
        // Detection header and an end marker right behind it; ID 1 is then
        // appended over that end marker.
        static const BYTE s_abyDetection[IDMGR_HEADER_LENGTH] = {0, 0, 0,
                                                                 0, 0, IDMGR_DETECTION_BYTE};
        hr = SeekTo(pFile, pFile->dwEepStart);
        if (SUCCEEDED(hr))
            hr = WriteExact(pFile->pIoFile, s_abyDetection, wEepOldDetectionLength, nullptr);
        if (SUCCEEDED(hr))
            hr = WriteHeader(pFile->pIoFile, mg_idLastBlock);
        pFile->dwFree -= MIN_EEP_SIZE;

        if (SUCCEEDED(hr)) {
            BYTE abyInfo[8] = {};
            const WORD wInfoLength = static_cast<WORD>(
                PackData(abyInfo, reinterpret_cast<const BYTE*>(pInfo), mg_pPackDescEepInfo));
            hr = IDMGR_SetNewData(pFile, IDMGR_ID_EEPINFO, wInfoLength, abyInfo);
        }
    }
    if (SUCCEEDED(hr))
        pFile->bValid = TRUE;
    return hr;
}

HRESULT IDReadFromAddress(PIDFILE pFile, DWORD dwAddress, WORD wLength, void* pBuffer,
                          IDPACKCONTEXT* pCtx)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pBuffer == nullptr)
        return E_POINTER;
    DeviceLock tDevLock(pFile);
    // Unlike the raw write, the read does not look at the move's result: it
    // reads at wherever the device position then is and reports that read.
    IOSeek(pFile->pIoFile, static_cast<LONG>(dwAddress), IO_SEEK_SET);
    if (IDMGR_HasPackContext(pCtx)) {
        const HRESULT hr = IORead(pFile->pIoFile, pCtx->pbyPacked, wLength, nullptr);
        ExpandData(static_cast<BYTE*>(pBuffer), pCtx->pbyPacked, pCtx->pDesc);
        return hr;
    }
    return IORead(pFile->pIoFile, static_cast<BYTE*>(pBuffer), wLength, nullptr);
}

HRESULT IDWriteToAddress(PIDFILE pFile, DWORD dwAddress, WORD wLength, const void* pData,
                         IDPACKCONTEXT* pCtx)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pData == nullptr)
        return E_FAIL;
    DeviceLock tDevLock(pFile);
    const HRESULT hr = IOSeek(pFile->pIoFile, static_cast<LONG>(dwAddress), IO_SEEK_SET);
    if (FAILED(hr))
        return hr;
    if (IDMGR_HasPackContext(pCtx)) {
        const DWORD dwPacked =
            PackData(pCtx->pbyPacked, static_cast<const BYTE*>(pData), pCtx->pDesc);
        return IOWrite(pFile->pIoFile, pCtx->pbyPacked, dwPacked, nullptr);
    }
    return IOWrite(pFile->pIoFile, static_cast<const BYTE*>(pData), wLength, nullptr);
}

HRESULT IDFlushIO(PIDFILE pFile)
{
    if (!IDMGR_CheckIDFilePtr(pFile))
        return E_POINTER;
    IdFileLock tLock(pFile);
    DeviceLock tDevLock(pFile);
    return IOFlush(pFile->pIoFile, pFile->byLockMode);
}
