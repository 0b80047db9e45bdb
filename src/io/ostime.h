// The computer's time zone (one source file per system implements this,
// ostime_posix.cpp here).
#ifndef KV_OSTIME_H
#define KV_OSTIME_H

#include <ctime>
#include <mutex>
#include <optional>
#include <string>

// What TZ holds now; none when it is not set (the system's zone).
std::optional<std::string> OsTimeZoneSetting();

// Local times in one zone. The C library keeps one zone for the whole
// process: while a session lives, the library is set to the zone tz names
// (as TZ would name it; none: the system's zone) and no other session
// changes it. Sessions of different zones take turns. TZ in the environment
// is the same before and after.
class OsZoneSession
{
  public:
    explicit OsZoneSession(const std::optional<std::string>& tz);
    ~OsZoneSession();
    OsZoneSession(const OsZoneSession&) = delete;
    OsZoneSession& operator=(const OsZoneSession&) = delete;

    // Local time of t in the session's zone; false when it cannot be given.
    bool LocalTime(std::time_t t, std::tm* pTm) const;

  private:
    std::unique_lock<std::mutex> m_lock;
    // Each system keeps what it needs: the zone's source of the database
    // compiled in (Windows), or the TZ to put back (POSIX).
    [[maybe_unused]] const void* m_pSource = nullptr;
    [[maybe_unused]] bool m_bRestore = false;
    [[maybe_unused]] std::optional<std::string> m_saved;
};

#endif
