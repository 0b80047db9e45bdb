#include "ostime.h"

// The C runtime's zone: TZ when it is set (in the runtime's own form, such
// as "UTC" or "CET-1CEST"), otherwise the zone of the system.

void OsReloadTimeZone()
{
    ::_tzset();
}

bool OsLocalTime(std::time_t t, std::tm* pTm)
{
    return ::localtime_s(pTm, &t) == 0;
}
