#include "clock.h"

namespace {

constexpr BYTE kLastWeek = 5;

BOOLEAN RuleUsable(const DSTDATE& tSwitch)
{
    const TDATE& d = tSwitch.tDateTime.tDate;
    return (d.byDay >= 1 && d.byDay <= kLastWeek && d.byMonth >= 1 && d.byMonth <= 12) ? TRUE
                                                                                       : FALSE;
}

// Day of the month of the first occurrence of a weekday, given the weekday
// of the 1st.
unsigned FirstOccurrence(BYTE byDayOfWeek, BYTE byDowOfFirst)
{
    return 1u + (byDayOfWeek + 7u - byDowOfFirst) % 7u;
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

    BYTE byDowOfFirst = 0;
    HRESULT hr = DateToDayOfWeek(&tAt.tDate, &byDowOfFirst);
    if (FAILED(hr))
        return hr;
    // A weekday outside 0..6 never occurs.
    if (tSwitch.byDayOfWeek > 6)
        return E_INVALIDARG;

    const BYTE byDays = DaysPerMonth(tAt.tDate.byMonth, wYear);
    unsigned uWeek = tSwitch.tDateTime.tDate.byDay;
    if (uWeek == kLastWeek)
        uWeek = GetNumberOfWeekdaysPermonth(&tAt, tSwitch.byDayOfWeek, byDays);
    const unsigned uDay = FirstOccurrence(tSwitch.byDayOfWeek, byDowOfFirst) + 7u * (uWeek - 1u);
    if (uWeek < 1 || uDay > byDays)
        return E_INVALIDARG;
    tAt.tDate.byDay = static_cast<BYTE>(uDay);

    hr = DateTimeToFileTime(&tAt, pftUtc);
    if (FAILED(hr))
        return hr;
    return AddToFileTime(pftUtc, lBiasMinutes, FT_UNIT_MINUTE);
}

} // namespace

BYTE GetNumberOfWeekdaysPermonth(TDATETIME* ptDateTime, BYTE byDayOfWeek, BYTE byDaysInMonth)
{
    if (ptDateTime == nullptr)
        return 0;
    ptDateTime->tDate.byDay = 1;
    BYTE byDowOfFirst = 0;
    if (byDaysInMonth == 0 || byDayOfWeek > 6 ||
        FAILED(DateToDayOfWeek(&ptDateTime->tDate, &byDowOfFirst)))
        return 0;
    // Only days that exist in the month count.
    const unsigned uMonthLength = DaysPerMonth(ptDateTime->tDate.byMonth, ptDateTime->tDate.wYear);
    const unsigned uDays = byDaysInMonth < uMonthLength ? byDaysInMonth : uMonthLength;
    const unsigned uFirst = FirstOccurrence(byDayOfWeek, byDowOfFirst);
    return static_cast<BYTE>(uFirst > uDays ? 0u : 1u + (uDays - uFirst) / 7u);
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
