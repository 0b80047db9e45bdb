// ID manager: opening and closing images, the walk over the chain of ID
// blocks, and reading IDs.
//
// Every walk starts at the image start, treating the detection header as a
// block without data, and makes at most wMaxIds steps; a step that cannot
// advance (the next header would not fit in the image) reads the same header
// again, so a chain without end marker ends through the step bound. Nothing
// an image holds can make a read leave the device or write past the
// caller's buffer: the device driver bounds every transfer, and the bounded
// read checks the stored length before it copies.
#include "idmgr.h"
#include "idmgrint.h"

#include <cstddef>
#include <cstring>

#include "m_ccitt.h"
#include "sglllist.h"
#include "tmalloc.h"

SGL_LLIST* g_pidmgrFileList = nullptr;
IDMGR_MUTEX g_idmgrFileListMutex = {nullptr, 0};

WORD wIdBlockLength = IDMGR_HEADER_LENGTH;
WORD wEepOldDetectionLength = IDMGR_HEADER_LENGTH;

const DATAPACKDESCRIPTION mg_pIdBlock[] = {
    DPField(DP_WORD, offsetof(IDBLOCK, wCrc)),
    DPField(DP_WORD, offsetof(IDBLOCK, wId)),
    DPField(DP_WORD, offsetof(IDBLOCK, wLength)),
    DPEnd(),
};

const DATAPACKDESCRIPTION mg_pEepOldDetection[] = {
    DPField(DP_BYTE, 0),
    DPField(DP_BYTE, 1),
    DPField(DP_BYTE, 2),
    DPField(DP_BYTE, 3),
    DPField(DP_BYTE, 4),
    DPField(DP_BYTE, 5),
    DPEnd(),
};

const DATAPACKDESCRIPTION mg_pPackDescEepInfo[] = {
    DPField(DP_DWORD, offsetof(EEPINFO, dwEepSize)),
    DPField(DP_BYTE, offsetof(EEPINFO, byExtra1)),
    DPField(DP_BYTE, offsetof(EEPINFO, byExtra2)),
    DPEnd(),
};

const IDBLOCK mg_idLastBlock = {0x0000, IDMGR_ID_END, 0x0000};

