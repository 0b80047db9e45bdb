// Singly linked list of untyped element pointers. The list owns its header
// and nodes (allocated with t_malloc), never the elements. No locking: each
// user guards its lists itself.
#ifndef KV_SGLLLIST_H
#define KV_SGLLLIST_H

#include "ttypes.h"

struct SGL_LLIST_NODE
{
    SGL_LLIST_NODE* pNext; // next node or none
    void* pData;           // the caller's element
};

struct SGL_LLIST
{
    SGL_LLIST_NODE* pHead; // first node or none
    DWORD dwCount;         // number of nodes reachable from pHead
};

// Search predicate: (node's element, caller's key); non-zero means a match.
typedef BOOLEAN (*SGL_LLIST_SEARCHFN)(void* pData, const void* pKey);

SGL_LLIST* sgl_llist_create(void);
// Inserts at the head. Returns the new node, none when out of memory.
SGL_LLIST_NODE* sgl_llist_add(SGL_LLIST* pList, void* pData);
// Inserts right after pNode, a node of pList.
SGL_LLIST_NODE* sgl_list_add_at(SGL_LLIST* pList, SGL_LLIST_NODE* pNode, void* pData);
// Inserts at the tail.
SGL_LLIST_NODE* sgl_llist_add_end(SGL_LLIST* pList, void* pData);
// First node from the head whose element matches the key; none otherwise.
SGL_LLIST_NODE* sgl_llist_search(SGL_LLIST* pList, const void* pKey, SGL_LLIST_SEARCHFN pfnMatch);
// Unlinks and frees pNode; returns its element, none when the list is empty
// or pNode is not in it (then nothing changes).
void* sgl_llist_remove(SGL_LLIST* pList, SGL_LLIST_NODE* pNode);
// Frees all nodes and the header, not the elements. None does nothing.
void sgl_llist_destroy(SGL_LLIST* pList);
// The node's element (the list is not used).
void* sgl_llist_retrieve(SGL_LLIST* pList, SGL_LLIST_NODE* pNode);
DWORD sgl_llist_count(SGL_LLIST* pList);

#endif
