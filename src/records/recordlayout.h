// Field lists of the export records. A record is a plain struct of native
// members (an aggregate, which tests may brace-initialise) plus one list
// that names each member with its documented offset in the stored record:
//
//     struct SLOTRECORD
//     {
//         DWORD dwTimestamp = 0;
//         float fValue = 0.0f;
//
//         using Layout = kvrec::Layout<8,                                   //
//                                      kvrec::Field<&SLOTRECORD::dwTimestamp, 0>, //
//                                      kvrec::Field<&SLOTRECORD::fValue, 4>>;
//         static constexpr std::size_t SIZE = Layout::SIZE;
//         static SLOTRECORD Decode(const BYTE* p) { return Layout::Decode<SLOTRECORD>(p); }
//         void Encode(BYTE* p) const { Layout::Encode(*this, p); }
//     };
//
// (The "//" at the ends of the lines keep one field to a line.) From that
// list follow the record's size, Decode (from little-endian bytes), Encode
// (back to them, every byte written) and kvrec::Offset<&SLOTRECORD::fValue>
// for code that reads one field of a stored record in place. The stored size
// of a field follows from its member's type, and the list is checked when
// compiling, one static_assert per field: every field must begin exactly
// where the one before it ends (its written offset is the documented one, so
// a wrong type, a missing field or a mistyped offset stops the build at that
// field), and the last one must end at the record's size. Bytes that carry nothing are listed as
// kvrec::Reserved: skipped when decoding, written as zero.
//
// Stored forms by member type: 1-, 2- and 4-byte integers and float
// little-endian in their own size; std::array<E, N> as N stored E back to
// back (bytes and chars copied as they are); a record by its own list; and
// char[K] as a text area of K - 1 bytes that ends at its first zero or at
// the end of the area (the member keeps room for the terminating zero).
//
// Nothing here depends on the host's struct padding or byte order. Decode
// and Encode inline to the same loads and stores a hand-written decoder
// makes.
#ifndef KV_RECORDLAYOUT_H
#define KV_RECORDLAYOUT_H

#include "ttypes.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace kvrec {

// ---------------------------------------------------------------------------
// Stored form of one member type: SIZE bytes, Load and Store.
template <class T> struct Codec;

template <class T>
concept StoredInteger = std::is_integral_v<T> &&
    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);

template <StoredInteger T> struct Codec<T>
{
    static constexpr std::size_t SIZE = sizeof(T);
    static void Load(T& v, const BYTE* p)
    {
        if constexpr (SIZE == 1)
            v = static_cast<T>(p[0]);
        else if constexpr (SIZE == 2)
            v = static_cast<T>(LeWord(p));
        else
            v = static_cast<T>(LeDword(p));
    }
    static void Store(BYTE* p, T v)
    {
        if constexpr (SIZE == 1)
            p[0] = static_cast<BYTE>(v);
        else if constexpr (SIZE == 2)
            PutLeWord(p, static_cast<WORD>(v));
        else
            PutLeDword(p, static_cast<DWORD>(v));
    }
};

template <> struct Codec<float>
{
    static constexpr std::size_t SIZE = 4;
    static void Load(float& v, const BYTE* p) { v = LeFloat(p); }
    static void Store(BYTE* p, float v) { PutLeFloat(p, v); }
};

template <class E, std::size_t N> struct Codec<std::array<E, N>>
{
    static constexpr std::size_t SIZE = N * Codec<E>::SIZE;
    // Single bytes are stored as they are: one copy instead of a loop.
    static constexpr bool kBytes = std::is_integral_v<E> && sizeof(E) == 1;

    static void Load(std::array<E, N>& a, const BYTE* p)
    {
        if constexpr (kBytes) {
            std::memcpy(a.data(), p, N);
        } else {
            for (std::size_t i = 0; i < N; ++i)
                Codec<E>::Load(a[i], p + i * Codec<E>::SIZE);
        }
    }
    static void Store(BYTE* p, const std::array<E, N>& a)
    {
        if constexpr (kBytes) {
            std::memcpy(p, a.data(), N);
        } else {
            for (std::size_t i = 0; i < N; ++i)
                Codec<E>::Store(p + i * Codec<E>::SIZE, a[i]);
        }
    }
};

