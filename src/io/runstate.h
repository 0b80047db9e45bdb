// Module-wide state of one analyser run: the eight shared export files and
// the tables that the driver fills once and the tree and the device reports
// read afterwards. Every table starts zeroed (ResetRunState).
#ifndef KV_RUNSTATE_H
#define KV_RUNSTATE_H

#include "exportfile.h"
#include "ttypes.h"

#include <memory>
#include <string>

constexpr int MAX_NUM_COMLEVEL = 340;  // nodes in the node table
constexpr int MAX_NUM_ROUTER = 30;  // rows of the router tables
constexpr int NUM_HC_COLUMNS = 21;  // router SN + ten (hop count, SN) pairs

// The eight shared export files, open for the whole run; null when absent.
extern std::unique_ptr<ExportFile> mg_pfBaseStatus;
extern std::unique_ptr<ExportFile> mg_pfGetBase;
extern std::unique_ptr<ExportFile> mg_pfNodeStatus;
extern std::unique_ptr<ExportFile> mg_pfRouterConfig;
extern std::unique_ptr<ExportFile> mg_pfPhysSlotInfo;
extern std::unique_ptr<ExportFile> mg_pfSlotMapping;
extern std::unique_ptr<ExportFile> mg_pfLogSlotInfo;
extern std::unique_ptr<ExportFile> mg_pfGetNodes;

extern BYTE mg_byBaseVersion;
// Node table: SN, radio host, node type, firmware major.
extern DWORD mg_dwCompLevel[MAX_NUM_COMLEVEL][4];
// Rows of the node table in use.
extern DWORD mg_dwCompCounter;
// Router configuration: router SN and five configured SNs per row.
extern DWORD mg_dwRouterCFGLevel[MAX_NUM_ROUTER][6];
extern DWORD mg_dwRouterHCLevel[MAX_NUM_ROUTER][NUM_HC_COLUMNS];
extern DWORD mg_dwRouterHCCounter;
// Node types met while writing the tree (entries 0 to 8).
extern BOOLEAN mg_bExistingTypes[9];

// Closes the export files and zeroes every table.
void ResetRunState();

// Directory of the export files, with its trailing '/'; empty for the
// working directory (the default). Not touched by ResetRunState.
extern std::string mg_sExportDir;

// "<name>.bin" in the export directory.
std::string szCreateBINFileName(const char* szFileName);
// "<dir>/<dir>_<name>.csv": the output directory joined with '/', the
// separator of this platform, so every file lands inside the directory.
std::string szCreateCSVFileName(const char* szFileName, const char* szBaseName);
// "<dir>/<dir>_" followed by szTail (node images and other files).
std::string szCreateOutFileName(const char* szBaseName, const char* szTail);

#endif
