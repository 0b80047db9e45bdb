/*
 * Turns the command line into one checked Options value, and holds the help text, the presets and
 * the list of export file names that the checks rely on. ParseOptions scans the arguments against
 * a table built from Definitions, lays a preset down as the base, lets the setters change single
 * fields, takes the output directory from the operand and finally checks the options against each
 * other. That order matters, because a preset replaces nearly the whole Options value. A setter
 * sees one argument at a time, so conflicts between options are left to the end. Truncation::Apply
 * later turns a parsed cut into a new size for a file of known length.
 */
#include "options.h"

#include "cmdline.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>

namespace {

// Nothing derives this text from the code: a new option, a changed limit or a changed preset has
// to be written here as well as in Definitions or ApplyPreset. The limits of 340 nodes and 30
// routers are spelled out here, while the checks use MAX_NODES and MAX_ROUTERS.
const char kUsage[] =
    "Usage: kelvora-mkexport [options] OUTPUT-DIR\n"
    "Writes a complete sample service export of a base station into OUTPUT-DIR:\n"
    "the eight shared files, the alarm tables and every log, with node and base\n"
    "images written through the storage library's ID manager.\n"
    "\n"
    "General:\n"
    "  -o, --output DIR          output directory (instead of the operand)\n"
    "  -f, --force               write into a directory that is not empty\n"
    "  -p, --preset NAME         demo (default), minimal or max; the options\n"
    "                            below change the preset's values\n"
    "  -s, --seed N              seed of the generator; same seed, same bytes\n"
    "  -h, --help                this text\n"
    "      --version             version of the tool\n"
    "\n"
    "Installation:\n"
    "      --base-version 1|2    version of the base (layout of logslotinfo.bin,\n"
    "                            routing tables read or not)\n"
    "      --base-sn N           serial number of the base (1 to 4294967294)\n"
    "      --routers N           radio routers (0 to 30)\n"
    "      --routing MODE        config: firmware-1 routers in the router\n"
    "                            configuration table; table: firmware-2 routers\n"
    "                            with routing tables and hop counts; mixed: both;\n"
    "                            auto: config for base 1, table for base 2\n"
    "      --radio-probes N      radio probes, converter children included\n"
    "      --ethernet-probes N   ethernet probes\n"
    "      --converters N        converters\n"
    "      --converter-children N  radio probes below each converter\n"
    "      --extenders N         extenders\n"
    "      --drivercab-units N   driver-cabin units\n"
    "                            (at most 340 nodes in all)\n"
    "      --channels N          measuring channels per probe (0 to 8)\n"
    "      --channel-names LIST  comma-separated names by channel index; each\n"
    "                            probe's channel gets the name and its number\n"
    "\n"
    "Records:\n"
    "      --records N           records in every log (sets all below)\n"
    "      --event-records N     event log        --system-records N  system log\n"
    "      --radio-records N     radio log        --alarm-records N   alarm log\n"
    "      --error-records N     error log        --tour-records N    tour log\n"
    "      --gsm-records N       GSM status log   --current-alerts N  open alerts\n"
    "      --time-order ORDER    rising (default): time stamps in small steps up\n"
    "                            to the export's time, never past it; random:\n"
    "                            drawn at random from the log's span of time, in\n"
    "                            no order\n"
    "      --time-span DAYS      the logs' time stamps lie within the DAYS days\n"
    "                            before the export (1 to 11000; default: as many\n"
    "                            as each log's records take at its usual rate)\n"
    "      --alarm-groups N      alarm groups (routes and sources follow them)\n"
    "      --recipients N        alarm recipients\n"
    "      --zones N             zones\n"
    "      --odd-values          mix in unknown codes and out-of-range values\n"
    "      --no-odd-values       only well-formed codes\n"
    "      --corrupt-images N    damage the configuration block of N nodes (bad\n"
    "                            detection byte, CRC error, erased block, ...)\n"
    "\n"
    "Damage once written (each option may be given more than once):\n"
    "      --omit FILE           leave FILE out of the export; 'all': every file\n"
    "                            (an empty directory)\n"
    "      --truncate FILE:SIZE  cut FILE ('all': every file) to SIZE: N bytes,\n"
    "                            -N: N bytes off the end, P/Q: P/Q of its size\n"
    "                            (basestatus.bin:-1, getnodes.bin:0, all:2/3)\n"
    "      --unrelated-files     add files that belong to no export (readme.txt,\n"
    "                            IMG_0412.JPG, backup.bin)\n"
    "\n"
    "A later export of the same installation:\n"
    "      --later-by DAYS       write the installation DAYS days (1 to 3650) after\n"
    "                            the export the other options make, with changes\n"
    "                            planted: nodes added, removed and moved, batteries\n"
    "                            lower, a firmware update, an alarm condition and a\n"
    "                            recipient's schedule changed, base settings, and\n"
    "                            every log continued past the first export's end\n"
    "      --planted FILE        with --later-by: write the list of the planted\n"
    "                            changes to FILE (JSON)\n"
    "\n"
    "Presets:\n"
    "  minimal  a version-2 base with one radio probe, one channel, a few records\n"
    "  demo     a version-2 base, two routers, a converter, a dozen probes and a\n"
    "           few hundred log records, with some odd values\n"
    "  max      340 nodes with 30 routers, four named channels on every probe and\n"
    "           a million records in each of the event, system and radio logs\n";

// Accepts decimal, or hexadecimal after 0x or 0X, so "0x1F" gives 31. Signs and blanks are
// refused, since from_chars takes neither for an unsigned type. A bare "0x" is too short for the
// prefix test, is read as decimal, stops at the x and is refused.
bool ParseU64(std::string_view s, std::uint64_t& v)
{
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // Both tests are needed: ec catches text without digits and values beyond 64 bits, the end
    // pointer catches trailing characters. For "12x" v already holds 12 when false is returned, so
    // v must not be used after a failure.
    return ec == std::errc() && p == s.data() + s.size();
}

// FILE:SIZE of --truncate: SIZE is N (cut to N bytes), -N (N bytes off the
// end) or P/Q (to P/Q of the size).
bool ParseTruncation(const std::string& v, Truncation& t, std::string& err)
{
    // The last colon separates, so whatever stands before it has to be a complete export file
    // name. An empty name, as in ":5", fails the check below.
    const std::size_t colon = v.rfind(':');
    if (colon == std::string::npos) {
        err = "'" + v + "' is not FILE:SIZE";
        return false;
    }
    // The argument is kept as typed so that Validate can quote it when it clashes with --omit.
    t.text = v;
    t.file = v.substr(0, colon);
    if (!IsExportFileOrAll(t.file)) {
        err = "'" + t.file + "' is no file of an export (nor 'all')";
        return false;
    }
    std::string_view size = std::string_view(v).substr(colon + 1);
    // Sizes are decimal only, unlike the numbers that ParseU64 reads: "zones.bin:0x10" is refused.
    // from_chars can still fail after the digit test, when the number does not fit into 64 bits.
    const auto Digits = [](std::string_view s, std::uint64_t& n) {
        if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        return ec == std::errc() && p == s.data() + s.size();
    };
    const std::size_t slash = size.find('/');
    bool bOk = false;
    // The minus sign is tested before the slash, so "-1/2" counts as bytes off the end and is
    // refused because "1/2" is not all digits. An empty size, as in "zones.bin:", falls through to
    // the last branch, where Digits refuses it.
    if (!size.empty() && size[0] == '-') {
        t.kind = Truncation::Kind::Off;
        bOk = Digits(size.substr(1), t.a);
    } else if (slash != std::string_view::npos) {
        t.kind = Truncation::Kind::Fraction;
        // These limits are what Truncation::Apply relies on: b is its divisor and must not be 0,
        // the bound on b keeps its product from overflowing, and P <= Q means that a fraction
        // cannot enlarge a file. "3/3" is allowed and keeps the full size. In "1/2/3" the first
        // slash splits, and "2/3" then fails as a denominator.
        bOk = Digits(size.substr(0, slash), t.a) && Digits(size.substr(slash + 1), t.b) &&
              t.b > 0 && t.b <= 1000000 && t.a <= t.b;
    } else {
        t.kind = Truncation::Kind::To;
        bOk = Digits(size, t.a);
    }
    if (!bOk) {
        err = "'" + std::string(size) + "' is no size (N bytes, -N bytes off the end, or P/Q of " +
              "the file, P <= Q <= 1000000)";
        return false;
    }
    return true;
}

using Setter = std::function<bool(Options&, const std::string&, std::string&)>;

// One row of the option table. The setter receives the argument text, stores into Options and
// returns true, or returns false with the reason in its last parameter. The reason must not be
// empty on failure, because ParseOptions passes on nothing but that text and an empty one means
// success.
struct OptionDef
{
    // Written without the leading dashes. ParseOptions also finds options by this name, "preset"
    // and "converter-children" among them, so a rename has to be made there too.
    const char* szLong;
    char cShort;      // 0: none
    bool bTakesValue; // needs an argument
    Setter set;
};

// A numeric option limited to [lo, hi].
template <class T> Setter Num(T Options::*field, std::uint64_t lo, std::uint64_t hi)
{
    // The member pointer and limits are captured by value, since the setter is called long after
    // Num has returned. The pointer to member lets one function serve fields of different integer
    // types.
    return [field, lo, hi](Options& o, const std::string& v, std::string& err) {
        std::uint64_t n = 0;
        if (!ParseU64(v, n)) {
            err = "'" + v + "' is not a number";
            return false;
        }
        // The range is tested on the 64-bit value, before the cast below narrows it. Tested
        // afterwards, a huge number could wrap into the allowed range and be accepted. Both ends
        // are included: with limits 0 to 1000, "1000" passes and "1001" is refused.
        if (n < lo || n > hi) {
            err = "'" + v + "' out of range (" + std::to_string(lo) + " to " + std::to_string(hi) +
                  ")";
            return false;
        }
        o.*field = static_cast<T>(n);
        return true;
    };
}

// Builds the table afresh on each call. The limits given here hold for one option alone; several
// node counts can each be within MAX_NODES and still be too many together, which Validate finds.
std::vector<OptionDef> Definitions()
{
    // Far beyond any base station's log, and still written within a minute.
    static constexpr std::uint64_t kMaxRecords = 50000000;
    std::vector<OptionDef> defs = {
        {"output", 'o', true,
         [](Options& o, const std::string& v, std::string& err) {
             if (v.empty()) {
                 err = "empty directory name";
                 return false;
             }
             o.outDir = v;
             return true;
         }},
        {"force", 'f', false,
         [](Options& o, const std::string&, std::string&) {
             o.force = true;
             return true;
         }},
        // The preset is applied before all other options (first pass).
        {"preset", 'p', true, [](Options&, const std::string&, std::string&) { return true; }},
        {"seed", 's', true,
         [](Options& o, const std::string& v, std::string& err) {
             // The seed has no range, every 64-bit value is usable, so it is parsed straight into
             // the field instead of going through Num.
             if (!ParseU64(v, o.seed)) {
                 err = "'" + v + "' is not a number";
                 return false;
             }
             return true;
         }},
        {"base-version", 0, true, Num(&Options::baseVersion, 1, 2)},
        {"base-sn", 0, true, Num(&Options::baseSN, 1, 0xFFFFFFFEu)},
        {"routers", 0, true, Num(&Options::routers, 0, MAX_ROUTERS)},
        {"routing", 0, true,
         [](Options& o, const std::string& v, std::string& err) {
             if (v == "auto")
                 o.routing = Routing::Auto;
             else if (v == "config")
                 o.routing = Routing::Config;
             else if (v == "table")
                 o.routing = Routing::Table;
             else if (v == "mixed")
                 o.routing = Routing::Mixed;
             else {
                 err = "'" + v + "' is not one of auto, config, table, mixed";
                 return false;
             }
             return true;
         }},
        {"radio-probes", 0, true, Num(&Options::radioProbes, 0, MAX_NODES)},
        {"ethernet-probes", 0, true, Num(&Options::ethernetProbes, 0, MAX_NODES)},
        {"converters", 0, true, Num(&Options::converters, 0, MAX_NODES)},
        {"converter-children", 0, true, Num(&Options::converterChildren, 0, MAX_NODES)},
        {"extenders", 0, true, Num(&Options::extenders, 0, MAX_NODES)},
        {"drivercab-units", 0, true, Num(&Options::drivercabUnits, 0, MAX_NODES)},
        {"channels", 0, true, Num(&Options::channels, 0, MAX_CHANNELS)},
        {"channel-names", 0, true,
         [](Options& o, const std::string& v, std::string& err) {
             // A list replaces the names that a preset or an earlier --channel-names set, it does
             // not add to them.
             o.channelNames.clear();
             std::size_t start = 0;
             // Each round takes the text up to the next comma, the last one the rest of the
             // string. For "T,H" the first comma is at 1, giving "T", then start is 2 and no comma
             // follows, giving "H". With "T," start equals the length, which substr allows, and
             // the empty name it yields is refused; so are "T,,H" and an empty argument.
             while (true) {
                 std::size_t comma = v.find(',', start);
                 std::string name = v.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
                 if (name.empty()) {
                     err = "empty channel name in '" + v + "'";
                     return false;
                 }
                 o.channelNames.push_back(name);
                 if (comma == std::string::npos)
                     break;
                 start = comma + 1;
             }
             return true;
         }},
        {"records", 0, true,
         [](Options& o, const std::string& v, std::string& err) {
             // Borrows the numeric setter for the parsing and the range check, storing into
             // eventRecords first. The other logs copy that value, so a refused argument leaves
             // all of them unchanged.
             if (!Num(&Options::eventRecords, 0, kMaxRecords)(o, v, err))
                 return false;
             DWORD n = o.eventRecords;
             o.systemRecords = o.radioRecords = o.alarmLogRecords = n;
             o.errorRecords = o.tourRecords = o.gsmRecords = n;
             // Open alerts have a lower ceiling than the logs, the same as for --current-alerts.
             // With --records 500000 each log gets 500000 records but there are 100000 open
             // alerts, rather than an error.
             o.currentAlerts = n < 100000 ? n : 100000;
             return true;
         }},
        {"event-records", 0, true, Num(&Options::eventRecords, 0, kMaxRecords)},
        {"system-records", 0, true, Num(&Options::systemRecords, 0, kMaxRecords)},
        {"radio-records", 0, true, Num(&Options::radioRecords, 0, kMaxRecords)},
        {"alarm-records", 0, true, Num(&Options::alarmLogRecords, 0, kMaxRecords)},
        {"error-records", 0, true, Num(&Options::errorRecords, 0, kMaxRecords)},
        {"tour-records", 0, true, Num(&Options::tourRecords, 0, kMaxRecords)},
        {"gsm-records", 0, true, Num(&Options::gsmRecords, 0, kMaxRecords)},
        {"current-alerts", 0, true, Num(&Options::currentAlerts, 0, 100000)},
        {"time-order", 0, true,
         [](Options& o, const std::string& v, std::string& err) {
             if (v == "rising")
                 o.timeOrder = TimeOrder::Rising;
             else if (v == "random")
                 o.timeOrder = TimeOrder::Random;
             else {
                 err = "'" + v + "' is not one of rising, random";
                 return false;
             }
             return true;
         }},
        {"time-span", 0, true, Num(&Options::timeSpanDays, 1, MAX_TIME_SPAN_DAYS)},
        {"alarm-groups", 0, true, Num(&Options::alarmGroups, 0, 1000)},
        {"recipients", 0, true, Num(&Options::recipients, 0, 1000)},
        {"zones", 0, true, Num(&Options::zones, 0, 1000)},
        {"odd-values", 0, false,
         [](Options& o, const std::string&, std::string&) {
             o.oddValues = true;
             return true;
         }},
        {"no-odd-values", 0, false,
         [](Options& o, const std::string&, std::string&) {
             // Needed as a counterpart to --odd-values because the demo preset, used when no
             // preset is named, switches odd values on.
             o.oddValues = false;
             return true;
         }},
        {"corrupt-images", 0, true, Num(&Options::corruptImages, 0, MAX_NODES)},
        {"omit", 0, true,
         [](Options& o, const std::string& v, std::string& err) {
             if (!IsExportFileOrAll(v)) {
                 err = "'" + v + "' is no file of an export (nor 'all')";
                 return false;
             }
             // Names add up over repeated options, and a repeated name is stored again.
             o.omitted.push_back(v);
             return true;
         }},
        {"truncate", 0, true,
         [](Options& o, const std::string& v, std::string& err) {
             // Parsed into a local first, so that a half-filled truncation from a bad argument
             // never enters the list.
             Truncation t;
             if (!ParseTruncation(v, t, err))
                 return false;
             o.truncations.push_back(t);
             return true;
         }},
        {"later-by", 0, true, Num(&Options::laterByDays, 1, MAX_LATER_DAYS)},
        {"planted", 0, true,
         [](Options& o, const std::string& v, std::string& err) {
             if (v.empty()) {
                 err = "empty file name";
                 return false;
             }
             // Whether --later-by is there too cannot be judged here, as its setter may not have
             // run yet. Validate checks it once all options are stored.
             o.plantedPath = v;
             return true;
         }},
        {"unrelated-files", 0, false,
         [](Options& o, const std::string&, std::string&) {
             o.unrelatedFiles = true;
             return true;
         }},
    };
    return defs;
}

// Checks that concern several options at once.
bool Validate(const Options& o, std::string& err)
{
    // A file cannot be both left out and cut. "--omit all" clashes with any truncation, and
    // "--omit zones.bin" with "--truncate zones.bin:0". "--truncate all:2/3" together with "--omit
    // zones.bin" is accepted, since other files remain to be cut.
    for (const Truncation& t : o.truncations)
        for (const std::string& omitted : o.omitted)
            if (omitted == "all" || omitted == t.file) {
                err = "--truncate " + t.text + ": " +
                      (t.file == "all" ? std::string("every file") : t.file) +
                      " is left out by --omit " + omitted;
                return false;
            }
    if (o.outDir.empty()) {
        err = "no output directory given";
        return false;
    }
    // 0 can stand for "no later export" because the setter of --later-by accepts nothing below 1.
    if (!o.plantedPath.empty() && o.laterByDays == 0) {
        err = "--planted needs --later-by";
        return false;
    }
    if (o.NodeCount() > MAX_NODES) {
        err = "too many nodes: " + std::to_string(o.NodeCount()) + " (a base holds at most " +
              std::to_string(MAX_NODES) + ")";
        return false;
    }
    // Converter children are taken out of the radio probes, not added to them, so there must be
    // enough probes to share out. The demo preset has 10 radio probes and 3 children per
    // converter: with --converters 3 it needs 9 and passes, with --converters 4 it needs 12 and is
    // refused.
    if (static_cast<long>(o.converters) * o.converterChildren > o.radioProbes) {
        err = std::to_string(o.converters) + " converters with " +
              std::to_string(o.converterChildren) + " children each need at least " +
              std::to_string(static_cast<long>(o.converters) * o.converterChildren) +
              " radio probes, but --radio-probes is " + std::to_string(o.radioProbes);
        return false;
    }
    // The setter only limits this to MAX_NODES. The real bound is the number of nodes the
    // installation ends up with, known once all counts are stored.
    if (o.corruptImages > o.NodeCount()) {
        err = "--corrupt-images " + std::to_string(o.corruptImages) + " exceeds the " +
              std::to_string(o.NodeCount()) + " nodes";
        return false;
    }
    return true;
}

} // namespace

