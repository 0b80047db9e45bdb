// The difference of two export models, on models made by hand: what each
// change of a node, its health, the base, a configuration row, a log and an
// image gives, and that equal models give nothing.
#include "analyzer_fixture.h"
#include "compare.h"
#include "health.h"
#include "overview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <tuple>
#include <vector>

namespace {

using kv::compare::Change;
using kv::compare::ConfigRow;
using kv::compare::ExportModel;
using kv::compare::ModelNode;

using Key = std::tuple<std::string, std::string, std::string, std::string>;

// Reduces each change to area, what, key and field so a whole diff can be compared with one
// literal. An absent field becomes "-", and the order is kept, so tests using this also pin the
// order in which Diff reports. The old and new values and the extra JSON are left out; tests that
// need them read the Change itself.
std::vector<Key> Keys(const std::vector<Change>& changes)
{
    std::vector<Key> keys;
    for (const Change& c : changes)
        keys.emplace_back(c.sArea, c.sWhat, c.sKey, c.field.value_or("-"));
    return keys;
}

// Export stamps (seconds since 1980): 2011-03-14 10:30 UTC, and 90 days on.
constexpr DWORD kOldStamp = 984565800;
// 90 days make exactly three 30-day periods, which keeps the battery rates below easy to check by
// hand: a fall of 30 points is 10 per period.
constexpr DWORD kNewStamp = kOldStamp + 90 * 86400;

// A node directly below the base. Only the battery differs between callers, so any other
// difference in a diff comes from the change a test makes.
ModelNode Probe(int nBattery)
{
    ModelNode n;
    n.byType = kv::overview::kRadioProbe;
    n.sFirmware = "V 2. 3";
    n.parent = "base";
    n.hops = 1;
    n.battery = nBattery;
    n.radio = 80;
    n.comm = 100;
    return n;
}

// The common starting point of the diff tests. It is built anew on every call, so a test may
// change its copy without touching the other side. Many cases address its rows by index, so the
// order of the base settings, tables and fields matters: config[0] is alarmrcps, config[1] is
// alarmsrcrec.
ExportModel Model()
{
    ExportModel m;
    m.baseSN = 1204711;
    m.exportStamp = kOldStamp;
    m.base = {{"Serial Number", "1204711"}, {"IP Address", "192.168.10.193"}};
    m.nodes[100] = Probe(80);
    m.nodes[200] = Probe(50);
    m.nodes[300] = Probe(40);
    m.nodes[300].byType = kv::overview::kRouter;
    // The router has no battery value, so an absent value on both sides is part of every
    // comparison and must give no entry.
    m.nodes[300].battery.reset();
    // Row keys are texts local to their table; Diff reports them behind the table's name, as in
    // "alarmrcps/2". The alarmsrcrec row has no fields, so it can only be added or removed.
    m.config = {{"alarmrcps",
                 {ConfigRow{"1", {{"Class", "RCPT_SMS 0x00000001"}, {"Monday", "XX.."}}},
                  ConfigRow{"2", {{"Class", "RCPT_EMAIL 0x00000004"}, {"Monday", "...."}}}}},
                {"alarmsrcrec", {ConfigRow{"1/100/0", {}}}}};
    // Every log starts with ten records, the newest at the old export's time. A case has to move
    // the count or the newest time to be noticed.
    for (auto& log : m.logs) {
        log.bPresent = true;
        log.qwCount = 10;
        log.newest = kOldStamp;
    }
    return m;
}

TEST(CompareDiff, EqualModelsGiveNoChange)
{
    const ExportModel m = Model();
    EXPECT_TRUE(kv::compare::Diff(m, m).empty());
}

// One change made to the new model each, and the entries it must give.
TEST(CompareDiff, EachChangeGivesItsEntries)
{
    struct Case
    {
        const char* szName;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // new model as its only input.
        void (*pfnChange)(ExportModel&);
        std::vector<Key> expected;
    };
    const Case cases[] = {
        {"node added",
         [](ExportModel& m) { m.nodes[150] = Probe(90); },
         {{"nodes", "added", "150", "-"}}},
        {"node removed",
         [](ExportModel& m) { m.nodes.erase(200); },
         {{"nodes", "removed", "200", "-"}}},
        {"moved below a router, one hop further",
         [](ExportModel& m) {
             // Parents are texts: the serial number of the router above, or "base" at the top.
             // Parent and hop count are reported as two entries, parent first.
             m.nodes[100].parent = "300";
             m.nodes[100].hops = 2;
         },
         {{"nodes", "moved", "100", "parent"}, {"nodes", "moved", "100", "hops"}}},
        {"only the level changed",
         [](ExportModel& m) { m.nodes[100].hops = 3; },
         {{"nodes", "moved", "100", "hops"}}},
        {"out of the tree",
         [](ExportModel& m) {
             // Losing the place in the tree counts as a move from a value to none, unlike a
             // battery reading that disappears, which gives no entry.
             m.nodes[100].parent.reset();
             m.nodes[100].hops.reset();
         },
         {{"nodes", "moved", "100", "parent"}, {"nodes", "moved", "100", "hops"}}},
        {"firmware",
         [](ExportModel& m) { m.nodes[200].sFirmware = "V 2.10"; },
         {{"nodes", "firmware", "200", "-"}}},
        {"type",
         [](ExportModel& m) { m.nodes[200].byType = kv::overview::kEthernetProbe; },
         {{"nodes", "type", "200", "-"}}},
        {"battery",
         [](ExportModel& m) { m.nodes[100].battery = 70; },
         {{"health", "battery", "100", "-"}}},
        {"battery on one side only", [](ExportModel& m) { m.nodes[100].battery.reset(); }, {}},
        {"radio and communication",
         [](ExportModel& m) {
             m.nodes[300].radio = 30;
             m.nodes[300].comm = 70;
         },
         {{"health", "radio", "300", "-"}, {"health", "comm", "300", "-"}}},
        {"became critical",
         [](ExportModel& m) {
             // The severity is set by hand next to the battery because Diff goes by the stored
             // verdict: a fall to 5 alone, as in the rate test below, gives no "critical" entry.
             m.nodes[200].battery = 5;
             m.nodes[200].nSeverity = 2;
         },
         {{"health", "battery", "200", "-"}, {"health", "critical", "200", "-"}}},
        {"base setting",
         [](ExportModel& m) { m.base[1].second = "192.168.10.194"; },
         {{"base", "changed", "IP Address", "-"}}},
        {"base setting gone",
         [](ExportModel& m) { m.base.pop_back(); },
         {{"base", "changed", "IP Address", "-"}}},
        {"recipient's schedule and class",
         [](ExportModel& m) {
             // Two fields of one row give two entries with the same key, in the order of the row's
             // fields.
             m.config[0].second[1].fields[0].second = "RCPT_SMS 0x00000001";
             m.config[0].second[1].fields[1].second = "X...";
         },
         {{"config", "changed", "alarmrcps/2", "Class"},
          {"config", "changed", "alarmrcps/2", "Monday"}}},
        {"rows added and removed",
         [](ExportModel& m) {
             // Erasing the first row moves recipient 2 to index 0, yet only recipient 1 is
             // reported, so rows are matched by key and not by position.
             m.config[0].second.erase(m.config[0].second.begin());
             m.config[1].second.push_back(ConfigRow{"1/200/1", {}});
         },
         {{"config", "removed", "alarmrcps/1", "-"},
          {"config", "added", "alarmsrcrec/1/200/1", "-"}}},
        {"log grew",
         [](ExportModel& m) {
             // Growth needs a newer newest record; the next case raises only the count from 10 to
             // 12 and expects nothing.
             m.logs[0].qwCount = 12;
             m.logs[0].newest = kNewStamp;
         },
         {{"logs", "new_records", "event", "-"}}},
        {"log grew by older records only", [](ExportModel& m) { m.logs[0].qwCount = 12; }, {}},
        {"log rotated: fewer records, newer ones among them",
         [](ExportModel& m) {
             // Both entries are due: the newest time moved on, and the count fell from 10 to 4, so
             // old records went away.
             m.logs[6].qwCount = 4;
             m.logs[6].newest = kNewStamp;
         },
         {{"logs", "new_records", "radio", "-"}, {"logs", "cleared", "radio", "-"}}},
        {"log cleared",
         [](ExportModel& m) {
             m.logs[1] = kv::compare::LogSummary{true, 0, {}};
         },
         {{"logs", "cleared", "system", "-"}}},
        {"log file gone",
         [](ExportModel& m) { m.logs[2] = kv::compare::LogSummary{}; },
         {{"logs", "cleared", "alarm", "-"}}},
    };
    for (const Case& c : cases) {
        ExportModel neu = Model();
        // Each case runs with the later stamp, and two of them expect no entry, so a different
        // export time alone is not a change.
        neu.exportStamp = kNewStamp;
        c.pfnChange(neu);
        // The case name is printed on failure, since all cases share this one line.
        EXPECT_EQ(Keys(kv::compare::Diff(Model(), neu)), c.expected) << c.szName;
    }
}

TEST(CompareDiff, CriticalAndRecoveredCarryTheVerdict)
{
    ExportModel old = Model();
    ExportModel neu = Model();
    old.nodes[200].nSeverity = 2;
    // Severity 2 is critical and 1 a warning. Leaving critical is enough for "recovered"; the node
    // need not be healthy. The battery value stays at 50 on both sides, so no battery entry joins
    // in.
    neu.nodes[200].nSeverity = 1;
    neu.nodes[200].reasons = {"battery 25 %"};
    std::vector<Change> changes = kv::compare::Diff(old, neu);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].sWhat, "recovered");
    EXPECT_EQ(changes[0].old.sJson, "\"critical\"");
    EXPECT_EQ(changes[0].neu.sJson, "\"warning\"");
    // The extra JSON begins with a comma because it is a fragment to be appended to the members of
    // an object already begun.
    EXPECT_EQ(changes[0].sExtraJson, ",\"reasons\":[\"battery 25 %\"]");
}

