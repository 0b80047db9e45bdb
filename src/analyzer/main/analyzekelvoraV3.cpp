// Entry point of the analyser. Without arguments it analyses the export in
// the working directory, as it always has; the options choose another export
// directory, another place for the output, the HTML overview and the timeline
// with its filters. Damaged input is named on standard error ("Warning:
// ..."). Exits with 0, with 1 when an output could not be written (each such
// file is named on standard error), with 2 for a command line it refuses, and
// with --strict with 3 after an input warning.
#include "cmdline.h"
#include "compare.h"
#include "driver.h"
#include "osfile.h"
#include "overviewbuild.h"
#include "runstate.h"
#include "timeline.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr char kProgram[] = "analyzekelvora";
constexpr int kExitOutputFailed = 1;
constexpr int kExitStrictWarnings = 3;

const char kUsage[] =
    "Usage: analyzekelvora [OPTIONS] [EXPORT-DIR]\n"
    "       analyzekelvora --compare OLD-EXPORT-DIR [OPTIONS] [EXPORT-DIR]\n"
    "Analyses the service export in EXPORT-DIR (default: the working directory) and\n"
    "writes every report into the directory Base_<SN> beside the export.\n"
    "\n"
    "  -o, --output DIR  create Base_<SN> inside DIR instead of the export directory;\n"
    "                    DIR and its parents are created when missing\n"
    "      --html        also write Base_<SN>_overview.html: topology, health, a\n"
    "                    timeline of every log and links to every report, for any\n"
    "                    web browser\n"
    "      --timeline    also write Base_<SN>_timeline.jsonl and _timeline.csv: every\n"
    "                    record of the seven logs in one order by time\n"
    "      --from TIME   timeline and overview: only records from TIME on; TIME is\n"
    "                    YYYY-MM-DD[THH:MM[:SS]], local unless it ends in Z or +HH:MM\n"
    "      --to TIME     ... and up to the end of the day, minute or second TIME names\n"
    "      --sn SN       ... only records of the node or base SN (repeatable)\n"
    "      --log NAME    ... only the log NAME: event, system, alarm, error, tour, gsm,\n"
    "                    radio (repeatable)\n"
    "      --compare OLD-EXPORT-DIR\n"
    "                    also write Base_<SN>_changes.json: what changed since the\n"
    "                    export in OLD-EXPORT-DIR (nodes, health, base, configuration,\n"
    "                    logs, node images); with --html the overview shows it too.\n"
    "                    The old export is only read; its input warnings begin with\n"
    "                    'Warning: old export:'\n"
    "      --force       compare even when the two exports are of different bases\n"
    "      --strict      exit with status 3 when any input warning was given (and no\n"
    "                    output failed)\n"
    "      --summary     print a summary at the end on standard error (always when\n"
    "                    standard error is a terminal)\n"
    "  -h, --help        print this help and exit\n"
    "      --version     print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every output written (input warnings or not)\n"
    "  1  an output could not be written (each is named on standard error)\n"
    "  2  bad usage, or an EXPORT-DIR given on the command line that holds none of\n"
    "     the export files, or with --compare an OLD-EXPORT-DIR that holds none or\n"
    "     is of another base (without --force) (nothing is written then)\n"
    "  3  with --strict: any input warning was given\n";

// The command line as main uses it.
struct CommandLine
{
    std::optional<std::string> output;  // -o DIR
    bool bHtml = false;                 // --html
    bool bTimeline = false;             // --timeline
    kv::timeline::Filter filter;        // --from, --to, --sn, --log
    std::optional<std::string> compare; // --compare OLD-EXPORT-DIR
    bool bForce = false;                // --force: compare exports of two bases
    bool bStrict = false;               // --strict: exit status 3 after an input warning
    bool bSummary = false;              // --summary: the summary on standard error
    bool bHelp = false;
    bool bVersion = false;
    std::vector<std::string> operands; // EXPORT-DIR
};

// A filter option: its value goes into the timeline's filter, or the
// filter's own words say why it cannot.
kv::cli::Option FilterOption(const char* szName, kv::timeline::Filter& filter,
                             bool (*pfnAdd)(kv::timeline::Filter&, const char*, std::string*))
{
    return kv::cli::Custom(szName, 0, true, [&filter, pfnAdd](const std::string& sValue) {
        std::string sError;
        return pfnAdd(filter, sValue.c_str(), &sError) ? std::string() : sError;
    });
}

