// Field lists: the stored form of every kind of member, and every export
// record read and written back byte for byte.
#include "dastypes.h"
#include "recordlayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

struct INNER
{
    WORD w = 0;
    SBYTE sb = 0;

    using Layout = kvrec::Layout<4,                           //
                                 kvrec::Field<&INNER::w, 0>,  //
                                 kvrec::Field<&INNER::sb, 2>, //
                                 kvrec::Reserved<3, 1>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static INNER Decode(const BYTE* p) { return Layout::Decode<INNER>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

// One member of every kind, with a reserved gap in the middle.
struct SAMPLE
{
    DWORD dw = 0;
    LONG l = 0;
    float f = 0.0f;
    INNER inner;
    std::array<ECHAR, 2> esz{};
    std::array<char, 3> sz{};
    std::array<INNER, 2> v{};
    std::array<std::array<WORD, 2>, 2> grid{};
    char szText[4] = {};

    using Layout = kvrec::Layout<45,                                //
                                 kvrec::Field<&SAMPLE::dw, 0>,      //
                                 kvrec::Field<&SAMPLE::l, 4>,       //
                                 kvrec::Field<&SAMPLE::f, 8>,       //
                                 kvrec::Field<&SAMPLE::inner, 12>,  //
                                 kvrec::Reserved<16, 2>,            //
                                 kvrec::Field<&SAMPLE::esz, 18>,    //
                                 kvrec::Field<&SAMPLE::sz, 22>,     //
                                 kvrec::Field<&SAMPLE::v, 25>,      //
                                 kvrec::Field<&SAMPLE::grid, 33>,   //
                                 kvrec::Field<&SAMPLE::szText, 41>, //
                                 kvrec::Reserved<44, 1>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
    static SAMPLE Decode(const BYTE* p) { return Layout::Decode<SAMPLE>(p); }
    void Encode(BYTE* p) const { Layout::Encode(*this, p); }
};

static_assert(kvrec::Offset<&SAMPLE::szText> == 41);
static_assert(kvrec::Offset<&INNER::sb> == 2);

const std::vector<BYTE> kSampleBytes = {
    0x04, 0x03, 0x02, 0x01,             // dw
    0xFE, 0xFF, 0xFF, 0xFF,             // l = -2
    0x00, 0x00, 0xC0, 0x3F,             // f = 1.5
    0x34, 0x12, 0x80, 0x00,             // inner: w, sb = -128, reserved
    0x00, 0x00,                         // reserved
    0x41, 0x00, 0xE4, 0x00,             // esz "A", U+00E4
    'x',  'y',  'z',                    // sz, not terminated
    0x01, 0x00, 0x7F, 0x00,             // v[0]
    0x02, 0x01, 0x81, 0x00,             // v[1]
    0x01, 0x00, 0x02, 0x00, 0x03, 0x00, // grid[0][0..1], grid[1][0]
    0x04, 0x00,                         // grid[1][1]
    'a',  'b',  0x00,                   // szText "ab" and the rest of its area
    0x00,                               // reserved
};

SAMPLE SampleValues()
{
    SAMPLE s;
    s.dw = 0x01020304;
    s.l = -2;
    s.f = 1.5f;
    s.inner.w = 0x1234;
    s.inner.sb = -128;
    s.esz = {u'A', u'\u00E4'};
    s.sz = {'x', 'y', 'z'};
    s.v[0].w = 1;
    s.v[0].sb = 127;
    s.v[1].w = 0x0102;
    s.v[1].sb = -127;
    s.grid = {{{1, 2}, {3, 4}}};
    std::strcpy(s.szText, "ab");
    return s;
}

TEST(RecordLayout, EncodeWritesEveryKindInItsStoredFormAndZerosReservedBytes)
{
    static_assert(SAMPLE::SIZE == 45);
    ASSERT_EQ(kSampleBytes.size(), SAMPLE::SIZE);
    std::vector<BYTE> out(SAMPLE::SIZE, 0xEE); // reserved bytes must not keep this
    SampleValues().Encode(out.data());
    EXPECT_EQ(out, kSampleBytes);
}

TEST(RecordLayout, DecodeReadsEveryKindAndSkipsReservedBytes)
{
    std::vector<BYTE> in = kSampleBytes;
    in[15] = in[16] = in[17] = in[44] = 0x5A; // reserved: ignored
    const SAMPLE s = SAMPLE::Decode(in.data());
    const SAMPLE want = SampleValues();
    EXPECT_EQ(s.dw, want.dw);
    EXPECT_EQ(s.l, want.l);
    EXPECT_EQ(s.f, want.f);
    EXPECT_EQ(s.inner.w, want.inner.w);
    EXPECT_EQ(s.inner.sb, want.inner.sb);
    EXPECT_EQ(s.esz, want.esz);
    EXPECT_EQ(s.sz, want.sz);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(s.v[i].w, want.v[i].w) << i;
        EXPECT_EQ(s.v[i].sb, want.v[i].sb) << i;
    }
    EXPECT_EQ(s.grid, want.grid);
    EXPECT_STREQ(s.szText, "ab");
}

TEST(RecordLayout, TextAreaEndsAtItsFirstZeroOrItsEnd)
{
    struct Case
    {
        const char* szStored; // 3 bytes of area
        const char* szText;
    };
    const Case cases[] = {
        {"abc", "abc"}, // full area: still terminated in memory
        {"a\0c", "a"},  // ends at the first zero
        {"\0bc", ""},   // empty
    };
    for (const Case& c : cases) {
        std::vector<BYTE> in(SAMPLE::SIZE, 0);
        std::memcpy(in.data() + 41, c.szStored, 3);
        in[44] = 'X'; // the byte after the area is not part of the text
        EXPECT_STREQ(SAMPLE::Decode(in.data()).szText, c.szText) << c.szText;
    }
    // A text that fills its member is cut to the area when stored.
    SAMPLE s;
    std::memcpy(s.szText, "wxyz", 4); // no terminator
    std::vector<BYTE> out(SAMPLE::SIZE, 0xEE);
    s.Encode(out.data());
    EXPECT_EQ(std::string(out.begin() + 41, out.begin() + 45), std::string("wxy\0", 4));
}

// Every export record, read from random bytes and written back, gives the
// same bytes except its reserved ones, which come out zero; the number of
// reserved bytes is the documented one (none where not listed here).
template <class R> constexpr std::size_t kReservedBytes = 0;
template <> constexpr std::size_t kReservedBytes<DASNODESTATUS> = 2;
template <> constexpr std::size_t kReservedBytes<DASNODEGET> = 2;
template <> constexpr std::size_t kReservedBytes<BASESTATUS> = 4;
template <> constexpr std::size_t kReservedBytes<RFSTATUS2010> = 3;
template <> constexpr std::size_t kReservedBytes<RFSTATUS> = 2;
template <> constexpr std::size_t kReservedBytes<LOGICALSLOTINFO> = 3;
template <> constexpr std::size_t kReservedBytes<LOGICALSLOTINFO2> = 3;
template <> constexpr std::size_t kReservedBytes<ALRTCONDSTATUS> = 4;
template <> constexpr std::size_t kReservedBytes<TZONE> = 2;

template <class R> class ExportRecord : public ::testing::Test
{
};
using ExportRecords =
    ::testing::Types<DASBASEGET, DASNODESTATUS, DASNODEGET, ROUTERCFG, BASESTATUS, RFSTATUS2010,
                     RFSTATUS, PHYSICALSLOTINFO, LOGICALSLOTINFO, LOGICALSLOTINFO2,
                     ALARMGROUPSRECORD, ALARMSRCRECORD, RECIPIENTRECORD, ALARMROUTERECORD,
                     ALARMLOGENTRY, ALARMCURRENTALERTS, ALRTCONDSTATUS, DASLOGENTRY,
                     DASERRORLOGENTRY, SMSSENDERROR, OUTOFMEMORYERROR, NODEALARMERROR, TOURLOGENTRY,
                     TZONE, DASGSMSTATLOGENTRY, DASRADIOLOGENTRY>;
TYPED_TEST_SUITE(ExportRecord, ExportRecords);

TYPED_TEST(ExportRecord, WrittenBackByteForByteButReservedBytes)
{
    using R = TypeParam;
    std::mt19937 rng(static_cast<unsigned>(R::SIZE));
    std::uniform_int_distribution<int> byte(1, 255); // no zero: a zero out is a reserved byte
    for (int round = 0; round < 4; ++round) {
        std::vector<BYTE> in(R::SIZE);
        for (BYTE& b : in)
            b = static_cast<BYTE>(byte(rng));
        std::vector<BYTE> out(R::SIZE, 0xEE);
        R::Decode(in.data()).Encode(out.data());
        std::size_t nReserved = 0;
        for (std::size_t i = 0; i < R::SIZE; ++i) {
            if (out[i] == 0)
                ++nReserved;
            else
                EXPECT_EQ(out[i], in[i]) << "byte " << i;
        }
        EXPECT_EQ(nReserved, kReservedBytes<R>);
    }
}

} // namespace
