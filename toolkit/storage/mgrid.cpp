// Grids: a row table whose values are column tables, mapping (row, column)
// to a 32-bit value.
#include "toolkit/storage/mgrid.h"

#include "toolkit/storage/le.h"
#include "toolkit/storage/mpool.h"
#include "toolkit/storage/mtable.h"

using mgrid::RowCache;

namespace {
constexpr uint32_t kGridRows = mgrid::kRows;
constexpr uint32_t kGridRowSlots = mgrid::kRowSlots;
constexpr uint32_t kGridColumns = mgrid::kColumns;
constexpr uint32_t kGridColumnSlots = mgrid::kColumnSlots;

void delete_column_table(uint32_t table, void *pool) { MTABLEDELETE(static_cast<HMPOOL>(pool), table); }

// Slot i of a table the cell store made (a trusted handle).
bool read_slot(HMPOOL pool, HMBLOCK table, uint32_t i, uint32_t *value) {
  auto *b = static_cast<const uint8_t *>(PoolLockTrusted(pool, table));
  if (!b) return false;
  *value = GetU32(b + mtable::kTableHeaderSize + 4 * i);
  PoolUnlockTrusted(pool, table);
  return true;
}

bool write_slot(HMPOOL pool, HMBLOCK table, uint32_t i, uint32_t value) {
  auto *b = static_cast<uint8_t *>(PoolLockTrusted(pool, table));
  if (!b) return false;
  PutU32(b + mtable::kTableHeaderSize + 4 * i, value);
  PoolUnlockTrusted(pool, table);
  return true;
}

// The row's column table and its leaves, into the cache.
bool load_row(HMPOOL pool, HMBLOCK grid, uint32_t row, RowCache *cache) {
  if (cache->grid == grid && cache->row == row) return true;
  RowCache fresh;
  fresh.grid = grid;
  fresh.row = row;
  uint32_t row_leaf = 0;
  if (!read_slot(pool, grid, row / kGridRowSlots, &row_leaf)) return false;
  if (row_leaf && !read_slot(pool, row_leaf, row % kGridRowSlots, &fresh.columns)) return false;
  if (fresh.columns) {
    auto *b = static_cast<const uint8_t *>(PoolLockTrusted(pool, fresh.columns));
    if (!b) return false;
    for (uint32_t i = 0; i < kGridColumnSlots; ++i) fresh.leaves[i] = GetU32(b + mtable::kTableHeaderSize + 4 * i);
    PoolUnlockTrusted(pool, fresh.columns);
  }
  *cache = fresh;
  return true;
}

// Tables made for one store, freed again when it fails.
struct NewTables {
  HMPOOL pool;
  HMBLOCK made[3] = {};
  int n = 0;
  HMBLOCK make(uint32_t range, uint32_t slots) {
    const HMBLOCK t = MTABLENEW(pool, range, slots);
    if (t) made[n++] = t;
    return t;
  }
  bool fail() {
    while (n > 0) MPOOLFREE(pool, made[--n]);
    return false;
  }
};

}  // namespace

uint32_t mgrid::TrustedGet(HMPOOL pool, HMBLOCK grid, uint32_t row, uint16_t col, RowCache *cache, bool *ok) {
  *ok = true;
  if (!pool || !grid || row >= kGridRows || col >= kGridColumns) return 0;
  if (!load_row(pool, grid, row, cache)) {
    *ok = false;
    return 0;
  }
  const HMBLOCK leaf = cache->leaves[col / kGridColumnSlots];
  uint32_t value = 0;
  if (leaf && !read_slot(pool, leaf, col % kGridColumnSlots, &value)) *ok = false;
  return value;
}

// The new tables are linked from the bottom up, so that the one write into
// a table that existed before comes last: a failure before it leaves the
// grid as it was.
bool mgrid::TrustedSet(HMPOOL pool, HMBLOCK grid, uint32_t row, uint16_t col, uint32_t value, RowCache *cache) {
  if (!pool || !grid || row >= kGridRows || col >= kGridColumns) return false;
  if (!load_row(pool, grid, row, cache)) return false;
  const uint32_t q = col / kGridColumnSlots, r = col % kGridColumnSlots;
  if (cache->leaves[q]) return write_slot(pool, cache->leaves[q], r, value);
  NewTables made{pool};
  const HMBLOCK leaf = made.make(kGridColumnSlots, kGridColumnSlots);
  if (!leaf || !write_slot(pool, leaf, r, value)) return made.fail();
  if (cache->columns) {
    if (!write_slot(pool, cache->columns, q, leaf)) return made.fail();
    cache->leaves[q] = leaf;
    return true;
  }
  const HMBLOCK columns = made.make(kGridColumns, kGridColumnSlots);
  if (!columns || !write_slot(pool, columns, q, leaf)) return made.fail();
  uint32_t row_leaf = 0;
  if (!read_slot(pool, grid, row / kGridRowSlots, &row_leaf)) return made.fail();
  const bool new_row_leaf = row_leaf == 0;
  if (new_row_leaf && !(row_leaf = made.make(kGridRows / kGridRowSlots, kGridRowSlots))) return made.fail();
  if (!write_slot(pool, row_leaf, row % kGridRowSlots, columns)) return made.fail();
  if (new_row_leaf && !write_slot(pool, grid, row / kGridRowSlots, row_leaf)) return made.fail();
  cache->columns = columns;
  cache->leaves[q] = leaf;
  return true;
}

extern "C" {

TX26_API HMBLOCK MGRIDNEW(HMPOOL pool) { return MTABLENEW(pool, kGridRows, kGridRowSlots); }

TX26_API HMBLOCK MGRIDSETHANDLE(HMPOOL pool, HMBLOCK grid, uint32_t row, uint16_t column, int16_t,
                                uint32_t value) {
  if (!pool || !grid) return 0;
  HMBLOCK columns = MTABLEGETHANDLE(pool, grid, row);
  if (columns) return MTABLESETHANDLE(pool, columns, column, value) ? grid : 0;
  columns = MTABLENEW(pool, kGridColumns, kGridColumnSlots);
  if (!columns) return 0;
  if (!MTABLESETHANDLE(pool, grid, row, columns)) return MTABLEDELETE(pool, columns);
  if (!MTABLESETHANDLE(pool, columns, column, value)) {
    // The grid stays as it was: the new column table goes again, unless
    // its entry cannot be cleared, when it stays as an empty table.
    if (MTABLESETHANDLE(pool, grid, row, 0)) MTABLEDELETE(pool, columns);
    return 0;
  }
  return grid;
}

TX26_API uint32_t MGRIDGETHANDLE(HMPOOL pool, HMBLOCK grid, uint32_t row, uint16_t column, int16_t) {
  const HMBLOCK columns = MTABLEGETHANDLE(pool, grid, row);
  return columns ? MTABLEGETHANDLE(pool, columns, column) : 0;
}

// Visits only the row leaves that exist instead of looking up each of the
// 262,144 rows; the same column tables go.
TX26_API HMBLOCK MGRIDDELETE(HMPOOL pool, HMBLOCK grid) {
  if (!pool || !grid) return 0;
  mtable::ForEachValue(pool, grid, delete_column_table, pool);
  return MTABLEDELETE(pool, grid);
}

}  // extern "C"