// The drop per 30 days and the day the battery falls below the critical
// threshold at that rate: given only while it falls and is not below yet.
TEST(CompareDiff, BatteryRateAndEstimate)
{
    // The second row sits exactly on the threshold: 70 points in 90 days are 23.33 per 30 days,
    // and with 0 points left the estimate is the new export's own day. At 5 the threshold is
    // already passed, and a rise from 50 to 60 gives a negative drop, so neither has an estimate.
    struct Case
    {
        int nOld, nNew;
        const char* szExtra;
    };
    // 90 days: 80 to 50 is 10 points per 30 days; 40 points above 10 % take
    // 120 days from 2011-06-12.
    const Case cases[] = {
        {80, 50, ",\"dropPer30Days\":10.00,\"criticalEstimate\":\"2011-10-10\",\"estimate\":true"},
        {80, 10, ",\"dropPer30Days\":23.33,\"criticalEstimate\":\"2011-06-12\",\"estimate\":true"},
        {20, 5, ",\"dropPer30Days\":5.00"},
        {50, 60, ",\"dropPer30Days\":-3.33"},
    };
    for (const Case& c : cases) {
        ExportModel old = Model();
        ExportModel neu = Model();
        neu.exportStamp = kNewStamp;
        old.nodes[100].battery = c.nOld;
        neu.nodes[100].battery = c.nNew;
        const std::vector<Change> changes = kv::compare::Diff(old, neu);
        // An assertion, not an expectation, because the next line reads the first element.
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].sExtraJson, c.szExtra) << c.nOld << " to " << c.nNew;
    }
    // Without the new export's time there is no rate, only the values.
    ExportModel old = Model();
    ExportModel neu = Model();
    neu.exportStamp.reset();
    neu.nodes[100].battery = 60;
    const std::vector<Change> changes = kv::compare::Diff(old, neu);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].sExtraJson, "");
    EXPECT_EQ(changes[0].old.sJson, "80");
    EXPECT_EQ(changes[0].neu.sJson, "60");
}

