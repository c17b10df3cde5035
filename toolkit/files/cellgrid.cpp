// The cell store of an open file: cells kept in the pool through the grid,
// the cursor and its cell calls, column and row attributes.
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "toolkit/files/filectx.h"
#include "toolkit/files/sysapi.h"
#include "toolkit/storage/le.h"
#include "toolkit/storage/mpool.h"
#include "toolkit/storage/portable.h"
#include "tx26/core.h"

namespace {

// Field offsets of a stored cell (kStoredCellSize bytes, little-endian).
enum : size_t {
  kOffRow = 0,
  kOffCol = 4,  // 6: reserved, not written
  kOffType = 8,
  kOffWidth = 10,
  kOffDecimals = 12,
  kOffFlags = 14,
  kOffValue = 18,
};

// Copies a cell record: the fields, and of the text what is in use (up to
// and with its NUL). What lies after the NUL is never read, and a cell
// passes through the cursor on every store and fetch of a callback.
// Without with_text the copy's text is empty.
void CopyCell(CELLREC *to, const CELLREC *from, bool with_text = true) {
  std::memcpy(to, from, offsetof(CELLREC, szText));
  // Most cells are numbers, whose text is empty: no call for it.
  if (!with_text || from->szText[0] == '\0') {
    to->szText[0] = '\0';
    return;
  }
  const size_t n = strnlen(from->szText, TX_CELL_TEXT);
  std::memcpy(to->szText, from->szText, n < TX_CELL_TEXT ? n + 1 : n);
}

// The context itself, or null for a null pointer or a cell record.
FILECTX *AsContext(FILECTX *p) { return FileIsContext(p) ? p : nullptr; }

// The cell a cell call works on (the context's cursor, or the cell record
// given instead of a context) and the context whose cursor it is (null for
// a cell record), from one look-up.
struct CallCell {
  CELLREC *cell;
  FILECTX *owner;
  // The cursor was written: the grid takes it at the next move.
  void changed() const {
    if (owner) owner->iCursorChanged = 1;
  }
};
CallCell CellOfCall(FILECTX *p) {
  if (!p) return {nullptr, nullptr};
  if (FileIsContext(p)) return {&p->cellCursor, p};
  return {reinterpret_cast<CELLREC *>(p), nullptr};
}

// A cell place inside the grid's limits; negative rows and columns are
// outside, like those beyond the end. Without a grid, TXF_ANYSIZE lifts the
// row limit (the row count, one more than the last row, stays an int32).
bool InsideLimits(const FILECTX *ctx, int32_t row, int16_t col) {
  const uint32_t rows = FileAnySize(ctx) ? uint32_t(INT32_MAX) : uint32_t(TX_MAX_ROWS);
  return uint32_t(row) < rows && uint16_t(col) < uint16_t(TX_MAX_COLS);
}

// The cell of a value call: null after reporting TX26_ERR_ARGUMENT (no cell,
// or a required argument missing) or TX26_ERR_TYPE_MISMATCH (the cell has
// another type).
CallCell TypedCell(FILECTX *ctx, const void *arg, int16_t type) {
  const CallCell c = CellOfCall(ctx);
  if (!c.cell || !arg) {
    SysReportError(TX26_ERR_ARGUMENT);
    return {nullptr, nullptr};
  }
  if (c.cell->iType != type) {
    SysReportError(TX26_ERR_TYPE_MISMATCH);
    return {nullptr, nullptr};
  }
  return c;
}

// "COL" and the number: made for every column at each open, so without a
// formatted print.
void SetDefaultColName(COLATTR &slot, int col) {
  static_assert(sizeof slot.szName >= 9, "COL and five digits");
  std::memcpy(slot.szName, "COL", 3);
  *std::to_chars(slot.szName + 3, slot.szName + sizeof slot.szName - 1, col).ptr = '\0';
}

void SetColSlot(COLATTR &slot, int col, int16_t type, int16_t width, int16_t decimals, uint32_t flags,
                const char *name) {
  slot.iType = type;
  slot.iWidth = width;
  slot.iDecimals = decimals;
  slot.dwFlags = flags;
  if (name)
    W_STRMEMCPY(slot.szName, name, sizeof slot.szName);
  else
    SetDefaultColName(slot, col);
}

// The code of a failed pool call: a page that could not be written to the
// pool's file makes it a write failure (TX26_ERR_DISK_SPACE), not the
// full pool or failed lock it would seem, so that a full temporary
// directory is reported as what it is.
int16_t PoolCode(const FILECTX *ctx, int16_t code) {
  return ctx->hPool && ctx->hPool->bWriteFailed ? int16_t(TX26_ERR_DISK_SPACE) : code;
}

// A failure of the grid store: like a cell outside the limits, the file is
// aborted silently so that the filter stops instead of going on without
// the cell.
int16_t StoreFailed(FILECTX *ctx, int16_t code) {
  TFILEABORTPROCESS(ctx, 1, TXA_SILENT);
  return SysReportError(PoolCode(ctx, code));
}

// A new pool block holding text and its NUL; 0 after reporting.
uint32_t NewTextBlock(FILECTX *ctx, const char *text, int16_t *err) {
  const size_t n = strnlen(text, TX_CELL_TEXT - 1);
  const uint32_t h = MPOOLALLOC(ctx->hPool, uint16_t(n + 1));
  if (!h) {
    *err = TX26_ERR_MEMORY;
    return 0;
  }
  auto *p = static_cast<char *>(PoolLockTrusted(ctx->hPool, h));
  if (!p) {
    MPOOLFREE(ctx->hPool, h);
    *err = TX26_ERR_MEMORY_FAILURE;
    return 0;
  }
  std::memcpy(p, text, n);
  p[n] = '\0';
  PoolUnlockTrusted(ctx->hPool, h);
  return h;
}

// Keeps the cell in the grid. Nothing in the grid changes unless every
// step succeeds: the new text block and a new cell block are made first,
// the grid entry last, and a replaced text block is released at the end.
int16_t GridStore(FILECTX *ctx, const CELLREC *cell) {
  MPOOL *pool = ctx->hPool;
  bool found = true;
  const uint32_t existing =
      mgrid::TrustedGet(ctx->hGridPool, ctx->hGrid, uint32_t(cell->lRow), uint16_t(cell->iCol), &ctx->gridRow, &found);
  if (!found) return StoreFailed(ctx, TX26_ERR_MEMORY_FAILURE);
  int16_t err = 0;
  uint32_t text = 0;
  if (cell->iType == CELL_TEXT && !(text = NewTextBlock(ctx, cell->szText, &err))) return StoreFailed(ctx, err);
  uint32_t block = existing;
  if (!block && !(block = MPOOLALLOC(pool, kStoredCellSize))) {
    if (text) MPOOLFREE(pool, text);
    return StoreFailed(ctx, TX26_ERR_MEMORY);
  }
  auto undo = [&](int16_t code) {
    if (text) MPOOLFREE(pool, text);
    if (!existing) MPOOLFREE(pool, block);
    return StoreFailed(ctx, code);
  };
  auto *p = static_cast<uint8_t *>(PoolLockTrusted(pool, block));
  if (!p) return undo(TX26_ERR_MEMORY_FAILURE);
  uint32_t old_text = 0;
  if (existing && int16_t(GetU16(p + kOffType)) == CELL_TEXT) old_text = GetU32(p + kOffValue);
  PutU32(p + kOffRow, uint32_t(cell->lRow));
  PutU16(p + kOffCol, uint16_t(cell->iCol));
  PutU16(p + kOffType, uint16_t(cell->iType));
  PutU16(p + kOffWidth, uint16_t(cell->iWidth));
  PutU16(p + kOffDecimals, uint16_t(cell->iDecimals));
  PutU32(p + kOffFlags, cell->dwFlags);
  switch (cell->iType) {
    case CELL_SHORT: PutU64(p + kOffValue, uint16_t(cell->iValue)); break;
    case CELL_DOUBLE: PutDouble(p + kOffValue, cell->dValue); break;
    case CELL_TEXT: PutU64(p + kOffValue, text); break;
    default: PutU64(p + kOffValue, 0); break;
  }
  PoolUnlockTrusted(pool, block);
  if (!existing &&
      !mgrid::TrustedSet(ctx->hGridPool, ctx->hGrid, uint32_t(cell->lRow), uint16_t(cell->iCol), block, &ctx->gridRow))
    return undo(TX26_ERR_MEMORY);
  if (old_text) MPOOLFREE(pool, old_text);
  return 1;
}

}  // namespace

