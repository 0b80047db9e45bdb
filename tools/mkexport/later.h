// A later export of the same installation (--later-by DAYS): the
// installation DAYS days after the first export, with changes planted in
// it, and the list of what was planted, so that two exports of one
// installation can be compared against a known answer.
//
// The later export continues the first: every log holds the first export's
// records unchanged and then those logged since; tables and nodes differ
// from the first export only by the planted changes (docs/CHANGES.md,
// "Planted changes", says which and how they are named).
#ifndef KV_MKEXPORT_LATER_H
#define KV_MKEXPORT_LATER_H

#include "model.h"

#include <string>
#include <vector>

// A JSON value of the planted list, kept as its text.
struct JsonValue
{
    std::string sText = "null";

    static JsonValue Null() { return {}; }
    static JsonValue Number(long long n);
    // Decimal with at most two places, without trailing zeros.
    static JsonValue Number(double d);
    static JsonValue Text(const std::string& s);
};

// One change planted in the later export.
struct PlantedChange
{
    std::string sArea;  // nodes, health, base, alarmgroups, alarmrcps, slotmapping, logs, images
    std::string sWhat;  // added, removed, moved, changed, grew, became critical, recovered
    std::string sKey;   // what identifies the row: an SN, a group or recipient ID, a log name
    std::string sField; // the field that changed; empty for a whole row added or removed
    JsonValue old;
    JsonValue now;
    // Further members, in order (the battery's drop per 30 days).
    std::vector<std::pair<std::string, JsonValue>> extra;
};

// The logs' names in the planted list (their export file without ".bin").
const char* LogName(LogKind kind);

// The installation dwDays days after first, with the planted changes, and
// appends their list to planted (the image changes follow with
// PlantImageChanges once both installations' images are built). first's
// images must be built.
Installation MakeLater(const Installation& first, DWORD dwDays,
                       std::vector<PlantedChange>& planted);

// The IDs of the node images that differ between the two exports, for the
// nodes that both hold: one change per ID and block.
void PlantImageChanges(const Installation& first, const Installation& later,
                       std::vector<PlantedChange>& planted);

// The planted list as a JSON document.
std::string PlantedJson(const Installation& later, const std::vector<PlantedChange>& planted);

// The overview's thresholds of a node's health, which decide what "became
// critical" and "recovered" mean in the planted list (kept equal to the
// overview's by a test).
constexpr int PLANT_BATTERY_WARN_BELOW = 30;
constexpr int PLANT_BATTERY_CRITICAL_BELOW = 10;
constexpr int PLANT_RADIO_WARN_BELOW = 40;
constexpr int PLANT_RADIO_CRITICAL_BELOW = 20;
constexpr int PLANT_COMM_WARN_BELOW = 90;
constexpr int PLANT_COMM_CRITICAL_BELOW = 50;

#endif
