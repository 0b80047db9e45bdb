/*
 * Checks the text of alarm conditions, first one entry at a time and then as a stored list. Limit
 * and Status build entries, PrintSingleCondition writes each one into a memory file, and both text
 * and return value are compared with a table. The list test encodes a stream to bytes, decodes it
 * and prints the copy, so it covers the stored layout as well as the text.
 */
#include "alarmconditions.h"
#include "dastypes.h"
#include "outfile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The literal is split because a hex escape takes in every hex digit after it, and C is one;
// unsplit, the last escape would read as B0C.
const std::string kDegC = " \xC2\xB0"
                          "C";

ALRTENTRY Limit(WORD wTag, WORD wUnit, float fVal, float fHyst)
{
    ALRTENTRY e;
    e.wTag = wTag;
    e.wExtraLow = 0xBEEF; // never written
    ALRTCONDLIMIT c;
    c.wUnit = wUnit;
    c.wExtraHigh = 0xCAFE; // never written
    c.fVal = fVal;
    c.fHyst = fHyst;
    e.SetLimit(c);
    return e;
}

ALRTENTRY Status(WORD wTag, WORD wEvent, DWORD dwArg)
{
    ALRTENTRY e;
    e.wTag = wTag;
    ALRTCONDSTATUS c;
    c.wEvent = wEvent;
    // The expected texts have no column for this field, so printing the marker would cause a
    // mismatch.
    c.wFill = 0x1234;
    c.dwArg = dwArg;
    e.SetStatus(c);
    return e;
}

} // namespace

TEST(AlarmConditions, SingleConditionTable)
{
    struct Case
    {
        ALRTENTRY entry;
        BOOLEAN bShowActive;
        std::string expected;
        // Expected return value: TRUE for status events, FALSE for limits and unknown tags.
        BOOLEAN bStatus;
    };
    // The top tag bit marks an active condition and the other bits pick the text, so 0x8002 is tag
    // 2, active. The mark appears as "X;" or ";" only when bShowActive is set. The argument
    // 0xFFFFFFFF fills the packed parts, giving 2047/2047/1023, or 11, 11 and 10 bits. A
    // hysteresis of 0.125 is a tie and prints as 0.12.
    const Case cases[] = {
        {Limit(0x8002, 1, 25.0f, 0.5f), TRUE, "X;upper limit;---;---;25.00" + kDegC + " ; 0.50 ; ",
         FALSE},
        {Limit(0x0002, 1, 25.0f, 0.5f), TRUE, ";upper limit;---;---;25.00" + kDegC + " ; 0.50 ; ",
         FALSE},
        {Limit(0x8002, 1, 25.0f, 0.5f), FALSE, "upper limit;---;---;25.00" + kDegC + " ; 0.50 ; ",
         FALSE},
        {Limit(1, 3, -5.25f, 1.0f), FALSE, "lower limit;---;---;-5.25 %rF ; 1.00 ; ", FALSE},
        {Limit(4, 0x81, 7.0f, 0.0f), FALSE,
         "lower limit warning;---;---;7.00 g/m\xC2\xB3 ; 0.00 ; ", FALSE},
        {Limit(5, 5, 1234.567f, 10.0f), FALSE, "upper limit warning;---;---;1234.57 ; 10.00 ; ",
         FALSE},
        {Limit(6, 0, 0.0f, 0.0f), FALSE, "lower gradient;---;---;0.00 ; 0.00 ; ", FALSE},
        {Limit(7, 4, 2.0f, 0.125f), FALSE, "upper gradient;---;---;2.00 % ; 0.12 ; ", FALSE},
        {Status(3, 1, 0), FALSE, "status event;low battery;         0;;;", TRUE},
        {Status(0x8003, 1, 0), TRUE, "X;status event;low battery;         0;;;", TRUE},
        {Status(3, 2, ALRTCONDSTATUS::PackConnectionArg(1, 2, 3)), FALSE,
         "status event;connection missing;(RP/EP/M)   1/   2/   3;;;", TRUE},
        {Status(3, 2, 0xFFFFFFFF), FALSE,
         "status event;connection missing;(RP/EP/M)2047/2047/1023;;;", TRUE},
        {Status(3, 15, 4294967295u), FALSE,
         "status event;flash memory is near expexted end of life;4294967295;;;", TRUE},
        {Status(3, 13, 42), FALSE, "status event;gsm modul failed;        42;;;", TRUE},
        {Status(3, 6, 0), FALSE, "status event;UNDEF event[6];         0;;;", TRUE},
        {Status(3, 0, 0), FALSE, "status event;UNDEF event[0];         0;;;", TRUE},
        {Status(3, 16, 0), FALSE, "status event;UNDEF event[16];         0;;;", TRUE},
        {Status(3, 65535, 0), FALSE, "status event;UNDEF event[65535];         0;;;", TRUE},
        {Limit(9, 1, 1.0f, 1.0f), TRUE, ";Unknown condition", FALSE},
        {Limit(0x8009, 1, 1.0f, 1.0f), TRUE, "X;Unknown condition", FALSE},
        {Limit(0, 1, 1.0f, 1.0f), FALSE, "Unknown condition", FALSE},
        {Limit(0x7FFF, 1, 1.0f, 1.0f), FALSE, "Unknown condition", FALSE},
    };
    for (const Case& c : cases) {
        auto out = OutFile::Memory();
        const BOOLEAN b = PrintSingleCondition(&c.entry, c.bShowActive, out.get());
        EXPECT_EQ(out->Text(), c.expected) << "tag " << c.entry.wTag;
        EXPECT_EQ(b, c.bStatus) << "tag " << c.entry.wTag;
    }
}

TEST(AlarmConditions, StreamStopsAtCountOrAt24)
{
    const std::string kHead = "Conditions:\nActive;Tag;Event;Argument;Value;Hyst;\n";
    ALRTSTREAM s;
    // Even entries are active and the argument is the index, so a skipped or reordered entry
    // changes the text.
    for (std::size_t i = 0; i < ALRTSTREAM::MAX_ENTRIES; ++i)
        s.vEntry[i] = Status(static_cast<WORD>(i % 2 == 0 ? 0x8003 : 3), 1, static_cast<DWORD>(i));

    auto Run = [&](WORD wNum) {
        s.wNumCond = wNum;
        // Through the stored bytes, as a record delivers it.
        BYTE raw[ALRTSTREAM::SIZE];
        s.Encode(raw);
        const ALRTSTREAM decoded = ALRTSTREAM::Decode(raw);
        auto out = OutFile::Memory();
        PrintConditionStream(&decoded, out.get());
        return out->Text();
    };
    auto Lines = [&](std::size_t n) {
        std::string r = kHead;
        for (std::size_t i = 0; i < n; ++i) {
            // Arguments are right-aligned to ten places: index 12 gets eight spaces before it.
            std::string arg = std::to_string(i);
            r += (i % 2 == 0 ? "X;" : ";");
            r += "status event;low battery;" + std::string(10 - arg.size(), ' ') + arg + ";;;\n";
        }
        return r;
    };
    EXPECT_EQ(Run(0), kHead);
    EXPECT_EQ(Run(2), Lines(2));
    EXPECT_EQ(Run(24), Lines(24));
    // A stored count above 24 still yields 24 lines, so 40 and 0xFFFF print the same text.
    EXPECT_EQ(Run(40), Lines(24));
    EXPECT_EQ(Run(0xFFFF), Lines(24));
}
