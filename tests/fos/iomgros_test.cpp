/*
 * Checks the mutex layer under the I/O manager: a lock that its holder may take repeatedly, that
 * only the holder may release, and that becomes free with the last level. Helper threads stand in
 * for other owners, because a second acquire on the same thread would simply succeed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "iomgros.h"

TEST(IoOsMutex, RecursiveAcquireAndReleaseByOwnerOnly)
{
    HIOOSMUTEX h = IOOS_CreateMutex();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(IOOS_ReleaseMutex(h), FALSE) << "not owned";
    IOOS_AcquireMutex(h);
    EXPECT_EQ(IOOS_TryAcquireMutex(h), TRUE) << "the holder may acquire again";
    EXPECT_EQ(IOOS_MutexHeldLevels(h), 2u);

    std::thread([h] {
        EXPECT_EQ(IOOS_TryAcquireMutex(h), FALSE);
        EXPECT_EQ(IOOS_ReleaseMutex(h), FALSE) << "another thread cannot release it";
        // The levels are those of the calling thread, so 0 here although the main thread holds
        // two.
        EXPECT_EQ(IOOS_MutexHeldLevels(h), 0u);
    }).join();

    EXPECT_EQ(IOOS_ReleaseMutex(h), TRUE);
    EXPECT_EQ(IOOS_ReleaseMutex(h), TRUE);
    EXPECT_EQ(IOOS_ReleaseMutex(h), FALSE) << "released as often as acquired";
    std::thread([h] {
        EXPECT_EQ(IOOS_TryAcquireMutex(h), TRUE);
        EXPECT_EQ(IOOS_ReleaseMutex(h), TRUE);
    }).join();
    IOOS_CloseMutex(h);

    // No handle: nothing happens.
    IOOS_AcquireMutex(nullptr);
    EXPECT_EQ(IOOS_TryAcquireMutex(nullptr), FALSE);
    EXPECT_EQ(IOOS_ReleaseMutex(nullptr), FALSE);
    IOOS_CloseMutex(nullptr);
}

TEST(IoOsMutex, AcquireWaitsUntilTheLastLevelIsReleased)
{
    HIOOSMUTEX h = IOOS_CreateMutex();
    ASSERT_NE(h, nullptr);
    IOOS_AcquireMutex(h);
    IOOS_AcquireMutex(h);
    std::atomic<bool> bGot{false};
    std::thread tOther([&] {
        IOOS_AcquireMutex(h);
        bGot = true;
        IOOS_ReleaseMutex(h);
    });
    // Both pauses let the other thread reach the acquire; a late start can only hide a fault, not
    // cause a failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(bGot);
    IOOS_ReleaseMutex(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(bGot) << "one level is still held";
    IOOS_ReleaseMutex(h);
    tOther.join();
    EXPECT_TRUE(bGot);
    IOOS_CloseMutex(h);
}

TEST(IoOsMutex, MutualExclusionUnderContention)
{
    HIOOSMUTEX h = IOOS_CreateMutex();
    ASSERT_NE(h, nullptr);
    long lCounter = 0; // plain: only the mutex protects it
    std::vector<std::thread> tThreads;
    for (int t = 0; t < 4; ++t) {
        tThreads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                IOOS_AcquireMutex(h);
                IOOS_AcquireMutex(h);
                // Load and store are kept apart, so two threads inside at once could lose an
                // increment and miss 4 * 5000 = 20000. The double acquire makes nesting part of
                // the contention.
                long l = lCounter;
                lCounter = l + 1;
                IOOS_ReleaseMutex(h);
                IOOS_ReleaseMutex(h);
            }
        });
    }
    for (auto& t : tThreads)
        t.join();
    EXPECT_EQ(lCounter, 20000);
    IOOS_CloseMutex(h);
}
