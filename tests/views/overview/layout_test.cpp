#include "layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace kv::overview {
namespace {

struct TreeNode
{
    std::uint32_t dwSN;
    std::uint8_t byType;
    std::uint32_t dwParent;
    bool bInTree = true;
};

OverviewModel Model(const std::vector<TreeNode>& nodes)
{
    OverviewModel m;
    for (const TreeNode& s : nodes) {
        OverviewNode n;
        n.dwSN = s.dwSN;
        n.byType = s.byType;
        n.dwParentSN = s.dwParent;
        n.bInTree = s.bInTree;
        m.nodes.push_back(n);
    }
    return m;
}

// A tree kept as data: one node a line, "SN type parent-SN" (parent 0: the
// base; a fourth field "detached" for a node outside the tree). The demo's
// and the max preset's trees, as the analyser hands them to the overview.
std::vector<TreeNode> ReadTree(const std::string& sName)
{
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tests/views/overview/" + sName);
    EXPECT_TRUE(in) << sName;
    std::vector<TreeNode> nodes;
    std::string sLine;
    while (std::getline(in, sLine)) {
        std::istringstream ls(sLine);
        unsigned long sn = 0, type = 0, parent = 0;
        std::string sMark;
        if (!(ls >> sn >> type >> parent))
            continue;
        ls >> sMark;
        nodes.push_back({static_cast<std::uint32_t>(sn), static_cast<std::uint8_t>(type),
                         parent == 0 ? kParentBase : static_cast<std::uint32_t>(parent),
                         sMark != "detached"});
    }
    return nodes;
}

struct Rect
{
    int l, t, r, b;
};

Rect BoxOf(Point p, int w)
{
    return Rect{p.x - w / 2, p.y - kNodeHeight / 2, p.x + w - w / 2, p.y + kNodeHeight / 2};
}

bool RectsOverlap(const Rect& a, const Rect& b)
{
    return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
}

// Whether a segment runs through the inside of a rectangle (its edges do not
// count: a line ends on the edge of the box it leads to).
bool SegmentEnters(const Segment& s, const Rect& r)
{
    double t0 = 0.0, t1 = 1.0;
    const double a[2] = {static_cast<double>(s.x1), static_cast<double>(s.y1)};
    const double d[2] = {static_cast<double>(s.x2 - s.x1), static_cast<double>(s.y2 - s.y1)};
    const double lo[2] = {static_cast<double>(r.l), static_cast<double>(r.t)};
    const double hi[2] = {static_cast<double>(r.r), static_cast<double>(r.b)};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0.0) {
            if (!(lo[k] < a[k] && a[k] < hi[k]))
                return false;
            continue;
        }
        double ta = (lo[k] - a[k]) / d[k], tb = (hi[k] - a[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    return t1 - t0 > 1e-9;
}

long long Cross(long long ax, long long ay, long long bx, long long by, long long cx, long long cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool OnSegment(const Segment& s, long long x, long long y)
{
    return std::min(s.x1, s.x2) <= x && x <= std::max(s.x1, s.x2) && std::min(s.y1, s.y2) <= y &&
           y <= std::max(s.y1, s.y2) && Cross(s.x1, s.y1, s.x2, s.y2, x, y) == 0;
}

// Two lines meet anywhere but at an end they share.
bool SegmentsMeet(const Segment& a, const Segment& b)
{
    const long long d1 = Cross(b.x1, b.y1, b.x2, b.y2, a.x1, a.y1);
    const long long d2 = Cross(b.x1, b.y1, b.x2, b.y2, a.x2, a.y2);
    const long long d3 = Cross(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1);
    const long long d4 = Cross(a.x1, a.y1, a.x2, a.y2, b.x2, b.y2);
    const auto Same = [](int x1, int y1, int x2, int y2) { return x1 == x2 && y1 == y2; };
    const bool bShared = Same(a.x1, a.y1, b.x1, b.y1) || Same(a.x1, a.y1, b.x2, b.y2) ||
                         Same(a.x2, a.y2, b.x1, b.y1) || Same(a.x2, a.y2, b.x2, b.y2);
    if (d1 == 0 && d2 == 0) // on one straight line: meet where they overlap
        return (OnSegment(b, a.x1, a.y1) && OnSegment(b, a.x2, a.y2)) ||
               (OnSegment(a, b.x1, b.y1) && OnSegment(a, b.x2, b.y2)) ||
               (!bShared && (OnSegment(b, a.x1, a.y1) || OnSegment(b, a.x2, a.y2)));
    if (bShared)
        return false;
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && OnSegment(b, a.x1, a.y1)) || (d2 == 0 && OnSegment(b, a.x2, a.y2)) ||
           (d3 == 0 && OnSegment(a, b.x1, b.y1)) || (d4 == 0 && OnSegment(a, b.x2, b.y2));
}

// What every layout must give: every visible box inside the drawing and
// over no other box or block; every block holding just its members; no line
// crossing another or running through a box or block; every parent on the
// row above its children and centred over them; every chain of links
// ending at the base.
void CheckTidy(const OverviewModel& m, const TopologyLayout& lay, const std::string& sWhat)
{
    SCOPED_TRACE(sWhat);
    const std::size_t n = m.nodes.size();
    ASSERT_EQ(lay.nodes.size(), n);
    ASSERT_EQ(lay.hidden.size(), n);
    std::vector<Rect> boxes{BoxOf(lay.base, kBaseWidth)};
    std::vector<int> owner{-1};
    for (std::size_t i = 0; i < n; ++i) {
        if (lay.hidden[i] != 0)
            continue;
        const Rect r = BoxOf(lay.nodes[i], kNodeWidth);
        ASSERT_GE(r.l, 0) << i;
        ASSERT_GE(r.t, 0) << i;
        ASSERT_LE(r.r, lay.nWidth) << i;
        ASSERT_LE(r.b, lay.nHeight) << i;
        boxes.push_back(r);
        owner.push_back(static_cast<int>(i));
    }
    for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
            ASSERT_FALSE(RectsOverlap(boxes[a], boxes[b])) << owner[a] << " " << owner[b];

    std::vector<Rect> frames;
    for (const Block& blk : lay.blocks) {
        const Rect f{blk.nLeft, blk.nTop, blk.nLeft + blk.nWidth, blk.nTop + blk.nHeight};
        for (const Rect& g : frames)
            ASSERT_FALSE(RectsOverlap(f, g)) << "two blocks overlap";
        frames.push_back(f);
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            const bool bMember = owner[k] >= 0 && std::find(blk.members.begin(), blk.members.end(),
                                                            owner[k]) != blk.members.end();
            const Rect& r = boxes[k];
            const bool bInside = f.l <= r.l && r.r <= f.r && f.t <= r.t && r.b <= f.b;
            ASSERT_EQ(bMember, bInside) << "box " << owner[k] << " and block of " << blk.nParent;
            if (!bMember) {
                ASSERT_FALSE(RectsOverlap(f, r)) << "box " << owner[k];
            }
        }
        for (int v : blk.members)
            ASSERT_EQ(lay.parent[static_cast<std::size_t>(v)], blk.nParent);
    }

    for (std::size_t a = 0; a < lay.lines.size(); ++a) {
        const Segment& s = lay.lines[a];
        ASSERT_LT(s.y1, s.y2) << "every line runs down";
        for (const Rect& r : boxes)
            ASSERT_FALSE(SegmentEnters(s, r)) << "line " << a << " runs through a box";
        for (const Rect& f : frames)
            ASSERT_FALSE(SegmentEnters(s, f)) << "line " << a << " runs through a block";
        for (std::size_t b = a + 1; b < lay.lines.size(); ++b)
            ASSERT_FALSE(SegmentsMeet(s, lay.lines[b])) << "lines " << a << " and " << b;
    }

    // Parents: centred over their visible children, one row above them.
    std::vector<std::vector<int>> kids(n + 1);
    for (const Link& l : lay.links) {
        ASSERT_EQ(lay.parent[static_cast<std::size_t>(l.nChild)], l.nParent);
        kids[l.nParent < 0 ? n : static_cast<std::size_t>(l.nParent)].push_back(l.nChild);
    }
    for (std::size_t v = 0; v <= n; ++v) {
        const bool bBase = v == n;
        if (!bBase && (lay.hidden[v] != 0 || lay.folded[v] != 0))
            continue;
        if (kids[v].empty())
            continue;
        const Point p = bBase ? lay.base : lay.nodes[v];
        int nMin = 1 << 30, nMax = -(1 << 30);
        for (int c : kids[v]) {
            const Point q = lay.nodes[static_cast<std::size_t>(c)];
            ASSERT_EQ(lay.hidden[static_cast<std::size_t>(c)], 0);
            nMin = std::min(nMin, q.x);
            nMax = std::max(nMax, q.x);
            ASSERT_GE(q.y - p.y, kCellHeight) << c;
            ASSERT_EQ((q.y - p.y) % kCellHeight, 0) << c;
        }
        ASSERT_LE(std::abs(2 * p.x - nMin - nMax), 2) << "parent " << v << " off centre";
        // The first row of the children lies right below the parent.
        bool bNext = false;
        for (int c : kids[v])
            bNext = bNext || lay.nodes[static_cast<std::size_t>(c)].y - p.y == kCellHeight;
        ASSERT_TRUE(bNext) << v;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!m.nodes[i].bInTree) {
            ASSERT_EQ(lay.parent[i], -2) << i;
            ASSERT_GT(lay.nodes[i].y, lay.nDetachedTop);
            continue;
        }
        int v = static_cast<int>(i);
        std::size_t nSteps = 0;
        while (v >= 0 && nSteps++ <= n)
            v = lay.parent[static_cast<std::size_t>(v)];
        ASSERT_EQ(v, -1) << "node " << i << " does not reach the base";
    }
}

