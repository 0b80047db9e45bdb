/*
 * Grades a node's figures against the thresholds of the header and collects what needs attention.
 * AssessHealth runs the checks one after another; each hands its grade to Add, which drops Ok and
 * keeps the worst grade so far, and the score is worked out last from the flags gathered. A figure
 * the node does not have raises no flag.
 */
#include "health.h"

#include <algorithm>

namespace kv::overview {

namespace {

// Both bounds are exclusive, and the critical one is tested first because a value below it is
// below the other too: battery 30 is Ok, 29 a warning, 9 critical.
Severity Grade(int nValue, int nWarnBelow, int nCriticalBelow)
{
    if (nValue < nCriticalBelow)
        return Severity::Critical;
    if (nValue < nWarnBelow)
        return Severity::Warning;
    return Severity::Ok;
}

void Add(NodeHealth& h, HealthCheck check, Severity sev, std::string sText)
{
    if (sev == Severity::Ok)
        return;
    h.flags.push_back(HealthFlag{check, sev, std::move(sText)});
    h.worst = std::max(h.worst, sev);
}

} // namespace

std::optional<int> CommPercent(const CommCounters& comm)
{
    std::uint64_t qwActual = comm.dwActual24h;
    std::uint64_t qwExpected = comm.dwExpected24h;
    // Both counters switch together, so the ratio never mixes the two periods.
    if (qwExpected == 0) {
        qwActual = comm.dwActualAll;
        qwExpected = comm.dwExpectedAll;
    }
    if (qwExpected == 0)
        return std::nullopt;
    // More than expected is as good as all; the cap keeps the figure an int.
    return static_cast<int>(std::min<std::uint64_t>(qwActual * 100 / qwExpected, 1000));
}

NodeHealth AssessHealth(const OverviewNode& node)
{
    NodeHealth h;
    if (node.nBattery)
        Add(h, HealthCheck::Battery,
            Grade(*node.nBattery, kBatteryWarnBelow, kBatteryCriticalBelow),
            "battery " + std::to_string(*node.nBattery) + " %");
    if (node.nRadioQuality)
        Add(h, HealthCheck::Radio, Grade(*node.nRadioQuality, kRadioWarnBelow, kRadioCriticalBelow),
            "radio " + std::to_string(*node.nRadioQuality) + " %");
    if (node.comm) {
        if (std::optional<int> nPct = CommPercent(*node.comm))
            Add(h, HealthCheck::Communication, Grade(*nPct, kCommWarnBelow, kCommCriticalBelow),
                "communication " + std::to_string(*nPct) + " %");
    }
    switch (node.image) {
    case ImageState::Ok:
        break;
    case ImageState::Missing:
        Add(h, HealthCheck::Image, Severity::Warning, "no image");
        break;
    case ImageState::Unreadable:
        Add(h, HealthCheck::Image, Severity::Critical, "image unreadable");
        break;
    case ImageState::Damaged:
        // With problems listed, the loop below raises a flag for each instead.
        if (node.imageProblems.empty())
            Add(h, HealthCheck::Image, Severity::Critical, "image damaged");
        break;
    }
    for (const std::string& sProblem : node.imageProblems)
        Add(h, HealthCheck::Image, Severity::Critical, "unreadable: " + sProblem);
    if (!node.bInTree)
        Add(h, HealthCheck::NotInTree, Severity::Warning, "not in the tree");

    // Worst severity first, then the number of flags of each weight.
    int nCritical = 0;
    int nWarning = 0;
    for (const HealthFlag& f : h.flags)
        (f.severity == Severity::Critical ? nCritical : nWarning) += 1;
    // At most five flags can be warnings, one per check, so they never carry into the tens.
    // Battery 8 % and not in the tree: 200 + 10 + 1 = 211; a lone warning: 101.
    h.nScore = static_cast<int>(h.worst) * 100 + nCritical * 10 + nWarning;
    return h;
}

} // namespace kv::overview
