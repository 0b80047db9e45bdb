// Date texts of export time stamps: "Www Mmm dd hh:mm:ss yyyy" in local time.
// One renderer makes every text (PutDateWords); the calendar table gives
// the date of every local day from 1970 to 2059 without arithmetic, and the
// in-place form (TimeTextTo) converts a stamp without a call in the common
// case, for the line writers of the long logs.
//
// The zone is the one of the run the calling thread works for (runinputs.h);
// on a thread outside a run, the zone TZ names at each conversion.
#ifndef KV_DATETEXT_H
#define KV_DATETEXT_H

#include "localtime.h"
#include "numtext.h"
#include "runinputs.h"
#include "ttypes.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Seconds added to an export time stamp to give seconds since 1970-01-01 UTC.
constexpr DWORD TIME_STAMP_OFFSET = 315525600u;

// Local date text of an export time stamp, e.g. "Wed Jan 02 02:03:55 1980".
// Null when dwDT lies outside the convertible range. The text lives in one
// buffer per thread that the next call overwrites.
const char* CalcTimeString(DWORD dwDT);
// The same text with its length, in the same buffer; empty where
// CalcTimeString gives null.
std::string_view TimeText(DWORD dwDT);

// The zone the calling thread converts in: its run's, else the one TZ
// names now.
inline const LocalZone& ZoneInForce()
{
    const LocalZone* p = ThisThreadRunInputs().pZone;
    return p != nullptr ? *p : CurrentLocalZone();
}

// Holds one zone on the calling thread (and the threads a run starts from
// it) for a loop over many stamps: the zone in force when it is made.
class ZoneScope
{
  public:
    ZoneScope() : m_scope({&ZoneInForce(), ThisThreadRunInputs().nThreads}) {}

  private:
    RunInputsScope m_scope;
};

namespace datetext_detail {

// "Www Mmm " for every weekday and month, eight bytes each: the only copy of
// the names.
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

// "yyyy" of a four-digit year as the 32-bit word of its characters.
constexpr std::uint32_t YearWord(unsigned y)
{
    return ('0' + y / 1000) | ('0' + y / 100 % 10) << 8 | ('0' + y / 10 % 10) << 16 |
           ('0' + y % 10) << 24;
}

// The one renderer: writes "Www Mmm dd hh:mm:ss yyyy" (24 characters, no
// terminator) at pDest as three words of eight characters made in
// registers: three stores, which a copy that follows can read back at once
// (characters stored one or two at a time cannot be read back as a word
// without a stall). Weekday 0 to 6, month 0 to 11, day and second 0 to 99,
// minute of the day below 24 * 60, the year as a YearWord.
[[gnu::always_inline]] inline void PutDateWords(char* pDest, unsigned uWday, unsigned uMon,
                                                unsigned uMday, unsigned uMinute, unsigned uSec,
                                                std::uint32_t uYearWord)
{
    using namespace numtext_detail;
    const std::uint64_t w0 = LoadLe64(kWdayMon[uWday * 12 + uMon].data());
    const std::uint64_t w1 =
        std::uint64_t{PairWord(uMday)} | (std::uint64_t{' '} << 16) | kClockWords[uMinute];
    const std::uint64_t w2 = std::uint64_t{':'} | (std::uint64_t{PairWord(uSec)} << 8) |
                             (std::uint64_t{' '} << 24) | (std::uint64_t{uYearWord} << 32);
    StoreLe64(pDest, w0);
    StoreLe64(pDest + 8, w1);
    StoreLe64(pDest + 16, w2);
}

// The calendar of every local day from 1970 to 2059, two bytes a day (day
// of the month in bits 0 to 4, month 0 to 11 in bits 5 to 8, year minus 1970
// above), made from the storage library's calendar when the program starts.
// Every date of the logs falls into it: stamps in no order (a log of many
// years, a restored base) touch a few thousand days, whose dates are looked
// up instead of worked out, and at 64 KiB, of which a log of thirty years
// reads about a third, the table stays close to the processor.
inline constexpr std::uint64_t kCalendarDays = 1u << 15;
inline constexpr unsigned kCalendarYear = 1970;
extern const std::array<std::uint16_t, kCalendarDays> g_calendar;

// "yyyy" of the calendar's years.
inline constexpr auto kYearWords = [] {
    std::array<std::uint32_t, 128> a{};
    for (unsigned y = 0; y < a.size(); ++y)
        a[y] = YearWord(kCalendarYear + y);
    return a;
}();

// Local seconds within the calendar table; dates outside it (a zone offset
// of years, not hours) go through the fields.
[[gnu::always_inline]] inline bool InCalendar(std::int64_t llLocal)
{
    return llLocal >= 0 && static_cast<std::uint64_t>(llLocal) < kCalendarDays * 86400;
}

// The text of uLocal, local seconds within the calendar table, at pDest.
[[gnu::always_inline]] inline void PutCalendarText(std::uint64_t uLocal, char* pDest)
{
    const std::uint64_t uDay = uLocal / 86400;
    const auto uSec = static_cast<unsigned>(uLocal - uDay * 86400);
    const unsigned uDate = g_calendar[uDay];
    const unsigned uMinute = uSec / 60;
    PutDateWords(pDest, static_cast<unsigned>((uDay + 4) % 7), // 1970-01-01 was a Thursday
                 uDate >> 5 & 15, uDate & 31, uMinute, uSec - uMinute * 60, kYearWords[uDate >> 9]);
}

// The UTC instant of an export time stamp in *pTime; false outside the
// convertible range (the sum wraps above 0xFFFFFFFF).
[[gnu::always_inline]] inline bool StampInstant(DWORD dwDT, DWORD* pTime)
{
    *pTime = dwDT + TIME_STAMP_OFFSET;
    return *pTime <= 0x7FFFFFFFu && *pTime >= TIME_STAMP_OFFSET;
}

// TimeTextTo where the zone's table is still to be asked: a chunk of the
// zone met for the first time, a thread outside a run.
bool TimeTextToSlow(DWORD dwDT, char* pDest);

} // namespace datetext_detail

// The date text of dwDT written in place at pDest (24 bytes, no terminator)
// when it has the usual 24 characters; false, and nothing written, otherwise
// (no text, a date outside the calendar table, a leap second): TimeText
// gives it then. Leaves TimeText's buffer alone. Expanded where it is called:
// the common case (the stamp's part of the zone's table made) has no call.
[[gnu::always_inline]] inline bool TimeTextTo(DWORD dwDT, char* pDest)
{
    using namespace datetext_detail;
    DWORD Time = 0;
    const LocalZone* pZone = ThisThreadRunInputs().pZone;
    std::int64_t llLocal = 0;
    if (pZone != nullptr && StampInstant(dwDT, &Time) && pZone->KnownLocal(Time, &llLocal) &&
        InCalendar(llLocal)) [[likely]] {
        PutCalendarText(static_cast<std::uint64_t>(llLocal), pDest);
        return true;
    }
    return TimeTextToSlow(dwDT, pDest);
}

#endif
