#include "ostime.h"

#include <cstdlib>

namespace {

// Every look at TZ and every change of the library's zone, in one order.
std::mutex& ZoneMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

std::optional<std::string> TzNow()
{
    const char* sz = std::getenv("TZ");
    return sz != nullptr ? std::optional<std::string>(sz) : std::nullopt;
}

void SetTz(const std::optional<std::string>& tz)
{
    if (tz)
        ::setenv("TZ", tz->c_str(), 1);
    else
        ::unsetenv("TZ");
}

} // namespace

std::optional<std::string> OsTimeZoneSetting()
{
    const std::lock_guard<std::mutex> lock(ZoneMutex());
    return TzNow();
}

// The library reads its zone from TZ: the session sets TZ to its zone, has
// the library read it (a zone the library holds already costs a comparison),
// and puts the old value back at its end.
OsZoneSession::OsZoneSession(const std::optional<std::string>& tz) : m_lock(ZoneMutex())
{
    m_saved = TzNow();
    if (m_saved != tz) {
        SetTz(tz);
        m_bRestore = true;
    }
    ::tzset();
}

OsZoneSession::~OsZoneSession()
{
    if (m_bRestore)
        SetTz(m_saved);
}

bool OsZoneSession::LocalTime(std::time_t t, std::tm* pTm) const
{
    return ::localtime_r(&t, pTm) != nullptr;
}
