#include "runstate.h"

#include <cstring>

std::unique_ptr<ExportFile> mg_pfBaseStatus;
std::unique_ptr<ExportFile> mg_pfGetBase;
std::unique_ptr<ExportFile> mg_pfNodeStatus;
std::unique_ptr<ExportFile> mg_pfRouterConfig;
std::unique_ptr<ExportFile> mg_pfPhysSlotInfo;
std::unique_ptr<ExportFile> mg_pfSlotMapping;
std::unique_ptr<ExportFile> mg_pfLogSlotInfo;
std::unique_ptr<ExportFile> mg_pfGetNodes;

BYTE mg_byBaseVersion = 0;
DWORD mg_dwCompLevel[MAX_NUM_COMLEVEL][4] = {};
DWORD mg_dwCompCounter = 0;
DWORD mg_dwRouterCFGLevel[MAX_NUM_ROUTER][6] = {};
DWORD mg_dwRouterHCLevel[MAX_NUM_ROUTER][NUM_HC_COLUMNS] = {};
DWORD mg_dwRouterHCCounter = 0;
BOOLEAN mg_bExistingTypes[9] = {};

void ResetRunState()
{
    mg_pfBaseStatus.reset();
    mg_pfGetBase.reset();
    mg_pfNodeStatus.reset();
    mg_pfRouterConfig.reset();
    mg_pfPhysSlotInfo.reset();
    mg_pfSlotMapping.reset();
    mg_pfLogSlotInfo.reset();
    mg_pfGetNodes.reset();
    mg_byBaseVersion = 0;
    std::memset(mg_dwCompLevel, 0, sizeof mg_dwCompLevel);
    mg_dwCompCounter = 0;
    std::memset(mg_dwRouterCFGLevel, 0, sizeof mg_dwRouterCFGLevel);
    std::memset(mg_dwRouterHCLevel, 0, sizeof mg_dwRouterHCLevel);
    mg_dwRouterHCCounter = 0;
    std::memset(mg_bExistingTypes, 0, sizeof mg_bExistingTypes);
}

std::string mg_sExportDir;

std::string szCreateBINFileName(const char* szFileName)
{
    std::string s = mg_sExportDir;
    s += szFileName != nullptr ? szFileName : "";
    s += ".bin";
    return s;
}

std::string szCreateCSVFileName(const char* szFileName, const char* szBaseName)
{
    std::string s = szCreateOutFileName(szBaseName, szFileName);
    s += ".csv";
    return s;
}

std::string szCreateOutFileName(const char* szBaseName, const char* szTail)
{
    std::string base = szBaseName != nullptr ? szBaseName : "";
    std::string s = base;
    s += '/';
    s += base;
    s += '_';
    s += szTail != nullptr ? szTail : "";
    return s;
}