namespace {

// Provisional bounds while ID 1 is read: the first 255 bytes of the image.
constexpr DWORD PROVISIONAL_SIZE = 255;
// Smallest image that holds the detection header, ID 1 and the end marker's
// header reserve.
constexpr DWORD MIN_EEP_SIZE = 12;
constexpr DWORD STEP_DIVISOR = IDMGR_HEADER_LENGTH + 1;

struct IDMGR_SEARCHKEY
{
    const char* pszName;
    DWORD dwEepStart;
};

BOOLEAN IDMGR_SearchByNameAndEepStart(void* pData, const void* pKey)
{
    const auto* pFile = static_cast<const IDFILE*>(pData);
    const auto* pSearch = static_cast<const IDMGR_SEARCHKEY*>(pKey);
    return (std::strcmp(pFile->pszName, pSearch->pszName) == 0 &&
            pFile->dwEepStart == pSearch->dwEepStart)
               ? TRUE
               : FALSE;
}

BOOLEAN IDMGR_SearchByPointer(void* pData, const void* pKey)
{
    return pData == pKey ? TRUE : FALSE;
}

// Reads exactly dwLength bytes; a driver that reports success for fewer
// bytes counts as failed.
HRESULT ReadExact(PIOFILE pIoFile, BYTE* pbyBuffer, DWORD dwLength)
{
    DWORD dwDone = 0;
    const HRESULT hr = IORead(pIoFile, pbyBuffer, dwLength, &dwDone);
    if (SUCCEEDED(hr) && dwDone != dwLength)
        return E_FAIL;
    return hr;
}

// Moves the walk to the image start, as onto a block without data.
HRESULT StartWalk(PIDFILE pFile, IDBLOCK* pHeader)
{
    pHeader->wCrc = 0;
    pHeader->wId = IDMGR_ID_NONE;
    pHeader->wLength = 0;
    const HRESULT hr = IOSeek(pFile->pIoFile, static_cast<LONG>(pFile->dwEepStart), IO_SEEK_SET);
    pFile->dwPos = pFile->dwEepStart;
    return hr;
}

// Finds wId and reads its header; on S_OK the device position lies on the
// block's data. Called with the handle's mutex held.
HRESULT ReadFoundHeader(PIDFILE pFile, WORD wId, IDBLOCK* pHeader)
{
    const HRESULT hr = IDMGR_FindID(pFile, wId);
    if (hr != S_OK)
        return hr;
    if (FAILED(PackerRead(pFile->pIoFile, pHeader, wIdBlockLength, nullptr, mg_pIdBlock)))
        return E_FAIL;
    pFile->dwPos += wIdBlockLength;
    return S_OK;
}

// Reads ID wId into a fresh buffer of its stored length, refusing blocks
// longer than wMaxLength (E_FAIL) before any data is read. On S_OK (and,
// with bKeepDamaged, on STG_E_CRCERROR) the caller owns *ppbyData (t_free)
// and *pwLength holds the stored length.
HRESULT GetDataCopy(PIDFILE pFile, WORD wId, WORD wMaxLength, bool bKeepDamaged, BYTE** ppbyData,
                    WORD* pwLength)
{
    IDBLOCK tHeader = {0, 0, 0};
    BYTE* pbyData = nullptr;
    HRESULT hr;
    {
        DeviceLock tDevLock(pFile);
        hr = ReadFoundHeader(pFile, wId, &tHeader);
        if (hr == S_OK && tHeader.wLength > wMaxLength)
            hr = E_FAIL;
        if (hr == S_OK) {
            // One byte at least, so that an empty block has a buffer too.
            pbyData = static_cast<BYTE*>(t_calloc(tHeader.wLength + 1u, 1));
            hr = pbyData != nullptr ? ReadExact(pFile->pIoFile, pbyData, tHeader.wLength)
                                    : E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(hr) && IDMGR_CalcCRC_CCITT(&tHeader, pbyData) != tHeader.wCrc)
        hr = STG_E_CRCERROR;
    if (hr != S_OK && !(bKeepDamaged && hr == STG_E_CRCERROR)) {
        t_free(pbyData);
        return FAILED(hr) ? hr : E_FAIL;
    }
    *ppbyData = pbyData;
    *pwLength = tHeader.wLength;
    return hr;
}

// Walks the whole chain once to check it and to count the free bytes.
bool ScanChain(PIDFILE pFile, DWORD dwEepSize)
{
    std::int64_t llFree = static_cast<std::int64_t>(dwEepSize) - MIN_EEP_SIZE;
    IDBLOCK tHeader;
    HRESULT hr = StartWalk(pFile, &tHeader);
    if (FAILED(hr))
        return false;
    DWORD dwSteps = 0;
    while (tHeader.wId != IDMGR_ID_END && hr == S_OK) {
        hr = IDMGR_GoToNextID(pFile, &tHeader);
        llFree -= IDMGR_HEADER_LENGTH + tHeader.wLength;
        if (++dwSteps >= pFile->wMaxIds) {
            pFile->dwFree = 0;
            return false;
        }
    }
    // A chain that ends in the last bytes of the image leaves no room for
    // the end marker's reserve; it counts as full, not as a wrapped count.
    pFile->dwFree = llFree < 0 ? 0 : static_cast<DWORD>(llFree);
    return hr == S_OK;
}

// Decides whether the freshly opened image is valid and sets its bounds.
bool RecogniseImage(PIDFILE pFile)
{
    BYTE abyDetection[IDMGR_HEADER_LENGTH] = {};
    HRESULT hr;
    {
        DeviceLock tDevLock(pFile);
        hr = IOSeek(pFile->pIoFile, static_cast<LONG>(pFile->dwEepStart), IO_SEEK_SET);
        if (SUCCEEDED(hr))
            hr = PackerRead(pFile->pIoFile, abyDetection, wEepOldDetectionLength, nullptr,
                            mg_pEepOldDetection);
    }
    if (FAILED(hr) || abyDetection[5] != IDMGR_DETECTION_BYTE)
        return false;

    // ID 1, read whole within the provisional bounds.
    BYTE* pbyInfo = nullptr;
    WORD wInfoLength = 0;
    if (FAILED(GetDataCopy(pFile, IDMGR_ID_EEPINFO, 0xFFFF, false, &pbyInfo, &wInfoLength)))
        return false;
    EEPINFO tInfo = {0, 0, 0};
    const bool bLongEnough = wInfoLength >= 6;
    if (bLongEnough)
        ExpandData(reinterpret_cast<BYTE*>(&tInfo), pbyInfo, mg_pPackDescEepInfo);
    t_free(pbyInfo);
    if (!bLongEnough || tInfo.dwEepSize < MIN_EEP_SIZE)
        return false;

    pFile->wMaxIds = static_cast<WORD>(tInfo.dwEepSize / STEP_DIVISOR);
    pFile->dwEepEnd = ClampedEnd(pFile->dwEepStart, tInfo.dwEepSize);
    pFile->dwFree = tInfo.dwEepSize - MIN_EEP_SIZE;
    if (pFile->wMaxIds == 0)
        return false;
    return ScanChain(pFile, tInfo.dwEepSize);
}

bool IsReadableId(WORD wId)
{
    return wId != IDMGR_ID_NONE && wId != IDMGR_ID_END;
}

} // namespace

HRESULT PackerRead(PIOFILE pIoFile, void* pRecord, DWORD dwSize, DWORD* pdwDone,
                   const DATAPACKDESCRIPTION* pDesc)
{
    if (pDesc == nullptr)
        return IORead(pIoFile, static_cast<BYTE*>(pRecord), dwSize, pdwDone);
    // The records read this way are headers of six bytes, one per step of
    // every walk: their scratch lies on the stack, and only a larger one is
    // taken from the heap (and its lock).
    BYTE abySmall[16];
    BYTE* pbyHeap = nullptr;
    BYTE* pbyScratch = abySmall;
    if (dwSize > sizeof abySmall) {
        pbyHeap = static_cast<BYTE*>(t_malloc(dwSize));
        if (pbyHeap == nullptr)
            return E_OUTOFMEMORY;
        pbyScratch = pbyHeap;
    }
    // Packing the record only tells how many bytes its packed form has.
    const DWORD dwPacked = PackData(pbyScratch, static_cast<const BYTE*>(pRecord), pDesc);
    DWORD dwDone = 0;
    HRESULT hr = IORead(pIoFile, pbyScratch, dwPacked, &dwDone);
    if (SUCCEEDED(hr) && dwDone != dwPacked)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        ExpandData(static_cast<BYTE*>(pRecord), pbyScratch, pDesc);
    if (pdwDone != nullptr)
        *pdwDone = dwDone;
    if (pbyHeap != nullptr)
        t_free(pbyHeap);
    return hr;
}

WORD IDMGR_CalcCRC_CCITT(const IDBLOCK* pHeader, const BYTE* pbyData)
{
    BYTE abyHead[4];
    PutLeWord(abyHead, pHeader->wId);
    PutLeWord(abyHead + 2, pHeader->wLength);
    WORD wCrc = 0;
    TMath_CrcInit(&wCrc, TMATH_CRC_MODE_XMODEM);
    wCrc = 0;
    TMath_CrcProcessBytes(&wCrc, TMATH_CRC_MODE_XMODEM, abyHead, sizeof abyHead);
    if (pHeader->wLength != 0)
        TMath_CrcProcessBytes(&wCrc, TMATH_CRC_MODE_XMODEM, pbyData, pHeader->wLength);
    TMath_CrcFinish(&wCrc, TMATH_CRC_MODE_XMODEM);
    return wCrc;
}

HRESULT IDMGR_GoToNextID(PIDFILE pFile, IDBLOCK* pHeader)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pHeader == nullptr)
        return E_POINTER;
    const DWORD dwStep = IDMGR_HEADER_LENGTH + static_cast<DWORD>(pHeader->wLength);
    const std::uint64_t qwNext = static_cast<std::uint64_t>(pFile->dwPos) + dwStep;
    HRESULT hr;
    if (qwNext + IDMGR_HEADER_LENGTH <= pFile->dwEepEnd) {
        pFile->dwPos = static_cast<DWORD>(qwNext);
        hr = IOSeek(pFile->pIoFile, static_cast<LONG>(dwStep), IO_SEEK_CUR);
        if (FAILED(hr))
            return hr;
    }
    {
        DeviceLock tDevLock(pFile);
        hr = PackerRead(pFile->pIoFile, pHeader, wIdBlockLength, nullptr, mg_pIdBlock);
    }
    if (FAILED(hr))
        return hr;
    return IOSeek(pFile->pIoFile, -static_cast<LONG>(wIdBlockLength), IO_SEEK_CUR);
}

