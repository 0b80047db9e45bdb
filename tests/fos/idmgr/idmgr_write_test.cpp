// Formatting, writing IDs, lengths, raw access by address.
#include "idmgr_fixture.h"

#include <array>
#include <cstring>

#include "fos/faultdev.h"
#include "idmgrint.h"

namespace {

// Checks what formatting, ID writes and raw address writes leave on the device, byte for byte, and
// which error each refused call gives. Most tests run on a 512-byte RAM disk that works directly
// on a vector, so after a call through the handle a test inspects that vector. Tests that need a
// device without a write function, or one whose write or seek fails at a chosen moment, register a
// FaultDev and compare its memory instead. Images are often reopened, because a handle's running
// state and the state rebuilt from the stored bytes are separate things to check.
const std::vector<BYTE> kExample = {0x00, 0x00, 0x00, 0x00, 0x00, 0x38, 0x0D, 0xAB,
                                    0x01, 0x00, 0x06, 0x00, 0x00, 0x02, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};

// A 512-byte RAM disk, opened and formatted with EEPINFO {512, 0, 0}.
class FormattedDiskTest : public IdMgrTest
{
  protected:
    // The 0xA5 fill is no valid image, so opening gives S_FALSE together with a usable handle, and
    // formatting then makes that handle valid. A failed ASSERT here keeps the test body from
    // running with a null pFile.
    void SetUp() override
    {
        IdMgrTest::SetUp();
        LoadDisk("RW_FILE", vDisk);
        ASSERT_EQ(Open("RW_FILE", &pFile), S_FALSE);
        const EEPINFO tInfo = {512, 0, 0};
        ASSERT_EQ(IDSetDeviceDefault(pFile, &tInfo), S_OK);
    }
    // Closes and opens the image again, as a later user would.
    void Reopen()
    {
        // The close has to come first: while a handle is open, its name gives the same handle
        // again, and the image would not be examined anew.
        ASSERT_EQ(CloseEarly(pFile), S_OK);
        pFile = nullptr;
        ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);
    }

    // 0xA5 differs from what formatting writes, so a byte that still holds it was not touched. The
    // RAM disk uses this memory directly; do not resize the vector while the disk is loaded.
    std::vector<BYTE> vDisk = std::vector<BYTE>(512, 0xA5);
    PIDFILE pFile = nullptr;
};

// The free count depends on how the handle came to be. Just after formatting it is 512 - 24 = 488,
// but reopening the same bytes gives 482, six less, the size of one header.
TEST_F(FormattedDiskTest, FormattingWritesTheExampleImage)
{
    EXPECT_TRUE(std::equal(kExample.begin(), kExample.end(), vDisk.begin()));
    EXPECT_EQ(vDisk[24], 0xA5) << "formatting wrote beyond its 24 bytes";
    EXPECT_TRUE(pFile->bValid);
    EXPECT_EQ(pFile->dwFree, 488u);
    EXPECT_EQ(pFile->wMaxIds, 73);
    EXPECT_EQ(pFile->dwPos, 24u);
    Reopen();
    EXPECT_EQ(pFile->dwFree, 482u);
    EXPECT_EQ(pFile->wMaxIds, 73);

    // Starts with values other than the stored ones, so the zeros checked below must come from the
    // read.
    EEPINFO tInfo = {0, 9, 9};
    std::array<BYTE, 6> abyPacked{};
    IDPACKCONTEXT tCtx = {abyPacked.data(), mg_pPackDescEepInfo};
    // The 6 is the stored, packed length; the pack context turns those six bytes into the fields
    // of the native structure.
    EXPECT_EQ(IDReadDataBounded(pFile, 1, &tInfo, 6, &tCtx), S_OK);
    EXPECT_EQ(tInfo.dwEepSize, 512u);
    EXPECT_EQ(tInfo.byExtra1, 0);
    EXPECT_EQ(tInfo.byExtra2, 0);
}

