// The overview's model of a whole run: parents and levels taken from the
// tree as it was written, health inputs from the node status, image checks,
// logs counted per local day and the files missing from the export.
#include "analyzer_fixture.h"
#include "dasalarmtypes.h"
#include "daslogtypes.h"
#include "health.h"
#include "htmltext.h"
#include "overviewbuild.h"
#include "testos.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdlib>

using namespace kvtest;
using namespace kv::overview;

namespace {

constexpr DWORD BASE = 1000001;
// Unix time of export stamp 0.
constexpr DWORD kStampEpoch = 315525600u;

// The model of the export in d after a run on it.
OverviewModel RunAndBuild(const ExportDir& d)
{
    const RunResult r = d.Run();
    return BuildOverviewModel(r.Run());
}

const OverviewNode* Find(const OverviewModel& m, DWORD dwSN)
{
    for (const OverviewNode& n : m.nodes)
        if (n.dwSN == dwSN)
            return &n;
    return nullptr;
}

// A valid image of the info block's size: the configuration image's
// layout, declared 1024 bytes long.
std::array<BYTE, INFO_BLOCK_SIZE> InfoImage()
{
    std::array<BYTE, INFO_BLOCK_SIZE> img;
    img.fill(0xFF);
    const ConfImage conf = MakeImage({});
    std::copy(conf.begin(), conf.begin() + 24, img.begin());
    // ID 1 declares the size: 1024 instead of 512, with its CRC made anew.
    std::vector<BYTE> crcIn = {0x01, 0x00, 0x06, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
    const WORD crc = Xmodem(crcIn);
    img[6] = static_cast<BYTE>(crc);
    img[7] = static_cast<BYTE>(crc >> 8);
    std::copy(crcIn.begin(), crcIn.end(), img.begin() + 8);
    return img;
}

} // namespace

TEST(OverviewBuild, TreeTablesAndImagesOfARun)
{
    ExportDir d;
    d.Base(BASE, 0x0203);
    ConfImage damaged = MakeImage({{0x600C, std::vector<BYTE>(46, 7)}});
    damaged[6 + 12] ^= 0x01; // the CRC of the ID after ID 1
    d.Nodes({N(1000010, 1, BASE, 0x0201, RoutingImage({{1000011, 1}, {1000012, 1}, {0, 0}})),
             N(1000011, 2, 1000010, 0x0105, MakeImage({})), N(1000012, 2, 1000010, 0x0105, damaged),
             N(1000020, 4, BASE, 0x0102, MakeImage({})),
             N(1000021, 2, 1000020, 0x0105, MakeImage({})),
             N(1000040, 2, 1000010, 0x0105, MakeImage({}))}); // the router does not list it
    // Info blocks that open; the last node has no image record at all.
    std::string get = d.Read("getnodes.bin");
    const auto info = InfoImage();
    for (std::size_t k = 0; k * DASNODEGET::SIZE < get.size(); ++k)
        std::copy(info.begin(), info.end(),
                  get.begin() +
                      static_cast<long>(k * DASNODEGET::SIZE + kvrec::Offset<&DASNODEGET::byInfo>));
    get.resize(get.size() - DASNODEGET::SIZE);
    d.Raw("getnodes.bin", get);

    const OverviewModel m = RunAndBuild(d);
    ASSERT_EQ(m.nodes.size(), 6u);
    EXPECT_EQ(m.dwBaseSN, BASE);
    EXPECT_EQ(m.sBaseFirmware, "V 2. 3");
    EXPECT_EQ(m.nBaseVersion, 2);

    const struct
    {
        DWORD dwSN;
        bool bInTree;
        DWORD dwParent;
        int nHops;
        ImageState image;
    } expected[] = {
        // The probes' and the converter's images lack the ID their report
        // reads: damaged, though every block passes its checks.
        {1000010, true, kParentBase, 1, ImageState::Ok},
        {1000011, true, 1000010, 2, ImageState::Damaged},
        {1000012, true, 1000010, 2, ImageState::Damaged},
        {1000020, true, kParentBase, 1, ImageState::Damaged},
        {1000021, true, 1000020, 2, ImageState::Damaged},
        {1000040, false, kParentBase, 0, ImageState::Missing},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.dwSN);
        const OverviewNode* n = Find(m, e.dwSN);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->bInTree, e.bInTree);
        EXPECT_EQ(n->dwParentSN, e.dwParent);
        EXPECT_EQ(n->nHops, e.nHops);
        EXPECT_EQ(n->image, e.image);
        EXPECT_EQ(n->sInfoImage.empty(), e.image == ImageState::Missing);
    }
    // Each ID that could not be read, with its reason, and the node critical.
    EXPECT_EQ(Find(m, 1000010)->imageProblems, std::vector<std::string>{});
    EXPECT_EQ(Find(m, 1000011)->imageProblems,
              std::vector<std::string>{"configuration block, ID EEPMEASSETID (0x600C): not "
                                       "stored in the block (HRESULT 0x8000000A)"});
    EXPECT_EQ(Find(m, 1000012)->imageProblems,
              std::vector<std::string>{"configuration block, ID EEPMEASSETID (0x600C): its "
                                       "data fail their CRC (HRESULT 0x80030017)"});
    ASSERT_EQ(Find(m, 1000020)->imageProblems.size(), 1u);
    EXPECT_NE(Find(m, 1000020)->imageProblems[0].find("EEPRFBASESTATUSID"), std::string::npos);
    const auto ImageFlags = [&](DWORD dwSN) {
        std::vector<Severity> v;
        for (const HealthFlag& f : AssessHealth(*Find(m, dwSN)).flags)
            if (f.check == HealthCheck::Image)
                v.push_back(f.severity);
        return v;
    };
    EXPECT_EQ(ImageFlags(1000011), std::vector<Severity>{Severity::Critical});
    EXPECT_EQ(ImageFlags(1000010), std::vector<Severity>{});

    // Health inputs only where the node type has them.
    EXPECT_FALSE(Find(m, 1000010)->nBattery);
    EXPECT_TRUE(Find(m, 1000010)->nRadioQuality);
    EXPECT_FALSE(Find(m, 1000020)->nRadioQuality);
    EXPECT_TRUE(Find(m, 1000011)->nBattery);
    EXPECT_EQ(Find(m, 1000011)->sInfoImage, "Base_1000001_01000011_ro.bin");

    // Files the run looked for and did not find; reports it wrote.
    const auto Has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    EXPECT_TRUE(Has(m.missingFiles, "eventlogrec.bin"));
    EXPECT_FALSE(Has(m.missingFiles, "nodestatus.bin"));
    EXPECT_TRUE(Has(m.reportFiles, "Base_1000001_analyzekelvoraTree.csv"));
    EXPECT_TRUE(Has(m.reportFiles, "Base_1000001_Radio_Probe.csv"));
    EXPECT_FALSE(Has(m.reportFiles, "Base_1000001_eventlogrec.csv"));
}

