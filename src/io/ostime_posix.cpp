#include "ostime.h"

void OsReloadTimeZone()
{
    ::tzset();
}

bool OsLocalTime(std::time_t t, std::tm* pTm)
{
    return ::localtime_r(&t, pTm) != nullptr;
}
