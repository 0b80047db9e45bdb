// Text of the export made safe for JSON and CSV: every byte that needs
// care, and every kind of UTF-8 sequence, whole or broken, at every position
// within and across the blocks of eight and sixteen bytes the escaping tests
// at once, and at the very end of the text; by both ways of testing a block.
#include "textescape.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace kv::textescape;

struct Case
{
    std::string_view svIn;
    std::string_view svOut;      // in a JSON string
    std::string_view svCsv = {}; // in a quoted CSV field; empty: as in JSON
};

// Each text alone and what it becomes: escapes, valid sequences kept, and
// every byte of a sequence that is not valid UTF-8 read as Latin-1 (two
// bytes of UTF-8 each).
constexpr Case kCases[] = {
    {"\"", "\\\"", "\"\""},
    {"\\", "\\\\", "\\"},
    {"\n", "\\n", "\n"},
    {"\r", "\\r", "\r"},
    {"\t", "\\t", "\t"},
    {std::string_view("\0", 1), "\\u0000", std::string_view("\0", 1)},
    {"\x01", "\\u0001", "\x01"},
    {"\x1f", "\\u001f", "\x1f"},
    {"\x7f", "\x7f"},                         // DEL is a character JSON allows as it is
    {";", ";"},                               // the CSV separator means nothing here
    {"\xc3\xa9", "\xc3\xa9"},                 // two bytes
    {"\xe2\x82\xac", "\xe2\x82\xac"},         // three
    {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, // four
    {"\x80", "\xc2\x80"},                     // a lone continuation byte
    {"\xa9", "\xc2\xa9"},                     // Latin-1
    {"\xff", "\xc3\xbf"},                     // never in UTF-8
    {"\xc3", "\xc3\x83"},                     // a sequence cut short by the end
    {"\xe2\x82", "\xc3\xa2\xc2\x82"},         // the same, three bytes
    {"\xc3"
     "a",
     "\xc3\x83"
     "a"},                                                    // cut short by a plain byte
    {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                         // overlong, two bytes
    {"\xe0\x80\xaf", "\xc3\xa0\xc2\x80\xc2\xaf"},             // overlong, three bytes
    {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},             // a surrogate
    {"\xf0\x80\x80\xaf", "\xc3\xb0\xc2\x80\xc2\x80\xc2\xaf"}, // overlong, four bytes
    {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"}, // beyond U+10FFFF
    {"\xf5\x80\x80\x80", "\xc3\xb5\xc2\x80\xc2\x80\xc2\x80"}, // no such lead byte
};

// One way of escaping: JSON or CSV, a block of eight or sixteen bytes.
struct Way
{
    const char* szName;
    std::size_t (*pfnRoom)(std::size_t);
    char* (*pfnEscape)(char*, std::string_view);
    bool bCsv;
};
template <typename E, bool bWide> Way WayOf(const char* szName, bool bCsv)
{
    return {szName, [](std::size_t cb) { return E::Room(cb); },
            [](char* d, std::string_view sv) { return EscapedTo<E, bWide>(d, sv); }, bCsv};
}
std::vector<Way> Ways()
{
    std::vector<Way> ways = {WayOf<JsonEscaping, false>("JSON, 8 bytes", false),
                             WayOf<CsvEscaping, false>("CSV, 8 bytes", true)};
    if constexpr (kWideScan) {
        ways.push_back(WayOf<JsonEscaping, kWideScan>("JSON, 16 bytes", false));
        ways.push_back(WayOf<CsvEscaping, kWideScan>("CSV, 16 bytes", true));
    }
    return ways;
}

std::string Escaped(const Way& way, std::string_view sv)
{
    std::string s(way.pfnRoom(sv.size()) + kEscapeSlack, '#');
    s.resize(static_cast<std::size_t>(way.pfnEscape(s.data(), sv) - s.data()));
    return s;
}

std::string_view Want(const Way& way, const Case& c)
{
    return way.bCsv && !c.svCsv.empty() ? c.svCsv : c.svOut;
}

TEST(TimelineText, EveryByteThatNeedsCareAtEveryPosition)
{
    for (const Way& way : Ways()) {
        for (const Case& c : kCases) {
            // Plain text before (0 to 33 bytes: every position in a block and
            // past the first two) and after (none: the text ends with it; a
            // tail of each length the blocks leave).
            for (std::size_t nBefore = 0; nBefore <= 33; ++nBefore) {
                for (std::size_t nAfter : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u}) {
                    const std::string sBefore(nBefore, 'a');
                    const std::string sAfter(nAfter, 'z');
                    const std::string sIn = sBefore + std::string(c.svIn) + sAfter;
                    const std::string sWant = sBefore + std::string(Want(way, c)) + sAfter;
                    EXPECT_EQ(Escaped(way, sIn), sWant)
                        << way.szName << ", before " << nBefore << ", after " << nAfter;
                }
            }
        }
    }
}

TEST(TimelineText, TextsThatNeedCareOneAfterAnother)
{
    for (const Way& way : Ways()) {
        // Every case in turn with nothing between: a long text in which the
        // bytes that need care fall on every kind of position.
        std::string sIn;
        std::string sWant;
        for (int nRound = 0; nRound < 3; ++nRound) {
            for (const Case& c : kCases) {
                // A cut-short sequence must not take the next case's lead
                // byte as its own: a plain byte after it.
                sIn += c.svIn;
                sIn += 'x';
                sWant += Want(way, c);
                sWant += 'x';
            }
            sIn += std::string(static_cast<std::size_t>(nRound) + 3, '.');
            sWant += std::string(static_cast<std::size_t>(nRound) + 3, '.');
        }
        EXPECT_EQ(Escaped(way, sIn), sWant) << way.szName;
        EXPECT_EQ(Escaped(way, ""), "") << way.szName;
    }
    // The public form appends to what is there.
    std::string s = "<";
    kv::timeline::AppendJson(s, "a\"b");
    EXPECT_EQ(s, "<a\\\"b");
    std::string sEmpty = "kept";
    kv::timeline::AppendJson(sEmpty, "");
    EXPECT_EQ(sEmpty, "kept");
}

TEST(TimelineText, CsvFieldsAreQuotedForSeparatorsQuotesAndLineEnds)
{
    const struct
    {
        std::string_view svIn;
        std::string_view svOut;
    } kFields[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a;b", "\"a;b\""},
        {"say \"x\"", "\"say \"\"x\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"tab\tand \\ stay", "tab\tand \\ stay"},
        {"long and plain past sixteen bytes; then a separator",
         "\"long and plain past sixteen bytes; then a separator\""},
    };
    for (const auto& f : kFields) {
        std::string s(CsvEscaping::Room(f.svIn.size()) + kEscapeSlack, '#');
        s.resize(static_cast<std::size_t>(CsvFieldTo(s.data(), f.svIn) - s.data()));
        EXPECT_EQ(s, f.svOut) << f.svIn;
    }
}

TEST(TimelineText, PlainCsvFieldsQuotedExactlyWhenTheyHoldASeparator)
{
    // Every length across the word and block sizes, a separator at every
    // position or none, copied by both ways of copying blocks.
    using Copy = char* (*)(char*, std::string_view);
    std::vector<std::pair<const char*, Copy>> ways = {{"8 bytes", PlainCsvFieldTo<false>}};
    if constexpr (kWideScan)
        ways.emplace_back("16 bytes", PlainCsvFieldTo<kWideScan>);
    for (const auto& [szWay, pfnCopy] : ways) {
        for (std::size_t n = 0; n <= 50; ++n) {
            for (std::size_t iSeparator = 0; iSeparator <= n; ++iSeparator) {
                std::string sIn;
                for (std::size_t i = 0; i < n; ++i)
                    sIn += static_cast<char>('a' + i % 26);
                if (iSeparator < n)
                    sIn[iSeparator] = ';';
                const std::string sWant = iSeparator < n ? "\"" + sIn + "\"" : sIn;
                std::string s(CsvEscaping::Room(n) + kEscapeSlack, '#');
                s.resize(static_cast<std::size_t>(pfnCopy(s.data(), sIn) - s.data()));
                EXPECT_EQ(s, sWant) << szWay << ", " << n << " bytes, separator at " << iSeparator;
            }
        }
    }
}

} // namespace
