// Integer and text types of the storage library and of every export file,
// the HRESULT codes the library returns, and little-endian loaders.
#ifndef KV_TTYPES_H
#define KV_TTYPES_H

#include <cstdint>
#include <cstring>

using BYTE = std::uint8_t;
using SBYTE = std::int8_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOLEAN = std::uint8_t;
using ECHAR = char16_t; // one UTF-16 code unit
using HRESULT = std::int32_t;

constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

// Marks a record not in use, an empty serial-number slot or an unassigned ID.
constexpr DWORD UNDEF_ID = 0xFFFFFFFFu;

constexpr HRESULT KvHr(std::uint32_t v)
{
    return static_cast<HRESULT>(v);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = KvHr(0x80004001u);
constexpr HRESULT E_POINTER = KvHr(0x80004003u);
constexpr HRESULT E_ABORT = KvHr(0x80004004u);
constexpr HRESULT E_FAIL = KvHr(0x80004005u);
constexpr HRESULT E_PENDING = KvHr(0x8000000Au);
constexpr HRESULT E_UNEXPECTED = KvHr(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = KvHr(0x80070005u);
constexpr HRESULT E_HANDLE = KvHr(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = KvHr(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = KvHr(0x80070057u);
constexpr HRESULT STG_E_CRCERROR = KvHr(0x80030017u);
constexpr HRESULT STG_E_READFAULT = KvHr(0x8003001Eu);
constexpr HRESULT STG_E_MEDIUMFULL = KvHr(0x80030070u);

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// Little-endian loads and stores on raw bytes; independent of host order
// and alignment.
inline WORD LeWord(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD LeDword(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}
inline LONG LeLong(const BYTE* p)
{
    return static_cast<LONG>(LeDword(p));
}
inline SHORT LeShort(const BYTE* p)
{
    return static_cast<SHORT>(LeWord(p));
}
inline float LeFloat(const BYTE* p)
{
    DWORD v = LeDword(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}
inline void PutLeWord(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void PutLeDword(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}
inline void PutLeFloat(BYTE* p, float f)
{
    DWORD v;
    std::memcpy(&v, &f, sizeof v);
    PutLeDword(p, v);
}

#endif
