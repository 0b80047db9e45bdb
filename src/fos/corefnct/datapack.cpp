// One walk over a descriptor serves both directions: packing reads the native
// structure and writes the packed stream, expanding reads the packed stream
// and writes the native structure. Only described bytes are touched.
#include "datapack.h"

#include <cstring>
#include <type_traits>

namespace {

// Copies one simple field according to its type code and returns the bytes
// copied; the two exchanges are their own inverse, so this serves both ways.
DWORD TransformSingleData(BYTE* pbyDest, const BYTE* pbySrc, BYTE byType)
{
    switch (byType) {
    case DP_BYTE:
        pbyDest[0] = pbySrc[0];
        return 1;
    case DP_WORD:
        std::memcpy(pbyDest, pbySrc, 2);
        return 2;
    case DP_DWORD:
        std::memcpy(pbyDest, pbySrc, 4);
        return 4;
    case DP_WORD_SWAP:
        pbyDest[0] = pbySrc[1];
        pbyDest[1] = pbySrc[0];
        return 2;
    case DP_DWORD_SWAP:
        for (int i = 0; i < 4; ++i)
            pbyDest[i] = pbySrc[3 - i];
        return 4;
    default:
        return 0;
    }
}

// Element count of a variable-count array, read in memory order from the
// native count field with the width its type code gives.
DWORD GetFieldSizeFromNativeData(const BYTE* pbyField, BYTE byCountType)
{
    switch (byCountType) {
    case DP_BYTE:
        return pbyField[0];
    case DP_WORD:
    case DP_WORD_SWAP: {
        WORD w;
        std::memcpy(&w, pbyField, sizeof w);
        return w;
    }
    case DP_DWORD:
    case DP_DWORD_SWAP: {
        DWORD dw;
        std::memcpy(&dw, pbyField, sizeof dw);
        return dw;
    }
    default:
        return 0;
    }
}

template <bool kPack> using NativePtr = std::conditional_t<kPack, const BYTE*, BYTE*>;
template <bool kPack> using PackedPtr = std::conditional_t<kPack, BYTE*, const BYTE*>;

template <bool kPack>
DWORD Walk(NativePtr<kPack> pbyNative, PackedPtr<kPack> pbyPacked,
           const DATAPACKDESCRIPTION* pDesc);

// Transfers one simple field or one nested structure at a native address.
template <bool kPack>
DWORD TransferOne(NativePtr<kPack> pbyField, PackedPtr<kPack> pbyPacked, BYTE byType,
                  const DATAPACKDESCRIPTION* pSubDesc)
{
    if (byType == DP_STRUCT)
        return Walk<kPack>(pbyField, pbyPacked, pSubDesc);
    if constexpr (kPack)
        return TransformSingleData(pbyPacked, pbyField, byType);
    else
        return TransformSingleData(pbyField, pbyPacked, byType);
}

template <bool kPack>
DWORD Walk(NativePtr<kPack> pbyNative, PackedPtr<kPack> pbyPacked, const DATAPACKDESCRIPTION* pDesc)
{
    if (pbyNative == nullptr || pbyPacked == nullptr || pDesc == nullptr)
        return 0;
    DWORD dwTotal = 0;
    // Every advance uses the low 16 bits of the sub-result: packed forms
    // stay below 64 KiB.
    auto advance = [&](DWORD dwSub) {
        dwTotal += dwSub;
        pbyPacked += static_cast<WORD>(dwSub);
    };
    const DATAPACKDESCRIPTION* p = pDesc;
    while ((p->dwDesc & 0xFF) != DP_END) {
        const DWORD dwFirst = p->dwDesc;
        const BYTE byType = static_cast<BYTE>(dwFirst);
        const WORD wHigh = static_cast<WORD>(dwFirst >> 16);
        if (byType == DP_STRUCT) {
            advance(Walk<kPack>(pbyNative + wHigh, pbyPacked, p[1].pDesc));
            p += 2;
        } else if (byType == DP_ARRAY || byType == DP_VARARRAY) {
            const BYTE byElemType = static_cast<BYTE>(dwFirst >> 8);
            const DWORD dwSecond = p[1].dwDesc;
            const DWORD dwStride = dwSecond & 0xFFFF;
            const DWORD dwOffset0 = p[2].dwDesc;
            const DATAPACKDESCRIPTION* pElemDesc = nullptr;
            DWORD dwCount = wHigh;
            if (byType == DP_VARARRAY)
                dwCount = GetFieldSizeFromNativeData(pbyNative + (dwSecond >> 16),
                                                     static_cast<BYTE>(wHigh & 0xFF));
            if (byElemType == DP_STRUCT) {
                pElemDesc = p[3].pDesc;
                p += 4;
            } else {
                p += 3;
            }
            // Elements of a type that transfers nothing are not visited.
            const bool bTransfers =
                byElemType == DP_STRUCT || (byElemType >= DP_BYTE && byElemType <= DP_DWORD_SWAP);
            for (DWORD k = 0; bTransfers && k < dwCount; ++k) {
                advance(TransferOne<kPack>(pbyNative + dwOffset0 + k * dwStride, pbyPacked,
                                           byElemType, pElemDesc));
            }
        } else {
            advance(TransferOne<kPack>(pbyNative + wHigh, pbyPacked, byType, nullptr));
            p += 1;
        }
    }
    return dwTotal;
}

} // namespace

DWORD PackData(BYTE* pbyPacked, const BYTE* pbyNative, const DATAPACKDESCRIPTION* pDesc)
{
    return Walk<true>(pbyNative, pbyPacked, pDesc);
}

DWORD ExpandData(BYTE* pbyNative, const BYTE* pbyPacked, const DATAPACKDESCRIPTION* pDesc)
{
    return Walk<false>(pbyNative, pbyPacked, pDesc);
}
