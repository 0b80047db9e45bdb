// Hostile images: random bytes, mangled chains, absurd image sizes and
// block lengths. Opening and reading must end, report a result, and touch
// nothing outside the device and the caller's record. Run under the
// sanitizers, an overrun of the exact-size device or record buffers fails
// the test; the device's read count shows that every walk is bounded.
#include "idmgr_fixture.h"
#include "testscale.h"

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

#include "fos/faultdev.h"

namespace {

class HostileImage
{
  public:
    explicit HostileImage(std::uint32_t dwSeed) : m_rng(dwSeed) {}

    DWORD Random() { return static_cast<DWORD>(m_rng()); }
    DWORD Pick(DWORD dwBelow) { return dwBelow == 0 ? 0 : m_rng() % dwBelow; }
    bool OneIn(DWORD n) { return Pick(n) == 0; }

    DWORD DiskSize()
    {
        switch (Pick(5)) {
        case 0:
            return 1 + Pick(40);
        case 1:
            return 512;
        case 2:
            return 1024;
        default:
            return 1 + Pick(2048);
        }
    }

    DWORD ImageSize(DWORD dwDisk)
    {
        const DWORD adwSizes[] = {0,         1,          11,         12,         23,
                                  24,        dwDisk,     dwDisk - 1, dwDisk + 1, 0xFFFFFFFFu,
                                  7 * 65536, 0x7FFFFFFF, Random(),   Pick(4096)};
        return adwSizes[Pick(sizeof adwSizes / sizeof adwSizes[0])];
    }

    WORD AnyId()
    {
        const WORD awIds[] = {1, 2, 0x6029, 0x600C, 0x6011, 0xFFFF, 0};
        return OneIn(4) ? static_cast<WORD>(m_rng()) : awIds[Pick(7)];
    }

    WORD AnyLength()
    {
        switch (Pick(6)) {
        case 0:
            return static_cast<WORD>(m_rng());
        case 1:
            return 0xFFFF;
        case 2:
            return 0;
        default:
            return static_cast<WORD>(Pick(60));
        }
    }

    // Random bytes, a plausible chain with random damage, or a mix.
    std::vector<BYTE> Make(DWORD dwDisk, DWORD dwStart)
    {
        ImageBuilder b(dwDisk);
        b.At(dwStart);
        for (BYTE& by : b.vMem)
            by = static_cast<BYTE>(m_rng());
        if (OneIn(4))
            return b.vMem;
        // Builders stop quietly when the disk is full.
        try {
            b.Detection(OneIn(10) ? static_cast<BYTE>(m_rng()) : 0x38);
            const DWORD nBefore = OneIn(2) ? 0 : Pick(3);
            for (DWORD i = 0; i < nBefore; ++i)
                b.Block(AnyId(), std::vector<BYTE>(Pick(40), 0x5A));
            b.Info(OneIn(2) ? dwDisk - dwStart : ImageSize(dwDisk), static_cast<BYTE>(m_rng()),
                   static_cast<BYTE>(m_rng()));
            const DWORD nBlocks = Pick(12);
            for (DWORD i = 0; i < nBlocks; ++i) {
                if (OneIn(5))
                    b.Word(static_cast<WORD>(m_rng())).Word(AnyId()).Word(AnyLength());
                else
                    b.Block(AnyId(), std::vector<BYTE>(Pick(50), static_cast<BYTE>(i)));
            }
            if (!OneIn(5))
                b.End();
        } catch (const std::out_of_range&) {
        }
        const DWORD nFlips = OneIn(3) ? 1 + Pick(4) : 0;
        for (DWORD i = 0; i < nFlips; ++i)
            b.vMem[Pick(dwDisk)] ^= static_cast<BYTE>(1u << Pick(8));
        return b.vMem;
    }

