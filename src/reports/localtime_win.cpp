// The C runtime's local time on Windows: the one place that asks it for a
// broken-down time (see localtime_posix.cpp for other systems).
#if defined(_WIN32)

#include "localtime.h"

#include <ctime>

bool LibraryLocalTime(std::int64_t t, LocalFields* pFields)
{
    const auto tt = static_cast<std::time_t>(t);
    if (static_cast<std::int64_t>(tt) != t)
        return false; // does not fit this platform's time_t
    std::tm tm{};
    if (localtime_s(&tm, &tt) != 0)
        return false; // the runtime has no local time before 1970
    *pFields = {tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_hour,
                tm.tm_min,         tm.tm_sec, tm.tm_wday};
    return true;
}

void LibraryReadZone()
{
    _tzset();
}

#endif
