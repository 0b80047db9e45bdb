// Command line of kelvora-mkexport: the options, the presets they start
// from, and the checks that keep an export within what a base can hold.
#ifndef KV_MKEXPORT_OPTIONS_H
#define KV_MKEXPORT_OPTIONS_H

#include "ttypes.h"

#include <cstdint>
#include <string>
#include <vector>

// How the routers pass on their nodes.
enum class Routing
{
    Auto,   // configuration table on a version-1 base, routing tables on version 2
    Config, // firmware-1 routers listed in the base's router configuration table
    Table,  // firmware-2 routers with their own routing tables (hop counts)
    Mixed,  // half of each kind
};

// In which order the time stamps of a log follow each other.
enum class TimeOrder
{
    Rising, // in small random steps up to the export's time
    Random, // drawn at random from the log's span of time, in no order
};

// A cut of an export file once it is written (--truncate FILE:SIZE).
struct Truncation
{
    enum class Kind
    {
        To,       // to a bytes
        Off,      // a bytes off the end
        Fraction, // to a / b of its size, rounded down
    };
    std::string file; // an export file's name, or "all"
    Kind kind = Kind::To;
    std::uint64_t a = 0;
    std::uint64_t b = 1;
    std::string text; // FILE:SIZE as given

    // The size it leaves of a file of qwSize bytes; false when it does not
    // fit (more than the file has).
    bool Apply(std::uint64_t qwSize, std::uint64_t& qwNew) const;
};

struct Options
{
    std::string outDir;
    bool force = false;
    std::string preset = "demo";
    std::uint64_t seed = 1;

    int baseVersion = 2;
    DWORD baseSN = 0;

    // Nodes. radioProbes counts every radio probe, those below converters too.
    int routers = 0;
    int radioProbes = 0;
    int ethernetProbes = 0;
    int converters = 0;
    int converterChildren = 0; // radio probes below each converter
    int extenders = 0;
    int drivercabUnits = 0;
    Routing routing = Routing::Auto;

    int channels = 0;                      // measuring channels per probe
    std::vector<std::string> channelNames; // names by channel index (UTF-8)

    // Records per log.
    DWORD eventRecords = 0;
    DWORD systemRecords = 0;
    DWORD radioRecords = 0;
    DWORD alarmLogRecords = 0;
    DWORD errorRecords = 0;
    DWORD tourRecords = 0;
    DWORD gsmRecords = 0;
    DWORD currentAlerts = 0;
    TimeOrder timeOrder = TimeOrder::Rising;
    DWORD timeSpanDays = 0; // 0: the span the records take at their usual rate

    // Tables.
    int alarmGroups = 0;
    int recipients = 0;
    int zones = 0;

    bool oddValues = false; // unknown codes and odd values here and there
    int corruptImages = 0;  // node images damaged on purpose

    // The export damaged once it is written, in this order: files left out
    // ("all": every one), files cut, and files that belong to no export
    // added.
    std::vector<std::string> omitted;
    std::vector<Truncation> truncations;
    bool unrelatedFiles = false;

    // A later export of the same installation: laterByDays days after the
    // one these options make, with changes planted (0: the export itself),
    // and where the list of those changes goes ("": nowhere).
    DWORD laterByDays = 0;
    std::string plantedPath;

    int NodeCount() const
    {
        return routers + radioProbes + ethernetProbes + converters + extenders + drivercabUnits;
    }
    Routing EffectiveRouting() const
    {
        if (routing != Routing::Auto)
            return routing;
        return baseVersion == 2 ? Routing::Table : Routing::Config;
    }
};

// Limits of the base's tables.
constexpr int MAX_NODES = 340;
constexpr int MAX_ROUTERS = 30;
constexpr int MAX_CHANNELS = 8;
// The longest span of log time stamps: from 1980 up to the export's time.
constexpr DWORD MAX_TIME_SPAN_DAYS = 11000;
// The longest --later-by: ten years after the first export.
constexpr DWORD MAX_LATER_DAYS = 3650;

enum class ParseResult
{
    Run,     // options complete: generate
    Help,    // --help was given
    Version, // --version was given
    Error,   // the message is in the error text
};

// The names of the export's files, in the order they are written.
const std::vector<std::string>& ExportFileNames();
// A name of ExportFileNames() or "all".
bool IsExportFileOrAll(const std::string& sName);

// Parses argv (without argv[0]). On Error, error holds one line without the
// program name.
ParseResult ParseOptions(const std::vector<std::string>& args, Options& opt, std::string& error);
// Applies the named preset; false if the name is unknown.
bool ApplyPreset(const std::string& name, Options& opt);
const char* UsageText();

#endif
