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

// One change planted in the later export, named as the analyser's
// comparison of two exports names what it finds (docs/CHANGES.md).
struct PlantedChange
{
    std::string sArea;  // nodes, health, base, config, logs, images
    std::string sWhat;  // added, removed, moved, firmware, battery, radio, comm, critical, ...
    std::string sKey;   // an SN, a base setting, "<table>/<row key>", a log's name
    std::string sField; // the field that changed; empty where there is none
    JsonValue old;
    JsonValue now;
    // Further members, in order (a battery's drop per 30 days, a log's new records).
    std::vector<std::pair<std::string, JsonValue>> extra;
};

// The logs' names in the planted list ("event", "system", ...).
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

// The installation the options describe with its images built: the export
// itself, or with --later-by the later one, whose planted changes are
// appended to planted. False with a message when the storage library
// refused to build an image.
bool BuildExport(const Options& opt, Installation& inst, std::vector<PlantedChange>& planted,
                 std::string& error);

// The planted list as JSON Lines: one change a line, by area.
std::string PlantedJsonLines(const std::vector<PlantedChange>& planted);

// The overview's thresholds of a node's health, which decide what
// "critical" and "recovered" mean in the planted list (kept equal to the
// overview's by a test).
constexpr int PLANT_BATTERY_WARN_BELOW = 30;
constexpr int PLANT_BATTERY_CRITICAL_BELOW = 10;
constexpr int PLANT_RADIO_WARN_BELOW = 40;
constexpr int PLANT_RADIO_CRITICAL_BELOW = 20;
constexpr int PLANT_COMM_WARN_BELOW = 90;
constexpr int PLANT_COMM_CRITICAL_BELOW = 50;

#endif
