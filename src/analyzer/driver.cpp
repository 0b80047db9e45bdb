#include "driver.h"

#include "csvreport.h"
#include "dastypes.h"
#include "devreports.h"
#include "exportfile.h"
#include "exportfiles.h"
#include "hoptable.h"
#include "outfile.h"
#include "recordlines.h"
#include "runinputs.h"
#include "runstate.h"
#include "tree.h"
#include "ustdlib.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

unsigned long Ul(DWORD v)
{
    return static_cast<unsigned long>(v);
}

// Creates the output directory. An existing directory is used as it is; one
// that cannot be created is a failure of the run, and every file in it fails
// to open later (the sink records them all).
void CreateDirectory(const RunState& run, const char* szName)
{
    (void)run.Sink().MakeDirectory(szName);
}

// SN of the first getbase.bin record, if there is a whole one.
bool ReadBaseSN(const RunState& run, DWORD* pdwBaseSN)
{
    BYTE byRecord[DASBASEGET::SIZE];
    if (!run.pfGetBase || !run.pfGetBase->Record(0, DASBASEGET::SIZE, byRecord))
        return false;
    *pdwBaseSN = LeDword(byRecord + kvrec::Offset<&DASBASEGET::dwBaseSN>);
    return true;
}

// "Base_" followed by the base SN in at most seven digits, without leading
// zeros; a longer SN (or none) leaves "Base_".
std::string MakeBaseName(const RunState& run)
{
    std::string sBaseName = "Base_";
    if (!run.bHaveBaseSN)
        return sBaseName;
    const DWORD dwBaseSN = run.dwBaseSN;
    ECHAR eszSN[8] = {};
    FormatDWordDec(dwBaseSN, eszSN, 7, FALSE);
    eszSN[7] = 0;
    char szSN[8] = {};
    unics2str(szSN, eszSN);
    szSN[7] = 0;
    for (int i = 0; i < 7 && szSN[i] != 0; ++i)
        sBaseName += szSN[i];
    return sBaseName;
}

// The base version: high byte of the firmware word of the last whole
// basestatus.bin record.
void ReadBaseVersion(RunState& run)
{
    if (!run.pfBaseStatus)
        return;
    RecordCursor cursor(*run.pfBaseStatus, BASESTATUS::SIZE);
    while (const BYTE* p = cursor.Next()) {
        WORD wFirmware = LeWord(p + kvrec::Offset<&BASESTATUS::DevStatus> +
                                kvrec::Offset<&BASEDEVSTATUS::wFirmwareVersion>);
        run.byBaseVersion = static_cast<BYTE>(wFirmware >> 8);
    }
}

// Node table from nodestatus.bin: every record with an SN, 340 at most.
void ReadNodeStatus(const RunState& run, AnalyzerTables& tables)
{
    if (!run.pfNodeStatus)
        return;
    RecordCursor cursor(*run.pfNodeStatus, DASNODESTATUS::SIZE);
    while (const BYTE* p = cursor.Next()) {
        if (tables.dwCompCounter >= static_cast<DWORD>(MAX_NUM_COMLEVEL))
            break;
        DASNODESTATUS rec = DASNODESTATUS::Decode(p);
        if (rec.Node.dwNodeSN == UNDEF_ID)
            continue;
        NodeRow& row = tables.nodes[tables.dwCompCounter];
        row.dwSN = rec.Node.dwNodeSN;
        row.dwRadioHost = rec.dwRadioHost;
        row.dwNodeType = rec.Node.byNodeType;
        row.dwFirmwareMajor = static_cast<DWORD>(rec.NodeStatus.wFirmwareVersion >> 8);
        ++tables.dwCompCounter;
    }
}

// Router configuration table from routercfg.bin: the first 30 records.
void ReadRouterConfig(const RunState& run, AnalyzerTables& tables)
{
    if (!run.pfRouterConfig)
        return;
    RecordCursor cursor(*run.pfRouterConfig, ROUTERCFG::SIZE);
    int r = 0;
    while (r < MAX_NUM_ROUTER) {
        const BYTE* p = cursor.Next();
        if (p == nullptr)
            break;
        ROUTERCFG rec = ROUTERCFG::Decode(p);
        tables.dwRouterCFGLevel[r][0] = rec.dwRouterSN;
        for (int c = 0; c < 5; ++c)
            tables.dwRouterCFGLevel[r][c + 1] = rec.dwProbeSNs[static_cast<std::size_t>(c)];
        ++r;
    }
}

