// Micro-benchmarks of the paths that dominate a run on a large export: the
// block CRC (table and bitwise), reading one ID out of a full configuration
// block, packing the largest system ID, formatting event log records, and
// the local time of one time stamp and its date text.
#include <benchmark/benchmark.h>

#include "csvhelpers.h"
#include "datetext.h"
#include "daslogtypes.h"
#include "datapack.h"
#include "eedefint.h"
#include "eventlog.h"
#include "exportfile.h"
#include "idmgr.h"
#include "localtime.h"
#include "iomgr.h"
#include "m_ccitt.h"
#include "outfile.h"
#include "ramdsk.h"
#include "recordlines.h"
#include "reports.h"
#include "runinputs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Small deterministic generator, so that every run measures the same bytes.
class Lcg
{
  public:
    explicit Lcg(std::uint64_t seed) : m_state(seed) {}
    DWORD Next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<DWORD>(m_state >> 32);
    }

  private:
    std::uint64_t m_state;
};

std::vector<BYTE> RandomBytes(std::size_t n)
{
    Lcg rng(n);
    std::vector<BYTE> v(n);
    for (BYTE& b : v)
        b = static_cast<BYTE>(rng.Next());
    return v;
}

// ---- CRC -------------------------------------------------------------------

void BM_CrcTable(benchmark::State& state)
{
    const auto v = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        WORD wCrc = 0;
        TMath_CrcInit(&wCrc, TMATH_CRC_MODE_XMODEM);
        TMath_CrcProcessBytes(&wCrc, TMATH_CRC_MODE_XMODEM, v.data(), static_cast<WORD>(v.size()));
        TMath_CrcFinish(&wCrc, TMATH_CRC_MODE_XMODEM);
        benchmark::DoNotOptimize(wCrc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcTable)->Arg(6)->Arg(64)->Arg(506);

void BM_CrcBitwise(benchmark::State& state)
{
    const auto v = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        WORD wCrc = 0;
        TMath_CrcInit(&wCrc, TMATH_CRC_MODE_XMODEM);
        TMath_CrcProcessBytesSlow(&wCrc, TMATH_CRC_MODE_XMODEM, v.data(),
                                  static_cast<WORD>(v.size()));
        TMath_CrcFinishSlow(&wCrc, TMATH_CRC_MODE_XMODEM);
        benchmark::DoNotOptimize(wCrc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcBitwise)->Arg(6)->Arg(64)->Arg(506);

// ---- ID read from a full 512-byte image -------------------------------------

constexpr const char* kDiskName = "BENCH_FILE";
constexpr DWORD kImageSize = 512;
constexpr WORD kIdDataLength = 8; // small blocks: the longest chain to walk

struct FullImage
{
    std::vector<BYTE> vImage;
    WORD wLastId = 0;
    WORD wIds = 0; // IDs in the chain, ID 1 included
};

// Formats a 512-byte image through the ID manager and appends writable IDs
// until the image has no room left, as a crowded configuration block would.
FullImage MakeFullImage()
{
    FullImage img;
    img.vImage.assign(kImageSize, 0xFF);
    IOInit();
    IDInit();
    if (FAILED(RAMDSK_LoadDriver(kDiskName, img.vImage.data(), kImageSize, 1)))
        std::abort();
    PIDFILE pFile = nullptr;
    if (FAILED(IDCreate(kDiskName, &pFile, 0)))
        std::abort();
    const EEPINFO tInfo = {kImageSize, 0, 0};
    if (IDSetDeviceDefault(pFile, &tInfo) != S_OK)
        std::abort();
    img.wIds = 1;
    BYTE abyData[kIdDataLength];
    for (WORD wId = IDMGR_ID_WRITABLE | 1;; ++wId) {
        for (BYTE i = 0; i < kIdDataLength; ++i)
            abyData[i] = static_cast<BYTE>(wId + i);
        if (IDWriteData(pFile, wId, kIdDataLength, abyData, nullptr) != S_OK)
            break;
        img.wLastId = wId;
        ++img.wIds;
    }
    IDClose(pFile);
    RAMDSK_UnLoadDriver(kDiskName);
    IDExit();
    IOExit();
    if (img.wLastId == 0)
        std::abort();
    return img;
}

// The whole bracket the analyser runs around every single read: start the
// managers, lend the image as a RAM disk, open, read the last ID, undo it all.
void BM_IdReadBracket(benchmark::State& state)
{
    FullImage img = MakeFullImage();
    BYTE abyRecord[kIdDataLength];
    for (auto _ : state) {
        IOInit();
        IDInit();
        RAMDSK_LoadDriver(kDiskName, img.vImage.data(), kImageSize, 1);
        PIDFILE pFile = nullptr;
        HRESULT hr = IDCreate(kDiskName, &pFile, 0);
        if (hr == S_OK)
            hr = IDReadDataBounded(pFile, img.wLastId, abyRecord, sizeof abyRecord, nullptr);
        if (pFile != nullptr)
            IDClose(pFile);
        RAMDSK_UnLoadDriver(kDiskName);
        IDExit();
        IOExit();
        if (hr != S_OK) {
            state.SkipWithError("reading the last ID failed");
            break;
        }
        benchmark::DoNotOptimize(abyRecord);
    }
    state.SetLabel(std::to_string(img.wIds) + " IDs in the image");
}
BENCHMARK(BM_IdReadBracket);

// IDCreate and the read of the last ID with the managers and the RAM disk
// already in place: the walk over the chain and the block CRCs.
void BM_IdCreateAndRead(benchmark::State& state)
{
    FullImage img = MakeFullImage();
    IOInit();
    IDInit();
    RAMDSK_LoadDriver(kDiskName, img.vImage.data(), kImageSize, 1);
    BYTE abyRecord[kIdDataLength];
    for (auto _ : state) {
        PIDFILE pFile = nullptr;
        HRESULT hr = IDCreate(kDiskName, &pFile, 0);
        if (hr == S_OK)
            hr = IDReadData(pFile, img.wLastId, abyRecord, nullptr);
        if (pFile != nullptr)
            IDClose(pFile);
        if (hr != S_OK) {
            state.SkipWithError("reading the last ID failed");
            break;
        }
        benchmark::DoNotOptimize(abyRecord);
    }
    RAMDSK_UnLoadDriver(kDiskName);
    IDExit();
    IOExit();
    state.SetLabel(std::to_string(img.wIds) + " IDs in the image");
}
BENCHMARK(BM_IdCreateAndRead);

// ---- Packing with the largest system descriptor ----------------------------

const IDSTGINFO* LargestPackedId()
{
    const IDSTGINFO* pBest = nullptr;
    for (const IDSTGINFO* p = mg_IdStgInfo; p->wId != 0; ++p)
        if (p->pPackDesc != nullptr && (pBest == nullptr || p->wLength > pBest->wLength))
            pBest = p;
    return pBest;
}

void BM_PackLargest(benchmark::State& state)
{
    const IDSTGINFO* pInfo = LargestPackedId();
    if (pInfo == nullptr) {
        state.SkipWithError("no system ID with a pack descriptor");
        return;
    }
    const auto vNative = RandomBytes(pInfo->wLength);
    std::vector<BYTE> vPacked(pInfo->wLength);
    DWORD dwPacked = 0;
    for (auto _ : state) {
        dwPacked = PackData(vPacked.data(), vNative.data(), pInfo->pPackDesc);
        benchmark::DoNotOptimize(vPacked.data());
    }
    state.SetLabel("ID " + std::to_string(pInfo->wId) + ", " + std::to_string(pInfo->wLength) +
                   " native bytes, " + std::to_string(dwPacked) + " packed");
}
BENCHMARK(BM_PackLargest);

void BM_ExpandLargest(benchmark::State& state)
{
    const IDSTGINFO* pInfo = LargestPackedId();
    if (pInfo == nullptr) {
        state.SkipWithError("no system ID with a pack descriptor");
        return;
    }
    const auto vPacked = RandomBytes(pInfo->wLength);
    std::vector<BYTE> vNative(pInfo->wLength);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ExpandData(vNative.data(), vPacked.data(), pInfo->pPackDesc));
        benchmark::DoNotOptimize(vNative.data());
    }
    state.SetLabel("ID " + std::to_string(pInfo->wId));
}
BENCHMARK(BM_ExpandLargest);

