/*
 * Builds the index as a packed R-tree. rebuild sorts the entries into tile order, writes each
 * region's slot, and groups runs of fanOut into node levels until the top level has at most fanOut
 * roots. add appends to a separate list whose slots start at addedSlotBase, and marks the region's
 * older entry dead through its slot.
 */
#include "RegionIndex.h"

#include "AnnotationPath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr size_t fanOut = 16;
// Slots of added entries start here, so that a rebuild never makes an old slot valid again.
constexpr int64_t addedSlotBase = int64_t {1} << 40;

template <class Item> float centreX(const Item& item)
{
    return item.left + (item.right - item.left) * 0.5f;
}

template <class Item> float centreY(const Item& item)
{
    return item.top + (item.bottom - item.top) * 0.5f;
}

// Sort-tile-recursive order: vertical slices by centre x, each sorted by centre y, so that runs
// of fanOut items are compact boxes.
template <class Item> void tileOrder(std::vector<Item>& items)
{
    // For 1000 items: 63 groups of 16, ceil(sqrt(63)) = 8 slices, and each slice holds 128 items,
    // which yields 8 leaves.
    const size_t groups = (items.size() + fanOut - 1) / fanOut;
    const auto slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(groups))));
    const size_t sliceSize = std::max<size_t>(1, slices) * fanOut;
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return centreX(a) < centreX(b); });
    for (size_t start = 0; start < items.size(); start += sliceSize)
    {
        const auto end =
            items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), start + sliceSize));
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(start), end,
                  [](const Item& a, const Item& b) { return centreY(a) < centreY(b); });
    }
}

template <class Item, class Node> std::vector<Node> group(const std::vector<Item>& items)
{
    std::vector<Node> nodes;
    nodes.reserve((items.size() + fanOut - 1) / fanOut);
    for (size_t start = 0; start < items.size(); start += fanOut)
    {
        const size_t end = std::min(items.size(), start + fanOut);
        // Each node starts from its first item's bounds and widens to cover the rest of its run;
        // first and count index that run in the level below.
        Node node {items[start].left,
                   items[start].top,
                   items[start].right,
                   items[start].bottom,
                   static_cast<uint32_t>(start),
                   static_cast<uint32_t>(end - start)};
        for (size_t i = start + 1; i < end; ++i)
        {
            node.left = std::min(node.left, items[i].left);
            node.top = std::min(node.top, items[i].top);
            node.right = std::max(node.right, items[i].right);
            node.bottom = std::max(node.bottom, items[i].bottom);
        }
        nodes.push_back(node);
    }
    return nodes;
}
} // namespace

void RegionIndex::clear()
{
    entries.clear();
    levels.clear();
    added.clear();
}

void RegionIndex::add(const Entry& entry)
{
    // The region's slot may be stale after a rebuild and point at another region's entry, so the
    // old entry is marked dead only when it still belongs to this region.
    if (auto* old = at(entry.region->indexSlot); old != nullptr && old->region == entry.region)
        old->dead = true;
    entry.region->indexSlot = addedSlotBase + static_cast<int64_t>(added.size());
    added.push_back(entry);
}

RegionIndex::Entry* RegionIndex::at(int64_t slot)
{
    if (slot >= 0 && slot < static_cast<int64_t>(entries.size()))
        return &entries[static_cast<size_t>(slot)];
    if (slot >= addedSlotBase && slot - addedSlotBase < static_cast<int64_t>(added.size()))
        return &added[static_cast<size_t>(slot - addedSlotBase)];
    return nullptr;
}

void RegionIndex::rebuild(std::vector<Entry> newEntries)
{
    clear();
    entries = std::move(newEntries);
    if (entries.empty())
        return;
    tileOrder(entries);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].region->indexSlot = static_cast<int64_t>(i);
    // For example, 1000 entries give 63 leaves, then one more level of 4 nodes, which become the
    // roots.
    levels.push_back(group<Entry, Node>(entries));
    // The tile order of the entries already keeps neighbouring leaves close together.
    while (levels.back().size() > fanOut)
        levels.push_back(group<Node, Node>(levels.back()));
}