// Subtree roots of one level share a row: nodes of equal depth outside
// blocks have equal y.
void CheckLevels(const TopologyLayout& lay)
{
    std::vector<char> inBlock(lay.nodes.size(), 0);
    for (const Block& b : lay.blocks)
        for (int v : b.members)
            inBlock[static_cast<std::size_t>(v)] = 1;
    for (std::size_t i = 0; i < lay.nodes.size(); ++i) {
        if (lay.parent[i] == -2 || lay.hidden[i] != 0)
            continue;
        int nDepth = 0;
        for (int v = static_cast<int>(i); v >= 0; v = lay.parent[static_cast<std::size_t>(v)])
            ++nDepth;
        if (inBlock[i] == 0) {
            EXPECT_EQ(lay.nodes[i].y, lay.base.y + nDepth * kCellHeight) << i;
        }
    }
}

TEST(Layout, SmallTreeUnderRoutersAndConverters)
{
    const OverviewModel m = Model({{10, kRouter, kParentBase},
                                   {11, kRadioProbe, 10},
                                   {12, kRadioProbe, 10},
                                   {13, kEthernetProbe, kParentBase},
                                   {20, kConverter, kParentBase},
                                   {21, kRadioProbe, 20},
                                   {30, kRouter, 10},
                                   {31, kRadioProbe, 30},
                                   {40, kRadioProbe, 99, false}});
    const TopologyLayout lay = LayoutTopology(m);
    CheckTidy(m, lay, "small");
    CheckLevels(lay);
    EXPECT_EQ(lay.parent, (std::vector<int>{-1, 0, 0, -1, -1, 4, 0, 6, -2}));
    // The probes of one router share a row right below it, in one block.
    EXPECT_EQ(lay.nodes[1].y, lay.nodes[2].y);
    EXPECT_EQ(lay.nodes[1].y - lay.nodes[0].y, kCellHeight);
    EXPECT_EQ(lay.nodes[7].y - lay.nodes[6].y, kCellHeight);
    EXPECT_GT(lay.nDetachedTop, lay.nodes[7].y);
    // Blocks: the base's ethernet probe, router 10's two probes, converter
    // 20's probe, router 30's probe.
    ASSERT_EQ(lay.blocks.size(), 4u);
}

