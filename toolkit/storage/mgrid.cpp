// Grids: a row table whose values are column tables, mapping (row, column)
// to a 32-bit value.
#include "toolkit/storage/mtable.h"

namespace {
constexpr uint32_t kGridRows = 0x40000;
constexpr uint32_t kGridRowSlots = 512;
constexpr uint32_t kGridColumns = 256;
constexpr uint32_t kGridColumnSlots = 16;

void delete_column_table(uint32_t table, void *pool) { MTABLEDELETE(static_cast<HMPOOL>(pool), table); }
}  // namespace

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
