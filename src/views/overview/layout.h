// Where the drawing of the radio topology puts the base and every node.
//
// Each node sits above the nodes that talk through it. To stay readable with
// 340 nodes the layout is compact: the children of a node that have no
// children themselves are packed into a grid about twice as wide as high
// (LeafColumns), and a node's children (that grid first, then the subtrees)
// are set side by side, wrapping to a further band below when a band would
// grow wider than kMaxBandWidth. Nodes of the node table that are not in the
// tree are set in a grid of their own below the tree.
#ifndef KV_OVERVIEW_LAYOUT_H
#define KV_OVERVIEW_LAYOUT_H

#include "overview.h"

#include <vector>

namespace kv::overview {

// Size of a node's box and of the cell each node takes in a grid or band.
constexpr int kNodeWidth = 58;
constexpr int kNodeHeight = 18;
constexpr int kCellWidth = 66;
constexpr int kCellHeight = 46;
constexpr int kMinLeafColumns = 4;
constexpr int kMaxBandWidth = 1800;
// Free margin around the drawing.
constexpr int kMargin = 20;

struct Point
{
    int x = 0; // centre of the box
    int y = 0;
};

// One line of the drawing: from the parent's box (-1: the base) down to a
// node's box.
struct Link
{
    int nParent = -1;
    int nChild = 0;
};

struct TopologyLayout
{
    int nWidth = 0;
    int nHeight = 0;
    Point base;
    // Parallel to model.nodes.
    std::vector<Point> nodes;
    std::vector<Link> links;
    // Top of the grid of nodes not in the tree; 0 when there are none.
    int nDetachedTop = 0;
};

// Columns of the grid of n childless children of one node.
int LeafColumns(int n);

// Places the base and the nodes of model.nodes. A node is drawn under the
// first node of the tree with its parent SN; a parent SN that no node of the
// tree has, or a chain of parents that never reaches the base, puts it
// under the base, so every node of the tree is drawn exactly once.
TopologyLayout LayoutTopology(const OverviewModel& model);

} // namespace kv::overview

#endif
