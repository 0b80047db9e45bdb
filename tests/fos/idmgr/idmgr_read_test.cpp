// Opening images, the walk and its bounds, and reading IDs.
#include "idmgr_fixture.h"

#include <array>
#include <cstring>

#include "fos/allocfault.h"
#include "fos/faultdev.h"

namespace {

// A known-good image on a 512-byte disk:
//   0 detection, 6 ID 1 {512}, 18 ID 0x6029 (5 bytes), 29 ID 0x600C (3 bytes),
//   38 end marker, 44.. free (zeros).
std::vector<BYTE> GoodImage()
{
    // Offsets used elsewhere in these tests rest on this order and these lengths: each block takes
    // 6 header bytes (CRC, ID, length, low byte first) plus its data. ID 0x6029 thus starts at 18,
    // its length word is at 22 and its data runs from 24 to 28. Inserting or resizing a block
    // shifts the byte flip offsets and the expected free space of 462.
    return ImageBuilder(512)
        .Detection()
        .Info(512)
        .Block(0x6029, {0x11, 0x22, 0x33, 0x44, 0x55})
        .Block(0x600C, {0xA1, 0xA2, 0xA3})
        .End()
        .vMem;
}

TEST_F(IdMgrTest, ExampleImageOpensWithItsBounds)
{
    // The first 24 bytes: detection with 0x38 at offset 5, then ID 1 with CRC word 0xAB0D, ID 1,
    // length 6 and size 0x200, then an end marker with ID 0xFFFF. The literal bytes check the
    // builder against something that does not come from its own CRC code.
    const std::vector<BYTE> vExpected = {0x00, 0x00, 0x00, 0x00, 0x00, 0x38, 0x0D, 0xAB,
                                         0x01, 0x00, 0x06, 0x00, 0x00, 0x02, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    std::vector<BYTE> vDisk = ImageBuilder(512).Detection().Info(512).End().vMem;
    // Only the 24 literal bytes are compared; the 488 zeros behind them are not. ASSERT stops
    // here, because the expectations below mean nothing if the image itself is built wrongly.
    ASSERT_TRUE(std::equal(vExpected.begin(), vExpected.end(), vDisk.begin()))
        << "the test's own image builder disagrees with the documented example";
    LoadDisk("RW_FILE", vDisk);

    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);
    // The step bound fits the image size divided by 7: 512 / 7 gives 73. The free space is the 512
    // bytes less the 24 in use and less another 6, the size of one block header, so 482.
    EXPECT_EQ(pFile->wMaxIds, 73);
    EXPECT_EQ(pFile->dwFree, 482u);
    EXPECT_EQ(pFile->dwEepEnd, 512u);
    // A device that can be written gives 3 here; the one without a write operation in
    // ReadOnlyDeviceOpensForReading gives 1.
    EXPECT_EQ(pFile->byLockMode, 3);

    std::array<BYTE, 6> abyInfo{};
    EXPECT_EQ(IDReadData(pFile, 1, abyInfo.data(), nullptr), S_OK);
    EXPECT_EQ(abyInfo, (std::array<BYTE, 6>{0x00, 0x02, 0x00, 0x00, 0x00, 0x00}));
    BYTE abyTable[50] = {};
    // The handle is valid but the chain holds only ID 1, so the walk reaches the end marker. An
    // absent ID is E_PENDING, distinct from the E_FAIL of an invalid image.
    EXPECT_EQ(IDReadData(pFile, 0x6029, abyTable, nullptr), E_PENDING);
}

// One byte of the good image changed: what opening gives, and what reading
// the two data IDs gives afterwards.
struct FlipCase
{
    const char* pszWhat;
    // Offset into GoodImage, and so tied to its layout.
    std::size_t nOffset;
    // XORed into the byte, so 0x00 leaves the image as it was. At offset 22, for example, 0x05 ^
    // 0x40 = 0x45 turns a length of 5 into 69.
    BYTE byMask;
    // S_FALSE still comes with a handle, but one on which both reads then give E_FAIL.
    HRESULT hrCreate;
    HRESULT hrRead6029;
    HRESULT hrRead600C;
};

// Deriving from IdMgrTest as well gives each parameter a fresh SetUp and TearDown, so the heap
// count is checked after each flipped image.
class IdMgrByteFlipTest : public IdMgrTest, public ::testing::WithParamInterface<FlipCase>
{
};

TEST_P(IdMgrByteFlipTest, GivesItsResult)
{
    const FlipCase& c = GetParam();
    std::vector<BYTE> vDisk = GoodImage();
    vDisk[c.nOffset] ^= c.byMask;
    LoadDisk("RW_FILE", vDisk);

    PIDFILE pFile = nullptr;
    // Opening checks the CRC of ID 1 but not those of the later blocks: a damaged CRC or data byte
    // of 0x6029 still opens and shows only when that ID is read. Damage that hides the end marker
    // does refuse the whole image.
    ASSERT_EQ(Open("RW_FILE", &pFile), c.hrCreate);
    ASSERT_NE(pFile, nullptr);
    BYTE abyRecord[8];
    // The fill value differs from the first data byte of 0x6029 (0x11), so an unwanted write by a
    // failed read is visible.
    std::memset(abyRecord, 0xEE, sizeof abyRecord);
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6029, abyRecord, sizeof abyRecord, nullptr), c.hrRead6029);
    // This check has to come before the second read, which uses the same buffer and would
    // overwrite the evidence.
    if (c.hrRead6029 == S_OK) {
        EXPECT_EQ(abyRecord[4], 0x55);
    } else
        EXPECT_EQ(abyRecord[0], 0xEE) << "a failed bounded read wrote into the record";
    EXPECT_EQ(IDReadDataBounded(pFile, 0x600C, abyRecord, sizeof abyRecord, nullptr), c.hrRead600C);
}