HRESULT IDMGR_FindID(PIDFILE pFile, WORD wId)
{
    if (!IDMGR_CheckIDFilePtr(pFile))
        return E_POINTER;
    IDBLOCK tHeader;
    const HRESULT hrStart = StartWalk(pFile, &tHeader);
    if (FAILED(hrStart) || pFile->wMaxIds == 0)
        return E_FAIL;
    for (DWORD dwSteps = 0;;) {
        const HRESULT hr = IDMGR_GoToNextID(pFile, &tHeader);
        // A failed step may leave the previous header in place; it never
        // counts as finding anything.
        if (FAILED(hr))
            return E_FAIL;
        if (tHeader.wId == wId)
            return S_OK;
        if (tHeader.wId == IDMGR_ID_END)
            return E_PENDING;
        if (++dwSteps >= pFile->wMaxIds)
            return E_FAIL;
    }
}

HRESULT IDMGR_GetData(PIDFILE pFile, WORD wId, BYTE* pbyBuffer)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pbyBuffer == nullptr)
        return E_POINTER;
    IDBLOCK tHeader = {0, 0, 0};
    HRESULT hr;
    {
        DeviceLock tDevLock(pFile);
        hr = ReadFoundHeader(pFile, wId, &tHeader);
        if (hr == S_OK)
            hr = ReadExact(pFile->pIoFile, pbyBuffer, tHeader.wLength);
    }
    if (SUCCEEDED(hr) && IDMGR_CalcCRC_CCITT(&tHeader, pbyBuffer) != tHeader.wCrc)
        hr = STG_E_CRCERROR;
    return hr;
}

