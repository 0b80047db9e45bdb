// Where the drawing of the radio topology puts the base and every node.
//
// A tidy tree: every node that shows children is centred over them, the
// children of a node sit on the row right below it, and the subtrees of
// siblings lie side by side in rectangles of their own, so no link crosses
// another and no box covers another. The children of a node that show no
// children themselves (plain nodes, and routers or converters whose subtree
// is folded) are packed into one block, a grid about twice as wide as high,
// that hangs from its parent by a single link; subtrees are set left and
// right of that block. Nodes of the node table that are not in the tree are
// set in a grid of their own below the tree.
//
// The page's script lays the tree out again by the same rules when the user
// folds or unfolds a subtree; keep the two in step (the browser test checks
// that the script puts every node where this code did).
#ifndef KV_OVERVIEW_LAYOUT_H
#define KV_OVERVIEW_LAYOUT_H

#include "overview.h"

#include <vector>

namespace kv::overview {

// Size of a node's box and of the cell each node takes in a block or row.
constexpr int kNodeWidth = 74;
constexpr int kNodeHeight = 20;
constexpr int kCellWidth = 80;
constexpr int kCellHeight = 50;
// Font size of the boxes' labels.
constexpr int kLabelPx = 12;
constexpr int kBaseWidth = kNodeWidth + 40;
constexpr int kMinLeafColumns = 4;
// The widest block of childless children.
constexpr int kMaxBlockWidth = 1440;
// Space between the rectangles of sibling subtrees and blocks.
constexpr int kItemGap = 10;
// Free margin around the drawing.
constexpr int kMargin = 20;
// Space between the frame of a block and its boxes.
constexpr int kBlockPad = 4;
// Widest drawing (margins included) that the page shows unfolded at first:
// at 1400 pixels of window, "fit" then draws the labels at least 10 pixels
// high. A wider tree starts with its deeper subtrees folded.
constexpr int kFitWidth = 1560;

struct Point
{
    int x = 0; // centre of the box
    int y = 0;
};

// The tree relation: the parent of a node (-1: the base).
struct Link
{
    int nParent = -1;
    int nChild = 0;
};

// A line of the drawing, from the bottom of a parent's box to the top of a
// child's box or of a block's frame.
struct Segment
{
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

// A block of childless children of one parent, with its frame.
struct Block
{
    int nParent = -1;
    int nLeft = 0;
    int nTop = 0; // top of the frame
    int nWidth = 0;
    int nHeight = 0;
    std::vector<int> members; // in table order, row by row
};

struct TopologyLayout
{
    int nWidth = 0;
    int nHeight = 0;
    Point base;
    // Parallel to model.nodes. A node inside a folded subtree is hidden and
    // sits where the folded node is.
    std::vector<Point> nodes;
    std::vector<char> hidden;
    // Parallel to model.nodes: the node's parent (-1 the base, -2 not in the
    // tree) and whether its subtree is folded.
    std::vector<int> parent;
    std::vector<char> folded;
    // Every node of the tree, hidden or not, in table order.
    std::vector<Link> links;
    // What is drawn: blocks and the lines to visible nodes outside blocks
    // and to blocks.
    std::vector<Block> blocks;
    std::vector<Segment> lines;
    // Top of the grid of nodes not in the tree; 0 when there are none.
    int nDetachedTop = 0;
};

// Columns of the block of n childless children of one node.
int LeafColumns(int n);

// Places the base and the nodes of model.nodes, with the subtrees of the
// nodes marked in folded (parallel to model.nodes; missing or short: none
// folded) folded. A node is drawn under the first node of the tree with its
// parent SN; a parent SN that no node of the tree has, or a chain of
// parents that never reaches the base, puts it under the base, so every
// node of the tree is drawn exactly once. Only a node with children can be
// folded.
TopologyLayout LayoutTopology(const OverviewModel& model, const std::vector<char>& folded = {});

// The subtrees to fold so that the drawing is at most nMaxWidth wide: none
// when it fits unfolded; otherwise every node with children from the
// deepest level that still fits folded on, except those nodes of that
// level that can be opened, in table order, with the drawing still fitting.
std::vector<char> FoldToWidth(const OverviewModel& model, int nMaxWidth);

} // namespace kv::overview

#endif
