/*
 * Turns raw text into forms an HTML page can carry, and converts between dates and day numbers.
 * AppendEscaped walks the input from the front and, for bytes that need no special treatment, asks
 * ValidSequence how many may be copied as they are; EscapeHtml wraps it for a fresh string.
 * UrlEncodeName works byte by byte and needs no such check. DayNumber and DayText undo each other,
 * both counting years from 1 March so that the leap day comes last.
 */
#include "htmltext.h"

#include <cstdio>

namespace kv::overview {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Length of the valid UTF-8 sequence at the start of s, 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are not).
std::size_t ValidSequence(std::string_view s)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // s must not be empty: its first byte is read unchecked.
    const unsigned char c = b(0);
    std::size_t n;
    // Bounds of the second byte, narrowed for four lead bytes: ED A0 80 would be the surrogate
    // U+D800, so after ED the second byte stops at 9F.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n)
        return 0;
    if (b(1) < lo || b(1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF)
            return 0;
    return n;
}

} // namespace

void AppendEscaped(std::string& out, std::string_view s)
{
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s[0]);
        std::size_t n = 1;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '\t':
        case '\n':
            out += static_cast<char>(c);
            break;
        case '\r':
            out += '\n';
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += kReplacement;
            } else {
                n = ValidSequence(s);
                if (n == 0) {
                    out += kReplacement;
                    // Skips just the bad byte and tries again at the next, so the text after it is
                    // kept; a cut-off E2 82 gives two replacement characters.
                    n = 1;
                } else {
                    out.append(s.substr(0, n));
                }
            }
            break;
        }
        s.remove_prefix(n);
    }
}

std::string EscapeHtml(std::string_view s)
{
    std::string out;
    // The output is at least as long as the input, so this is a lower bound.
    out.reserve(s.size());
    AppendEscaped(out, s);
    return out;
}

std::string UrlEncodeName(std::string_view s)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            // High four bits, then low four: the byte C3 gives %C3.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    // A name of dots alone would name a directory, not a file beside the page.
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos)
        for (std::size_t i = 0; i < out.size(); i += 3)
            out.replace(i, 1, "%2E");
    return out;
}

// Civil calendar from and to day numbers, eras of 400 years.
std::int32_t DayNumber(int nYear, unsigned nMonth, unsigned nDay)
{
    const long long y = static_cast<long long>(nYear) - (nMonth <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Months from March: March is 0, January 10, February 11.
    const long long mp = (nMonth + 9) % 12;
    const long long doy = (153 * mp + 2) / 5 + nDay - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 2000-03-01 opens era 5: 5 * 146097 - 719468 = 11017.
    return static_cast<std::int32_t>(era * 146097 + doe - 719468);
}

std::string DayText(std::int32_t nDay)
{
    // Widened first, as adding to a day number near the top of 32 bits would overflow.
    const long long z = static_cast<long long>(nDay) + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Day -1 as an example: doe 135079, year 369 of era 4, doy 305, so mp 9 and d 31, which is
    // 1969-12-31.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", y, m, d);
    return buf;
}

} // namespace kv::overview
