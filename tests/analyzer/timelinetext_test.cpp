// Text of the export made safe for JSON: every byte that needs care, and
// every kind of UTF-8 sequence, whole or broken, at every position within
// and across the eight-byte words the escaping tests at once, and at the
// very end of the text.
#include "timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Case
{
    std::string_view svIn;
    std::string_view svOut;
};

// Each text alone and what it becomes: escapes, valid sequences kept, and
// every byte of a sequence that is not valid UTF-8 read as Latin-1 (two
// bytes of UTF-8 each).
constexpr Case kCases[] = {
    {"\"", "\\\""},
    {"\\", "\\\\"},
    {"\n", "\\n"},
    {"\r", "\\r"},
    {"\t", "\\t"},
    {std::string_view("\0", 1), "\\u0000"},
    {"\x01", "\\u0001"},
    {"\x1f", "\\u001f"},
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

TEST(TimelineText, EveryByteThatNeedsCareAtEveryPosition)
{
    for (const Case& c : kCases) {
        // Plain text before (0 to 17 bytes: every position in a word and
        // past the first two) and after (none: the text ends with it).
        for (std::size_t nBefore = 0; nBefore <= 17; ++nBefore) {
            for (std::size_t nAfter : {0u, 1u, 7u, 9u}) {
                const std::string sBefore(nBefore, 'a');
                const std::string sAfter(nAfter, 'z');
                std::string sIn = sBefore;
                sIn += c.svIn;
                sIn += sAfter;
                std::string sGot = "<";
                kv::timeline::AppendJson(sGot, sIn);
                const std::string sWant = "<" + sBefore + std::string(c.svOut) + sAfter;
                EXPECT_EQ(sGot, sWant) << "before " << nBefore << ", after " << nAfter;
            }
        }
    }
}

TEST(TimelineText, TextsThatNeedCareOneAfterAnother)
{
    // Every case in turn with nothing between: a long text in which the
    // bytes that need care fall on every kind of position.
    std::string sIn;
    std::string sWant;
    for (int nRound = 0; nRound < 3; ++nRound) {
        for (const Case& c : kCases) {
            // A cut-short sequence must not take the next case's lead byte
            // as its own: a plain byte after it.
            sIn += c.svIn;
            sIn += 'x';
            sWant += c.svOut;
            sWant += 'x';
        }
        sIn += std::string(static_cast<std::size_t>(nRound) + 3, '.');
        sWant += std::string(static_cast<std::size_t>(nRound) + 3, '.');
    }
    std::string sGot;
    kv::timeline::AppendJson(sGot, sIn);
    EXPECT_EQ(sGot, sWant);
    std::string sEmpty = "kept";
    kv::timeline::AppendJson(sEmpty, "");
    EXPECT_EQ(sEmpty, "kept");
}

} // namespace