void WriteImage(const RunState& run, const char* szBaseName, const char* szFormat, DWORD dwSN,
                const BYTE* pData, std::size_t cb)
{
    char szTail[32];
    std::snprintf(szTail, sizeof szTail, szFormat, Ul(dwSN));
    std::string sPath = szCreateOutFileName(szBaseName, szTail);
    std::unique_ptr<OutFile> pFile = run.Sink().Create(sPath);
    if (pFile)
        pFile->Write(pData, cb);
}

// Walks getnodes.bin: the routing table of every router, then the two
// images of every node in use.
void WalkNodes(RunState& run, AnalyzerTables& tables, const char* szBaseName)
{
    for (auto& row : tables.dwRouterHCLevel)
        for (DWORD& cell : row)
            cell = UNDEF_ID;
    if (!run.pfGetNodes)
        return;
    RecordCursor cursor(*run.pfGetNodes, DASNODEGET::SIZE);
    while (const BYTE* p = cursor.Next()) {
        DASNODEGET rec = DASNODEGET::Decode(p);
        ReadRouterHopCounts(run, tables, rec);
        if (rec.Node.dwNodeSN == UNDEF_ID)
            continue;
        run.Console().Printf("+ Creat rw and ro files for SN:%lu TYPE: %hu DIRTY: %hu\n",
                             Ul(rec.Node.dwNodeSN),
                             static_cast<unsigned short>(rec.Node.byNodeType),
                             static_cast<unsigned short>(rec.Node.byCurrentDirtyCounter));
        WriteImage(run, szBaseName, "%08lu_ro.bin", rec.Node.dwNodeSN, rec.byInfo.data(),
                   rec.byInfo.size());
        WriteImage(run, szBaseName, "%08lu_rw.bin", rec.Node.dwNodeSN, rec.byConf.data(),
                   rec.byConf.size());
    }
}

// Root line and the top-level nodes: those whose radio host is the base or
// unset.
void WriteTree(TreeState& tree, OutFile* pTreeFile)
{
    const RunState& run = tree.run;
    run.Console().Str("+ Start write in CSV\n");
    DWORD dwBaseSN = UNDEF_ID;
    if (ReadBaseSN(run, &dwBaseSN)) {
        pTreeFile->Printf("Base %7ld;+", static_cast<long>(static_cast<LONG>(dwBaseSN)));
    } else {
        dwBaseSN = UNDEF_ID;
        pTreeFile->Str("Base, Serial Number not found!");
        Plus(pTreeFile);
    }

    const DWORD dwCompCounter = tree.tables.dwCompCounter;
    int k = 0;
    for (; k < MAX_NUM_COMLEVEL && dwCompCounter > tree.dwAllComp; ++k) {
        tree.TabLevel = 1;
        if (static_cast<DWORD>(k) >= dwCompCounter)
            continue; // rows not in use are never nodes
        DWORD dwHost = tree.tables.nodes[k].dwRadioHost;
        if (dwHost == UNDEF_ID || dwHost == dwBaseSN)
            DefineComp(tree, pTreeFile, k, static_cast<int>(dwCompCounter));
    }
    if (dwCompCounter > tree.dwAllComp)
        run.Console().Printf("Nodes are missing mg_dwAllComp %lu; dwCompCounter %lu\n",
                             Ul(tree.dwAllComp), Ul(dwCompCounter));
}

const char* const kSharedExports[] = {"basestatus",   "getbase",     "nodestatus",  "routercfg",
                                      "physslotinfo", "slotmapping", "logslotinfo", "getnodes"};

const char* const kReportedExports[] = {
    "alarmgroups",   "alarmlogrec",   "alarmrcps",    "alarmroute", "alarmsrcrec",
    "currentalerts", "eventlogrec",   "systemlogrec", "tourlogrec", "zones",
    "slotmapping",   "gsmstatlogrec", "errorlogrec",  "radiologrec"};

