// Whole analyser runs on exports built from the fuzz input (see
// exportframe.h). The export is held in memory and the output goes to a
// memory sink: a run touches no file of the system.
//
// Beside the sanitizers, every input checks what must hold for any export:
// the run ends with its closing console line, the export bytes are left as
// they were, everything written lies in the one output directory, and no
// output fails. Nothing outlives a run, so every input runs the same way
// again (the committed corpus replays exactly).
#include "exportframe.h"

#include "driver.h"
#include "exportsource.h"
#include "outfile.h"
#include "outputsink.h"
#include "recordlines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

void Fail(const char* szWhat, const std::string& sDetail)
{
    // The fuzzer reports the abort with the input that caused it.
    std::fprintf(stderr, "fuzz_analyzer: %s: %s\n", szWhat, sDetail.c_str());
    std::abort();
}

struct Outcome
{
    std::string sConsole;
    std::map<std::string, std::string> files;
    std::set<std::string> dirs;
};

Outcome RunOnce(const ExportSource& source)
{
    MemorySink sink;
    auto pConsole = OutFile::Memory();
    const int rc = kv::Analyze(source, sink, *pConsole);
    if (rc != 0)
        Fail("exit code", std::to_string(rc));
    if (!sink.Failures().empty())
        Fail("output failure", sink.Failures().front().sPath);
    return Outcome{pConsole->Text(), sink.Files(), sink.Directories()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    // One thread: the same bytes as many (the tests compare both), without
    // starting and ending threads for every input.
    static const bool s_bOneThread = [] {
        SetReportThreads(1);
        return true;
    }();
    (void)s_bOneThread;
    // The export: a copy of the input, so that a change to it shows. A file
    // framed as a directory cannot be opened, like a missing one.
    const std::vector<std::uint8_t> input(pData, pData + cb);
    const std::vector<kvfuzz::FramedFile> files = kvfuzz::SplitFrames(input.data(), input.size());
    MemorySource source;
    for (std::size_t i = 0; i < kvfuzz::kNumExports; ++i) {
        if (files[i].kind == kvfuzz::FileKind::Regular)
            source.AddView(std::string(kvfuzz::kExportNames[i]) + ".bin", files[i].pData,
                           files[i].cb);
    }

    const Outcome first = RunOnce(source);
    static const char kLast[] = "+ Close files\n";
    if (!first.sConsole.ends_with(kLast))
        Fail("console", "run does not end with its closing line");
    if (cb != 0 && std::memcmp(input.data(), pData, cb) != 0)
        Fail("export", "the run changed the export");

    // One output directory, "Base_" and the base SN, and nothing outside it.
    if (first.dirs.size() != 1 || first.dirs.begin()->rfind("Base_", 0) != 0)
        Fail("output", "not exactly one output directory");
    const std::string sPrefix = *first.dirs.begin() + "/";
    for (const auto& entry : first.files)
        if (entry.first.rfind(sPrefix, 0) != 0)
            Fail("file outside the output directory", entry.first);
    return 0;
}