// The cases go through the image from front to back. Up to offset 17 a flip hits the detection
// header or ID 1 and, apart from the unexamined byte 0, refuses the image. From 18 on, a flip
// costs at most the block it hits, unless the walk can no longer find the end marker, as with
// offsets 22 and 40.
INSTANTIATE_TEST_SUITE_P(
    GoodImage, IdMgrByteFlipTest,
    ::testing::Values(FlipCase{"unflipped", 0, 0x00, S_OK, S_OK, S_OK},
                      FlipCase{"detection byte 0 is not examined", 0, 0xFF, S_OK, S_OK, S_OK},
                      FlipCase{"detection mark 0x38 to 0x39", 5, 0x01, S_FALSE, E_FAIL, E_FAIL},
                      FlipCase{"CRC of ID 1", 6, 0x01, S_FALSE, E_FAIL, E_FAIL},
                      FlipCase{"ID 1 renumbered to 3", 8, 0x02, S_FALSE, E_FAIL, E_FAIL},
                      FlipCase{"length of ID 1 6 to 7", 10, 0x01, S_FALSE, E_FAIL, E_FAIL},
                      FlipCase{"image size in ID 1", 13, 0x01, S_FALSE, E_FAIL, E_FAIL},
                      FlipCase{"extra byte of ID 1", 17, 0x20, S_FALSE, E_FAIL, E_FAIL},
                      FlipCase{"CRC of 0x6029", 19, 0x80, S_OK, STG_E_CRCERROR, S_OK},
                      FlipCase{"ID 0x6029 renumbered to 0x6028", 20, 0x01, S_OK, E_PENDING, S_OK},
                      FlipCase{"length of 0x6029 5 to 69 leaves no end marker", 22, 0x40, S_FALSE,
                               E_FAIL, E_FAIL},
                      FlipCase{"data of 0x6029", 26, 0x10, S_OK, STG_E_CRCERROR, S_OK},
                      FlipCase{"ID 0x600C renumbered to 0x600D", 31, 0x01, S_OK, S_OK, E_PENDING},
                      FlipCase{"data of 0x600C", 37, 0x01, S_OK, S_OK, STG_E_CRCERROR},
                      FlipCase{"CRC of the end marker is not examined", 38, 0xFF, S_OK, S_OK, S_OK},
                      FlipCase{"end marker 0xFFFF to 0xFFFE", 40, 0x01, S_FALSE, E_FAIL, E_FAIL},
                      FlipCase{"length of the end marker is not examined", 42, 0x01, S_OK, S_OK,
                               S_OK},
                      FlipCase{"free space", 300, 0xFF, S_OK, S_OK, S_OK}),
    [](const ::testing::TestParamInfo<FlipCase>& i) {
        // The descriptions contain spaces, which are not allowed in test names, so the name is
        // built from offset and mask. Each pair of the two must therefore be unique in the list.
        return "offset" + std::to_string(i.param.nOffset) + "_mask" +
               std::to_string(i.param.byMask);
    });

