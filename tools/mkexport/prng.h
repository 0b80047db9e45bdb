// Deterministic pseudo-random numbers for the sample-export generator.
// splitmix64: tiny, fast, and its output depends only on the seed, never on
// the compiler or the standard library, so the same seed gives the same
// export on every platform.
#ifndef KV_MKEXPORT_PRNG_H
#define KV_MKEXPORT_PRNG_H

#include <cstdint>

class SplitMix64
{
  public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n); n == 0 gives 0. The modulo bias is below 2^-40 for
    // every n used here and, above all, is the same everywhere.
    std::uint32_t Below(std::uint32_t n)
    {
        return n == 0 ? 0 : static_cast<std::uint32_t>(Next() % n);
    }
    // Uniform in [lo, hi] (lo <= hi).
    std::uint32_t Range(std::uint32_t lo, std::uint32_t hi) { return lo + Below(hi - lo + 1); }
    // True with probability num/den.
    bool Chance(std::uint32_t num, std::uint32_t den) { return Below(den) < num; }
    // An independent stream for one part of the export, so that changing the
    // size of one log does not shift the content of another.
    SplitMix64 Fork(std::uint64_t salt)
    {
        return SplitMix64(Next() ^ (salt * 0xD1B54A32D192ED03ull));
    }

  private:
    std::uint64_t m_state;
};

#endif
