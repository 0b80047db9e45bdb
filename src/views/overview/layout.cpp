#include "layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kv::overview {

namespace {

// Space between the items of one band.
constexpr int kBandGap = 14;

struct Size
{
    int w = 0;
    int h = 0;
};

// One item of a band: a child's subtree, or (nChild == -1) the grid of the
// childless children.
struct Item
{
    int nChild = -1;
    Size size;
};

struct Band
{
    std::vector<Item> items;
    Size size;
};

class Layouter
{
  public:
    explicit Layouter(const OverviewModel& model) : m_model(model), m_n(model.nodes.size())
    {
        FindParents();
        m_kids.resize(m_n + 1);
        for (std::size_t i = 0; i < m_n; ++i) {
            if (m_parent[i] != kNotInTree)
                m_kids[Slot(m_parent[i])].push_back(static_cast<int>(i));
        }
        m_size.resize(m_n + 1);
    }

    TopologyLayout Run()
    {
        TopologyLayout out;
        out.nodes.resize(m_n);
        m_pOut = &out;

        MeasureAll();
        const Size tree = m_size[Slot(kBase)];
        Place(kBase, kMargin, kMargin);

        int nWidth = tree.w;
        int nBottom = kMargin + tree.h;
        std::vector<int> detached;
        for (std::size_t i = 0; i < m_n; ++i)
            if (m_parent[i] == kNotInTree)
                detached.push_back(static_cast<int>(i));
        if (!detached.empty()) {
            const int nCount = static_cast<int>(detached.size());
            const int nCols = std::max(LeafColumns(nCount),
                                       std::min(nCount, std::max(1, tree.w / kCellWidth)));
            const int nRows = (nCount + nCols - 1) / nCols;
            out.nDetachedTop = nBottom + kCellHeight / 2;
            const int nGridTop = out.nDetachedTop + kCellHeight / 2;
            for (int k = 0; k < nCount; ++k) {
                out.nodes[static_cast<std::size_t>(detached[static_cast<std::size_t>(k)])] =
                    Point{kMargin + (k % nCols) * kCellWidth + kCellWidth / 2,
                          nGridTop + (k / nCols) * kCellHeight + kNodeHeight / 2};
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

    std::size_t Slot(int nNode) const
    {
        return nNode == kBase ? m_n : static_cast<std::size_t>(nNode);
    }

    // The parent of every node of the tree (kBase for the base), with every
    // cycle of parents cut so that each chain ends at the base.
    void FindParents()
    {
        std::unordered_map<std::uint32_t, int> first;
        for (std::size_t i = 0; i < m_n; ++i)
            if (m_model.nodes[i].bInTree)
                first.emplace(m_model.nodes[i].dwSN, static_cast<int>(i));

        m_parent.assign(m_n, kNotInTree);
        for (std::size_t i = 0; i < m_n; ++i) {
            const OverviewNode& node = m_model.nodes[i];
            if (!node.bInTree)
                continue;
            m_parent[i] = kBase;
            if (node.dwParentSN == kParentBase)
                continue;
            auto it = first.find(node.dwParentSN);
            if (it != first.end() && it->second != static_cast<int>(i))
                m_parent[i] = it->second;
        }

        enum : unsigned char { kUnseen, kOnPath, kDone };
        std::vector<unsigned char> state(m_n, kUnseen);
        std::vector<int> path;
        for (std::size_t i = 0; i < m_n; ++i) {
            if (m_parent[i] == kNotInTree || state[i] != kUnseen)
                continue;
            path.clear();
            int v = static_cast<int>(i);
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

    bool IsLeaf(int nNode) const { return m_kids[Slot(nNode)].empty(); }

    Size LeafGrid(int nLeaves) const
    {
        const int nCols = LeafColumns(nLeaves);
        const int nRows = (nLeaves + nCols - 1) / nCols;
        return Size{nCols * kCellWidth, nRows * kCellHeight};
    }

    // The children of a node, packed into bands.
    std::vector<Band> Bands(int nNode) const
    {
        // The grid first, right below the node, so that its many short links
        // stay short; the subtrees follow.
        std::vector<Item> items;
        int nLeaves = 0;
        for (int c : m_kids[Slot(nNode)])
            nLeaves += IsLeaf(c) ? 1 : 0;
        if (nLeaves > 0)
            items.push_back(Item{-1, LeafGrid(nLeaves)});
        for (int c : m_kids[Slot(nNode)])
            if (!IsLeaf(c))
                items.push_back(Item{c, m_size[Slot(c)]});

        std::vector<Band> bands;
        for (const Item& item : items) {
            if (bands.empty() ||
                (!bands.back().items.empty() &&
                 bands.back().size.w + kBandGap + item.size.w > kMaxBandWidth))
                bands.emplace_back();
            Band& b = bands.back();
            if (!b.items.empty())
                b.size.w += kBandGap;
            b.items.push_back(item);
            b.size.w += item.size.w;
            b.size.h = std::max(b.size.h, item.size.h);
        }
        return bands;
    }

    // Sizes of every subtree, children before parents; iterative, so that a
    // chain of 340 routers needs no deep recursion.
    void MeasureAll()
    {
        std::vector<int> order; // parents before children
        order.push_back(kBase);
        for (std::size_t k = 0; k < order.size(); ++k)
            for (int c : m_kids[Slot(order[k])])
                order.push_back(c);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            Size s{kCellWidth, kCellHeight};
            for (const Band& b : Bands(*it)) {
                s.w = std::max(s.w, b.size.w);
                s.h += b.size.h;
            }
            m_size[Slot(*it)] = s;
        }
    }

    void SetPoint(int nNode, Point p)
    {
        if (nNode == kBase)
            m_pOut->base = p;
        else
            m_pOut->nodes[static_cast<std::size_t>(nNode)] = p;
    }

    // Puts the subtree of nNode into the box whose top left corner is given.
    void Place(int nRoot, int nLeft, int nTop)
    {
        struct Job
        {
            int nNode;
            int nLeft;
            int nTop;
        };
        std::vector<Job> jobs{Job{nRoot, nLeft, nTop}};
        while (!jobs.empty()) {
            const Job job = jobs.back();
            jobs.pop_back();
            const Size s = m_size[Slot(job.nNode)];
            SetPoint(job.nNode, Point{job.nLeft + s.w / 2, job.nTop + kNodeHeight / 2});

            int y = job.nTop + kCellHeight;
            for (const Band& b : Bands(job.nNode)) {
                int x = job.nLeft + (s.w - b.size.w) / 2;
                for (const Item& item : b.items) {
                    if (item.nChild >= 0) {
                        jobs.push_back(Job{item.nChild, x, y});
                    } else {
                        PlaceLeaves(job.nNode, x, y);
                    }
                    x += item.size.w + kBandGap;
                }
                y += b.size.h;
            }
        }
    }

    void PlaceLeaves(int nParent, int nLeft, int nTop)
    {
        std::vector<int> leaves;
        for (int c : m_kids[Slot(nParent)])
            if (IsLeaf(c))
                leaves.push_back(c);
        const int nCols = LeafColumns(static_cast<int>(leaves.size()));
        for (std::size_t k = 0; k < leaves.size(); ++k) {
            const int nCol = static_cast<int>(k) % nCols;
            const int nRow = static_cast<int>(k) / nCols;
            SetPoint(leaves[k], Point{nLeft + nCol * kCellWidth + kCellWidth / 2,
                                      nTop + nRow * kCellHeight + kNodeHeight / 2});
        }
    }

    const OverviewModel& m_model;
    std::size_t m_n;
    std::vector<int> m_parent;
    std::vector<std::vector<int>> m_kids; // by Slot: the base last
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
    const int nMaxCols = kMaxBandWidth / kCellWidth;
    return std::min({n, nMaxCols, std::max(kMinLeafColumns, nSquare)});
}

TopologyLayout LayoutTopology(const OverviewModel& model)
{
    return Layouter(model).Run();
}

} // namespace kv::overview