CELLREC *FileGetCell(void *p) { return CellOfCall(static_cast<FILECTX *>(p)).cell; }

int16_t FileStoreCell(FILECTX *ctx, const CELLREC *cell) {
  if (!ctx || !cell) return SysReportError(TX26_ERR_ARGUMENT);
  if (ctx->wPlanesUsed == 0) ctx->wPlanesUsed = 1;
  if (!InsideLimits(ctx, cell->lRow, cell->iCol)) {
    TFILEABORTPROCESS(ctx, 1, TXA_SILENT);
    return SysReportError(TX26_ERR_LIMIT_EXCEEDED);
  }
  if (cell->lRow + 1 > ctx->lActiveRows) ctx->lActiveRows = cell->lRow + 1;
  if (cell->iCol + 1 > ctx->wActiveCols) ctx->wActiveCols = uint16_t(cell->iCol + 1);
  int16_t r = 0;
  CELLREC pending;
  if (ctx->dwFlags & TXF_CALLBACK) {
    if (cell == &ctx->cellCursor) {
      // The application may move the cursor from its callback; the cell
      // to keep is the one it was shown (in no-store mode none is kept).
      if (!(ctx->dwFlags & TXF_NOSTORE)) {
        CopyCell(&pending, cell);
        cell = &pending;
      }
    } else {
      CopyCell(&ctx->cellCursor, cell);
    }
    r = FileNotifyCallback(ctx, TXE_STORE, reinterpret_cast<intptr_t>(ctx));
  }
  if (ctx->dwFlags & TXF_NOSTORE) return r;
  if (!ctx->hPool || !ctx->hGrid) return StoreFailed(ctx, TX26_ERR_MEMORY);
  return GridStore(ctx, cell);
}