// The disk is 512 bytes in each case; only the size given in EEPINFO varies. Detection bytes and
// end marker take 12 bytes, so smaller sizes are refused before anything is written. The info
// block takes 12 more: with 23 only 11 are left and the call fails, with 24 it just fits.
TEST_F(IdMgrTest, FormattingBySize)
{
    struct Case
    {
        DWORD dwSize;
        HRESULT hr;
        std::size_t nWritten; // leading bytes of the disk that formatting changes
    };
    const Case aCases[] = {{0, E_INVALIDARG, 0}, {11, E_INVALIDARG, 0}, {12, E_FAIL, 12},
                           {23, E_FAIL, 12},     {24, S_OK, 24},        {512, S_OK, 24}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "size " << c.dwSize);
        std::vector<BYTE> vDisk(512, 0xA5);
        ASSERT_EQ(RAMDSK_LoadDriver("RW_FILE", vDisk.data(), 512, 1), S_OK);
        PIDFILE pFile = nullptr;
        ASSERT_EQ(IDCreate("RW_FILE", &pFile, 0), S_FALSE);
        const EEPINFO tInfo = {c.dwSize, 0, 0};
        EXPECT_EQ(IDSetDeviceDefault(pFile, &tInfo), c.hr);
        EXPECT_EQ(pFile->bValid, c.hr == S_OK);
        for (std::size_t i = 0; i < vDisk.size(); ++i)
            if (i >= c.nWritten) {
                ASSERT_EQ(vDisk[i], 0xA5) << "byte " << i;
            }
        // A format that fails at the info block leaves an empty chain: the detection bytes, then
        // the end marker at offset 6, where the info block would have started.
        if (c.nWritten == 12) {
            EXPECT_EQ(std::vector<BYTE>(vDisk.begin(), vDisk.begin() + 12),
                      (std::vector<BYTE>{0, 0, 0, 0, 0, 0x38, 0, 0, 0xFF, 0xFF, 0, 0}));
        }
        EXPECT_EQ(IDClose(pFile), S_OK);
        EXPECT_EQ(RAMDSK_UnLoadDriver("RW_FILE"), S_OK);
    }
}

// Size 20 is enough for the first 12 bytes but not for the info block. The handle stays valid, yet
// the new end marker at offset 6 has replaced the header of ID 1, so the walk no longer finds that
// ID and reports E_PENDING.
TEST_F(IdMgrTest, FormattingAValidHandleThatFailsKeepsItValid)
{
    std::vector<BYTE> vDisk = ImageBuilder(512).Detection().Info(512).End().vMem;
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);
    const EEPINFO tInfo = {20, 0, 0};
    EXPECT_EQ(IDSetDeviceDefault(pFile, &tInfo), E_FAIL);
    EXPECT_TRUE(pFile->bValid);
    BYTE abyInfo[6];
    EXPECT_EQ(IDReadData(pFile, 1, abyInfo, nullptr), E_PENDING);
}

// The new block starts where the end marker was, at 18, and takes 6 + 50 = 56 bytes, so the marker
// moves to 74 and the image ends at 80. The free count falls by the same 56, from 488 to 432, and
// reopening again gives six less.
TEST_F(FormattedDiskTest, AppendMovesTheEndMarker)
{
    const std::vector<BYTE> vTable = Pattern(50, 0x30);
    ASSERT_EQ(IDWriteData(pFile, 0x6029, 50, vTable.data(), nullptr), S_OK);
    EXPECT_EQ(pFile->dwFree, 432u);
    const std::vector<BYTE> vExpected =
        ImageBuilder(80).Detection().Info(512).Block(0x6029, vTable).End().vMem;
    EXPECT_EQ(std::vector<BYTE>(vDisk.begin(), vDisk.begin() + 80), vExpected);
    EXPECT_EQ(LeWord(&vDisk[20]), 0x6029); // the block's header at offset 18
    EXPECT_EQ(LeWord(&vDisk[76]), 0xFFFF); // the end marker at offset 74
    EXPECT_EQ(vDisk[80], 0xA5);

    Reopen();
    EXPECT_EQ(pFile->dwFree, 426u);
    std::vector<BYTE> vBack(50);
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6029, vBack.data(), 50, nullptr), S_OK);
    EXPECT_EQ(vBack, vTable);
}

