// ID manager write path: formatting, writing IDs, the stored length of an
// ID, raw access by device address and flushing.
//
// A present ID is rewritten in place and keeps its length; a new one goes
// where the end marker stood, and a new end marker follows it. Blocks are
// never moved, removed or shortened. dwFree keeps room for the header of the
// end marker, so an append never reaches past the image end.
#include "idmgr.h"
#include "idmgrint.h"

#include <cstdint>
#include <cstring>

#include "tmalloc.h"

namespace {

constexpr DWORD MIN_EEP_SIZE = 12;

bool IsWritableIdNumber(WORD wId)
{
    return wId != IDMGR_ID_NONE && wId != IDMGR_ID_END;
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

    WORD wStored = 0;
    if (FAILED(IDGetLength(pFile, wId, &wStored)))
        wStored = 0;
    if (wStored != wLength)
        return E_FAIL;
    const std::uint64_t qwEnd =
        static_cast<std::uint64_t>(pFile->dwPos) + IDMGR_HEADER_LENGTH + wLength;
    if (qwEnd > pFile->dwEepEnd)
        return E_FAIL;

    DeviceLock tDevLock(pFile);
    DWORD dwDone = 0;
    HRESULT hr = PackerWrite(pFile->pIoFile, &tHeader, wIdBlockLength, &dwDone, mg_pIdBlock);
    if (FAILED(hr))
        return hr;
    pFile->dwPos += dwDone;
    dwDone = 0;
    hr = IOWrite(pFile->pIoFile, pbyData, wLength, &dwDone);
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

HRESULT PackerWrite(PIOFILE pIoFile, const void* pRecord, DWORD dwSize, DWORD* pdwDone,
                    const DATAPACKDESCRIPTION* pDesc)
{
    if (pDesc == nullptr)
        return IOWrite(pIoFile, static_cast<const BYTE*>(pRecord), dwSize, pdwDone);
    auto* pbyScratch = static_cast<BYTE*>(t_malloc(dwSize != 0 ? dwSize : 1));
    if (pbyScratch == nullptr)
        return E_OUTOFMEMORY;
    const DWORD dwPacked = PackData(pbyScratch, static_cast<const BYTE*>(pRecord), pDesc);
    const HRESULT hr = IOWrite(pIoFile, pbyScratch, dwPacked, pdwDone);
    t_free(pbyScratch);
    return hr;
}

HRESULT IDMGR_SetNewData(PIDFILE pFile, WORD wId, WORD wLength, const BYTE* pbyData)
{
    IDBLOCK tHeader = {0, wId, wLength};
    tHeader.wCrc = IDMGR_CalcCRC_CCITT(&tHeader, pbyData);
    if (static_cast<DWORD>(IDMGR_HEADER_LENGTH) + wLength > pFile->dwFree)
        return E_FAIL;

    HRESULT hrHeader = S_OK;
    HRESULT hrData = S_OK;
    const std::uint64_t qwEnd =
        static_cast<std::uint64_t>(pFile->dwPos) + IDMGR_HEADER_LENGTH + wLength;
    if (qwEnd < pFile->dwEepEnd) {
        DeviceLock tDevLock(pFile);
        DWORD dwDone = 0;
        hrHeader = PackerWrite(pFile->pIoFile, &tHeader, wIdBlockLength, &dwDone, mg_pIdBlock);
        if (SUCCEEDED(hrHeader)) {
            pFile->dwPos += dwDone;
            pFile->dwFree -= dwDone;
            dwDone = 0;
            hrData = IOWrite(pFile->pIoFile, pbyData, wLength, &dwDone);
            pFile->dwPos += dwDone;
            pFile->dwFree -= dwDone;
        }
    }
    {
        DeviceLock tDevLock(pFile);
        if (static_cast<std::uint64_t>(pFile->dwPos) + IDMGR_HEADER_LENGTH <= pFile->dwEepEnd) {
            DWORD dwDone = 0;
            PackerWrite(pFile->pIoFile, &mg_idLastBlock, wIdBlockLength, &dwDone, mg_pIdBlock);
            pFile->dwPos += IDMGR_HEADER_LENGTH;
        }
    }
    if (FAILED(hrHeader))
        return hrHeader;
    if (FAILED(hrData))
        return hrData;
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
        IOSeek(pFile->pIoFile, -static_cast<LONG>(wIdBlockLength), IO_SEEK_CUR);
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
        // The results of these writes show in the append of ID 1 below.
        static const BYTE s_abyDetection[IDMGR_HEADER_LENGTH] = {0, 0, 0,
                                                                 0, 0, IDMGR_DETECTION_BYTE};
        IOSeek(pFile->pIoFile, static_cast<LONG>(pFile->dwEepStart), IO_SEEK_SET);
        PackerWrite(pFile->pIoFile, s_abyDetection, wEepOldDetectionLength, nullptr,
                    mg_pEepOldDetection);
        PackerWrite(pFile->pIoFile, &mg_idLastBlock, wIdBlockLength, nullptr, mg_pIdBlock);
        IOSeek(pFile->pIoFile, -static_cast<LONG>(wIdBlockLength), IO_SEEK_CUR);
        pFile->dwFree -= MIN_EEP_SIZE;

        BYTE abyInfo[8] = {};
        const WORD wInfoLength = static_cast<WORD>(
            PackData(abyInfo, reinterpret_cast<const BYTE*>(pInfo), mg_pPackDescEepInfo));
        hr = IDMGR_SetNewData(pFile, IDMGR_ID_EEPINFO, wInfoLength, abyInfo);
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
