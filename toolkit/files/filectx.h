// The open-file context and what the filters call on it: storing and
// fetching cells, aborting, column attributes, print header and footer.
// Filters include this header; it brings the cell-value helpers with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "toolkit/files/cellvalue.h"
#include "toolkit/storage/mgrid.h"
#include "tx26/bfile.h"
#include "tx26/files.h"
#include "tx26/pool.h"

// FILECTX.wMagic, which tells a context from a CELLREC (iMarker != 5).
constexpr int16_t kFileCtxMagic = 5;
constexpr int kPrintTextSize = 256;  // header and footer: 255 characters
constexpr int kFileNameSize = 256;   // 255 characters
constexpr int kColNameSize = 20;     // 19 characters
// Bytes of a stored cell in the pool: row, column, reserved, type, width,
// decimals, flags, value (little-endian, field by field).
constexpr uint16_t kStoredCellSize = 26;

struct COLATTR {
  int16_t iReserved;
  int16_t iType;
  int16_t iWidth;
  int16_t iDecimals;
  uint32_t dwFlags;
  char szName[kColNameSize];
};

// An open file. The toolkit allocates it zero-filled at open and frees it
// at close; the application holds only the pointer.
struct FILECTX {
  int16_t wMagic;          // kFileCtxMagic
  int16_t iClient;         // client slot of the opening task
  int32_t lActiveRows;     // highest stored row + 1, or as set
  uint16_t wActiveCols;    // highest stored column + 1, or as set
  uint16_t wPlanesUsed;    // 0 until the first cell is stored, then 1
  char szFileName[kFileNameSize];
  int16_t iFilter;         // registry indices
  int16_t iFormat;
  uint32_t dwFlags;        // TXF_...
  BFILE *hFile;            // the data file, opened and closed by the filter
  char szPrintHeader[kPrintTextSize];
  char szPrintFooter[kPrintTextSize];
  COLATTR aColAttr[TX_MAX_COLS];
  uint8_t abRowAttr[TX_MAX_ROWS / 8];  // one bit per row, with TXF_ROWATTR
  CELLREC cellCursor;
  int16_t iCursorChanged;  // 1 after a set call changed the cursor cell
  void *lpWork;            // the filter's work area, or null
  MPOOL *hPool;            // the file's pool (null with TXF_NOSTORE)
  MPOOL *hGridPool;        // the same pool, for the grid calls
  uint32_t hGrid;          // the cell grid in that pool
  int16_t iAbort;          // nonzero once the processing was aborted
  uint32_t dwAbortMode;    // TXA_SILENT: the abort records no error
  TFILECALLBACK lpfnCallback;  // called in the long form with TXF_LONGCALLBACK
  mgrid::RowCache gridRow;     // the cell store's last row in the grid
};

// The look-up of contexts behind FileIsContext. Each thread remembers the
// last context it found and the last pointer it found not to be one (a
// cell record handed to a callback is asked about for every cell); an
// open or a close anywhere makes every such memory stale (the generation
// moves on). The check of those memories is inline: the calls that take a
// context make it for every cell.
namespace filectx_detail {
struct LastFound {
  const void *ctx;
  uint64_t generation;
};
extern std::atomic<uint64_t> g_generation;
// The initial-exec model: a plain load, not a call, on every look-up.
extern __attribute__((tls_model("initial-exec"))) thread_local constinit LastFound t_found, t_not_found;
// The look-up in the list of open contexts, under its lock.
[[gnu::cold]] bool LookUp(const void *p);
}  // namespace filectx_detail

// True when p is the context of an open file: one the toolkit opened and
// has not closed yet. A stale pointer (a closed file's) or a foreign one is
// none, and is never read.
inline bool FileIsContext(const void *p) {
  using namespace filectx_detail;
  // The generation starts at 1, so the memories' first state (null at 0)
  // matches nothing.
  const uint64_t now = g_generation.load(std::memory_order_acquire);
  if (t_found.ctx == p && t_found.generation == now) return true;
  if (t_not_found.ctx == p && t_not_found.generation == now) return false;
  return LookUp(p);
}

// True when the context takes rows past TX_MAX_ROWS: TXF_ANYSIZE counts
// only where no grid has to hold the cells.
inline bool FileAnySize(const FILECTX *ctx) {
  return (ctx->dwFlags & (TXF_ANYSIZE | TXF_NOSTORE)) == (TXF_ANYSIZE | TXF_NOSTORE);
}

// The context's cursor cell when p is a FILECTX, otherwise p as a CELLREC.
CELLREC *FileGetCell(void *p);

// The common open (the registry indices are resolved by the caller).
int16_t FileOpen(FILECTX **out, const char *name, int16_t filter, int16_t format, uint32_t flags,
                 TFILECALLBACK callback);
// Makes the pool and the grid (nothing with TXF_NOSTORE).
int16_t FilePoolCreate(FILECTX *ctx);
// Calls the application's callback with the event; 0 without callback mode.
int16_t FileNotifyCallback(FILECTX *ctx, int16_t event, intptr_t param);
// 0 while the file is not aborted; then 1 on every call, each time
// reporting TX26_ERR_CALLBACK_ABORTED unless the abort is silent. Filters ask before each cell.
int16_t FileIsAborted(FILECTX *ctx);

// Keeps a cell from an import: in the grid and, in callback mode, shown to
// the application (TXE_STORE). A cell outside the grid's limits, or one the
// pool has no room for, aborts the file silently and gives 0 (TX26_ERR_LIMIT_EXCEEDED,
// TX26_ERR_MEMORY).
int16_t FileStoreCell(FILECTX *ctx, const CELLREC *cell);
// Fills cell (row and column set) for an export: 0 outside the active size,
// else 1 with the stored cell or an empty one (TXE_FETCH in callback mode).
int16_t FileFetchCell(FILECTX *ctx, CELLREC *cell);

// All 256 column slots alike; a null name gives each column its default
// name "COL<n>".
int16_t FileSetAllColAttributes(FILECTX *ctx, int16_t type, int16_t width, int16_t decimals,
                                uint32_t flags, const char *name);

int16_t FileSetPrintHeaderText(FILECTX *ctx, const char *text);
int16_t FileGetPrintHeaderText(FILECTX *ctx, char *buffer, uint16_t size);
int16_t FileSetPrintFooterText(FILECTX *ctx, const char *text);
int16_t FileGetPrintFooterText(FILECTX *ctx, char *buffer, uint16_t size);
