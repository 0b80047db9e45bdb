/*
 * Walks the node table depth first, writes one indented entry per node and records placed nodes in
 * the run's treeEntries. DefineComp dispatches on the node type; routers and converters open a
 * level with BeginChildren, come back to DefineComp for their children, and close the level with
 * EndChildren. TreeState travels through the calls with the list of placed nodes, checked before
 * an entry is written, and the stack of calls in progress, which stops loops between routers that
 * list each other. The tables are only read here, so they must be filled before the first call.
 */
#include "tree.h"

#include "dastypes.h"
#include "runstate.h"
#include "tables.h"

namespace {

// Firmware major of routers whose children come from the router
// configuration table; every other router has its own routing table.
constexpr DWORD ROUTER_FIRMWARE_CFG = 1;
// Source line number that the parent-first trace has always shown.
constexpr unsigned PARENT_FIRST_TRACE_LINE = 923;

// A variadic Printf does not convert its arguments, so each SN is cast to the type that %lu
// expects.
unsigned long Ul(DWORD v)
{
    return static_cast<unsigned long>(v);
}

// The counter is clamped to the size of the table, so a larger count cannot lead the searches past
// its last row.
int RowsInUse(const AnalyzerTables& tables)
{
    return tables.dwCompCounter < static_cast<DWORD>(MAX_NUM_COMLEVEL)
               ? static_cast<int>(tables.dwCompCounter)
               : MAX_NUM_COMLEVEL;
}

// Knows only what AppendPlaced could store: once the list is full, a node written after that still
// counts as not placed.
bool IsPlaced(const TreeState& tree, DWORD dwSN)
{
    return SearchSNinAllSN(tree, dwSN) >= 0;
}

// With the list full, the node is left out of both dwAllSN and treeEntries, though its line is
// already in the tree file.
void AppendPlaced(TreeState& tree, DWORD dwSN)
{
    if (tree.dwAllComp < static_cast<DWORD>(MAX_NUM_ALLSN)) {
        tree.dwAllSN[tree.dwAllComp++] = dwSN;
        // nListing can exceed the array because BeginChildren counts on when it is full, so the
        // index is clamped. With no listing open, nTop is 0 and the node is recorded with UNDEF_ID
        // as its parent.
        const int nTop =
            tree.nListing < MAX_DEFINECOMP_DEPTH ? tree.nListing : MAX_DEFINECOMP_DEPTH;
        const DWORD dwParent = nTop > 0 ? tree.dwListing[nTop - 1] : UNDEF_ID;
        tree.run.treeEntries.push_back(RunState::TreeEntry{dwSN, dwParent, tree.TabLevel});
    }
}

// The entries written until EndChildren are the children of dwSN, one level
// deeper.
void BeginChildren(TreeState& tree, OutFile* pTFile, DWORD dwSN)
{
    Plus(pTFile);
    ++tree.TabLevel;
    if (tree.nListing < MAX_DEFINECOMP_DEPTH)
        tree.dwListing[tree.nListing] = dwSN;
    // Raised even when the SN did not fit, so that the decrement in EndChildren stays balanced.
    ++tree.nListing;
}

// Has to follow every BeginChildren; otherwise later entries are indented too far and recorded
// under the wrong parent.
void EndChildren(TreeState& tree)
{
    --tree.nListing;
    --tree.TabLevel;
}

// Line end and indentation of a new entry.
void BeginEntry(TreeState& tree, OutFile* pTFile)
{
    // The line end comes before an entry, not after it, which leaves the line open for the mark
    // that BeginChildren adds.
    Enter(pTFile);
    Tab(pTFile, tree.TabLevel);
}

// Writes the entry of a placed node with its label and records its SN.
void Place(TreeState& tree, OutFile* pTFile, const char* szLabel, DWORD dwSN)
{
    BeginEntry(tree, pTFile);
    // The label is used as the format string, so it must contain exactly one %lu.
    pTFile->Printf(szLabel, Ul(dwSN));
    AppendPlaced(tree, dwSN);
}

void TraceStart(OutFile& console, DWORD dwType, DWORD dwSN)
{
    const char* szKind;
    switch (dwType) {
    case 1:
        szKind = "router";
        break;
    case 2:
        szKind = "radio probe";
        break;
    case 3:
        szKind = "ethernet probe";
        break;
    case 4:
        szKind = "converter";
        break;
    case 5:
        szKind = "extender";
        break;
    case 6:
        szKind = "cockpit unit";
        break;
    default:
        szKind = "Undefined type";
        break;
    }
    console.Printf("DefineComp start with %s %lu\n", szKind, Ul(dwSN));
}

void TraceEnd(OutFile& console)
{
    console.Str("DefineComp end\n");
}

// No node placed since an outer call for the same SN means no progress. Example with configured
// routers A and B listing each other: A starts at 0 placed, B at 1, the inner A at 2 and the inner
// B at 2; the next A, again at 2, matches and does not list its children.
bool RepeatsCallInProgress(const TreeState& tree, DWORD dwSN)
{
    for (int i = 0; i < tree.nFrames; ++i) {
        if (tree.Frames[i].dwSN == dwSN && tree.Frames[i].dwAllCompAtStart == tree.dwAllComp)
            return true;
    }
    return false;
}

// A child without a row in the node table is skipped silently.
void CallChild(TreeState& tree, OutFile* pTFile, DWORD dwChildSN, int NumOfAllComp)
{
    int nPos = SearchSNinCompLevel1(tree.tables, dwChildSN);
    if (nPos >= 0)
        DefineComp(tree, pTFile, nPos, NumOfAllComp);
}

// Router with firmware major 1: children from the router configuration.
// bRewalk: the children are listed also when the router was written before
// this call.
void RouterFromConfig(TreeState& tree, OutFile* pTFile, DWORD dwSN, int NumOfAllComp, bool bRewalk)
{
    const RunState& run = tree.run;
    const AnalyzerTables& tables = tree.tables;
    // Without the configuration the warning entry is written on each call, with no check for an
    // earlier one, and each adds another item to the placed list.
    if (!run.pfRouterConfig) {
        BeginEntry(tree, pTFile);
        pTFile->Printf("Radio Router %7lu;WARNING:RouterCFG missing, Components not found!!!\n",
                       Ul(dwSN));
        AppendPlaced(tree, dwSN);
        return;
    }
    // Tells a first visit, which lists the children in any case, from a re-walk, which needs
    // bRewalk.
    bool bPlacedHere = false;
    if (!IsPlaced(tree, dwSN)) {
        Place(tree, pTFile, "Radio Router     %7lu", dwSN);
        bPlacedHere = true;
    }
    if (!bPlacedHere && !bRewalk)
        return;

    // The first row that is either unused or this router's.
    int nRow = -1;
    for (int r = 0; r < MAX_NUM_ROUTER; ++r) {
        if (tables.dwRouterCFGLevel[r][0] == UNDEF_ID || tables.dwRouterCFGLevel[r][0] == dwSN) {
            nRow = r;
            break;
        }
    }
    // Column 1 is the first child. If it is unset, the function returns before a mark is written
    // or a level opened.
    if (nRow < 0 || tables.dwRouterCFGLevel[nRow][1] == UNDEF_ID)
        return;

    BeginChildren(tree, pTFile, dwSN);
    // Column 0 is the router itself and columns 1 to 5 its children; the first unset column ends
    // the list.
    for (int c = 1; c <= 5; ++c) {
        DWORD dwChild = tables.dwRouterCFGLevel[nRow][c];
        if (dwChild == UNDEF_ID)
            break;
        CallChild(tree, pTFile, dwChild, NumOfAllComp);
    }
    EndChildren(tree);
}

// Any other router: children from its own routing table (hop count 1).
void RouterFromRoutingTable(TreeState& tree, OutFile* pTFile, DWORD dwSN, int NumOfAllComp,
                            bool bRepeat)
{
    const AnalyzerTables& tables = tree.tables;
    // Skipping this step on a repeat ends the climb when two routers list each other: A calls its
    // parent B, B calls A with still nothing placed, and this second A is a repeat, so it writes
    // itself and then lists B below it.
    if (!bRepeat) {
        // A router that another router's table lists belongs below that one:
        // write the parent first, which places this router among its children.
        int nRouterPos = SearchSNinRouterHCLevel(tree.tables, dwSN);
        if (nRouterPos >= 0) {
            DWORD dwParent = tables.dwRouterHCLevel[nRouterPos][0];
            if (!IsPlaced(tree, dwParent)) {
                tree.run.Console().Printf("SearchSNinCompLevel1 Line %u\n",
                                          PARENT_FIRST_TRACE_LINE);
                CallChild(tree, pTFile, dwParent, NumOfAllComp);
                return;
            }
        }
    }
    // Unlike a configured router, one that is already placed never lists its children again.
    if (IsPlaced(tree, dwSN))
        return;
    Place(tree, pTFile, "Radio Router     %7lu", dwSN);

    int r = SearchRouterinRouterHCLevel(tree.tables, dwSN);
    if (r < 0 || tables.dwRouterHCLevel[r][1] == UNDEF_ID)
        return; // no routing table read for this router: no children

    BeginChildren(tree, pTFile, dwSN);
    // After the router's SN the row holds ten pairs, the hop count in column 2k+1 and the SN in
    // 2k+2, so k = 3 reads columns 7 and 8. A hop count of 0 ends the row; one above 1 is only
    // passed over.
    for (int k = 0; k < 10; ++k) {
        DWORD dwHop = tables.dwRouterHCLevel[r][2 * k + 1];
        DWORD dwChild = tables.dwRouterHCLevel[r][2 * k + 2];
        if (dwHop == 0)
            break;
        if (dwHop == 1 && dwChild != UNDEF_ID)
            CallChild(tree, pTFile, dwChild, NumOfAllComp);
    }
    EndChildren(tree);
}

// Converter: children are the nodes it hosts that no router claims.
void Converter(TreeState& tree, OutFile* pTFile, DWORD dwSN, int NumOfAllComp)
{
    const AnalyzerTables& tables = tree.tables;
    if (IsPlaced(tree, dwSN))
        return;
    Place(tree, pTFile, "Converter          %7lu", dwSN);
    // If no node names this converter as its radio host, no mark is written and no level is
    // opened.
    if (SearchSNinCompLevel2(tree.tables, dwSN) < 0)
        return;

    BeginChildren(tree, pTFile, dwSN);
    // NumOfAllComp can serve as the bound because DefineComp has already refused a value above
    // MAX_NUM_COMLEVEL.
    for (int i = 0; i < NumOfAllComp; ++i) {
        DWORD dwChild = tables.nodes[i].dwSN;
        if (tables.nodes[i].dwRadioHost == dwSN &&
            SearchSNinRouterCFGLevel(tree.tables, dwChild) == -1 &&
            SearchSNinRouterHCLevel(tree.tables, dwChild) == -1)
            DefineComp(tree, pTFile, i, NumOfAllComp);
    }
    EndChildren(tree);
}

} // namespace

