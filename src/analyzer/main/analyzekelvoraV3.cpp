// Entry point of the analyser. Without arguments it analyses the export in
// the working directory, as it always has; the options choose another export
// directory, another place for the output, the HTML overview and the timeline
// with its filters. Exits with 0, with 1 when an output could not be written
// (each such file is named on standard error), or with 2 for a command line
// it refuses.
#include "driver.h"
#include "overviewbuild.h"
#include "runstate.h"
#include "timeline.h"

#include <cstdio>
#include <getopt.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: analyzekelvora [OPTIONS] [EXPORT-DIR]\n"
    "Analyses the service export in EXPORT-DIR (default: the working directory) and\n"
    "writes every report into the directory Base_<SN> beside the export.\n"
    "\n"
    "  -o, --output DIR  create Base_<SN> inside DIR instead of the export directory\n"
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
    "  -h, --help        print this help and exit\n"
    "      --version     print the version and exit\n";

bool IsDirectory(const char* szPath)
{
    struct stat st
    {
    };
    return ::stat(szPath, &st) == 0 && S_ISDIR(st.st_mode);
}

int Usage(const std::string& sMessage)
{
    std::fprintf(stderr, "analyzekelvora: %s (see --help)\n", sMessage.c_str());
    return kExitUsage;
}

} // namespace

int main(int argc, char* argv[])
{
    enum
    {
        kOptHtml = 256,
        kOptVersion,
        kOptTimeline,
        kOptFrom,
        kOptTo,
        kOptSn,
        kOptLog
    };
    const option longOptions[] = {{"output", required_argument, nullptr, 'o'},
                                  {"html", no_argument, nullptr, kOptHtml},
                                  {"help", no_argument, nullptr, 'h'},
                                  {"version", no_argument, nullptr, kOptVersion},
                                  {"timeline", no_argument, nullptr, kOptTimeline},
                                  {"from", required_argument, nullptr, kOptFrom},
                                  {"to", required_argument, nullptr, kOptTo},
                                  {"sn", required_argument, nullptr, kOptSn},
                                  {"log", required_argument, nullptr, kOptLog},
                                  {nullptr, 0, nullptr, 0}};
    const char* szOutput = nullptr;
    bool bHtml = false;
    // The timeline and its filters, which the overview's timeline shares.
    struct TimelineOptions
    {
        bool bWrite = false;
        kv::timeline::Filter filter;
    } timeline;
    std::string sBadValue;
    opterr = 0; // the one line on an error is ours
    for (;;) {
        const int c = getopt_long(argc, argv, ":o:h", longOptions, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'o':
            szOutput = optarg;
            break;
        case kOptHtml:
            bHtml = true;
            break;
        case kOptTimeline:
            timeline.bWrite = true;
            break;
        case kOptFrom:
            if (!kv::timeline::AddFrom(timeline.filter, optarg, &sBadValue))
                return Usage(sBadValue);
            break;
        case kOptTo:
            if (!kv::timeline::AddTo(timeline.filter, optarg, &sBadValue))
                return Usage(sBadValue);
            break;
        case kOptSn:
            if (!kv::timeline::AddSn(timeline.filter, optarg, &sBadValue))
                return Usage(sBadValue);
            break;
        case kOptLog:
            if (!kv::timeline::AddLog(timeline.filter, optarg, &sBadValue))
                return Usage(sBadValue);
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        case kOptVersion:
            std::printf("analyzekelvora %s\n", KV_VERSION);
            return 0;
        case ':':
            return Usage(std::string("option '") + argv[optind - 1] + "' needs an argument");
        default:
            // A short option inside a group names itself only by optopt.
            if (optopt != 0)
                return Usage(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
            return Usage(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (argc - optind > 1)
        return Usage(std::string("more than one export directory: '") + argv[optind + 1] + "'");
    const char* szExport = optind < argc ? argv[optind] : nullptr;
    if (szExport != nullptr && !IsDirectory(szExport))
        return Usage(std::string("no such directory: '") + szExport + "'");
    if (szOutput != nullptr && !IsDirectory(szOutput))
        return Usage(std::string("no such directory: '") + szOutput + "'");

    // The export is read where it is and Base_<SN> is made inside the
    // output directory; the console names the files relative to those two
    // directories, as a run in the export directory always has.
    const DirectorySource source(szExport != nullptr ? szExport : "");
    DirectorySink sink(szOutput != nullptr ? szOutput : szExport != nullptr ? szExport : "");
    const std::unique_ptr<OutFile> pConsole = OutFile::Stdout();
    const std::unique_ptr<OutFile> pErrors = OutFile::Stderr();
    RunState run(source, sink, *pConsole);
    kv::Analyze(run);
    if (timeline.bWrite) {
        const kv::timeline::Counts counts = kv::timeline::WriteTimeline(run, timeline.filter);
        pConsole->Str(kv::timeline::CountsLine(counts));
        pConsole->Put('\n');
    }
    if (bHtml)
        (void)WriteOverview(run, timeline.filter); // a failure is the sink's, reported below
    return kv::ReportOutputFailures(sink, *pConsole, *pErrors);
}
