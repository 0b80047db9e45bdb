/*
 * Counts processors from the scheduler's affinity mask and passes large-page advice on to madvise,
 * whose result is dropped.
 */
#include "oscpu.h"

#include <sched.h>
#include <sys/mman.h>
#include <thread>

unsigned OsCoresAvailable()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    // Reached when the mask cannot be read; a 0 here means unknown.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

void OsAdviseLargePages(void* p, std::size_t cb)
{
#ifdef MADV_HUGEPAGE
    (void)::madvise(p, cb, MADV_HUGEPAGE); // where large pages cannot be had, small ones serve
#else
    (void)p;
    (void)cb;
#endif
}