// Every call that gets past the checks pushes one frame and pops it at the end; the cases leave by
// break and the helpers return here, so the stack stays balanced.
void DefineComp(TreeState& tree, OutFile* pTFile, int Pos, int NumOfAllComp)
{
    RunState& run = tree.run;
    const AnalyzerTables& tables = tree.tables;
    OutFile& console = run.Console();
    bool bPosOk = Pos >= 0 && Pos < MAX_NUM_COMLEVEL;
    // The type is noted before the other arguments are checked, so it is recorded even when there
    // is no file to write to.
    if (bPosOk) {
        DWORD dwType = tables.nodes[Pos].dwNodeType;
        if (dwType <= 8)
            run.bExistingTypes[dwType] = TRUE;
    }
    if (pTFile == nullptr || !bPosOk || NumOfAllComp > MAX_NUM_COMLEVEL) {
        if (pTFile == nullptr)
            console.Str("ERROR in DefineComp: NULL == pTFile");
        if (!bPosOk)
            console.Str("ERROR in DefineComp: MAX_NUM_COMLEVEL > Pos");
        if (NumOfAllComp > MAX_NUM_COMLEVEL)
            console.Str("ERROR in DefineComp: MAX_NUM_COMLEVEL > NumOfAllComp");
        return;
    }

    const DWORD dwSN = tables.nodes[Pos].dwSN;
    const DWORD dwType = tables.nodes[Pos].dwNodeType;
    TraceStart(console, dwType, dwSN);

    // Too deep, or the run has used up all its calls: trace only.
    if (tree.nFrames >= MAX_DEFINECOMP_DEPTH || tree.dwCalls >= MAX_DEFINECOMP_CALLS) {
        // The start line is already on the console, so the end line follows to complete the pair.
        // The call is not counted.
        TraceEnd(console);
        return;
    }
    // Read before the increment: the 80,000th call sees 79,999 and may still re-walk, the next one
    // may not.
    const bool bRewalkLeft = tree.dwCalls < MAX_DEFINECOMP_REWALK_CALLS;
    ++tree.dwCalls;

    // Must be worked out before the frame is pushed, or the call would match its own frame.
    const bool bRepeat = RepeatsCallInProgress(tree, dwSN);
    tree.Frames[tree.nFrames++] = TreeState::CallFrame{dwSN, tree.dwAllComp};

    switch (dwType) {
    case NODETYPE_RADIO_ROUTER:
        if (tables.nodes[Pos].dwFirmwareMajor == ROUTER_FIRMWARE_CFG)
            RouterFromConfig(tree, pTFile, dwSN, NumOfAllComp, !bRepeat && bRewalkLeft);
        else
            RouterFromRoutingTable(tree, pTFile, dwSN, NumOfAllComp, bRepeat);
        break;
    case NODETYPE_RADIO_PROBE:
        if (dwSN != UNDEF_ID && !IsPlaced(tree, dwSN))
            Place(tree, pTFile, "Radio Probe      %7lu", dwSN);
        break;
    case NODETYPE_ETHERNET_PROBE:
        if (!IsPlaced(tree, dwSN))
            Place(tree, pTFile, "Ethernet Probe  %7lu", dwSN);
        break;
    case NODETYPE_CONVERTER:
        Converter(tree, pTFile, dwSN, NumOfAllComp);
        break;
    case NODETYPE_EXTENDER:
        if (!IsPlaced(tree, dwSN))
            Place(tree, pTFile, "Extender           %7lu", dwSN);
        break;
    case NODETYPE_DRIVERCAB_UNIT:
        if (!IsPlaced(tree, dwSN))
            Place(tree, pTFile, "Drivercabin unit  %7lu", dwSN);
        break;
    default:
        // Written each time it is reached and never counted as placed.
        BeginEntry(tree, pTFile);
        pTFile->Printf("Undefined type[%i] %7lu", static_cast<int>(dwType), Ul(dwSN));
        break;
    }

    --tree.nFrames;
    TraceEnd(console);
}

