// A record whose field list checks_fail.sh breaks on purpose: compiled as it
// stands it builds; with one offset or the size off by one it must not.
#include "recordlayout.h"

#ifndef KV_OFS_B
#define KV_OFS_B 4
#endif
#ifndef KV_SIZE
#define KV_SIZE 8
#endif

struct PROBE
{
    DWORD dwA = 0;
    WORD wB = 0;
    BYTE byC = 0;

    using Layout = kvrec::Layout<KV_SIZE,                            //
                                 kvrec::Field<&PROBE::dwA, 0>,       //
                                 kvrec::Field<&PROBE::wB, KV_OFS_B>, //
                                 kvrec::Field<&PROBE::byC, 6>,       //
                                 kvrec::Reserved<7, 1>>;
    static constexpr std::size_t SIZE = Layout::SIZE;
};

static_assert(kvrec::Offset<&PROBE::byC> == 6);
