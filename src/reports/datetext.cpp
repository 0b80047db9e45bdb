#include "datetext.h"

#include "clock.h"

#include <charconv>

namespace datetext_detail {

const std::array<std::uint16_t, kCalendarDays> g_calendar = [] {
    std::array<std::uint16_t, kCalendarDays> a{};
    for (std::uint64_t d = 0; d < kCalendarDays; ++d) {
        LocalFields f{};
        FieldsOfLocalSeconds(static_cast<std::int64_t>(d) * 86400, &f); // within the calendar
        a[d] = static_cast<std::uint16_t>(static_cast<unsigned>(f.iMday) |
                                          static_cast<unsigned>(f.iMon) << 5 |
                                          (static_cast<unsigned>(f.iYear) - kCalendarYear) << 9);
    }
    return a;
}();

} // namespace datetext_detail

using namespace datetext_detail;

namespace {

// Every thread that formats time stamps (the blocks of a long log are
// formatted on several) has its own date text.
thread_local char g_szTimeText[64];

// The text of fields of any origin in g_szTimeText; 0 for fields no text
// exists for.
std::size_t RenderFields(const LocalFields& f)
{
    if (f.iWday < 0 || f.iWday > 6 || f.iMon < 0 || f.iMon > 11 || f.iMday < 0 || f.iMday > 99 ||
        f.iHour < 0 || f.iHour > 23 || f.iMin < 0 || f.iMin > 59 || f.iSec < 0 || f.iSec > 99)
        return 0;
    const bool bFourDigits = f.iYear >= 1000 && f.iYear <= 9999;
    PutDateWords(g_szTimeText, static_cast<unsigned>(f.iWday), static_cast<unsigned>(f.iMon),
                 static_cast<unsigned>(f.iMday), static_cast<unsigned>(f.iHour * 60 + f.iMin),
                 static_cast<unsigned>(f.iSec),
                 bFourDigits ? YearWord(static_cast<unsigned>(f.iYear)) : 0);
    if (bFourDigits) {
        g_szTimeText[24] = '\0';
        return 24;
    }
    auto res = std::to_chars(g_szTimeText + 20, g_szTimeText + sizeof g_szTimeText - 1,
                             static_cast<long>(f.iYear));
    *res.ptr = '\0';
    return static_cast<std::size_t>(res.ptr - g_szTimeText);
}

// Local time of an export time stamp in the zone in force: local seconds,
// or the fields; LocalKind::None outside the convertible range.
LocalKind LocalTimeOfStamp(DWORD dwDT, std::int64_t* pllLocal, LocalFields* pFields)
{
    DWORD Time = 0;
    if (!StampInstant(dwDT, &Time))
        return LocalKind::None;
    return ZoneInForce().ConvertInline(Time, pllLocal, pFields);
}

} // namespace

[[gnu::noinline]] bool datetext_detail::TimeTextToSlow(DWORD dwDT, char* pDest)
{
    std::int64_t llLocal = 0;
    LocalFields f{};
    if (LocalTimeOfStamp(dwDT, &llLocal, &f) != LocalKind::Seconds || !InCalendar(llLocal))
        return false;
    PutCalendarText(static_cast<std::uint64_t>(llLocal), pDest);
    return true;
}

std::string_view TimeText(DWORD dwDT)
{
    std::int64_t llLocal = 0;
    LocalFields f{};
    std::size_t n = 0;
    switch (LocalTimeOfStamp(dwDT, &llLocal, &f)) {
    case LocalKind::Seconds:
        if (InCalendar(llLocal)) {
            PutCalendarText(static_cast<std::uint64_t>(llLocal), g_szTimeText);
            g_szTimeText[24] = '\0';
            n = 24;
        } else if (FieldsOfLocalSeconds(llLocal, &f)) {
            n = RenderFields(f);
        }
        break;
    case LocalKind::Fields:
        n = RenderFields(f);
        break;
    case LocalKind::None:
        break;
    }
    return {g_szTimeText, n};
}

const char* CalcTimeString(DWORD dwDT)
{
    return TimeText(dwDT).empty() ? nullptr : g_szTimeText;
}
