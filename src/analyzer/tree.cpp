#include "tree.h"

#include "dastypes.h"
#include "runstate.h"

DWORD mg_dwAllSN[MAX_NUM_ALLSN] = {};
DWORD mg_dwAllComp = 0;
DWORD mg_dwAllParent[MAX_NUM_ALLSN] = {};
int mg_nAllLevel[MAX_NUM_ALLSN] = {};
int mg_TabLevel = 0;

namespace {

// Firmware major of routers whose children come from the router
// configuration table; every other router has its own routing table.
constexpr DWORD ROUTER_FIRMWARE_CFG = 1;
// Source line number that the parent-first trace has always shown.
constexpr unsigned PARENT_FIRST_TRACE_LINE = 923;

// One call of DefineComp in progress: the node's SN and the number of nodes
// placed when the call started. A nested call with the same pair would do
// exactly what the outer one is doing, again and again.
struct CallFrame
{
    DWORD dwSN;
    DWORD dwAllCompAtStart;
};
CallFrame g_Frames[MAX_DEFINECOMP_DEPTH];
int g_nFrames = 0;
DWORD g_dwCalls = 0;
// Routers and converters listing their children, innermost last.
DWORD g_dwListing[MAX_DEFINECOMP_DEPTH];
int g_nListing = 0;

unsigned long Ul(DWORD v)
{
    return static_cast<unsigned long>(v);
}

int RowsInUse()
{
    return mg_dwCompCounter < static_cast<DWORD>(MAX_NUM_COMLEVEL)
               ? static_cast<int>(mg_dwCompCounter)
               : MAX_NUM_COMLEVEL;
}

bool IsPlaced(DWORD dwSN)
{
    return SearchSNinAllSN(dwSN) >= 0;
}

void AppendPlaced(DWORD dwSN)
{
    if (mg_dwAllComp < static_cast<DWORD>(MAX_NUM_ALLSN)) {
        const int nTop = g_nListing < MAX_DEFINECOMP_DEPTH ? g_nListing : MAX_DEFINECOMP_DEPTH;
        mg_dwAllParent[mg_dwAllComp] = nTop > 0 ? g_dwListing[nTop - 1] : UNDEF_ID;
        mg_nAllLevel[mg_dwAllComp] = mg_TabLevel;
        mg_dwAllSN[mg_dwAllComp++] = dwSN;
    }
}

// Marks the entries written until EndChildren as children of dwSN, one
// level deeper.
void BeginChildren(OutFile* pTFile, DWORD dwSN)
{
    Plus(pTFile);
    ++mg_TabLevel;
    if (g_nListing < MAX_DEFINECOMP_DEPTH)
        g_dwListing[g_nListing] = dwSN;
    ++g_nListing;
}

void EndChildren()
{
    --g_nListing;
    --mg_TabLevel;
}

// Line end and indentation of a new entry.
void BeginEntry(OutFile* pTFile)
{
    Enter(pTFile);
    Tab(pTFile, mg_TabLevel);
}

// Writes the entry of a placed node with its label and records its SN.
void Place(OutFile* pTFile, const char* szLabel, DWORD dwSN)
{
    BeginEntry(pTFile);
    pTFile->Printf(szLabel, Ul(dwSN));
    AppendPlaced(dwSN);
}

void TraceStart(DWORD dwType, DWORD dwSN)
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
    Console().Printf("DefineComp start with %s %lu\n", szKind, Ul(dwSN));
}

void TraceEnd()
{
    Console().Str("DefineComp end\n");
}

bool RepeatsCallInProgress(DWORD dwSN)
{
    for (int i = 0; i < g_nFrames; ++i) {
        if (g_Frames[i].dwSN == dwSN && g_Frames[i].dwAllCompAtStart == mg_dwAllComp)
            return true;
    }
    return false;
}

void CallChild(OutFile* pTFile, DWORD dwChildSN, int NumOfAllComp)
{
    int nPos = SearchSNinCompLevel1(dwChildSN);
    if (nPos >= 0)
        DefineComp(pTFile, nPos, NumOfAllComp);
}

