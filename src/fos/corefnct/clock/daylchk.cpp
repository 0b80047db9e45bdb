#include "clock.h"

namespace {

constexpr BYTE kLastWeek = 5;

BOOLEAN RuleUsable(const DSTDATE& tSwitch)
{
    const TDATE& d = tSwitch.tDateTime.tDate;
    return (d.byDay >= 1 && d.byDay <= kLastWeek && d.byMonth >= 1 && d.byMonth <= 12) ? TRUE
                                                                                       : FALSE;
}

// The instant of a switch in the given year, converted to UTC by the bias
// in force before it.
HRESULT SwitchToUtc(const DSTDATE& tSwitch, WORD wYear, LONG lBiasMinutes, FILETIME* pftUtc)
{
    TDATETIME tAt;
    tAt.tTime = tSwitch.tDateTime.tTime;
    tAt.tDate.wYear = wYear;
    tAt.tDate.byMonth = tSwitch.tDateTime.tDate.byMonth;
    tAt.tDate.byDay = 1;

    const BYTE byDays = DaysPerMonth(tAt.tDate.byMonth, wYear);
    BYTE byTarget = tSwitch.tDateTime.tDate.byDay;
    if (byTarget == kLastWeek)
        byTarget = GetNumberOfWeekdaysPermonth(&tAt, tSwitch.byDayOfWeek, byDays);

    BYTE byCount = 0;
    BYTE byFound = 0;
    for (BYTE byDay = 1; byDay <= byDays && byFound == 0; ++byDay) {
        tAt.tDate.byDay = byDay;
        BYTE byDow = 0;
        const HRESULT hr = DateToDayOfWeek(&tAt.tDate, &byDow);
        if (FAILED(hr))
            return hr;
        if (byDow == tSwitch.byDayOfWeek && ++byCount == byTarget)
            byFound = byDay;
    }
    // A weekday outside 0..6 never occurs.
    if (byFound == 0)
        return E_INVALIDARG;
    tAt.tDate.byDay = byFound;

    HRESULT hr = DateTimeToFileTime(&tAt, pftUtc);
    if (FAILED(hr))
        return hr;
    return AddToFileTime(pftUtc, lBiasMinutes, FT_UNIT_MINUTE);
}

} // namespace

BYTE GetNumberOfWeekdaysPermonth(TDATETIME* ptDateTime, BYTE byDayOfWeek, BYTE byDaysInMonth)
{
    if (ptDateTime == nullptr)
        return 0;
    BYTE byCount = 0;
    for (unsigned uDay = 1; uDay <= byDaysInMonth; ++uDay) {
        ptDateTime->tDate.byDay = static_cast<BYTE>(uDay);
        BYTE byDow = 0;
        if (SUCCEEDED(DateToDayOfWeek(&ptDateTime->tDate, &byDow)) && byDow == byDayOfWeek)
            ++byCount;
    }
    ptDateTime->tDate.byDay = 1;
    return byCount;
}

HRESULT IsDaylightSaving(const TDATETIME* ptUtc, const TZBIAS* ptBias, const DSTRULE* ptRule,
                         BYTE* pbyState)
{
    if (ptUtc == nullptr || ptBias == nullptr || ptRule == nullptr || pbyState == nullptr)
        return E_POINTER;
    if (ptBias->sDaylightBias == 0 && ptBias->sStandardBias == 0) {
        *pbyState = DST_NONE;
        return S_OK;
    }
    if (!RuleUsable(ptRule->tDaylightDate) || !RuleUsable(ptRule->tStandardDate)) {
        *pbyState = DST_NONE;
        return S_OK;
    }
    *pbyState = DST_STANDARD;

    const WORD wYear = ptUtc->tDate.wYear;
    FILETIME ftDaylightStart, ftStandardStart, ftMoment;
    // The daylight switch is given in standard time and the standard switch
    // in daylight time.
    HRESULT hr = SwitchToUtc(ptRule->tDaylightDate, wYear,
                             LONG{ptBias->sBias} + ptBias->sStandardBias, &ftDaylightStart);
    if (SUCCEEDED(hr))
        hr = SwitchToUtc(ptRule->tStandardDate, wYear, LONG{ptBias->sBias} + ptBias->sDaylightBias,
                         &ftStandardStart);
    if (SUCCEEDED(hr))
        hr = DateTimeToFileTime(ptUtc, &ftMoment);
    if (FAILED(hr))
        return hr;

    const SBYTE sbyOrder = CmpFileTime(&ftDaylightStart, &ftStandardStart);
    if (sbyOrder == 0)
        return E_INVALIDARG;
    bool bDaylight;
    if (sbyOrder < 0) {
        // Daylight period inside the calendar year.
        bDaylight = CmpFileTime(&ftMoment, &ftDaylightStart) >= 0 &&
                    CmpFileTime(&ftMoment, &ftStandardStart) < 0;
    } else {
        // Daylight period across the turn of the year; the daylight start
        // itself still counts as standard time here.
        bDaylight = CmpFileTime(&ftMoment, &ftDaylightStart) > 0 ||
                    CmpFileTime(&ftMoment, &ftStandardStart) < 0;
    }
    if (bDaylight)
        *pbyState = DST_DAYLIGHT;
    return S_OK;
}
