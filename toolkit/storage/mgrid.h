// Internal side of the grids: the walk the cell store uses on the grid of
// an open file, which it made itself (MGRIDNEW) and which nothing else
// changes. Its handles are trusted (PoolLockTrusted), and the column
// tables of the row last used are remembered between calls, so a store or
// fetch in the same row locks one table block instead of four.
#pragma once

#include <cstdint>

#include "tx26/pool.h"

namespace mgrid {

constexpr uint32_t kRows = 0x40000;
constexpr uint32_t kRowSlots = 512;
constexpr uint32_t kColumns = 256;
constexpr uint32_t kColumnSlots = 16;

// The row last walked: its column table and that table's leaves (0 where
// there is none yet). Start with a default one; forget it (assign a
// default one) when the grid may have changed in another way.
struct RowCache {
  HMBLOCK grid = 0;
  uint32_t row = UINT32_MAX;
  HMBLOCK columns = 0;
  HMBLOCK leaves[kColumnSlots] = {};
};

// The value at (row, column), 0 when there is none or the place is outside
// the grid; *ok false when a table could not be locked.
uint32_t TrustedGet(HMPOOL pool, HMBLOCK grid, uint32_t row, uint16_t col, RowCache *cache, bool *ok);
// Stores the value, making the tables it needs. False on failure, when the
// grid is as it was.
bool TrustedSet(HMPOOL pool, HMBLOCK grid, uint32_t row, uint16_t col, uint32_t value, RowCache *cache);

}  // namespace mgrid