int16_t FileFetchCell(FILECTX *ctx, CELLREC *cell) {
  if (!ctx || !cell) return SysReportError(TX26_ERR_ARGUMENT);
  if (uint32_t(cell->lRow) >= uint32_t(ctx->lActiveRows) || uint16_t(cell->iCol) >= ctx->wActiveCols) return 0;
  cell->iType = CELL_EMPTY;
  int16_t r = 0;
  if (ctx->dwFlags & TXF_CALLBACK) {
    // The application is told which cell is wanted through the cursor.
    ctx->cellCursor.lRow = cell->lRow;
    ctx->cellCursor.iCol = cell->iCol;
    r = FileNotifyCallback(ctx, TXE_FETCH, reinterpret_cast<intptr_t>(ctx));
    // Only a text cell has a text, as with the grid's cells: one left in
    // the cursor by an earlier text is not this cell's.
    if (r && cell != &ctx->cellCursor) CopyCell(cell, &ctx->cellCursor, ctx->cellCursor.iType == CELL_TEXT);
  }
  if (ctx->dwFlags & TXF_NOSTORE) return r;
  cell->iType = CELL_EMPTY;
  if (!ctx->hPool || !ctx->hGrid) return 1;
  bool found = true;
  const uint32_t block =
      mgrid::TrustedGet(ctx->hGridPool, ctx->hGrid, uint32_t(cell->lRow), uint16_t(cell->iCol), &ctx->gridRow, &found);
  if (!found) return SysReportError(PoolCode(ctx, TX26_ERR_MEMORY_FAILURE));
  if (!block) return 1;
  auto *p = static_cast<const uint8_t *>(PoolLockTrusted(ctx->hPool, block));
  if (!p) return SysReportError(PoolCode(ctx, TX26_ERR_MEMORY_FAILURE));
  cell->iType = int16_t(GetU16(p + kOffType));
  cell->iWidth = int16_t(GetU16(p + kOffWidth));
  cell->iDecimals = int16_t(GetU16(p + kOffDecimals));
  cell->dwFlags = GetU32(p + kOffFlags);
  uint32_t text = 0;
  switch (cell->iType) {
    case CELL_SHORT: cell->iValue = int16_t(GetU16(p + kOffValue)); break;
    case CELL_DOUBLE: cell->dValue = GetDouble(p + kOffValue); break;
    case CELL_TEXT: text = GetU32(p + kOffValue); break;
    default: cell->iType = CELL_EMPTY; break;
  }
  PoolUnlockTrusted(ctx->hPool, block);
  if (cell->iType == CELL_TEXT) {
    cell->szText[0] = '\0';
    if (text) {
      const auto *t = static_cast<const char *>(PoolLockTrusted(ctx->hPool, text));
      if (!t) return SysReportError(PoolCode(ctx, TX26_ERR_MEMORY_FAILURE));
      W_STRMEMCPY(cell->szText, t, TX_CELL_TEXT);
      PoolUnlockTrusted(ctx->hPool, text);
    }
  }
  return 1;
}