// Only the IDs whose stored bytes differ, by block and ID; an ID in one
// image only is there with null on the other side.
TEST(CompareDiff, ImageIdsThatDiffer)
{
    const std::vector<BYTE> meas(46, 0x11);
    std::vector<BYTE> meas2 = meas;
    meas2[4] = 0x12;
    // MakeImage computes a checksum for each block, so the images with changed data are still well
    // formed. Image b differs from a in one data byte of 0x600C, and image c lacks 0x602E.
    const kvtest::ConfImage a = kvtest::MakeImage({{0x600C, meas}, {0x602E, {1, 2, 3, 4}}});
    const kvtest::ConfImage b = kvtest::MakeImage({{0x600C, meas2}, {0x602E, {1, 2, 3, 4}}});
    const kvtest::ConfImage c = kvtest::MakeImage({{0x600C, meas}});
    ExportModel old = Model();
    ExportModel neu = Model();
    old.images[100].conf.assign(a.begin(), a.end());
    neu.images[100].conf.assign(b.begin(), b.end());
    old.images[200].conf.assign(a.begin(), a.end());
    neu.images[200].conf.assign(c.begin(), c.end());
    // Node 300 has the same image on both sides and must not appear in the result.
    old.images[300].conf.assign(a.begin(), a.end());
    neu.images[300].conf.assign(a.begin(), a.end());
    const std::vector<Change> changes = kv::compare::Diff(old, neu);
    EXPECT_EQ(Keys(changes), (std::vector<Key>{{"images", "changed", "100", "rw/0x600C"},
                                               {"images", "changed", "200", "rw/0x602E"}}));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].sExtraJson, ",\"idName\":\"EEPMEASSETID\"");
    EXPECT_NE(changes[0].old.sJson, changes[0].neu.sJson);
    EXPECT_EQ(changes[1].neu.sJson, "null");
}

