// The image inspector on arbitrary blocks: the input is the image, its first
// 512 bytes a configuration block and its first 1024 bytes an info block
// (both filled up with 0xFF, the erased state). Each is walked and printed
// as text and as JSON, with and without secrets.
//
// Beside the sanitizers, every walk is held to its contract: the records it
// lists lie inside the block one after the other, the stop lies behind the
// last of them, a CRC stop names a record whose CRC is bad, the JSON form
// parses, and every block of the library's allocator is back afterwards.
#include "inspect.h"

#include "inspect/jsoncheck.h"
#include "tmalloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* szWhat)
{
    std::fprintf(stderr, "fuzz_inspect: %s\n", szWhat);
    std::abort();
}

void CheckWalk(const kvinspect::BlockReport& r)
{
    DWORD dwNext = 6; // the first record follows the detection header
    for (const kvinspect::IdEntry& e : r.ids) {
        if (e.dwOffset != dwNext)
            Fail("records not back to back");
        if (e.data.size() != e.wLength || e.dwOffset + 6u + e.wLength > r.cbSize)
            Fail("record outside the block");
        if (e.bDecoded && (!e.packedLength || *e.packedLength != e.wLength))
            Fail("decoded a record of the wrong length");
        dwNext = e.dwOffset + 6u + e.wLength;
    }
    if (r.dwStopOffset > r.cbSize)
        Fail("stop outside the block");
    // Only a bad CRC stops on a listed record; any other stop lies behind
    // the last one (or on the detection header, before any).
    if (r.stop != kvinspect::StopReason::CrcError && r.dwStopOffset != dwNext &&
        !(r.ids.empty() && r.dwStopOffset == 0))
        Fail("stop not behind the last record");
    if (r.stop == kvinspect::StopReason::CrcError &&
        (r.ids.empty() || r.ids.back().bCrcOk || r.ids.back().dwOffset != r.dwStopOffset))
        Fail("CRC stop without a bad record");
}

void RunBlock(const std::uint8_t* pData, std::size_t cb, std::size_t cbBlock)
{
    std::vector<BYTE> block(cbBlock, 0xFF);
    std::memcpy(block.data(), pData, std::min(cb, cbBlock));
    const std::vector<BYTE> original = block;
    std::vector<kvinspect::BlockReport> reports;
    reports.push_back(kvinspect::InspectBlock("fuzz", block.data(), block.size()));
    if (block != original)
        Fail("the walk changed the block");
    if (g_lAllocUseCount != -1)
        Fail("allocator blocks left after the walk");
    CheckWalk(reports[0]);
    for (bool bShow : {false, true}) {
        kvinspect::PrintOptions opt;
        opt.bShowSecrets = bShow;
        std::string sText;
        kvinspect::AppendText(sText, reports[0], opt);
        jsoncheck::Value doc;
        std::string sError;
        if (!jsoncheck::Parse(kvinspect::ToJson(reports, opt), doc, sError) || !doc.IsArray() ||
            doc.items.size() != 1)
            Fail("JSON form does not parse");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    RunBlock(pData, cb, 512);
    RunBlock(pData, cb, 1024);
    return 0;
}