int16_t FileSetAllColAttributes(FILECTX *ctx, int16_t type, int16_t width, int16_t decimals, uint32_t flags,
                                const char *name) {
  if (!(ctx = AsContext(ctx))) return 0;
  for (int col = 0; col < TX_MAX_COLS; ++col) SetColSlot(ctx->aColAttr[col], col, type, width, decimals, flags, name);
  return 1;
}

int16_t CellSetText(CELLREC *cell, const char *text) {
  if (!cell || !text) return SysReportError(TX26_ERR_ARGUMENT);
  W_STRMEMCPY(cell->szText, text, TX_CELL_TEXT);
  return 1;
}

int16_t CellGetText(const CELLREC *cell, char *buffer, uint16_t size) {
  if (!cell || !buffer) return SysReportError(TX26_ERR_ARGUMENT);
  W_STRMEMCPY(buffer, cell->szText, size < TX_CELL_TEXT ? size : uint16_t(TX_CELL_TEXT));
  return 1;
}

int16_t CellGetTextSize(const CELLREC *cell, int16_t *size) {
  if (!cell || !size) return SysReportError(TX26_ERR_ARGUMENT);
  *size = int16_t(strnlen(cell->szText, TX_CELL_TEXT - 1) + 1);
  return 1;
}

int16_t CellIsEmpty(const CELLREC *cell) { return !cell || cell->iType == CELL_EMPTY || cell->iWidth == 0; }

