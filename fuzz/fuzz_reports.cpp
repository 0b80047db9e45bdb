// The report routines on arbitrary export bytes. The first input byte picks
// the export name (one of the fourteen, or all of them in turn); the rest is
// the export file. For the zone report, which also reads the physical slot
// and slot-mapping files, the rest is split into the three files with the
// framing of exportframe.h.
//
// Each routine runs twice on the same file: a report is a function of its
// input files alone, so both runs must write the same bytes.
#include "exportframe.h"

#include "exportfile.h"
#include "exportsource.h"
#include "outfile.h"
#include "outputsink.h"
#include "reports.h"
#include "runstate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kNumReports = NUM_REPORTS;
const REPORTENTRY* const kReports = g_ReportCatalogue;

[[noreturn]] void Fail(const char* szWhat)
{
    std::fprintf(stderr, "fuzz_reports: %s\n", szWhat);
    std::abort();
}

std::string RunOnce(const REPORTENTRY& report, const ExportFile* pFile, const RunState& run)
{
    auto pOut = OutFile::Memory();
    report.pfnReport(pFile, pOut.get(), run);
    return pOut->Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    static const bool s_bOrderChecked = [] {
        // The seed builder writes selectors in the shared order.
        static_assert(kNumReports == kvfuzz::kNumReportNames);
        for (std::size_t i = 0; i < kNumReports; ++i)
            if (std::string(kReports[i].szName) != kvfuzz::kReportNames[i])
                Fail("report order differs from the seed builder's");
        return true;
    }();
    (void)s_bOrderChecked;
    if (cb == 0)
        return 0;
    const std::size_t sel = pData[0] % (kNumReports + 1);
    const std::uint8_t* pRest = pData + 1;
    const std::size_t cbRest = cb - 1;

    // The reports must not write to the console or make output of their
    // own; anything there is a fault.
    const MemorySource source;
    MemorySink sink;
    auto pConsole = OutFile::Memory();
    RunState run(source, sink, *pConsole);
    for (std::size_t i = 0; i < kNumReports; ++i) {
        if (sel != kNumReports && sel != i)
            continue;
        const REPORTENTRY& report = kReports[i];
        std::unique_ptr<ExportFile> pFile;
        if (std::strcmp(report.szName, "zones") == 0) {
            const auto parts = kvfuzz::SplitFrames(pRest, cbRest, 3);
            pFile = ExportFile::View(parts[0].pData, parts[0].cb);
            if (parts[1].kind == kvfuzz::FileKind::Regular)
                run.pfPhysSlotInfo = ExportFile::View(parts[1].pData, parts[1].cb);
            if (parts[2].kind == kvfuzz::FileKind::Regular)
                run.pfSlotMapping = ExportFile::View(parts[2].pData, parts[2].cb);
        } else {
            pFile = ExportFile::View(pRest, cbRest);
        }
        const std::string sFirst = RunOnce(report, pFile.get(), run);
        const std::string sSecond = RunOnce(report, pFile.get(), run);
        run.pfPhysSlotInfo.reset();
        run.pfSlotMapping.reset();
        if (sFirst != sSecond)
            Fail(report.szName);
    }
    if (!pConsole->Text().empty())
        Fail("a report wrote to the console");
    if (!sink.Files().empty() || !sink.Directories().empty())
        Fail("a report made output of its own");
    return 0;
}