const char* UsageText()
{
    return kUsage;
}

// Starts from a default Options value and carries over only the output directory, the force flag
// and the seed. Everything else in o is lost, so this has to run before the setters. Fields that a
// preset does not mention keep their defaults. An unknown name returns false and leaves o as it
// was, because o is assigned only at the end.
bool ApplyPreset(const std::string& name, Options& o)
{
    Options fresh;
    fresh.outDir = o.outDir;
    fresh.force = o.force;
    fresh.seed = o.seed;
    fresh.preset = name;
    if (name == "minimal") {
        fresh.baseVersion = 2;
        fresh.baseSN = 1000001;
        fresh.radioProbes = 1;
        fresh.channels = 1;
        fresh.eventRecords = fresh.systemRecords = fresh.radioRecords = 2;
        fresh.alarmLogRecords = fresh.errorRecords = fresh.tourRecords = fresh.gsmRecords = 1;
        fresh.currentAlerts = 1;
        fresh.alarmGroups = fresh.recipients = fresh.zones = 1;
    } else if (name == "demo") {
        fresh.baseVersion = 2;
        fresh.baseSN = 1204711;
        fresh.routers = 2;
        fresh.radioProbes = 10;
        fresh.ethernetProbes = 2;
        fresh.converters = 1;
        fresh.converterChildren = 3;
        fresh.extenders = 1;
        fresh.drivercabUnits = 1;
        fresh.channels = 2;
        fresh.eventRecords = 120;
        fresh.systemRecords = 60;
        fresh.radioRecords = 80;
        fresh.alarmLogRecords = 24;
        fresh.errorRecords = 12;
        fresh.tourRecords = 10;
        fresh.gsmRecords = 12;
        fresh.currentAlerts = 4;
        fresh.alarmGroups = 4;
        fresh.recipients = 3;
        fresh.zones = 3;
        fresh.oddValues = true;
    } else if (name == "max") {
        fresh.baseVersion = 2;
        fresh.baseSN = 9999999;
        fresh.routers = MAX_ROUTERS;
        fresh.converters = 10;
        fresh.converterChildren = 8;
        fresh.ethernetProbes = 20;
        fresh.extenders = 5;
        fresh.drivercabUnits = 5;
        // The probes fill what the other nodes leave of MAX_NODES. The literals repeat the counts
        // of routers, converters, ethernet probes, extenders and driver-cabin units set above and
        // must change with them, or the preset misses the full node count or exceeds it and fails
        // in Validate. With MAX_NODES at 340 this gives 270, enough for the 10 * 8 converter
        // children.
        fresh.radioProbes = MAX_NODES - 30 - 10 - 20 - 5 - 5;
        fresh.channels = 4;
        fresh.channelNames = {"Temperature", "Humidity", "Dew point", "Abs humidity"};
        fresh.eventRecords = fresh.systemRecords = fresh.radioRecords = 1000000;
        fresh.alarmLogRecords = 50000;
        fresh.errorRecords = 10000;
        fresh.tourRecords = 10000;
        fresh.gsmRecords = 8760; // hourly for a year
        fresh.currentAlerts = 1000;
        fresh.alarmGroups = 200;
        fresh.recipients = 50;
        fresh.zones = 100;
    } else {
        return false;
    }
    o = fresh;
    return true;
}