// Writes the opened reports, in order, on a thread of their own while the
// driver goes on with the tree and the device reports. The reports write to
// their own files only and read the shared exports without changing them;
// they print nothing to the console. Without a thread (or when the reports
// are to use one thread only, see ReportThreads) they run at once.
class ReportRunner
{
  public:
    explicit ReportRunner(std::vector<std::unique_ptr<OpenCSVReport>> reports)
        : m_reports(std::move(reports))
    {
        if (ReportThreads() <= 1) {
            WriteAll();
            return;
        }
        try {
            m_thread = std::thread([this, inputs = ThisThreadRunInputs()] {
                const RunInputsScope scope(inputs);
                WriteAll();
            });
        } catch (const std::system_error&) {
            WriteAll();
        }
    }
    ~ReportRunner() { Finish(); }
    ReportRunner(const ReportRunner&) = delete;
    ReportRunner& operator=(const ReportRunner&) = delete;

    // Waits until every report is written and closed.
    void Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

  private:
    void WriteAll()
    {
        for (std::unique_ptr<OpenCSVReport>& pReport : m_reports)
            WriteCSVFile(std::move(pReport));
    }

    std::vector<std::unique_ptr<OpenCSVReport>> m_reports;
    std::thread m_thread;
};

void CloseExports(RunState& run)
{
    run.Console().Str("+ Close files\n");
    run.CloseExports();
}

std::string Num(std::uint64_t v)
{
    return std::to_string(v);
}

// The sentence on a file whose size is not a whole number of records.
FileWarning FragmentWarning(const RunState& run, int nFile, std::uint64_t qwSize, std::size_t cb)
{
    const EXPORTFILEINFO& info = g_ExportFiles[static_cast<std::size_t>(nFile)];
    const std::string sFile = std::string(info.szName) + ".bin";
    const std::uint64_t qwWhole = qwSize / cb;
    const std::uint64_t qwRest = qwSize % cb;
    FileWarning w;
    w.nOrder = nFile;
    w.sFile = sFile;
    w.sCause = "fragment";
    if (std::strcmp(info.szName, "getnodes") == 0) {
        // The images of one node: say which, by its SN when the fragment
        // still holds it.
        w.sText = sFile + ": ends inside the images of node " + Num(qwWhole + 1) + " of " +
                  Num(qwWhole + 1);
        BYTE bySN[4];
        if (qwRest >= kvrec::Offset<&DASNODE::dwNodeSN> + 4 && run.pfGetNodes &&
            run.pfGetNodes->ReadAt(qwWhole * cb + kvrec::Offset<&DASNODEGET::Node> +
                                       kvrec::Offset<&DASNODE::dwNodeSN>,
                                   bySN, sizeof bySN))
            w.sText += " (SN " + Num(LeDword(bySN)) + ")";
        w.sText += "; its last " + Num(qwRest) + " bytes were ignored and that node's images " +
                   "were not written";
        w.sLost = "the images of its last node (" + Num(qwRest) + " bytes of " + Num(cb) + ")";
        return w;
    }
    w.sText = sFile + ": " + Num(qwSize) + " bytes is not a whole number of " + Num(cb) +
              "-byte records; the last " + Num(qwRest) + " bytes were ignored";
    if (qwWhole == 0 && info.szEmpty != nullptr)
        w.sText += std::string(": ") + info.szEmpty;
    w.sLost = "the last " + Num(qwRest) + " bytes (a record cut short)";
    return w;
}

// Names every export file that the run looked for and missed, that is cut
// inside a record, or that holds nothing where something is needed; or the
// export as a whole when not one of its files is there.
void NoteDamagedInput(const RunState& run)
{
    const std::vector<RunState::ExportSeen> seen = run.ExportsSeen();
    InputWarnings& warnings = run.Warnings();
    bool bAny = false;
    for (const RunState::ExportSeen& e : seen)
        bAny = bAny || e.bPresent;
    if (!bAny) {
        FileWarning w;
        w.nOrder = -1;
        w.sCause = "no export";
        w.sText = "no export file found in " + run.Source().Where();
        w.sLost = "every export file";
        warnings.AddFile(std::move(w));
        return; // a line per missing file would say nothing more
    }
    // Without a base status the version is a guess: a file that fits the
    // other layout is not named for it (the base status is).
    const bool bVersionKnown = run.pfBaseStatus && run.pfBaseStatus->Count(BASESTATUS::SIZE) > 0;
    for (const RunState::ExportSeen& e : seen) {
        const int nFile = ExportFileIndex(e.sName);
        if (nFile < 0)
            continue;
        const EXPORTFILEINFO& info = g_ExportFiles[static_cast<std::size_t>(nFile)];
        const std::string sFile = e.sName + ".bin";
        if (!e.bPresent) {
            warnings.AddFile(FileWarning{nFile, sFile, "missing",
                                         sFile + ": missing or unreadable: " + info.szWithout,
                                         "missing"});
            continue;
        }
        const std::size_t cb = ExportRecordSize(info, run.byBaseVersion);
        const bool bFitsOther = !bVersionKnown && info.cbRecordV2 != 0 &&
                                (e.qwSize % info.cbRecord == 0 || e.qwSize % info.cbRecordV2 == 0);
        if (e.qwSize % cb != 0 && !bFitsOther)
            warnings.AddFile(FragmentWarning(run, nFile, e.qwSize, cb));
        else if (e.qwSize == 0 && info.szEmpty != nullptr)
            warnings.AddFile(FileWarning{nFile, sFile, "empty",
                                         sFile + ": holds no record: " + info.szEmpty, "empty"});
    }
}