// ---- Event log report, per record ------------------------------------------

// A temporary event log of n records: every action of the table in turn, with
// time stamps one minute apart and parameters from the generator. Removed
// when the object goes.
class TempEventLog
{
  public:
    explicit TempEventLog(std::size_t n)
    {
        char szPath[] = "/tmp/kv_microbench_XXXXXX";
        const int fd = ::mkstemp(szPath);
        if (fd < 0)
            std::abort();
        m_strPath = szPath;
        std::vector<BYTE> v(n * DASLOGENTRY::SIZE);
        Lcg rng(42);
        for (std::size_t i = 0; i < n; ++i) {
            DASLOGENTRY e;
            e.m_ulDate = 0x30000000u + static_cast<DWORD>(i) * 60u;
            e.m_ulSn = 1000000u + rng.Next() % 340u;
            e.m_ulAction = mg_ActionToStrin[i % NUM_ACTIONS].dwAction;
            e.m_ulParam = rng.Next() % 100000u;
            e.Encode(v.data() + i * DASLOGENTRY::SIZE);
        }
        if (::write(fd, v.data(), v.size()) != static_cast<ssize_t>(v.size()))
            std::abort();
        ::close(fd);
    }
    ~TempEventLog() { std::remove(m_strPath.c_str()); }
    const char* Path() const { return m_strPath.c_str(); }

