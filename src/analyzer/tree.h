// Component tree of the installation: which node communicates through which
// router or converter. The driver writes the root line of the base and then
// calls DefineComp for every top-level node; DefineComp writes that node's
// entry and, depth first, the entries of the nodes below it.
#ifndef KV_TREE_H
#define KV_TREE_H

#include "outfile.h"
#include "runstate.h"
#include "tables.h"
#include "ttypes.h"

// Room of the placed list: one entry more than the node table holds.
constexpr int MAX_NUM_ALLSN = 341;
// Calls of DefineComp that may be in progress at once.
constexpr int MAX_DEFINECOMP_DEPTH = 1024;
// Calls of DefineComp in one run after which a router taken from the router
// configuration no longer lists its children again when it was already
// written before the call (a re-walk).
//
// Only such re-walks can make the number of calls grow without limit: a call
// that lists children has otherwise just written its node, which happens
// once per node. Re-walks multiply when one configured router is reached
// along several paths (listed twice in a row, or by several rows): 24
// routers each listing the next two need 121,392 calls, and each further
// router multiplies that by about 1.6. An unbounded walk of such a mesh can
// still end within a second, so there the output does differ from it: past
// the bound the remaining re-walks are cut short, their ";+" marks and
// console trace lines are missing, and so is a node that only a re-walk
// would have written (a router whose routing-table parent was not yet
// written when the configuration first listed it). All other calls go on as
// usual, so the rest of the tree is still written. Exports whose router
// configuration lists no router more than once never come near the bound.
constexpr DWORD MAX_DEFINECOMP_REWALK_CALLS = 80000;
// Calls of DefineComp in one run after which every further call only traces
// itself. Once re-walks have stopped, the calls left are bounded by the
// nodes written, each once, and the children they list, unless the list of
// written nodes is full (the warning entries of configured routers without
// a router configuration can fill it) and nodes are written again and again;
// this bound ends such runs.
constexpr DWORD MAX_DEFINECOMP_CALLS = 100000;

// One run's walk of the tree: the run (whose bExistingTypes and treeEntries
// it fills), the analyser's tables it reads, the nodes written so far and the
// bookkeeping of the calls in progress. Starts empty.
struct TreeState
{
    // One call of DefineComp in progress: the node's SN and the number of
    // nodes placed when the call started. A nested call with the same pair
    // would do exactly what the outer one is doing, again and again.
    struct CallFrame
    {
        DWORD dwSN;
        DWORD dwAllCompAtStart;
    };

    TreeState(RunState& r, const AnalyzerTables& t) : run(r), tables(t) {}
    TreeState(const TreeState&) = delete;
    TreeState& operator=(const TreeState&) = delete;

    RunState& run;
    const AnalyzerTables& tables;
    // SNs written to the tree so far, in writing order, and their count.
    DWORD dwAllSN[MAX_NUM_ALLSN] = {};
    DWORD dwAllComp = 0;
    // Indentation (number of leading ";") of the next entry.
    int TabLevel = 0;
    // Routers and converters whose children are being listed, innermost
    // last; the written nodes are recorded in run.treeEntries under the
    // innermost one.
    DWORD dwListing[MAX_DEFINECOMP_DEPTH] = {};
    int nListing = 0;
    CallFrame Frames[MAX_DEFINECOMP_DEPTH] = {};
    int nFrames = 0;
    DWORD dwCalls = 0;
};

// Writes the entry of node-table row Pos and the entries below it.
// NumOfAllComp is the number of node-table rows in use.
void DefineComp(TreeState& tree, OutFile* pTFile, int Pos, int NumOfAllComp);

// Searches; each gives the index found or -1.
// Position of dwSN in the placed list.
int SearchSNinAllSN(const TreeState& tree, DWORD dwSN);
// Node-table row (of the rows in use) whose SN is dwSN.
int SearchSNinCompLevel1(const AnalyzerTables& tables, DWORD dwSN);
// First node-table row (of the rows in use) whose radio host is dwRadioHost.
int SearchSNinCompLevel2(const AnalyzerTables& tables, DWORD dwRadioHost);
// Router configuration row that lists dwSN below its router.
int SearchSNinRouterCFGLevel(const AnalyzerTables& tables, DWORD dwSN);
// Hop-count row whose routing entries list dwSN (any hop count).
int SearchSNinRouterHCLevel(const AnalyzerTables& tables, DWORD dwSN);
// Hop-count row of the router dwSN.
int SearchRouterinRouterHCLevel(const AnalyzerTables& tables, DWORD dwSN);

#endif
