// The files of a service export: every file the analysis reads, in the
// order of its console lines, with the size of one of its records. This is
// the one list of them; the analyser, its checks of damaged input and the
// views take it from here.
#ifndef KV_EXPORTFILES_H
#define KV_EXPORTFILES_H

#include "dasalarmtypes.h"
#include "daslogtypes.h"
#include "dastypes.h"

#include <array>
#include <cstddef>
#include <string_view>

struct EXPORTFILEINFO
{
    const char* szName;   // without ".bin"
    std::size_t cbRecord; // size of one record
    // Size of one record on a base of version 2, where the layout differs;
    // 0 where it does not.
    std::size_t cbRecordV2;
    // What the output lacks when the file is not there (the end of a
    // warning sentence).
    const char* szWithout;
    // What a file without a single whole record means, where that is not
    // normal (logs may well be empty); nullptr elsewhere.
    const char* szEmpty;
};

inline constexpr std::array<EXPORTFILEINFO, 21> g_ExportFiles = {{
    {"basestatus", BASESTATUS::SIZE, 0, "no tree, and no base version or status in the base report",
     "the base version is unknown (taken as 0)"},
    {"getbase", DASBASEGET::SIZE, 0, "no base SN (the output directory is Base_) and no tree",
     "the base SN is unknown (the output directory is Base_)"},
    {"nodestatus", DASNODESTATUS::SIZE, 0, "no tree and no component reports",
     "the tree has no nodes"},
    {"routercfg", ROUTERCFG::SIZE, 0, "version-1 routers are listed without their configured nodes",
     nullptr},
    {"physslotinfo", PHYSICALSLOTINFO::SIZE, 0, "no channels in the probe reports", nullptr},
    {"slotmapping", SLOTMAPPING_SIZE, 0, "no slot mapping report and no channels' names", nullptr},
    {"logslotinfo", LOGICALSLOTINFO::SIZE, LOGICALSLOTINFO2::SIZE, "no channels' names", nullptr},
    {"getnodes", DASNODEGET::SIZE, 0, "no node images and no routing tables", nullptr},
    {"alarmgroups", ALARMGROUPSRECORD::SIZE, 0, "no alarm groups report", nullptr},
    {"alarmlogrec", ALARMLOGENTRY::SIZE, 0, "no alarm log report", nullptr},
    {"alarmrcps", RECIPIENTRECORD::SIZE, 0, "no alarm recipients report", nullptr},
    {"alarmroute", ALARMROUTERECORD::SIZE, 0, "no alarm routes report", nullptr},
    {"alarmsrcrec", ALARMSRCRECORD::SIZE, 0, "no alarm sources report", nullptr},
    {"currentalerts", ALARMCURRENTALERTS::SIZE, 0, "no open alerts report", nullptr},
    {"eventlogrec", DASLOGENTRY::SIZE, 0, "no event log report", nullptr},
    {"systemlogrec", DASLOGENTRY::SIZE, 0, "no system log report", nullptr},
    {"tourlogrec", TOURLOGENTRY::SIZE, 0, "no tour log report", nullptr},
    {"zones", TZONE::SIZE, 0, "no zones report", nullptr},
    {"gsmstatlogrec", DASGSMSTATLOGENTRY::SIZE, 0, "no GSM status log report", nullptr},
    {"errorlogrec", DASERRORLOGENTRY::SIZE, 0, "no error log report", nullptr},
    {"radiologrec", DASRADIOLOGENTRY::SIZE, 0, "no radio log report", nullptr},
}};

// Index of the export file szName in g_ExportFiles; -1 for any other name.
inline int ExportFileIndex(std::string_view svName)
{
    for (std::size_t i = 0; i < g_ExportFiles.size(); ++i)
        if (svName == g_ExportFiles[i].szName)
            return static_cast<int>(i);
    return -1;
}

// Size of one record of an export file on a base of the given version.
inline std::size_t ExportRecordSize(const EXPORTFILEINFO& info, unsigned nBaseVersion)
{
    return nBaseVersion == 2 && info.cbRecordV2 != 0 ? info.cbRecordV2 : info.cbRecord;
}

#endif
