// Test helper: a memory-backed device for the I/O manager that can be told to
// fail, to tear writes and to flip bits, and that counts what it was asked to
// do. Byte positions only; seek origins 0, 1 and 2 like the RAM disk.
//
//   FaultDev tDev(512);
//   tDev.dwReadsBeforeFail = 3;        // the 4th read and later fail
//   tDev.dwSeeksBeforeFail = 0;        // every seek fails
//   tDev.bFailOnce = true;             // ... or only the first one
//   tDev.FlipOnRead(10, 0x01);          // reads deliver byte 10 with bit 0 flipped
//   ASSERT_EQ(tDev.Register("DEV"), S_OK);
//   ... IOCreateFile("DEV", ...) ...
//   tDev.UnRegister();
#ifndef KV_TEST_FAULTDEV_H
#define KV_TEST_FAULTDEV_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "iomgr.h"

class FaultDev
{
  public:
    static constexpr DWORD kNever = 0xFFFFFFFFu;

    explicit FaultDev(DWORD dwSize, BYTE byFill = 0) : vMem(dwSize, byFill)
    {
        tFops = IOFOPS{Open, Close, Seek, Write, Read, Control, Cancel, Poll, Flush};
    }
    FaultDev(const FaultDev&) = delete;
    FaultDev& operator=(const FaultDev&) = delete;

    // The device's content; tests may read and change it directly.
    std::vector<BYTE> vMem;
    // The operations registered; a test may clear slots before Register().
    IOFOPS tFops;

    // Faults. Seeks (reads, writes) succeed this many times, then fail with
    // hrSeekFail (hrReadFail, hrWriteFail): a failed seek does not move, a
    // failed read or write transfers nothing. With bFailOnce only the call at
    // that count fails and later ones succeed again. A torn write stores the
    // first half of its data before it fails; a short write stores the first
    // half and reports success for that many bytes.
    DWORD dwSeeksBeforeFail = kNever;
    DWORD dwReadsBeforeFail = kNever;
    DWORD dwWritesBeforeFail = kNever;
    HRESULT hrSeekFail = E_FAIL;
    HRESULT hrReadFail = E_FAIL;
    HRESULT hrWriteFail = E_FAIL;
    bool bFailOnce = false;
    bool bTornWrite = false;
    bool bShortWrite = false;

    // Switches every fault off.
    void Heal() { dwSeeksBeforeFail = dwReadsBeforeFail = dwWritesBeforeFail = kNever; }
    // Results of the other operations.
    HRESULT hrOpen = S_OK, hrClose = S_OK, hrControl = S_OK, hrCancel = S_OK;
    HRESULT hrPoll = S_OK, hrFlush = S_OK;

    // Reads deliver the byte at dwOffset XOR byMask (the stored byte stays).
    void FlipOnRead(DWORD dwOffset, BYTE byMask) { vReadFlips.emplace_back(dwOffset, byMask); }
    // Writes store the byte at dwOffset XOR byMask.
    void FlipOnWrite(DWORD dwOffset, BYTE byMask) { vWriteFlips.emplace_back(dwOffset, byMask); }

    // What the device was asked to do.
    DWORD dwReads = 0, dwWrites = 0, dwOpens = 0, dwCloses = 0, dwSeeks = 0;
    DWORD dwControls = 0, dwCancels = 0, dwPolls = 0, dwFlushes = 0;
    DWORD dwLastCode = 0;
    BYTE byLastSides = 0;

    HRESULT Register(const char* pszName)
    {
        pszRegName = pszName;
        return IORegisterFile(pszName, &tFops, this);
    }
    HRESULT UnRegister() { return IOUnRegisterFile(pszRegName); }

  private:
    const char* pszRegName = nullptr;
    std::vector<std::pair<DWORD, BYTE>> vReadFlips, vWriteFlips;

    static FaultDev& Dev(PIOFILE pFile) { return *static_cast<FaultDev*>(pFile->pDriverCtx); }
    DWORD Size() const { return static_cast<DWORD>(vMem.size()); }
    DWORD Fit(DWORD dwPos, DWORD dwLength) const
    {
        return dwPos >= Size() ? 0 : std::min(dwLength, Size() - dwPos);
    }
    // Counts one call of a kind and tells whether it is to fail.
    bool Hits(DWORD& dwCalls, DWORD dwBeforeFail) const
    {
        const DWORD n = dwCalls++;
        return bFailOnce ? n == dwBeforeFail : n >= dwBeforeFail;
    }

