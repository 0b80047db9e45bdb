/*
 * Shifts a date and time between UTC and local time by a zone's bias. Both directions share one
 * routine that goes through FILETIME, so day, month and year carry over by themselves.
 */
#include "clock.h"

namespace {

enum class Direction
{
    ToLocal,
    ToUtc
};

HRESULT UtcToLocalConversion(const TDATETIME* ptIn, const TZBIAS* ptBias, BYTE byState,
                             TDATETIME* ptOut, Direction eDirection)
{
    if (ptIn == nullptr || ptBias == nullptr || ptOut == nullptr)
        return E_POINTER;
    // The offset is summed in 16 bits, as the biases are stored.
    SHORT sOffset = ptBias->sBias;
    // DST_NONE, like any other state, leaves just the base bias.
    if (byState == DST_DAYLIGHT)
        sOffset = static_cast<SHORT>(sOffset + ptBias->sDaylightBias);
    else if (byState == DST_STANDARD)
        sOffset = static_cast<SHORT>(sOffset + ptBias->sStandardBias);
    // UTC = local + offset.
    const LONG lMinutes = eDirection == Direction::ToLocal ? -LONG{sOffset} : LONG{sOffset};

    // With sBias -60 and sDaylightBias -60 the offset is -120, so 12:00 UTC becomes 14:00 local.
    FILETIME ft;
    HRESULT hr = DateTimeToFileTime(ptIn, &ft);
    if (FAILED(hr))
        return hr;
    hr = AddToFileTime(&ft, lMinutes, FT_UNIT_MINUTE);
    if (FAILED(hr))
        return hr;
    // A shift to before 1601 wraps to a huge value, which is refused here. The output is written
    // only on success.
    return FileTimeToDateTime(&ft, ptOut);
}

} // namespace

HRESULT UtcToLocalTime(const TDATETIME* ptUtc, const TZBIAS* ptBias, BYTE byState,
                       TDATETIME* ptLocal)
{
    return UtcToLocalConversion(ptUtc, ptBias, byState, ptLocal, Direction::ToLocal);
}

HRESULT LocalTimeToUtc(const TDATETIME* ptLocal, const TZBIAS* ptBias, BYTE byState,
                       TDATETIME* ptUtc)
{
    return UtcToLocalConversion(ptLocal, ptBias, byState, ptUtc, Direction::ToUtc);
}