// The options, one line each; the setters store into cl.
std::vector<kv::cli::Option> OptionTable(CommandLine& cl)
{
    return {
        kv::cli::Text("output", 'o', cl.output),
        kv::cli::Flag("html", 0, cl.bHtml),
        kv::cli::Flag("timeline", 0, cl.bTimeline),
        FilterOption("from", cl.filter, kv::timeline::AddFrom),
        FilterOption("to", cl.filter, kv::timeline::AddTo),
        FilterOption("sn", cl.filter, kv::timeline::AddSn),
        FilterOption("log", cl.filter, kv::timeline::AddLog),
        kv::cli::Text("compare", 0, cl.compare),
        kv::cli::Flag("force", 0, cl.bForce),
        kv::cli::Flag("strict", 0, cl.bStrict),
        kv::cli::Flag("summary", 0, cl.bSummary),
        kv::cli::Final("help", 'h', cl.bHelp),
        kv::cli::Final("version", 0, cl.bVersion),
    };
}

// Set once the analysis has made the output directory; what writes into it
// beside the analysis waits for it.
class DirectoryReady
{
  public:
    void Set()
    {
        const std::lock_guard lock(m_mutex);
        m_bSet = true;
        m_set.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_set.wait(lock, [this] { return m_bSet; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_set;
    bool m_bSet = false;
};

int Refuse(const std::string& sMessage)
{
    return kv::cli::Refuse(kProgram, sMessage);
}

// Why a directory given on the command line cannot be used as it is, or "".
std::string NotADirectory(const std::string& sPath, bool bMayBeMissing)
{
    switch (OsKindOfPath(sPath)) {
    case OsPathKind::Directory:
        return {};
    case OsPathKind::Other:
        return "not a directory: '" + sPath + "'";
    case OsPathKind::None:
        break;
    }
    return bMayBeMissing && !sPath.empty() ? std::string() : "no such directory: '" + sPath + "'";
}

} // namespace

int main(int argc, char* argv[])
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    CommandLine cl;
    const std::string sError =
        kv::cli::Parse(kv::cli::Args(argc, argv), OptionTable(cl), cl.operands);
    if (!sError.empty())
        return Refuse(sError);
    if (cl.bHelp) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cl.bVersion)
        return kv::cli::PrintVersion(kProgram);
    if (cl.operands.size() > 1)
        return Refuse("more than one export directory: '" + cl.operands[1] + "'");
    const std::optional<std::string> exportDir =
        cl.operands.empty() ? std::nullopt : std::optional<std::string>(cl.operands[0]);
    std::string sWhy = exportDir ? NotADirectory(*exportDir, false) : std::string();
    if (sWhy.empty() && cl.output)
        sWhy = NotADirectory(*cl.output, true);
    if (sWhy.empty() && cl.compare)
        sWhy = NotADirectory(*cl.compare, false);
    if (!sWhy.empty())
        return Refuse(sWhy);
    // A directory named on the command line that holds not one export file
    // is a mistake of the caller: nothing is written then.
    const DirectorySource source(exportDir.value_or(""));
    if (exportDir && !kv::HoldsExportFile(source))
        return Refuse("no export file found in '" + *exportDir + "'");
    // The old export of a comparison: read only, and of the same base
    // unless the caller says otherwise.
    std::unique_ptr<DirectorySource> pOldSource;
    if (cl.compare) {
        pOldSource = std::make_unique<DirectorySource>(*cl.compare);
        if (!kv::HoldsExportFile(*pOldSource))
            return Refuse("no export file found in '" + *cl.compare + "'");
        const std::optional<DWORD> oldSN = kv::compare::BaseSnOf(*pOldSource);
        const std::optional<DWORD> newSN = kv::compare::BaseSnOf(source);
        if (!cl.bForce && oldSN && newSN && *oldSN != *newSN)
            return Refuse("the exports are of two bases (" + std::to_string(*oldSN) + " in '" +
                          *cl.compare + "', " + std::to_string(*newSN) +
                          " here); --force compares them anyway");
    } else if (cl.bForce) {
        return Refuse("--force needs --compare");
    }
    // A missing output directory is made, parents and all; one that cannot
    // be made is an output that cannot be written, and nothing is analysed.
    std::string sReason;
    if (cl.output && !OsMakeDirectories(*cl.output, &sReason)) {
        std::fprintf(stderr, "Error: cannot write %s: %s\n", cl.output->c_str(), sReason.c_str());
        return kExitOutputFailed;
    }