// A zero-terminated text in a stored area of K - 1 bytes. Loading stops at
// the first zero byte and always terminates the member; storing writes the
// text and zeros after it, cutting a text longer than the area.
template <std::size_t K> struct Codec<char[K]>
{
    static_assert(K >= 2);
    static constexpr std::size_t SIZE = K - 1;
    static void Load(char (&sz)[K], const BYTE* p)
    {
        std::size_t n = 0;
        while (n < SIZE && p[n] != 0) {
            sz[n] = static_cast<char>(p[n]);
            ++n;
        }
        sz[n] = '\0';
    }
    static void Store(BYTE* p, const char (&sz)[K])
    {
        std::size_t n = 0;
        while (n < SIZE && sz[n] != '\0') {
            p[n] = static_cast<BYTE>(sz[n]);
            ++n;
        }
        std::memset(p + n, 0, SIZE - n);
    }
};

// A record nested in another: stored by its own list.
template <class T>
concept HasLayout = requires
{
    typename T::Layout;
};

template <HasLayout T> struct Codec<T>
{
    static constexpr std::size_t SIZE = T::SIZE;
    static void Load(T& r, const BYTE* p) { T::Layout::Load(r, p); }
    static void Store(BYTE* p, const T& r) { T::Layout::Store(p, r); }
};

// ---------------------------------------------------------------------------
// Entries of a field list.

template <class M> struct MemberOf;
template <class C, class V> struct MemberOf<V C::*>
{
    using Class = C;
    using Value = V;
};

// The member M, stored at the documented offset OFS.
template <auto M, std::size_t OFS> struct Field
{
    using Value = typename MemberOf<decltype(M)>::Value;
    using MemberPointer = decltype(M);
    static constexpr MemberPointer MEMBER = M;
    static constexpr std::size_t OFFSET = OFS;
    static constexpr std::size_t SIZE = Codec<Value>::SIZE;

    template <class T> static void Load(T& r, const BYTE* p) { Codec<Value>::Load(r.*M, p + OFS); }
    template <class T> static void Store(BYTE* p, const T& r)
    {
        Codec<Value>::Store(p + OFS, r.*M);
    }
};

// N bytes at offset OFS that carry nothing: not read, written as zero.
template <std::size_t OFS, std::size_t N> struct Reserved
{
    static constexpr std::size_t OFFSET = OFS;
    static constexpr std::size_t SIZE = N;

    template <class T> static void Load(T&, const BYTE*) {}
    template <class T> static void Store(BYTE* p, const T&) { std::memset(p + OFS, 0, N); }
};

// The check of one entry: it begins where the entries before it end.
template <std::size_t AT, class F> struct BeginsAt
{
    static_assert(F::OFFSET == AT, "this field is not at its documented offset: a field before "
                                   "it is missing or has the wrong type, or the offset is wrong");
    static constexpr std::size_t END = AT + F::SIZE;
};

// End of a list that begins at AT, each entry checked in turn.
template <std::size_t AT, class... Fs> struct ListEnd
{
    static constexpr std::size_t VALUE = AT;
};
template <std::size_t AT, class F, class... Fs> struct ListEnd<AT, F, Fs...>
{
    static constexpr std::size_t VALUE = ListEnd<BeginsAt<AT, F>::END, Fs...>::VALUE;
};

// The field list of a record of SIZE_ bytes.
template <std::size_t SIZE_, class... Fs> struct Layout
{
    static constexpr std::size_t SIZE = SIZE_;
    static_assert(ListEnd<0, Fs...>::VALUE == SIZE,
                  "the fields do not fill the record: the last one ends before or after its size");

    template <class T> static void Load(T& r, const BYTE* p) { (Fs::Load(r, p), ...); }
    template <class T> static void Store(BYTE* p, const T& r) { (Fs::Store(p, r), ...); }

    // A record T read from the SIZE bytes at p.
    template <class T> static T Decode(const BYTE* p)
    {
        T r;
        Load(r, p);
        return r;
    }
    // Writes SIZE bytes to p, reserved bytes as 0.
    template <class T> static void Encode(const T& r, BYTE* p) { Store(p, r); }

    // Offset of the member M; a member not in the list does not compile.
    template <auto M> static consteval std::size_t OffsetOf()
    {
        std::size_t ofs = SIZE;
        (FindIn<M, Fs>(ofs), ...);
        if (ofs == SIZE)
            throw "member not in the record's field list";
        return ofs;
    }

  private:
    template <auto M, class F> static consteval void FindIn(std::size_t& ofs)
    {
        if constexpr (requires { typename F::MemberPointer; }) {
            if constexpr (std::is_same_v<typename F::MemberPointer, decltype(M)>) {
                if (F::MEMBER == M)
                    ofs = F::OFFSET;
            }
        }
    }
};

// Offset of the member M in its stored record: kvrec::Offset<&DASLOGENTRY::m_ulSn>.
template <auto M>
inline constexpr std::size_t Offset = MemberOf<decltype(M)>::Class::Layout::template OffsetOf<M>();

} // namespace kvrec

#endif
