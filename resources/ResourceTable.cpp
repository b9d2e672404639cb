/*
 * Merges every registered block of strings into one table, re-sorted by id after each
 * registration, and hands it out through ResourceStringTable. The table is a function-local
 * static, so it exists before any block's static constructor adds to it. stable_sort keeps
 * duplicate ids in registration order.
 */
#include "ResourceTable.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<RESOURCE_STRING>& Table()
{
    static std::vector<RESOURCE_STRING> table;
    return table;
}

}  // namespace

ResourceStringBlock::ResourceStringBlock(const RESOURCE_STRING* pStrings, UINT cStrings)
{
    std::vector<RESOURCE_STRING>& table = Table();
    table.insert(table.end(), pStrings, pStrings + cStrings);
    std::stable_sort(table.begin(), table.end(),
                     [](const RESOURCE_STRING& a, const RESOURCE_STRING& b) { return a.uId < b.uId; });
}

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    const std::vector<RESOURCE_STRING>& table = Table();
    if (pcEntries) *pcEntries = static_cast<UINT>(table.size());
    return table.empty() ? nullptr : table.data();
}
