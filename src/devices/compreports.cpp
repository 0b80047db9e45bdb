// The component-type reports: one report per node type that the tree met,
// one row per node of that type in nodestatus.bin order.
#include "devreports.h"

#include "devinternal.h"
#include "eedefint.h"
#include "runstate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct COMPREPORT
{
    // Also goes to szCreateCSVFileName, which builds the path from it and the base name.
    const char* szName;      // report name inside the file name
    const char* szFirstLine; // first line, with the empty line after it
    // Null in the extender and drivercab entries; CreateCompFiles tests for that, so their rows
    // reach the file without a console line.
    const char* szConsole;   // console line per row, or null
    const char* szCloseName; // name in the console line after closing
    const char* szHeader;    // header line without its line end
};

// The position is the key: node type t uses entry t - 1 when its file is opened, written and
// closed. The columns of each header follow the order of the Put calls in the matching case of
// WriteRow. Nothing checks that they agree, so a column must be added or moved in both places.
const COMPREPORT g_CompReports[6] = {
    {"Radio_Router", "File:Radio_Router\n\n", "ROUTER\n", "pRadRoutFile",
     "Serial Number;Firmware Version;Radio Quality;Actual Comm per day;Expected Comm per day;"
     "Actual Comm over all;Expected Comm over all;Radio Host;Dirty Counter;"},
    {"Radio_Probe", "File:Radio_Probe\n\n", "RP\n", "pRadProbFile",
     "Serial Number;Firmware Version;Battery Capacity;Radio Quality;Channel Flags;"
     "Actual Comm per day;Expected Comm per day;Actual Comm over all;Expected Comm over all;"
     "Radio Host;Channel 1;Last Value;Channel 2;Last Value;Channel 3;Last Value;Channel 4;"
     "Last Value;Time Stamp;Communication cycle;Measurement cycle;Dirty Counter;"},
    {"Ethernet_Probe", "File:Ethernet_probe\n\n", "EP\n", "pEthProbFile",
     "Serial Number;Firmware Version;Battery Capacity;Channel Flags;Actual Comm per day;"
     "Expected Comm per day;Actual Comm over all;Expected Comm over all;Channel 1;Last Value;"
     "Channel 2;Last Value;Channel 3;Last Value;Channel 4;Last Value;Time Stamp;"
     "Communication cycle;Measurement cycle;Dirty Counter;"},
    {"Converter", "File:Converter\n\n", "CONVERTER\n", "pConvFile",
     "Serial Number;Firmware Version;RfChannel;NetID;Actual Comm per day;"
     "Expected Comm per day;Actual Comm over all;Expected Comm over all;Dirty Counter;"},
    {"Extender", "File:Extender\n\n", nullptr, "pExtendFile",
     "Serial Number;Firmware Version;Actual Comm per day;Expected Comm per day;"
     "Actual Comm over all;Expected Comm over all;Dirty Counter;"},
    {"Drivercab_Unit", "File:Drivercab_Unit\n\n", nullptr, "pDrivcabUniFile",
     "Serial Number;Firmware Version;Battery Capacity;Radio Quality;Actual Comm per day;"
     "Expected Comm per day;Actual Comm over all;Expected Comm over all;Dirty Counter;"},
};

// High byte, then low byte, both in hex. The low byte is padded to two places with a space, not a
// zero: 0x0212 gives "V 2.12;" and 0x0105 gives "V 1. 5;".
void PutFirmware(OutFile* pFile, WORD wVersion)
{
    pFile->Printf("V %x.%2x;", static_cast<unsigned>(wVersion >> 8),
                  static_cast<unsigned>(wVersion & 0xFF));
}

void PutPercent(OutFile* pFile, BYTE byValue)
{
    pFile->Printf("%i%s;", static_cast<int>(byValue), "%");
}

// Fills four columns in header order: actual before expected, the day before the overall count.
void PutCounters(OutFile* pFile, const COMMSTAT& c)
{
    pFile->Printf("%lu;%lu;%lu;%lu;", static_cast<unsigned long>(c.dwActualComm24h),
                  static_cast<unsigned long>(c.dwExpectedComm24h),
                  static_cast<unsigned long>(c.dwActualCommAll),
                  static_cast<unsigned long>(c.dwExpectedCommAll));
}

// The four flags share one column, separated by spaces. The cast to LONG makes them signed, so
// 0xFFFFFFFF is written as -1.
void PutChannelFlags(OutFile* pFile, const NODESTATUS& ns)
{
    pFile->Printf("%ld %ld %ld %ld;", static_cast<long>(static_cast<LONG>(ns.dwChannelFlags[0])),
                  static_cast<long>(static_cast<LONG>(ns.dwChannelFlags[1])),
                  static_cast<long>(static_cast<LONG>(ns.dwChannelFlags[2])),
                  static_cast<long>(static_cast<LONG>(ns.dwChannelFlags[3])));
}

