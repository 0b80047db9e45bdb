#include "oscpu.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <bitset>
#include <thread>

unsigned OsCoresAvailable()
{
    // The processors of the process's affinity mask (start /affinity, job
    // objects); a machine with several processor groups counts the group
    // the process runs in.
    DWORD_PTR dwProcess = 0;
    DWORD_PTR dwSystem = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &dwProcess, &dwSystem)) {
        const auto n = std::bitset<sizeof(DWORD_PTR) * 8>(dwProcess).count();
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

void OsAdviseLargePages(void* p, std::size_t cb)
{
    // Large pages on Windows need a privilege the analyser does not ask for:
    // the memory keeps its usual pages.
    (void)p;
    (void)cb;
}
