// Operating-system layer of the storage library: unnamed recursive mutexes.
// A mutex is created not owned; its holder may acquire it again and must
// release it as often. Built on the C++ standard library, safe for several
// threads. Used by the I/O manager and the ID manager.
#ifndef KV_IOMGROS_H
#define KV_IOMGROS_H

#include "ttypes.h"

struct IOOS_MUTEX;              // opaque
typedef IOOS_MUTEX* HIOOSMUTEX; // handle of one mutex; none is nullptr

// Creates an unnamed mutex, not owned. Returns none when out of memory.
HIOOSMUTEX IOOS_CreateMutex(void);
// Waits without a time limit until the calling thread owns the mutex (one
// more level when it owns it already). No handle: does nothing.
void IOOS_AcquireMutex(HIOOSMUTEX hMutex);
// Acquires without waiting: TRUE when the calling thread now holds one more
// level, FALSE when another thread holds the mutex or there is no handle.
BOOLEAN IOOS_TryAcquireMutex(HIOOSMUTEX hMutex);
// Gives up one level. FALSE (and nothing changes) when the calling thread
// does not hold the mutex or there is no handle.
BOOLEAN IOOS_ReleaseMutex(HIOOSMUTEX hMutex);
// Number of levels the calling thread holds (0 when it is not the owner).
DWORD IOOS_MutexHeldLevels(HIOOSMUTEX hMutex);
// Destroys the mutex. No thread may hold it or wait on it any more;
// none does nothing.
void IOOS_CloseMutex(HIOOSMUTEX hMutex);

#endif