// Days follow the local time of the reports: in a zone east of UTC a stamp
// late in the UTC evening already counts for the next day. Stamps without a
// date text are not counted. The export's period spans every log and the
// open alerts, not only the logs drawn first.
TEST(OverviewBuild, LogsPerLocalDayAndTheExportPeriod)
{
    ExportDir d;
    d.Base(BASE);
    d.Nodes({});
    // 2011-03-14 22:30 UTC and 2011-03-15 08:00 UTC as export stamps.
    const DWORD dwLate = 1300141800u - kStampEpoch;
    const DWORD dwMorning = 1300176000u - kStampEpoch;
    std::string events;
    for (DWORD s : {dwLate, dwLate, dwMorning, 0xFFFFFFF0u}) {
        DASLOGENTRY e;
        e.m_ulDate = s;
        events += ExportDir::Bytes(e);
    }
    d.Raw("eventlogrec.bin", events);
    DASERRORLOGENTRY err;
    err.dwTimestamp = dwLate;
    d.Raw("errorlogrec.bin", ExportDir::Bytes(err));
    // The radio log and an open alert reach two days further.
    DASRADIOLOGENTRY radio;
    radio.dwTimestamp = dwMorning + 86400;
    d.Raw("radiologrec.bin", ExportDir::Bytes(radio));
    ALARMCURRENTALERTS alert;
    alert.m_ulTicketID = 3;
    alert.m_dt = dwMorning + 2 * 86400;
    d.Raw("currentalerts.bin", ExportDir::Bytes(alert));

    const char* szOldTz = std::getenv("TZ");
    const std::string sOldTz = szOldTz ? szOldTz : "";
    using Days = std::vector<std::pair<std::int32_t, std::uint64_t>>;
    for (const char* szTz : {"UTC0", "EET-2"}) {
        SCOPED_TRACE(szTz);
        kvtest::SetTz(szTz);
        const OverviewModel m = RunAndBuild(d);
        const bool bEast = std::string(szTz) == "EET-2";
        ASSERT_EQ(m.timeline.lanes.size(), 8u);
        const Days& event = m.timeline.lanes[0].days;
        const Days& error = m.timeline.lanes[3].days;
        const std::int32_t n14 = DayNumber(2011, 3, 14);
        EXPECT_EQ(m.timeline.lanes[0].qwUndated, 1u);
        if (bEast) {
            EXPECT_EQ(event, (Days{{n14 + 1, 3}}));
            EXPECT_EQ(error, (Days{{n14 + 1, 1}}));
            EXPECT_EQ(m.sPeriodFirst, "Tue Mar 15 00:30:00 2011");
            EXPECT_EQ(m.sPeriodLast, "Thu Mar 17 10:00:00 2011");
        } else {
            EXPECT_EQ(event, (Days{{n14, 2}, {n14 + 1, 1}}));
            EXPECT_EQ(error, (Days{{n14, 1}}));
            EXPECT_EQ(m.sPeriodFirst, "Mon Mar 14 22:30:00 2011");
            EXPECT_EQ(m.sPeriodLast, "Thu Mar 17 08:00:00 2011");
        }
    }
    kvtest::SetTz(szOldTz != nullptr ? sOldTz.c_str() : nullptr);
}

