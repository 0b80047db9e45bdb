// Whole analyser runs on exports built from the fuzz input (see
// exportframe.h). The export is held in memory and the output goes to a
// memory sink: a run touches no file of the system.
//
// Beside the sanitizers, every input checks what must hold for any export:
// the run ends with its closing console line, the export bytes are left as
// they were, everything written lies in the one output directory, and no
// output fails. Nothing outlives a run, so every input runs the same way
// again (the committed corpus replays exactly).
//
// Each run also writes the timeline: every line must be valid JSON (an
// object of strings, numbers and null, the strings valid UTF-8 with every
// control character escaped), one line per record, and the same bytes when
// the logs are read in spans of a few records.
#include "exportframe.h"

#include "driver.h"
#include "exportsource.h"
#include "outfile.h"
#include "outputsink.h"
#include "recordlines.h"
#include "runstate.h"
#include "timeline.h"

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

// A JSON value at p (strings, numbers, null and one object level are all a
// timeline line has); returns the end, or nullptr.
const char* JsonString(const char* p, const char* pEnd)
{
    if (p == pEnd || *p != '"')
        return nullptr;
    for (++p; p < pEnd;) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"')
            return p + 1;
        if (c < 0x20)
            return nullptr;
        if (c == '\\') {
            if (++p == pEnd)
                return nullptr;
            if (*p == 'u') {
                for (int i = 1; i <= 4; ++i)
                    if (p + i >= pEnd || std::strchr("0123456789abcdefABCDEF", p[i]) == nullptr)
                        return nullptr;
                p += 5;
            } else if (std::strchr("\"\\/bfnrt", *p) != nullptr && *p != '\0') {
                ++p;
            } else {
                return nullptr;
            }
            continue;
        }
        std::size_t n = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || static_cast<std::size_t>(pEnd - p) < n)
            return nullptr;
        for (std::size_t i = 1; i < n; ++i)
            if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
                return nullptr;
        p += n;
    }
    return nullptr;
}

const char* JsonValue(const char* p, const char* pEnd)
{
    if (p == pEnd)
        return nullptr;
    if (*p == '"')
        return JsonString(p, pEnd);
    if (pEnd - p >= 4 && std::memcmp(p, "null", 4) == 0)
        return p + 4;
    const char* q = p;
    if (q < pEnd && *q == '-')
        ++q;
    const char* pDigits = q;
    while (q < pEnd && *q >= '0' && *q <= '9')
        ++q;
    if (q == pDigits || (*pDigits == '0' && q - pDigits > 1))
        return nullptr;
    return q;
}

void CheckJsonLine(const std::string& sLine)
{
    const char* p = sLine.data();
    const char* const pEnd = p + sLine.size();
    if (p == pEnd || *p++ != '{')
        Fail("timeline line", sLine);
    for (bool bFirst = true;; bFirst = false) {
        if (p < pEnd && *p == '}' && !bFirst)
            break;
        if (!bFirst && (p == pEnd || *p++ != ','))
            Fail("timeline line", sLine);
        p = JsonString(p, pEnd);
        if (p == nullptr || p == pEnd || *p++ != ':')
            Fail("timeline line", sLine);
        p = JsonValue(p, pEnd);
        if (p == nullptr || p == pEnd)
            Fail("timeline line", sLine);
        if (*p == '}')
            break;
    }
    if (p + 1 != pEnd)
        Fail("timeline line", sLine);
}

Outcome RunOnce(const ExportSource& source)
{
    MemorySink sink;
    auto pConsole = OutFile::Memory();
    RunState run(source, sink, *pConsole);
    // One thread: the same bytes as many (the tests compare both), without
    // starting and ending threads for every input.
    run.nThreads = 1;
    const int rc = kv::Analyze(run);
    if (rc != 0)
        Fail("exit code", std::to_string(rc));

    // The timeline, read in spans as big as the logs and in spans of a few
    // records, found by their marks and by their instants.
    kv::timeline::SetSpanBudget(0);
    const kv::timeline::Counts counts = kv::timeline::WriteTimeline(run, {});
    const std::string sJsonl = run.sBaseName + "/" + run.sBaseName + "_timeline.jsonl";
    const std::string sCsv = run.sBaseName + "/" + run.sBaseName + "_timeline.csv";
    const std::map<std::string, std::string> files = sink.Files();
    const std::string sJson = files.count(sJsonl) != 0 ? files.at(sJsonl) : std::string();
    kv::timeline::SetSpanBudget(600);
    (void)kv::timeline::WriteTimeline(run, {});
    if (sink.Files().at(sJsonl) != sJson)
        Fail("timeline", "spans of a few records give other bytes");
    kv::timeline::SetSpanMarks(false);
    (void)kv::timeline::WriteTimeline(run, {});
    kv::timeline::SetSpanMarks(true);
    kv::timeline::SetSpanBudget(0);
    if (sink.Files().at(sJsonl) != sJson)
        Fail("timeline", "spans found by their instants give other bytes");
    std::size_t nEntries = 0;
    for (const kv::timeline::LogCount& c : counts)
        nEntries += c.nDated + c.nUndated;
    std::size_t nLines = 0;
    for (std::size_t nAt = 0; nAt < sJson.size(); ++nLines) {
        const std::size_t nEnd = sJson.find('\n', nAt);
        if (nEnd == std::string::npos)
            Fail("timeline", "last line without its end");
        CheckJsonLine(sJson.substr(nAt, nEnd - nAt));
        nAt = nEnd + 1;
    }
    if (nLines != nEntries)
        Fail("timeline", std::to_string(nLines) + " lines for " + std::to_string(nEntries));

    if (!sink.Failures().empty())
        Fail("output failure", sink.Failures().front().sPath);
    std::map<std::string, std::string> outputs = sink.Files();
    // The rest of the checks are on the analysis's own output.
    outputs.erase(sJsonl);
    outputs.erase(sCsv);
    return Outcome{pConsole->Text(), outputs, sink.Directories()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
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
