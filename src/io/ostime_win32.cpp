#include "ostime.h"

#include "tzdb.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Local time comes from the time zone database compiled in (tzdb.h), not
// from the C runtime: the runtime applies a zone's current rules to every
// year, so stamps from before a zone last changed its rules would be an hour
// off. The zone is the one TZ names, as the GNU C library reads it (a name
// of the database, with or without a leading ':', or a rule string such as
// "CET-1CEST,M3.5.0,M10.5.0/3"; anything else is UTC). Without TZ it is the
// zone Windows is set to, found in the database by its Windows name. A
// Windows zone the mapping does not know is left to the C runtime, as is
// said once on standard error.

namespace {

// How local time is found for the zone in force; made once per TZ value and
// kept, so that a thread still converting with one never sees it go.
struct Source
{
    const tzdb::Zone* pZone = nullptr; // a zone of the database
    bool bRule = false;                // else a rule string (or UTC)
    tzdb::PosixRule rule;
    // Neither: the C runtime's local time.
};

// The last instant the C runtime converts (the end of the year 3000).
constexpr std::int64_t kLastInstant = 32535215999;

std::string WindowsZoneName()
{
    DYNAMIC_TIME_ZONE_INFORMATION info{};
    if (::GetDynamicTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID)
        return {};
    std::string name;
    for (const WCHAR* p = info.TimeZoneKeyName; *p != 0 && p < std::end(info.TimeZoneKeyName); ++p)
        name += *p < 0x80 ? static_cast<char>(*p) : '?';
    return name;
}

Source MakeSource(const char* szTz)
{
    Source s;
    if (szTz != nullptr) {
        std::string_view sv = szTz;
        if (!sv.empty() && sv[0] == ':')
            sv.remove_prefix(1);
        s.pZone = tzdb::FindZone(sv);
        if (s.pZone == nullptr) {
            s.bRule = true;
            if (!tzdb::ParsePosixRule(sv, &s.rule))
                s.rule = tzdb::PosixRule{}; // UTC
        }
        return s;
    }
    const std::string windows = WindowsZoneName();
    s.pZone = tzdb::FindZone(tzdb::ZoneOfWindowsName(windows));
    if (s.pZone == nullptr) {
        static std::once_flag s_said;
        std::call_once(s_said, [&windows] {
            const std::string shown = windows.empty() ? "(no name)" : "\"" + windows + "\"";
            std::fprintf(stderr,
                         "The Windows time zone %s is not in the time zone database: "
                         "dates follow the Windows C runtime, which applies the zone's "
                         "current rules to every year.\n",
                         shown.c_str());
        });
    }
    return s;
}

} // namespace

namespace {

std::mutex& ZoneMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

} // namespace

std::optional<std::string> OsTimeZoneSetting()
{
    const std::lock_guard<std::mutex> lock(ZoneMutex());
    const char* szTz = std::getenv("TZ");
    return szTz != nullptr ? std::optional<std::string>(szTz) : std::nullopt;
}

// The database's zones need no state of the runtime: a session only finds
// the zone's source, made once per TZ value and kept. The runtime's own zone
// (a Windows zone the database does not know) is read with _tzset.
OsZoneSession::OsZoneSession(const std::optional<std::string>& tz) : m_lock(ZoneMutex())
{
    static auto* s_pSources = new std::map<std::string, std::unique_ptr<Source>>; // never freed
    // An empty TZ is no TZ to the C runtime.
    const char* szTz = tz && !tz->empty() ? tz->c_str() : nullptr;
    const std::string key = szTz != nullptr ? "=" + std::string(szTz) : std::string();
    auto it = s_pSources->find(key);
    if (it == s_pSources->end())
        it = s_pSources->emplace(key, std::make_unique<Source>(MakeSource(szTz))).first;
    const Source* pSource = it->second.get();
    if (pSource->pZone == nullptr && !pSource->bRule)
        ::_tzset();
    m_pSource = pSource;
}

OsZoneSession::~OsZoneSession() = default;

bool OsZoneSession::LocalTime(std::time_t t, std::tm* pTm) const
{
    const auto* pSource = static_cast<const Source*>(m_pSource);
    if (pSource->pZone == nullptr && !pSource->bRule)
        return ::localtime_s(pTm, &t) == 0;
    // As the C runtime: nothing before 1970 or after the year 3000.
    const auto ll = static_cast<std::int64_t>(t);
    if (ll < 0 || ll > kLastInstant)
        return false;
    const std::int32_t lOff = pSource->pZone != nullptr ? pSource->pZone->OffsetAt(ll)
                                                        : tzdb::PosixOffset(pSource->rule, ll);
    const std::int64_t llLocal = ll + lOff;
    const std::int64_t llDays = llLocal >= 0 ? llLocal / 86400 : (llLocal - 86399) / 86400;
    const auto iSecs = static_cast<int>(llLocal - llDays * 86400);
    std::int64_t llYear = 0;
    int iMonth = 0, iDay = 0;
    tzdb::CivilFromDays(llDays, &llYear, &iMonth, &iDay);
    *pTm = std::tm{};
    pTm->tm_year = static_cast<int>(llYear - 1900);
    pTm->tm_mon = iMonth - 1;
    pTm->tm_mday = iDay;
    pTm->tm_hour = iSecs / 3600;
    pTm->tm_min = iSecs / 60 % 60;
    pTm->tm_sec = iSecs % 60;
    pTm->tm_wday = static_cast<int>(((llDays + 4) % 7 + 7) % 7); // 1970-01-01: Thursday
    pTm->tm_yday = static_cast<int>(llDays - tzdb::DaysFromCivil(llYear, 1, 1));
    // The table keeps offsets only: whether one is daylight saving shows
    // for rule strings alone (and is used by no caller).
    pTm->tm_isdst = pSource->bRule && pSource->rule.bDst && lOff == pSource->rule.lDstOff ? 1 : 0;
    return true;
}
