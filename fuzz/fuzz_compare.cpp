// Two exports of one installation compared (analyzekelvora --compare): the
// input is an old export and a new one, each framed as in exportframe.h, one
// after the other. The seeds are generated first exports followed by the
// same installation later; the fuzzer mutates both.
//
// Beside the sanitizers, every input checks what must hold for any pair:
// each export compared with itself gives no change, the changes file is one
// valid JSON document whose counts add up to its list, every change names
// an area of the list and a key, and reading the exports changes no byte of
// them. Both exports are read as
// --compare reads the old one (its run's reports are not written, the
// analyser fuzzer's business), which takes the same model.
#include "exportframe.h"
#include "inspect/jsoncheck.h"

#include "compare.h"
#include "driver.h"
#include "exportsource.h"
#include "outfile.h"
#include "outputsink.h"
#include "recordlines.h"
#include "runstate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Fail(const char* szWhat, const std::string& sDetail)
{
    std::fprintf(stderr, "fuzz_compare: %s: %s\n", szWhat, sDetail.c_str());
    std::abort();
}

// Where the framed export at pData ends: after its last frame, or at the
// end of the input.
std::size_t FramedLength(const std::uint8_t* pData, std::size_t cb)
{
    std::size_t pos = 0;
    for (std::size_t i = 0; i < kvfuzz::kNumExports && pos + 2 <= cb; ++i) {
        const std::uint16_t wLen =
            static_cast<std::uint16_t>(pData[pos] | (static_cast<unsigned>(pData[pos + 1]) << 8));
        pos += 2;
        if (wLen == kvfuzz::kFrameAbsent || wLen == kvfuzz::kFrameDirectory)
            continue;
        pos += wLen < cb - pos ? wLen : cb - pos;
    }
    return pos < cb ? pos : cb;
}

void AddFiles(MemorySource& source, const std::uint8_t* pData, std::size_t cb)
{
    const std::vector<kvfuzz::FramedFile> files = kvfuzz::SplitFrames(pData, cb);
    for (std::size_t i = 0; i < kvfuzz::kNumExports; ++i)
        if (files[i].kind == kvfuzz::FileKind::Regular)
            source.AddView(std::string(kvfuzz::kExportNames[i]) + ".bin", files[i].pData,
                           files[i].cb);
}

void CheckChanges(const std::string& sJson, std::size_t nChanges)
{
    jsoncheck::Value doc;
    std::string sError;
    if (!jsoncheck::Parse(sJson, doc, sError) || !doc.IsObject())
        Fail("changes file", sError + ": " + sJson.substr(0, 400));
    const jsoncheck::Value& changes = doc["changes"];
    const jsoncheck::Value& counts = doc["counts"];
    if (!changes.IsArray() || changes.items.size() != nChanges || !counts.IsObject())
        Fail("changes file", "no list of the changes, or no counts");
    double dSum = 0;
    for (const char* szArea : kv::compare::kAreas) {
        std::size_t n = 0;
        for (const jsoncheck::Value& c : changes.items)
            n += c["area"].str == szArea ? 1 : 0;
        if (counts[szArea].num != static_cast<double>(n))
            Fail("changes file", std::string("the count of ") + szArea + " is not its list's");
        dSum += counts[szArea].num;
    }
    if (counts["total"].num != dSum || dSum != static_cast<double>(nChanges))
        Fail("changes file", "the total is not the sum of the areas");
    for (const jsoncheck::Value& c : changes.items)
        if (c["what"].str.empty() || c["key"].kind != jsoncheck::Value::Kind::String ||
            !c.Has("old") || !c.Has("new"))
            Fail("changes file", "a change without what, key, old or new");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    const std::vector<std::uint8_t> input(pData, pData + cb);
    const std::size_t cbOld = FramedLength(input.data(), input.size());
    MemorySource oldSource;
    MemorySource newSource;
    AddFiles(oldSource, input.data(), cbOld);
    AddFiles(newSource, input.data() + cbOld, input.size() - cbOld);

    const kv::compare::OldExport old = kv::compare::ReadOldExport(oldSource, "old");
    for (const std::string& s : old.warnings)
        if (s.rfind("Warning: old export: ", 0) != 0 || !s.ends_with("\n"))
            Fail("old export's warning", s);

    // The new export read the same way: its reports are the analyser
    // fuzzer's; here only what the model takes from its run counts. Its
    // run serves the listing of new records, which reads its source.
    const kv::compare::ExportModel neu = kv::compare::ReadOldExport(newSource, "new").model;
    MemorySink sink;
    const std::unique_ptr<OutFile> pConsole = OutFile::Memory();
    const RunState run(newSource, sink, *pConsole);

    // Each export against itself: nothing changed.
    for (const kv::compare::ExportModel* pModel : {&old.model, &neu}) {
        const std::vector<kv::compare::Change> same = kv::compare::Diff(*pModel, *pModel);
        if (!same.empty())
            Fail("an export compared with itself",
                 same.front().sArea + " " + same.front().sWhat + " " + same.front().sKey);
    }

    std::vector<kv::compare::Change> changes = kv::compare::Diff(old.model, neu);
    for (const kv::compare::Change& c : changes) {
        bool bKnown = false;
        for (const char* szArea : kv::compare::kAreas)
            bKnown = bKnown || c.sArea == szArea;
        if (!bKnown || c.sKey.empty())
            Fail("change", "area '" + c.sArea + "', key '" + c.sKey + "'");
    }
    kv::compare::ListNewRecords(changes, old.model, run, (cb & 1) == 0);
    CheckChanges(kv::compare::ChangesJson(old.model, neu, changes), changes.size());
    (void)kv::compare::ChangesForPage(old.model, neu, changes);

    if (cb != 0 && std::memcmp(input.data(), pData, cb) != 0)
        Fail("export", "the comparison changed an export");
    return 0;
}