// IDWriteData accepts only IDs with bit 14 (0x4000) set. 0x2002 and 1 lack it and are refused with
// the image and free count unchanged; IDWriteProtectedData takes the same 0x2002.
TEST_F(FormattedDiskTest, ProtectedIdsNeedTheProtectedWrite)
{
    const BYTE abyData[4] = {1, 2, 3, 4};
    EXPECT_EQ(IDWriteData(pFile, 0x2002, 4, abyData, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(IDWriteData(pFile, 1, 4, abyData, nullptr), E_ACCESSDENIED);
    EXPECT_TRUE(std::equal(kExample.begin(), kExample.end(), vDisk.begin()));
    EXPECT_EQ(pFile->dwFree, 488u);
    EXPECT_EQ(IDWriteProtectedData(pFile, 0x2002, 4, abyData, nullptr), S_OK);
    BYTE abyBack[4] = {};
    EXPECT_EQ(IDReadDataBounded(pFile, 0x2002, abyBack, 4, nullptr), S_OK);
    EXPECT_EQ(std::memcmp(abyBack, abyData, 4), 0);
}

// A second write to an existing ID replaces its data where it lies. The length must match exactly,
// since the walk finds the next block by it: 0x6010 occupies 18 to 33 and 0x6011 starts at 34, so
// a longer block would run into its neighbour and a shorter one would move the place where the
// next header is expected.
TEST_F(FormattedDiskTest, RewriteInPlaceKeepsTheLength)
{
    const std::vector<BYTE> vFirst = Pattern(10, 1), vSecond = Pattern(10, 99);
    const std::vector<BYTE> vAfter = Pattern(3, 50);
    ASSERT_EQ(IDWriteData(pFile, 0x6010, 10, vFirst.data(), nullptr), S_OK);
    ASSERT_EQ(IDWriteData(pFile, 0x6011, 3, vAfter.data(), nullptr), S_OK);
    const DWORD dwFree = pFile->dwFree;
    const std::vector<BYTE> vBefore = vDisk;

    ASSERT_EQ(IDWriteData(pFile, 0x6010, 10, vSecond.data(), nullptr), S_OK);
    EXPECT_EQ(pFile->dwFree, dwFree);
    // Only the block's CRC (18, 19) and data (24..33) changed.
    for (std::size_t i = 0; i < vDisk.size(); ++i)
        if (vDisk[i] != vBefore[i]) {
            EXPECT_TRUE(i == 18 || i == 19 || (i >= 24 && i < 34)) << "byte " << i;
        }
    const std::vector<BYTE> vExpected =
        ImageBuilder(34).Detection().Info(512).Block(0x6010, vSecond).vMem;
    EXPECT_EQ(std::vector<BYTE>(vDisk.begin(), vDisk.begin() + 34), vExpected);

    // Another length: refused, image unchanged.
    const std::vector<BYTE> vNow = vDisk;
    EXPECT_EQ(IDWriteData(pFile, 0x6010, 11, Pattern(11, 7).data(), nullptr), E_FAIL);
    EXPECT_EQ(IDWriteData(pFile, 0x6010, 9, Pattern(9, 7).data(), nullptr), E_FAIL);
    EXPECT_EQ(vDisk, vNow);

    std::vector<BYTE> vBack(10);
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6010, vBack.data(), 10, nullptr), S_OK);
    EXPECT_EQ(vBack, vSecond);
    std::vector<BYTE> vBackAfter(3);
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6011, vBackAfter.data(), 3, nullptr), S_OK);
    EXPECT_EQ(vBackAfter, vAfter);
}