// The undefined ID is written as a word, so that a reader of the report cannot take it for a
// serial number.
void PutRadioHost(OutFile* pFile, DWORD dwRadioHost)
{
    if (dwRadioHost == UNDEF_ID)
        pFile->Str("UNDEF;");
    else
        pFile->Printf("%lu;", static_cast<unsigned long>(dwRadioHost));
}

// Ends the line as well, so it has to be the last call for a row. Probe rows do not use it,
// because PrintProbeDetail writes their dirty counter and line end.
void PutDirty(OutFile* pFile, const DASNODE& node)
{
    pFile->Printf("%u;", static_cast<unsigned>(node.byCurrentDirtyCounter));
    Enter(pFile);
}

// RfChannel and NetID of a converter, read from the configuration block of
// every getnodes.bin record of its SN; 0 and 0 when none can be read.
eedef::RFBASESTATUS ReadConverterRf(const RunState& run, DWORD dwSN, KeyIndex& nodeImages)
{
    // The stored bytes; each record of the SN read whole overwrites them.
    std::array<BYTE, sizeof(eedef::RFBASESTATUS)> raw{};
    nodeImages.ForEach(dwSN, [&](std::uint64_t, const BYTE* p) {
        // The read takes a writable block while p points to const bytes, so each record's block is
        // copied out first.
        std::array<BYTE, CONF_BLOCK_SIZE> conf;
        std::memcpy(conf.data(), p + kvrec::Offset<&DASNODEGET::byConf>, conf.size());
        // The result is not needed here: a failure has already left its console line and warning,
        // and the loop goes on to the next record of this SN.
        ReadIdFromConfBlock(run, conf.data(), dwSN, false, EEPRFBASESTATUSID, raw.data(),
                            static_cast<WORD>(raw.size()), GetIdName(EEPRFBASESTATUSID));
        return true;
    });
    return DAS_ExpandStored<eedef::RFBASESTATUS>(EEPRFBASESTATUSID, raw.data());
}

// Writes the two columns common to all reports, then those of the node's type. The tables are used
// only for probes and converters; the other types are written from the status record alone. Each
// report type must finish its line, through PutDirty or PrintProbeDetail.
void WriteRow(OutFile* pFile, const DASNODESTATUS& st, ProbeTables& tables)
{
    const DASNODE& node = st.Node;
    const NODESTATUS& ns = st.NodeStatus;
    pFile->Printf("%lu;", static_cast<unsigned long>(node.dwNodeSN));
    PutFirmware(pFile, ns.wFirmwareVersion);
    switch (node.byNodeType) {
    case NODETYPE_RADIO_ROUTER:
        PutPercent(pFile, ns.byRadioQuality);
        PutCounters(pFile, st.CommStat);
        PutRadioHost(pFile, st.dwRadioHost);
        PutDirty(pFile, node);
        break;
    case NODETYPE_RADIO_PROBE:
        PutPercent(pFile, ns.byBatteryCapacity);
        PutPercent(pFile, ns.byRadioQuality);
        PutChannelFlags(pFile, ns);
        PutCounters(pFile, st.CommStat);
        PutRadioHost(pFile, st.dwRadioHost);
        PrintProbeDetail(pFile, st, tables);
        break;
    case NODETYPE_ETHERNET_PROBE:
        PutPercent(pFile, ns.byBatteryCapacity);
        PutChannelFlags(pFile, ns);
        PutCounters(pFile, st.CommStat);
        PrintProbeDetail(pFile, st, tables);
        break;
    // The braces give rf a scope of its own; without them the jumps to the later case labels would
    // cross its initialisation, which C++ does not allow.
    case NODETYPE_CONVERTER: {
        const eedef::RFBASESTATUS rf =
            ReadConverterRf(tables.Run(), node.dwNodeSN, tables.NodeImages());
        pFile->Printf("%d;%d;", static_cast<int>(rf.byRFChannel), static_cast<int>(rf.byNetId));
        PutCounters(pFile, st.CommStat);
        PutDirty(pFile, node);
        break;
    }
    case NODETYPE_EXTENDER:
        PutCounters(pFile, st.CommStat);
        PutDirty(pFile, node);
        break;
    case NODETYPE_DRIVERCAB_UNIT:
        PutPercent(pFile, ns.byBatteryCapacity);
        PutPercent(pFile, ns.byRadioQuality);
        PutCounters(pFile, st.CommStat);
        PutDirty(pFile, node);
        break;
    // CreateCompFiles has already dropped types outside 1 to 6 before it calls this.
    default:
        break;
    }
}

