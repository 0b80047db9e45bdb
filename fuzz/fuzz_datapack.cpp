// PackData and ExpandData with every descriptor of the system ID table, and
// with the descriptors that have no row of it, on arbitrary native and
// packed bytes. Buffers are allocated at their exact sizes, so the address
// sanitizer reports any byte touched outside a record.
//
// For the rows of the table, where no two fields share native bytes, the two
// directions are each other's inverse: expanding a packed form and packing
// the result gives the packed form back, and packing a record, expanding it
// into a fresh record and packing again gives the same packed bytes.
#include "datapack.h"
#include "eedefint.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct DescCase
{
    const DATAPACKDESCRIPTION* pDesc;
    std::size_t cbNative; // size of the native record
    std::size_t cbPacked; // length of the packed form
    bool bInverse;        // the round trips above hold
};

[[noreturn]] void Fail(const char* szWhat, std::size_t idx)
{
    std::fprintf(stderr, "fuzz_datapack: %s (case %zu)\n", szWhat, idx);
    std::abort();
}

// Highest native byte that expanding writes, plus one: found with two fills
// so that no value can hide a written byte.
std::size_t NativeExtent(const DATAPACKDESCRIPTION* pDesc)
{
    std::vector<BYTE> packed(65536, 0xA5);
    std::size_t cbExtent = 0;
    for (BYTE fill : {BYTE{0x00}, BYTE{0xFF}}) {
        std::vector<BYTE> native(65536, fill);
        ExpandData(native.data(), packed.data(), pDesc);
        for (std::size_t i = 0; i < native.size(); ++i)
            if (native[i] != fill)
                cbExtent = std::max(cbExtent, i + 1);
    }
    return cbExtent;
}

std::vector<DescCase> BuildCases()
{
    std::vector<DescCase> cases;
    for (std::size_t i = 0; i < DAS_NUM_SYSTEM_IDS; ++i) {
        const IDSTGINFO& row = mg_IdStgInfo[i];
        std::vector<BYTE> native(row.wLength, 0);
        std::vector<BYTE> packed(65536, 0);
        const DWORD cbPacked = PackData(packed.data(), native.data(), row.pPackDesc);
        if (cbPacked == 0 || cbPacked > row.wLength || NativeExtent(row.pPackDesc) > row.wLength)
            Fail("table row whose descriptor does not fit its record", i);
        cases.push_back({row.pPackDesc, row.wLength, cbPacked, true});
    }
    // Descriptors without a row: some of them describe a native byte twice.
    for (const DATAPACKDESCRIPTION* pDesc :
         {g_PackEepInfo, g_PackEepHumAdj, g_PackEepHumAdjMin, g_PackEepSaveHumAdj, g_PackEepHumid,
          g_PackEepHumidMin}) {
        const std::size_t cbNative = NativeExtent(pDesc);
        std::vector<BYTE> native(cbNative, 0);
        std::vector<BYTE> packed(65536, 0);
        const DWORD cbPacked = PackData(packed.data(), native.data(), pDesc);
        cases.push_back({pDesc, cbNative, cbPacked, false});
    }
    return cases;
}

// Bytes of the input from pos on, cycled, to fill cb bytes.
std::vector<BYTE> Take(const std::uint8_t* pData, std::size_t cb, std::size_t pos, std::size_t n)
{
    std::vector<BYTE> v(n, 0);
    for (std::size_t i = 0; i < n && cb > 0; ++i)
        v[i] = pData[(pos + i) % cb];
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    static const std::vector<DescCase> s_cases = BuildCases();
    if (cb == 0)
        return 0;
    // First byte: one case, or (beyond the cases) every case in turn.
    const std::size_t sel = pData[0] % (s_cases.size() + 1);
    for (std::size_t k = 0; k < s_cases.size(); ++k) {
        if (sel != s_cases.size() && sel != k)
            continue;
        const DescCase& c = s_cases[k];
        // Exactly sized heap blocks: one byte too far is a sanitizer report.
        std::vector<BYTE> nativeIn = Take(pData, cb, 1, c.cbNative);
        std::vector<BYTE> packedIn = Take(pData, cb, 1, c.cbPacked);
        std::vector<BYTE> packed(c.cbPacked);
        std::vector<BYTE> native(c.cbNative);

        if (PackData(packed.data(), nativeIn.data(), c.pDesc) != c.cbPacked)
            Fail("packed length depends on the record", k);
        if (ExpandData(native.data(), packedIn.data(), c.pDesc) != c.cbPacked)
            Fail("expanded length differs from packed length", k);
        if (!c.bInverse)
            continue;
        std::vector<BYTE> repacked(c.cbPacked);
        PackData(repacked.data(), native.data(), c.pDesc);
        if (repacked != packedIn)
            Fail("expand then pack does not give the packed form back", k);
        std::vector<BYTE> native2(c.cbNative, 0);
        ExpandData(native2.data(), packed.data(), c.pDesc);
        PackData(repacked.data(), native2.data(), c.pDesc);
        if (repacked != packed)
            Fail("pack, expand, pack is not stable", k);
    }
    return 0;
}