// The file: texts of the export escaped, counts that add up.
TEST(CompareJson, EscapedTextsAndCounts)
{
    ExportModel old = Model();
    ExportModel neu = Model();
    old.sDir = "old\"dir\\";
    // This one text holds a quote, a line feed, a control byte and the single byte 0xE4, which
    // must come out as the two UTF-8 bytes C3 A4.
    neu.config[0].second[0].fields[1].second = "a\"b\n\x01\xe4";
    neu.nodes.erase(100);
    const std::vector<Change> changes = kv::compare::Diff(old, neu);
    const std::string s = kv::compare::ChangesJson(old, neu, changes);
    EXPECT_NE(s.find("\"dir\":\"old\\\"dir\\\\\""), std::string::npos) << s;
    EXPECT_NE(s.find("\"new\":\"a\\\"b\\n\\u0001\xc3\xa4\""), std::string::npos) << s;
    EXPECT_NE(s.find("\"counts\":{\"nodes\":1,\"health\":0,\"base\":0,\"config\":1,\"logs\":0,"
                     "\"images\":0,\"total\":2}"),
              std::string::npos)
        << s;
    // JSON forbids raw control characters inside strings, so the byte may appear only in its
    // escaped form.
    EXPECT_EQ(s.find('\x01'), std::string::npos);
}

