/*
 * Checks unics2str, which narrows 16-bit text to single bytes, at its range limits, with missing
 * arguments and together with FormatDWordDec when a directory name is built.
 */
#include "ustdlib.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Unics2Str, NarrowsLatin1AndReplacesTheRest)
{
    const ECHAR src[] = {u'A', u'b', 0x00E9, 0x4E2D, 0x0100, 0x00FF, 0xD83D, 0};
    char dst[10];
    std::memset(dst, 0x55, sizeof dst);
    EXPECT_EQ(unics2str(dst, src), dst);
    // Units up to 0xFF keep their value; 0x0100, the first above, becomes 0x3F, a question mark,
    // as do the others beyond it.
    const unsigned char expected[] = {0x41, 0x62, 0xE9, 0x3F, 0x3F, 0xFF, 0x3F, 0x00};
    EXPECT_EQ(std::memcmp(dst, expected, sizeof expected), 0);
    EXPECT_EQ(static_cast<unsigned char>(dst[8]), 0x55) << "copied past the terminator";
}

TEST(Unics2Str, EmptyAndMissingArguments)
{
    char dst[2] = {'x', 'y'};
    const ECHAR empty[] = {0};
    EXPECT_EQ(unics2str(dst, empty), dst);
    EXPECT_EQ(dst[0], '\0');
    EXPECT_EQ(dst[1], 'y');

    dst[0] = 'x';
    // A null source counts as empty text, so the destination is still terminated.
    EXPECT_EQ(unics2str(dst, nullptr), dst);
    EXPECT_EQ(dst[0], '\0');
    EXPECT_EQ(unics2str(nullptr, empty), nullptr);
}

// The way the output directory name is built from a serial number.
TEST(Unics2Str, SerialNumberToDirectoryName)
{
    const struct
    {
        DWORD dwSn;
        const char* dir;
        BOOLEAN bOk;
    } cases[] = {{1234, "Base_1234", TRUE},
                 {1234567, "Base_1234567", TRUE},
                 {0, "Base_0", TRUE},
                 {12345678, "Base_", FALSE}};
    for (const auto& c : cases) {
        // Seven digits and a terminator fill the 8 units. 12345678 is refused and leaves an empty
        // string, hence the bare prefix.
        ECHAR eszSn[8];
        char szSn[8];
        EXPECT_EQ(FormatDWordDec(c.dwSn, eszSn, 7, FALSE), c.bOk) << c.dwSn;
        eszSn[7] = 0;
        unics2str(szSn, eszSn);
        szSn[7] = '\0';
        std::string dir = "Base_";
        dir.append(szSn, strnlen(szSn, 7));
        EXPECT_EQ(dir, c.dir);
    }
}
