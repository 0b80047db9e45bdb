/*
 * Places the nodes of a model as a tree drawing under a base, with coordinates for boxes, block
 * frames and lines. LayoutTopology builds a Layouter for one call: the constructor settles
 * parents, children and folding, then Run measures subtrees from the bottom up, places them from
 * the top down, moves hidden nodes and adds the nodes outside the tree as a grid below. Placing
 * reads the sizes measured, so that order is fixed. FoldToWidth repeats whole layouts with
 * different folding to find one that fits a width.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kv::overview {

namespace {

struct Size
{
    int w = 0;
    int h = 0;
};

// Lives for one layout. Nodes are indices into model.nodes; parents use two negative values
// besides, kBase and kNotInTree. The model is held by reference and must outlive the object.
class Layouter
{
  public:
    Layouter(const OverviewModel& model, const std::vector<char>& folded)
        : m_model(model), m_n(model.nodes.size())
    {
        // Children are derived from the parents, and folding from the children, so these steps
        // keep their order.
        FindParents();
        m_kids.resize(m_n + 1);
        for (std::size_t i = 0; i < m_n; ++i) {
            if (m_parent[i] != kNotInTree)
                m_kids[Slot(m_parent[i])].push_back(static_cast<int>(i));
        }
        m_folded.assign(m_n, 0);
        // A vector shorter than the model leaves the rest unfolded, and folding a node without
        // children counts for nothing.
        for (std::size_t i = 0; i < m_n && i < folded.size(); ++i)
            m_folded[i] = folded[i] != 0 && !m_kids[i].empty() ? 1 : 0;
        m_size.resize(m_n + 1);
    }

    const std::vector<int>& Parents() const { return m_parent; }
    const std::vector<int>& Kids(int nNode) const { return m_kids[Slot(nNode)]; }

    TopologyLayout Run()
    {
        TopologyLayout out;
        out.nodes.resize(m_n);
        out.hidden.assign(m_n, 0);
        out.parent = m_parent;
        out.folded = m_folded;
        // Place and HideFolded write through this pointer; it points at a local and is of use only
        // while Run is active.
        m_pOut = &out;

        Measure(kBase);
        const Size tree = m_size[Slot(kBase)];
        Place(kBase, kMargin, kMargin);
        HideFolded();

        int nWidth = tree.w;
        int nBottom = kMargin + tree.h;
        std::vector<int> detached;
        for (std::size_t i = 0; i < m_n; ++i)
            if (m_parent[i] == kNotInTree)
                detached.push_back(static_cast<int>(i));
        if (!detached.empty()) {
            const int nCount = static_cast<int>(detached.size());
            // As wide as the tree above when that is wider than the grid's own shape, but no more
            // than kMaxBlockWidth, and no more columns than nodes.
            const int nCols = std::min({nCount, kMaxBlockWidth / kCellWidth,
                                        std::max(LeafColumns(nCount), tree.w / kCellWidth)});
            const int nRows = (nCount + nCols - 1) / nCols;
            out.nDetachedTop = nBottom + kCellHeight / 2;
            const int nGridTop = out.nDetachedTop + kCellHeight / 2;
            for (int k = 0; k < nCount; ++k) {
                out.nodes[static_cast<std::size_t>(detached[static_cast<std::size_t>(k)])] =
                    Point{kMargin + (k % nCols) * kCellWidth + kCellWidth / 2,
                          nGridTop + (k / nCols) * kCellHeight + kBlockPad + kNodeHeight / 2};
            }
            nWidth = std::max(nWidth, nCols * kCellWidth);
            nBottom = nGridTop + nRows * kCellHeight;
        }
        out.nWidth = nWidth + 2 * kMargin;
        out.nHeight = nBottom + kMargin;

        for (std::size_t i = 0; i < m_n; ++i)
            if (m_parent[i] != kNotInTree)
                out.links.push_back(Link{m_parent[i], static_cast<int>(i)});
        return out;
    }

  private:
    static constexpr int kNotInTree = -2;
    static constexpr int kBase = -1;

    // Index into the vectors that have one extra place at the end for the base. kNotInTree must
    // not come here: it would turn into a huge index.
    std::size_t Slot(int nNode) const
    {
        return nNode == kBase ? m_n : static_cast<std::size_t>(nNode);
    }

    // The parent of every node of the tree (kBase for the base), with every
    // cycle of parents cut so that each chain ends at the base.
    void FindParents()
    {
        // Only nodes of the tree are entered, and emplace keeps the first of equal numbers, so a
        // later duplicate gets no children.
        std::unordered_map<std::uint32_t, int> first;
        for (std::size_t i = 0; i < m_n; ++i)
            if (m_model.nodes[i].bInTree)
                first.emplace(m_model.nodes[i].dwSN, static_cast<int>(i));

        m_parent.assign(m_n, kNotInTree);
        for (std::size_t i = 0; i < m_n; ++i) {
            const OverviewNode& node = m_model.nodes[i];
            if (!node.bInTree)
                continue;
            // Stays so when the parent's number is unknown or the node names itself.
            m_parent[i] = kBase;
            if (node.dwParentSN == kParentBase)
                continue;
            auto it = first.find(node.dwParentSN);
            if (it != first.end() && it->second != static_cast<int>(i))
                m_parent[i] = it->second;
        }

        enum : unsigned char
        {
            kUnseen,
            kOnPath,
            kDone
        };
        std::vector<unsigned char> state(m_n, kUnseen);
        std::vector<int> path;
        for (std::size_t i = 0; i < m_n; ++i) {
            if (m_parent[i] == kNotInTree || state[i] != kUnseen)
                continue;
            path.clear();
            int v = static_cast<int>(i);
            // Climbs until the base, a node settled earlier or one of this same walk. With A under
            // B, B under C and C under A the walk is A, B, C and meets A again; C then goes to the
            // base and the other two links stay.
            while (v >= 0 && state[static_cast<std::size_t>(v)] == kUnseen) {
                state[static_cast<std::size_t>(v)] = kOnPath;
                path.push_back(v);
                v = m_parent[static_cast<std::size_t>(v)];
            }
            if (v >= 0 && state[static_cast<std::size_t>(v)] == kOnPath)
                m_parent[static_cast<std::size_t>(path.back())] = kBase; // cut the cycle
            for (int p : path)
                state[static_cast<std::size_t>(p)] = kDone;
        }
    }

    // Whether a node shows children: it has some and is not folded.
    bool ShowsKids(int nNode) const
    {
        return !m_kids[Slot(nNode)].empty() &&
               (nNode == kBase || m_folded[static_cast<std::size_t>(nNode)] == 0);
    }

    // The children of a node in drawing order: the first half of the
    // subtrees, the block (-1), the other half. No block when every child
    // shows children of its own.
    std::vector<int> Items(int nNode, std::vector<int>& blockMembers) const
    {
        // -1 stands for the block here, not for the base, which is nobody's child. Folded nodes go
        // into the block with the childless ones. Three subtrees and some block members give one
        // subtree, the block, two subtrees.
        std::vector<int> subtrees;
        blockMembers.clear();
        for (int c : m_kids[Slot(nNode)])
            (ShowsKids(c) ? subtrees : blockMembers).push_back(c);
        std::vector<int> items(subtrees.begin(), subtrees.begin() + subtrees.size() / 2);
        if (!blockMembers.empty())
            items.push_back(-1);
        items.insert(items.end(), subtrees.begin() + subtrees.size() / 2, subtrees.end());
        return items;
    }

    static Size BlockSize(int nMembers)
    {
        const int nCols = LeafColumns(nMembers);
        // A last row that is partly filled counts in full: 7 members in 3 columns take 3 rows.
        const int nRows = (nMembers + nCols - 1) / nCols;
        return Size{nCols * kCellWidth + 2 * kBlockPad, nRows * kCellHeight};
    }

    // Sizes of the subtree rectangles, children before parents. The depth
    // of the recursion is that of the tree, at most one call per node.
    void Measure(int nNode)
    {
        Size s{nNode == kBase ? kBaseWidth + 2 * kBlockPad : kCellWidth, kCellHeight};
        if (ShowsKids(nNode)) {
            std::vector<int> members;
            int nItems = 0;
            int nSum = 0;
            int nTallest = 0;
            for (int item : Items(nNode, members)) {
                Size is;
                if (item < 0) {
                    is = BlockSize(static_cast<int>(members.size()));
                } else {
                    // Block members are not measured, so their m_size stays zero and must not be
                    // read.
                    Measure(item);
                    is = m_size[Slot(item)];
                }
                nSum += is.w + (nItems++ > 0 ? kItemGap : 0);
                nTallest = std::max(nTallest, is.h);
            }
            s.w = std::max(s.w, nSum);
            s.h += nTallest;
        }
        m_size[Slot(nNode)] = s;
    }

    void SetPoint(int nNode, Point p)
    {
        if (nNode == kBase)
            m_pOut->base = p;
        else
            m_pOut->nodes[static_cast<std::size_t>(nNode)] = p;
    }

    Point GetPoint(int nNode) const
    {
        return nNode == kBase ? m_pOut->base : m_pOut->nodes[static_cast<std::size_t>(nNode)];
    }

    // Puts the subtree of nNode into the rectangle whose top left corner is
    // given, and the lines from nNode down to its children.
    void Place(int nNode, int nLeft, int nTop)
    {
        const Size s = m_size[Slot(nNode)];
        const int y = nTop + kBlockPad + kNodeHeight / 2;
        // Just the base without children comes this way, since Items gives only nodes that show
        // theirs, and block members are placed by their parent.
        if (!ShowsKids(nNode)) {
            SetPoint(nNode, Point{nLeft + s.w / 2, y});
            return;
        }
        std::vector<int> members;
        const std::vector<int> items = Items(nNode, members);
        // The same sum as in Measure; the items differ from each other, so comparing with the
        // first leaves out exactly one gap.
        int nItemsWidth = 0;
        for (int item : items)
            nItemsWidth +=
                (item < 0 ? BlockSize(static_cast<int>(members.size())).w : m_size[Slot(item)].w) +
                (item == items.front() ? 0 : kItemGap);
        const int nRowTop = nTop + kCellHeight;
        int x = nLeft + (s.w - nItemsWidth) / 2;
        int nMinX = 0;
        int nMaxX = 0;
        // Where each item's line ends on the top of its row.
        std::vector<int> ends;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const int item = items[k];
            int nFirstX = 0;
            int nLastX = 0;
            int nWidth = 0;
            if (item < 0) {
                const Size bs = BlockSize(static_cast<int>(members.size()));
                const int nCols = LeafColumns(static_cast<int>(members.size()));
                Block b;
                b.nParent = nNode;
                b.nLeft = x;
                b.nTop = nRowTop;
                b.nWidth = bs.w;
                // The last row counts the box and its padding, not a whole cell, so one row gives
                // kNodeHeight + 2 * kBlockPad.
                b.nHeight = bs.h - kCellHeight + kNodeHeight + 2 * kBlockPad;
                b.members = members;
                for (std::size_t j = 0; j < members.size(); ++j) {
                    const int nCol = static_cast<int>(j) % nCols;
                    const int nRow = static_cast<int>(j) / nCols;
                    SetPoint(members[j],
                             Point{x + kBlockPad + nCol * kCellWidth + kCellWidth / 2,
                                   nRowTop + nRow * kCellHeight + kBlockPad + kNodeHeight / 2});
                }
                m_pOut->blocks.push_back(std::move(b));
                nFirstX = x + kBlockPad + kCellWidth / 2;
                nLastX = x + kBlockPad +
                         (std::min(nCols, static_cast<int>(members.size())) - 1) * kCellWidth +
                         kCellWidth / 2;
                // The line to a block aims at the middle of its first row.
                ends.push_back((nFirstX + nLastX) / 2);
                nWidth = bs.w;
            } else {
                Place(item, x, nRowTop);
                // Readable only after the Place above; the child may stand off the middle of its
                // rectangle.
                nFirstX = nLastX = GetPoint(item).x;
                ends.push_back(nFirstX);
                nWidth = m_size[Slot(item)].w;
            }
            nMinX = k == 0 ? nFirstX : std::min(nMinX, nFirstX);
            nMaxX = k == 0 ? nLastX : std::max(nMaxX, nLastX);
            x += nWidth + kItemGap;
        }
        // Midway between the outermost children, which need not be the middle of the rectangle.
        const Point p{(nMinX + nMaxX) / 2, y};
        SetPoint(nNode, p);
        const int nBottom = p.y + kNodeHeight / 2;
        for (std::size_t k = 0; k < items.size(); ++k) {
            m_pOut->lines.push_back(Segment{p.x, nBottom, ends[k], nRowTop});
            // A subtree's root gets a short upright stub from the row's top
            // to its box, so the slanted lines all end on one straight line
            // above every box and frame of the row.
            if (items[k] >= 0)
                m_pOut->lines.push_back(Segment{ends[k], nRowTop, ends[k], nRowTop + kBlockPad});
        }
    }

    // Nodes below a folded node sit where it is, hidden.
    void HideFolded()
    {
        std::vector<int> stack;
        for (std::size_t i = 0; i < m_n; ++i) {
            // A folded node hidden by one above it is skipped. If it came first in the table, the
            // walk from the outermost folded node later passes through it and overwrites what it
            // set, so the hidden ones end up at the outermost.
            if (m_folded[i] == 0 || m_pOut->hidden[i] != 0)
                continue;
            stack.assign(m_kids[i].begin(), m_kids[i].end());
            while (!stack.empty()) {
                const int v = stack.back();
                stack.pop_back();
                m_pOut->hidden[static_cast<std::size_t>(v)] = 1;
                m_pOut->nodes[static_cast<std::size_t>(v)] = m_pOut->nodes[i];
                for (int c : m_kids[static_cast<std::size_t>(v)])
                    stack.push_back(c);
            }
        }
    }

    const OverviewModel& m_model;
    std::size_t m_n;
    std::vector<int> m_parent;
    std::vector<std::vector<int>> m_kids; // by Slot: the base last
    std::vector<char> m_folded;
    std::vector<Size> m_size;
    TopologyLayout* m_pOut = nullptr;
};

} // namespace

int LeafColumns(int n)
{
    if (n <= 0)
        return 1;
    // About twice as wide as high: cols * cols / 2 cells hold n.
    const int nSquare = static_cast<int>(std::ceil(std::sqrt(2.0 * n)));
    const int nMaxCols = (kMaxBlockWidth - 2 * kBlockPad) / kCellWidth;
    // Unless a limit steps in, 8 nodes get sqrt(16) = 4 columns and 2 rows. n itself is a bound,
    // so no column stays empty.
    return std::min({n, nMaxCols, std::max(kMinLeafColumns, nSquare)});
}

TopologyLayout LayoutTopology(const OverviewModel& model, const std::vector<char>& folded)
{
    return Layouter(model, folded).Run();
}

std::vector<char> FoldToWidth(const OverviewModel& model, int nMaxWidth)
{
    const TopologyLayout all = LayoutTopology(model);
    const std::size_t n = model.nodes.size();
    std::vector<char> folded(n, 0);
    if (all.nWidth <= nMaxWidth)
        return folded;
    // Depth of every node of the tree (the base's children are at 1).
    std::vector<int> depth(n, 0);
    std::vector<char> hasKids(n, 0);
    int nMaxDepth = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (all.parent[i] >= 0)
            hasKids[static_cast<std::size_t>(all.parent[i])] = 1;
        // -2 is Layouter's kNotInTree; such nodes keep depth 0 and are not folded.
        if (all.parent[i] == -2)
            continue;
        int d = 0;
        // Ends because Layouter has cut the cycles. With A under the base and B under A, A gets 1
        // and B gets 2.
        for (int v = static_cast<int>(i); v >= 0; v = all.parent[static_cast<std::size_t>(v)])
            ++d;
        depth[i] = d;
        nMaxDepth = std::max(nMaxDepth, d);
    }
    // Show levels 1 .. nLevel, the deepest that fits; level 1 alone always
    // fits, as one block.
    int nLevel = nMaxDepth - 1;
    // Starts one short of the deepest level, as the full drawing was just found too wide. In a
    // tree of one level nLevel is 0, the loop does not run and nothing is folded.
    for (; nLevel >= 1; --nLevel) {
        for (std::size_t i = 0; i < n; ++i)
            folded[i] = depth[i] >= nLevel && hasKids[i] != 0 ? 1 : 0;
        if (nLevel == 1 || LayoutTopology(model, folded).nWidth <= nMaxWidth)
            break;
    }
    // Then open the folded nodes of that level one by one, in table order,
    // as long as the drawing still fits.
    for (std::size_t i = 0; i < n; ++i) {
        if (depth[i] != nLevel || folded[i] == 0)
            continue;
        // Opens one level only: its children with children of their own stay folded. Each try is a
        // full layout, and a node that fits may take the room of those after it.
        folded[i] = 0;
        if (LayoutTopology(model, folded).nWidth > nMaxWidth)
            folded[i] = 1;
    }
    return folded;
}

} // namespace kv::overview