// Open alerts as the alert report lists them: up to the first unused record,
// with the report's state words; the rest counted.
TEST(OverviewBuild, OpenAlertsAsTheReportListsThem)
{
    ExportDir d;
    d.Base(BASE);
    d.Nodes({});
    std::string alerts;
    const struct
    {
        DWORD dwTicket, dwState, dwStamp;
    } recs[] = {{5, 1, 1000}, {6, 0, 3000}, {7, 256, 2000}, {UNDEF_ID, 0, 0}, {9, 1, 4000}};
    for (const auto& r : recs) {
        ALARMCURRENTALERTS a;
        a.m_ulTicketID = r.dwTicket;
        a.m_ulState = r.dwState;
        a.m_dt = r.dwStamp;
        a.m_ulSrcId = 1000010;
        a.m_ulSrcOrdinal = 2;
        a.m_ulAlarmGroupId = 4;
        alerts += ExportDir::Bytes(a);
    }
    d.Raw("currentalerts.bin", alerts);
    const OverviewModel m = RunAndBuild(d);
    ASSERT_EQ(m.alerts.size(), 3u);
    EXPECT_EQ(m.nUnusedAlerts, 1u);
    EXPECT_EQ(m.nUnlistedAlerts, 1u);
    EXPECT_EQ(m.alerts[0].sState, "signaling");
    EXPECT_EQ(m.alerts[1].sState, "return to normal");
    EXPECT_EQ(m.alerts[2].sState, "");
    EXPECT_EQ(m.alerts[2].dwState, 256u);
    EXPECT_EQ(m.alerts[1].dwStamp, 3000u);
    EXPECT_EQ(m.alerts[0].dwChannel, 2u);
    EXPECT_EQ(m.alerts[0].dwAlarmGroup, 4u);
    // The page: newest first, the words, the count of what was left out.
    const std::string sPage = RenderOverview(m);
    const std::size_t n6 = sPage.find("<td class=\"n\">6</td>");
    const std::size_t n7 = sPage.find("<td class=\"n\">7</td>");
    const std::size_t n5 = sPage.find("<td class=\"n\">5</td>");
    ASSERT_NE(n5, std::string::npos);
    EXPECT_LT(n6, n7);
    EXPECT_LT(n7, n5);
    EXPECT_NE(sPage.find("<td>return to normal</td>"), std::string::npos);
    EXPECT_NE(sPage.find("<td>state 256</td>"), std::string::npos);
    EXPECT_NE(sPage.find("1 unused row of the export left out; 1 with a ticket"),
              std::string::npos);
}