// Whole images that open or are refused, with the bounds they get.
struct ImageCase
{
    const char* pszWhat;
    std::vector<BYTE> vDisk;
    HRESULT hrCreate;
    WORD wMaxIds; // checked on S_OK
    DWORD dwFree; // checked on S_OK
};

// Each empty block is a bare 6-byte header, so ID 1 becomes reachable only at step nBlocks + 1
// while staying near the start. With 36 blocks its header is at 6 + 36 * 6 = 222, still inside the
// first 255 bytes, so it is the step limit alone that refuses that image.
std::vector<BYTE> EmptyBlocksThenInfo(int nBlocks)
{
    ImageBuilder b(512);
    b.Detection();
    for (int i = 0; i < nBlocks; ++i)
        b.Block(static_cast<WORD>(0x6100 + i), {});
    return b.Info(512).End().vMem;
}

// In the sums for the free space, 500 is the 512 bytes less the 6 of the detection header and 6
// held back. Taken off after that are ID 1 (12), the other blocks with their headers, and the end
// marker (6). With a 200-byte block that is 500 - 206 - 12 - 6 = 276. Where the sum would fall
// below zero, as for the image of exactly 24 bytes, 0 is expected.
std::vector<ImageCase> ImageCases()
{
    // The step bound is a WORD, which explains two cases: 7 * 65536 / 7 = 65536 is cut to 0 and
    // refused, while 0xFFFFFFFF / 7 = 0x24924924 is cut to 0x4924 and opens. That image also shows
    // that the size in ID 1 may exceed the disk, as long as the end marker is found before the
    // walk leaves it. In the 64-byte images, 6 + 12 + 40 + 6 = 64 just fits; 6 more data bytes
    // push the end marker past the image end, though the disk goes on to 512.
    return {
        {"good image", GoodImage(), S_OK, 73, 462},
        {"ID 1 after a block, within the first 255 bytes",
         ImageBuilder(512).Detection().Block(0x6001, Pattern(200, 1)).Info(512).End().vMem, S_OK,
         73, 500 - 206 - 12 - 6},
        {"ID 1 header beyond the first 255 bytes",
         ImageBuilder(512).Detection().Block(0x6001, Pattern(250, 1)).Info(512).End().vMem, S_FALSE,
         0, 0},
        {"ID 1 at the 36th step", EmptyBlocksThenInfo(35), S_OK, 73, 500 - 35 * 6 - 12 - 6},
        {"ID 1 at the 37th step", EmptyBlocksThenInfo(36), S_FALSE, 0, 0},
        {"no ID 1", ImageBuilder(512).Detection().Block(0x6001, {1}).End().vMem, S_FALSE, 0, 0},
        {"ID 1 of 5 bytes", ImageBuilder(512).Detection().Block(1, {0, 2, 0, 0, 0}).End().vMem,
         S_FALSE, 0, 0},
        {"ID 1 of 8 bytes uses the first 6",
         ImageBuilder(512).Detection().Block(1, {0, 2, 0, 0, 0, 0, 9, 9}).End().vMem, S_OK, 73,
         500 - 14 - 6},
        {"image size 0", ImageBuilder(512).Detection().Info(0).End().vMem, S_FALSE, 0, 0},
        {"image size 11", ImageBuilder(512).Detection().Info(11).End().vMem, S_FALSE, 0, 0},
        {"image size 12 has no room for its chain",
         ImageBuilder(512).Detection().Info(12).End().vMem, S_FALSE, 0, 0},
        {"image size with a step bound of 0",
         ImageBuilder(512).Detection().Info(7 * 65536).End().vMem, S_FALSE, 0, 0},
        {"image size 0xFFFFFFFF", ImageBuilder(512).Detection().Info(0xFFFFFFFFu).End().vMem, S_OK,
         0x4924, 0xFFFFFFFFu - 12 - 18},
        {"image of exactly 24 bytes leaves nothing free",
         ImageBuilder(512).Detection().Info(24).End().vMem, S_OK, 3, 0},
        {"end marker in the last 6 bytes of a 64-byte image",
         ImageBuilder(512).Detection().Info(64).Block(0x6001, Pattern(34, 3)).End().vMem, S_OK, 9,
         0},
        {"last block runs to the image end, end marker beyond it",
         ImageBuilder(512).Detection().Info(64).Block(0x6001, Pattern(40, 3)).End().vMem, S_FALSE,
         0, 0},
        {"block of 0xFFFF bytes runs past the image",
         ImageBuilder(512).Detection().Info(512).Word(0).Word(0x6001).Word(0xFFFF).vMem, S_FALSE, 0,
         0},
        {"no end marker, zeros behind the last block",
         ImageBuilder(512).Detection().Info(512).Block(0x6001, {1, 2}).vMem, S_FALSE, 0, 0},
        {"free space of 0xFF reads as an end marker whose length leaves nothing free",
         ImageBuilder(512, 0xFF).Detection().Info(512).Block(0x6001, {1, 2}).vMem, S_OK, 73, 0},
    };
}

