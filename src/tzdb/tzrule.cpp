/*
 * Reads POSIX TZ rule strings and works out the UTC offset they give at an instant. The small
 * parsers take a view by reference and cut off its front what they have read, so ParsePosixRule
 * calls them in the order of the text and expects an empty view at the end. PosixOffset finds the
 * UTC year of the instant, has PosixChanges turn the two yearly dates into instants, and compares.
 * The calendar arithmetic counts years from 1 March, which puts the leap day last.
 */
#include "tzrule.h"

#include <cctype>

namespace tzdb {

namespace {

// Rounds towards minus infinity, for b > 0, where plain division rounds towards zero: one second
// before 1970 is day -(86400 / 86400) = -1, not day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

bool IsLeap(std::int64_t y)
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// A zone's abbreviation: three or more letters, or anything of letters,
// digits and signs between '<' and '>'.
bool ParseName(std::string_view& sv)
{
    std::size_t n = 0;
    if (!sv.empty() && sv[0] == '<') {
        n = 1;
        while (n < sv.size() && sv[n] != '>') {
            const unsigned char c = static_cast<unsigned char>(sv[n]);
            if (!std::isalnum(c) && c != '+' && c != '-')
                return false;
            ++n;
        }
        // n is the index of the closing '>', so n < 4 means fewer than three characters in
        // between: "<+03>" has n = 4 and passes.
        if (n >= sv.size() || n < 4)
            return false;
        sv.remove_prefix(n + 1);
        return true;
    }
    while (n < sv.size() && std::isalpha(static_cast<unsigned char>(sv[n])))
        ++n;
    if (n < 3)
        return false;
    sv.remove_prefix(n);
    return true;
}

bool ParseNumber(std::string_view& sv, int iMax, int* pValue)
{
    int v = 0;
    std::size_t n = 0;
    while (n < sv.size() && std::isdigit(static_cast<unsigned char>(sv[n]))) {
        v = v * 10 + (sv[n] - '0');
        // Checked after each digit, so a long run of digits fails before v can overflow.
        if (v > iMax)
            return false;
        ++n;
    }
    if (n == 0)
        return false;
    sv.remove_prefix(n);
    *pValue = v;
    return true;
}

// [+-]hh[:mm[:ss]] in seconds; iMaxHours bounds the hours.
bool ParseTime(std::string_view& sv, int iMaxHours, std::int32_t* pSecs)
{
    int iSign = 1;
    if (!sv.empty() && (sv[0] == '+' || sv[0] == '-')) {
        iSign = sv[0] == '-' ? -1 : 1;
        sv.remove_prefix(1);
    }
    int h = 0, m = 0, s = 0;
    if (!ParseNumber(sv, iMaxHours, &h))
        return false;
    if (!sv.empty() && sv[0] == ':') {
        sv.remove_prefix(1);
        if (!ParseNumber(sv, 59, &m))
            return false;
        if (!sv.empty() && sv[0] == ':') {
            sv.remove_prefix(1);
            if (!ParseNumber(sv, 59, &s))
                return false;
        }
    }
    *pSecs = iSign * (h * 3600 + m * 60 + s);
    return true;
}

bool ParseDate(std::string_view& sv, RuleDate* pDate)
{
    RuleDate d;
    if (!sv.empty() && sv[0] == 'J') {
        sv.remove_prefix(1);
        d.cKind = 'J';
        if (!ParseNumber(sv, 365, &d.iA) || d.iA < 1)
            return false;
    } else if (!sv.empty() && sv[0] == 'M') {
        sv.remove_prefix(1);
        if (!ParseNumber(sv, 12, &d.iA) || d.iA < 1 || sv.empty() || sv[0] != '.')
            return false;
        sv.remove_prefix(1);
        if (!ParseNumber(sv, 5, &d.iB) || d.iB < 1 || sv.empty() || sv[0] != '.')
            return false;
        sv.remove_prefix(1);
        if (!ParseNumber(sv, 6, &d.iC))
            return false;
    } else {
        d.cKind = 'D';
        if (!ParseNumber(sv, 365, &d.iA))
            return false;
    }
    if (!sv.empty() && sv[0] == '/') {
        sv.remove_prefix(1);
        // Up to 167 hours either way of midnight, so a change can fall days before or after the
        // date named.
        if (!ParseTime(sv, 167, &d.lSecs))
            return false;
    }
    *pDate = d;
    return true;
}

// Seconds from 1 January 00:00 of year y to the local time of the change.
std::int64_t ChangeInYear(const RuleDate& d, std::int64_t y)
{
    std::int64_t llDay = 0; // day of the year, 0-based
    switch (d.cKind) {
    case 'J':
        // J60 is 1 March in each year: index 59 in a common year, 60 in a leap year, as 29
        // February has no number in this form.
        llDay = d.iA - 1 + (IsLeap(y) && d.iA >= 60 ? 1 : 0);
        break;
    case 'D':
        llDay = d.iA;
        break;
    default: {
        const std::int64_t llFirst = DaysFromCivil(y, d.iA, 1);
        const int iWdayFirst =
            static_cast<int>(((llFirst + 4) % 7 + 7) % 7); // 1970-01-01: Thursday
        // The first such weekday of the month, then whole weeks on. M10.5.0 in 2024: 1 October is
        // a Tuesday (2), so 1 + 5 + 28 = 34, and the loop below steps back to Sunday 27 October.
        int iMday = 1 + (d.iC - iWdayFirst + 7) % 7 + 7 * (d.iB - 1);
        static constexpr int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int iLen = kLen[d.iA - 1] + (d.iA == 2 && IsLeap(y) ? 1 : 0);
        while (iMday > iLen)
            iMday -= 7;
        llDay = DaysFromCivil(y, d.iA, iMday) - DaysFromCivil(y, 1, 1);
        break;
    }
    }
    return llDay * 86400 + d.lSecs;
}

} // namespace

std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Day 0 of this count is 1 March of year 0, which lies 719468 days before 1970-01-01.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t llDays, std::int64_t* pllYear, int* piMonth, int* piDay)
{
    const std::int64_t z = llDays + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365; the last term keeps the final day of an era,
    // 146096, in year 399 instead of 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    *piDay = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *piMonth = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *pllYear = yoe + era * 400 + (*piMonth <= 2 ? 1 : 0);
}