// An append of exactly dwFree bytes (header included) fits, one byte more
// does not; both right after formatting and after reopening.
TEST_F(FormattedDiskTest, AppendOfExactlyTheFreeBytes)
{
    for (bool bReopened : {false, true}) {
        SCOPED_TRACE(bReopened ? "reopened" : "just formatted");
        const EEPINFO tInfo = {512, 0, 0};
        // Formatting again drops the large block of the first round, because the end marker goes
        // back to offset 18.
        ASSERT_EQ(IDSetDeviceDefault(pFile, &tInfo), S_OK);
        if (bReopened)
            Reopen();
        const DWORD dwFree = pFile->dwFree;
        // Six bytes of the free count go to the header. Just formatted, 488 free allows 482 data
        // bytes; reopened, 482 free allows 476.
        const WORD wFits = static_cast<WORD>(dwFree - 6);
        const std::vector<BYTE> vData = Pattern(wFits + 1u, 3);
        const std::vector<BYTE> vBefore = vDisk;
        EXPECT_EQ(IDWriteData(pFile, 0x6100, wFits + 1, vData.data(), nullptr), E_FAIL);
        EXPECT_EQ(vDisk, vBefore);
        ASSERT_EQ(IDWriteData(pFile, 0x6100, wFits, vData.data(), nullptr), S_OK);
        // Just formatted, the marker starts at 18 + 6 + 482 = 506 and ends exactly at 512.
        // Reopened, it starts at 500 and six bytes stay unused behind it.
        EXPECT_EQ(pFile->dwFree, 0u);
        // The end marker still lies inside the image.
        const std::size_t nEnd = 18 + 6 + wFits;
        ASSERT_LE(nEnd + 6, vDisk.size());
        EXPECT_EQ(LeWord(&vDisk[nEnd + 2]), 0xFFFF);
        // Even a block without data needs its six-byte header, so nothing can be appended once the
        // free count is 0.
        EXPECT_EQ(IDWriteData(pFile, 0x6101, 0, vData.data(), nullptr), E_FAIL);
        Reopen();
        std::vector<BYTE> vBack(wFits);
        EXPECT_EQ(IDReadDataBounded(pFile, 0x6100, vBack.data(), wFits, nullptr), S_OK);
        EXPECT_TRUE(std::equal(vBack.begin(), vBack.end(), vData.begin()));
    }
}