class IdMgrImageTest : public IdMgrTest, public ::testing::WithParamInterface<ImageCase>
{
};

TEST_P(IdMgrImageTest, OpensAsExpected)
{
    // A copy, because GetParam returns a const reference and LoadDisk needs memory it may hand to
    // the driver as writable.
    ImageCase c = GetParam();
    SCOPED_TRACE(c.pszWhat);
    LoadDisk("RW_FILE", c.vDisk);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), c.hrCreate);
    ASSERT_NE(pFile, nullptr);
    if (c.hrCreate == S_OK) {
        EXPECT_EQ(pFile->wMaxIds, c.wMaxIds);
        EXPECT_EQ(pFile->dwFree, c.dwFree);
        EXPECT_TRUE(pFile->bValid);
    } else {
        EXPECT_FALSE(pFile->bValid);
        BYTE abyInfo[6];
        // ID 1 may be present and intact on the disk, but an invalid handle refuses the read all
        // the same.
        EXPECT_EQ(IDReadData(pFile, 1, abyInfo, nullptr), E_FAIL);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, IdMgrImageTest, ::testing::ValuesIn(ImageCases()),
                         [](const ::testing::TestParamInfo<ImageCase>& i) {
                             // Named by position in the list, so a case inserted in the middle
                             // renames those behind it.
                             return "case" + std::to_string(i.index);
                         });

TEST_F(IdMgrTest, ImageAtAStartAddressIsIndependentOfTheOneAtZero)
{
    ImageBuilder b(1024);
    b.Detection().Info(512).Block(0x6029, {1, 2, 3}).End();
    // Offsets within an image count from its start address: the second image carries the same size
    // of 512 as the first, and its end comes out as 512 + 512 = 1024.
    b.At(512).Detection().Info(512).Block(0x6029, {7, 8, 9, 10}).End();
    LoadDisk("at45flash", b.vMem);
    PIDFILE pLow = nullptr, pHigh = nullptr;
    ASSERT_EQ(Open("at45flash", &pLow, 0), S_OK);
    ASSERT_EQ(Open("at45flash", &pHigh, 512), S_OK);
    // Name and start address together select a handle; the same device at another address gets its
    // own entry in the list, hence the count of 2 below.
    EXPECT_NE(pLow, pHigh);
    EXPECT_EQ(pHigh->dwEepEnd, 1024u);
    BYTE abyLow[3] = {}, abyHigh[4] = {};
    EXPECT_EQ(IDReadData(pLow, 0x6029, abyLow, nullptr), S_OK);
    EXPECT_EQ(IDReadData(pHigh, 0x6029, abyHigh, nullptr), S_OK);
    EXPECT_EQ(abyLow[2], 3);
    EXPECT_EQ(abyHigh[3], 10);
    EXPECT_EQ(sgl_llist_count(g_pidmgrFileList), 2u);
}

TEST_F(IdMgrTest, SecondOpenSharesTheHandleUntilTheLastClose)
{
    std::vector<BYTE> vDisk = GoodImage();
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFirst = nullptr, pSecond = nullptr;
    // IDCreate is called directly here, since handles from Open would be closed a second time in
    // TearDown.
    ASSERT_EQ(IDCreate("RW_FILE", &pFirst, 0), S_OK);
    // The image is not looked at again: damage it behind the handle's back.
    vDisk[5] = 0x39;
    // A fresh open of this image would give S_FALSE, as the flip of the detection mark shows. S_OK
    // therefore proves that the existing handle was returned without another look at the disk.
    ASSERT_EQ(IDCreate("RW_FILE", &pSecond, 0), S_OK);
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_EQ(pFirst->byRefCount, 2);

    // The first close only lowers the count from 2 to 1; the handle must stay usable for the other
    // holder.
    EXPECT_EQ(IDClose(pFirst), S_OK);
    BYTE abyRecord[5] = {};
    EXPECT_EQ(IDReadData(pSecond, 0x6029, abyRecord, nullptr), S_OK);
    EXPECT_EQ(IDClose(pSecond), S_OK);
    EXPECT_EQ(sgl_llist_count(g_pidmgrFileList), 0u);
    // With its device file closed the disk can be unloaded.
    EXPECT_EQ(RAMDSK_UnLoadDriver("RW_FILE"), S_OK);
    // TearDown unloads each disk named in vDisks and expects S_OK, so the one already unloaded has
    // to be taken out.
    vDisks.clear();
}

