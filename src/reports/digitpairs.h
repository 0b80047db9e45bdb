// "00" to "99", two characters each: the digits of the reports' numbers and
// date texts, written two at a time.
#ifndef KV_DIGITPAIRS_H
#define KV_DIGITPAIRS_H

namespace tablefmt_detail {
inline constexpr char kPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
} // namespace tablefmt_detail

#endif