// Error codes differ between the calls: a null buffer gives E_POINTER in the ID functions and the
// raw read, but E_FAIL in the raw write. 0 and 0xFFFF are not usable as IDs, the latter being the
// end marker's number.
TEST_F(FormattedDiskTest, WriteArgumentsAndNonIds)
{
    const BYTE abyData[2] = {1, 2};
    WORD wLength = 7;
    EXPECT_EQ(IDWriteData(pFile, 0x6100, 2, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(IDWriteProtectedData(nullptr, 0x6100, 2, abyData, nullptr), E_POINTER);
    EXPECT_EQ(IDGetLength(pFile, 0x6100, nullptr), E_POINTER);
    EXPECT_EQ(IDSetDeviceDefault(pFile, nullptr), E_POINTER);
    EXPECT_EQ(IDSetDeviceDefault(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(IDFlushIO(nullptr), E_POINTER);
    EXPECT_EQ(IDReadFromAddress(pFile, 0, 2, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(IDWriteToAddress(pFile, 0, 2, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(IDWriteToAddress(nullptr, 0, 2, abyData, nullptr), E_FAIL);
    for (WORD wId : {WORD{0}, WORD{0xFFFF}}) {
        EXPECT_EQ(IDWriteProtectedData(pFile, wId, 2, abyData, nullptr), E_INVALIDARG);
        EXPECT_EQ(IDGetLength(pFile, wId, &wLength), E_INVALIDARG);
    }
    // The normal write tests bit 14 before it looks at the ID number.
    EXPECT_EQ(IDWriteData(pFile, 0, 2, abyData, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(IDWriteData(pFile, 0xFFFF, 2, abyData, nullptr), E_INVALIDARG);
    EXPECT_TRUE(std::equal(kExample.begin(), kExample.end(), vDisk.begin()));
    EXPECT_EQ(IDFlushIO(pFile), S_OK);
}

// When the ID is absent, the length is set to 0 as well as E_PENDING being returned, so the 7 put
// in beforehand must be gone.
TEST_F(FormattedDiskTest, GetLength)
{
    WORD wLength = 7;
    EXPECT_EQ(IDGetLength(pFile, 0x6029, &wLength), E_PENDING);
    EXPECT_EQ(wLength, 0);
    EXPECT_EQ(IDGetLength(pFile, 1, &wLength), S_OK);
    EXPECT_EQ(wLength, 6);
    ASSERT_EQ(IDWriteData(pFile, 0x6029, 50, Pattern(50, 0).data(), nullptr), S_OK);
    EXPECT_EQ(IDGetLength(pFile, 0x6029, &wLength), S_OK);
    EXPECT_EQ(wLength, 50);
}

// On a handle that is not valid the calls fail before touching the output, so wLength keeps its 7,
// unlike the lookup of an absent ID on a valid handle, which sets it to 0. Formatting the same
// handle is enough to make it usable; it need not be reopened.
TEST_F(IdMgrTest, InvalidHandleRefusesReadsAndWritesUntilFormatted)
{
    std::vector<BYTE> vDisk(512, 0);
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_FALSE);
    const BYTE abyData[2] = {1, 2};
    WORD wLength = 7;
    EXPECT_EQ(IDWriteData(pFile, 0x6100, 2, abyData, nullptr), E_FAIL);
    EXPECT_EQ(IDWriteProtectedData(pFile, 0x2000, 2, abyData, nullptr), E_FAIL);
    EXPECT_EQ(IDGetLength(pFile, 1, &wLength), E_FAIL);
    EXPECT_EQ(wLength, 7);
    // Not valid comes first, before the bit-14 rule and the ID number.
    EXPECT_EQ(IDWriteData(pFile, 0x2000, 2, abyData, nullptr), E_FAIL);
    for (WORD wId : {WORD{0}, WORD{0xFFFF}}) {
        EXPECT_EQ(IDWriteProtectedData(pFile, wId, 2, abyData, nullptr), E_FAIL);
        EXPECT_EQ(IDGetLength(pFile, wId, &wLength), E_FAIL);
    }
    EXPECT_EQ(wLength, 7);
    EXPECT_EQ(vDisk, std::vector<BYTE>(512, 0));

    const EEPINFO tInfo = {512, 0x12, 0x34};
    ASSERT_EQ(IDSetDeviceDefault(pFile, &tInfo), S_OK);
    std::array<BYTE, 6> abyInfo{};
    EXPECT_EQ(IDReadDataBounded(pFile, 1, abyInfo.data(), 6, nullptr), S_OK);
    // The stored form is the size as a little-endian 32-bit value, 512 giving 00 02 00 00, then
    // the two extra bytes.
    EXPECT_EQ(abyInfo, (std::array<BYTE, 6>{0x00, 0x02, 0x00, 0x00, 0x12, 0x34}));
}

// The order of the descriptors sets the order in the stored form, and the second argument of
// DPField is the offset in the native structure. The 0xEE bytes are padding that no descriptor
// covers, so they must not reach the disk.
TEST_F(FormattedDiskTest, WriteWithPackContextStoresThePackedForm)
{
    // Native: a byte at 0, a 32-bit value at 4; stored: the value, then the byte.
    static const DATAPACKDESCRIPTION s_desc[] = {DPField(DP_DWORD, 4), DPField(DP_BYTE, 0),
                                                 DPEnd()};
    const std::array<BYTE, 8> abyNative = {0x9A, 0xEE, 0xEE, 0xEE, 0x78, 0x56, 0x34, 0x12};
    std::array<BYTE, 5> abyPacked{};
    IDPACKCONTEXT tCtx = {abyPacked.data(), s_desc};
    // The length argument is not used with a pack context.
    ASSERT_EQ(IDWriteData(pFile, 0x6100, 999, abyNative.data(), &tCtx), S_OK);
    WORD wLength = 0;
    EXPECT_EQ(IDGetLength(pFile, 0x6100, &wLength), S_OK);
    EXPECT_EQ(wLength, 5);
    EXPECT_EQ(std::vector<BYTE>(vDisk.begin() + 24, vDisk.begin() + 29),
              (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12, 0x9A}));
    std::array<BYTE, 8> abyBack{};
    std::array<BYTE, 5> abyScratch{};
    IDPACKCONTEXT tReadCtx = {abyScratch.data(), s_desc};
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6100, abyBack.data(), 5, &tReadCtx), S_OK);
    // Bytes 1 to 3 keep the zeros abyBack started with, as unpacking writes only the described
    // fields.
    EXPECT_EQ(abyBack, (std::array<BYTE, 8>{0x9A, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}));
}

TEST_F(FormattedDiskTest, RawAccessByAddress)
{
    static const DATAPACKDESCRIPTION s_desc[] = {DPField(DP_DWORD, 4), DPField(DP_BYTE, 0),
                                                 DPEnd()};
    const std::array<BYTE, 8> abyNative = {0x9A, 0xEE, 0xEE, 0xEE, 0x78, 0x56, 0x34, 0x12};
    std::array<BYTE, 5> abyPacked{};
    IDPACKCONTEXT tCtx = {abyPacked.data(), s_desc};
    // Here too the length argument, 1, gives way to the packed length: five bytes land at 100 to
    // 104 and the 0xA5 at 105 survives.
    EXPECT_EQ(IDWriteToAddress(pFile, 100, 1, abyNative.data(), &tCtx), S_OK);
    EXPECT_EQ(std::vector<BYTE>(vDisk.begin() + 100, vDisk.begin() + 106),
              (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12, 0x9A, 0xA5}));
    EXPECT_EQ(IDWriteToAddress(pFile, 200, 3, abyNative.data(), nullptr), S_OK);
    EXPECT_EQ(std::vector<BYTE>(vDisk.begin() + 199, vDisk.begin() + 204),
              (std::vector<BYTE>{0xA5, 0x9A, 0xEE, 0xEE, 0xA5}));

    std::array<BYTE, 8> abyBack{};
    EXPECT_EQ(IDReadFromAddress(pFile, 100, 5, abyBack.data(), &tCtx), S_OK);
    EXPECT_EQ(abyBack, (std::array<BYTE, 8>{0x9A, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}));
    std::array<BYTE, 3> abyRaw{};
    EXPECT_EQ(IDReadFromAddress(pFile, 5, 3, abyRaw.data(), nullptr), S_OK);
    // These are the last detection byte and the CRC of the info block. The read leaves the device
    // at offset 8, which the next check depends on, so no other access may be put between the two.
    EXPECT_EQ(abyRaw, (std::array<BYTE, 3>{0x38, 0x0D, 0xAB}));
    // An address the disk cannot seek to: the raw read does not examine the
    // move and reads on where the last read stopped (8); the raw write
    // reports the failed move and writes nothing.
    EXPECT_EQ(IDReadFromAddress(pFile, 0x80000000u, 3, abyRaw.data(), nullptr), S_OK);
    EXPECT_EQ(abyRaw, (std::array<BYTE, 3>{0x01, 0x00, 0x06}));
    const std::vector<BYTE> vBeforeWrite = vDisk;
    EXPECT_EQ(IDWriteToAddress(pFile, 0x80000000u, 3, abyNative.data(), nullptr), E_INVALIDARG);
    EXPECT_EQ(vDisk, vBeforeWrite);
    // Both accesses start inside the disk and run one byte past its end at 512, and reading and
    // writing report this with different codes.
    EXPECT_EQ(IDReadFromAddress(pFile, 510, 3, abyRaw.data(), nullptr), STG_E_READFAULT);
    EXPECT_EQ(IDWriteToAddress(pFile, 511, 2, abyNative.data(), nullptr), STG_E_MEDIUMFULL);

    // Raw writes over a block do not mend its CRC.
    EXPECT_EQ(IDWriteToAddress(pFile, 12, 1, abyNative.data(), nullptr), S_OK);
    std::array<BYTE, 6> abyInfo{};
    EXPECT_EQ(IDReadData(pFile, 1, abyInfo.data(), nullptr), STG_E_CRCERROR);
}

// Without a write function the device still opens and reads as valid. 0x6100 exists and 0x6101
// does not, so the two ID writes cover both the rewrite and the append; formatting and raw writes
// are refused as well, while a flush succeeds.
TEST_F(IdMgrTest, ReadOnlyDeviceRefusesEveryWrite)
{
    FaultDev tDev(512);
    tDev.vMem = ImageBuilder(512).Detection().Info(512).Block(0x6100, {1, 2}).End().vMem;
    tDev.tFops.pfnWrite = nullptr;
    ASSERT_EQ(tDev.Register("RO_FILE"), S_OK);
    const std::vector<BYTE> vBefore = tDev.vMem;
    PIDFILE pFile = nullptr;
    ASSERT_EQ(IDCreate("RO_FILE", &pFile, 0), S_OK);
    const BYTE abyData[2] = {5, 6};
    EXPECT_EQ(IDWriteData(pFile, 0x6100, 2, abyData, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(IDWriteData(pFile, 0x6101, 2, abyData, nullptr), E_ACCESSDENIED);
    const EEPINFO tInfo = {512, 0, 0};
    EXPECT_EQ(IDSetDeviceDefault(pFile, &tInfo), E_ACCESSDENIED);
    EXPECT_EQ(IDWriteToAddress(pFile, 0, 2, abyData, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(IDFlushIO(pFile), S_OK);
    EXPECT_EQ(tDev.vMem, vBefore);
    EXPECT_EQ(IDClose(pFile), S_OK);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

// A write that fails after its header leaves a block whose CRC fails; the
// rest of the image still reads.
TEST_F(IdMgrTest, TornRewriteShowsAsCrcError)
{
    FaultDev tDev(512);
    tDev.vMem = ImageBuilder(512)
                    .Detection()
                    .Info(512)
                    .Block(0x6100, Pattern(8, 1))
                    .Block(0x6101, {7})
                    .End()
                    .vMem;
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(IDCreate("DEV", &pFile, 0), S_OK);
    // The limit is compared with the device's running write count, so it is set relative to
    // dwWrites: one more write passes and the one after it fails.
    tDev.dwWritesBeforeFail = tDev.dwWrites + 1; // the header goes through, the data tears
    tDev.bTornWrite = true;
    EXPECT_EQ(IDWriteData(pFile, 0x6100, 8, Pattern(8, 100).data(), nullptr), E_FAIL);
    tDev.dwWritesBeforeFail = FaultDev::kNever;
    std::array<BYTE, 8> abyBack{};
    // The header already carries the CRC of the new data, but only part of that data arrived. ID
    // and length are the same as before, so the walk still steps over this block to 0x6101.
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6100, abyBack.data(), 8, nullptr), STG_E_CRCERROR);
    std::array<BYTE, 1> abyOther{};
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6101, abyOther.data(), 1, nullptr), S_OK);
    EXPECT_EQ(abyOther[0], 7);
    EXPECT_EQ(IDClose(pFile), S_OK);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

// Each write of an append failing (torn) in turn: data, new end marker,
// header. The call returns the write's failure, and the image reads exactly
// as before: the chain bytes and the free count unchanged, the new ID
// absent. The same handle then appends normally.
TEST_F(IdMgrTest, FailedAppendLeavesTheImageAsBefore)
{
    const std::vector<BYTE> vImage =
        ImageBuilder(512).Detection().Info(512).Block(0x6100, {1, 2}).End().vMem;
    // The detection bytes and info block take 18 bytes, the block of 0x6100 takes 6 + 2 = 8 and
    // the marker 6, so the chain ends at 32. Bytes behind that may differ after a failed append
    // and are not compared.
    const std::size_t nChainEnd = 18 + 8 + 6; // up to and with the end marker
    for (DWORD n = 0; n < 3; ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n << " of the append tears");
        FaultDev tDev(512);
        tDev.vMem = vImage;
        ASSERT_EQ(tDev.Register("DEV"), S_OK);
        PIDFILE pFile = nullptr;
        ASSERT_EQ(IDCreate("DEV", &pFile, 0), S_OK);
        const DWORD dwFree = pFile->dwFree;
        tDev.hrWriteFail = STG_E_MEDIUMFULL;
        tDev.bTornWrite = true;
        // Only one write may fail: when the header tears, the append still has to put the old end
        // marker back, and that write must go through.
        tDev.bFailOnce = true;
        tDev.dwWritesBeforeFail = tDev.dwWrites + n;
        const std::vector<BYTE> vData = Pattern(20, 0x40);
        EXPECT_EQ(IDWriteData(pFile, 0x6200, 20, vData.data(), nullptr), STG_E_MEDIUMFULL);
        // Nothing is written after the failure but, after a torn header,
        // the old end marker.
        EXPECT_EQ(tDev.dwWrites, n + 1 + (n == 2 ? 1u : 0u));
        tDev.Heal();
        EXPECT_TRUE(std::equal(vImage.begin(), vImage.begin() + nChainEnd, tDev.vMem.begin()));
        EXPECT_EQ(pFile->dwFree, dwFree);
        WORD wLength = 7;
        EXPECT_EQ(IDGetLength(pFile, 0x6200, &wLength), E_PENDING);

        ASSERT_EQ(IDWriteData(pFile, 0x6200, 20, vData.data(), nullptr), S_OK);
        EXPECT_EQ(IDClose(pFile), S_OK);
        ASSERT_EQ(IDCreate("DEV", &pFile, 0), S_OK);
        // Both counts were taken right after opening, so they differ by just the new block, 6 + 20
        // = 26 bytes.
        EXPECT_EQ(pFile->dwFree, dwFree - 6 - 20);
        std::vector<BYTE> vBack(20);
        EXPECT_EQ(IDReadDataBounded(pFile, 0x6200, vBack.data(), 20, nullptr), S_OK);
        EXPECT_EQ(vBack, vData);
        EXPECT_EQ(IDClose(pFile), S_OK);
        EXPECT_EQ(tDev.UnRegister(), S_OK);
    }
}

// IDGetLength moves the device back onto the header it read. When that move
// fails it says so, and a rewrite in place writes nothing rather than six
// bytes late, over the next block's header.
TEST_F(IdMgrTest, FailedMoveBackOntoTheHeader)
{
    FaultDev tDev(512);
    tDev.vMem = ImageBuilder(512)
                    .Detection()
                    .Info(512)
                    .Block(0x6100, Pattern(8, 1))
                    .Block(0x6101, {7})
                    .End()
                    .vMem;
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(IDCreate("DEV", &pFile, 0), S_OK);
    const std::vector<BYTE> vBefore = tDev.vMem;

    // The move back is the last seek of IDGetLength.
    WORD wLength = 0;
    DWORD dwSeeks = tDev.dwSeeks;
    ASSERT_EQ(IDGetLength(pFile, 0x6100, &wLength), S_OK);
    // The number of seeks is measured rather than fixed, so the fault still hits the last one if
    // the walk comes to need more or fewer.
    const DWORD dwLengthSeeks = tDev.dwSeeks - dwSeeks;
    tDev.bFailOnce = true;
    // A code of its own shows that the result comes from the failed seek and not from the walk.
    tDev.hrSeekFail = E_ABORT;
    tDev.dwSeeksBeforeFail = tDev.dwSeeks + dwLengthSeeks - 1;
    EXPECT_EQ(IDGetLength(pFile, 0x6100, &wLength), E_ABORT);
    // The successful call before left 8 here, so a failed move back must also clear the length.
    EXPECT_EQ(wLength, 0);

    // In a rewrite, the walk of the write comes first (one seek fewer).
    tDev.dwSeeksBeforeFail = tDev.dwSeeks + (dwLengthSeeks - 1) + dwLengthSeeks - 1;
    EXPECT_TRUE(FAILED(IDWriteData(pFile, 0x6100, 8, Pattern(8, 50).data(), nullptr)));
    // Without this check the test could pass for another reason, the write having failed before it
    // reached the chosen seek.
    EXPECT_GT(tDev.dwSeeks, tDev.dwSeeksBeforeFail) << "the fault never came";
    EXPECT_EQ(tDev.vMem, vBefore);
    BYTE byOther = 0;
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6101, &byOther, 1, nullptr), S_OK);
    EXPECT_EQ(byOther, 7);
    EXPECT_EQ(IDClose(pFile), S_OK);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

} // namespace
