// Text of the export made safe for UTF-8, and escaped as JSON or CSV want:
// valid UTF-8 sequences stay, every other byte is read as Latin-1 (the 8-bit
// names of the reports) and written as the character of that value. Most
// text is printable ASCII, so it is tested many bytes at a time for a byte
// that needs care and copied whole when none does: two blocks of sixteen at
// a time with SSE2 (every x86-64 processor), eight with word arithmetic on
// any other and for the last bytes of a text. Both ways are compiled where SSE2 is, so that
// every build's tests check both; a build with KV_PORTABLE_DIGITS uses the
// word arithmetic alone, as for digits.
//
// The writers work in place: each writes at a plain pointer and returns the
// end of what it wrote, and may store whole words past that end.
#ifndef KV_TEXTESCAPE_H
#define KV_TEXTESCAPE_H

#include "numtext.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(KV_PORTABLE_DIGITS)
#include <emmintrin.h>
#define KV_SSE2_TEXT 1
#endif

namespace kv::textescape {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bit of every byte of w equal to c. Exact up to the first such
// byte (a borrow may mark bytes after it), which is all a search needs.
constexpr std::uint64_t BytesEqual(std::uint64_t w, unsigned char c)
{
    const std::uint64_t v = w ^ (kOnes * c);
    return (v - kOnes) & ~v & kHighs;
}
// The high bit of every byte of w below 0x20 or from 0x80 on; exact up to
// the first such byte.
constexpr std::uint64_t BytesControlOrHigh(std::uint64_t w)
{
    return ((w - kOnes * 0x20) | w) & kHighs;
}

// What JSON escapes: '"', '\\' and every control character; bytes from 0x80
// on need a look too.
struct JsonEscaping
{
    static std::uint64_t Flags(std::uint64_t w)
    {
        return BytesControlOrHigh(w) | BytesEqual(w, '"') | BytesEqual(w, '\\');
    }
#ifdef KV_SSE2_TEXT
    // A bit per byte of v that needs care.
    static unsigned Mask(__m128i v)
    {
        // Signed, the bytes from 0x80 on are below 0x20 as well.
        const __m128i care = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
        return static_cast<unsigned>(_mm_movemask_epi8(care));
    }
#endif
    static char* AsciiTo(char* d, unsigned char c)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        switch (c) {
        case '"':
        case '\\':
            d[0] = '\\';
            d[1] = static_cast<char>(c);
            return d + 2;
        case '\n':
            std::memcpy(d, "\\n", 2);
            return d + 2;
        case '\r':
            std::memcpy(d, "\\r", 2);
            return d + 2;
        case '\t':
            std::memcpy(d, "\\t", 2);
            return d + 2;
        default:
            if (c < 0x20) {
                std::memcpy(d, "\\u00", 4);
                d[4] = kHex[c >> 4];
                d[5] = kHex[c & 0xF];
                return d + 6;
            }
            *d = static_cast<char>(c);
            return d + 1;
        }
    }
    // Bytes the text of cb bytes may take: a control character takes six.
    static constexpr std::size_t Room(std::size_t cb)
    {
        return 6 * cb;
    }
};

// What a quoted CSV field doubles: '"'; bytes from 0x80 on need a look too.
struct CsvEscaping
{
    static std::uint64_t Flags(std::uint64_t w) { return (w & kHighs) | BytesEqual(w, '"'); }
#ifdef KV_SSE2_TEXT
    static unsigned Mask(__m128i v)
    {
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')))));
    }
#endif
    static char* AsciiTo(char* d, unsigned char c)
    {
        d[0] = static_cast<char>(c);
        if (c != '"')
            return d + 1;
        d[1] = '"';
        return d + 2;
    }
    // A quote takes two bytes, a Latin-1 byte two; the quotes around it two.
    static constexpr std::size_t Room(std::size_t cb)
    {
        return 2 * cb + 2;
    }
};