// For node pages: the records of every log that names a node, counted, the
// latest kept latest first with their report lines, and the radio log over
// the hours of the day.
TEST(OverviewBuild, LogsOfEachNode)
{
    ExportDir d;
    d.Base(BASE);
    d.Nodes({N(1000011, 2, BASE, 0x0105, MakeImage({}))});
    // 2011-03-14 00:00 UTC as an export stamp.
    const DWORD dwMidnight = 1300060800u - kStampEpoch;
    std::string alarms;
    for (DWORD k = 0; k < 25; ++k) {
        ALARMLOGENTRY a;
        a.m_ulId = k;
        a.m_ulSrcId = k == 3 ? 1000099 : 1000011; // one record of another node
        a.m_dt = dwMidnight + (k * 7 % 25) * 60;  // in no order
        alarms += ExportDir::Bytes(a);
    }
    d.Raw("alarmlogrec.bin", alarms);
    std::string radio;
    for (DWORD h : {0u, 3u, 3u, 23u}) {
        DASRADIOLOGENTRY r;
        r.dwTimestamp = dwMidnight + h * 3600 + 5;
        r.dwSourceSN = 1000011;
        r.dwRSSI = 40 + h;
        radio += ExportDir::Bytes(r);
    }
    d.Raw("radiologrec.bin", radio);
    std::string events;
    for (DWORD sn : {1000011u, 1000099u, 1000011u}) {
        DASLOGENTRY e;
        e.m_ulDate = dwMidnight + 100;
        e.m_ulSn = sn;
        events += ExportDir::Bytes(e);
    }
    d.Raw("eventlogrec.bin", events);
    DASERRORLOGENTRY err;
    err.dwTimestamp = dwMidnight + 7;
    err.dwSourceSN = 1000011;
    d.Raw("errorlogrec.bin", ExportDir::Bytes(err));

    const char* szOldTz = std::getenv("TZ");
    const std::string sOldTz = szOldTz ? szOldTz : "";
    kvtest::SetTz("UTC0");
    const RunResult r = d.Run();
    const OverviewModel m = BuildOverviewModel(r.Run(), {}, true);
    ASSERT_EQ(m.nodes.size(), 1u);
    const std::vector<NodeLog>& logs = m.nodes[0].logs.logs;
    std::vector<std::string> names;
    std::vector<std::uint64_t> counts;
    for (const NodeLog& l : logs) {
        names.push_back(l.sName);
        counts.push_back(l.qwCount);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Event log", "System log", "Alarm log", "Error log",
                                               "GSM status log", "Radio log"}));
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{2, 0, 24, 1, 0, 4}));
    const NodeLog& alarm = logs[2];
    ASSERT_EQ(alarm.latest.size(), kNodeLogLatest);
    for (std::size_t k = 1; k < alarm.latest.size(); ++k)
        EXPECT_GT(alarm.latest[k - 1].dwStamp, alarm.latest[k].dwStamp) << k;
    EXPECT_EQ(alarm.latest.front().dwStamp, dwMidnight + 24 * 60);
    EXPECT_EQ(alarm.latest.front().sTime, "Mon Mar 14 00:24:00 2011");
    // Each record reads as the line of its report; of equal stamps the later
    // in the file comes first.
    ASSERT_EQ(logs[0].latest.size(), 2u);
    EXPECT_EQ(logs[0].latest[0].sWhat,
              kv::timeline::RecordMessage(
                  kv::timeline::kEvent,
                  reinterpret_cast<const BYTE*>(events.data()) + 2 * DASLOGENTRY::SIZE, 2));
    EXPECT_NE(logs[0].latest[0].sWhat, logs[0].latest[1].sWhat); // the record index differs
    EXPECT_EQ(logs[5].latest.front().sWhat,
              kv::timeline::RecordMessage(
                  kv::timeline::kRadio,
                  reinterpret_cast<const BYTE*>(radio.data()) + 3 * DASRADIOLOGENTRY::SIZE, 3));
    std::array<std::uint64_t, 24> hours{};
    hours[0] = 1;
    hours[3] = 2;
    hours[23] = 1;
    EXPECT_EQ(m.nodes[0].logs.radioByHour, hours);
    // The page shows them.
    const std::string sPage = RenderNodePage(m, 0);
    kvtest::SetTz(szOldTz != nullptr ? sOldTz.c_str() : nullptr);
    EXPECT_NE(sPage.find("Alarm log: 24 records, the latest 20"), std::string::npos);
    EXPECT_NE(sPage.find("Event log: 2 records"), std::string::npos);
    EXPECT_NE(sPage.find("Error log: 1 record"), std::string::npos);
    EXPECT_NE(sPage.find("<title>3:00: 2</title>"), std::string::npos);
}