TEST_F(IdMgrTest, SecondOpenOfAnInvalidImageGivesSFalseAgain)
{
    std::vector<BYTE> vDisk(512, 0);
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFirst = nullptr, pSecond = nullptr;
    // All zeros lacks the mark 0x38 at offset 5. The handle is kept in the list even so, and the
    // second open has to repeat S_FALSE and not report plain success for a shared handle.
    EXPECT_EQ(Open("RW_FILE", &pFirst), S_FALSE);
    // Open records the same handle twice, which gives TearDown the two closes that its reference
    // count needs.
    EXPECT_EQ(Open("RW_FILE", &pSecond), S_FALSE);
    EXPECT_EQ(pFirst, pSecond);
}

TEST_F(IdMgrTest, OpenRefusals)
{
    // Starts as a non-null value so that the check below proves that a failed open clears the
    // caller's pointer.
    PIDFILE pFile = reinterpret_cast<PIDFILE>(this);
    EXPECT_EQ(IDCreate("NOT_THERE", &pFile, 0), E_INVALIDARG);
    EXPECT_EQ(pFile, nullptr);
    // No disk is loaded in this test, so E_POINTER here and in the next call shows that the
    // pointers are tested before the device is looked up.
    EXPECT_EQ(IDCreate(nullptr, &pFile, 0), E_POINTER);
    EXPECT_EQ(IDCreate("RW_FILE", nullptr, 0), E_POINTER);
    const std::string sLong(256, 'n');
    EXPECT_EQ(IDCreate(sLong.c_str(), &pFile, 0), E_INVALIDARG);
    EXPECT_EQ(IDClose(nullptr), E_POINTER);
    BYTE by = 0;
    EXPECT_EQ(IDReadData(nullptr, 1, &by, nullptr), E_POINTER);
    EXPECT_EQ(IDReadDataBounded(nullptr, 1, &by, 1, nullptr), E_POINTER);
}

TEST_F(IdMgrTest, ReadArgumentsAndNonIds)
{
    std::vector<BYTE> vDisk = GoodImage();
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);
    BYTE abyRecord[8] = {};
    EXPECT_EQ(IDReadData(pFile, 0x6029, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6029, nullptr, 8, nullptr), E_POINTER);
    // 0xFFFF marks the end of the chain and 0 is no ID either. Both are refused as arguments, in
    // contrast to the E_PENDING for a valid ID that is absent.
    for (WORD wId : {WORD{0}, WORD{0xFFFF}}) {
        EXPECT_EQ(IDReadData(pFile, wId, abyRecord, nullptr), E_INVALIDARG);
        EXPECT_EQ(IDReadDataBounded(pFile, wId, abyRecord, 8, nullptr), E_INVALIDARG);
    }
    // The walk primitives test their pointers too.
    IDBLOCK tHeader = {0, 0, 0};
    EXPECT_EQ(IDMGR_GoToNextID(nullptr, &tHeader), E_POINTER);
    EXPECT_EQ(IDMGR_GoToNextID(pFile, nullptr), E_POINTER);
    EXPECT_EQ(IDMGR_FindID(nullptr, 0x6029), E_POINTER);
    EXPECT_EQ(IDMGR_GetData(nullptr, 0x6029, abyRecord), E_POINTER);
    EXPECT_EQ(IDMGR_GetData(pFile, 0x6029, nullptr), E_POINTER);
    EXPECT_EQ(IDMGR_GetData(pFile, 0x6029, abyRecord), S_OK);
    EXPECT_EQ(abyRecord[4], 0x55);
}

