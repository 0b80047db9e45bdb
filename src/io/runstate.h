// The state of one analyser run: where the export comes from and the output
// goes, the console, the eight shared export files, and what the analysis
// found that the device reports and views read afterwards (base version and
// SN, node types met, the nodes written to the tree); the analyser keeps its
// working tables itself. A run is made, used and dropped by one caller; the
// steps that need a part of it are handed the run.
#ifndef KV_RUNSTATE_H
#define KV_RUNSTATE_H

#include "exportfile.h"
#include "exportsource.h"
#include "inputwarnings.h"
#include "outfile.h"
#include "ostime.h"
#include "outputsink.h"
#include "recordlines.h"
#include "runinputs.h"
#include "ttypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RunState
{
  public:
    RunState(const ExportSource& source, OutputSink& sink, OutFile& console)
        : m_source(source), m_sink(sink), m_console(console)
    {
    }
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    const ExportSource& Source() const { return m_source; }
    OutputSink& Sink() const { return m_sink; }
    OutFile& Console() const { return m_console; }

    // Opens "<name>.bin" of the export and shows the open on the console.
    std::unique_ptr<ExportFile> OpenExport(const char* szName) const;
    // Closes the shared export files (the tables stay).
    void CloseExports();

    // What was wrong with the input; readers on any thread add to it.
    InputWarnings& Warnings() const { return m_warnings; }

    // The time zone of the run's dates, as TZ names one (none: the system's
    // zone); TZ when the run is made.
    std::optional<std::string> timeZone = OsTimeZoneSetting();
    // Threads that format a long log (at most four); the processors the
    // process may use.
    unsigned nThreads = DefaultReportThreads();
    // Both, for the threads that work for the run (runinputs.h).
    RunInputs Inputs() const;

    // Every export file the run tried to open, once each, in the order of
    // the first try: whether it was there and its size.
    struct ExportSeen
    {
        std::string sName; // without ".bin"
        bool bPresent = false;
        std::uint64_t qwSize = 0;
    };
    std::vector<ExportSeen> ExportsSeen() const;

    // The eight shared export files, open for the whole run; null when absent.
    std::unique_ptr<ExportFile> pfBaseStatus;
    std::unique_ptr<ExportFile> pfGetBase;
    std::unique_ptr<ExportFile> pfNodeStatus;
    std::unique_ptr<ExportFile> pfRouterConfig;
    std::unique_ptr<ExportFile> pfPhysSlotInfo;
    std::unique_ptr<ExportFile> pfSlotMapping;
    std::unique_ptr<ExportFile> pfLogSlotInfo;
    std::unique_ptr<ExportFile> pfGetNodes;

    BYTE byBaseVersion = 0;
    // Node types met while writing the tree (entries 0 to 8).
    BOOLEAN bExistingTypes[9] = {};
    // One entry per node written to the tree, in writing order (as many as
    // the tree's list of written nodes holds): its SN, the SN of the router
    // or converter whose children were being listed (UNDEF_ID: the base) and
    // the indentation of its entry (1 right below the base).
    struct TreeEntry
    {
        DWORD dwSN;
        DWORD dwParentSN;
        int nLevel;
    };
    std::vector<TreeEntry> treeEntries;
    // The base SN when getbase.bin holds a whole record, and the name of
    // the output directory ("Base_<SN>").
    bool bHaveBaseSN = false;
    DWORD dwBaseSN = 0;
    std::string sBaseName;
    // Called once the analysis has set sBaseName and made (or failed to
    // make) the output directory, before it writes a report: other writers
    // of the run may start then. Empty: nothing is called.
    std::function<void()> onOutputDirectory;

  private:
    void NoteSeen(const char* szName, const ExportFile* pFile) const;

    mutable InputWarnings m_warnings;
    mutable std::mutex m_seenMutex;
    mutable std::vector<ExportSeen> m_seen;
    const ExportSource& m_source;
    OutputSink& m_sink;
    OutFile& m_console;
};

// "<name>.bin" in the working directory.
std::string szCreateBINFileName(const char* szFileName);
// "<dir>/<dir>_<name>.csv": the output directory joined with '/', the
// separator of this platform, so every file lands inside the directory.
std::string szCreateCSVFileName(const char* szFileName, const char* szBaseName);
// "<dir>/<dir>_" followed by szTail (node images and other files).
std::string szCreateOutFileName(const char* szBaseName, const char* szTail);

#endif
