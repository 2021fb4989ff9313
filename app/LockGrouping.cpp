/*
 * Works on plain group ids per document, with 0 for ungrouped, so the dialog's choices are decided
 * without touching viewports.
 */
#include "LockGrouping.h"

#include <algorithm>

std::vector<int> LockGrouping::rowOrder(const std::vector<int>& groups, int active)
{
    std::vector<int> rows;
    const int count = static_cast<int>(groups.size());
    if (active < 0 || active >= count)
        return rows;
    rows.push_back(active);
    int shownGroup = groups[static_cast<size_t>(active)];
    // Example: groups {0, 5, 0, 5, 7} with active 0: shownGroup becomes 5 and the rows are 0, 1,
    // 3, then 2; document 4, in group 7, is not listed.
    if (shownGroup == 0)
        for (int i = 0; i < count && shownGroup == 0; ++i)
            if (i != active)
                shownGroup = groups[static_cast<size_t>(i)];
    if (shownGroup != 0)
        for (int i = 0; i < count; ++i)
            if (i != active && groups[static_cast<size_t>(i)] == shownGroup)
                rows.push_back(i);
    for (int i = 0; i < count; ++i)
        if (i != active && groups[static_cast<size_t>(i)] == 0)
            rows.push_back(i);
    return rows;
}

LockGrouping::Plan LockGrouping::planFor(const std::vector<int>& rowGroups,
                                         const std::vector<bool>& ticked)
{
    Plan plan;
    const size_t count = std::min(rowGroups.size(), ticked.size());
    const auto tickedCount =
        std::count(ticked.begin(), ticked.begin() + static_cast<long>(count), true);
    // Fewer than two ticks cannot form a group, so every grouped row leaves, ticked or not.
    if (tickedCount < 2)
    {
        for (size_t i = 0; i < count; ++i)
            if (rowGroups[i] != 0)
                plan.leaving.push_back(static_cast<int>(i));
        return plan;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const int row = static_cast<int>(i);
        if (!ticked[i])
        {
            if (rowGroups[i] != 0)
                plan.leaving.push_back(row);
        }
        else if (plan.leader < 0)
            plan.leader = row;
        else if (rowGroups[i] == 0 || rowGroups[i] != rowGroups[static_cast<size_t>(plan.leader)])
            plan.joining.push_back(row);
    }
    return plan;
}
