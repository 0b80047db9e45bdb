/*
 * Checks the counting allocator and the singly linked list built on it. The allocator tests follow
 * g_lAllocUseCount through allocation, reallocation, injected failures and concurrent use. The
 * list tests put pointers to stack integers into a list, read the order back through Contents and
 * check that failed allocations change nothing. The tests share the global count, which reads -1
 * when nothing is allocated, so each has to free whatever it takes.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fos/allocfault.h"
#include "sglllist.h"
#include "tmalloc.h"

TEST(TMalloc, CountRisesFromNoneAndFallsBackToNone)
{
    ASSERT_EQ(g_lAllocUseCount, -1);
    void* p1 = t_malloc(16);
    ASSERT_NE(p1, nullptr);
    // The count skips 0: the first block takes it from -1 straight to 1, and freeing the last one
    // takes it from 1 back to -1.
    EXPECT_EQ(g_lAllocUseCount, 1);
    auto* p2 = static_cast<BYTE*>(t_calloc(4, 8));
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(g_lAllocUseCount, 2);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(p2[i], 0);
    p2 = static_cast<BYTE*>(t_realloc(p2, 4096));
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(g_lAllocUseCount, 2) << "realloc keeps the count";
    t_free(p2);
    EXPECT_EQ(g_lAllocUseCount, 1);
    t_free(p1);
    EXPECT_EQ(g_lAllocUseCount, -1);
    t_free(nullptr);
    EXPECT_EQ(g_lAllocUseCount, -1) << "freeing none counts nothing";
}

TEST(TMalloc, InjectedFailureLeavesCountAndReturnsNone)
{
    ASSERT_EQ(g_lAllocUseCount, -1);
    {
        AllocFault tFault(1);
        EXPECT_EQ(t_malloc(8), nullptr);
        EXPECT_EQ(g_lAllocUseCount, -1);
        void* p = t_malloc(8); // only the first attempt fails
        ASSERT_NE(p, nullptr);
        // The failed attempt counts as well as the successful one.
        EXPECT_EQ(tFault.Attempts(), 2u);
        t_free(p);
    }
    {
        // With the second argument true, every attempt from the second on fails: the first
        // t_calloc succeeds, the next one and the t_realloc do not.
        AllocFault tFault(2, true);
        void* p = t_calloc(1, 8);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(t_calloc(1, 8), nullptr);
        EXPECT_EQ(t_realloc(p, 64), nullptr) << "a failed realloc keeps the block";
        EXPECT_EQ(g_lAllocUseCount, 1);
        // The failed t_realloc left the old block allocated, so it still has to be freed through
        // p.
        t_free(p);
    }
    EXPECT_EQ(g_lAllocUseCount, -1);
}

TEST(TMalloc, SeveralThreadsKeepTheCountExact)
{
    ASSERT_EQ(g_lAllocUseCount, -1);
    std::vector<std::thread> tThreads;
    for (int t = 0; t < 4; ++t) {
        // Four threads keep crossing the step between -1 and 1 with blocks of 1 to 64 bytes. An
        // update that is not atomic could lose a step and leave another final value.
        tThreads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                void* p = t_malloc(static_cast<std::size_t>(i % 64 + 1));
                t_free(p);
            }
        });
    }
    // The count is final only after every thread has ended.
    for (auto& t : tThreads)
        t.join();
    EXPECT_EQ(g_lAllocUseCount, -1);
}

namespace {

BOOLEAN MatchInt(void* pData, const void* pKey)
{
    return *static_cast<int*>(pData) == *static_cast<const int*>(pKey) ? TRUE : FALSE;
}

int g_iPredicateCalls = 0;
// Accepts anything, so on a list with elements the search would succeed and count at least one
// call.
BOOLEAN CountingMatch(void*, const void*)
{
    ++g_iPredicateCalls;
    return TRUE;
}

// Follows pNext from the head, so the vector shows the order of the links, independent of the
// list's own count.
std::vector<int> Contents(SGL_LLIST* pList)
{
    std::vector<int> v;
    for (SGL_LLIST_NODE* n = pList->pHead; n != nullptr; n = n->pNext)
        v.push_back(*static_cast<int*>(sgl_llist_retrieve(pList, n)));
    return v;
}

} // namespace

TEST(SglList, AddOrderSearchAndRemove)
{
    int e[5] = {1, 2, 3, 4, 5};
    SGL_LLIST* pList = sgl_llist_create();
    ASSERT_NE(pList, nullptr);

    // The counter is a global and keeps its value between uses.
    g_iPredicateCalls = 0;
    EXPECT_EQ(sgl_llist_search(pList, &e[0], CountingMatch), nullptr);
    EXPECT_EQ(g_iPredicateCalls, 0) << "an empty list calls no predicate";
    EXPECT_EQ(sgl_llist_remove(pList, nullptr), nullptr);

    // sgl_llist_add inserts at the head, so 1, 2, 3 read back as 3, 2, 1; only sgl_llist_add_end
    // puts the 4 last.
    sgl_llist_add(pList, &e[0]);
    SGL_LLIST_NODE* pN2 = sgl_llist_add(pList, &e[1]);
    sgl_llist_add(pList, &e[2]);
    sgl_llist_add_end(pList, &e[3]);
    EXPECT_EQ(Contents(pList), (std::vector<int>{3, 2, 1, 4}));
    EXPECT_EQ(sgl_llist_count(pList), 4u);

    // The new element goes behind the given node: 5 follows 2.
    sgl_list_add_at(pList, pN2, &e[4]);
    EXPECT_EQ(Contents(pList), (std::vector<int>{3, 2, 5, 1, 4}));

    int iKey = 1;
    SGL_LLIST_NODE* pFound = sgl_llist_search(pList, &iKey, MatchInt);
    ASSERT_NE(pFound, nullptr);
    // Comparing addresses shows that the list keeps the caller's pointer, not a copy of the
    // integer.
    EXPECT_EQ(pFound->pData, &e[0]);
    iKey = 9;
    EXPECT_EQ(sgl_llist_search(pList, &iKey, MatchInt), nullptr);

    // A node of another list is not in this one: nothing changes.
    SGL_LLIST* pOther = sgl_llist_create();
    // This node carries the same element as pFound, so a removal that compared elements instead of
    // nodes would wrongly succeed.
    SGL_LLIST_NODE* pForeign = sgl_llist_add(pOther, &e[0]);
    EXPECT_EQ(sgl_llist_remove(pList, pForeign), nullptr);
    EXPECT_EQ(sgl_llist_count(pList), 5u);
    sgl_llist_destroy(pOther);

    EXPECT_EQ(sgl_llist_remove(pList, pFound), &e[0]);       // middle
    EXPECT_EQ(sgl_llist_remove(pList, pList->pHead), &e[2]); // head
    EXPECT_EQ(Contents(pList), (std::vector<int>{2, 5, 4}));
    EXPECT_EQ(sgl_llist_count(pList), 3u);

    // Destroy frees nodes and header, never the elements (ASan would report
    // a free of these stack objects).
    sgl_llist_destroy(pList);
    sgl_llist_destroy(nullptr);
    EXPECT_EQ(e[3], 4);
    EXPECT_EQ(g_lAllocUseCount, -1);
}

TEST(SglList, FailedNodeAllocationLeavesListUnchanged)
{
    int e[3] = {1, 2, 3};
    SGL_LLIST* pList = sgl_llist_create();
    ASSERT_NE(pList, nullptr);
    SGL_LLIST_NODE* pHead = sgl_llist_add(pList, &e[0]);
    {
        // Every allocation fails from the first on, so each way of adding is tried without a node
        // to be had.
        AllocFault tFault(1, true);
        EXPECT_EQ(sgl_llist_create(), nullptr);
        EXPECT_EQ(sgl_llist_add(pList, &e[1]), nullptr);
        EXPECT_EQ(sgl_list_add_at(pList, pHead, &e[1]), nullptr);
        EXPECT_EQ(sgl_llist_add_end(pList, &e[2]), nullptr);
    }
    EXPECT_EQ(Contents(pList), (std::vector<int>{1}));
    EXPECT_EQ(sgl_llist_count(pList), 1u);
    sgl_llist_destroy(pList);
}
