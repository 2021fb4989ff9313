#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class AnnotationPath;

// Which regions may lie in a rectangle of the image: a packed R-tree over the bounds the
// regions had when it was built, plus a short list of regions added since. Painting and hit
// tests ask it, so their work follows what is in view, not how many regions there are.
//
// The index only holds what it is given: the owner rebuilds it when regions are removed or
// their layers change, and checks each entry's stamp against its region (a region whose
// geometry changed since is found through a newer entry). Not thread-safe; built on any
// thread, then used by one.
class RegionIndex
{
public:
    struct Entry
    {
        float left = 0, top = 0, right = 0, bottom = 0; // image pixels, inclusive
        AnnotationPath* region = nullptr;
        uint64_t order = 0; // layer position << 32 | list position: drawing and hit tests follow it
        uint32_t stamp = 0; // the region's geometry stamp when indexed
    };

    // Replaces everything by these entries.
    void rebuild(std::vector<Entry> entries);
    void add(const Entry& entry) { added.push_back(entry); }
    void clear();

    size_t size() const { return entries.size() + added.size(); }
    size_t addedCount() const { return added.size(); }

    // Every entry whose bounds meet the rectangle, in no particular order.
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
                        if (meets(entries[child]))
                            visit(entries[child]);
                    }
                    else
                        stack.push_back({level - 1, child});
                }
            }
        }
        for (const auto& entry : added)
            if (meets(entry))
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

    std::vector<Entry> entries;            // in tree order
    std::vector<std::vector<Node>> levels; // levels[0] over entries, the last holds the roots
    std::vector<Entry> added;
    mutable std::vector<Visit> stack;
};
