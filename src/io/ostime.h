// The computer's time zone (one source file per system implements this,
// ostime_posix.cpp here).
#ifndef KV_OSTIME_H
#define KV_OSTIME_H

#include <ctime>

// Makes the C library read the time zone again (TZ and the zone files).
void OsReloadTimeZone();
// Local time of t in the zone last loaded; false when it cannot be given.
bool OsLocalTime(std::time_t t, std::tm* pTm);

#endif