// Router with firmware major 1: children from the router configuration.
// bRewalk: the children are listed also when the router was written before
// this call.
void RouterFromConfig(OutFile* pTFile, DWORD dwSN, int NumOfAllComp, bool bRewalk)
{
    if (!mg_pfRouterConfig) {
        BeginEntry(pTFile);
        pTFile->Printf("Radio Router %7lu;WARNING:RouterCFG missing, Components not found!!!\n",
                       Ul(dwSN));
        AppendPlaced(dwSN);
        return;
    }
    bool bPlacedHere = false;
    if (!IsPlaced(dwSN)) {
        Place(pTFile, "Radio Router     %7lu", dwSN);
        bPlacedHere = true;
    }
    if (!bPlacedHere && !bRewalk)
        return;

    // The first row that is either unused or this router's.
    int nRow = -1;
    for (int r = 0; r < MAX_NUM_ROUTER; ++r) {
        if (mg_dwRouterCFGLevel[r][0] == UNDEF_ID || mg_dwRouterCFGLevel[r][0] == dwSN) {
            nRow = r;
            break;
        }
    }
    if (nRow < 0 || mg_dwRouterCFGLevel[nRow][1] == UNDEF_ID)
        return;

    BeginChildren(pTFile, dwSN);
    for (int c = 1; c <= 5; ++c) {
        DWORD dwChild = mg_dwRouterCFGLevel[nRow][c];
        if (dwChild == UNDEF_ID)
            break;
        CallChild(pTFile, dwChild, NumOfAllComp);
    }
    EndChildren();
}

// Any other router: children from its own routing table (hop count 1).
void RouterFromRoutingTable(OutFile* pTFile, DWORD dwSN, int NumOfAllComp, bool bRepeat)
{
    if (!bRepeat) {
        // A router that another router's table lists belongs below that one:
        // write the parent first, which places this router among its children.
        int nRouterPos = SearchSNinRouterHCLevel(dwSN);
        if (nRouterPos >= 0) {
            DWORD dwParent = mg_dwRouterHCLevel[nRouterPos][0];
            if (!IsPlaced(dwParent)) {
                Console().Printf("SearchSNinCompLevel1 Line %u\n", PARENT_FIRST_TRACE_LINE);
                CallChild(pTFile, dwParent, NumOfAllComp);
                return;
            }
        }
    }
    if (IsPlaced(dwSN))
        return;
    Place(pTFile, "Radio Router     %7lu", dwSN);

    int r = SearchRouterinRouterHCLevel(dwSN);
    if (r < 0 || mg_dwRouterHCLevel[r][1] == UNDEF_ID)
        return; // no routing table read for this router: no children

    BeginChildren(pTFile, dwSN);
    for (int k = 0; k < 10; ++k) {
        DWORD dwHop = mg_dwRouterHCLevel[r][2 * k + 1];
        DWORD dwChild = mg_dwRouterHCLevel[r][2 * k + 2];
        if (dwHop == 0)
            break;
        if (dwHop == 1 && dwChild != UNDEF_ID)
            CallChild(pTFile, dwChild, NumOfAllComp);
    }
    EndChildren();
}

// Converter: children are the nodes it hosts that no router claims.
void Converter(OutFile* pTFile, DWORD dwSN, int NumOfAllComp)
{
    if (IsPlaced(dwSN))
        return;
    Place(pTFile, "Converter          %7lu", dwSN);
    if (SearchSNinCompLevel2(dwSN) < 0)
        return;

    BeginChildren(pTFile, dwSN);
    for (int i = 0; i < NumOfAllComp; ++i) {
        DWORD dwChild = mg_dwCompLevel[i][0];
        if (mg_dwCompLevel[i][1] == dwSN && SearchSNinRouterCFGLevel(dwChild) == -1 &&
            SearchSNinRouterHCLevel(dwChild) == -1)
            DefineComp(pTFile, i, NumOfAllComp);
    }
    EndChildren();
}

} // namespace

void ResetTreeState()
{
    for (DWORD& dw : mg_dwAllSN)
        dw = 0;
    for (DWORD& dw : mg_dwAllParent)
        dw = 0;
    for (int& n : mg_nAllLevel)
        n = 0;
    g_nListing = 0;
    mg_dwAllComp = 0;
    mg_TabLevel = 0;
    g_nFrames = 0;
    g_dwCalls = 0;
}

