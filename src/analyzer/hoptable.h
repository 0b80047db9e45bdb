// Router hop-count table: on a base of version 2 every radio router keeps a
// routing table in its configuration block; the driver copies each router's
// table into the hop-count table (dwRouterHCLevel) while it walks
// getnodes.bin, and the tree takes the children of such routers from it.
#ifndef KV_HOPTABLE_H
#define KV_HOPTABLE_H

#include "dastypes.h"
#include "runstate.h"
#include "tables.h"

// Name under which a router's configuration block is lent to the ID manager.
constexpr const char* ROUTER_RAMDISK_NAME = "RO_FILE";

// Routing-table step for one getnodes.bin record. Acts only on radio routers
// and only when the base version is 2: gives the router the next row of the
// hop-count table and fills it from the router's stored routing table.
void ReadRouterHopCounts(const RunState& run, AnalyzerTables& tables, const DASNODEGET& Record);

// Writes the whole hop-count table to the console, 630 cell lines.
void PrintRouterHCLevel(const RunState& run, const AnalyzerTables& tables);

#endif
