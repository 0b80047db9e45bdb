// RAM disk driver. The disk works directly on its memory; positions and
// counts are bytes, or units of wUnitSize bytes when the open file's unit
// mode (bit 7 of byAccess) is on. Every transfer is clipped to the disk.
#include "ramdsk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tmalloc.h"

namespace {

constexpr DWORD kDeviceClass = 3;

RAMDISKINFO* Info(PIOFILE pFile)
{
    return static_cast<RAMDISKINFO*>(pFile->pDriverCtx);
}
bool UnitMode(PIOFILE pFile)
{
    return (pFile->byAccess & IO_ACCESS_DRIVERBIT) != 0;
}
// Bytes per position step of this open file.
DWORD StepSize(PIOFILE pFile)
{
    return UnitMode(pFile) ? Info(pFile)->wUnitSize : 1;
}
// Disk length in position steps.
DWORD DiskLength(PIOFILE pFile)
{
    return Info(pFile)->dwSize / StepSize(pFile);
}

void DeleteRamDiskInfo(RAMDISKINFO* pInfo)
{
    if (pInfo == nullptr)
        return;
    if (pInfo->bOwnMem)
        t_free(pInfo->pbyMem);
    t_free(pInfo);
}

// Copies dwUnits units of wUnitSize bytes.
void CopyData(BYTE* pbyDest, const BYTE* pbySrc, DWORD dwUnits, DWORD dwUnitSize)
{
    const std::size_t nBytes = static_cast<std::size_t>(dwUnits) * dwUnitSize;
    if (nBytes != 0)
        std::memmove(pbyDest, pbySrc, nBytes);
}

// Number of steps that fit from the file's position for a request of dwLength.
DWORD Fit(PIOFILE pFile, DWORD dwLength)
{
    const DWORD dwLen = DiskLength(pFile);
    return pFile->dwPos >= dwLen ? 0 : std::min(dwLength, dwLen - pFile->dwPos);
}

HRESULT RAMDSK_seek(PIOFILE pFile, LONG lOffset, BYTE byOrigin)
{
    if (pFile == nullptr)
        return E_POINTER;
    std::int64_t llPos;
    switch (byOrigin) {
    case IO_SEEK_SET:
        llPos = lOffset;
        break;
    case IO_SEEK_CUR:
        llPos = std::int64_t{pFile->dwPos} + lOffset;
        break;
    case IO_SEEK_END:
        llPos = std::int64_t{DiskLength(pFile)} + lOffset;
        break;
    default:
        return E_INVALIDARG;
    }
    // Positions stay within the range of a LONG; beyond the end is allowed.
    if (llPos < 0 || llPos > INT32_MAX)
        return E_INVALIDARG;
    pFile->dwPos = static_cast<DWORD>(llPos);
    return S_OK;
}

HRESULT RAMDSK_read(PIOFILE pFile, BYTE* pbyBuffer, DWORD dwLength, DWORD* pdwDone)
{
    if (pFile == nullptr || pbyBuffer == nullptr || pdwDone == nullptr)
        return E_POINTER;
    const DWORD dwStep = StepSize(pFile);
    const DWORD n = Fit(pFile, dwLength);
    CopyData(pbyBuffer, Info(pFile)->pbyMem + static_cast<std::size_t>(pFile->dwPos) * dwStep, n,
             dwStep);
    *pdwDone = n;
    pFile->dwPos += n;
    return n == dwLength ? S_OK : STG_E_READFAULT;
}

HRESULT RAMDSK_write(PIOFILE pFile, const BYTE* pbyData, DWORD dwLength, DWORD* pdwDone)
{
    if (pFile == nullptr || pbyData == nullptr || pdwDone == nullptr)
        return E_POINTER;
    const DWORD dwStep = StepSize(pFile);
    const DWORD n = Fit(pFile, dwLength);
    CopyData(Info(pFile)->pbyMem + static_cast<std::size_t>(pFile->dwPos) * dwStep, pbyData, n,
             dwStep);
    *pdwDone = n;
    pFile->dwPos += n;
    return n == dwLength ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT RAMDSK_control(PIOFILE pFile, DWORD dwCode, void* pvBuffer, WORD wLength)
{
    if (pFile == nullptr)
        return E_NOTIMPL;
    if (((dwCode >> 23) & 0x7F) != kDeviceClass || ((dwCode >> 10) & 0x1FFF) != 0)
        return E_NOTIMPL;
    RAMDISKINFO* pInfo = Info(pFile);
    switch (dwCode & 0x3FF) {
    case 0: { // geometry
        if (pvBuffer == nullptr || wLength < sizeof(RAMDSK_GEOMETRY))
            return E_POINTER;
        RAMDSK_GEOMETRY tGeo{};
        tGeo.wUnitSize = pInfo->wUnitSize;
        tGeo.dwUnits = pInfo->dwSize / pInfo->wUnitSize;
        std::memcpy(pvBuffer, &tGeo, sizeof tGeo);
        return S_OK;
    }
    case 1: { // unit mode
        auto* pbyMode = static_cast<BYTE*>(pvBuffer);
        if (dwCode & IO_CTL_DATA_IN) {
            // The byte itself is compared with the current mode (0 or 1): any
            // other value, also a second non-zero one, switches again and
            // moves the position back to the start.
            const BYTE byCurrent = UnitMode(pFile) ? 1 : 0;
            if (*pbyMode != byCurrent) {
                if (*pbyMode != 0)
                    pFile->byAccess |= IO_ACCESS_DRIVERBIT;
                else
                    pFile->byAccess &= static_cast<BYTE>(~IO_ACCESS_DRIVERBIT);
                pFile->dwPos = 0;
            }
            return S_OK;
        }
        if (dwCode & IO_CTL_DATA_OUT) {
            *pbyMode = UnitMode(pFile) ? 1 : 0;
            return S_OK;
        }
        return E_NOTIMPL;
    }
    case 2: // clear
        if (pInfo->dwSize != 0)
            std::memset(pInfo->pbyMem, 0, pInfo->dwSize);
        return S_OK;
    default:
        return E_NOTIMPL;
    }
}

} // namespace

const IOFOPS g_ramdiskfops = {
    nullptr,        // open
    nullptr,        // close
    RAMDSK_seek,    // seek
    RAMDSK_write,   // write
    RAMDSK_read,    // read
    RAMDSK_control, // control
    nullptr,        // cancel
    nullptr,        // poll
    nullptr,        // flush
};

HRESULT RAMDSK_LoadDriver(const char* pszName, void* pvMem, DWORD dwSize, WORD wUnitSize)
{
    if (pszName == nullptr)
        return E_POINTER;
    if (wUnitSize == 0)
        return E_INVALIDARG;
    auto* pInfo = static_cast<RAMDISKINFO*>(t_malloc(sizeof(RAMDISKINFO)));
    if (pInfo == nullptr)
        return E_OUTOFMEMORY;
    pInfo->dwSize = dwSize;
    pInfo->wUnitSize = wUnitSize;
    if (pvMem != nullptr) {
        pInfo->pbyMem = static_cast<BYTE*>(pvMem);
        pInfo->bOwnMem = FALSE;
    } else {
        pInfo->pbyMem = static_cast<BYTE*>(t_malloc(dwSize != 0 ? dwSize : 1));
        pInfo->bOwnMem = TRUE;
        if (pInfo->pbyMem == nullptr) {
            t_free(pInfo);
            return E_OUTOFMEMORY;
        }
    }
    const HRESULT hr = IORegisterFile(pszName, &g_ramdiskfops, pInfo);
    if (FAILED(hr)) {
        DeleteRamDiskInfo(pInfo);
        return hr;
    }
    return S_OK;
}

HRESULT RAMDSK_UnLoadDriver(const char* pszName)
{
    void* pCtx = nullptr;
    const HRESULT hr = IOUnRegisterFile2(pszName, &pCtx);
    if (SUCCEEDED(hr))
        DeleteRamDiskInfo(static_cast<RAMDISKINFO*>(pCtx));
    return hr;
}