  private:
    std::string m_strPath;
};

// Second argument: formatting threads (1: the calling thread only; 0: one
// per processor, as the analyser runs). Real time, as threads share it.
void BM_EventLogRecord(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const RunInputsScope threads({nullptr, static_cast<unsigned>(state.range(1))});
    TempEventLog log(n);
    auto pIn = ExportFile::Open(log.Path());
    if (!pIn) {
        state.SkipWithError("cannot open the temporary log");
        return;
    }
    for (auto _ : state) {
        auto pOut = OutFile::Create("/dev/null");
        DumpEventLog(pIn.get(), pOut.get());
    }
    // Time per iteration divided by the records: the cost of one record.
    state.counters["per_record"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EventLogRecord)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- Local time of one stamp --------------------------------------------------

// Stamps spread over the 32-bit range in no order, so that the day of one
// stamp tells nothing about the next.
std::vector<std::int64_t> SpreadStamps()
{
    Lcg rng(7);
    std::vector<std::int64_t> v(4096);
    for (std::int64_t& t : v)
        t = 315532800 + static_cast<std::int64_t>(rng.Next() % 1831958047u);
    return v;
}

// Sets TZ for one benchmark and tells the C library.
class BenchZone
{
  public:
    explicit BenchZone(const char* szTz)
    {
        setenv("TZ", szTz, 1);
        tzset();
    }
    ~BenchZone()
    {
        unsetenv("TZ");
        tzset();
    }
};

// The table's conversion to calendar fields in Europe/Berlin, the table
// already built for these stamps.
void BM_LocalTimeTable(benchmark::State& state)
{
    const BenchZone tz("Europe/Berlin");
    const LocalZone& zone = CurrentLocalZone();
    const std::vector<std::int64_t> stamps = SpreadStamps();
    LocalFields f{};
    for (std::int64_t t : stamps)
        zone.ToFields(t, &f);
    std::size_t i = 0;
    for (auto _ : state) {
        zone.ToFields(stamps[i++ & 4095], &f);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_LocalTimeTable);

// The same stamps through the C library's localtime_r.
void BM_LocalTimeLibrary(benchmark::State& state)
{
    const BenchZone tz("Europe/Berlin");
    const std::vector<std::int64_t> stamps = SpreadStamps();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto t = static_cast<std::time_t>(stamps[i++ & 4095]);
        std::tm tm{};
        benchmark::DoNotOptimize(localtime_r(&t, &tm));
        benchmark::DoNotOptimize(tm);
    }
}
BENCHMARK(BM_LocalTimeLibrary);

// The date text a log line gets for a stamp ("Www Mmm dd hh:mm:ss yyyy"),
// stamps over 30 years in no order, in Europe/Berlin: zone conversion and
// calendar together, their tables already made.
void BM_StampDateText(benchmark::State& state)
{
    const BenchZone tz("Europe/Berlin");
    const ZoneScope scope;
    std::vector<DWORD> stamps;
    for (std::int64_t t : SpreadStamps())
        stamps.push_back(static_cast<DWORD>(t - TIME_STAMP_OFFSET));
    char sz[24];
    for (DWORD dw : stamps)
        TimeTextTo(dw, sz);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TimeTextTo(stamps[i++ & 4095], sz));
        benchmark::DoNotOptimize(sz);
    }
}
BENCHMARK(BM_StampDateText);

} // namespace

BENCHMARK_MAIN();
