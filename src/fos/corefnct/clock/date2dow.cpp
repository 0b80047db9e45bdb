#include "clock.h"

// Julian day 0 is a Monday, so JD mod 7 counts from Monday = 0.
HRESULT DateToDayOfWeek(const TDATE* ptDate, BYTE* pbyDayOfWeek)
{
    if (pbyDayOfWeek == nullptr || ptDate == nullptr)
        return E_POINTER;
    if (!CheckForValidDate(ptDate))
        return E_INVALIDARG;
    *pbyDayOfWeek = static_cast<BYTE>((TDateToJulian(ptDate) % 7u + 1u) % 7u);
    return S_OK;
}
