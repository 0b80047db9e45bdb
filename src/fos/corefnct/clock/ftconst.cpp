/*
 * Unit lengths in 100 ns steps, low word first.
 */
#include "clock.h"

const FILETIME FTOneMilliSecond = {10000u, 0u};
const FILETIME FTOneSecond = {10000000u, 0u};
// The longest unit with a zero high word; callers use its low word alone.
const FILETIME FTOneMinute = {600000000u, 0u};
// 36,000,000,000
const FILETIME FTOneHour = {0x61C46800u, 0x8u};
// 864,000,000,000
const FILETIME FTOneDay = {0x2A69C000u, 0xC9u};
// 9,223,149,887,999,960,000
const FILETIME FTMaxDateTime = {0xF06BE3C0u, 0x7FFF35F4u};