bool ParsePosixRule(std::string_view sv, PosixRule* pRule)
{
    // Filled on the side and copied out on success alone, so *pRule is unchanged when the string
    // is refused.
    PosixRule r;
    std::int32_t lSecs = 0;
    // The form counts hours west of UTC.
    if (!ParseName(sv) || !ParseTime(sv, 24, &lSecs))
        return false;
    r.lStdOff = -lSecs;
    if (sv.empty()) {
        *pRule = r;
        return true;
    }
    if (!ParseName(sv))
        return false;
    r.bDst = true;
    r.lDstOff = r.lStdOff + 3600;
    if (!sv.empty() && sv[0] != ',') {
        if (!ParseTime(sv, 24, &lSecs))
            return false;
        r.lDstOff = -lSecs;
    }
    if (sv.empty() || sv == ",") {
        // No rules: the second Sunday of March to the first of November.
        r.start = {'M', 3, 2, 0, 7200};
        r.end = {'M', 11, 1, 0, 7200};
    } else {
        if (sv[0] != ',')
            return false;
        sv.remove_prefix(1);
        if (!ParseDate(sv, &r.start) || sv.empty() || sv[0] != ',')
            return false;
        sv.remove_prefix(1);
        if (!ParseDate(sv, &r.end) || !sv.empty())
            return false;
    }
    *pRule = r;
    return true;
}

void PosixChanges(const PosixRule& rule, std::int64_t llYear, std::int64_t* pStart,
                  std::int64_t* pEnd)
{
    // For CET-1CEST,M3.5.0,M10.5.0/3 in 2024: 31 March 02:00 less 3600 and 27 October 03:00 less
    // 7200, both 01:00 UTC.
    const std::int64_t llJan1 = DaysFromCivil(llYear, 1, 1) * 86400;
    // Each change is given in the local time in force before it.
    *pStart = llJan1 + ChangeInYear(rule.start, llYear) - rule.lStdOff;
    *pEnd = llJan1 + ChangeInYear(rule.end, llYear) - rule.lDstOff;
}

std::int32_t PosixOffset(const PosixRule& rule, std::int64_t t)
{
    if (!rule.bDst)
        return rule.lStdOff;
    std::int64_t llYear = 0;
    int iMonth = 0, iDay = 0;
    CivilFromDays(FloorDiv(t, 86400), &llYear, &iMonth, &iDay);
    std::int64_t llStart = 0, llEnd = 0;
    PosixChanges(rule, llYear, &llStart, &llEnd);
    // South of the equator the start falls later in the year than the end, so daylight saving
    // covers both ends of the year. The start instant itself belongs to daylight saving, the end
    // instant does not.
    const bool bDst = llStart > llEnd ? (t < llEnd || t >= llStart) : (t >= llStart && t < llEnd);
    return bDst ? rule.lDstOff : rule.lStdOff;
}

} // namespace tzdb
