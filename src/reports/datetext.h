// The date text of an export time stamp without a call, for the line writers
// of the long logs: the tables it reads (the calendar, the words of the
// clock and of the names) and the fast path of TimeTextTo, inline. Anything
// not yet in the tables goes to TimeTextToSlow.
#ifndef KV_DATETEXT_H
#define KV_DATETEXT_H

#include "csvhelpers.h"
#include "digitpairs.h"
#include "localtime.h"
#include "ttypes.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace datetext_detail {

// "Www Mmm " for every weekday and month, eight bytes each.
inline constexpr auto kWdayMon = [] {
    constexpr const char* kWeekdayNames = "SunMonTueWedThuFriSat";
    constexpr const char* kMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::array<std::array<char, 8>, 7 * 12> a{};
    for (int w = 0; w < 7; ++w)
        for (int m = 0; m < 12; ++m) {
            auto& e = a[static_cast<std::size_t>(w * 12 + m)];
            for (int k = 0; k < 3; ++k) {
                e[static_cast<std::size_t>(k)] = kWeekdayNames[w * 3 + k];
                e[static_cast<std::size_t>(k + 4)] = kMonthNames[m * 3 + k];
            }
            e[3] = ' ';
            e[7] = ' ';
        }
    return a;
}();

// "00" to "99" as the 16-bit word of their two characters in reading order.
inline std::uint64_t PairWord(unsigned v)
{
    std::uint16_t w;
    std::memcpy(&w, tablefmt_detail::kPairs + 2 * std::size_t{v}, 2);
    return w;
}

// "hh:mm" of every minute of a day, as bytes 3 to 7 of the word of "dd hh:mm"
// (little-endian, the other bytes zero).
inline constexpr auto kClockWords = [] {
    std::array<std::uint64_t, 24 * 60> a{};
    for (unsigned m = 0; m < 24 * 60; ++m) {
        const unsigned h = m / 60;
        const unsigned mm = m % 60;
        const std::uint64_t w = std::uint64_t{'0' + h / 10} | std::uint64_t{'0' + h % 10} << 8 |
                                std::uint64_t{':'} << 16 | std::uint64_t{'0' + mm / 10} << 24 |
                                std::uint64_t{'0' + mm % 10} << 32;
        a[m] = w << 24;
    }
    return a;
}();

// The calendar of every local day from 1970 to 2059, two bytes a day (day
// of the month in bits 0 to 4, month 0 to 11 in bits 5 to 8, year minus 1970
// above). Every date of the logs falls into it: stamps in no order (a log of
// many years, a restored base) touch a few thousand days, whose dates are
// looked up instead of worked out, and at 64 KiB, of which a log of thirty
// years reads about a third, the table stays close to the processor. Made
// once, on first use, by the calendar arithmetic; read by every thread
// without a lock.
inline constexpr std::uint64_t kCalendarDays = 1u << 15;
inline constexpr int kCalendarYear = 1970;

class CalendarTable
{
  public:
    CalendarTable();
    std::uint16_t operator[](std::uint64_t d) const { return m_days[d]; }

  private:
    std::array<std::uint16_t, kCalendarDays> m_days;
};

// The table once it is made, null before: fixed data, made once for the
// process and never changed, like the tables above.
extern std::atomic<const CalendarTable*> g_pCalendar;

// "yyyy" of the calendar's years, as the 32-bit word of its characters.
inline constexpr auto kYearWords = [] {
    std::array<std::uint32_t, 128> a{};
    for (unsigned y = 0; y < a.size(); ++y) {
        const unsigned v = kCalendarYear + y;
        a[y] = ('0' + v / 1000) | ('0' + v / 100 % 10) << 8 | ('0' + v / 10 % 10) << 16 |
               ('0' + v % 10) << 24;
    }
    return a;
}();

