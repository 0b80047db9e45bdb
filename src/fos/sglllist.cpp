/*
 * Links nodes at the head, behind a given node or at the tail. Each insertion first gets a node
 * that already points to its successor and only then hooks it in and raises dwCount, so a failed
 * allocation leaves the list unchanged. A search yields the node that removal expects, and
 * destruction empties the list through that same removal.
 */
#include "sglllist.h"

#include "tmalloc.h"

namespace {

SGL_LLIST_NODE* NewNode(void* pData, SGL_LLIST_NODE* pNext)
{
    auto* pNode = static_cast<SGL_LLIST_NODE*>(t_malloc(sizeof(SGL_LLIST_NODE)));
    if (pNode != nullptr) {
        pNode->pNext = pNext;
        pNode->pData = pData;
    }
    return pNode;
}

} // namespace

SGL_LLIST* sgl_llist_create(void)
{
    auto* pList = static_cast<SGL_LLIST*>(t_malloc(sizeof(SGL_LLIST)));
    if (pList != nullptr) {
        pList->pHead = nullptr;
        pList->dwCount = 0;
    }
    return pList;
}

SGL_LLIST_NODE* sgl_llist_add(SGL_LLIST* pList, void* pData)
{
    if (pList == nullptr)
        return nullptr;
    SGL_LLIST_NODE* pNode = NewNode(pData, pList->pHead);
    if (pNode != nullptr) {
        pList->pHead = pNode;
        ++pList->dwCount;
    }
    return pNode;
}

SGL_LLIST_NODE* sgl_list_add_at(SGL_LLIST* pList, SGL_LLIST_NODE* pNode, void* pData)
{
    if (pList == nullptr || pNode == nullptr)
        return nullptr;
    SGL_LLIST_NODE* pNew = NewNode(pData, pNode->pNext);
    if (pNew != nullptr) {
        pNode->pNext = pNew;
        ++pList->dwCount;
    }
    return pNew;
}

SGL_LLIST_NODE* sgl_llist_add_end(SGL_LLIST* pList, void* pData)
{
    if (pList == nullptr)
        return nullptr;
    // An empty list has no last node to insert behind, so the head insertion serves instead.
    if (pList->pHead == nullptr)
        return sgl_llist_add(pList, pData);
    // No tail pointer is kept, so each append walks the whole list.
    SGL_LLIST_NODE* pLast = pList->pHead;
    while (pLast->pNext != nullptr)
        pLast = pLast->pNext;
    return sgl_list_add_at(pList, pLast, pData);
}

SGL_LLIST_NODE* sgl_llist_search(SGL_LLIST* pList, const void* pKey, SGL_LLIST_SEARCHFN pfnMatch)
{
    if (pList == nullptr || pfnMatch == nullptr)
        return nullptr;
    // pNext is read after the predicate returns, so the predicate must not remove the node it is
    // shown.
    for (SGL_LLIST_NODE* pNode = pList->pHead; pNode != nullptr; pNode = pNode->pNext) {
        if (pfnMatch(pNode->pData, pKey))
            return pNode;
    }
    return nullptr;
}

void* sgl_llist_remove(SGL_LLIST* pList, SGL_LLIST_NODE* pNode)
{
    if (pList == nullptr || pList->pHead == nullptr || pNode == nullptr)
        return nullptr;
    if (pList->pHead == pNode) {
        pList->pHead = pNode->pNext;
    } else {
        // Finds the predecessor: removing C from A, B, C stops at B. Running off the end means
        // pNode is not in this list.
        SGL_LLIST_NODE* pPrev = pList->pHead;
        while (pPrev != nullptr && pPrev->pNext != pNode)
            pPrev = pPrev->pNext;
        if (pPrev == nullptr)
            return nullptr;
        pPrev->pNext = pNode->pNext;
    }
    --pList->dwCount;
    // The element must be fetched before its node is freed.
    void* pData = pNode->pData;
    t_free(pNode);
    return pData;
}

void sgl_llist_destroy(SGL_LLIST* pList)
{
    if (pList == nullptr)
        return;
    // Removing the head each time avoids the search for a predecessor.
    while (pList->pHead != nullptr)
        sgl_llist_remove(pList, pList->pHead);
    t_free(pList);
}

void* sgl_llist_retrieve(SGL_LLIST* /*pList*/, SGL_LLIST_NODE* pNode)
{
    return pNode != nullptr ? pNode->pData : nullptr;
}

DWORD sgl_llist_count(SGL_LLIST* pList)
{
    return pList != nullptr ? pList->dwCount : 0;
}