// The n bytes (fewer than eight) at p as a word with zeros after them, read
// only from the text [pBegin, p + n): where the text has eight bytes, its
// last eight in one load, shifted; else in two overlapping loads of four,
// or single bytes. Nothing is stored and read back, which would stall.
inline std::uint64_t TailWord(const unsigned char* pBegin, const unsigned char* p, std::size_t n)
{
    const auto* const pEnd = p + n;
    if (n == 0)
        return 0;
    if (pEnd - pBegin >= 8)
        return numtext_detail::LoadLe64(reinterpret_cast<const char*>(pEnd - 8)) >> (8 * (8 - n));
    auto Le32 = [](const unsigned char* q) {
        return std::uint64_t{q[0]} | std::uint64_t{q[1]} << 8 | std::uint64_t{q[2]} << 16 |
               std::uint64_t{q[3]} << 24;
    };
    if (n >= 4)
        return Le32(p) | Le32(pEnd - 4) << (8 * (n - 4));
    return std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << (8 * (n / 2)) |
           std::uint64_t{p[n - 1]} << (8 * (n - 1));
}

// Room past E::Room(size) that EscapedTo may store into.
inline constexpr std::size_t kEscapeSlack = 16;

// Whether the build tests sixteen bytes at a time.
#ifdef KV_SSE2_TEXT
inline constexpr bool kWideScan = true;
#else
inline constexpr bool kWideScan = false;
#endif

// The text sv at d, escaped by E: valid UTF-8 sequences stay, any other
// byte is a Latin-1 character. Tests 32 bytes at a time, then sixteen, when
// bWide (SSE2), else eight. Needs E::Room(size) + kEscapeSlack bytes at d.
template <typename E, bool bWide = kWideScan> char* EscapedTo(char* d, std::string_view sv)
{
    const auto* p = reinterpret_cast<const unsigned char*>(sv.data());
    const auto* const pBegin = p;
    const auto* const pEnd = p + sv.size();
#ifdef KV_SSE2_TEXT
    // Past a block of cb bytes tested with mask m (a bit per byte that needs
    // care): true when none does, else at the first that does.
    auto PastBlock = [&d, &p](unsigned m, int cb) {
        const int n = m == 0 ? cb : std::countr_zero(m);
        d += n;
        p += n;
        return m == 0;
    };
#endif
    while (p != pEnd) {
#ifdef KV_SSE2_TEXT
        if (bWide && pEnd - p >= 32) {
            // Two blocks tested at once: most texts need no care at all.
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), v1);
            if (PastBlock(E::Mask(v0) | E::Mask(v1) << 16, 32))
                continue;
        } else if (bWide && pEnd - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
            if (PastBlock(E::Mask(v), 16))
                continue;
        } else
#else
        static_assert(!bWide, "sixteen bytes at a time need SSE2");
#endif
            if (pEnd - p >= 8) {
            const std::uint64_t w = numtext_detail::LoadLe64(reinterpret_cast<const char*>(p));
            const std::uint64_t m = E::Flags(w);
            numtext_detail::StoreLe64(d, w);
            if (m == 0) {
                d += 8;
                p += 8;
                continue;
            }
            const int n = std::countr_zero(m) >> 3; // plain bytes before the one that needs care
            d += n;
            p += n;
        } else {
            // The last bytes, fewer than eight, as a word with zeros after
            // them (which come after every flag that counts).
            const auto nLeft = static_cast<std::size_t>(pEnd - p);
            const std::uint64_t w = TailWord(pBegin, p, nLeft);
            const std::uint64_t m = E::Flags(w) & ((std::uint64_t{1} << (8 * nLeft)) - 1);
            numtext_detail::StoreLe64(d, w);
            const std::size_t n =
                m == 0 ? nLeft : static_cast<std::size_t>(std::countr_zero(m) >> 3);
            d += n;
            p += n;
            if (p == pEnd)
                break;
        }
        // A byte that may need care.
        const unsigned char c = *p;
        if (c < 0x80) {
            d = E::AsciiTo(d, c);
            ++p;
            continue;
        }
        // Length of a well-formed UTF-8 sequence starting here, or 0.
        std::size_t n = 0;
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 4;
        bool bValid = n != 0 && static_cast<std::size_t>(pEnd - p) >= n;
        for (std::size_t k = 1; bValid && k < n; ++k)
            bValid = (p[k] & 0xC0) == 0x80;
        if (bValid && n == 3) {
            // No overlong forms, no surrogates.
            bValid = !(c == 0xE0 && p[1] < 0xA0) && !(c == 0xED && p[1] >= 0xA0);
        } else if (bValid && n == 4) {
            bValid = !(c == 0xF0 && p[1] < 0x90) && !(c == 0xF4 && p[1] >= 0x90);
        }
        if (bValid) {
            std::memcpy(d, p, n);
            d += n;
            p += n;
        } else {
            d[0] = static_cast<char>(0xC0 | c >> 6);
            d[1] = static_cast<char>(0x80 | (c & 0x3F));
            d += 2;
            ++p;
        }
    }
    return d;
}

