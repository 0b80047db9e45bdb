// Component tree of the installation: which node communicates through which
// router or converter. The driver writes the root line of the base and then
// calls DefineComp for every top-level node; DefineComp writes that node's
// entry and, depth first, the entries of the nodes below it.
#ifndef KV_TREE_H
#define KV_TREE_H

#include "outfile.h"
#include "ttypes.h"

// Room of the placed list: one entry more than the node table holds.
constexpr int MAX_NUM_ALLSN = 341;
// Calls of DefineComp that may be in progress at once.
constexpr int MAX_DEFINECOMP_DEPTH = 1024;
// Calls of DefineComp in one run that do real work; every later call only
// traces itself. Keeps meshes of routers that list each other's routers
// several times from re-walking the same subtrees an exponential number of
// times.
constexpr DWORD MAX_DEFINECOMP_CALLS = 100000;

// SNs written to the tree so far, in writing order, and their count.
extern DWORD mg_dwAllSN[MAX_NUM_ALLSN];
extern DWORD mg_dwAllComp;
// Indentation (number of leading ";") of the next entry.
extern int mg_TabLevel;

// Empties the placed list and the recursion bookkeeping; the node types met
// (mg_bExistingTypes) belong to the run state and are reset with it.
void ResetTreeState();

// Writes the entry of node-table row Pos and the entries below it.
// NumOfAllComp is the number of node-table rows in use.
void DefineComp(OutFile* pTFile, int Pos, int NumOfAllComp);

// Searches; each gives the index found or -1.
// Position of dwSN in the placed list.
int SearchSNinAllSN(DWORD dwSN);
// Node-table row (of the rows in use) whose SN is dwSN.
int SearchSNinCompLevel1(DWORD dwSN);
// First node-table row (of the rows in use) whose radio host is dwRadioHost.
int SearchSNinCompLevel2(DWORD dwRadioHost);
// Router configuration row that lists dwSN below its router.
int SearchSNinRouterCFGLevel(DWORD dwSN);
// Hop-count row whose routing entries list dwSN (any hop count).
int SearchSNinRouterHCLevel(DWORD dwSN);
// Hop-count row of the router dwSN.
int SearchRouterinRouterHCLevel(DWORD dwSN);

#endif
