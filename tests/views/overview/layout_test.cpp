#include "layout.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv::overview {
namespace {

struct Spec
{
    std::uint32_t dwSN;
    std::uint8_t byType;
    std::uint32_t dwParent;
    bool bInTree = true;
};

OverviewModel Model(const std::vector<Spec>& specs)
{
    OverviewModel m;
    for (const Spec& s : specs) {
        OverviewNode n;
        n.dwSN = s.dwSN;
        n.byType = s.byType;
        n.dwParentSN = s.dwParent;
        n.bInTree = s.bInTree;
        m.nodes.push_back(n);
    }
    return m;
}

bool Overlap(Point a, int aw, Point b, int bw)
{
    return std::abs(a.x - b.x) * 2 < aw + bw && std::abs(a.y - b.y) < kNodeHeight;
}

// What every layout must give: one box per node, inside the drawing, none
// over another or over the base, every link pointing down from a node of
// the tree to its child, and every chain of links ending at the base.
void CheckSound(const OverviewModel& m, const TopologyLayout& lay)
{
    ASSERT_EQ(lay.nodes.size(), m.nodes.size());
    const int nBaseWidth = kNodeWidth + 40;
    for (std::size_t i = 0; i < lay.nodes.size(); ++i) {
        const Point p = lay.nodes[i];
        EXPECT_GE(p.x - kNodeWidth / 2, 0) << i;
        EXPECT_GE(p.y - kNodeHeight / 2, 0) << i;
        EXPECT_LE(p.x + kNodeWidth / 2, lay.nWidth) << i;
        EXPECT_LE(p.y + kNodeHeight / 2, lay.nHeight) << i;
        EXPECT_FALSE(Overlap(p, kNodeWidth, lay.base, nBaseWidth)) << i;
        for (std::size_t j = i + 1; j < lay.nodes.size(); ++j)
            ASSERT_FALSE(Overlap(p, kNodeWidth, lay.nodes[j], kNodeWidth)) << i << " " << j;
    }
    std::vector<int> parent(m.nodes.size(), -2);
    for (const Link& l : lay.links) {
        ASSERT_GE(l.nChild, 0);
        ASSERT_LT(static_cast<std::size_t>(l.nChild), m.nodes.size());
        EXPECT_EQ(parent[static_cast<std::size_t>(l.nChild)], -2) << "two links to one node";
        parent[static_cast<std::size_t>(l.nChild)] = l.nParent;
        const Point from = l.nParent < 0 ? lay.base : lay.nodes[static_cast<std::size_t>(l.nParent)];
        EXPECT_LT(from.y, lay.nodes[static_cast<std::size_t>(l.nChild)].y);
    }
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        if (!m.nodes[i].bInTree) {
            EXPECT_EQ(parent[i], -2) << i;
            EXPECT_GT(lay.nodes[i].y, lay.nDetachedTop);
            continue;
        }
        int v = static_cast<int>(i);
        std::size_t nSteps = 0;
        while (v >= 0 && nSteps++ <= m.nodes.size())
            v = parent[static_cast<std::size_t>(v)];
        EXPECT_EQ(v, -1) << "node " << i << " does not reach the base";
    }
}

std::vector<int> Parents(const OverviewModel& m, const TopologyLayout& lay)
{
    std::vector<int> parent(m.nodes.size(), -2);
    for (const Link& l : lay.links)
        parent[static_cast<std::size_t>(l.nChild)] = l.nParent;
    return parent;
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
    CheckSound(m, lay);
    EXPECT_EQ(Parents(m, lay), (std::vector<int>{-1, 0, 0, -1, -1, 4, 0, 6, -2}));
    // The probes of one router share a row right below it.
    EXPECT_EQ(lay.nodes[1].y, lay.nodes[2].y);
    EXPECT_EQ(lay.nodes[1].y - lay.nodes[0].y, kCellHeight);
    EXPECT_EQ(lay.nodes[7].y - lay.nodes[6].y, kCellHeight);
    EXPECT_GT(lay.nDetachedTop, lay.nodes[7].y);
}

TEST(Layout, ParentsThatDoNotLeadToTheBase)
{
    const OverviewModel m = Model({{1, kRouter, 2},
                                   {2, kRouter, 3},
                                   {3, kRouter, 1},    // 1 -> 2 -> 3 -> 1
                                   {4, kRouter, 4},    // its own parent
                                   {5, kRadioProbe, 77}, // unknown parent
                                   {6, kRadioProbe, 8}, // parent only outside the tree
                                   {8, kRouter, kParentBase, false}});
    const TopologyLayout lay = LayoutTopology(m);
    CheckSound(m, lay);
    const std::vector<int> parent = Parents(m, lay);
    // The cycle is cut once: the chain 1 -> 2 -> 3 stays, 3 goes to the base.
    EXPECT_EQ(parent, (std::vector<int>{1, 2, -1, -1, -1, -1, -2}));
}

TEST(Layout, RepeatedSNsAreDrawnEachAndChildrenGoToTheFirst)
{
    const OverviewModel m = Model({{5, kRouter, kParentBase},
                                   {5, kRadioProbe, kParentBase},
                                   {6, kRadioProbe, 5},
                                   {6, kRadioProbe, 5, false}});
    const TopologyLayout lay = LayoutTopology(m);
    CheckSound(m, lay);
    EXPECT_EQ(Parents(m, lay), (std::vector<int>{-1, -1, 0, -2}));
}

// 340 nodes in the shapes a real installation takes, and the extremes: all
// under one router, a chain of routers, and a fully wide base.
TEST(Layout, ThreeHundredFortyNodesStayCompact)
{
    std::vector<Spec> spread;
    for (std::uint32_t r = 0; r < 30; ++r)
        spread.push_back({1000 + r, kRouter, r < 20 ? kParentBase : 1000 + r - 20});
    for (std::uint32_t p = 0; p < 310; ++p)
        spread.push_back({5000 + p, kRadioProbe, p % 7 == 0 ? kParentBase : 1000 + p % 30});
    std::vector<Spec> oneRouter{{1, kRouter, kParentBase}};
    for (std::uint32_t p = 0; p < 339; ++p)
        oneRouter.push_back({100 + p, kRadioProbe, 1});
    std::vector<Spec> chain;
    for (std::uint32_t r = 0; r < 340; ++r)
        chain.push_back({1 + r, kRouter, r == 0 ? kParentBase : r});
    std::vector<Spec> flat;
    for (std::uint32_t p = 0; p < 340; ++p)
        flat.push_back({1 + p, p % 2 ? kRouter : kRadioProbe, kParentBase});

    for (const auto* specs : {&spread, &oneRouter, &chain, &flat}) {
        const OverviewModel m = Model(*specs);
        const TopologyLayout lay = LayoutTopology(m);
        CheckSound(m, lay);
        EXPECT_LE(lay.nWidth, kMaxBandWidth + 2 * kMargin);
        if (specs != &chain) {
            EXPECT_LE(lay.nHeight, 1600);
        }
    }
}

TEST(Layout, LeafGridIsWiderThanHigh)
{
    EXPECT_EQ(LeafColumns(0), 1);
    EXPECT_EQ(LeafColumns(1), 1);
    EXPECT_EQ(LeafColumns(3), 3);
    EXPECT_EQ(LeafColumns(8), kMinLeafColumns);
    EXPECT_EQ(LeafColumns(50), 10);
    EXPECT_EQ(LeafColumns(340), kMaxBandWidth / kCellWidth);
}

} // namespace
} // namespace kv::overview