TEST(Layout, ParentsThatDoNotLeadToTheBase)
{
    const OverviewModel m = Model({{1, kRouter, 2},
                                   {2, kRouter, 3},
                                   {3, kRouter, 1},      // 1 -> 2 -> 3 -> 1
                                   {4, kRouter, 4},      // its own parent
                                   {5, kRadioProbe, 77}, // unknown parent
                                   {6, kRadioProbe, 8},  // parent only outside the tree
                                   {8, kRouter, kParentBase, false}});
    const TopologyLayout lay = LayoutTopology(m);
    CheckTidy(m, lay, "cycles");
    // The cycle is cut once: the chain 1 -> 2 -> 3 stays, 3 goes to the base.
    EXPECT_EQ(lay.parent, (std::vector<int>{1, 2, -1, -1, -1, -1, -2}));
}

TEST(Layout, RepeatedSNsAreDrawnEachAndChildrenGoToTheFirst)
{
    const OverviewModel m = Model({{5, kRouter, kParentBase},
                                   {5, kRadioProbe, kParentBase},
                                   {6, kRadioProbe, 5},
                                   {6, kRadioProbe, 5, false}});
    const TopologyLayout lay = LayoutTopology(m);
    CheckTidy(m, lay, "repeated");
    EXPECT_EQ(lay.parent, (std::vector<int>{-1, -1, 0, -2}));
}

