#pragma once

#include <vector>

// The decisions of the "Set Locked Views" dialog, on document indices. A document's group is
// the id of its lock group when that group has more than one member, otherwise 0. Pure.
namespace LockGrouping
{
// The dialog's rows: the active document; then the other members of its group, or, when it is
// in none, the members of the first group found in document order; then every other document
// that is in no group.
std::vector<int> rowOrder(const std::vector<int>& groups, int active);

struct Plan
{
    int leader = -1;          // the first ticked row: the others join its group
    std::vector<int> joining; // rows that join the leader
    std::vector<int> leaving; // rows that leave their group
};

// What "OK" does with the rows' groups and ticks (both in row order, the results are row
// positions). With two or more ticked rows every ticked row ends in the leader's group, even
// one that was in another group, and every unticked row leaves its group; with fewer, every
// grouped row leaves.
Plan planFor(const std::vector<int>& rowGroups, const std::vector<bool>& ticked);
} // namespace LockGrouping
