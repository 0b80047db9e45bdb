/*
 * Checks that PackData gathers the fields named by a descriptor into a gapless byte string and
 * that ExpandData puts them back at their native offsets. A descriptor is a list of entries closed
 * by DPEnd(); nested structures and arrays of structures refer to a further list through DPRef().
 * Both functions walk the same descriptor and return the length of the packed form. The tests fill
 * buffers with marker bytes first, so that a write into alignment gaps or past the packed end
 * becomes visible.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "datapack.h"
#include "ttypes.h"

namespace {

// Routing table of a router: ten entries of serial number and hop count.
struct TRoutEntry
{
    DWORD dwSN;
    BYTE byHops; // followed by three alignment bytes
};
// The routing table descriptor below uses this size as the distance between entries.
static_assert(sizeof(TRoutEntry) == 8);

extern const DATAPACKDESCRIPTION kRoutEntry[];
const DATAPACKDESCRIPTION kRoutEntry[] = {DPField(DP_DWORD, 0), DPField(DP_BYTE, 4), DPEnd()};
// Ten elements, 8 bytes apart, starting at offset 0. Each packs as 4 + 1 bytes, which gives 50
// bytes for 80 native ones.
const DATAPACKDESCRIPTION kRoutTable[] = {DPEntry(DP_ARRAY, DP_STRUCT, 10), DPWord(8), DPWord(0),
                                          DPRef(kRoutEntry), DPEnd()};

// Measurement settings with a nested arrays structure and a byte structure.
struct TTcParam
{
    BYTE byTcType[4];
    float fSurfaceFactor[4];
};
struct TAkParam
{
    BYTE byUIMode, byRange, byAKFlags, byMUFPower;
};
struct TMeasSet
{
    DWORD dwMeasLogTimeSlice, dwComTimeSlice, dwMeasLogStartTime, dwComSyncSlice;
    WORD wMaxFramesPerTrans;
    DWORD dwComRetrySlice;
    TTcParam tTcParam;
    TAkParam tAKParam;
};
// The descriptor kMeasSet holds these offsets as plain numbers, so a change of layout must stop
// the build here. The WORD at 16 leaves a gap at 18 and 19, the 2 bytes by which 48 native bytes
// shrink to 46.
static_assert(offsetof(TMeasSet, dwComRetrySlice) == 20);
static_assert(offsetof(TMeasSet, tTcParam) == 24);
static_assert(offsetof(TMeasSet, tAKParam) == 44);
static_assert(sizeof(TMeasSet) == 48);

// After each array entry come the distance between elements and the offset of the first one,
// counted from the start of the nested structure. The floats travel as DP_DWORD, so their four
// bytes are moved without conversion.
const DATAPACKDESCRIPTION kTcParam[] = {DPEntry(DP_ARRAY, DP_BYTE, 4),
                                        DPWord(1),
                                        DPWord(0),
                                        DPEntry(DP_ARRAY, DP_DWORD, 4),
                                        DPWord(4),
                                        DPWord(4),
                                        DPEnd()};
const DATAPACKDESCRIPTION kAkParam[] = {DPField(DP_BYTE, 0), DPField(DP_BYTE, 1),
                                        DPField(DP_BYTE, 2), DPField(DP_BYTE, 3), DPEnd()};
// A DP_STRUCT field takes two elements, the field with its offset and the reference to the nested
// descriptor. The packed order follows this list.
const DATAPACKDESCRIPTION kMeasSet[] = {DPField(DP_DWORD, 0),
                                        DPField(DP_DWORD, 4),
                                        DPField(DP_DWORD, 8),
                                        DPField(DP_DWORD, 12),
                                        DPField(DP_WORD, 16),
                                        DPField(DP_DWORD, 20),
                                        DPField(DP_STRUCT, 24),
                                        DPRef(kTcParam),
                                        DPField(DP_STRUCT, 44),
                                        DPRef(kAkParam),
                                        DPEnd()};

// Copies the whole object including its alignment bytes, so a comparison of two results covers the
// gaps as well.
template <class T> std::vector<BYTE> Bytes(const T& t)
{
    std::vector<BYTE> v(sizeof t);
    std::memcpy(v.data(), &t, sizeof t);
    return v;
}

} // namespace

TEST(DataPack, RoutingTablePacksEightyNativeBytesIntoFifty)
{
    TRoutEntry tNative[10];
    std::memset(tNative, 0xCC, sizeof tNative);
    for (DWORD k = 0; k < 10; ++k) {
        tNative[k].dwSN = 0x10203000u + k;
        tNative[k].byHops = static_cast<BYTE>(k + 1);
    }
    // The buffer is larger than the 50 bytes needed, so byte 50 can show a write past the end.
    std::vector<BYTE> vPacked(64, 0xEE);
    ASSERT_EQ(PackData(vPacked.data(), reinterpret_cast<const BYTE*>(tNative), kRoutTable), 50u);
    for (DWORD k = 0; k < 10; ++k) {
        // Packed entries are 5 bytes apart, so from the second entry on most DWORDs lie at
        // unaligned positions and are read through LeDword. Entry 1 starts at byte 5 and has its
        // hop count at byte 9.
        EXPECT_EQ(LeDword(&vPacked[5 * k]), 0x10203000u + k);
        EXPECT_EQ(vPacked[5 * k + 4], k + 1);
    }
    EXPECT_EQ(vPacked[50], 0xEE) << "nothing written past the packed form";

    TRoutEntry tBack[10];
    // The marker differs from the 0xCC in the source, so alignment bytes carried over from there
    // would be noticed.
    std::memset(tBack, 0x77, sizeof tBack);
    ASSERT_EQ(ExpandData(reinterpret_cast<BYTE*>(tBack), vPacked.data(), kRoutTable), 50u);
    for (DWORD k = 0; k < 10; ++k) {
        const BYTE* pby = reinterpret_cast<const BYTE*>(&tBack[k]);
        EXPECT_EQ(tBack[k].dwSN, 0x10203000u + k);
        EXPECT_EQ(tBack[k].byHops, k + 1);
        EXPECT_EQ(pby[5] == 0x77 && pby[6] == 0x77 && pby[7] == 0x77, true)
            << "alignment bytes untouched, entry " << k;
    }
}

TEST(DataPack, MeasurementSettingsPackIntoFortySixBytes)
{
    TMeasSet tNative;
    std::memset(&tNative, 0xCC, sizeof tNative);
    tNative.dwMeasLogTimeSlice = 0x11111111;
    tNative.dwComTimeSlice = 0x22222222;
    tNative.dwMeasLogStartTime = 0x33333333;
    tNative.dwComSyncSlice = 0x44444444;
    tNative.wMaxFramesPerTrans = 0x5555;
    tNative.dwComRetrySlice = 0x66666666;
    for (int i = 0; i < 4; ++i) {
        tNative.tTcParam.byTcType[i] = static_cast<BYTE>(0x70 + i);
        tNative.tTcParam.fSurfaceFactor[i] = 1.5f * static_cast<float>(i + 1);
    }
    tNative.tAKParam = {0xA1, 0xA2, 0xA3, 0xA4};

    std::vector<BYTE> vPacked(48, 0xEE);
    ASSERT_EQ(PackData(vPacked.data(), reinterpret_cast<const BYTE*>(&tNative), kMeasSet), 46u);
    EXPECT_EQ(LeDword(&vPacked[0]), 0x11111111u);
    EXPECT_EQ(LeDword(&vPacked[4]), 0x22222222u);
    EXPECT_EQ(LeDword(&vPacked[8]), 0x33333333u);
    EXPECT_EQ(LeDword(&vPacked[12]), 0x44444444u);
    EXPECT_EQ(LeWord(&vPacked[16]), 0x5555);
    // The gap at native offsets 18 and 19 is closed: this field moves from 20 to 18, and what
    // follows also moves down by 2.
    EXPECT_EQ(LeDword(&vPacked[18]), 0x66666666u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vPacked[22 + i], 0x70 + i);
        // The floats follow the four type bytes: 22 + 4 = 26. They end at 42, where the byte
        // structure begins.
        EXPECT_EQ(LeFloat(&vPacked[26 + 4 * i]), 1.5f * static_cast<float>(i + 1));
    }
    EXPECT_EQ(vPacked[42], 0xA1);
    EXPECT_EQ(vPacked[43], 0xA2);
    EXPECT_EQ(vPacked[44], 0xA3);
    EXPECT_EQ(vPacked[45], 0xA4);
    EXPECT_EQ(vPacked[46], 0xEE);

    TMeasSet tBack;
    // The same filler as in tNative is needed here, since the comparison below includes the gap
    // bytes, which ExpandData leaves as they are.
    std::memset(&tBack, 0xCC, sizeof tBack);
    ASSERT_EQ(ExpandData(reinterpret_cast<BYTE*>(&tBack), vPacked.data(), kMeasSet), 46u);
    EXPECT_EQ(Bytes(tBack), Bytes(tNative)) << "fields restored, alignment bytes left alone";
}

TEST(DataPack, NullArgumentsAndEmptyDescriptor)
{
    // A descriptor that ends at once describes no fields, so the length is 0 and neither buffer
    // changes. A null for any of the three arguments has the same outcome.
    const DATAPACKDESCRIPTION kEmpty[] = {DPEnd()};
    BYTE byNative[4] = {1, 2, 3, 4};
    BYTE byPacked[4] = {9, 9, 9, 9};
    EXPECT_EQ(PackData(byPacked, byNative, kEmpty), 0u);
    EXPECT_EQ(ExpandData(byNative, byPacked, kEmpty), 0u);
    EXPECT_EQ(PackData(nullptr, byNative, kAkParam), 0u);
    EXPECT_EQ(PackData(byPacked, nullptr, kAkParam), 0u);
    EXPECT_EQ(PackData(byPacked, byNative, nullptr), 0u);
    EXPECT_EQ(ExpandData(nullptr, byPacked, kAkParam), 0u);
    EXPECT_EQ(ExpandData(byNative, nullptr, kAkParam), 0u);
    EXPECT_EQ(ExpandData(byNative, byPacked, nullptr), 0u);
    EXPECT_EQ(byPacked[0] + byPacked[3], 18);
    EXPECT_EQ(byNative[0] + byNative[3], 5);
}

TEST(DataPack, ByteExchangingTypes)
{
    // The number 305419896 is 0x12345678. The swapped types pack the high byte first, so the DWORD
    // becomes 12 34 56 78, directly behind the two bytes of the WORD.
    struct
    {
        WORD w;
        WORD wPad;
        // wPad has no descriptor entry: it is missing from the 6 packed bytes, and its 0xBEEF in
        // tBack must survive the expansion.
        DWORD dw;
    } tNative{0x1234, 0, 305419896u}, tBack{0, 0xBEEF, 0};
    const DATAPACKDESCRIPTION kSwap[] = {DPField(DP_WORD_SWAP, 0), DPField(DP_DWORD_SWAP, 4),
                                         DPEnd()};
    BYTE by[6] = {};
    ASSERT_EQ(PackData(by, reinterpret_cast<const BYTE*>(&tNative), kSwap), 6u);
    const BYTE kExpected[6] = {0x12, 0x34, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(std::memcmp(by, kExpected, 6), 0);
    ASSERT_EQ(ExpandData(reinterpret_cast<BYTE*>(&tBack), by, kSwap), 6u);
    EXPECT_EQ(tBack.w, 0x1234);
    EXPECT_EQ(tBack.wPad, 0xBEEF);
    EXPECT_EQ(tBack.dw, 305419896u);
}

TEST(DataPack, EmptyArraysUnknownTypesAndVariableCounts)
{
    // Native layout: count byte at 0, WORD count at 2, bytes at 4..11,
    // pairs of (BYTE, BYTE) at 12..19, trailing DWORD at 20.
    BYTE byNative[24];
    for (int i = 0; i < 24; ++i)
        byNative[i] = static_cast<BYTE>(0x40 + i);
    struct Case
    {
        const char* pszName;
        std::vector<DATAPACKDESCRIPTION> vDesc;
        std::vector<std::pair<int, BYTE>> vSet; // native bytes set before packing
        std::vector<BYTE> vPacked;
    };
    // The cases hold references to this list, so it must stay alive and unchanged while they are
    // in use.
    const std::vector<DATAPACKDESCRIPTION> kPair = {DPField(DP_BYTE, 0), DPField(DP_BYTE, 1),
                                                    DPEnd()};
    // In a variable array the word after the entry carries two values: the offset of the count
    // field in the upper half and the distance between elements in the lower half.
    const DWORD kCountAt0 = 0u << 16;
    // The field at 21 that closes most descriptors shows that the walk went on at the right
    // element. An array that yields nothing must still be skipped whole: three elements, or four
    // with a structure reference. With count 3 and distance 3, the pairs come from offsets 12, 15
    // and 18, giving 4C 4D, 4F 50 and 52 53. In the WORD case, the count bytes 2 and 0 mean 2, and
    // distance 2 picks offsets 4 and 6.
    const Case kCases[] = {
        {"fixed array of 0, then a field",
         {DPEntry(DP_ARRAY, DP_BYTE, 0), DPWord(1), DPWord(4), DPField(DP_BYTE, 21), DPEnd()},
         {},
         {0x55}},
        {"fixed array of 0 structures is four elements",
         {DPEntry(DP_ARRAY, DP_STRUCT, 0), DPWord(2), DPWord(12), DPRef(kPair.data()),
          DPField(DP_BYTE, 21), DPEnd()},
         {},
         {0x55}},
        {"variable count 0",
         {DPField(DP_BYTE, 0), DPEntry(DP_VARARRAY, DP_STRUCT, DP_BYTE), DPWord(kCountAt0 | 2),
          DPWord(12), DPRef(kPair.data()), DPField(DP_BYTE, 21), DPEnd()},
         {{0, 0}},
         {0x00, 0x55}},
        {"variable count 3 of strided structures",
         {DPField(DP_BYTE, 0), DPEntry(DP_VARARRAY, DP_STRUCT, DP_BYTE), DPWord(kCountAt0 | 3),
          DPWord(12), DPRef(kPair.data()), DPField(DP_BYTE, 21), DPEnd()},
         {{0, 3}},
         {0x03, 0x4C, 0x4D, 0x4F, 0x50, 0x52, 0x53, 0x55}},
        {"variable count from a WORD field at 2",
         {DPEntry(DP_VARARRAY, DP_BYTE, DP_WORD), DPWord((2u << 16) | 2), DPWord(4), DPEnd()},
         {{2, 2}, {3, 0}},
         {0x44, 0x46}},
        {"count type not a field type",
         {DPField(DP_BYTE, 0), DPEntry(DP_VARARRAY, DP_BYTE, 0x06), DPWord(kCountAt0 | 1),
          DPWord(4), DPField(DP_BYTE, 21), DPEnd()},
         {{0, 5}},
         {0x05, 0x55}},
        {"unlisted simple type is one element",
         {DPField(0x06, 4), DPField(DP_BYTE, 21), DPEnd()},
         {},
         {0x55}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        BYTE byN[24];
        std::memcpy(byN, byNative, sizeof byN);
        for (const auto& [iAt, byValue] : c.vSet)
            byN[iAt] = byValue;
        const std::vector<BYTE>& vExpected = c.vPacked;
        // The first half takes the packed form and the second half, from byte 16, the repacked
        // one. The longest case needs 8 bytes, so they do not overlap.
        std::vector<BYTE> vPacked(32, 0xEE);
        ASSERT_EQ(PackData(vPacked.data(), byN, c.vDesc.data()), vExpected.size());
        EXPECT_EQ(std::vector<BYTE>(vPacked.begin(), vPacked.begin() + vExpected.size()),
                  vExpected);

        // Expanding into a blank structure restores exactly the described
        // bytes; the count field is expanded before the array it counts.
        BYTE byBack[24];
        std::memset(byBack, 0, sizeof byBack);
        std::memcpy(byBack, byN, 4); // count fields that are not described
        EXPECT_EQ(ExpandData(byBack, vPacked.data(), c.vDesc.data()), vExpected.size());
        // Packing the expanded structure again must give the same bytes, which checks the restored
        // positions without naming each offset.
        PackData(vPacked.data() + 16, byBack, c.vDesc.data());
        EXPECT_EQ(std::memcmp(vPacked.data(), vPacked.data() + 16, vExpected.size()), 0);
    }
}