// The overview reads the export only through the run's source and writes
// only through its sink: a run held wholly in memory gets its page, linking
// the reports and images the sink took, and a page that cannot be opened is
// a failure of the sink like any other output.
// The timeline is written beside the analysis and opens its files whenever
// it is ready: its report is listed after the analysis' own all the same.
TEST(OverviewBuild, TimelineReportListedLastWheneverItWasOpened)
{
    ExportDir d;
    d.Base(BASE);
    d.Nodes({N(1000010, 1, BASE, 0x0201, RoutingImage({{0, 0}}))});
    const std::string sTimeline = "Base_1000001_timeline.csv";
    std::vector<std::string> without;
    for (const bool bTimeline : {false, true}) {
        SCOPED_TRACE(bTimeline);
        DirectorySource source(d.Dir().string());
        MemorySink sink;
        const std::unique_ptr<OutFile> pConsole = OutFile::Memory();
        RunState run(source, sink, *pConsole);
        if (bTimeline) // opened as soon as the directory is made, before any report
            run.onOutputDirectory = [&sink, &sTimeline] {
                const std::unique_ptr<OutFile> pFile = sink.Create("Base_1000001/" + sTimeline);
                ASSERT_TRUE(pFile);
                pFile->Str("datetime\n");
            };
        kv::Analyze(run);
        std::vector<std::string> files = BuildOverviewModel(run).reportFiles;
        if (!bTimeline) {
            without = files;
            continue;
        }
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(files.back(), sTimeline);
        files.pop_back();
        EXPECT_EQ(files, without);
    }
    EXPECT_GE(without.size(), 3u);
}