int SearchSNinAllSN(const TreeState& tree, DWORD dwSN)
{
    int n = tree.dwAllComp < static_cast<DWORD>(MAX_NUM_ALLSN) ? static_cast<int>(tree.dwAllComp)
                                                               : MAX_NUM_ALLSN;
    for (int i = 0; i < n; ++i) {
        if (tree.dwAllSN[i] == dwSN)
            return i;
    }
    return -1;
}

int SearchSNinCompLevel1(const AnalyzerTables& tables, DWORD dwSN)
{
    int n = RowsInUse(tables);
    for (int i = 0; i < n; ++i) {
        if (tables.nodes[i].dwSN == dwSN)
            return i;
    }
    return -1;
}

// Stops at the first row without an SN, even if the counter covers more rows.
int SearchSNinCompLevel2(const AnalyzerTables& tables, DWORD dwRadioHost)
{
    int n = RowsInUse(tables);
    for (int i = 0; i < n; ++i) {
        if (tables.nodes[i].dwSN == UNDEF_ID)
            break;
        if (tables.nodes[i].dwRadioHost == dwRadioHost)
            return i;
    }
    return -1;
}

// Column 0 is left out, so a router is not found merely because it heads a row.
int SearchSNinRouterCFGLevel(const AnalyzerTables& tables, DWORD dwSN)
{
    for (int r = 0; r < MAX_NUM_ROUTER; ++r) {
        for (int c = 1; c <= 5; ++c) {
            if (tables.dwRouterCFGLevel[r][c] == dwSN)
                return r;
        }
    }
    return -1;
}

// Looks at all ten pairs of each row without stopping at a hop count of 0, and gives the first row
// that matches.
int SearchSNinRouterHCLevel(const AnalyzerTables& tables, DWORD dwSN)
{
    for (int r = 0; r < MAX_NUM_ROUTER; ++r) {
        for (int k = 0; k < 10; ++k) {
            if (tables.dwRouterHCLevel[r][2 * k + 2] == dwSN)
                return r;
        }
    }
    return -1;
}

// Compares column 0 only, within the rows counted as read.
int SearchRouterinRouterHCLevel(const AnalyzerTables& tables, DWORD dwSN)
{
    int n = tables.dwRouterHCCounter < static_cast<DWORD>(MAX_NUM_ROUTER)
                ? static_cast<int>(tables.dwRouterHCCounter)
                : MAX_NUM_ROUTER;
    for (int r = 0; r < n; ++r) {
        if (tables.dwRouterHCLevel[r][0] == dwSN)
            return r;
    }
    return -1;
}