// A JSON string of the text, quotes included; needs
// JsonEscaping::Room(size) + kEscapeSlack + 2 bytes at d.
template <bool bWide = kWideScan> char* JsonStringTo(char* d, std::string_view sv)
{
    *d++ = '"';
    d = EscapedTo<JsonEscaping, bWide>(d, sv);
    *d++ = '"';
    return d;
}

// Whether a CSV field must be quoted: it holds a separator, a quote or a
// line end. Report lines have a separator near their start.
inline bool NeedsQuotes(std::string_view sv)
{
    const char* p = sv.data();
    const char* const pEnd = p + sv.size();
    for (; pEnd - p >= 8; p += 8) {
        const std::uint64_t w = numtext_detail::LoadLe64(p);
        if ((BytesEqual(w, ';') | BytesEqual(w, '"') | BytesEqual(w, '\n') | BytesEqual(w, '\r')) !=
            0)
            return true;
    }
    for (; p != pEnd; ++p)
        if (*p == ';' || *p == '"' || *p == '\n' || *p == '\r')
            return true;
    return false;
}

// A CSV field, quoted when it must be; needs CsvEscaping::Room(size) +
// kEscapeSlack bytes at d.
template <bool bWide = kWideScan> char* CsvFieldTo(char* d, std::string_view sv)
{
    const bool bQuote = NeedsQuotes(sv);
    if (bQuote)
        *d++ = '"';
    d = EscapedTo<CsvEscaping, bWide>(d, sv);
    if (bQuote)
        *d++ = '"';
    return d;
}

// The n bytes at s copied to d in whole blocks of sixteen (bWide) or eight,
// the last overlapping the one before, or as one word when they are fewer
// than eight (eight bytes of room at d); returns whether they hold c.
template <bool bWide> bool CopyFinding(char* d, const char* s, std::size_t n, char c)
{
    const auto uc = static_cast<unsigned char>(c);
#ifdef KV_SSE2_TEXT
    if (bWide && n >= 16) {
        const __m128i vc = _mm_set1_epi8(c);
        __m128i found = _mm_setzero_si128();
        auto Block = [&](std::size_t i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
            found = _mm_or_si128(found, _mm_cmpeq_epi8(v, vc));
        };
        for (std::size_t i = 0; i + 16 <= n; i += 16)
            Block(i);
        Block(n - 16);
        return _mm_movemask_epi8(found) != 0;
    }
#endif
    if (n >= 8) {
        std::uint64_t found = 0;
        auto Word = [&](std::size_t i) {
            const std::uint64_t w = numtext_detail::LoadLe64(s + i);
            numtext_detail::StoreLe64(d + i, w);
            found |= BytesEqual(w, uc);
        };
        for (std::size_t i = 0; i + 8 <= n; i += 8)
            Word(i);
        Word(n - 8);
        return found != 0;
    }
    const auto* const p = reinterpret_cast<const unsigned char*>(s);
    const std::uint64_t w = TailWord(p, p, n);
    numtext_detail::StoreLe64(d, w);
    return (BytesEqual(w, uc) & ((std::uint64_t{1} << (8 * n)) - 1)) != 0;
}

// A CSV field of a text that needs no escaping (no quote, no line end, only
// valid UTF-8: what a JSON string keeps as it is), quoted only when it holds
// a separator; needs size + 2 + kEscapeSlack bytes at d. The text is copied
// behind an opening quote while it is searched for a separator, and copied
// once more in its place when it holds none: report lines, the long texts,
// all hold one near their start.
template <bool bWide = kWideScan> char* PlainCsvFieldTo(char* d, std::string_view sv)
{
    const std::size_t n = sv.size();
    *d = '"';
    if (CopyFinding<bWide>(d + 1, sv.data(), n, ';')) {
        d[n + 1] = '"';
        return d + n + 2;
    }
    CopyFinding<bWide>(d, sv.data(), n, ';');
    return d + n;
}

} // namespace kv::textescape

#endif