// The argument counts seconds from 1970, whereas the model's stamps count from 1980: 1300098600 is
// kOldStamp plus 315532800. The other values cover zero, the leap day of 2000 and the largest
// signed 32-bit number.
TEST(CompareJson, IsoUtc)
{
    EXPECT_EQ(kv::compare::IsoUtc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(kv::compare::IsoUtc(1300098600), "2011-03-14T10:30:00Z");
    EXPECT_EQ(kv::compare::IsoUtc(951782400), "2000-02-29T00:00:00Z");
    EXPECT_EQ(kv::compare::IsoUtc(2147483647), "2038-01-19T03:14:07Z");
}

// The old export is read from its source and written nowhere: its model is
// that of the same export analysed as usual, and its warnings say whose
// they are.
TEST(CompareRead, OldExportAsTheUsualRunReadsIt)
{
    kvtest::ExportDir dir;
    dir.Base(1204711);
    // Both nodes name the base's serial number as their radio host, which is why the model later
    // gives them the parent "base" and one hop.
    dir.Nodes({kvtest::N(1001, 1, 1204711, 0x0203), kvtest::N(1002, 2, 1204711, 0x0203)});
    const auto Listing = [&dir] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Dir()))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so unsorted listings could differ with no file
        // changed.
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = Listing();
    const DirectorySource source(dir.Dir().string());
    const kv::compare::OldExport old = kv::compare::ReadOldExport(source, "x");
    EXPECT_EQ(Listing(), before);
    // The ordinary run writes into memory, so it leaves the directory alone too. It reads the same
    // source, which makes the two models comparable.
    MemorySink sink;
    const std::unique_ptr<OutFile> pConsole = OutFile::Memory();
    RunState run(source, sink, *pConsole);
    kv::Analyze(run);
    const ExportModel usual = kv::compare::ReadModel(run, "x");
    EXPECT_TRUE(kv::compare::Diff(old.model, usual).empty());
    ASSERT_EQ(old.model.nodes.size(), 2u);
    EXPECT_EQ(old.model.nodes.at(1002).parent, std::optional<std::string>("base"));
    EXPECT_EQ(old.model.nodes.at(1002).hops, std::optional<int>(1));
    EXPECT_EQ(old.model.baseSN, std::optional<DWORD>(1204711));
    // The logs are missing: each is named, as the old export's.
    ASSERT_FALSE(old.warnings.empty());
    // Equal numbers show that the old export's reading neither drops nor adds a warning compared
    // with the ordinary run.
    EXPECT_EQ(old.warnings.size(), run.Warnings().Lines().size());
    for (const std::string& s : old.warnings)
        EXPECT_EQ(s.rfind("Warning: old export: ", 0), 0u) << s;
}

// A damaged export repeats one zone thousands of times: each row keeps its
// own key ("7", "7#2", "7#3" ...), found in time linear in the rows.
TEST(CompareRead, RepeatedKeysAreNumberedInOrder)
{
    kvtest::ExportDir dir;
    dir.Base(1204711);
    TZONE zone;
    zone.dwZoneID = 7;
    zone.dwLogSlotIDs.fill(UNDEF_ID);
    // One encoded record is repeated byte for byte, so the rows differ in nothing but their
    // position.
    const std::string sRecord = kvtest::ExportDir::Bytes(zone);
    constexpr int kRows = 5000;
    std::string sFile;
    for (int i = 0; i < kRows; ++i)
        sFile += sRecord;
    dir.Raw("zones.bin", sFile);
    const DirectorySource source(dir.Dir().string());
    const kv::compare::OldExport old = kv::compare::ReadOldExport(source, "x");
    const auto table = std::find_if(old.model.config.begin(), old.model.config.end(),
                                    [](const auto& t) { return t.first == "zones"; });
    ASSERT_NE(table, old.model.config.end());
    ASSERT_EQ(table->second.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(table->second[0].sKey, "7");
    // The first row keeps the bare key and numbering starts at 2, so index 1 is "7#2" and the
    // last, index 4999, is "7#5000". The assertion stops at the first wrong key instead of
    // printing thousands.
    for (int i = 1; i < kRows; ++i)
        ASSERT_EQ(table->second[i].sKey, "7#" + std::to_string(i + 1)) << i;
}

} // namespace