TEST_F(IdMgrTest, UnboundedReadWritesExactlyTheStoredLength)
{
    std::vector<BYTE> vDisk = GoodImage();
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);
    std::array<BYTE, 8> abyRecord;
    // The block holds 3 bytes, so the five behind them must keep the fill value.
    abyRecord.fill(0xEE);
    EXPECT_EQ(IDReadData(pFile, 0x600C, abyRecord.data(), nullptr), S_OK);
    EXPECT_EQ(abyRecord, (std::array<BYTE, 8>{0xA1, 0xA2, 0xA3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(IdMgrTest, ReadWithPackContextExpandsTheStoredBytes)
{
    // Stored: a 32-bit value then a byte; native: the byte at 0, the value at 4.
    static const DATAPACKDESCRIPTION s_desc[] = {DPField(DP_DWORD, 4), DPField(DP_BYTE, 0),
                                                 DPEnd()};
    std::vector<BYTE> vDisk = ImageBuilder(512)
                                  .Detection()
                                  .Info(512)
                                  .Block(0x6100, {0x78, 0x56, 0x34, 0x12, 0x9A})
                                  .End()
                                  .vMem;
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);

    std::array<BYTE, 5> abyPacked{};
    std::array<BYTE, 8> abyNative;
    abyNative.fill(0xEE);
    // The scratch buffer receives the packed bytes first and the native record is expanded from
    // it, so it must hold the stored length of 5 bytes.
    IDPACKCONTEXT tCtx = {abyPacked.data(), s_desc};
    ASSERT_EQ(IDReadData(pFile, 0x6100, abyNative.data(), &tCtx), S_OK);
    EXPECT_EQ(abyPacked, (std::array<BYTE, 5>{0x78, 0x56, 0x34, 0x12, 0x9A}));
    EXPECT_EQ(abyNative, (std::array<BYTE, 8>{0x9A, 0xEE, 0xEE, 0xEE, 0x78, 0x56, 0x34, 0x12}));

    // The bounded read does the same, and refuses a scratch buffer too short.
    abyPacked.fill(0);
    abyNative.fill(0xEE);
    // With a pack context the size argument is measured against the 5 packed bytes, not against
    // the 8 bytes of the native record.
    ASSERT_EQ(IDReadDataBounded(pFile, 0x6100, abyNative.data(), 5, &tCtx), S_OK);
    EXPECT_EQ(abyNative, (std::array<BYTE, 8>{0x9A, 0xEE, 0xEE, 0xEE, 0x78, 0x56, 0x34, 0x12}));
    abyPacked.fill(0);
    abyNative.fill(0xEE);
    // A size of 4 is below the stored 5. The refusal comes before either buffer is written, which
    // the next two checks rely on.
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6100, abyNative.data(), 4, &tCtx), E_FAIL);
    EXPECT_EQ(abyPacked, (std::array<BYTE, 5>{}));
    EXPECT_EQ(abyNative[0], 0xEE);

    // A pack context with only one pointer set does not count.
    IDPACKCONTEXT tHalf = {nullptr, s_desc};
    std::array<BYTE, 8> abyRaw;
    abyRaw.fill(0xEE);
    ASSERT_EQ(IDReadData(pFile, 0x6100, abyRaw.data(), &tHalf), S_OK);
    EXPECT_EQ(abyRaw, (std::array<BYTE, 8>{0x78, 0x56, 0x34, 0x12, 0x9A, 0xEE, 0xEE, 0xEE}));
}

// The bounded read against record sizes: it writes only on S_OK, and only
// the stored length.
TEST_F(IdMgrTest, BoundedReadAgainstRecordSizes)
{
    std::vector<BYTE> vDisk = ImageBuilder(512)
                                  .Detection()
                                  .Info(512)
                                  .Block(0x6011, {1, 7, 9})
                                  .Block(0x6029, Pattern(50, 0x40))
                                  .Block(0x6100, {})
                                  .End()
                                  .vMem;
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);

    struct Case
    {
        WORD wId;
        WORD wSize;
        HRESULT hr;
        // Bytes from this index on must still hold the fill value after the call.
        std::size_t nWritten;
    };
    // A size equal to the stored length is enough and one byte less fails without writing. Size 0
    // is not an error in itself: it succeeds for the empty block 0x6100 and fails for the 50 bytes
    // of 0x6029. The last case asks for an ID that the image lacks.
    const Case aCases[] = {
        {0x6011, 3, S_OK, 3},   {0x6011, 2, E_FAIL, 0},     {0x6011, 48, S_OK, 3},
        {0x6029, 50, S_OK, 50}, {0x6029, 49, E_FAIL, 0},    {0x6029, 0, E_FAIL, 0},
        {0x6100, 0, S_OK, 0},   {0x600C, 48, E_PENDING, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "ID " << c.wId << " size " << c.wSize);
        // The extra byte catches a write just past the given size, and it keeps data() non-null
        // for size 0, where a null pointer would give E_POINTER instead.
        std::vector<BYTE> vRecord(c.wSize + 1u, 0xEE);
        EXPECT_EQ(IDReadDataBounded(pFile, c.wId, vRecord.data(), c.wSize, nullptr), c.hr);
        for (std::size_t i = 0; i < vRecord.size(); ++i)
            if (i >= c.nWritten) {
                EXPECT_EQ(vRecord[i], 0xEE) << "byte " << i;
            }
        // The last stored byte, (0x40 + 49 * 7) cut to 8 bits = 0x97, shows that the read did not
        // stop short.
        if (c.nWritten == 50) {
            EXPECT_EQ(vRecord[49], Pattern(50, 0x40)[49]);
        }
    }
}