// The one list that decides which names --omit and --truncate accept. It is built on the first
// call and lives until the program ends, so callers may keep the reference.
const std::vector<std::string>& ExportFileNames()
{
    static const std::vector<std::string> kNames = {
        "basestatus.bin",   "getbase.bin",      "nodestatus.bin",    "getnodes.bin",
        "routercfg.bin",    "physslotinfo.bin", "slotmapping.bin",   "logslotinfo.bin",
        "zones.bin",        "alarmgroups.bin",  "alarmsrcrec.bin",   "alarmrcps.bin",
        "alarmroute.bin",   "alarmlogrec.bin",  "currentalerts.bin", "eventlogrec.bin",
        "systemlogrec.bin", "tourlogrec.bin",   "gsmstatlogrec.bin", "errorlogrec.bin",
        "radiologrec.bin",
    };
    return kNames;
}

// The comparison is exact, including case and extension: "zones" and "Zones.bin" are both refused.
bool IsExportFileOrAll(const std::string& sName)
{
    const std::vector<std::string>& names = ExportFileNames();
    return sName == "all" || std::find(names.begin(), names.end(), sName) != names.end();
}

// Computes the size that a file of qwSize bytes is to be cut to. The result tells whether the file
// is long enough for the cut asked for; false means that more bytes were to be kept or removed
// than it has.
bool Truncation::Apply(std::uint64_t qwSize, std::uint64_t& qwNew) const
{
    switch (kind) {
    // qwNew is set even when it exceeds the file's size, so a caller has to look at the result
    // before using it.
    case Kind::To:
        qwNew = a;
        return a <= qwSize;
    case Kind::Off:
        // Taking the smaller value keeps the unsigned subtraction from wrapping. Taking 10 bytes
        // off a 4-byte file gives size 0 and false.
        qwNew = qwSize - std::min(a, qwSize);
        return a <= qwSize;
    // Whole multiples of b and the remainder are scaled separately, since qwSize * a could
    // overflow for a large file. The result is still the exact fraction rounded down: 2/3 of 1001
    // is 333 * 2 plus 2 * 2 / 3, that is 666 + 1 = 667.
    case Kind::Fraction:
        // b is at most 1000000 and a at most b: the rest times a stays small.
        qwNew = qwSize / b * a + qwSize % b * a / b;
        return true;
    }
    return false;
}

