// The analyser's whole run over one export: the public entry point used by
// the executable, the tests, the fuzzers and any other program.
#ifndef KV_DRIVER_H
#define KV_DRIVER_H

#include "exportsource.h"
#include "outfile.h"
#include "outputsink.h"
#include "runstate.h"
#include "tables.h"

#include <cstddef>
#include <string>

namespace kv {

// Opens the shared export files of source, writes every report, the node
// images, the hop-count dump and the component tree into the output
// directory "Base_<SN>" of sink, prints the console lines on console, and
// closes everything again. An output that cannot be written does not stop
// the run: its failure is left in the sink's Failures() and the file is
// removed. Returns 0 when every output was written, 1 otherwise (missing or
// damaged export files are no failure). Runs on different sources, sinks
// and consoles may go on at the same time.
int Analyze(const ExportSource& source, OutputSink& sink, OutFile& console);

// The same on a run the caller made and keeps (a fresh one, used once):
// afterwards it stays readable, the node types met, the nodes written to
// the tree, base version, base SN and output directory name. The export
// files are closed again.
int Analyze(RunState& run);
// The same, filling the analyser's tables the caller keeps (fresh ones):
// the node table, router configuration and hop-count table.
int Analyze(RunState& run, AnalyzerTables& tables);

// The end of a run of the executable, after every output is closed: the
// console is flushed, then errors gets one line per output that failed,
// "Error: cannot write <path>: <reason>", in the order of the paths, with
// the reason of the first failure of that path. An output directory that
// could not be made is the one line for itself and every file that was to
// go into it. A console that could not be written is named "standard
// output". Returns the exit status: 0 when
// nothing failed, 1 otherwise.
int ReportOutputFailures(const OutputSink& sink, OutFile& console, OutFile& errors);

// Whether the source holds at least one of the export files.
bool HoldsExportFile(const ExportSource& source);

// Prints every input warning of a finished run on errors, one line each
// ("Warning: ..."), and returns how many there were.
std::size_t ReportInputWarnings(const RunState& run, OutFile& errors);

// What the summary at the end of a run says beyond the run itself.
struct RunSummary
{
    std::string sOutputRoot; // directory in which Base_<SN> was made ("" the working one)
    std::size_t nWarnings = 0;
    bool bOverview = false; // the overview was written
    double dSeconds = 0;
};

// Prints the summary of a finished run on errors: the output directory, the
// files and bytes written, the overview's path when it was written, the
// number of warnings and failed outputs, and the time taken.
void ReportSummary(const RunState& run, const RunSummary& summary, OutFile& errors);

} // namespace kv

#endif