extern "C" {

TX26_API int16_t TFILESETCURSOR(FILECTX *ctx, int32_t row, int16_t col, int16_t plane) {
  if (!(ctx = AsContext(ctx))) return SysReportError(TX26_ERR_ARGUMENT);
  if (ctx->iCursorChanged) {
    // Cleared first: a callback that moves the cursor stores nothing twice.
    ctx->iCursorChanged = 0;
    FileStoreCell(ctx, &ctx->cellCursor);
  }
  // Cleared as a whole record would be: the fields, and the text bytes in
  // use (those after its NUL are never read).
  CELLREC &c = ctx->cellCursor;
  std::memset(c.szText, 0, strnlen(c.szText, TX_CELL_TEXT));
  std::memset(&c, 0, offsetof(CELLREC, szText));
  c.lRow = row;
  c.iCol = col;
  c.iPlane = plane;
  c.iType = CELL_EMPTY;
  const int16_t r = FileFetchCell(ctx, &c);
  ctx->iCursorChanged = 0;
  return r;
}

TX26_API int16_t TFILEGETCURSOR(FILECTX *ctx, int32_t *row, int16_t *col, int16_t *plane) {
  // Like the other get calls, a CELLREC may stand in for the context: its
  // own place is read.
  const CELLREC *c = FileGetCell(ctx);
  if (!c) return SysReportError(TX26_ERR_ARGUMENT);
  if (row) *row = c->lRow;
  if (col) *col = c->iCol;
  if (plane) *plane = c->iPlane;
  return 1;
}

TX26_API int16_t TFILECELLSETATTRIBUTES(FILECTX *ctx, int16_t type, int16_t width, int16_t decimals,
                                        uint32_t flags) {
  const CallCell at = CellOfCall(ctx);
  CELLREC *c = at.cell;
  if (!c) return SysReportError(TX26_ERR_ARGUMENT);
  c->iType = type;
  c->iWidth = width;
  c->iDecimals = decimals;
  c->dwFlags = flags;
  at.changed();
  return 1;
}

TX26_API int16_t TFILECELLGETATTRIBUTES(FILECTX *ctx, int16_t *type, int16_t *width, int16_t *decimals,
                                        uint32_t *flags) {
  const CELLREC *c = FileGetCell(ctx);
  if (!c) return SysReportError(TX26_ERR_ARGUMENT);
  if (type) *type = c->iType;
  if (width) *width = c->iWidth;
  if (decimals) *decimals = c->iDecimals;
  if (flags) *flags = c->dwFlags;
  return 1;
}

TX26_API int16_t TFILECELLSETSHORT(FILECTX *ctx, int16_t value) {
  const CallCell at = TypedCell(ctx, &value, CELL_SHORT);
  if (!at.cell) return 0;
  at.cell->iValue = value;
  at.changed();
  return 1;
}

TX26_API int16_t TFILECELLGETSHORT(FILECTX *ctx, int16_t *value) {
  const CELLREC *c = TypedCell(ctx, value, CELL_SHORT).cell;
  if (!c) return 0;
  *value = c->iValue;
  return 1;
}

TX26_API int16_t TFILECELLSETDOUBLE(FILECTX *ctx, const double *value) {
  const CallCell at = TypedCell(ctx, value, CELL_DOUBLE);
  if (!at.cell) return 0;
  at.cell->dValue = *value;
  at.changed();
  return 1;
}

TX26_API int16_t TFILECELLGETDOUBLE(FILECTX *ctx, double *value) {
  const CELLREC *c = TypedCell(ctx, value, CELL_DOUBLE).cell;
  if (!c) return 0;
  *value = c->dValue;
  return 1;
}

TX26_API int16_t TFILECELLSETALPHA(FILECTX *ctx, const char *text) {
  const CallCell at = TypedCell(ctx, text, CELL_TEXT);
  if (!at.cell) return 0;
  CellSetText(at.cell, text);
  at.changed();
  return 1;
}

TX26_API int16_t TFILECELLGETALPHA(FILECTX *ctx, char *buffer, uint16_t size) {
  const CELLREC *c = TypedCell(ctx, buffer, CELL_TEXT).cell;
  return c ? CellGetText(c, buffer, size) : 0;
}

TX26_API int16_t TFILECELLSETDATE(FILECTX *ctx, int16_t day, int16_t month, int16_t year) {
  CELLREC *c = FileGetCell(ctx);
  if (!c) return SysReportError(TX26_ERR_ARGUMENT);
  return DateSetSerial(&c->dValue, day, month, year);
}

TX26_API int16_t TFILECELLGETDATE(FILECTX *ctx, int16_t *day, int16_t *month, int16_t *year) {
  const CELLREC *c = FileGetCell(ctx);
  if (!c) return SysReportError(TX26_ERR_ARGUMENT);
  return DateGetParts(&c->dValue, day, month, year);
}

TX26_API int16_t TFILECELLSETTIME(FILECTX *ctx, int16_t seconds, int16_t minutes, int16_t hours) {
  CELLREC *c = FileGetCell(ctx);
  if (!c) return SysReportError(TX26_ERR_ARGUMENT);
  return TimeSetSerial(&c->dValue, seconds, minutes, hours);
}

TX26_API int16_t TFILECELLGETTIME(FILECTX *ctx, int16_t *seconds, int16_t *minutes, int16_t *hours) {
  const CELLREC *c = FileGetCell(ctx);
  if (!c) return SysReportError(TX26_ERR_ARGUMENT);
  return TimeGetParts(&c->dValue, seconds, minutes, hours);
}

TX26_API int16_t TFILECELLGETASSTRING(FILECTX *ctx, char *buffer, uint16_t size) {
  return CellGetAsStringWork(FileGetCell(ctx), buffer, size);
}

TX26_API int16_t TFILECOLSETATTRIBUTES(FILECTX *ctx, uint16_t col, int16_t type, int16_t width, int16_t decimals,
                                       uint32_t flags, const char *name) {
  if (!(ctx = AsContext(ctx))) return 0;
  if (col >= TX_MAX_COLS) return SysReportError(TX26_ERR_COLUMN_LIMITS);
  SetColSlot(ctx->aColAttr[col], col, type, width, decimals, flags, name);
  return 1;
}

TX26_API int16_t TFILECOLGETATTRIBUTES(FILECTX *ctx, uint16_t col, int16_t *type, int16_t *width,
                                       int16_t *decimals, uint32_t *flags, char *name, uint16_t size) {
  if (!(ctx = AsContext(ctx))) return 0;
  if (col >= TX_MAX_COLS) return SysReportError(TX26_ERR_COLUMN_LIMITS);
  if (col >= ctx->wActiveCols) return 0;
  const COLATTR &slot = ctx->aColAttr[col];
  if (type) *type = slot.iType;
  if (width) *width = slot.iWidth;
  if (decimals) *decimals = slot.iDecimals;
  if (flags) *flags = slot.dwFlags;
  if (name) W_STRMEMCPY(name, slot.szName, size < kColNameSize ? size : uint16_t(kColNameSize));
  return 1;
}

TX26_API int16_t TFILEROWSETATTRIBUTES(FILECTX *ctx, int32_t row, int16_t value) {
  if (!(ctx = AsContext(ctx)) || !(ctx->dwFlags & TXF_ROWATTR)) return 0;
  if (uint32_t(row) >= uint32_t(TX_MAX_ROWS)) return SysReportError(TX26_ERR_ROW_BEYOND);
  const uint8_t bit = uint8_t(1u << (row & 7));
  if (value)
    ctx->abRowAttr[row >> 3] |= bit;
  else
    ctx->abRowAttr[row >> 3] &= uint8_t(~bit);
  return 1;
}

TX26_API int16_t TFILEROWGETATTRIBUTES(FILECTX *ctx, int32_t row, int16_t *value) {
  if (!(ctx = AsContext(ctx)) || !(ctx->dwFlags & TXF_ROWATTR)) return 0;
  if (uint32_t(row) >= uint32_t(TX_MAX_ROWS)) return SysReportError(TX26_ERR_ROW_BEYOND);
  if (!value) return SysReportError(TX26_ERR_ARGUMENT);
  *value = (ctx->abRowAttr[row >> 3] >> (row & 7)) & 1 ? 20 : 0;
  return 1;
}

}  // extern "C"
