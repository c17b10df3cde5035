// Open files: opening for reading and writing, closing, the application's
// callback, aborting, and the per-file information calls.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "toolkit/files/filectx.h"
#include "toolkit/files/sysapi.h"
#include "toolkit/storage/portable.h"
#include "tx26/core.h"
#include "tx26/system.h"

static_assert(sizeof(FILECTX) <= 0xFFFF, "a FILECTX is one memory block");

namespace {

constexpr size_t kMaxFileName = kFileNameSize - 1;

// The two callback forms share one field; a procedure pointer converted
// through the generic procedure type comes back unchanged.
template <class To, class From>
To ProcCast(From proc) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(proc));
}

// A name the filters can open as given: not null and not longer than the
// context keeps (a cut name would open, or truncate, another file).
bool UsableName(const char *name) { return name && strnlen(name, kMaxFileName + 1) <= kMaxFileName; }

bool FilterRegistered(int16_t filter) { return filter >= 0 && filter < FilterGetCount(); }

// The contexts of the open files. A pointer is looked up here before it is
// read, so that a closed file's context (freed memory) answers as null.
struct LiveContexts {
  std::mutex lock;
  std::vector<const FILECTX *> open;
};
// Made when the library is loaded and never destroyed, so that it outlives
// every static destructor.
LiveContexts *const g_live = new LiveContexts;
LiveContexts &Live() { return *g_live; }

}  // namespace

namespace filectx_detail {
// Read on every look-up by every thread: on a cache line of its own.
alignas(64) std::atomic<uint64_t> g_generation{1};
thread_local constinit LastFound t_found{nullptr, 0}, t_not_found{nullptr, 0};

bool LookUp(const void *p) {
  if (!p) return false;
  LiveContexts &live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  const uint64_t now = g_generation.load(std::memory_order_relaxed);
  if (std::find(live.open.begin(), live.open.end(), p) == live.open.end()) {
    t_not_found = {p, now};
    return false;
  }
  t_found = {p, now};
  return true;
}
}  // namespace filectx_detail

namespace {

void AddLive(const FILECTX *ctx) {
  LiveContexts &live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  filectx_detail::g_generation.fetch_add(1, std::memory_order_acq_rel);
  live.open.push_back(ctx);
}

void RemoveLive(const FILECTX *ctx) {
  LiveContexts &live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  filectx_detail::g_generation.fetch_add(1, std::memory_order_acq_rel);
  auto it = std::find(live.open.begin(), live.open.end(), ctx);
  if (it != live.open.end()) {
    *it = live.open.back();
    live.open.pop_back();
  }
}

// Releases what an open made: the work area, the pool with its file, the
// context.
void FileRelease(FILECTX *ctx) {
  RemoveLive(ctx);
  if (ctx->lpWork) COREFREEPTR(ctx->lpWork);
  if (ctx->hPool) MPOOLDELETE(ctx->hPool);
  ctx->wMagic = 0;
  COREFREEPTR(ctx);
}

// Undoes an open that failed before the application saw the open event:
// no export (there is nothing to write) and no close event.
int16_t FileOpenFailed(FILECTX **out, FILECTX *ctx, int16_t code) {
  SysReportError(code);
  FileRelease(ctx);
  *out = nullptr;
  return 0;
}

int16_t CopyPrintText(char *field, const char *text) {
  if (text) W_STRMEMCPY(field, text, kPrintTextSize);
  return 1;
}

// The first checks of every open call: 0 after reporting.
int16_t OpenArguments(FILECTX **out, const char *name) {
  if (!out) return SysReportError(TX26_ERR_ARGUMENT);
  *out = nullptr;
  return UsableName(name) ? 1 : SysReportError(TX26_ERR_FILE_NAME);
}

// The last step of every open call: the mode and the callback flag added.
int16_t OpenResolved(FILECTX **out, const char *name, int16_t filter, int16_t format, uint32_t flags,
                     uint32_t mode, TFILECALLBACK callback) {
  flags |= mode;
  if (callback) flags |= TXF_CALLBACK;
  return FileOpen(out, name, filter, format, flags, callback);
}

int16_t ResolveFormat(const char *format, int16_t *filter, int16_t *index) {
  if (!FormatLookup(format, filter, index) || *index == -1) return SysReportError(TX26_ERR_FORMAT_NAME);
  if (*filter == -1) return SysReportError(TX26_ERR_FILTER_INDEX);
  return 1;
}

}  // namespace