void IDInit(void)
{
    if (g_pidmgrFileList != nullptr)
        return;
    if (FAILED(IDMGR_CreateMutex(&g_idmgrFileListMutex)))
        return;
    g_pidmgrFileList = sgl_llist_create();
    if (g_pidmgrFileList == nullptr) {
        IDMGR_CloseMutex(&g_idmgrFileListMutex);
        return;
    }
    IDBLOCK tBlock = {0, 0, 0};
    BYTE abyScratch[16];
    wIdBlockLength =
        static_cast<WORD>(PackData(abyScratch, reinterpret_cast<BYTE*>(&tBlock), mg_pIdBlock));
    BYTE abyDetection[IDMGR_HEADER_LENGTH] = {};
    wEepOldDetectionLength =
        static_cast<WORD>(PackData(abyScratch, abyDetection, mg_pEepOldDetection));
}

void IDExit(void)
{
    if (g_pidmgrFileList == nullptr)
        return;
    sgl_llist_destroy(g_pidmgrFileList);
    g_pidmgrFileList = nullptr;
    IDMGR_CloseMutex(&g_idmgrFileListMutex);
}

HRESULT IDCreate(const char* pszName, PIDFILE* ppFile, DWORD dwEepStart)
{
    if (ppFile == nullptr || pszName == nullptr)
        return E_POINTER;
    *ppFile = nullptr;
    if (g_pidmgrFileList == nullptr)
        return E_OUTOFMEMORY;
    std::size_t nNameLen = 0;
    while (nNameLen <= IDMGR_MAX_NAME_LEN && pszName[nNameLen] != '\0')
        ++nNameLen;
    if (nNameLen > IDMGR_MAX_NAME_LEN)
        return E_INVALIDARG;

    IDMGR_UseMutex(&g_idmgrFileListMutex);
    HRESULT hr = S_OK;
    const IDMGR_SEARCHKEY tKey = {pszName, dwEepStart};
    SGL_LLIST_NODE* pNode =
        sgl_llist_search(g_pidmgrFileList, &tKey, IDMGR_SearchByNameAndEepStart);
    if (pNode != nullptr) {
        auto* pFile = static_cast<PIDFILE>(sgl_llist_retrieve(g_pidmgrFileList, pNode));
        if (pFile->byRefCount == 0xFF) {
            hr = E_FAIL; // the reference count is a byte
        } else {
            ++pFile->byRefCount;
            *ppFile = pFile;
            hr = pFile->bValid ? S_OK : S_FALSE;
        }
        IDMGR_UnuseMutex(&g_idmgrFileListMutex);
        return hr;
    }

    auto* pFile = static_cast<PIDFILE>(t_malloc(sizeof(IDFILE) + nNameLen + 1));
    if (pFile == nullptr) {
        IDMGR_UnuseMutex(&g_idmgrFileListMutex);
        return E_OUTOFMEMORY;
    }
    std::memset(pFile, 0, sizeof(IDFILE));
    if (FAILED(IDMGR_CreateMutex(&pFile->tMutex))) {
        t_free(pFile);
        IDMGR_UnuseMutex(&g_idmgrFileListMutex);
        return E_OUTOFMEMORY;
    }
    pFile->pszName = reinterpret_cast<char*>(pFile + 1);
    std::memcpy(pFile->pszName, pszName, nNameLen + 1);
    pFile->byRefCount = 1;
    pFile->pIoFile = nullptr;
    pFile->dwEepStart = dwEepStart;
    pFile->dwPos = dwEepStart + IDMGR_HEADER_LENGTH;
    pFile->wMaxIds = static_cast<WORD>(PROVISIONAL_SIZE / STEP_DIVISOR);
    pFile->dwEepEnd = ClampedEnd(dwEepStart, PROVISIONAL_SIZE);
    pFile->dwFree = PROVISIONAL_SIZE;
    pFile->byLockMode = IO_LOCK_READ | IO_LOCK_WRITE;

    hr = IOCreateFile(pszName, IO_ACCESS_READ | IO_ACCESS_WRITE, IO_SHARE_READ | IO_SHARE_WRITE, 0,
                      0, &pFile->pIoFile);
    if (FAILED(hr)) {
        pFile->byLockMode = IO_LOCK_READ;
        hr = IOCreateFile(pszName, IO_ACCESS_READ, IO_SHARE_READ, 0, 0, &pFile->pIoFile);
    }
    if (FAILED(hr)) {
        IDMGR_CloseMutex(&pFile->tMutex);
        t_free(pFile);
        IDMGR_UnuseMutex(&g_idmgrFileListMutex);
        return hr;
    }

    {
        IdFileLock tLock(pFile);
        pFile->bValid = RecogniseImage(pFile) ? TRUE : FALSE;
    }
    hr = pFile->bValid ? S_OK : S_FALSE;

    if (sgl_llist_add(g_pidmgrFileList, pFile) == nullptr) {
        IOCloseFile(pFile->pIoFile);
        IDMGR_CloseMutex(&pFile->tMutex);
        t_free(pFile);
        hr = E_OUTOFMEMORY;
    } else {
        *ppFile = pFile;
    }
    IDMGR_UnuseMutex(&g_idmgrFileListMutex);
    return hr;
}

