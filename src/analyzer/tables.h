// The tables the driver fills once from the export and the component tree
// and the hop-count dump read afterwards: the node table, the router
// configuration and the hop-count table. Every table starts zeroed.
#ifndef KV_TABLES_H
#define KV_TABLES_H

#include "ttypes.h"

constexpr int MAX_NUM_COMLEVEL = 340; // nodes in the node table
constexpr int MAX_NUM_ROUTER = 30;    // rows of the router tables
constexpr int NUM_CFG_COLUMNS = 6;    // router SN + five configured SNs
constexpr int NUM_HC_COLUMNS = 21;    // router SN + ten (hop count, SN) pairs

// One node of nodestatus.bin that carries an SN.
struct NodeRow
{
    DWORD dwSN;
    DWORD dwRadioHost;     // SN of the router or converter it talks through
    DWORD dwNodeType;      // NODETYPE_*
    DWORD dwFirmwareMajor; // high byte of the firmware version
};

struct AnalyzerTables
{
    // Node table, in the order of nodestatus.bin, and the rows in use.
    NodeRow nodes[MAX_NUM_COMLEVEL] = {};
    DWORD dwCompCounter = 0;
    // Router configuration: router SN and five configured SNs per row.
    DWORD dwRouterCFGLevel[MAX_NUM_ROUTER][NUM_CFG_COLUMNS] = {};
    // Hop-count table: router SN and ten (hop count, SN) pairs per row, and
    // the radio routers of getnodes.bin counted so far.
    DWORD dwRouterHCLevel[MAX_NUM_ROUTER][NUM_HC_COLUMNS] = {};
    DWORD dwRouterHCCounter = 0;
};

#endif
