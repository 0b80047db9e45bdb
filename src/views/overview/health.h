// Health of a node: the checks an engineer makes first when values go
// missing, as a pure function of the node's figures. The thresholds are
// named here and printed on the page, so what the colours mean is never a
// guess.
#ifndef KV_OVERVIEW_HEALTH_H
#define KV_OVERVIEW_HEALTH_H

#include "overview.h"

#include <string>
#include <vector>

namespace kv::overview {

// Battery capacity in percent below which a node needs attention, and below
// which it is critical.
constexpr int kBatteryWarnBelow = 30;
constexpr int kBatteryCriticalBelow = 10;
// Radio quality in percent, the same two steps.
constexpr int kRadioWarnBelow = 40;
constexpr int kRadioCriticalBelow = 20;
// Communications that took place, in percent of those expected.
constexpr int kCommWarnBelow = 90;
constexpr int kCommCriticalBelow = 50;

enum class Severity
{
    Ok = 0,
    Warning = 1,
    Critical = 2,
};

enum class HealthCheck
{
    Battery,
    Radio,
    Communication,
    Image,
    NotInTree,
};

struct HealthFlag
{
    HealthCheck check;
    Severity severity;
    std::string sText; // short text for the table, e.g. "battery 8 %"
};

struct NodeHealth
{
    Severity worst = Severity::Ok;
    std::vector<HealthFlag> flags; // only the checks that need attention
    // Orders nodes worst first: higher is worse.
    int nScore = 0;
};

// Communications that took place in percent of those expected, rounded down:
// the last 24 hours when any were expected then, otherwise the whole time;
// absent when none were expected at all.
std::optional<int> CommPercent(const CommCounters& comm);

NodeHealth AssessHealth(const OverviewNode& node);

} // namespace kv::overview

#endif
