#include "hoptable.h"

#include "devreports.h"
#include "eedefint.h"
#include "idmgr.h"
#include "idsession.h"
#include "outfile.h"
#include "runstate.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Routers up to this firmware major take their children from the router
// configuration table; their routing table is not read.
constexpr DWORD LAST_CFG_FIRMWARE = 1;
constexpr BYTE ROUTING_TABLE_BASE_VERSION = 2;

unsigned long Ul(DWORD v)
{
    return static_cast<unsigned long>(v);
}

// Node-table row of the router, or -1.
int FindNode(const AnalyzerTables& tables, DWORD dwSN)
{
    DWORD n = tables.dwCompCounter < static_cast<DWORD>(MAX_NUM_COMLEVEL)
                  ? tables.dwCompCounter
                  : static_cast<DWORD>(MAX_NUM_COMLEVEL);
    for (DWORD i = 0; i < n; ++i) {
        if (tables.nodes[i].dwSN == dwSN)
            return static_cast<int>(i);
    }
    return -1;
}

// Reads the routing table of one router into hop-count row r, in a storage
// session of its own, so that nothing of the storage stack outlives this
// router.
void ReadIntoRow(const RunState& run, AnalyzerTables& tables, DWORD r, DWORD dwSN,
                 const std::array<BYTE, CONF_BLOCK_SIZE>& byConf)
{
    tables.dwRouterHCLevel[r][0] = dwSN;
    OutFile& console = run.Console();

    // The RAM disk works on the memory it is given; lend it a copy.
    std::array<BYTE, CONF_BLOCK_SIZE> byImage = byConf;
    // The table starts zeroed: a shorter stored block leaves the rest 0.
    std::array<BYTE, eedef::ROUTINGTABLE_STORED_SIZE> byTable{};

    ImageWarning warning;
    warning.dwSN = dwSN;
    warning.wId = EEPROUTINGTABLEID;
    HRESULT hr;
    {
        const IdImageSession session(ROUTER_RAMDISK_NAME, byImage.data(),
                                     static_cast<DWORD>(byImage.size()));
        const PIDFILE pFile = session.File();
        const HRESULT hrCreate = session.OpenResult();
        hr = hrCreate;
        if (FAILED(session.LoadResult())) {
            console.Printf("Error: RAMDISK_LoadDriver(RO_FILE) from %lu \n", Ul(dwSN));
            warning.sReason = "the block cannot be mounted";
        } else if (pFile == nullptr) {
            console.Printf("Error: IDCreate(RO_FILE) from %lu\n", Ul(dwSN));
            warning.sReason = "the block cannot be opened as a store";
        } else {
            hr = IDReadDataBounded(pFile, EEPROUTINGTABLEID, byTable.data(),
                                   static_cast<WORD>(byTable.size()), nullptr);
            if (FAILED(hr)) {
                console.Printf("Error: IDReadData(RO_FILE) from %lu, %s \n", Ul(dwSN),
                               GetIdName(EEPROUTINGTABLEID));
                warning.sReason = IdFailureReason(pFile, hrCreate, hr, EEPROUTINGTABLEID,
                                                  static_cast<WORD>(byTable.size()));
            } else {
                const auto table =
                    DAS_ExpandStored<eedef::TROUTINGTABLE>(EEPROUTINGTABLEID, byTable.data());
                for (std::size_t k = 0; k < std::size(table.atEntries); ++k) {
                    tables.dwRouterHCLevel[r][2 * k + 1] = table.atEntries[k].byHopCount;
                    tables.dwRouterHCLevel[r][2 * k + 2] = table.atEntries[k].dwNodeSeNumb;
                }
            }
        }
    }
    if (FAILED(hr)) {
        warning.hr = hr;
        warning.sIdName = IdName(EEPROUTINGTABLEID); // only a failure needs the name
        run.Warnings().AddImage(std::move(warning));
    }
}

} // namespace

void ReadRouterHopCounts(const RunState& run, AnalyzerTables& tables, const DASNODEGET& Record)
{
    if (Record.Node.byNodeType != NODETYPE_RADIO_ROUTER ||
        run.byBaseVersion != ROUTING_TABLE_BASE_VERSION)
        return;
    int nRow = FindNode(tables, Record.Node.dwNodeSN);
    if (nRow >= 0 && tables.nodes[nRow].dwFirmwareMajor > LAST_CFG_FIRMWARE &&
        tables.dwRouterHCCounter < MAX_NUM_ROUTER)
        ReadIntoRow(run, tables, tables.dwRouterHCCounter, Record.Node.dwNodeSN, Record.byConf);
    // Every router record counts, read or not: its row is its position
    // among the routers of getnodes.bin.
    if (tables.dwRouterHCCounter != UNDEF_ID)
        ++tables.dwRouterHCCounter;
}

void PrintRouterHCLevel(const RunState& run, const AnalyzerTables& tables)
{
    OutFile& con = run.Console();
    con.Str("\nRoutertable with hopcounter:\n");
    for (int r = 0; r < MAX_NUM_ROUTER; ++r) {
        for (int n = 0; n < NUM_HC_COLUMNS; ++n) {
            // "mg_dwRouterHCLevel[r][n] = <value or UNDEF_ID>", put together
            // without printf: every run writes 630 of these lines.
            constexpr std::size_t kLineMax = 64; // 41 at most
            char* const pLine = con.Reserve(kLineMax);
            char* p = pLine;
            const auto put = [&p](std::string_view sv) {
                std::memcpy(p, sv.data(), sv.size());
                p += sv.size();
            };
            put("mg_dwRouterHCLevel[");
            p = std::to_chars(p, pLine + kLineMax, r).ptr;
            put("][");
            p = std::to_chars(p, pLine + kLineMax, n).ptr;
            put("] = ");
            const DWORD dw = tables.dwRouterHCLevel[r][n];
            if (dw == UNDEF_ID)
                put("UNDEF_ID");
            else
                p = std::to_chars(p, pLine + kLineMax, Ul(dw)).ptr;
            *p++ = '\n';
            con.Commit(static_cast<std::size_t>(p - pLine));
        }
        if (r + 1 == MAX_NUM_ROUTER || tables.dwRouterHCLevel[r + 1][0] != UNDEF_ID)
            con.Put('\n');
    }
    con.Put('\n');
}