    static HRESULT Open(PIOFILE pFile) { return ++Dev(pFile).dwOpens, Dev(pFile).hrOpen; }
    static HRESULT Close(PIOFILE pFile) { return ++Dev(pFile).dwCloses, Dev(pFile).hrClose; }
    static HRESULT Seek(PIOFILE pFile, LONG lOffset, BYTE byOrigin)
    {
        FaultDev& d = Dev(pFile);
        if (d.Hits(d.dwSeeks, d.dwSeeksBeforeFail))
            return d.hrSeekFail;
        std::int64_t llPos;
        switch (byOrigin) {
        case 0:
            llPos = lOffset;
            break;
        case 1:
            llPos = std::int64_t{pFile->dwPos} + lOffset;
            break;
        case 2:
            llPos = std::int64_t{d.Size()} + lOffset;
            break;
        default:
            return E_INVALIDARG;
        }
        if (llPos < 0 || llPos > INT32_MAX)
            return E_INVALIDARG;
        pFile->dwPos = static_cast<DWORD>(llPos);
        return S_OK;
    }
    static HRESULT Read(PIOFILE pFile, BYTE* pbyBuffer, DWORD dwLength, DWORD* pdwDone)
    {
        FaultDev& d = Dev(pFile);
        if (d.Hits(d.dwReads, d.dwReadsBeforeFail)) {
            *pdwDone = 0;
            return d.hrReadFail;
        }
        const DWORD n = d.Fit(pFile->dwPos, dwLength);
        if (n != 0)
            std::memcpy(pbyBuffer, d.vMem.data() + pFile->dwPos, n);
        for (const auto& [dwOff, byMask] : d.vReadFlips)
            if (dwOff >= pFile->dwPos && dwOff - pFile->dwPos < n)
                pbyBuffer[dwOff - pFile->dwPos] ^= byMask;
        pFile->dwPos += n;
        *pdwDone = n;
        return n == dwLength ? S_OK : STG_E_READFAULT;
    }
    static HRESULT Write(PIOFILE pFile, const BYTE* pbyData, DWORD dwLength, DWORD* pdwDone)
    {
        FaultDev& d = Dev(pFile);
        const bool bFail = d.Hits(d.dwWrites, d.dwWritesBeforeFail);
        DWORD n = d.Fit(pFile->dwPos, dwLength);
        if (bFail)
            n = d.bTornWrite || d.bShortWrite ? n / 2 : 0;
        if (n != 0)
            std::memcpy(d.vMem.data() + pFile->dwPos, pbyData, n);
        for (const auto& [dwOff, byMask] : d.vWriteFlips)
            if (dwOff >= pFile->dwPos && dwOff - pFile->dwPos < n)
                d.vMem[dwOff] ^= byMask;
        pFile->dwPos += n;
        *pdwDone = n;
        if (bFail && d.bShortWrite)
            return S_OK;
        if (bFail)
            return d.hrWriteFail;
        return n == dwLength ? S_OK : STG_E_MEDIUMFULL;
    }
    static HRESULT Control(PIOFILE pFile, DWORD dwCode, void*, WORD)
    {
        FaultDev& d = Dev(pFile);
        ++d.dwControls;
        d.dwLastCode = dwCode;
        return d.hrControl;
    }
    static HRESULT Cancel(PIOFILE pFile, BYTE bySides)
    {
        FaultDev& d = Dev(pFile);
        ++d.dwCancels;
        d.byLastSides = bySides;
        return d.hrCancel;
    }
    static HRESULT Poll(PIOFILE pFile, BYTE bySides)
    {
        FaultDev& d = Dev(pFile);
        ++d.dwPolls;
        d.byLastSides = bySides;
        return d.hrPoll;
    }
    static HRESULT Flush(PIOFILE pFile, BYTE bySides)
    {
        FaultDev& d = Dev(pFile);
        ++d.dwFlushes;
        d.byLastSides = bySides;
        return d.hrFlush;
    }
};

#endif