    std::mt19937 m_rng;
};

// Bounded read into a heap record of exactly wSize bytes: nothing written
// on failure, only the stored length on success.
HRESULT CheckBoundedRead(PIDFILE pFile, WORD wId, WORD wSize, WORD wStoredLength, HRESULT hrLength)
{
    const std::size_t nAlloc = wSize != 0 ? wSize : 1;
    std::unique_ptr<BYTE[]> pRecord(new BYTE[nAlloc]);
    std::memset(pRecord.get(), 0xC3, nAlloc);
    const HRESULT hr = IDReadDataBounded(pFile, wId, pRecord.get(), wSize, nullptr);
    std::size_t nWritable = 0;
    if (hr == S_OK) {
        // A successful read found the block whose length IDGetLength gives.
        EXPECT_EQ(hrLength, S_OK);
        EXPECT_LE(wStoredLength, wSize);
        nWritable = wStoredLength;
    } else {
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    }
    for (std::size_t i = nWritable; i < nAlloc; ++i)
        if (pRecord[i] != 0xC3) {
            ADD_FAILURE() << "byte " << i << " of the record written, result " << std::hex << hr;
            break;
        }
    return hr;
}

TEST_F(IdMgrTest, HostileImagesNeverCrashHangOrOverrun)
{
    HostileImage tGen(20240611);
    // How often the hostile images still opened and read, so that a
    // generator that only makes garbage shows.
    int nOpened = 0, nRead = 0;
    constexpr int kRounds = 1500 / kvtest::kSingleThreadShare;
    for (int nRound = 0; nRound < kRounds; ++nRound) {
        SCOPED_TRACE(testing::Message() << "round " << nRound);
        const DWORD dwDisk = tGen.DiskSize();
        const DWORD dwStart = tGen.OneIn(4) ? tGen.Pick(dwDisk + 16) : 0;
        const bool bFaultDev = tGen.OneIn(2);

        // The RAM disk over exactly dwDisk bytes of the heap, or the
        // counting test device.
        std::vector<BYTE> vDisk = tGen.Make(dwDisk, dwStart);
        FaultDev tDev(dwDisk);
        if (bFaultDev) {
            tDev.vMem = vDisk;
            ASSERT_EQ(tDev.Register("HOSTILE"), S_OK);
        } else {
            ASSERT_EQ(RAMDSK_LoadDriver("HOSTILE", vDisk.data(), dwDisk, 1), S_OK);
        }

        PIDFILE pFile = nullptr;
        const HRESULT hrCreate = IDCreate("HOSTILE", &pFile, dwStart);
        ASSERT_TRUE(hrCreate == S_OK || hrCreate == S_FALSE) << std::hex << hrCreate;
        ASSERT_NE(pFile, nullptr);
        // Detection header, ID 1 within 36 steps, the scan within 65535.
        if (bFaultDev) {
            EXPECT_LE(tDev.dwReads, 1u + 36 + 2 + 65535);
        }
        if (hrCreate == S_OK) {
            ++nOpened;
            EXPECT_GT(pFile->wMaxIds, 0);
            EXPECT_GE(pFile->dwEepEnd, pFile->dwEepStart + 12);
        }

        for (int nTry = 0; nTry < 6; ++nTry) {
            const WORD wId = tGen.AnyId();
            const DWORD dwReadsBefore = tDev.dwReads;
            WORD wLength = 0xBEEF;
            const HRESULT hrLength = IDGetLength(pFile, wId, &wLength);
            if (bFaultDev) {
                EXPECT_LE(tDev.dwReads - dwReadsBefore, pFile->wMaxIds + 1u);
            }
            const WORD wSize = tGen.OneIn(8) ? 0xFFFF : static_cast<WORD>(tGen.Pick(64));
            if (CheckBoundedRead(pFile, wId, wSize, wLength, hrLength) == S_OK)
                ++nRead;

            // The unbounded read writes no more than the stored length, and
            // nothing where the walk finds no block.
            std::vector<BYTE> vBig(0x10000, 0xC3);
            const HRESULT hrBig = IDReadData(pFile, wId, vBig.data(), nullptr);
            if (hrBig == S_OK) {
                EXPECT_EQ(hrLength, S_OK);
            }
            const std::size_t nLimit = hrLength == S_OK ? wLength : 0;
            for (std::size_t i = nLimit; i < vBig.size(); ++i)
                if (vBig[i] != 0xC3) {
                    ADD_FAILURE() << "unbounded read wrote byte " << i << ", result " << std::hex
                                  << hrBig;
                    break;
                }
        }
        // Writes on what was opened stay inside the device.
        if (tGen.OneIn(3)) {
            const std::vector<BYTE> vData(80, 0x77);
            const HRESULT hrWrite =
                IDWriteData(pFile, 0x6100, static_cast<WORD>(tGen.Pick(81)), vData.data(), nullptr);
            EXPECT_TRUE(hrCreate == S_OK || hrWrite == E_FAIL);
        }

        EXPECT_EQ(IDClose(pFile), S_OK);
        if (bFaultDev) {
            EXPECT_EQ(tDev.UnRegister(), S_OK);
        } else
            EXPECT_EQ(RAMDSK_UnLoadDriver("HOSTILE"), S_OK);
        if (HasFailure())
            break;
    }
    std::printf("hostile images: %d of %d opened, %d bounded reads succeeded\n", nOpened, kRounds,
                nRead);
    EXPECT_GT(nOpened, kRounds * 2 / 15);
    EXPECT_GT(nRead, kRounds * 2 / 15);
}

} // namespace
