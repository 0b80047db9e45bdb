// Several threads on one image: the handle's mutex keeps each walk whole.
#include "idmgr_fixture.h"

#include <atomic>
#include <thread>

namespace {

// Readers share one handle (its walk position and device file) with a
// writer that rewrites an ID in place, alternating two patterns. Every read
// must give one of the two patterns whole, never a torn or misplaced block.
TEST_F(IdMgrTest, ConcurrentReadersAndWriterOnOneHandle)
{
    const std::vector<BYTE> vFirst = Pattern(40, 1), vSecond = Pattern(40, 101);
    std::vector<BYTE> vDisk = ImageBuilder(512)
                                  .Detection()
                                  .Info(512)
                                  .Block(0x6001, {1, 2, 3})
                                  .Block(0x6002, vFirst)
                                  .Block(0x6003, {4})
                                  .End()
                                  .vMem;
    LoadDisk("RW_FILE", vDisk);
    PIDFILE pShared = nullptr;
    ASSERT_EQ(Open("RW_FILE", &pShared), S_OK);

    std::atomic<int> nBad{0};
    std::atomic<bool> bStop{false};
    std::vector<std::thread> vThreads;
    for (int t = 0; t < 3; ++t) {
        vThreads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Each reader also opens and closes its own reference.
                PIDFILE pFile = nullptr;
                if (IDCreate("RW_FILE", &pFile, 0) != S_OK || pFile != pShared) {
                    ++nBad;
                    break;
                }
                std::vector<BYTE> vRecord(40);
                const HRESULT hr = IDReadDataBounded(pFile, 0x6002, vRecord.data(), 40, nullptr);
                if (hr != S_OK || (vRecord != vFirst && vRecord != vSecond))
                    ++nBad;
                BYTE byOther = 0;
                if (IDReadDataBounded(pFile, 0x6003, &byOther, 1, nullptr) != S_OK || byOther != 4)
                    ++nBad;
                if (IDClose(pFile) != S_OK)
                    ++nBad;
            }
        });
    }
    std::thread tWriter([&] {
        for (int i = 0; !bStop; ++i) {
            const std::vector<BYTE>& v = (i % 2) != 0 ? vFirst : vSecond;
            if (IDWriteData(pShared, 0x6002, 40, v.data(), nullptr) != S_OK)
                ++nBad;
        }
    });
    for (std::thread& t : vThreads)
        t.join();
    bStop = true;
    tWriter.join();
    EXPECT_EQ(nBad.load(), 0);
    EXPECT_EQ(pShared->byRefCount, 1);
}

} // namespace