int16_t FileNotifyCallback(FILECTX *ctx, int16_t event, intptr_t param) {
  if (!ctx || !(ctx->dwFlags & TXF_CALLBACK)) return 0;
  if (!ctx->lpfnCallback) return SysReportError(TX26_ERR_CALLBACK_FAILED);
  if (ctx->dwFlags & TXF_LONGCALLBACK) {
    auto proc = ProcCast<TFILECALLBACKLONG>(ctx->lpfnCallback);
    return SysCallApplication(proc, event, param, int32_t(0), int32_t(0));
  }
  return SysCallApplication(ctx->lpfnCallback, event, param);
}

int16_t FileIsAborted(FILECTX *ctx) {
  if (!ctx || ctx->iAbort == 0) return 0;
  if (!(ctx->dwAbortMode & TXA_SILENT)) SysReportError(TX26_ERR_CALLBACK_ABORTED);
  return 1;
}

int16_t FilePoolCreate(FILECTX *ctx) {
  if (ctx->dwFlags & TXF_NOSTORE) return 1;
  const int16_t slot = SysClientSlot();
  uint32_t options = 0;
  if (slot < 0 || !SysClientOptions(slot, &options)) return SysReportError(TX26_ERR_INIT_EXIT_MISMATCH);
  SysPoolClass pc;
  if (!SysPoolClassOf(options, &pc)) return SysReportError(TX26_ERR_OPEN_FLAGS);
  MPOOL *pool = nullptr;
  if (!MPOOLNEW(&pool, pc.page_size, pc.page_limit, pc.cache_pages, 0, nullptr, 0, 0) || !pool)
    return SysReportError(TX26_ERR_POOL_NEW);
  ctx->hPool = ctx->hGridPool = pool;
  if (!(ctx->hGrid = MGRIDNEW(pool))) return SysReportError(TX26_ERR_TABLE_NEW);
  return 1;
}

int16_t FileOpen(FILECTX **out, const char *name, int16_t filter, int16_t format, uint32_t flags,
                 TFILECALLBACK callback) {
  if (!out) return SysReportError(TX26_ERR_ARGUMENT);
  *out = nullptr;
  const int16_t slot = SysClientSlot();
  if (slot < 0) return SysReportError(TX26_ERR_CLIENT_INDEX);
  if (!(flags & (TXF_READ | TXF_WRITE))) return SysReportError(TX26_ERR_OPEN_FLAGS);
  if (!UsableName(name)) return SysReportError(TX26_ERR_FILE_NAME);

  auto *ctx = static_cast<FILECTX *>(COREALLOCPTR(sizeof(FILECTX), 0, nullptr, 0));
  if (!ctx) return SysReportError(TX26_ERR_MEMORY);
  *out = ctx;
  ctx->wMagic = kFileCtxMagic;
  AddLive(ctx);
  ctx->iClient = slot;
  W_STRMEMCPY(ctx->szFileName, name, sizeof ctx->szFileName);
  ctx->lpfnCallback = callback;
  ctx->iFilter = filter;
  ctx->iFormat = format;
  ctx->dwFlags = flags;
  FileSetAllColAttributes(ctx, 0, 0, 0, 0, nullptr);
  // The row attribute bits are clear: the context is allocated zero-filled.

  if (!FilePoolCreate(ctx)) return FileOpenFailed(out, ctx, TX26_ERR_TEMP_FILE);
  uint32_t caps = 0, work = 0;
  if (!FilterGetCaps(filter, &caps) || !FilterGetContextSize(filter, &work)) return FileOpenFailed(out, ctx, TX26_ERR_FILTER);
  if (work > 0) {
    if (work > 0xFFFF || !(ctx->lpWork = COREALLOCPTR(uint16_t(work), 0, nullptr, 0)))
      return FileOpenFailed(out, ctx, TX26_ERR_MEMORY);
  }
  if (caps & 0x20)
    ctx->dwFlags |= TXF_CAPS_20;
  else if (caps & 0x10)
    ctx->dwFlags |= TXF_CAPS_10;
  else if (caps & 0x08)
    ctx->dwFlags |= TXF_CAPS_08;

  FileNotifyCallback(ctx, TXE_OPEN, reinterpret_cast<intptr_t>(ctx));
  int16_t result = 1;
  if (ctx->iAbort == 0 && (ctx->dwFlags & TXF_READ)) result = FilterCallImport(filter, ctx);
  if (result) {
    TFILESETCURSOR(ctx, 0, 0, 0);
    return result;
  }
  // A failed import always names its reason: where a filter has none of
  // its own (a file that ends before its end mark), the data are corrupt.
  // An abort by the application is no failure of the file.
  if (ctx->iAbort == 0 && SysErrorCodeIsClear()) SysReportError(TX26_ERR_DATA_CORRUPT);
  // The import failed: the application saw the open, so it sees the close,
  // but nothing is written back.
  FileNotifyCallback(ctx, TXE_CLOSE, reinterpret_cast<intptr_t>(ctx));
  FileRelease(ctx);
  *out = nullptr;
  return 0;
}