void DefineComp(OutFile* pTFile, int Pos, int NumOfAllComp)
{
    bool bPosOk = Pos >= 0 && Pos < MAX_NUM_COMLEVEL;
    if (bPosOk) {
        DWORD dwType = mg_dwCompLevel[Pos][2];
        if (dwType <= 8)
            mg_bExistingTypes[dwType] = TRUE;
    }
    if (pTFile == nullptr || !bPosOk || NumOfAllComp > MAX_NUM_COMLEVEL) {
        if (pTFile == nullptr)
            Console().Str("ERROR in DefineComp: NULL == pTFile");
        if (!bPosOk)
            Console().Str("ERROR in DefineComp: MAX_NUM_COMLEVEL > Pos");
        if (NumOfAllComp > MAX_NUM_COMLEVEL)
            Console().Str("ERROR in DefineComp: MAX_NUM_COMLEVEL > NumOfAllComp");
        return;
    }

    const DWORD dwSN = mg_dwCompLevel[Pos][0];
    const DWORD dwType = mg_dwCompLevel[Pos][2];
    TraceStart(dwType, dwSN);

    // Too deep, or the run has used up all its calls: trace only.
    if (g_nFrames >= MAX_DEFINECOMP_DEPTH || g_dwCalls >= MAX_DEFINECOMP_CALLS) {
        TraceEnd();
        return;
    }
    const bool bRewalkLeft = g_dwCalls < MAX_DEFINECOMP_REWALK_CALLS;
    ++g_dwCalls;

    const bool bRepeat = RepeatsCallInProgress(dwSN);
    g_Frames[g_nFrames++] = CallFrame{dwSN, mg_dwAllComp};

    switch (dwType) {
    case NODETYPE_RADIO_ROUTER:
        if (mg_dwCompLevel[Pos][3] == ROUTER_FIRMWARE_CFG)
            RouterFromConfig(pTFile, dwSN, NumOfAllComp, !bRepeat && bRewalkLeft);
        else
            RouterFromRoutingTable(pTFile, dwSN, NumOfAllComp, bRepeat);
        break;
    case NODETYPE_RADIO_PROBE:
        if (dwSN != UNDEF_ID && !IsPlaced(dwSN))
            Place(pTFile, "Radio Probe      %7lu", dwSN);
        break;
    case NODETYPE_ETHERNET_PROBE:
        if (!IsPlaced(dwSN))
            Place(pTFile, "Ethernet Probe  %7lu", dwSN);
        break;
    case NODETYPE_CONVERTER:
        Converter(pTFile, dwSN, NumOfAllComp);
        break;
    case NODETYPE_EXTENDER:
        if (!IsPlaced(dwSN))
            Place(pTFile, "Extender           %7lu", dwSN);
        break;
    case NODETYPE_DRIVERCAB_UNIT:
        if (!IsPlaced(dwSN))
            Place(pTFile, "Drivercabin unit  %7lu", dwSN);
        break;
    default:
        // Written each time it is reached and never counted as placed.
        BeginEntry(pTFile);
        pTFile->Printf("Undefined type[%i] %7lu", static_cast<int>(dwType), Ul(dwSN));
        break;
    }

    --g_nFrames;
    TraceEnd();
}

int SearchSNinAllSN(DWORD dwSN)
{
    int n = mg_dwAllComp < static_cast<DWORD>(MAX_NUM_ALLSN) ? static_cast<int>(mg_dwAllComp)
                                                             : MAX_NUM_ALLSN;
    for (int i = 0; i < n; ++i) {
        if (mg_dwAllSN[i] == dwSN)
            return i;
    }
    return -1;
}

int SearchSNinCompLevel1(DWORD dwSN)
{
    int n = RowsInUse();
    for (int i = 0; i < n; ++i) {
        if (mg_dwCompLevel[i][0] == dwSN)
            return i;
    }
    return -1;
}

int SearchSNinCompLevel2(DWORD dwRadioHost)
{
    int n = RowsInUse();
    for (int i = 0; i < n; ++i) {
        if (mg_dwCompLevel[i][0] == UNDEF_ID)
            break;
        if (mg_dwCompLevel[i][1] == dwRadioHost)
            return i;
    }
    return -1;
}

int SearchSNinRouterCFGLevel(DWORD dwSN)
{
    for (int r = 0; r < MAX_NUM_ROUTER; ++r) {
        for (int c = 1; c <= 5; ++c) {
            if (mg_dwRouterCFGLevel[r][c] == dwSN)
                return r;
        }
    }
    return -1;
}

int SearchSNinRouterHCLevel(DWORD dwSN)
{
    for (int r = 0; r < MAX_NUM_ROUTER; ++r) {
        for (int k = 0; k < 10; ++k) {
            if (mg_dwRouterHCLevel[r][2 * k + 2] == dwSN)
                return r;
        }
    }
    return -1;
}

int SearchRouterinRouterHCLevel(DWORD dwSN)
{
    int n = mg_dwRouterHCCounter < static_cast<DWORD>(MAX_NUM_ROUTER)
                ? static_cast<int>(mg_dwRouterHCCounter)
                : MAX_NUM_ROUTER;
    for (int r = 0; r < n; ++r) {
        if (mg_dwRouterHCLevel[r][0] == dwSN)
            return r;
    }
    return -1;
}