TEST_F(IdMgrTest, BoundedReadLeavesTheRecordAloneOnCrcError)
{
    std::vector<BYTE> vDisk = GoodImage();
    // Offset 24 is the first data byte of 0x6029, so 0x11 becomes 0x10 while the stored CRC stays
    // the same.
    vDisk[24] ^= 0x01;
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);
    std::array<BYTE, 5> abyRecord{};
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6029, abyRecord.data(), 5, nullptr), STG_E_CRCERROR);
    EXPECT_EQ(abyRecord, (std::array<BYTE, 5>{}));
    // The unbounded read hands out what it read, with the same result.
    EXPECT_EQ(IDReadData(pFile, 0x6029, abyRecord.data(), nullptr), STG_E_CRCERROR);
    EXPECT_EQ(abyRecord[0], 0x11 ^ 0x01);
}

TEST_F(IdMgrTest, DataRunningPastTheDiskIsAReadFault)
{
    // ID 1 says 1024 bytes, the disk has 64.
    std::vector<BYTE> vDisk = ImageBuilder(64).Detection().Info(1024).End().vMem;
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);
    // Behind the open handle, the end marker becomes a 100-byte block.
    PutLeWord(vDisk.data() + 18, 0);
    PutLeWord(vDisk.data() + 20, 0x6029);
    PutLeWord(vDisk.data() + 22, 100);
    std::vector<BYTE> vRecord(100, 0xEE);
    EXPECT_EQ(IDReadDataBounded(pFile, 0x6029, vRecord.data(), 100, nullptr), STG_E_READFAULT);
    EXPECT_EQ(vRecord, std::vector<BYTE>(100, 0xEE));
    EXPECT_EQ(IDReadData(pFile, 0x6029, vRecord.data(), nullptr), STG_E_READFAULT);
    // Opened afresh, the scan runs off the disk: not valid.
    PIDFILE pAgain = nullptr;
    // The handle must be closed first, or the next open would share it and give its old S_OK
    // without scanning.
    ASSERT_EQ(CloseEarly(pFile), S_OK);
    EXPECT_EQ(Open("RW_FILE", &pAgain), S_FALSE);
}

TEST_F(IdMgrTest, OutOfMemoryAtEveryAllocationIsReportedCleanly)
{
    std::vector<BYTE> vDisk = GoodImage();
    LoadDisk("RW_FILE", vDisk);
    // IDCreate with each of its allocations failing in turn: a failure
    // without handle, or an open handle (a failing scratch buffer makes the
    // image unreadable, a failing read-write open leaves a read-only one);
    // nothing leaks. The run in which no fault was reached must open.
    for (DWORD n = 1;; ++n) {
        ASSERT_LT(n, 500u);
        PIDFILE pFile = nullptr;
        HRESULT hr;
        DWORD dwAttempts;
        {
            // The fault lives only in this inner scope, so the checks and the close below run
            // without it. The number of attempts has to be read before the scope ends.
            AllocFault tFault(n);
            hr = IDCreate("RW_FILE", &pFile, 0);
            dwAttempts = tFault.Attempts();
        }
        if (dwAttempts < n) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(IDClose(pFile), S_OK);
            break;
        }
        // S_FALSE is not a failure for FAILED, so an image that became unreadable through the
        // fault goes on to the close below.
        if (FAILED(hr)) {
            EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << n;
            EXPECT_EQ(pFile, nullptr);
            continue;
        }
        ASSERT_NE(pFile, nullptr) << "allocation " << n;
        EXPECT_EQ(IDClose(pFile), S_OK);
    }

    // One handle serves all rounds of the read loop, so a read that ran out of memory must also
    // leave the handle usable for the next round.
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pFile), S_OK);
    for (DWORD n = 1;; ++n) {
        ASSERT_LT(n, 100u);
        std::array<BYTE, 5> abyRecord{};
        HRESULT hr;
        DWORD dwAttempts;
        {
            AllocFault tFault(n);
            hr = IDReadDataBounded(pFile, 0x6029, abyRecord.data(), 5, nullptr);
            dwAttempts = tFault.Attempts();
        }
        if (dwAttempts < n) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(abyRecord[4], 0x55);
            break;
        }
        EXPECT_TRUE(hr == E_FAIL || hr == E_OUTOFMEMORY) << std::hex << hr;
        EXPECT_EQ(abyRecord, (std::array<BYTE, 5>{}));
    }
}

