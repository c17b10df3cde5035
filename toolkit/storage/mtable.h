// Internal side of the tables: the table block layout and a walk over the
// values of a table, used by the grids.
#pragma once

#include <cstdint>

#include "tx26/pool.h"

namespace mtable {

constexpr uint32_t kMaxSlots = 4096;
// A table block: slots (32), range (32), the slot array, 4 spare bytes.
constexpr uint32_t kTableHeaderSize = 8;
inline uint32_t table_block_size(uint32_t slots) { return kTableHeaderSize + 4 * slots + 4; }

// Calls fn(value, user) for every nonzero value stored in the table (the
// leaf slots, not the sub-table handles). The table is not locked while fn
// runs, so fn may use the pool.
void ForEachValue(HMPOOL pool, HMBLOCK table, void (*fn)(uint32_t value, void *user), void *user);

}  // namespace mtable
