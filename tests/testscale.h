// How much work the long-running tests do in this build. A sanitizer makes
// the code several times slower; the tests that sweep many inputs then make
// smaller rounds, sized so that every branch they aim at is still met. The
// full rounds run in every build without a sanitizer (Release with GCC and
// with clang, and Windows).
#ifndef KV_TESTSCALE_H
#define KV_TESTSCALE_H

namespace kvtest {

#if defined(KV_SANITIZED_ADDRESS) || defined(KV_SANITIZED_THREAD)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// ThreadSanitizer finds nothing in code that runs on one thread: the
// single-threaded sweeps make a fifth of their rounds there, and keep them
// all under AddressSanitizer, whose findings depend on the inputs.
#ifdef KV_SANITIZED_THREAD
inline constexpr int kSingleThreadShare = 5;
#else
inline constexpr int kSingleThreadShare = 1;
#endif

} // namespace kvtest

#endif
