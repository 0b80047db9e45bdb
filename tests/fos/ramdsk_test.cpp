/*
 * Loads RAM disks into a running I/O manager and drives them through open, seek, read, write and
 * control calls, checking results, positions and the memory behind the disk. The fixture fills 512
 * bytes with a known pattern, starts the manager before each test and stops it afterwards. Most
 * tests hand that buffer to the driver and compare the disk's contents in it directly; the last
 * one lets the driver allocate its own. Files are closed before their driver is unloaded, because
 * an unload with an open file fails, and TearDown expects the allocation count back at -1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fos/allocfault.h"
#include "iomgr.h"
#include "ramdsk.h"
#include "tmalloc.h"

namespace {

class RamDisk : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A count of -1 means that no counted block is out, so a leak left by an earlier test in
        // the same process stops this one here.
        ASSERT_EQ(g_lAllocUseCount, -1);
        IOInit();
        // Byte i holds i mod 256, so the expected value at an offset can be computed: offset 479
        // holds 479 - 256 = 223.
        for (std::size_t i = 0; i < vMem.size(); ++i)
            vMem[i] = static_cast<BYTE>(i);
    }
    void TearDown() override
    {
        IOExit();
        EXPECT_EQ(g_lAllocUseCount, -1) << "record and own memory were freed";
    }
    PIOFILE OpenRw()
    {
        PIOFILE pFile = nullptr;
        // Not ASSERT_EQ, since gtest's fatal assertions return without a value and do not compile
        // in a function that returns a pointer.
        EXPECT_EQ(IOCreateFile("RW_FILE", 3, 3, 0, 0, &pFile), S_OK);
        return pFile;
    }
    static void SetUnitMode(PIOFILE pFile, BYTE byOn)
    {
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(IOControl(pFile, RAMDSK_CTL_SETUNITMODE, &byOn, 1), S_OK);
    }

    // A heap block of exactly the disk's size, so that the sanitizer sees
    // any access outside it.
    std::vector<BYTE> vMem = std::vector<BYTE>(512);
};

} // namespace

TEST_F(RamDisk, LoadAndUnload)
{
    EXPECT_EQ(RAMDSK_LoadDriver(nullptr, vMem.data(), 512, 1), E_POINTER);
    EXPECT_EQ(RAMDSK_LoadDriver("RW_FILE", vMem.data(), 512, 0), E_INVALIDARG);
    PIOFILE pFile = nullptr;
    EXPECT_EQ(IOCreateFile("RW_FILE", 1, 1, 0, 0, &pFile), E_INVALIDARG) << "nothing registered";

    ASSERT_EQ(RAMDSK_LoadDriver("RW_FILE", vMem.data(), 512, 1), S_OK);
    // The name is taken, so this load is refused; the count of 5 below shows that the attempt left
    // no block behind.
    EXPECT_EQ(RAMDSK_LoadDriver("RW_FILE", nullptr, 512, 1), E_INVALIDARG);
    EXPECT_EQ(g_lAllocUseCount, 5) << "list, its node, entry, open-file list, record: no more";

    // No parameters without a cancel operation; flush and poll are no-ops.
    EXPECT_EQ(IOCreateFile("RW_FILE", 1, 1, 0, 1, &pFile), E_ACCESSDENIED);
    pFile = OpenRw();
    EXPECT_EQ(IOFlush(pFile, 3), S_OK);
    EXPECT_EQ(IOPoll(pFile, 3), S_OK);
    // An open file blocks the unload, and the refusal must leave the driver as it was, which the
    // read below confirms.
    EXPECT_EQ(RAMDSK_UnLoadDriver("RW_FILE"), E_FAIL);
    BYTE by = 0;
    EXPECT_EQ(IORead(pFile, &by, 1, nullptr), S_OK) << "still loaded and usable";
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(RAMDSK_UnLoadDriver(nullptr), E_POINTER);
    EXPECT_EQ(RAMDSK_UnLoadDriver("RO_FILE"), E_INVALIDARG);
    EXPECT_EQ(RAMDSK_UnLoadDriver("RW_FILE"), S_OK);
    EXPECT_EQ(RAMDSK_UnLoadDriver("RW_FILE"), E_INVALIDARG);

    // Out of memory at each allocation of a load: nothing stays registered.
    for (DWORD n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        // With the manager's list already in place, a load without caller memory takes five
        // allocations: node, entry, open-file list, record and the disk's own bytes. Each pass
        // fails a different one, and the injected fault ends with the pass.
        AllocFault tFault(n);
        EXPECT_EQ(RAMDSK_LoadDriver("RW_FILE", nullptr, 64, 1), E_OUTOFMEMORY);
        EXPECT_EQ(g_lAllocUseCount, 1) << "only the I/O manager's list is out";
        EXPECT_EQ(IOCreateFile("RW_FILE", 1, 1, 0, 0, &pFile), E_INVALIDARG);
    }
}

TEST_F(RamDisk, ByteModeShortReadsAndWrites)
{
    ASSERT_EQ(RAMDSK_LoadDriver("RW_FILE", vMem.data(), 512, 1), S_OK);
    PIOFILE pFile = OpenRw();

    struct Case
    {
        LONG lPos;
        DWORD dwLength;
        HRESULT hr;
        DWORD dwDone;
    };
    // A read at 510 for 6 bytes finds 512 - 510 = 2, so it reports a fault and still delivers
    // those 2. From 512 on nothing is left, while a read of length 0 succeeds.
    const Case kReads[] = {
        {0, 6, S_OK, 6},
        {506, 6, S_OK, 6},
        {510, 6, STG_E_READFAULT, 2},
        {512, 6, STG_E_READFAULT, 0},
        {600, 1, STG_E_READFAULT, 0},
        {3, 0, S_OK, 0},
    };
    for (const auto& c : kReads) {
        SCOPED_TRACE(c.lPos);
        // Two spare bytes and the 0xEE fill make any byte written past the delivered ones visible,
        // even when the length is 0.
        std::vector<BYTE> vBuf(c.dwLength + 2, 0xEE);
        // Starts at a value that no case expects, so a read that delivers nothing must still store
        // its 0.
        DWORD dwDone = 99;
        ASSERT_EQ(IOSeek(pFile, c.lPos, 0), S_OK);
        EXPECT_EQ(IORead(pFile, vBuf.data(), c.dwLength, &dwDone), c.hr);
        EXPECT_EQ(dwDone, c.dwDone);
        // The position moves by what was delivered, not by what was asked: 510 + 2 = 512, and 600
        // stays 600.
        EXPECT_EQ(pFile->dwPos, static_cast<DWORD>(c.lPos) + c.dwDone);
        for (DWORD i = 0; i < c.dwDone; ++i)
            EXPECT_EQ(vBuf[i], static_cast<BYTE>(c.lPos + i));
        for (DWORD i = c.dwDone; i < vBuf.size(); ++i)
            EXPECT_EQ(vBuf[i], 0xEE) << "nothing delivered beyond what was there";
    }

    // Writes go straight into the caller's memory; a short write keeps what fits.
    const BYTE kData[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    DWORD dwDone = 0;
    ASSERT_EQ(IOSeek(pFile, 100, 0), S_OK);
    EXPECT_EQ(IOWrite(pFile, kData, 4, &dwDone), S_OK);
    EXPECT_EQ(vMem[103], 0xA4);
    // Two bytes before the end is 512 - 2 = 510, so only the first two of the four bytes fit.
    ASSERT_EQ(IOSeek(pFile, -2, 2), S_OK);
    EXPECT_EQ(IOWrite(pFile, kData, 4, &dwDone), STG_E_MEDIUMFULL);
    EXPECT_EQ(dwDone, 2u);
    EXPECT_EQ(vMem[510], 0xA1);
    EXPECT_EQ(vMem[511], 0xA2);
    EXPECT_EQ(pFile->dwPos, 512u);
    ASSERT_EQ(IOSeek(pFile, 600, 0), S_OK) << "a position beyond the end is allowed";
    EXPECT_EQ(IOWrite(pFile, kData, 1, &dwDone), STG_E_MEDIUMFULL);
    EXPECT_EQ(dwDone, 0u);
    EXPECT_EQ(pFile->dwPos, 600u);

    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(RAMDSK_UnLoadDriver("RW_FILE"), S_OK);
}

TEST_F(RamDisk, Seek)
{
    ASSERT_EQ(RAMDSK_LoadDriver("RW_FILE", vMem.data(), 512, 16), S_OK);
    PIOFILE pFile = OpenRw();
    struct Case
    {
        LONG lOffset;
        BYTE byOrigin;
        HRESULT hr;
        DWORD dwPos;
    };
    // The rows build on each other: 512 - 6 = 506, then 506 + 4 = 510. The refused seeks that
    // follow would land at -1, or use the unknown origin 3, and must leave 510 in place.
    const Case kSeeks[] = {
        {-6, 2, S_OK, 506},           {4, 1, S_OK, 510},
        {-1, 0, E_INVALIDARG, 510},   {-511, 1, E_INVALIDARG, 510},
        {-513, 2, E_INVALIDARG, 510}, {0, 3, E_INVALIDARG, 510},
        {600, 0, S_OK, 600},          {0, 2, S_OK, 512},
    };
    for (const auto& c : kSeeks) {
        EXPECT_EQ(IOSeek(pFile, c.lOffset, c.byOrigin), c.hr)
            << c.lOffset << "/" << int(c.byOrigin);
        EXPECT_EQ(pFile->dwPos, c.dwPos);
    }
    SetUnitMode(pFile, 1);
    // With units of 16 bytes the end is 512 / 16 = 32, so one unit back is 31.
    EXPECT_EQ(IOSeek(pFile, -1, 2), S_OK);
    EXPECT_EQ(pFile->dwPos, 31u) << "the end counts units in unit mode";
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(RAMDSK_UnLoadDriver("RW_FILE"), S_OK);
}

TEST_F(RamDisk, UnitModeAndControl)
{
    ASSERT_EQ(RAMDSK_LoadDriver("RW_FILE", vMem.data(), 512, 16), S_OK);
    PIOFILE pFile = OpenRw();
    PIOFILE pOther = OpenRw();

    RAMDSK_GEOMETRY tGeo{};
    ASSERT_EQ(IOControl(pFile, RAMDSK_CTL_GETGEOMETRY, &tGeo, sizeof tGeo), S_OK);
    EXPECT_EQ(tGeo.wUnitSize, 16);
    EXPECT_EQ(tGeo.dwUnits, 32u);
    EXPECT_EQ(IOControl(pFile, RAMDSK_CTL_GETGEOMETRY, &tGeo, 2), E_POINTER) << "record too short";

    // Set to neither mode value, so that the 0 below can only come from the control call.
    BYTE byMode = 7;
    ASSERT_EQ(IOControl(pFile, RAMDSK_CTL_GETUNITMODE, &byMode, 1), S_OK);
    EXPECT_EQ(byMode, 0);
    ASSERT_EQ(IOSeek(pFile, 40, 0), S_OK);
    SetUnitMode(pFile, 0);
    EXPECT_EQ(pFile->dwPos, 40u) << "setting the current mode changes nothing";
    // Any non-zero byte turns unit mode on. The switch resets the position, because it now counts
    // units instead of bytes, and sets 0x80 in byAccess on top of the access value 3; reading the
    // mode back gives 1, not 5.
    SetUnitMode(pFile, 5);
    EXPECT_EQ(pFile->dwPos, 0u);
    EXPECT_EQ(pFile->byAccess, 0x83);
    ASSERT_EQ(IOControl(pFile, RAMDSK_CTL_GETUNITMODE, &byMode, 1), S_OK);
    EXPECT_EQ(byMode, 1);
    // The mode byte is compared as it is with the current mode 1: only 1
    // leaves the position alone, another non-zero byte starts again at 0.
    ASSERT_EQ(IOSeek(pFile, 3, 0), S_OK);
    SetUnitMode(pFile, 1);
    EXPECT_EQ(pFile->dwPos, 3u);
    SetUnitMode(pFile, 2);
    EXPECT_EQ(pFile->dwPos, 0u);
    EXPECT_EQ(pFile->byAccess, 0x83);

    std::vector<BYTE> vBuf(48, 0xEE);
    DWORD dwDone = 0;
    // Unit 1 starts at byte 16, so two units fill vBuf[0..31] with the bytes 16 to 47 and leave
    // vBuf[32] alone. Length, count and position are all in units here.
    ASSERT_EQ(IOSeek(pFile, 1, 0), S_OK);
    EXPECT_EQ(IORead(pFile, vBuf.data(), 2, &dwDone), S_OK);
    EXPECT_EQ(dwDone, 2u);
    EXPECT_EQ(pFile->dwPos, 3u);
    EXPECT_EQ(vBuf[0], 16);
    EXPECT_EQ(vBuf[31], 47);
    EXPECT_EQ(vBuf[32], 0xEE);
    // Only unit 31, bytes 496 to 511, is left of the three asked for; its last byte is 511 - 256 =
    // 255.
    ASSERT_EQ(IOSeek(pFile, 31, 0), S_OK);
    EXPECT_EQ(IORead(pFile, vBuf.data(), 3, &dwDone), STG_E_READFAULT);
    EXPECT_EQ(dwDone, 1u);
    EXPECT_EQ(vBuf[15], 255) << "last unit delivered whole";
    // Unit 30 starts at 30 * 16 = 480, so two of the three units fit. Byte 479 in front of them
    // must keep its pattern value.
    ASSERT_EQ(IOSeek(pFile, 30, 0), S_OK);
    const std::vector<BYTE> vUnits(48, 0x5A);
    EXPECT_EQ(IOWrite(pFile, vUnits.data(), 3, &dwDone), STG_E_MEDIUMFULL);
    EXPECT_EQ(dwDone, 2u);
    EXPECT_EQ(vMem[480], 0x5A);
    EXPECT_EQ(vMem[511], 0x5A);
    EXPECT_EQ(vMem[479], 223);

    // The other open file keeps its own mode and position.
    EXPECT_EQ(pOther->byAccess, 3);
    BYTE by = 0;
    EXPECT_EQ(IORead(pOther, &by, 1, &dwDone), S_OK);
    EXPECT_EQ(dwDone, 1u);

    struct Case
    {
        DWORD dwCode;
        HRESULT hr;
    };
    const Case kNotServed[] = {
        {0x01800001u, E_NOTIMPL}, // unit mode without data
        {0x01800003u, E_NOTIMPL}, // unknown function
        {0x010003FFu, E_NOTIMPL}, // another class
        {0x01800400u, E_NOTIMPL}, // reserved bits
        {0x01000002u, E_NOTIMPL},
    };
    for (const auto& c : kNotServed)
        EXPECT_EQ(IOControl(pFile, c.dwCode, nullptr, 0), c.hr) << std::hex << c.dwCode;
    // Without the data-out flag the code still reaches the geometry function, which rejects the
    // missing record with E_POINTER instead of E_NOTIMPL.
    EXPECT_EQ(IOControl(pFile, RAMDSK_CTL_GETGEOMETRY & ~IO_CTL_DATA_OUT, nullptr, 0), E_POINTER)
        << "geometry needs a record";

    ASSERT_EQ(IOControl(pFile, RAMDSK_CTL_CLEAR, nullptr, 0), S_OK);
    EXPECT_EQ(std::vector<BYTE>(512, 0), vMem) << "clear zeroes the caller's memory";

    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(IOCloseFile(pOther), S_OK);
    EXPECT_EQ(RAMDSK_UnLoadDriver("RW_FILE"), S_OK);
}

TEST_F(RamDisk, OwnMemory)
{
    // A null memory pointer makes the driver allocate the 64 bytes itself; TearDown's count shows
    // whether they were released again.
    ASSERT_EQ(RAMDSK_LoadDriver("RO_FILE", nullptr, 64, 4), S_OK);
    PIOFILE pFile = nullptr;
    ASSERT_EQ(IOCreateFile("RO_FILE", 3, 0, 0, 0, &pFile), S_OK);
    const BYTE kData[3] = {9, 8, 7};
    BYTE by[3] = {};
    // 61 + 3 = 64, so this write ends exactly at the last byte and must not count as short.
    EXPECT_EQ(IOSeek(pFile, 61, 0), S_OK);
    EXPECT_EQ(IOWrite(pFile, kData, 3, nullptr), S_OK);
    EXPECT_EQ(IOSeek(pFile, -3, 2), S_OK);
    EXPECT_EQ(IORead(pFile, by, 3, nullptr), S_OK);
    EXPECT_EQ(by[2], 7);
    EXPECT_EQ(IOControl(pFile, RAMDSK_CTL_CLEAR, nullptr, 0), S_OK);
    EXPECT_EQ(IOSeek(pFile, 61, 0), S_OK);
    EXPECT_EQ(IORead(pFile, by, 3, nullptr), S_OK);
    // The OR is 0 only if all three bytes are 0.
    EXPECT_EQ(by[0] | by[1] | by[2], 0);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(RAMDSK_UnLoadDriver("RO_FILE"), S_OK);
}