// 1 when an output of the run could not be written.
int ExitStatus(const RunState& run)
{
    return run.Sink().Failures().empty() ? 0 : 1;
}

} // namespace

namespace kv {

int Analyze(const ExportSource& source, OutputSink& sink, OutFile& console)
{
    RunState run(source, sink, console);
    return Analyze(run);
}

int Analyze(RunState& run)
{
    AnalyzerTables tables;
    return Analyze(run, tables);
}

int Analyze(RunState& run, AnalyzerTables& tables)
{
    // The run's zone and thread count, for this thread and every thread the
    // run starts.
    const RunInputsScope inputs(run.Inputs());
    bool bStart = true;
    bool bRoutCfg = true;

    std::unique_ptr<ExportFile>* targets[] = {
        &run.pfBaseStatus,   &run.pfGetBase,     &run.pfNodeStatus,  &run.pfRouterConfig,
        &run.pfPhysSlotInfo, &run.pfSlotMapping, &run.pfLogSlotInfo, &run.pfGetNodes};
    for (int i = 0; i < 8; ++i)
        *targets[i] = run.OpenExport(kSharedExports[i]);

    run.bHaveBaseSN = ReadBaseSN(run, &run.dwBaseSN);
    run.sBaseName = MakeBaseName(run);
    const std::string sBaseName = run.sBaseName;
    const char* szBaseName = sBaseName.c_str();
    CreateDirectory(run, szBaseName);
    if (run.onOutputDirectory)
        run.onOutputDirectory();

    // Every report is opened first, so that its console lines come first;
    // the reports then run beside the tree and the device reports.
    std::vector<std::unique_ptr<OpenCSVReport>> reports;
    for (const char* szName : kReportedExports)
        if (std::unique_ptr<OpenCSVReport> pReport = OpenCSVFile(run, szName, szBaseName))
            reports.push_back(std::move(pReport));
    ReportRunner runner(std::move(reports));

    std::string sTreePath = szCreateCSVFileName("analyzekelvoraTree", szBaseName);
    std::unique_ptr<OutFile> pTreeFile = run.Sink().Create(sTreePath);
    run.Console().Printf("+ Open %s %u \n", sTreePath.c_str(), pTreeFile ? 1u : 0u);
    if (!pTreeFile) {
        runner.Finish();
        NoteDamagedInput(run);
        CloseExports(run);
        return ExitStatus(run);
    }

    if (!run.pfBaseStatus) {
        pTreeFile->Str("basestatus.bin not found!\n");
        bStart = false;
    }
    if (!run.pfGetBase) {
        pTreeFile->Str("getbase.bin not found!\n");
        bStart = false;
    }
    if (!run.pfNodeStatus) {
        pTreeFile->Str("nodestatus.bin not found!\n");
        bStart = false;
    }
    if (!run.pfRouterConfig) {
        if (bStart) {
            pTreeFile->Str(
                "!!!WARNING: routercfg.bin not found!\nMaybe wrong structure tree!!!\n\n");
            bRoutCfg = false;
        } else {
            pTreeFile->Str("routercfg.bin not found!\n");
        }
    }

    if (bStart) {
        OutFile& console = run.Console();
        console.Str("+ Start Analysing\n");
        console.Str("+ Read Basestatus\n");
        ReadBaseVersion(run);
        console.Str("+ Read Nodestatus\n");
        ReadNodeStatus(run, tables);
        console.Str("+ Save router data\n");
        if (bRoutCfg)
            ReadRouterConfig(run, tables);
        WalkNodes(run, tables, szBaseName);
        PrintRouterHCLevel(run, tables);
        // The tree's bookkeeping is large and needed only while it is
        // written; it fills the run's bExistingTypes for the reports below.
        auto pTree = std::make_unique<TreeState>(run, tables);
        WriteTree(*pTree, pTreeFile.get());
    } else {
        // The base report still needs the base version.
        ReadBaseVersion(run);
    }

    pTreeFile.reset();
    CreateBaseFile(run, szBaseName);
    CreateCompFiles(run, szBaseName);

    runner.Finish();
    NoteDamagedInput(run);
    CloseExports(run);
    return ExitStatus(run);
}

bool HoldsExportFile(const ExportSource& source)
{
    for (const EXPORTFILEINFO& info : g_ExportFiles)
        if (source.Open(szCreateBINFileName(info.szName)))
            return true;
    return false;
}

std::size_t ReportInputWarnings(const RunState& run, OutFile& errors)
{
    const std::vector<std::string> lines = run.Warnings().Lines();
    for (const std::string& sLine : lines)
        errors.Str(sLine.c_str());
    errors.Flush();
    return lines.size();
}

void ReportSummary(const RunState& run, const RunSummary& summary, OutFile& errors)
{
    const auto Full = [&summary](const std::string& sPath) {
        return summary.sOutputRoot.empty() ? sPath : summary.sOutputRoot + "/" + sPath;
    };
    std::set<std::string> failed;
    for (const OutputFailure& f : run.Sink().Failures())
        failed.insert(f.sPath);
    std::set<std::string> written;
    for (const std::string& sPath : run.Sink().Opened())
        if (failed.count(sPath) == 0 && failed.count(Full(sPath)) == 0)
            written.insert(sPath);
    std::uint64_t qwBytes = 0;
    for (const std::string& sPath : written) {
        std::error_code ec;
        const std::uintmax_t cb = std::filesystem::file_size(Full(sPath), ec);
        if (!ec)
            qwBytes += cb;
    }
    std::string sText = "Summary: " + Full(run.sBaseName) + ": " + std::to_string(written.size()) +
                        " files, " + std::to_string(qwBytes) + " bytes written\n";
    if (summary.bOverview)
        sText += "Summary: overview " +
                 Full(szCreateOutFileName(run.sBaseName.c_str(), "overview.html")) + "\n";
    char szTime[32];
    std::snprintf(szTime, sizeof szTime, "%.2f s", summary.dSeconds);
    sText += "Summary: " + std::to_string(summary.nWarnings) + " input warnings, " +
             std::to_string(failed.size()) + " outputs failed, " + szTime + "\n";
    errors.Str(sText);
    errors.Flush();
}

int ReportOutputFailures(const OutputSink& sink, OutFile& console, OutFile& errors)
{
    console.Flush();
    // One line per path, with its first reason: a write that failed is
    // usually followed by nothing else, but a close may fail as well. A
    // directory that could not be made stands for every file that was to
    // go into it: their opens fail only for want of it.
    const std::vector<OutputFailure> failures = sink.Failures();
    std::vector<std::string> missingDirs;
    for (const OutputFailure& failure : failures)
        if (failure.step == OutputStep::MakeDirectory)
            missingDirs.push_back(failure.sPath + '/');
    const auto InMissingDir = [&missingDirs](const std::string& sPath) {
        for (const std::string& sDir : missingDirs)
            if (sPath.starts_with(sDir))
                return true;
        return false;
    };
    std::map<std::string, std::string> failed;
    for (const OutputFailure& failure : failures)
        if (failure.step == OutputStep::MakeDirectory || !InMissingDir(failure.sPath))
            failed.emplace(failure.sPath, failure.sReason);
    if (!console.Ok())
        failed.emplace("standard output", console.FailureReason());
    for (const auto& [sPath, sReason] : failed)
        errors.Printf("Error: cannot write %s: %s\n", sPath.c_str(), sReason.c_str());
    errors.Flush();
    return failed.empty() ? 0 : 1;
}

} // namespace kv
