// Processors the process may run on, and how its memory is backed (one
// source file per system implements this, oscpu_posix.cpp here).
#ifndef KV_OSCPU_H
#define KV_OSCPU_H

#include <cstddef>

// Cores this process may run on, affinity masks and CPU sets included; at
// least 1.
unsigned OsCoresAvailable();

// The size of a large page where the system has them.
inline constexpr std::size_t kOsLargePage = std::size_t{2} << 20;
// Asks the system to back the memory [p, p + cb), allocated by the process
// and aligned to kOsLargePage, with large pages: memory read at random then
// costs fewer address translations. A hint, which a system may ignore.
void OsAdviseLargePages(void* p, std::size_t cb);

#endif