extern "C" {

TX26_API int16_t TFILEOPENREADEX(FILECTX **out, const char *name, const char *format, uint32_t flags,
                                 TFILECALLBACK callback) {
  if (!OpenArguments(out, name)) return 0;
  if (!BFILEEXISTS(name, 0)) return SysReportError(TX26_ERR_FILE_OPEN);
  int16_t filter = -1, index = -1;
  if (!format || !format[0]) {
    if (!FormatGuess(name, &filter, &index)) return SysReportError(TX26_ERR_GUESS_FAILED);
  } else if (!ResolveFormat(format, &filter, &index)) {
    return 0;
  }
  return OpenResolved(out, name, filter, index, flags, TXF_READ, callback);
}

TX26_API int16_t TFILEOPENREAD(FILECTX **out, const char *name, const char *format, uint32_t flags) {
  return TFILEOPENREADEX(out, name, format, flags, nullptr);
}

TX26_API int16_t TFILEOPENIMPORTCB(FILECTX **out, const char *name, const char *format, uint32_t flags,
                                   TFILECALLBACKLONG callback) {
  return TFILEOPENREADEX(out, name, format, flags | TXF_LONGCALLBACK, ProcCast<TFILECALLBACK>(callback));
}

TX26_API int16_t TFILEOPENWRITEEX(FILECTX **out, const char *name, const char *format, uint32_t flags,
                                  TFILECALLBACK callback) {
  if (!OpenArguments(out, name)) return 0;
  if (!format) return SysReportError(TX26_ERR_FORMAT_NAME);
  int16_t filter = -1, index = -1;
  if (!ResolveFormat(format, &filter, &index)) return 0;
  return OpenResolved(out, name, filter, index, flags, TXF_WRITE, callback);
}

TX26_API int16_t TFILEOPENWRITE(FILECTX **out, const char *name, const char *format, uint32_t flags) {
  return TFILEOPENWRITEEX(out, name, format, flags, nullptr);
}

TX26_API int16_t TFILEOPENEXPORTCB(FILECTX **out, const char *name, const char *format, uint32_t flags,
                                   TFILECALLBACKLONG callback) {
  return TFILEOPENWRITEEX(out, name, format, flags | TXF_LONGCALLBACK, ProcCast<TFILECALLBACK>(callback));
}

TX26_API int16_t TFILECLOSE(FILECTX *ctx) {
  if (!FileIsContext(ctx)) return SysReportError(TX26_ERR_ARGUMENT);
  // A context left open when the registry went away (after the last
  // TSYSEXIT) has no filter to write it; its pool file still goes.
  if (FilterRegistered(ctx->iFilter)) {
    TFILESETCURSOR(ctx, 0, 0, 0);
    if (ctx->iAbort == 0 && (ctx->dwFlags & TXF_WRITE)) FilterCallExport(ctx->iFilter, ctx);
    FileNotifyCallback(ctx, TXE_CLOSE, reinterpret_cast<intptr_t>(ctx));
  }
  FileRelease(ctx);
  return 1;
}

TX26_API int16_t TFILEGETINFO(FILECTX *ctx, char *filename, char *filtername, char *formatname,
                              uint32_t *flags) {
  if (!FileIsContext(ctx)) return 0;
  if (filename) W_STRMEMCPY(filename, ctx->szFileName, kFileNameSize);
  if (filtername) FilterGetName(ctx->iFilter, filtername, 32);
  if (formatname) TSYSGETFORMATNAME(ctx->iFormat, formatname, 32);
  if (flags) *flags = ctx->dwFlags;
  return 1;
}

TX26_API int16_t TFILESETACTIVESIZE(FILECTX *ctx, int32_t rows, uint16_t cols, uint16_t planes) {
  if (!FileIsContext(ctx)) return 0;
  // An export that fetches every cell from the callback has no grid to fit.
  const bool any = FileAnySize(ctx) && (ctx->dwFlags & TXF_WRITE) && (ctx->dwFlags & TXF_CALLBACK);
  const uint32_t max_rows = any ? uint32_t(INT32_MAX) : uint32_t(TX_MAX_ROWS);
  if (uint32_t(rows) > max_rows || cols > TX_MAX_COLS || planes > 1) return SysReportError(TX26_ERR_LIMIT_EXCEEDED);
  ctx->lActiveRows = rows;
  ctx->wActiveCols = cols;
  ctx->wPlanesUsed = planes;
  return 1;
}

TX26_API int16_t TFILEGETACTIVESIZE(FILECTX *ctx, int32_t *rows, uint16_t *cols, uint16_t *planes) {
  if (!FileIsContext(ctx)) return 0;
  if (rows) *rows = ctx->lActiveRows;
  if (cols) *cols = ctx->wActiveCols;
  if (planes) *planes = ctx->wPlanesUsed;
  return 1;
}

TX26_API int16_t TFILESETPRINTHEADER(FILECTX *ctx, const char *text) {
  return FileIsContext(ctx) ? CopyPrintText(ctx->szPrintHeader, text) : 0;
}

TX26_API int16_t TFILEGETPRINTHEADER(FILECTX *ctx, char *buffer, uint16_t size) {
  if (!FileIsContext(ctx)) return 0;
  W_STRMEMCPY(buffer, ctx->szPrintHeader, size);
  return 1;
}

TX26_API int16_t TFILESETPRINTFOOTER(FILECTX *ctx, const char *text) {
  return FileIsContext(ctx) ? CopyPrintText(ctx->szPrintFooter, text) : 0;
}

TX26_API int16_t TFILEGETPRINTFOOTER(FILECTX *ctx, char *buffer, uint16_t size) {
  if (!FileIsContext(ctx)) return 0;
  W_STRMEMCPY(buffer, ctx->szPrintFooter, size);
  return 1;
}

TX26_API int16_t TFILEABORTPROCESS(FILECTX *ctx, int16_t flag, uint32_t mode) {
  if (!FileIsContext(ctx)) return SysReportError(TX26_ERR_ARGUMENT);
  ctx->iAbort = flag;
  ctx->dwAbortMode = mode;
  return 1;
}

}  // extern "C"

int16_t FileSetPrintHeaderText(FILECTX *ctx, const char *text) { return TFILESETPRINTHEADER(ctx, text); }
int16_t FileGetPrintHeaderText(FILECTX *ctx, char *buffer, uint16_t size) {
  return TFILEGETPRINTHEADER(ctx, buffer, size);
}
int16_t FileSetPrintFooterText(FILECTX *ctx, const char *text) { return TFILESETPRINTFOOTER(ctx, text); }
int16_t FileGetPrintFooterText(FILECTX *ctx, char *buffer, uint16_t size) {
  return TFILEGETPRINTFOOTER(ctx, buffer, size);
}
