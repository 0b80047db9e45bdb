// Rule strings of the POSIX TZ form ("CET-1CEST,M3.5.0,M10.5.0/3"), read and
// applied as the GNU C library does: the form a user may put in TZ, and the
// form in which the time zone database states a zone's rules after its last
// listed change. Also the calendar arithmetic both need.
#ifndef KV_TZRULE_H
#define KV_TZRULE_H

#include <cstdint>
#include <string_view>

namespace tzdb {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar
// (month 1 to 12), and back.
std::int64_t DaysFromCivil(std::int64_t llYear, int iMonth, int iDay);
void CivilFromDays(std::int64_t llDays, std::int64_t* pllYear, int* piMonth, int* piDay);

// One of the two yearly changes: in Julian form ('J', day 1 to 365, 29
// February never counted), by day of the year ('D', 0 to 365) or as the
// d-th weekday of week w of month m ('M', w 5 being the last), at a local
// time of day in seconds (negative or beyond a day allowed).
struct RuleDate
{
    char cKind = 'M';
    int iA = 0, iB = 0, iC = 0; // J/D: the day; M: month, week, weekday
    std::int32_t lSecs = 7200;
};

// A rule string: a standard offset, and a daylight-saving offset with the
// changes into and out of it. Offsets are seconds east of UTC.
struct PosixRule
{
    std::int32_t lStdOff = 0;
    std::int32_t lDstOff = 0;
    bool bDst = false;
    RuleDate start, end;
};

// Reads a rule string; false when it is not one (the GNU C library then
// takes UTC). A daylight-saving zone without rules ("EST5EDT") changes as
// the United States do today.
bool ParsePosixRule(std::string_view sv, PosixRule* pRule);

// The offset in force at the UTC instant t.
std::int32_t PosixOffset(const PosixRule& rule, std::int64_t t);

// The UTC instants in the UTC year llYear at which the rule starts and ends
// daylight saving (only for a rule with daylight saving).
void PosixChanges(const PosixRule& rule, std::int64_t llYear, std::int64_t* pStart,
                  std::int64_t* pEnd);

} // namespace tzdb

#endif
