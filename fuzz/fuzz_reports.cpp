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
#include "outfile.h"
#include "reports.h"
#include "runstate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kNumReports = NUM_REPORTS;
const REPORTENTRY* const kReports = g_ReportCatalogue;

[[noreturn]] void Fail(const char* szWhat)
{
    std::fprintf(stderr, "fuzz_reports: %s\n", szWhat);
    std::abort();
}

// An export file in memory, opened through the same path as a real one.
class MemExport
{
  public:
    MemExport()
    {
        m_fd = ::memfd_create("kvfuzz-export", MFD_CLOEXEC);
        if (m_fd < 0)
            Fail("memfd_create");
        m_sPath = "/proc/self/fd/" + std::to_string(m_fd);
    }
    std::unique_ptr<ExportFile> Load(const std::uint8_t* p, std::size_t cb)
    {
        if (::ftruncate(m_fd, 0) != 0)
            Fail("ftruncate");
        std::size_t done = 0;
        while (done < cb) {
            ssize_t n = ::pwrite(m_fd, p + done, cb - done, static_cast<off_t>(done));
            if (n <= 0)
                Fail("pwrite");
            done += static_cast<std::size_t>(n);
        }
        std::unique_ptr<ExportFile> pFile = ExportFile::Open(m_sPath.c_str());
        if (!pFile)
            Fail("ExportFile::Open of a memory file");
        return pFile;
    }

  private:
    int m_fd = -1;
    std::string m_sPath;
};

std::string RunOnce(const REPORTENTRY& report, const ExportFile* pFile)
{
    auto pOut = OutFile::Memory();
    report.pfnReport(pFile, pOut.get());
    return pOut->Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cb)
{
    static MemExport s_main, s_phys, s_map;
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

    // The reports must not write to the console; anything there is a fault.
    auto pConsole = OutFile::Memory();
    ConsoleRedirect(pConsole.get());
    for (std::size_t i = 0; i < kNumReports; ++i) {
        if (sel != kNumReports && sel != i)
            continue;
        const REPORTENTRY& report = kReports[i];
        std::unique_ptr<ExportFile> pFile;
        if (report.pfnReport == DumpZones) {
            const auto parts = kvfuzz::SplitFrames(pRest, cbRest, 3);
            pFile = s_main.Load(parts[0].pData, parts[0].cb);
            if (parts[1].kind == kvfuzz::FileKind::Regular)
                mg_pfPhysSlotInfo = s_phys.Load(parts[1].pData, parts[1].cb);
            if (parts[2].kind == kvfuzz::FileKind::Regular)
                mg_pfSlotMapping = s_map.Load(parts[2].pData, parts[2].cb);
        } else {
            pFile = s_main.Load(pRest, cbRest);
        }
        const std::string sFirst = RunOnce(report, pFile.get());
        const std::string sSecond = RunOnce(report, pFile.get());
        mg_pfPhysSlotInfo.reset();
        mg_pfSlotMapping.reset();
        if (sFirst != sSecond)
            Fail(report.szName);
    }
    ConsoleRedirect(nullptr);
    if (!pConsole->Text().empty())
        Fail("a report wrote to the console");
    return 0;
}