// Fills opt for a run, or returns Help or Version without applying a preset or checking anything
// further. On Error the reason is in error, and opt may already hold a preset and some of the
// options, so it should not be used.
ParseResult ParseOptions(const std::vector<std::string>& args, Options& opt, std::string& error)
{
    // The wrappers in table hold references to these rows, so defs must outlive table and must not
    // be changed after the loop below.
    const std::vector<OptionDef> defs = Definitions();
    // The command line is read as by the other two tools (kv::cli); each
    // option's setter stores into opt.
    std::vector<kv::cli::Option> table;
    // Adapts a setter to the parser's convention, in which an empty string means that the value
    // was accepted and any other text is the error.
    for (const OptionDef& d : defs)
        table.push_back(
            kv::cli::Custom(d.szLong, d.cShort, d.bTakesValue, [&opt, &d](const std::string& v) {
                std::string err;
                return d.set(opt, v, err) ? std::string() : err;
            }));
    bool bHelp = false;
    bool bVersion = false;
    table.push_back(kv::cli::Final("help", 'h', bHelp));
    table.push_back(kv::cli::Final("version", 0, bVersion));

    const kv::cli::Scanned scanned = kv::cli::Scan(args, table);
    if (!scanned.error.empty()) {
        error = scanned.error;
        return ParseResult::Error;
    }
    // A given option refers to its table row by index, so table has to keep its order after the
    // scan.
    const auto IsGiven = [&](std::string_view name) {
        for (const kv::cli::Given& g : scanned.given)
            if (table[g.index].longName == name)
                return true;
        return false;
    };
    // Help wins when both are given. This comes after the scan's error check, so an error reported
    // by the scan takes precedence over either.
    if (IsGiven("help") || IsGiven("version")) // the line ends there
        return IsGiven("help") ? ParseResult::Help : ParseResult::Version;

    // The preset is applied before all other options, whatever their order.
    std::string preset = "demo";
    // There is no break, so the last --preset on the line counts.
    for (const kv::cli::Given& g : scanned.given)
        if (table[g.index].longName == "preset")
            preset = g.value;
    if (!ApplyPreset(preset, opt)) {
        error = "unknown preset '" + preset + "' (demo, minimal or max)";
        return ParseResult::Error;
    }
    // With "--zones 5 --preset minimal" the preset has set zones to 1 by now and the setter raises
    // it to 5. In the opposite order the preset would wipe out the 5.
    error = kv::cli::Apply(scanned, table);
    if (!error.empty())
        return ParseResult::Error;
    const std::vector<std::string>& operands = scanned.operands;
    if (operands.size() > 1) {
        error =
            "more than one output directory given ('" + operands[0] + "', '" + operands[1] + "')";
        return ParseResult::Error;
    }
    if (operands.size() == 1) {
        // outDir can already be set here by --output. Giving both forms is an error even if they
        // name the same directory.
        if (!opt.outDir.empty()) {
            error = "output directory given twice ('" + opt.outDir + "', '" + operands[0] + "')";
            return ParseResult::Error;
        }
        opt.outDir = operands[0];
    }
    // Children below converters only count when there are converters; a
    // preset's children go with its converters, an explicit value does not.
    if (opt.converters == 0) {
        if (IsGiven("converter-children") && opt.converterChildren > 0) {
            error = "--converter-children needs at least one converter";
            return ParseResult::Error;
        }
        opt.converterChildren = 0;
    }
    // Comes last because it needs the final values: the output directory may have come from the
    // operand, and the converter children may just have been set to 0.
    if (!Validate(opt, error))
        return ParseResult::Error;
    return ParseResult::Run;
}
