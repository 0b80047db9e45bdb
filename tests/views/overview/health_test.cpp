/*
 * Checks how a node's readings become health flags, a worst severity and a score. The nodes all
 * start as one healthy probe that is then spoiled in chosen fields, so a flag can be traced to the
 * change. A table of such changes goes through AssessHealth for severity and flags, a second test
 * compares scores between nodes, and the last calls CommPercent directly at its numeric edges.
 */
#include "health.h"

#include <gtest/gtest.h>

namespace kv::overview {
namespace {

// These values must raise no flag by themselves, or the cases built on them would report more than
// their own change. The image state and tree membership keep their defaults, which the "healthy"
// case covers too.
OverviewNode Probe()
{
    OverviewNode n;
    n.dwSN = 4203058;
    n.byType = kRadioProbe;
    n.nBattery = 80;
    n.nRadioQuality = 70;
    n.comm = CommCounters{96, 96, 1000, 1000};
    return n;
}

struct Case
{
    const char* szName;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(OverviewNode&);
    Severity worst;
    // Compared as a sequence: the order of the flags counts, not just which ones are there.
    std::vector<HealthCheck> flagged;
};

TEST(Health, EachRuleAtItsThresholds)
{
    // The battery limits are exclusive: a value equal to kBatteryWarnBelow passes and one less
    // warns, while a value equal to kBatteryCriticalBelow is still only a warning.
    const Case cases[] = {
        {"healthy", [](OverviewNode&) {}, Severity::Ok, {}},
        {"battery at the warning step",
         [](OverviewNode& n) { n.nBattery = kBatteryWarnBelow; },
         Severity::Ok,
         {}},
        {"battery just below it",
         [](OverviewNode& n) { n.nBattery = kBatteryWarnBelow - 1; },
         Severity::Warning,
         {HealthCheck::Battery}},
        {"battery at the critical step",
         [](OverviewNode& n) { n.nBattery = kBatteryCriticalBelow; },
         Severity::Warning,
         {HealthCheck::Battery}},
        {"battery empty",
         [](OverviewNode& n) { n.nBattery = 0; },
         Severity::Critical,
         {HealthCheck::Battery}},
        {"no battery value (router)",
         [](OverviewNode& n) { n.nBattery.reset(); },
         Severity::Ok,
         {}},
        {"radio weak",
         [](OverviewNode& n) { n.nRadioQuality = kRadioWarnBelow - 1; },
         Severity::Warning,
         {HealthCheck::Radio}},
        {"radio gone",
         [](OverviewNode& n) { n.nRadioQuality = kRadioCriticalBelow - 1; },
         Severity::Critical,
         {HealthCheck::Radio}},
        {"communication 89 of 100 today",
         [](OverviewNode& n) {
             // The whole-time pair stays at 1000 of 1000, so the warning can only come from
             // today's 89 percent.
             n.comm = CommCounters{89, 100, 1000, 1000};
         },
         Severity::Warning,
         {HealthCheck::Communication}},
        {"communication 49 of 100 today",
         [](OverviewNode& n) {
             n.comm = CommCounters{49, 100, 1000, 1000};
         },
         Severity::Critical,
         {HealthCheck::Communication}},
        {"none expected today: the whole time counts",
         [](OverviewNode& n) {
             // With zero expected today the second pair decides: 10 of 100 is 10 percent, hence
             // critical.
             n.comm = CommCounters{0, 0, 10, 100};
         },
         Severity::Critical,
         {HealthCheck::Communication}},
        {"none expected ever",
         [](OverviewNode& n) {
             n.comm = CommCounters{0, 0, 0, 0};
         },
         Severity::Ok,
         {}},
        {"more than expected",
         [](OverviewNode& n) {
             // The percentage here is 429496729500, too large for 32 bits; cut down to an int it
             // would turn negative and look critical.
             n.comm = CommCounters{0xFFFFFFFFu, 1, 0, 0};
         },
         Severity::Ok,
         {}},
        {"image missing",
         [](OverviewNode& n) { n.image = ImageState::Missing; },
         Severity::Warning,
         {HealthCheck::Image}},
        {"image unreadable",
         [](OverviewNode& n) { n.image = ImageState::Unreadable; },
         Severity::Critical,
         {HealthCheck::Image}},
        {"image damaged",
         [](OverviewNode& n) { n.image = ImageState::Damaged; },
         Severity::Critical,
         {HealthCheck::Image}},
        {"not in the tree",
         [](OverviewNode& n) { n.bInTree = false; },
         Severity::Warning,
         {HealthCheck::NotInTree}},
        {"several at once",
         [](OverviewNode& n) {
             n.nBattery = 5;
             n.nRadioQuality = 30;
             n.bInTree = false;
         },
         Severity::Critical,
         {HealthCheck::Battery, HealthCheck::Radio, HealthCheck::NotInTree}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        // A fresh node for each case, so no change carries over to the next.
        OverviewNode n = Probe();
        c.change(n);
        const NodeHealth h = AssessHealth(n);
        EXPECT_EQ(h.worst, c.worst);
        std::vector<HealthCheck> got;
        for (const HealthFlag& f : h.flags) {
            got.push_back(f.check);
            EXPECT_NE(f.severity, Severity::Ok);
            EXPECT_FALSE(f.sText.empty());
        }
        EXPECT_EQ(got, c.flagged);
    }
}

TEST(Health, ScoreOrdersWorstFirst)
{
    OverviewNode ok = Probe();
    OverviewNode warn = Probe();
    warn.nBattery = 20;
    OverviewNode twoWarn = warn;
    twoWarn.bInTree = false;
    OverviewNode crit = Probe();
    crit.image = ImageState::Damaged;
    OverviewNode critAndWarn = crit;
    critAndWarn.nRadioQuality = 30;
    const int s[] = {AssessHealth(ok).nScore, AssessHealth(warn).nScore,
                     AssessHealth(twoWarn).nScore, AssessHealth(crit).nScore,
                     AssessHealth(critAndWarn).nScore};
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(s[i - 1], s[i]) << i;
    // Many warnings never outweigh one critical flag.
    OverviewNode manyWarn = Probe();
    manyWarn.nBattery = 20;
    manyWarn.nRadioQuality = 30;
    // 80 percent today is a warning, and the zero whole-time pair is not consulted.
    manyWarn.comm = CommCounters{80, 100, 0, 0};
    manyWarn.image = ImageState::Missing;
    manyWarn.bInTree = false;
    EXPECT_LT(AssessHealth(manyWarn).nScore, AssessHealth(crit).nScore);
}

TEST(Health, CommPercentRoundsDown)
{
    EXPECT_EQ(CommPercent(CommCounters{2, 3, 0, 0}), 66);
    // 0xFFFFFFFF times 100 needs more than 32 bits; a wrapped product would give 0 instead of 100.
    EXPECT_EQ(CommPercent(CommCounters{0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}), 100);
    // Nothing expected in either pair means no percentage, even though 5 arrived.
    EXPECT_EQ(CommPercent(CommCounters{0, 0, 5, 0}), std::nullopt);
}

} // namespace
} // namespace kv::overview