HRESULT IDClose(PIDFILE pFile)
{
    if (!IDMGR_CheckIDFilePtr(pFile))
        return E_POINTER;
    IDMGR_UseMutex(&g_idmgrFileListMutex);
    HRESULT hr = S_OK;
    if (pFile->byRefCount != 0)
        --pFile->byRefCount;
    if (pFile->byRefCount == 0) {
        if (g_pidmgrFileList != nullptr) {
            SGL_LLIST_NODE* pNode =
                sgl_llist_search(g_pidmgrFileList, pFile, IDMGR_SearchByPointer);
            if (pNode != nullptr)
                sgl_llist_remove(g_pidmgrFileList, pNode);
        }
        hr = IOCloseFile(pFile->pIoFile);
        pFile->pIoFile = nullptr;
        IDMGR_CloseMutex(&pFile->tMutex);
        std::memset(pFile, 0, sizeof(IDFILE));
        t_free(pFile);
    }
    IDMGR_UnuseMutex(&g_idmgrFileListMutex);
    return hr;
}

HRESULT IDReadData(PIDFILE pFile, WORD wId, void* pRecord, IDPACKCONTEXT* pCtx)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pRecord == nullptr)
        return E_POINTER;
    if (!IsReadableId(wId))
        return E_INVALIDARG;
    IdFileLock tLock(pFile);
    if (!pFile->bValid)
        return E_FAIL;
    if (IDMGR_HasPackContext(pCtx)) {
        const HRESULT hr = IDMGR_GetData(pFile, wId, pCtx->pbyPacked);
        ExpandData(static_cast<BYTE*>(pRecord), pCtx->pbyPacked, pCtx->pDesc);
        return hr;
    }
    return IDMGR_GetData(pFile, wId, static_cast<BYTE*>(pRecord));
}

