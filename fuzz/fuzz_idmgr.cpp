// The ID manager's open and read path on arbitrary images. The input is the
// image: its first 512 bytes form a configuration block and its first 1024
// bytes an info block (both filled up with 0xFF, the erased state), each
// lent to the I/O manager as a RAM disk over an exactly sized heap block.
// On each, every system ID (and ID 1, the two non-IDs and one ID taken from
// the input) is read with IDReadData and IDReadDataBounded, without and with
// the ID's descriptor, as the analyser brackets its reads.
//
// Beside the sanitizers, every read is held to its contract: no read
// changes the image; a bounded read writes nothing into the record unless it
// succeeds, and then only the stored length; IDReadData writes no more than
// the stored length; and every block of the library's allocator is back
// when the bracket is closed.
#include "eedefint.h"
#include "idmgr.h"
#include "iomgr.h"
#include "ramdsk.h"
#include "tmalloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kDisk = "RW_FILE";
constexpr BYTE kFill = 0x5C; // what the caller puts into a record before a read

[[noreturn]] void Fail(const char* szWhat, WORD wId)
{
    std::fprintf(stderr, "fuzz_idmgr: %s (ID %u)\n", szWhat, static_cast<unsigned>(wId));
    std::abort();
}

DWORD PackedLength(const IDSTGINFO& row)
{
    static const std::vector<DWORD> s_lengths = [] {
        std::vector<DWORD> v;
        std::vector<BYTE> packed(65536, 0);
        for (std::size_t i = 0; i < DAS_NUM_SYSTEM_IDS; ++i) {
            std::vector<BYTE> native(mg_IdStgInfo[i].wLength, 0);
            v.push_back(PackData(packed.data(), native.data(), mg_IdStgInfo[i].pPackDesc));
        }
        return v;
    }();
    return s_lengths[static_cast<std::size_t>(&row - mg_IdStgInfo)];
}

// Bytes from cbKeep on are still the fill.
bool Untouched(const std::vector<BYTE>& v, std::size_t cbKeep)
{
    return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(std::min(cbKeep, v.size())), v.end(),
                       [](BYTE b) { return b == kFill; });
}

void ReadOne(PIDFILE pFile, WORD wId, const IDSTGINFO* pRow, bool bWithDesc)
{
    WORD wStored = 0;
    const HRESULT hrLen = IDGetLength(pFile, wId, &wStored);

    // Plain read into a record of exactly the stored length.
    if (hrLen == S_OK && !bWithDesc) {
        std::vector<BYTE> rec(std::max<std::size_t>(wStored, 1), kFill);
        IDReadData(pFile, wId, rec.data(), nullptr);
    }

    const std::size_t cbNative = pRow ? pRow->wLength : 64;
    if (!bWithDesc || pRow == nullptr) {
        std::vector<BYTE> rec(cbNative, kFill);
        const HRESULT hr =
            IDReadDataBounded(pFile, wId, rec.data(), static_cast<WORD>(cbNative), nullptr);
        if (hr != S_OK && !Untouched(rec, 0))
            Fail("failed bounded read changed the record", wId);
        if (hr == S_OK && (hrLen != S_OK || wStored > cbNative || !Untouched(rec, wStored)))
            Fail("bounded read wrote beyond the stored length", wId);
        return;
    }

    // With the descriptor: scratch of exactly the packed length.
    const DWORD cbPacked = PackedLength(*pRow);
    std::vector<BYTE> rec(cbNative, kFill);
    std::vector<BYTE> packed(cbPacked, kFill);
    IDPACKCONTEXT ctx{packed.data(), pRow->pPackDesc};
    const HRESULT hr = IDReadDataBounded(pFile, wId, rec.data(), static_cast<WORD>(cbPacked), &ctx);
    if (hr != S_OK && !Untouched(rec, 0))
        Fail("failed bounded read with descriptor changed the record", wId);

    // IDReadData with the descriptor needs scratch for the stored bytes and
    // for the packed form.
    if (hrLen == S_OK) {
        std::vector<BYTE> rec2(cbNative, kFill);
        std::vector<BYTE> packed2(std::max<std::size_t>(wStored, cbPacked), kFill);
        IDPACKCONTEXT ctx2{packed2.data(), pRow->pPackDesc};
        IDReadData(pFile, wId, rec2.data(), &ctx2);
    }
}

void RunImage(const std::uint8_t* pData, std::size_t cb, std::size_t cbImage, WORD wExtraId)
{
    std::vector<BYTE> image(cbImage, 0xFF);
    std::memcpy(image.data(), pData, std::min(cb, cbImage));
    const std::vector<BYTE> original = image;

    IOInit();
    IDInit();
    if (RAMDSK_LoadDriver(kDisk, image.data(), static_cast<DWORD>(cbImage), 1) != S_OK)
        Fail("RAMDSK_LoadDriver", 0);
    PIDFILE pFile = nullptr;
    const HRESULT hrCreate = IDCreate(kDisk, &pFile, 0);
    if (SUCCEEDED(hrCreate)) {
        for (bool bWithDesc : {false, true}) {
            for (std::size_t i = 0; i < DAS_NUM_SYSTEM_IDS; ++i)
                ReadOne(pFile, mg_IdStgInfo[i].wId, &mg_IdStgInfo[i], bWithDesc);
            for (WORD wId : {IDMGR_ID_NONE, IDMGR_ID_EEPINFO, IDMGR_ID_END, wExtraId})
                ReadOne(pFile, wId, GetIdsStgInfo(wId), bWithDesc);
        }
        IDClose(pFile);
    } else if (pFile != nullptr) {
        Fail("failed IDCreate handed out a handle", 0);
    }
    RAMDSK_UnLoadDriver(kDisk);
    IDExit();
    IOExit();

    if (image != original)
        Fail("a read changed the image", 0);
    if (g_lAllocUseCount != -1)
        Fail("allocator blocks left after the bracket", 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    const WORD wExtraId =
        cb >= 2 ? static_cast<WORD>(pData[cb - 2] | (pData[cb - 1] << 8)) : IDMGR_ID_EEPINFO;
    RunImage(pData, cb, 512, wExtraId);
    RunImage(pData, cb, 1024, wExtraId);
    return 0;
}
