// Guarded allocator: the storage library's only way to the heap. Every heap
// call runs under one process-wide lock, and the blocks that are out are
// counted in g_lAllocUseCount (-1 when no block is out).
#ifndef KV_TMALLOC_H
#define KV_TMALLOC_H

#include <cstddef>

#include "ttypes.h"

// Blocks handed out and not yet released; -1 when none is out.
extern LONG g_lAllocUseCount;

void* t_malloc(std::size_t size);
void* t_calloc(std::size_t count, std::size_t size);
void* t_realloc(void* pBlock, std::size_t size);
// Releases a block from t_malloc, t_calloc or t_realloc; none does nothing.
void t_free(void* pBlock);

// Test hook for out-of-memory paths. After t_SetAllocFault(n, bSticky) the
// n-th allocation attempt from now on (1 = the next one) fails as if the heap
// were exhausted; with bSticky TRUE every later attempt fails too. n = 0
// switches the fault off. Attempts are calls of t_malloc, t_calloc and of
// t_realloc with a non-zero size.
void t_SetAllocFault(DWORD dwNth, BOOLEAN bSticky);
// Allocation attempts made since the last t_SetAllocFault call.
DWORD t_GetAllocAttempts(void);

#endif
