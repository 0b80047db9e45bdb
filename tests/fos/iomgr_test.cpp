/*
 * Drives the I/O manager through its calls against a FaultDev, a driver double whose operations
 * can be removed and whose results are set in advance, and then reads its counters to see which
 * calls got through. The fixture starts the manager before a test and stops it afterwards,
 * comparing the allocation count at both ends. A test registers a device, opens it by its name or
 * a pseudo name, works on the open file, closes it and then unregisters the device. That order
 * matters, since a registration cannot be removed while files are open on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fos/allocfault.h"
#include "fos/faultdev.h"
#include "iomgr.h"
#include "tmalloc.h"

namespace {

class IoMgr : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The count has to rest at -1 before IOInit, or the comparison in TearDown would blame
        // this test for blocks that an earlier one left out.
        ASSERT_EQ(g_lAllocUseCount, -1);
        IOInit();
    }
    void TearDown() override
    {
        IOExit();
        // Every entry and open file went back to the heap.
        EXPECT_EQ(g_lAllocUseCount, -1);
    }
};

// Opens with both per-side parameters zero and checks the result on the spot. After a success the
// caller owns the file and has to close it, or the device cannot be unregistered.
PIOFILE Open(const char* pszName, BYTE byAccess, BYTE byShare, HRESULT hrExpected = S_OK)
{
    // A non-null start value makes the check below meaningful: only IOCreateFile itself can have
    // cleared it after a failure.
    PIOFILE pFile = reinterpret_cast<PIOFILE>(0x1);
    EXPECT_EQ(IOCreateFile(pszName, byAccess, byShare, 0, 0, &pFile), hrExpected)
        << pszName << " access " << int(byAccess) << " share " << int(byShare);
    if (FAILED(hrExpected)) {
        EXPECT_EQ(pFile, nullptr) << "the receiver holds none after a failure";
    }
    return pFile;
}

// The callback gets no context argument, so its record is a global that outlives a test. A test
// that compares the notes has to clear them first.
std::vector<std::pair<PIOFILE, BYTE>> g_vNotes;
void Note(PIOFILE pFile, BYTE byAccess)
{
    g_vNotes.emplace_back(pFile, byAccess);
}

} // namespace

TEST_F(IoMgr, RegistrationNamesAndArguments)
{
    FaultDev tDev(16);
    // A second context, distinct from &tDev, so that the check of pCtx further down can tell which
    // registration survived the duplicate name.
    int iCtx2 = 0;
    EXPECT_EQ(IORegisterFile(nullptr, &tDev.tFops, nullptr), E_POINTER);
    EXPECT_EQ(IORegisterFile("DEV", nullptr, nullptr), E_POINTER);
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    EXPECT_EQ(IORegisterFile("DEV", &tDev.tFops, &iCtx2), E_INVALIDARG);
    EXPECT_EQ(IORegisterFile("dev", &tDev.tFops, &iCtx2), S_OK) << "names are case-sensitive";

    EXPECT_EQ(IOLinkPseudoFile("DEV", "DEV", Note), E_INVALIDARG) << "name already used";
    EXPECT_EQ(IOLinkPseudoFile("NONE", "P", Note), E_INVALIDARG);
    EXPECT_EQ(IOLinkPseudoFile(nullptr, "P", Note), E_POINTER);
    EXPECT_EQ(IOLinkPseudoFile("DEV", nullptr, Note), E_POINTER);
    EXPECT_EQ(IOLinkPseudoFile("DEV", "P", nullptr), E_POINTER);
    ASSERT_EQ(IOLinkPseudoFile("DEV", "P", Note), S_OK);
    EXPECT_EQ(IOLinkPseudoFile("P", "P2", Note), E_INVALIDARG) << "linking through a pseudo";
    // Pseudo and registered names share one set, so a name taken by a link is refused for a device
    // as well.
    EXPECT_EQ(IORegisterFile("P", &tDev.tFops, nullptr), E_INVALIDARG);

    EXPECT_EQ(IOUnRegisterFile(nullptr), E_POINTER);
    EXPECT_EQ(IOUnRegisterFile("NONE"), E_INVALIDARG);
    EXPECT_EQ(IOUnRegisterFile("P"), E_INVALIDARG) << "a pseudo name cannot be unregistered";

    // Open files keep the registration; afterwards the context comes back.
    PIOFILE pFile = Open("P", 1, 1);
    void* pCtx = nullptr;
    // The file was opened as P but counts as an open file of DEV, the device behind it, and so
    // blocks the removal.
    EXPECT_EQ(IOUnRegisterFile2("DEV", &pCtx), E_FAIL);
    EXPECT_EQ(pCtx, nullptr);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(IOUnRegisterFile2("DEV", &pCtx), S_OK);
    // Getting &tDev back also shows that the refused second registration of DEV did not replace
    // the context.
    EXPECT_EQ(pCtx, &tDev);
    // The pseudo name went with its registered file.
    Open("P", 1, 1, E_INVALIDARG);
    Open("DEV", 1, 1, E_INVALIDARG);
    EXPECT_EQ(IOLinkPseudoFile("dev", "P", Note), S_OK) << "the pseudo name is free again";
    EXPECT_EQ(IOUnRegisterFile("dev"), S_OK);

    // One character more than the limit. Starting at c_str() + 1 drops one of them and gives a
    // name of exactly IO_MAX_REGNAME_LEN, the longest that is accepted.
    const std::string sLong(IO_MAX_REGNAME_LEN + 1, 'x');
    EXPECT_EQ(IORegisterFile(sLong.c_str(), &tDev.tFops, nullptr), E_INVALIDARG);
    EXPECT_EQ(IORegisterFile(sLong.c_str() + 1, &tDev.tFops, nullptr), S_OK);
    EXPECT_EQ(IOUnRegisterFile(sLong.c_str() + 1), S_OK);
}

TEST_F(IoMgr, SharingRules)
{
    struct Opener
    {
        BYTE byAccess, byShare;
    };
    struct Case
    {
        std::vector<Opener> vExisting;
        Opener tNew;
        HRESULT hr;
    };
    // Bit 0 stands for reading and bit 1 for writing, in access and share alike. Openers are
    // compared only with those holding the same access, and both sides must share it. With {2, 2}
    // and {1, 0} open, a new {2, 2} meets one other writer, which shares writing; the reader that
    // shares nothing is not consulted. A {1, 1} reader likewise admits {3, 3}, although it does
    // not share writing, because no writer is open yet.
    const Case kCases[] = {
        {{{3, 3}, {3, 3}}, {1, 0}, E_ACCESSDENIED}, // readers exist, new one does not share
        {{{3, 3}, {3, 3}}, {3, 3}, S_OK},
        {{{1, 0}}, {1, 1}, E_ACCESSDENIED}, // existing reader does not share reading
        {{{1, 1}}, {3, 3}, S_OK},           // sharing reader, no writer yet
        {{{1, 1}}, {1, 0}, E_ACCESSDENIED},
        {{{2, 0}}, {1, 0}, S_OK}, // only writers tested for write sharing
        {{{2, 1}}, {2, 2}, E_ACCESSDENIED},
        {{{2, 2}}, {2, 0}, E_ACCESSDENIED},
        {{{2, 2}, {1, 0}}, {2, 2}, S_OK},
        {{{0, 0}}, {3, 0}, S_OK}, // an opener without access is no reader
        {{}, {3, 0}, S_OK},
    };
    FaultDev tDev(16);
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    int iRow = 0;
    for (const auto& c : kCases) {
        // The rows have no names, so the index in the trace is what identifies a failing one.
        SCOPED_TRACE(iRow++);
        std::vector<PIOFILE> vOpen;
        for (const auto& o : c.vExisting)
            vOpen.push_back(Open("DEV", o.byAccess, o.byShare));
        PIOFILE pNew = Open("DEV", c.tNew.byAccess, c.tNew.byShare, c.hr);
        if (pNew != nullptr)
            vOpen.push_back(pNew);
        // All rows use the same registration. A file left open here would count as an existing
        // opener in the next row and change its outcome.
        for (PIOFILE p : vOpen)
            ASSERT_EQ(IOCloseFile(p), S_OK);
    }
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

TEST_F(IoMgr, OpenChecksDriverCapabilities)
{
    FaultDev tDev(16);
    // The operations are taken out before registering. Without a read operation an open for
    // reading is refused; without a cancel operation a nonzero parameter for either side is
    // refused.
    tDev.tFops.pfnRead = nullptr;
    tDev.tFops.pfnCancel = nullptr;
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    PIOFILE pFile = nullptr;
    EXPECT_EQ(IOCreateFile(nullptr, 1, 1, 0, 0, &pFile), E_POINTER);
    EXPECT_EQ(IOCreateFile("DEV", 1, 1, 0, 0, nullptr), E_POINTER);
    Open("NONE", 2, 0, E_INVALIDARG);
    Open("DEV", 1, 1, E_ACCESSDENIED);
    EXPECT_EQ(IOCreateFile("DEV", 2, 0, 1, 0, &pFile), E_ACCESSDENIED);
    EXPECT_EQ(IOCreateFile("DEV", 2, 0, 0, 7, &pFile), E_ACCESSDENIED);
    EXPECT_EQ(pFile, nullptr);
    EXPECT_EQ(tDev.dwOpens, 0u) << "refused before the driver is asked";

    // The access keeps only bits 0 and 1; the share bits stay as given.
    pFile = Open("DEV", 0xFE, 0xF0);
    ASSERT_NE(pFile, nullptr);
    // 0xFE has bit 0 clear, so the mask leaves 2, writing only. With bit 0 set the open would
    // fail, because this driver cannot read.
    EXPECT_EQ(pFile->byAccess, 2);
    EXPECT_EQ(pFile->byShare, 0xF0);
    EXPECT_STREQ(pFile->pszName, "DEV");
    EXPECT_EQ(pFile->pDriverCtx, &tDev);
    EXPECT_EQ(pFile->dwPos, 0u);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);

    // A failing driver open is returned and leaves nothing open; a positive
    // one still opens.
    tDev.hrOpen = E_ABORT;
    Open("DEV", 2, 0, E_ABORT);
    // The caller sees S_OK and not the driver's S_FALSE: a positive result of the open is not
    // passed on.
    tDev.hrOpen = S_FALSE;
    pFile = Open("DEV", 2, 0, S_OK);
    // The failing close still takes the file off the list, otherwise the unregistration below
    // would be refused.
    tDev.hrClose = E_HANDLE;
    EXPECT_EQ(IOCloseFile(pFile), E_HANDLE) << "close passes the driver's result";
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

TEST_F(IoMgr, DefaultSeekAndDriverSeek)
{
    FaultDev tDev(16);
    // Without a driver seek the manager computes the position itself, from the start (0) or from
    // the current position (1).
    tDev.tFops.pfnSeek = nullptr;
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    PIOFILE pFile = Open("DEV", 1, 1);
    EXPECT_EQ(IOSeek(nullptr, 0, 0), E_POINTER);
    EXPECT_EQ(IOSeek(pFile, 10, 0), S_OK);
    EXPECT_EQ(IOSeek(pFile, 5, 1), S_OK);
    EXPECT_EQ(pFile->dwPos, 15u);
    // 15 - 16 gives -1. A refused seek leaves the position alone, which the check for 15 after the
    // three failures confirms.
    EXPECT_EQ(IOSeek(pFile, -16, 1), E_INVALIDARG);
    EXPECT_EQ(IOSeek(pFile, -1, 0), E_INVALIDARG);
    EXPECT_EQ(IOSeek(pFile, 0, 2), E_INVALIDARG) << "no end without a driver seek";
    EXPECT_EQ(pFile->dwPos, 15u);
    // The default seek does not know the size of the device, so a position far beyond its 16 bytes
    // is accepted. Only the range of a LONG limits it.
    EXPECT_EQ(IOSeek(pFile, INT32_MAX, 0), S_OK);
    EXPECT_EQ(IOSeek(pFile, 1, 1), E_INVALIDARG) << "beyond the range of a LONG";
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(tDev.UnRegister(), S_OK);

    FaultDev tSeeker(16);
    ASSERT_EQ(tSeeker.Register("SEEK"), S_OK);
    pFile = Open("SEEK", 1, 1);
    // The driver knows its end: 16 - 6 = 10.
    EXPECT_EQ(IOSeek(pFile, -6, 2), S_OK);
    EXPECT_EQ(pFile->dwPos, 10u);
    EXPECT_EQ(tSeeker.dwSeeks, 1u);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(tSeeker.UnRegister(), S_OK);
}

TEST_F(IoMgr, ReadWriteForwardAndCheckAccess)
{
    FaultDev tDev(8);
    for (BYTE i = 0; i < 8; ++i)
        tDev.vMem[i] = static_cast<BYTE>(0xA0 + i);
    // Two reads succeed and the third fails. Reads refused by the manager never reach the driver
    // and so do not use up this allowance.
    tDev.dwReadsBeforeFail = 2;
    tDev.hrReadFail = STG_E_CRCERROR;
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    PIOFILE pRd = Open("DEV", 1, 3);
    PIOFILE pWr = Open("DEV", 2, 3);
    BYTE by[8] = {};
    DWORD dwDone = 99;
    EXPECT_EQ(IORead(nullptr, by, 1, &dwDone), E_POINTER);
    EXPECT_EQ(IORead(pRd, nullptr, 1, &dwDone), E_POINTER);
    EXPECT_EQ(IORead(pWr, by, 1, &dwDone), E_ACCESSDENIED);
    EXPECT_EQ(IOWrite(pRd, by, 1, &dwDone), E_ACCESSDENIED);
    EXPECT_EQ(IOWrite(pWr, nullptr, 1, &dwDone), E_POINTER);
    // 99 is still there: calls refused on their arguments or access do not touch the count.
    EXPECT_EQ(dwDone, 99u);
    EXPECT_EQ(tDev.dwReads + tDev.dwWrites, 0u);

    EXPECT_EQ(IORead(pRd, by, 3, nullptr), S_OK) << "a count of its own is substituted";
    EXPECT_EQ(by[2], 0xA2);
    // The read before moved the position to 3, so only 5 of the 8 bytes asked for remain. They are
    // delivered and counted although the result is a failure.
    EXPECT_EQ(IORead(pRd, by, 8, &dwDone), STG_E_READFAULT);
    EXPECT_EQ(dwDone, 5u);
    EXPECT_EQ(IORead(pRd, by, 1, &dwDone), STG_E_CRCERROR) << "driver failures pass through";

    const BYTE kData[2] = {1, 2};
    EXPECT_EQ(IOWrite(pWr, kData, 2, nullptr), S_OK);
    // Each open file has its own position. The reads on pRd did not move pWr, so the two bytes
    // went to offsets 0 and 1.
    EXPECT_EQ(tDev.vMem[1], 2);
    EXPECT_EQ(IOCloseFile(pRd), S_OK);
    EXPECT_EQ(IOCloseFile(pWr), S_OK);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

TEST_F(IoMgr, ControlCancelFlushPoll)
{
    FaultDev tDev(8);
    // S_FALSE marks an answer that came from the driver, as the manager's own checks yield error
    // codes here.
    tDev.hrControl = S_FALSE;
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    PIOFILE pFile = nullptr;
    // The nonzero last argument is the parameter of the read side; without it the cancel of that
    // side below would be refused.
    ASSERT_EQ(IOCreateFile("DEV", 1, 3, 0, 5, &pFile), S_OK);
    BYTE by[4] = {};

    struct ControlCase
    {
        DWORD dwCode;
        bool bBuffer;
        WORD wLength;
        HRESULT hr;
    };
    // The top two bits of the code decide how buffer and length are judged. With both set a buffer
    // is refused; with both clear, buffer and length must be given together or not at all. The
    // first five rows stop in the manager and the last three reach the driver, hence the count of
    // 3 after the loop.
    const ControlCase kControl[] = {
        {0xC0000001u, true, 4, E_INVALIDARG}, {0x00000000u, true, 0, E_POINTER},
        {0x00000000u, false, 4, E_POINTER},   {0x40000000u, false, 4, E_POINTER},
        {0x80000000u, true, 0, E_POINTER},    {0x00000007u, false, 0, S_FALSE},
        {0x40000007u, true, 4, S_FALSE},      {0x80000007u, true, 1, S_FALSE},
    };
    for (const auto& c : kControl) {
        EXPECT_EQ(IOControl(pFile, c.dwCode, c.bBuffer ? by : nullptr, c.wLength), c.hr)
            << std::hex << c.dwCode;
    }
    EXPECT_EQ(tDev.dwControls, 3u);
    EXPECT_EQ(tDev.dwLastCode, 0x80000007u);
    EXPECT_EQ(IOControl(nullptr, 0, nullptr, 0), E_POINTER);

    // Cancel: only open sides with a parameter.
    EXPECT_EQ(IOCancel(pFile, 2), E_INVALIDARG) << "no write access";
    EXPECT_EQ(IOCancel(pFile, 1), S_OK);
    EXPECT_EQ(tDev.byLastSides, 1);
    // Zero names no side but is still forwarded, which makes two cancels at the driver; the
    // refused one is not counted.
    EXPECT_EQ(IOCancel(pFile, 0), S_OK);
    EXPECT_EQ(tDev.dwCancels, 2u);

    // Flush and poll: only sides that are open.
    EXPECT_EQ(IOFlush(pFile, 2), E_ACCESSDENIED);
    // One closed side is enough to refuse the whole request, even though the read side is open.
    EXPECT_EQ(IOPoll(pFile, 3), E_ACCESSDENIED);
    tDev.hrPoll = S_FALSE;
    tDev.hrFlush = E_FAIL;
    EXPECT_EQ(IOPoll(pFile, 1), S_FALSE);
    EXPECT_EQ(IOFlush(pFile, 1), E_FAIL);
    EXPECT_EQ(tDev.dwFlushes, 1u);
    EXPECT_EQ(IOFlush(nullptr, 0), E_POINTER);
    EXPECT_EQ(IOPoll(nullptr, 0), E_POINTER);
    EXPECT_EQ(IOCancel(nullptr, 0), E_POINTER);

    // Closing flushes the open sides first.
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(tDev.dwFlushes, 2u);
    EXPECT_EQ(tDev.byLastSides, 1);
    EXPECT_EQ(tDev.UnRegister(), S_OK);

    // A driver without the optional operations.
    FaultDev tBare(8);
    tBare.tFops.pfnControl = nullptr;
    tBare.tFops.pfnCancel = nullptr;
    tBare.tFops.pfnPoll = nullptr;
    tBare.tFops.pfnFlush = nullptr;
    tBare.tFops.pfnClose = nullptr;
    ASSERT_EQ(tBare.Register("BARE"), S_OK);
    pFile = Open("BARE", 3, 0);
    EXPECT_EQ(IOControl(pFile, 0xC0000000u, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(IOCancel(pFile, 0), E_NOTIMPL);
    // The missing parameter is noticed before the missing operation, hence E_INVALIDARG and not
    // E_NOTIMPL.
    EXPECT_EQ(IOCancel(pFile, 1), E_INVALIDARG) << "no read parameter";
    // Poll, flush and close count as done when the driver lacks them, unlike control and cancel.
    EXPECT_EQ(IOPoll(pFile, 3), S_OK);
    EXPECT_EQ(IOFlush(pFile, 3), S_OK);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(tBare.UnRegister(), S_OK);
}

TEST_F(IoMgr, AppPointer)
{
    FaultDev tDev(8);
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    PIOFILE pFile = Open("DEV", 1, 1);
    // A nonzero start value shows that the 0 of a newly opened file is really written to the
    // receiver.
    DWORD dw = 7;
    EXPECT_EQ(IOGetAppPtr(pFile, &dw), S_OK);
    EXPECT_EQ(dw, 0u);
    EXPECT_EQ(IOSetAppPtr(pFile, 0xDEADBEEF), S_OK);
    EXPECT_EQ(IOGetAppPtr(pFile, nullptr), E_POINTER);
    EXPECT_EQ(IOGetAppPtr(pFile, &dw), S_OK);
    EXPECT_EQ(dw, 0xDEADBEEFu);
    EXPECT_EQ(IOSetAppPtr(nullptr, 1), E_POINTER);
    EXPECT_EQ(IOGetAppPtr(nullptr, &dw), E_POINTER);
    EXPECT_EQ(dw, 0xDEADBEEFu);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(IOCloseFile(nullptr), E_POINTER);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

TEST_F(IoMgr, LockNestingAndRelease)
{
    FaultDev tDev(8);
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    PIOFILE pFile = Open("DEV", 3, 3);
    // The locks belong to the registration and not to the open file, so this reference still works
    // after the close below, until the device is unregistered.
    auto& tReg = pFile->pRegFile->u.tFile;
    auto levels = [&] {
        return std::make_pair(IOOS_MutexHeldLevels(tReg.tReadLock.hMutex),
                              IOOS_MutexHeldLevels(tReg.tWriteLock.hMutex));
    };
    // The mutexes are recursive, so a try on the holding thread would succeed and prove nothing. A
    // thread of its own asks instead and gives back what it got.
    auto otherThreadCanLock = [&](HIOOSMUTEX h) {
        bool b = false;
        std::thread([&] {
            b = IOOS_TryAcquireMutex(h) == TRUE;
            if (b)
                IOOS_ReleaseMutex(h);
        }).join();
        return b;
    };

    // The result tells whether a requested lock was already held: FALSE for the first call, TRUE
    // for the second. Each call adds a level to every lock named and takes one from every lock
    // left out.
    EXPECT_EQ(IOLock(pFile, 3), FALSE);
    EXPECT_EQ(IOLock(pFile, 3), TRUE);
    EXPECT_EQ(levels(), std::make_pair(2u, 2u));
    EXPECT_EQ(IOLock(pFile, 0), FALSE);
    EXPECT_EQ(levels(), std::make_pair(1u, 1u)) << "one level of each is still held";
    EXPECT_FALSE(otherThreadCanLock(tReg.tReadLock.hMutex));

    // Requesting only the read lock gives up one level of the write lock.
    EXPECT_EQ(IOLock(pFile, 1), TRUE);
    // From one level each, reading goes to 1 + 1 = 2 and writing to 1 - 1 = 0.
    EXPECT_EQ(levels(), std::make_pair(2u, 0u));
    EXPECT_TRUE(otherThreadCanLock(tReg.tWriteLock.hMutex));
    EXPECT_EQ(IOLock(pFile, 0), FALSE);
    EXPECT_EQ(IOLock(pFile, 0), FALSE);
    EXPECT_EQ(levels(), std::make_pair(0u, 0u));
    EXPECT_EQ(IOLock(pFile, 0), FALSE) << "releasing a free lock changes nothing";
    EXPECT_EQ(tReg.tReadLock.wUseCount, 0);
    EXPECT_TRUE(otherThreadCanLock(tReg.tReadLock.hMutex));

    // A thread that holds the locks passes its own gates.
    IOLock(pFile, 3);
    BYTE by[2];
    EXPECT_EQ(IORead(pFile, by, 2, nullptr), S_OK);
    EXPECT_EQ(IOWrite(pFile, by, 2, nullptr), S_OK);
    EXPECT_EQ(IOControl(pFile, 0, nullptr, 0), S_OK);
    EXPECT_EQ(IOLock(nullptr, 3), FALSE);
    // Closing gives up one level.
    IOLock(pFile, 3);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(levels(), std::make_pair(1u, 1u));
    // The levels went from 1 to 2 with the last lock and back to 1 with the close. No open file is
    // left to release them through, so the mutexes are released directly while the registration
    // still exists.
    IOOS_ReleaseMutex(tReg.tReadLock.hMutex);
    IOOS_ReleaseMutex(tReg.tWriteLock.hMutex);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

TEST_F(IoMgr, LockHeldByOneThreadMakesAnothersReadAndWriteWait)
{
    FaultDev tDev(8);
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    PIOFILE pHolder = Open("DEV", 3, 3);
    // Both files share everything, so the sharing rules let them coexist and only the lock can
    // hold the second one back.
    PIOFILE pOther = Open("DEV", 3, 3);

    for (BYTE byLock : {IO_LOCK_READ, IO_LOCK_WRITE}) {
        SCOPED_TRACE(int(byLock));
        EXPECT_EQ(IOLock(pHolder, byLock), FALSE);
        std::atomic<bool> bDone{false};
        std::thread tWorker([&] {
            BYTE by[2] = {1, 2};
            EXPECT_EQ(byLock == IO_LOCK_READ ? IORead(pOther, by, 2, nullptr)
                                             : IOWrite(pOther, by, 2, nullptr),
                      S_OK);
            bDone = true;
        });
        // The pause gives the worker time to reach the gate. If it starts late, bDone is false as
        // well, so a slow machine can hide a missing wait but cannot fail the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(bDone) << "the other thread waits at the gate";
        // The holder itself still gets through.
        BYTE by[2];
        EXPECT_EQ(IOSeek(pHolder, 0, 0), S_OK);
        EXPECT_EQ(byLock == IO_LOCK_READ ? IORead(pHolder, by, 2, nullptr)
                                         : IOWrite(pHolder, by, 2, nullptr),
                  S_OK);
        // The release has to come before the join: the worker waits for this lock, and joining
        // first would never return.
        EXPECT_EQ(IOLock(pHolder, 0), FALSE);
        tWorker.join();
        EXPECT_TRUE(bDone);
    }
    // The holder and the worker each perform one transfer per round, and one round reads while the
    // other writes.
    EXPECT_EQ(tDev.dwReads, 2u);
    EXPECT_EQ(tDev.dwWrites, 2u);
    EXPECT_EQ(IOCloseFile(pHolder), S_OK);
    EXPECT_EQ(IOCloseFile(pOther), S_OK);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

TEST_F(IoMgr, PseudoNotificationLearnsHeldAccesses)
{
    FaultDev tDev(8);
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    ASSERT_EQ(IOLinkPseudoFile("DEV", "PSEUDO", Note), S_OK);
    g_vNotes.clear();

    // Write not shared: held from open to close; read shared: held while locked.
    PIOFILE pFile = Open("PSEUDO", 3, 1);
    ASSERT_NE(pFile, nullptr);
    EXPECT_STREQ(pFile->pszName, "PSEUDO");
    EXPECT_EQ(pFile->pRegFile, pFile->pPseudo->u.tPseudo.pLinked);
    // The open has reported 2, as writing is not shared. By levels of read and write, the calls
    // give (1,1), (2,2), (1,3), (0,2), (0,1) and (1,0). A note follows only when an access becomes
    // held or is given up: 3 at the first lock, 2 when reading reaches 0, 3 when it is locked
    // again. Writing stays reported throughout because the open itself holds it. The close gives
    // up reading and then writing, which adds 2 and 0.
    IOLock(pFile, 3);
    IOLock(pFile, 3); // nothing new to report
    IOLock(pFile, 2);
    IOLock(pFile, 0);
    IOLock(pFile, 0);
    IOLock(pFile, 1);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    const std::vector<std::pair<PIOFILE, BYTE>> kExpected = {{pFile, 2}, {pFile, 3}, {pFile, 2},
                                                             {pFile, 3}, {pFile, 2}, {pFile, 0}};
    EXPECT_EQ(g_vNotes, kExpected);

    // Everything shared: reported only while locked; opening by the real
    // name reports nothing.
    g_vNotes.clear();
    pFile = Open("PSEUDO", 3, 3);
    PIOFILE pDirect = Open("DEV", 3, 3);
    IOLock(pDirect, 3);
    IOLock(pDirect, 0);
    // Both files lie on the same registration, but notes follow the name used for the open.
    EXPECT_TRUE(g_vNotes.empty());
    IOLock(pFile, 2);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(g_vNotes, (std::vector<std::pair<PIOFILE, BYTE>>{{pFile, 2}, {pFile, 0}}));
    EXPECT_EQ(IOCloseFile(pDirect), S_OK);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

TEST_F(IoMgr, OutOfMemoryLeavesListsAsBefore)
{
    FaultDev tDev(8);
    // Entry, open-file list, list node: each failure in turn.
    for (DWORD n = 1; n <= 3; ++n) {
        // Declared inside the loop, so that each round counts its allocations from the start and
        // the fault is gone before the next one.
        AllocFault tFault(n);
        EXPECT_EQ(tDev.Register("DEV"), E_OUTOFMEMORY) << n;
        EXPECT_EQ(sgl_llist_count(g_iomgrFileList), 0u);
    }
    ASSERT_EQ(tDev.Register("DEV"), S_OK);
    for (DWORD n = 1; n <= 2; ++n) {
        AllocFault tFault(n);
        EXPECT_EQ(IOLinkPseudoFile("DEV", "P", Note), E_OUTOFMEMORY) << n;
        // The one entry is DEV itself; the failed link added nothing.
        EXPECT_EQ(sgl_llist_count(g_iomgrFileList), 1u);
    }
    for (DWORD n = 1; n <= 2; ++n) {
        AllocFault tFault(n);
        Open("DEV", 3, 0, E_OUTOFMEMORY);
        // DEV is the sole entry, so the head of the list leads to its open files. None may remain
        // from the failed open.
        EXPECT_EQ(
            sgl_llist_count(
                g_iomgrFileList->pHead == nullptr
                    ? nullptr
                    : static_cast<IOREGFILE*>(g_iomgrFileList->pHead->pData)->u.tFile.pOpenFiles),
            0u);
    }
    // The first round fails before the driver is asked. The second fails after the driver has
    // opened, so one open and one matching close are counted.
    EXPECT_EQ(tDev.dwOpens, 1u);
    EXPECT_EQ(tDev.dwCloses, 1u) << "a driver open is undone when the file cannot be listed";
    PIOFILE pFile = Open("DEV", 3, 0);
    EXPECT_EQ(IOCloseFile(pFile), S_OK);
    EXPECT_EQ(tDev.UnRegister(), S_OK);
}

TEST_F(IoMgr, WithoutListEveryListOperationReportsOutOfMemory)
{
    // Ends the manager that SetUp started, so that it can be started again with its first
    // allocation failing.
    IOExit();
    {
        // The fault ends with this scope. The failures below therefore come from the list that was
        // never created, not from allocations of their own. TearDown then also runs IOExit without
        // a list.
        AllocFault tFault(1);
        IOInit();
    }
    FaultDev tDev(8);
    PIOFILE pFile = nullptr;
    EXPECT_EQ(tDev.Register("DEV"), E_OUTOFMEMORY);
    EXPECT_EQ(IOLinkPseudoFile("DEV", "P", Note), E_OUTOFMEMORY);
    EXPECT_EQ(IOCreateFile("DEV", 1, 1, 0, 0, &pFile), E_OUTOFMEMORY);
    EXPECT_EQ(IOUnRegisterFile("DEV"), E_OUTOFMEMORY);
}
