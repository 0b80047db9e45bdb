// Processors the process may run on, how its memory is backed (one source
// file per system implements these, oscpu_posix.cpp here), and a hint to
// the processor about memory about to be written.
#ifndef KV_OSCPU_H
#define KV_OSCPU_H

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define KV_PREFETCH_FOR_WRITE 1
#endif

// Cores this process may run on, affinity masks and CPU sets included; at
// least 1.
unsigned OsCoresAvailable();

// The size of a large page where the system has them.
inline constexpr std::size_t kOsLargePage = std::size_t{2} << 20;
// Asks the system to back the memory [p, p + cb), allocated by the process
// and aligned to kOsLargePage, with large pages: memory read at random then
// costs fewer address translations. A hint, which a system may ignore.
void OsAdviseLargePages(void* p, std::size_t cb);

// Whether the processor takes a hint to fetch a cache line for writing
// (x86's PREFETCHW, which the processor names by a bit of CPUID
// 0x80000001); asked once.
inline bool CpuPrefetchesForWrite()
{
#ifdef KV_PREFETCH_FOR_WRITE
    static const bool bHas = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & bit_PRFCHW) != 0;
    }();
    return bHas;
#else
    return false;
#endif
}

// Fetches the cache line of the address u for writing, where
// CpuPrefetchesForWrite: memory written a line at a time then finds its
// lines owned instead of stalling on each. A hint: u may be any address,
// a prefetch never faults.
inline void CpuPrefetchForWrite(std::uintptr_t u)
{
#ifdef KV_PREFETCH_FOR_WRITE
    asm volatile("prefetchw (%0)" ::"r"(u));
#else
    (void)u;
#endif
}

#endif