// A random installation: routers and converters under the base or under
// earlier routers, and nodes of every kind under any of them.
std::vector<TreeNode> RandomTree(std::mt19937& rng, int nNodes)
{
    std::vector<TreeNode> nodes;
    std::vector<std::uint32_t> hubs{kParentBase};
    const int nHubShare = std::uniform_int_distribution<int>(3, 40)(rng);
    for (int k = 0; k < nNodes; ++k) {
        const std::uint32_t dwSN = 1000000u + static_cast<std::uint32_t>(k) * 7u;
        const std::uint32_t dwParent =
            hubs[std::uniform_int_distribution<std::size_t>(0, hubs.size() - 1)(rng)];
        const int nRoll = std::uniform_int_distribution<int>(0, 99)(rng);
        std::uint8_t byType = kRadioProbe;
        if (nRoll < nHubShare)
            byType = nRoll % 3 == 0 ? kConverter : kRouter;
        else if (nRoll < nHubShare + 10)
            byType = static_cast<std::uint8_t>(kEthernetProbe + nRoll % 4);
        const bool bDetached = nRoll == 99;
        nodes.push_back({dwSN, byType, dwParent, !bDetached});
        if (!bDetached && (byType == kRouter || byType == kConverter))
            hubs.push_back(dwSN);
    }
    return nodes;
}

// The odd shapes and 30 random trees, each unfolded, folded to the page's
// width and with random subtrees folded.
TEST(Layout, TidyOverManyShapes)
{
    std::vector<std::pair<std::string, std::vector<TreeNode>>> trees;
    std::vector<TreeNode> hundred{{1, kRouter, kParentBase}};
    for (std::uint32_t p = 0; p < 100; ++p)
        hundred.push_back({100 + p, kRadioProbe, 1});
    trees.emplace_back("one router with 100 children", hundred);
    std::vector<TreeNode> chain;
    for (std::uint32_t r = 0; r < 10; ++r) {
        chain.push_back({1 + r, r % 2 ? kConverter : kRouter, r == 0 ? kParentBase : r});
        chain.push_back({100 + r, kRadioProbe, 1 + r});
    }
    trees.emplace_back("chain 10 deep", chain);
    std::vector<TreeNode> longChain;
    for (std::uint32_t r = 0; r < 340; ++r)
        longChain.push_back({1 + r, kRouter, r == 0 ? kParentBase : r});
    trees.emplace_back("chain of 340", longChain);
    std::vector<TreeNode> convUnderRouters;
    for (std::uint32_t r = 0; r < 8; ++r) {
        convUnderRouters.push_back({10 + r, kRouter, kParentBase});
        for (std::uint32_t c = 0; c < 3; ++c) {
            const std::uint32_t dwConv = 100 + r * 10 + c;
            convUnderRouters.push_back({dwConv, kConverter, 10 + r});
            for (std::uint32_t p = 0; p < c * 4; ++p)
                convUnderRouters.push_back({10000 + dwConv * 20 + p, kRadioProbe, dwConv});
        }
    }
    trees.emplace_back("converters under routers", convUnderRouters);
    std::vector<TreeNode> flat;
    for (std::uint32_t p = 0; p < 340; ++p)
        flat.push_back({1 + p, p % 2 ? kRouter : kRadioProbe, kParentBase});
    trees.emplace_back("flat 340", flat);
    trees.emplace_back("demo", ReadTree("demo-tree.txt"));
    trees.emplace_back("max", ReadTree("max-tree.txt"));
    std::mt19937 rng(20110314);
    for (int k = 0; k < 30; ++k) {
        const int nNodes = std::uniform_int_distribution<int>(1, 340)(rng);
        trees.emplace_back("random " + std::to_string(k), RandomTree(rng, nNodes));
    }

    for (const auto& [sName, nodes] : trees) {
        ASSERT_FALSE(nodes.empty()) << sName;
        const OverviewModel m = Model(nodes);
        const TopologyLayout all = LayoutTopology(m);
        CheckTidy(m, all, sName + " unfolded");
        CheckLevels(all);
        const std::vector<char> fit = FoldToWidth(m, kFitWidth);
        const TopologyLayout folded = LayoutTopology(m, fit);
        CheckTidy(m, folded, sName + " folded to fit");
        EXPECT_LE(folded.nWidth, kFitWidth) << sName;
        if (all.nWidth <= kFitWidth) {
            EXPECT_EQ(std::count(fit.begin(), fit.end(), 1), 0) << sName;
        }
        std::vector<char> some(m.nodes.size());
        for (char& c : some)
            c = static_cast<char>(rng() % 3 == 0);
        CheckTidy(m, LayoutTopology(m, some), sName + " randomly folded");
    }
}