    // The export is read where it is and Base_<SN> is made inside the
    // output directory; the console names the files relative to those two
    // directories, as a run in the export directory always has.
    const std::string sOutputRoot = cl.output.value_or(exportDir.value_or(""));
    DirectorySink sink(sOutputRoot);
    const std::unique_ptr<OutFile> pConsole = OutFile::Stdout();
    const std::unique_ptr<OutFile> pErrors = OutFile::Stderr();
    RunState run(source, sink, *pConsole);
    // The old export of --compare is read beside the run, and so is what
    // the comparison takes from the new export's files alone: they share
    // nothing with the run but the storage stack's lock.
    kv::compare::OldExport old;
    kv::compare::ExportModel neu;
    std::thread oldReader;
    if (pOldSource) {
        const auto ReadOld = [&old, &neu, &pOldSource, &source, &cl] {
            old = kv::compare::ReadOldExport(*pOldSource, *cl.compare);
            kv::compare::ReadFiles(neu, source);
        };
        try {
            oldReader = std::thread(ReadOld);
        } catch (const std::system_error&) {
            ReadOld();
        }
    }
    // The timeline is made beside the analysis: it counts and sorts what it
    // can of the logs at once and writes its files into the output
    // directory as soon as the analysis has made it; its console line
    // follows the analysis' own.
    std::optional<kv::timeline::Counts> timelineCounts;
    std::thread timelineThread;
    DirectoryReady directoryReady;
    if (cl.bTimeline) {
        const auto MakeTimeline = [&timelineCounts, &source, &cl, &run, &directoryReady,
                                   inputs = run.Inputs()] {
            kv::timeline::Timeline timeline(source, inputs, cl.filter);
            directoryReady.Wait();
            timelineCounts = timeline.Write(run);
        };
        run.onOutputDirectory = [&directoryReady] { directoryReady.Set(); };
        try {
            timelineThread = std::thread(MakeTimeline);
        } catch (const std::system_error&) {
            run.onOutputDirectory = nullptr;
        }
    }
    kv::Analyze(run);
    directoryReady.Set(); // whatever the analysis did
    if (oldReader.joinable())
        oldReader.join();
    if (cl.bTimeline) {
        if (timelineThread.joinable())
            timelineThread.join();
        else
            timelineCounts = kv::timeline::WriteTimeline(run, cl.filter);
        pConsole->Str(kv::timeline::CountsLine(*timelineCounts));
        pConsole->Put('\n');
    }
    std::vector<std::string> oldWarnings;
    std::optional<kv::overview::ChangesView> changesView;
    if (pOldSource) {
        oldWarnings = std::move(old.warnings);
        neu.sDir = exportDir.value_or(".");
        kv::compare::ReadRun(neu, run);
        std::vector<kv::compare::Change> changes = kv::compare::Diff(old.model, neu);
        kv::compare::ListNewRecords(changes, old.model, run, !cl.bTimeline);
        if (std::unique_ptr<OutFile> pFile =
                sink.Create(szCreateOutFileName(run.sBaseName.c_str(), "changes.json"))) {
            pFile->Str(kv::compare::ChangesJson(old.model, neu, changes));
            pFile->Close(); // a failure is the sink's, reported below
        }
        if (cl.bHtml)
            changesView = kv::compare::ChangesForPage(old.model, neu, changes);
    }
    bool bOverview = false;
    if (cl.bHtml) // a failure is the sink's, reported below
        bOverview = WriteOverview(run, cl.filter, changesView ? &*changesView : nullptr);
    pConsole->Flush();
    std::size_t nWarnings = kv::ReportInputWarnings(run, *pErrors);
    for (const std::string& sLine : oldWarnings)
        pErrors->Str(sLine);
    pErrors->Flush();
    nWarnings += oldWarnings.size();
    int iStatus = kv::ReportOutputFailures(sink, *pConsole, *pErrors);
    if (iStatus == 0 && cl.bStrict && nWarnings > 0)
        iStatus = kExitStrictWarnings;
    if (cl.bSummary || OsStderrIsTerminal()) {
        kv::RunSummary summary;
        summary.sOutputRoot = sOutputRoot;
        summary.nWarnings = nWarnings;
        summary.bOverview = bOverview;
        summary.dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        kv::ReportSummary(run, summary, *pErrors);
    }
    return iStatus;
}
