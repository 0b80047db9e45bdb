// One timeline of every log of an export: the records of the event, system,
// alarm, error, tour, GSM status and radio logs merged by time into JSON Lines
// and a CSV file, each entry with its UTC and local time, its log, record
// index, node, kind, the text of its report line and its own fields. The
// filters of the command line (time span, nodes, logs) choose the records
// that go into the timeline and into the overview's timeline.
#ifndef KV_TIMELINE_H
#define KV_TIMELINE_H

#include "runstate.h"
#include "ttypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::timeline {

// The seven logs in the order that breaks ties between equal stamps.
enum Log : int
{
    kEvent,
    kSystem,
    kAlarm,
    kError,
    kTour,
    kGsm,
    kRadio,
    kNumLogs
};
// The log's name in the timeline and on the command line ("event" ...).
std::string_view LogName(int iLog);
// The export file of the log, without ".bin" ("eventlogrec" ...).
const char* LogFile(int iLog);
// Bytes of one record of the log.
std::size_t LogRecordSize(int iLog);
// The raw stamp of a record of the log, and the SN it names (none for the
// tour log).
DWORD RecordStamp(int iLog, const BYTE* pRec);
std::optional<DWORD> RecordSn(int iLog, const BYTE* pRec);
// Seconds since 1970 (UTC) of a raw stamp when it can be shown: not zero,
// inside the range the reports convert, and with a local time; the reports
// write "Zeitberechnung failed" or the raw number for every other.
std::optional<std::int64_t> StampSeconds(DWORD dwStamp);
// The local clock of a stamp that can be shown, as seconds since 1970 on
// that clock (the reports' local-time rules; a leap second counts as the
// next minute).
std::optional<std::int64_t> StampLocalSeconds(DWORD dwStamp);
// The text of a record's report line, without its last line end (the
// message of its timeline entry).
std::string RecordMessage(int iLog, const BYTE* pRec, std::uint64_t qwIndex);

// What the options --from, --to, --sn and --log choose. Empty: everything.
struct Filter
{
    // Inclusive bounds in seconds since 1970 (UTC).
    std::optional<std::int64_t> llFrom;
    std::optional<std::int64_t> llTo;
    std::vector<DWORD> sns;
    // Bit per log; 0 takes every log.
    unsigned logMask = 0;

    bool Empty() const { return !llFrom && !llTo && sns.empty() && logMask == 0; }
    bool TakesLog(int iLog) const { return logMask == 0 || (logMask >> iLog & 1u) != 0; }
    // Whether a record of a log that the filter takes goes in: a stamp
    // that cannot be shown passes only when no time bound is set.
    bool Takes(int iLog, const BYTE* pRec) const;
};

// The command line's values. A TIME is "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or
// "YYYY-MM-DDTHH:MM:SS" (a space may stand for the T), in local time unless
// it ends in "Z" or an offset "+HH:MM", "-HH:MM", "+HHMM" or "+HH". It names
// the whole day, minute or second it spells: --from takes its first second,
// --to its last. Each returns false and an explanation for a bad value.
bool AddFrom(Filter& filter, const char* szValue, std::string* psError);
bool AddTo(Filter& filter, const char* szValue, std::string* psError);
bool AddSn(Filter& filter, const char* szValue, std::string* psError);
bool AddLog(Filter& filter, const char* szValue, std::string* psError);

// What a timeline holds of each log.
struct LogCount
{
    std::uint64_t nInFile = 0;   // whole records in the export file
    std::uint64_t nDated = 0;    // written with their time
    std::uint64_t nUndated = 0;  // written at the end: the stamp cannot be shown
    std::uint64_t nFiltered = 0; // left out by the filter
};
using Counts = std::array<LogCount, kNumLogs>;

// The timeline of an export, made in two steps. Constructing it reads what
// needs nothing but the export and the run's inputs: it counts the logs'
// records and collects and sorts the records of the first span of time, so
// it may run beside the analysis of the same export. Write then writes
// "<dir>/<dir>_timeline.jsonl" and "<dir>/<dir>_timeline.csv" of the
// finished run through its sink (failures are left in the sink's
// Failures()), once, and returns what they hold. Memory stays bounded
// whatever the size of the logs: the logs are read once per span of time
// that fits, and the entries of a span are formatted on up to
// ReportThreads() threads.
class Timeline
{
  public:
    Timeline(const ExportSource& source, const RunInputs& inputs, const Filter& filter);
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;
    Counts Write(const RunState& run);

  private:
    struct State;
    std::unique_ptr<State> m_p;
};
// Both steps at once.
Counts WriteTimeline(const RunState& run, const Filter& filter);
// The memory a span's records may take (default 24 MiB); 0 restores the
// default. A knob for tests and the fuzzer: a tiny budget sends every
// record through the ways a huge log takes (many spans, spans of one
// second, seconds written in file order) and must give the same bytes.
void SetSpanBudget(std::size_t cbBudget);
// Whether a span's pass finds its records by a mark kept for each record
// (the default, for logs of up to some millions of records in all) or by
// each record's instant, as for larger logs. A knob for tests: both ways
// must give the same bytes.
void SetSpanMarks(bool bMarks);

// The console line of a written timeline:
// "+ Timeline <n> entries, <k> without a date: event <a> ...".
std::string CountsLine(const Counts& counts);

// Text of the export made safe for JSON and CSV in UTF-8: valid UTF-8
// sequences stay, every other byte is read as Latin-1 (the 8-bit names of
// the reports) and written as the character of that value.
// AppendJson escapes '"', '\\' and every control character as JSON wants.
void AppendJson(std::string& s, std::string_view svText);

} // namespace kv::timeline

#endif
