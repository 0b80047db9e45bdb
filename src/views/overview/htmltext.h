// Text helpers of the HTML page: escaping, link targets and calendar dates
// of day numbers.
#ifndef KV_OVERVIEW_HTMLTEXT_H
#define KV_OVERVIEW_HTMLTEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::overview {

// Appends s to out, safe as HTML text and as a quoted attribute value:
// & < > " ' become character references, bytes that are not valid UTF-8
// and control characters other than tab and line feed become U+FFFD, and a
// carriage return becomes a line feed.
void AppendEscaped(std::string& out, std::string_view s);
std::string EscapeHtml(std::string_view s);

// A file name as a relative link target: bytes outside the unreserved set
// (letters, digits, - . _ ~) are percent-encoded, so no name can leave the
// directory of the page or start a scheme. Escape the result for HTML too.
std::string UrlEncodeName(std::string_view s);

// "YYYY-MM-DD" of a number of days since 1970-01-01 (negative before).
std::string DayText(std::int32_t nDay);
// Days since 1970-01-01 of a calendar date (proleptic Gregorian).
std::int32_t DayNumber(int nYear, unsigned nMonth, unsigned nDay);

} // namespace kv::overview

#endif