TEST(OverviewBuild, RunInMemory)
{
    ExportDir d;
    d.Base(BASE);
    d.Nodes({N(1000010, 1, BASE, 0x0201, RoutingImage({{1000011, 1}, {0, 0}})),
             N(1000011, 2, 1000010, 0x0105, MakeImage({}))});
    MemorySource source;
    for (const auto& entry : fs::directory_iterator(d.Dir())) {
        std::ifstream in(entry.path(), std::ios::binary);
        source.Add(entry.path().filename().string(),
                   std::vector<BYTE>(std::istreambuf_iterator<char>(in), {}));
    }
    // The directory is emptied: anything read from the file system would
    // be missing.
    fs::remove_all(d.Dir());
    fs::create_directories(d.Dir());

    for (const bool bFailPage : {false, true}) {
        SCOPED_TRACE(bFailPage);
        MemorySink sink;
        const std::unique_ptr<OutFile> pConsole = OutFile::Memory();
        RunState run(source, sink, *pConsole);
        kv::Analyze(run);
        const std::size_t nBefore = sink.Opened().size();
        ASSERT_TRUE(sink.Failures().empty());
        if (bFailPage)
            sink.FailOpenOf(nBefore);
        const bool bWritten = WriteOverview(run);

        const std::string sPage = "Base_1000001/Base_1000001_overview.html";
        const auto files = sink.Files();
        if (bFailPage) {
            EXPECT_FALSE(bWritten);
            EXPECT_EQ(files.count(sPage), 0u);
            ASSERT_EQ(sink.Failures().size(), 1u);
            EXPECT_EQ(sink.Failures()[0].sPath, sPage);
            EXPECT_EQ(sink.Opened().size(), nBefore);
            continue;
        }
        EXPECT_TRUE(bWritten);
        ASSERT_EQ(files.count(sPage), 1u);
        const std::string& sHtml = files.at(sPage);
        for (const char* sz : {"1000010", "1000011", "Base_1000001_analyzekelvoraTree.csv",
                               "Base_1000001_Radio_Probe.csv", "Base_1000001_01000011_rw.bin"})
            EXPECT_NE(sHtml.find(sz), std::string::npos) << sz;
        // Nothing but the page and the two node pages is added, and nothing
        // reached the disk. Each node page links back to the overview.
        EXPECT_EQ(sink.Opened().size(), nBefore + 3);
        for (const char* sz :
             {"Base_1000001/nodes/01000010.html", "Base_1000001/nodes/01000011.html"}) {
            ASSERT_EQ(files.count(sz), 1u) << sz;
            EXPECT_NE(files.at(sz).find("href=\"../Base_1000001_overview.html#topology\""),
                      std::string::npos);
            EXPECT_NE(sHtml.find(std::string(sz).substr(sizeof "Base_1000001")), std::string::npos);
        }
        EXPECT_TRUE(fs::is_empty(d.Dir()));
        const OverviewModel m = BuildOverviewModel(run);
        const auto Missing = [&m](const char* sz) {
            return std::find(m.missingFiles.begin(), m.missingFiles.end(), sz) !=
                   m.missingFiles.end();
        };
        EXPECT_FALSE(Missing("nodestatus.bin"));
        EXPECT_TRUE(Missing("eventlogrec.bin"));
        EXPECT_EQ(m.nodes.size(), 2u);
    }

    // A report whose writing failed is removed, and the page does not link
    // it. The k-th file created is found from a run without failures.
    const std::string sReport = "Base_1000001/Base_1000001_Radio_Probe.csv";
    std::size_t k = 0;
    {
        MemorySink sink;
        const std::unique_ptr<OutFile> pConsole = OutFile::Memory();
        kv::Analyze(source, sink, *pConsole);
        const std::vector<std::string> created = sink.Created();
        k = static_cast<std::size_t>(std::find(created.begin(), created.end(), sReport) -
                                     created.begin());
        ASSERT_LT(k, created.size());
    }
    MemorySink sink;
    sink.FailWritesOf(k, 10);
    const std::unique_ptr<OutFile> pConsole = OutFile::Memory();
    RunState run(source, sink, *pConsole);
    kv::Analyze(run);
    ASSERT_TRUE(WriteOverview(run));
    const std::string sHtml = sink.Files().at("Base_1000001/Base_1000001_overview.html");
    EXPECT_EQ(sHtml.find("Base_1000001_Radio_Probe.csv"), std::string::npos);
    EXPECT_NE(sHtml.find("Base_1000001_Radio_Router.csv"), std::string::npos);
}