// SNs of the nodes whose rows read images or slot tables (probes and
// converters with an open report), sorted and without repeats. Empty when
// there are more than an index would hold; every SN is indexed then.
std::vector<DWORD> WantedSNs(const RunState& run,
                             const std::array<std::unique_ptr<OutFile>, 7>& files)
{
    std::vector<DWORD> sns;
    if (!run.pfNodeStatus)
        return sns;
    RecordCursor cursor(*run.pfNodeStatus, DASNODESTATUS::SIZE);
    while (const BYTE* p = cursor.Next()) {
        const DASNODE node = DASNODE::Decode(p + kvrec::Offset<&DASNODESTATUS::Node>);
        if (node.dwNodeSN == UNDEF_ID)
            continue;
        // The type is compared first, so files is indexed only with one of these three types. A
        // type without an open file gets no rows, and its SNs need no index.
        if ((node.byNodeType == NODETYPE_RADIO_PROBE ||
             node.byNodeType == NODETYPE_ETHERNET_PROBE || node.byNodeType == NODETYPE_CONVERTER) &&
            files[node.byNodeType]) {
            sns.push_back(node.dwNodeSN);
            // A full list is compacted, since one SN may occur in many records. If at least half
            // the limit is still used by distinct SNs, the list is given up. With a limit of 1000,
            // 499 distinct SNs go on with 501 free places, while 500 return an empty list. The
            // spare half keeps the sort from running again at every further record.
            if (sns.size() >= KeyIndex::kMaxEntries) {
                std::sort(sns.begin(), sns.end());
                sns.erase(std::unique(sns.begin(), sns.end()), sns.end());
                if (sns.size() >= KeyIndex::kMaxEntries / 2) {
                    sns.clear();
                    return sns;
                }
            }
        }
    }
    // unique removes only neighbouring repeats, so the sort must come first; ProbeTables also
    // requires the list sorted.
    std::sort(sns.begin(), sns.end());
    sns.erase(std::unique(sns.begin(), sns.end()), sns.end());
    return sns;
}

} // namespace

void CreateCompFiles(const RunState& run, const char* szBaseName)
{
    OutFile& console = run.Console();
    console.Str("+ Create comp files\n");
    // Seven places let the node type be the index directly; place 0 stays null.
    std::array<std::unique_ptr<OutFile>, 7> files; // by node type, 1 to 6
    for (int t = 1; t <= 6; ++t) {
        if (!run.bExistingTypes[t])
            continue;
        const COMPREPORT& rep = g_CompReports[t - 1];
        const std::string path = szCreateCSVFileName(rep.szName, szBaseName);
        // Null when the file cannot be created. The type is then passed over when rows are written
        // and files closed, and the other reports go on.
        files[t] = run.Sink().Create(path);
        console.Printf("Open %s %u \n", path.c_str(), files[t] ? 1u : 0u);
        if (files[t]) {
            files[t]->Str(rep.szFirstLine);
            files[t]->Str(rep.szHeader);
            Enter(files[t].get());
        }
    }

    // Without node status records the reports keep just their heading lines and are still closed
    // below.
    if (run.pfNodeStatus) {
        // Must follow the opening loop, because it looks at which files are open. The list is
        // declared before the tables, which keep using it and so must be destroyed first.
        const std::vector<DWORD> wanted = WantedSNs(run, files);
        // An empty list means either that no row needs the tables or that there were too many SNs.
        // Both pass null, which stands for every SN.
        ProbeTables tables(run, wanted.empty() ? nullptr : &wanted);
        RecordCursor cursor(*run.pfNodeStatus, DASNODESTATUS::SIZE);
        while (const BYTE* p = cursor.Next()) {
            const DASNODESTATUS st = DASNODESTATUS::Decode(p);
            const DASNODE& node = st.Node;
            if (node.dwNodeSN == UNDEF_ID)
                continue;
            // Guards the two array accesses below: type 0 or 7 gives an error line and no row.
            if (node.byNodeType < 1 || node.byNodeType > 6) {
                console.Printf("Error: wrong devtype %lu \n",
                               static_cast<unsigned long>(node.dwNodeSN));
                continue;
            }
            OutFile* pFile = files[node.byNodeType].get();
            // The tree did not meet this type, or its file could not be created.
            if (pFile == nullptr)
                continue;
            const COMPREPORT& rep = g_CompReports[node.byNodeType - 1];
            if (rep.szConsole != nullptr)
                console.Str(rep.szConsole);
            WriteRow(pFile, st, tables);
        }
    }

    for (int t = 1; t <= 6; ++t) {
        if (!files[t])
            continue;
        // The result of Close has to be taken before reset destroys the object; the console shows
        // 0 for success and -1 for failure.
        const int iResult = files[t]->Close() ? 0 : -1;
        files[t].reset();
        console.Printf("close %s %i\n", g_CompReports[t - 1].szCloseName, iResult);
    }
}