// Writes "Www Mmm dd hh:mm:ss yyyy" (24 characters, no terminator) of
// uLocal, local seconds within the calendar table, at pDest, as three words
// of eight characters made in registers: three stores, which a copy that
// follows can read back at once (characters stored one or two at a time
// cannot be read back as a word without a stall).
[[gnu::always_inline]] inline void PutCalendarWords(const CalendarTable& calendar,
                                                    std::uint64_t uLocal, char* pDest)
{
    const std::uint64_t uDay = uLocal / 86400;
    const auto uSec = static_cast<unsigned>(uLocal - uDay * 86400);
    const unsigned uDate = calendar[uDay];
    const auto uWday = static_cast<unsigned>((uDay + 4) % 7); // 1970-01-01 was a Thursday
    std::uint64_t w0;
    std::memcpy(&w0, kWdayMon[uWday * 12 + (uDate >> 5 & 15)].data(), 8);
    const unsigned uMinute = uSec / 60;
    const std::uint64_t w1 =
        PairWord(uDate & 31) | (std::uint64_t{' '} << 16) | kClockWords[uMinute];
    const std::uint64_t w2 = std::uint64_t{':'} | (PairWord(uSec - uMinute * 60) << 8) |
                             (std::uint64_t{' '} << 24) |
                             (std::uint64_t{kYearWords[uDate >> 9]} << 32);
    std::memcpy(pDest, &w0, 8);
    std::memcpy(pDest + 8, &w1, 8);
    std::memcpy(pDest + 16, &w2, 8);
}

// Local seconds within the calendar table; dates outside it (a zone offset
// of years, not hours) are worked out the general way.
[[gnu::always_inline]] inline bool InCalendar(std::int64_t llLocal)
{
    return llLocal >= 0 && static_cast<std::uint64_t>(llLocal) < kCalendarDays * 86400;
}

// Open SameTimeZoneScope objects: while there is one, the zone is not looked
// up again for every time stamp, on any thread.
extern std::atomic<int> g_nSameZoneScopes;

// The UTC instant of an export time stamp in *pTime; false outside the
// convertible range (the sum wraps above 0xFFFFFFFF).
[[gnu::always_inline]] inline bool StampInstant(DWORD dwDT, DWORD* pTime)
{
    *pTime = dwDT + TIME_STAMP_OFFSET;
    return *pTime <= 0x7FFFFFFFu && *pTime >= TIME_STAMP_OFFSET;
}

// TimeTextTo where a table is still to be made or asked: the first stamps of
// a run, a chunk of the zone's table met for the first time, a stamp whose
// zone is not settled by a SameTimeZoneScope.
bool TimeTextToSlow(DWORD dwDT, char* pDest);

} // namespace datetext_detail

// TimeTextTo (see csvhelpers.h), expanded where it is called: the common case
// without a call (zone and calendar tables known, the stamp's part of the
// zone's table made). Everything else, and every stamp outside the
// convertible range, goes the slow way.
[[gnu::always_inline]] inline bool TimeTextToInline(DWORD dwDT, char* pDest)
{
    using namespace datetext_detail;
    if constexpr (std::endian::native != std::endian::little)
        return false;
    DWORD Time = 0;
    const CalendarTable* pCalendar = g_pCalendar.load(std::memory_order_acquire);
    const LocalZone* pZone = g_nSameZoneScopes.load(std::memory_order_relaxed) != 0
                                 ? localtime_detail::g_pCurrentZone.load(std::memory_order_acquire)
                                 : nullptr;
    std::int64_t llLocal = 0;
    if (pCalendar != nullptr && pZone != nullptr && StampInstant(dwDT, &Time) &&
        pZone->KnownLocal(Time, &llLocal) && InCalendar(llLocal)) [[likely]] {
        PutCalendarWords(*pCalendar, static_cast<std::uint64_t>(llLocal), pDest);
        return true;
    }
    return TimeTextToSlow(dwDT, pDest);
}

#endif
