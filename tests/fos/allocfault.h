// Test helper: makes an allocation of the storage library fail for the
// lifetime of the object, and switches the fault off again on destruction.
#ifndef KV_TEST_ALLOCFAULT_H
#define KV_TEST_ALLOCFAULT_H

#include "tmalloc.h"

class AllocFault
{
  public:
    // The dwNth allocation attempt from now on fails (1 = the next one); with
    // bSticky every later attempt fails too.
    explicit AllocFault(DWORD dwNth, bool bSticky = false)
    {
        t_SetAllocFault(dwNth, bSticky ? TRUE : FALSE);
    }
    ~AllocFault() { t_SetAllocFault(0, FALSE); }
    AllocFault(const AllocFault&) = delete;
    AllocFault& operator=(const AllocFault&) = delete;
    DWORD Attempts() const { return t_GetAllocAttempts(); }
};

#endif