TEST_F(IdMgrTest, WithoutItsListTheIdManagerRefusesToOpen)
{
    // The fixture has already started the ID manager, so it is stopped first to let IDInit run
    // again under the fault.
    IDExit();
    {
        AllocFault tFault(1, true);
        IDInit();
    }
    EXPECT_EQ(g_pidmgrFileList, nullptr);
    std::vector<BYTE> vDisk = GoodImage();
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pFile = nullptr;
    EXPECT_EQ(IDCreate("RW_FILE", &pFile, 0), E_OUTOFMEMORY);
    EXPECT_EQ(pFile, nullptr);
    // Starting it again without the fault must fully recover, and it gives TearDown a running
    // manager to stop.
    IDInit();
    EXPECT_EQ(Open("RW_FILE", &pFile), S_OK);
}

// Device read faults at every read of opening and of a read. Opening the
// good image takes 8 device reads (detection header; ID 1: a step, its
// header, its data; the scan: 4 steps), reading 0x6029 takes 4 (2 steps,
// header, data). Every fault is reported, and the record keeps its content.
TEST_F(IdMgrTest, DeviceReadFaultsAtEveryStep)
{
    for (DWORD n = 0; n < 16; ++n) {
        SCOPED_TRACE(testing::Message() << "reads before the fault: " << n);
        FaultDev tDev(512);
        tDev.vMem = GoodImage();
        ASSERT_EQ(tDev.Register("FAULTY"), S_OK);
        tDev.dwReadsBeforeFail = n;
        PIDFILE pFile = nullptr;
        // Opening uses up the first 8 reads. With n = 10 it succeeds, the two steps to 0x6029 pass
        // as reads 9 and 10, and the fault hits the read of the block header. For n from 12 to 15
        // neither call reaches the fault.
        EXPECT_EQ(IDCreate("FAULTY", &pFile, 0), n < 8 ? S_FALSE : S_OK);
        ASSERT_NE(pFile, nullptr);
        std::array<BYTE, 5> abyRecord{};
        const HRESULT hrRead = IDReadDataBounded(pFile, 0x6029, abyRecord.data(), 5, nullptr);
        EXPECT_EQ(hrRead, n < 12 ? E_FAIL : S_OK);
        EXPECT_EQ(abyRecord[4], n < 12 ? 0x00 : 0x55);
        EXPECT_EQ(IDClose(pFile), S_OK);
        EXPECT_EQ(tDev.UnRegister(), S_OK);
    }
}

// A device without a write operation opens for reading only.
TEST_F(IdMgrTest, ReadOnlyDeviceOpensForReading)
{
    FaultDev tDev(512);
    tDev.vMem = GoodImage();
    // Cleared before Register, so the device is known without a write operation from the start.
    tDev.tFops.pfnWrite = nullptr;
    ASSERT_EQ(tDev.Register("RO_FILE"), S_OK);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(IDCreate("RO_FILE", &pFile, 0), S_OK);
    EXPECT_EQ(pFile->byLockMode, 1);
    std::array<BYTE, 3> abyRecord{};
    EXPECT_EQ(IDReadDataBounded(pFile, 0x600C, abyRecord.data(), 3, nullptr), S_OK);
    EXPECT_EQ(abyRecord, (std::array<BYTE, 3>{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(IDClose(pFile), S_OK);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

} // namespace
