#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class AnnotationPath;

// Which regions may lie in a rectangle of the image: a packed R-tree over the bounds the
// regions had when it was built, plus a list of entries added since. Painting and hit tests ask
// it, so their work follows what is in view, not how many regions there are.
//
// Each entry carries what drawing many regions needs without touching the regions themselves
// (their memory is spread over hundreds of megabytes): its bounds, its layer and list order,
// and two marks the owner keeps up to date through the entry's slot (AnnotationPath::indexSlot,
// written here): `dead` for an entry replaced by a newer one, `attached` while the region is a
// component that paints itself.
//
// The index only holds what it is given: the owner rebuilds it when regions are removed or
// their layers change. Not thread-safe; built on any thread, then used by one.
class RegionIndex
{
public:
    struct Entry
    {
        float left = 0, top = 0, right = 0, bottom = 0; // image pixels
        AnnotationPath* region = nullptr;
        uint64_t order = 0; // layer position << 32 | list position: drawing and hits follow it
        bool dead = false;
        bool attached = false;
    };

    // Replaces everything by these entries and tells each region its slot.
    void rebuild(std::vector<Entry> entries);
    // Adds an entry and tells its region its slot; an entry the region had before is dead.
    void add(const Entry& entry);
    void clear();

    // The entry of a region's slot, or null for a slot that is no longer here.
    Entry* at(int64_t slot);

    size_t size() const { return entries.size() + added.size(); }
    size_t addedCount() const { return added.size(); }

    // Every live entry whose bounds meet the rectangle, in no particular order.
    template <class Visit>
    void query(float left, float top, float right, float bottom, Visit&& visit) const
    {
        const auto meets = [&](const auto& b)
        { return b.left <= right && b.right >= left && b.top <= bottom && b.bottom >= top; };
        if (!levels.empty())
        {
            stack.clear();
            const auto& roots = levels.back();
            for (uint32_t i = 0; i < roots.size(); ++i)
                stack.push_back({static_cast<uint32_t>(levels.size() - 1), i});
            while (!stack.empty())
            {
                const auto [level, index] = stack.back();
                stack.pop_back();
                const Node& node = levels[level][index];
                if (!meets(node))
                    continue;
                for (uint32_t child = node.first; child < node.first + node.count; ++child)
                {
                    if (level == 0)
                    {
                        if (!entries[child].dead && meets(entries[child]))
                            visit(entries[child]);
                    }
                    else
                        stack.push_back({level - 1, child});
                }
            }
        }
        for (const auto& entry : added)
            if (!entry.dead && meets(entry))
                visit(entry);
    }

private:
    struct Node
    {
        float left, top, right, bottom;
        uint32_t first; // first child: an entry on level 0, a node of the level below otherwise
        uint32_t count;
    };
    struct Visit
    {
        uint32_t level;
        uint32_t index;
    };

    std::vector<Entry> entries;            // in tree order; slots 0..n-1
    std::vector<std::vector<Node>> levels; // levels[0] over entries, the last holds the roots
    std::vector<Entry> added;              // slots n.. from addedSlotBase
    mutable std::vector<Visit> stack;
};
