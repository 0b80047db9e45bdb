/*
 * Checks two CRC implementations, one driven by a table and one working bit by bit, against known
 * values and against each other, and then the bit mirroring functions. A CRC is built in a fixed
 * order: init sets the register for the mode, the process calls feed the bytes, and finish turns
 * the register into the result. The mode must be the same in each of these calls. Both lookup
 * tables are recomputed here entry by entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "m_ccitt.h"
#include "m_mirror.h"

namespace {

struct CrcCase
{
    BYTE byMode;
    const char* pszText;
    WORD wExpected;
};

// Published check values of the three variants.
const CrcCase kCrcCases[] = {
    {0, "123456789", 0x29B1}, {1, "123456789", 0x31C3}, {2, "123456789", 0x6F91},
    {0, "abc", 0x514A},       {1, "abc", 0x9DD6},       {2, "abc", 0x61DA},
    {0, "", 0xFFFF},          {1, "", 0x0000},          {2, "", 0xFFFF},
};

const BYTE* Bytes(const char* psz)
{
    return reinterpret_cast<const BYTE*>(psz);
}

WORD TableCrc(BYTE byMode, const BYTE* p, WORD wLen)
{
    // The odd start value would spoil the result if the init call left the register alone.
    WORD wCrc = 0x5A5A;
    TMath_CrcInit(&wCrc, byMode);
    TMath_CrcProcessBytes(&wCrc, byMode, p, wLen);
    TMath_CrcFinish(&wCrc, byMode);
    return wCrc;
}

// Shares the init call with TableCrc; the processing and finish steps are the bitwise ones.
WORD SlowCrc(BYTE byMode, const BYTE* p, WORD wLen)
{
    WORD wCrc = 0x5A5A;
    TMath_CrcInit(&wCrc, byMode);
    TMath_CrcProcessBytesSlow(&wCrc, byMode, p, wLen);
    TMath_CrcFinishSlow(&wCrc, byMode);
    return wCrc;
}

} // namespace

TEST(Crc, CheckValuesInBothImplementations)
{
    for (const auto& c : kCrcCases) {
        const WORD wLen = static_cast<WORD>(std::strlen(c.pszText));
        EXPECT_EQ(TableCrc(c.byMode, Bytes(c.pszText), wLen), c.wExpected)
            << "table, mode " << int(c.byMode) << " '" << c.pszText << "'";
        EXPECT_EQ(SlowCrc(c.byMode, Bytes(c.pszText), wLen), c.wExpected)
            << "bitwise, mode " << int(c.byMode) << " '" << c.pszText << "'";
    }
}

TEST(Crc, BlockEqualsByteByByteAndImplementationsAgree)
{
    std::vector<BYTE> v(1000);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<BYTE>(i * 7 + (i >> 3));
    for (BYTE byMode = 0; byMode <= 2; ++byMode) {
        WORD wBlock, wBytes, wSlowBytes;
        TMath_CrcInit(&wBlock, byMode);
        TMath_CrcProcessBytes(&wBlock, byMode, v.data(), static_cast<WORD>(v.size()));
        TMath_CrcInit(&wBytes, byMode);
        TMath_CrcInit(&wSlowBytes, byMode);
        for (BYTE b : v) {
            TMath_CrcProcessByte(&wBytes, byMode, b);
            TMath_CrcProcessByteSlow(&wSlowBytes, byMode, b);
        }
        // Compared before finish, so the table version must hold the same raw register after one
        // block as after 1000 single bytes.
        EXPECT_EQ(wBlock, wBytes) << "mode " << int(byMode);
        TMath_CrcFinish(&wBlock, byMode);
        TMath_CrcFinishSlow(&wSlowBytes, byMode);
        // The bitwise register is compared after each side has had its own finish, so the raw
        // registers of the two implementations need not agree.
        EXPECT_EQ(wBlock, wSlowBytes) << "mode " << int(byMode);
        EXPECT_EQ(SlowCrc(byMode, v.data(), static_cast<WORD>(v.size())), wBlock);
    }
}

TEST(Crc, LeadingZerosChangeOnlyTheStartValueFreeMode)
{
    // Mode 1 starts from 0, and zero bytes keep a zero register at zero, so the result is that of
    // "abc" alone. The other two modes must give a different value.
    const BYTE kWithZeros[] = {0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(TableCrc(1, kWithZeros, 6), 0x9DD6);
    EXPECT_NE(TableCrc(0, kWithZeros, 6), 0x514A);
    EXPECT_NE(TableCrc(2, kWithZeros, 6), 0x61DA);
}

TEST(Crc, UnknownModeLeavesRegisterUnchanged)
{
    // For a mode outside 0 to 2, init, process and finish must all leave the register as it was,
    // in both implementations.
    for (BYTE byMode : {BYTE{3}, BYTE{0xFF}}) {
        WORD wCrc = 0x1234;
        TMath_CrcInit(&wCrc, byMode);
        TMath_CrcProcessByte(&wCrc, byMode, 0x55);
        TMath_CrcProcessBytes(&wCrc, byMode, Bytes("abc"), 3);
        TMath_CrcProcessByteSlow(&wCrc, byMode, 0x55);
        TMath_CrcProcessBytesSlow(&wCrc, byMode, Bytes("abc"), 3);
        TMath_CrcFinish(&wCrc, byMode);
        TMath_CrcFinishSlow(&wCrc, byMode);
        EXPECT_EQ(wCrc, 0x1234) << "mode " << int(byMode);
    }
}

TEST(Crc, TableEntriesAreTheReflectedStep)
{
    const WORD kFirst[] = {0x0000, 0x1189, 0x2312, 0x329B, 0x4624, 0x57AD, 0x6536, 0x74BF};
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(g_wCrcCCITTTab[n], kFirst[n]);
    for (unsigned n = 0; n < 256; ++n) {
        // An entry is its index after eight right shifts, with 0x8408 XORed in whenever a one bit
        // drops out. Index 1 runs through 8408, 4204, 2102, 1081, 8C48, 4624 and 2312 to 1189.
        unsigned r = n;
        for (int i = 0; i < 8; ++i)
            r = (r & 1) ? (r >> 1) ^ 0x8408 : r >> 1;
        ASSERT_EQ(g_wCrcCCITTTab[n], r) << n;
    }
}

TEST(Mirror, KnownValuesAndTable)
{
    EXPECT_EQ(TMath_MirrorByte(0x01), 0x80);
    EXPECT_EQ(TMath_MirrorByte(0x03), 0xC0);
    EXPECT_EQ(TMath_MirrorByte(0x0F), 0xF0);
    EXPECT_EQ(TMath_MirrorWord(0x0001), 0x8000);
    // Mirroring a word mirrors each byte and exchanges them: 0x12 becomes 0x48, 0x34 becomes 0x2C,
    // and together they give 0x2C48.
    EXPECT_EQ(TMath_MirrorWord(0x1234), 0x2C48);
    EXPECT_EQ(TMath_MirrorDWord(0x00000001u), 0x80000000u);
    EXPECT_EQ(TMath_MirrorDWord(0x12345678u), 0x1E6A2C48u);
    for (unsigned n = 0; n < 256; ++n) {
        unsigned r = 0;
        for (int i = 0; i < 8; ++i)
            r |= ((n >> i) & 1u) << (7 - i);
        ASSERT_EQ(g_byReverseByteTab[n], r) << n;
    }
}