namespace {

// Body of the two bounded reads: the record receives the stored bytes when
// GetDataCopy hands them out, and only then.
HRESULT ReadBounded(PIDFILE pFile, WORD wId, void* pRecord, WORD wSize, IDPACKCONTEXT* pCtx,
                    bool bKeepDamaged)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pRecord == nullptr)
        return E_POINTER;
    if (!IsReadableId(wId))
        return E_INVALIDARG;
    IdFileLock tLock(pFile);
    if (!pFile->bValid)
        return E_FAIL;
    BYTE* pbyData = nullptr;
    WORD wLength = 0;
    const HRESULT hr = GetDataCopy(pFile, wId, wSize, bKeepDamaged, &pbyData, &wLength);
    if (pbyData == nullptr)
        return hr;
    if (IDMGR_HasPackContext(pCtx)) {
        std::memcpy(pCtx->pbyPacked, pbyData, wLength);
        ExpandData(static_cast<BYTE*>(pRecord), pCtx->pbyPacked, pCtx->pDesc);
    } else {
        std::memcpy(pRecord, pbyData, wLength);
    }
    t_free(pbyData);
    return hr;
}

} // namespace

namespace {

// Reads the header at pWalk->dwAddress, leaving tHeader as it was unless a
// whole header was read.
HRESULT ReadChainHeader(PIDFILE pFile, IDCHAINWALK* pWalk)
{
    IDBLOCK tHeader = {0, 0, 0};
    HRESULT hr;
    {
        DeviceLock tDevLock(pFile);
        hr = IOSeek(pFile->pIoFile, static_cast<LONG>(pWalk->dwAddress), IO_SEEK_SET);
        if (SUCCEEDED(hr))
            hr = PackerRead(pFile->pIoFile, &tHeader, wIdBlockLength, nullptr, mg_pIdBlock);
    }
    if (SUCCEEDED(hr))
        pWalk->tHeader = tHeader;
    return hr;
}

// Device addresses the walk may reach: IOSeek takes a signed 32-bit offset.
constexpr std::uint64_t MAX_WALK_ADDRESS = 0x7FFFFFFF;

} // namespace

HRESULT IDChainFirst(PIDFILE pFile, IDCHAINWALK* pWalk)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pWalk == nullptr)
        return E_POINTER;
    const std::uint64_t qwFirst =
        static_cast<std::uint64_t>(pFile->dwEepStart) + IDMGR_HEADER_LENGTH;
    pWalk->tHeader = {0, IDMGR_ID_NONE, 0};
    pWalk->dwAddress = static_cast<DWORD>(qwFirst);
    if (qwFirst > MAX_WALK_ADDRESS)
        return E_FAIL;
    return ReadChainHeader(pFile, pWalk);
}

HRESULT IDChainNext(PIDFILE pFile, IDCHAINWALK* pWalk)
{
    if (!IDMGR_CheckIDFilePtr(pFile) || pWalk == nullptr)
        return E_POINTER;
    const std::uint64_t qwNext =
        static_cast<std::uint64_t>(pWalk->dwAddress) + IDMGR_HEADER_LENGTH + pWalk->tHeader.wLength;
    if (qwNext > MAX_WALK_ADDRESS) {
        pWalk->dwAddress = static_cast<DWORD>(MAX_WALK_ADDRESS);
        return E_FAIL;
    }
    pWalk->dwAddress = static_cast<DWORD>(qwNext);
    return ReadChainHeader(pFile, pWalk);
}

HRESULT IDReadDataBounded(PIDFILE pFile, WORD wId, void* pRecord, WORD wSize, IDPACKCONTEXT* pCtx)
{
    return ReadBounded(pFile, wId, pRecord, wSize, pCtx, false);
}

HRESULT IDReadDataSalvage(PIDFILE pFile, WORD wId, void* pRecord, WORD wSize, IDPACKCONTEXT* pCtx)
{
    return ReadBounded(pFile, wId, pRecord, wSize, pCtx, true);
}
