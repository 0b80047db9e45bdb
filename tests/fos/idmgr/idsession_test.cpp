// The storage session (lock, storage stack, RAM disk and image for one
// scope), the walk over the chain by headers, and the scratch of reads
// through a descriptor.
#include "idmgr_fixture.h"

#include "fos/allocfault.h"
#include "idmgrint.h"
#include "idsession.h"

#include <future>
#include <stdexcept>

namespace {

std::vector<BYTE> SmallImage()
{
    ImageBuilder b(64, 0xFF);
    b.Detection().Info(64).Block(0x6029, Pattern(5, 3)).Block(0x6011, {1, 2, 3}).End();
    return b.vMem;
}

// Whether another thread could take the lock at this moment.
bool LockIsFree()
{
    return std::async(std::launch::async,
                      [] {
                          std::unique_lock<std::mutex> lock(StorageStackMutex(), std::try_to_lock);
                          return lock.owns_lock();
                      })
        .get();
}

TEST(IdImageSession, MountsReadsAndTearsDownEverything)
{
    const LONG lAllocBase = g_lAllocUseCount;
    std::vector<BYTE> vMem = SmallImage();
    {
        const IdImageSession session("SESSION", vMem.data(), static_cast<DWORD>(vMem.size()));
        EXPECT_FALSE(LockIsFree());
        EXPECT_EQ(session.LoadResult(), S_OK);
        EXPECT_EQ(session.OpenResult(), S_OK);
        ASSERT_NE(session.File(), nullptr);
        BYTE abyRf[3] = {};
        EXPECT_EQ(IDReadDataBounded(session.File(), 0x6011, abyRf, 3, nullptr), S_OK);
        EXPECT_EQ(abyRf[2], 3);
    }
    EXPECT_TRUE(LockIsFree());
    EXPECT_EQ(g_lAllocUseCount, lAllocBase) << "the session left blocks of the library out";
    // Nothing of the stack is left: the ID manager is not started.
    PIDFILE pFile = nullptr;
    EXPECT_EQ(IDCreate("SESSION", &pFile, 0), E_OUTOFMEMORY);
}

TEST(IdImageSession, FailedStepsAndExceptionsStillTearDown)
{
    const LONG lAllocBase = g_lAllocUseCount;
    std::vector<BYTE> vMem = SmallImage();
    {
        // The disk cannot be loaded: no handle, the load's failure twice.
        const IdImageSession session(nullptr, vMem.data(), static_cast<DWORD>(vMem.size()));
        EXPECT_EQ(session.LoadResult(), E_POINTER);
        EXPECT_EQ(session.OpenResult(), E_POINTER);
        EXPECT_EQ(session.File(), nullptr);
    }
    {
        // Not a valid image: an open handle all the same.
        std::vector<BYTE> vErased(64, 0xFF);
        const IdImageSession session("SESSION", vErased.data(), 64);
        EXPECT_EQ(session.OpenResult(), S_FALSE);
        EXPECT_NE(session.File(), nullptr);
    }
    EXPECT_THROW(
        {
            const IdImageSession session("SESSION", vMem.data(), static_cast<DWORD>(vMem.size()));
            throw std::runtime_error("leaves the scope early");
        },
        std::runtime_error);
    EXPECT_TRUE(LockIsFree());
    EXPECT_EQ(g_lAllocUseCount, lAllocBase);
    // The same name mounts again: the disk of the session before is gone.
    const IdImageSession again("SESSION", vMem.data(), static_cast<DWORD>(vMem.size()));
    EXPECT_EQ(again.OpenResult(), S_OK);
}

class ChainWalkTest : public IdMgrTest
{
};

TEST_F(ChainWalkTest, ListsEveryHeaderUpToTheEndMarker)
{
    // The image starts at 16; the second block's CRC is wrong, which the
    // walk does not judge.
    ImageBuilder b(128, 0xFF);
    b.At(16).Detection().Info(100).Block(0x6029, Pattern(5, 3)).Block(0x600C, {7, 8}).End();
    b.vMem[16 + 18 + 11 + 6] ^= 0x01;
    LoadDisk("WALK", b.vMem);
    PIDFILE pFile = nullptr;
    ASSERT_EQ(Open("WALK", &pFile, 16), S_OK);

    struct Seen
    {
        DWORD dwAddress;
        WORD wId;
        WORD wLength;
    };
    const std::vector<Seen> expected = {
        {22, 1, 6}, {34, 0x6029, 5}, {45, 0x600C, 2}, {53, IDMGR_ID_END, 0}};
    IDCHAINWALK walk;
    HRESULT hr = IDChainFirst(pFile, &walk);
    for (const Seen& s : expected) {
        ASSERT_EQ(hr, S_OK) << s.dwAddress;
        EXPECT_EQ(walk.dwAddress, s.dwAddress);
        EXPECT_EQ(walk.tHeader.wId, s.wId);
        EXPECT_EQ(walk.tHeader.wLength, s.wLength);
        hr = IDChainNext(pFile, &walk);
    }
    // Past the end marker the walk reads erased flash.
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(walk.dwAddress, 59u);
    EXPECT_EQ(walk.tHeader.wId, 0xFFFF);
    EXPECT_EQ(walk.tHeader.wLength, 0xFFFF);
}

TEST_F(ChainWalkTest, StopsWhereNoWholeHeaderLiesOnTheDevice)
{
    // A block whose length runs past the device, and a header cut by its end.
    for (const WORD wLength : {WORD{40}, WORD{0xFFFF}, WORD{21}}) {
        SCOPED_TRACE(wLength);
        ImageBuilder b(48, 0);
        b.Detection().Info(48).Word(0).Word(0x6029).Word(wLength);
        const std::string sName = "CUT" + std::to_string(wLength);
        LoadDisk(sName.c_str(), b.vMem);
        PIDFILE pFile = nullptr;
        Open(sName.c_str(), &pFile);
        ASSERT_NE(pFile, nullptr);
        IDCHAINWALK walk;
        ASSERT_EQ(IDChainFirst(pFile, &walk), S_OK);
        ASSERT_EQ(IDChainNext(pFile, &walk), S_OK);
        EXPECT_EQ(walk.dwAddress, 18u);
        EXPECT_TRUE(FAILED(IDChainNext(pFile, &walk)));
        EXPECT_EQ(walk.dwAddress, 24u + wLength);
        EXPECT_EQ(walk.tHeader.wId, 0x6029) << "the header before stays";
    }
    IDCHAINWALK walk;
    EXPECT_EQ(IDChainFirst(nullptr, &walk), E_POINTER);
    EXPECT_EQ(IDChainNext(nullptr, &walk), E_POINTER);
}

// A read through a descriptor expands the same bytes whether its scratch
// lies on the stack (headers) or, for a larger packed form, on the heap; only
// the latter can fail for want of memory.
TEST_F(ChainWalkTest, ReadThroughADescriptorWithSmallAndLargeScratch)
{
    std::vector<BYTE> vMem = Pattern(64, 1);
    LoadDisk("PACKED", vMem);
    PIOFILE pIo = nullptr;
    ASSERT_EQ(IOCreateFile("PACKED", IO_ACCESS_READ, IO_SHARE_READ, 0, 0, &pIo), S_OK);
    // Twelve words: a 24-byte packed form, expanded in reverse order.
    std::vector<DATAPACKDESCRIPTION> vDesc;
    for (WORD i = 0; i < 12; ++i)
        vDesc.push_back(DPField(DP_WORD, static_cast<WORD>(2 * (11 - i))));
    vDesc.push_back(DPEnd());
    for (const DWORD dwSize : {DWORD{6}, DWORD{24}}) {
        SCOPED_TRACE(dwSize);
        const DATAPACKDESCRIPTION* pDesc = dwSize == 6 ? mg_pIdBlock : vDesc.data();
        std::array<BYTE, 24> abyRecord{};
        {
            AllocFault tFault(1, true);
            ASSERT_EQ(IOSeek(pIo, 0, IO_SEEK_SET), S_OK);
            EXPECT_EQ(PackerRead(pIo, abyRecord.data(), dwSize, nullptr, pDesc),
                      dwSize == 6 ? S_OK : E_OUTOFMEMORY);
        }
        ASSERT_EQ(IOSeek(pIo, 0, IO_SEEK_SET), S_OK);
        DWORD dwDone = 0;
        ASSERT_EQ(PackerRead(pIo, abyRecord.data(), dwSize, &dwDone, pDesc), S_OK);
        EXPECT_EQ(dwDone, dwSize);
        // The first stored word lands in the last described field.
        const std::size_t nLast = dwSize == 6 ? 0 : 22;
        EXPECT_EQ(abyRecord[nLast], vMem[0]);
        EXPECT_EQ(abyRecord[nLast + 1], vMem[1]);
    }
    EXPECT_EQ(IOCloseFile(pIo), S_OK);
}

} // namespace