TEST(Layout, FoldingHidesTheSubtreeAtTheFoldedNode)
{
    const OverviewModel m = Model({{1, kRouter, kParentBase},
                                   {2, kRouter, 1},
                                   {3, kRadioProbe, 2},
                                   {4, kRadioProbe, 1},
                                   {5, kRadioProbe, kParentBase}});
    const TopologyLayout lay = LayoutTopology(m, {0, 1, 1, 1, 1});
    CheckTidy(m, lay, "folded");
    // Only a node with children folds; 3 sits hidden where 2 is, and 2
    // joins the block of its parent beside 4.
    EXPECT_EQ(lay.folded, (std::vector<char>{0, 1, 0, 0, 0}));
    EXPECT_EQ(lay.hidden, (std::vector<char>{0, 0, 1, 0, 0}));
    EXPECT_EQ(lay.nodes[2].x, lay.nodes[1].x);
    EXPECT_EQ(lay.nodes[1].y, lay.nodes[3].y);
}

TEST(Layout, FoldToWidthShowsTheDeepestLevelsThatFit)
{
    // Twelve routers under the base, each with a router below it that
    // holds twelve probes: too wide with the probes, narrow enough without.
    std::vector<TreeNode> nodes;
    for (std::uint32_t r = 0; r < 12; ++r) {
        nodes.push_back({100 + r, kRouter, kParentBase});
        nodes.push_back({200 + r, kRouter, 100 + r});
        for (std::uint32_t p = 0; p < 12; ++p)
            nodes.push_back({1000 + r * 100 + p, kRadioProbe, 200 + r});
    }
    const OverviewModel m = Model(nodes);
    ASSERT_GT(LayoutTopology(m).nWidth, kFitWidth);
    const std::vector<char> fit = FoldToWidth(m, kFitWidth);
    // The lower routers fold; the first of them opens again, as there is
    // room for one block of twelve (five columns), not for two.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(fit[i], nodes[i].dwSN > 200 && nodes[i].dwSN < 300 ? 1 : 0) << nodes[i].dwSN;
    EXPECT_LE(LayoutTopology(m, fit).nWidth, kFitWidth);
}

TEST(Layout, LeafBlockIsWiderThanHigh)
{
    EXPECT_EQ(LeafColumns(0), 1);
    EXPECT_EQ(LeafColumns(1), 1);
    EXPECT_EQ(LeafColumns(3), 3);
    EXPECT_EQ(LeafColumns(8), kMinLeafColumns);
    EXPECT_EQ(LeafColumns(50), 10);
    EXPECT_EQ(LeafColumns(340), (kMaxBlockWidth - 2 * kBlockPad) / kCellWidth);
}

} // namespace
} // namespace kv::overview
