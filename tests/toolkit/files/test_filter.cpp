/*
 * Acts as a filter whose import and export run from one shared state that a test can set and read.
 * Registration resets that state and hands the callbacks to the registry. From then on, import
 * feeds the listed cells to the store, while export fetches cells, records them and writes each as
 * a line. A hook, when set, replaces the whole body, though the call is still counted.
 */
#include "test_filter.h"

#include <cstdio>
#include <cstring>

#include "toolkit/system/registry.h"
#include "toolkit/system/system.h"
#include "tx26wd16.h"

namespace testfilter {
namespace {

State g_state;

int16_t TstInit(int16_t) { return 1; }

// A file shorter than the 8 magic bytes gives 0, as does one that cannot be opened.
int16_t TstIsFileThisFormat(const char *name, int16_t) {
  FILE *f = std::fopen(name, "rb");
  if (!f) return 0;
  char head[sizeof kMagic - 1] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

int32_t TstCaps(int16_t, int16_t, int16_t) { return -1; }

int16_t AbortResult(FILECTX *ctx) { return (ctx->dwFlags & TXF_ABORTOK) ? 1 : 0; }

int16_t TstImport(FILECTX *ctx) {
  ++g_state.imports;
  if (g_state.import_hook) return g_state.import_hook(ctx);
  g_state.store_results.clear();
  for (const CELLREC &c : g_state.cells) {
    // Checked before each store, so cells after an abort leave no entry in store_results.
    if (FileIsAborted(ctx)) return AbortResult(ctx);
    g_state.store_results.push_back(FileStoreCell(ctx, &c));
  }
  return 1;
}

int16_t TstExport(FILECTX *ctx) {
  ++g_state.exports;
  if (g_state.export_hook) return g_state.export_hook(ctx);
  g_state.fetched.clear();
  ctx->hFile = nullptr;
  if (!BFILECREATE(&ctx->hFile, ctx->szFileName, 0x8002)) return SysReportError(10);
  int16_t result = 1;
  // The break below leaves only the current row; a result of 0 is what ends this loop.
  for (int32_t row = 0; row < ctx->lActiveRows && result; ++row)
    for (int16_t col = 0; col < int16_t(ctx->wActiveCols); ++col) {
      if (FileIsAborted(ctx)) {
        result = AbortResult(ctx);
        break;
      }
      CELLREC c;
      std::memset(&c, 0, sizeof c);
      c.lRow = row;
      c.iCol = col;
      if (!FileFetchCell(ctx, &c)) continue;
      g_state.fetched.push_back(c);
      char text[1200];
      CellGetAsString(&c, text, sizeof text);
      char line[1300];
      // Text of at most 1199 characters plus three numbers and commas fits in 1300 bytes, so
      // nothing is cut.
      std::snprintf(line, sizeof line, "%d,%d,%d,%s", int(row), int(col), int(c.iType), text);
      W_FILEWRITELINE(ctx->hFile, line);
    }
  // The handle stays in the context when the close fails.
  ctx->hFile = BFILECLOSE(ctx->hFile) ? nullptr : ctx->hFile;
  return result;
}

}  // namespace

State &state() { return g_state; }

int16_t Register(uint32_t capabilities, uint32_t work_area) {
  // This also drops cells and hooks, so set them after registering.
  g_state = State{};
  g_state.filter = FilterRegister(kFilterName, "Test filter", 0, capabilities, 0x00020006, work_area);
  if (g_state.filter < 0) return 0;
  FilterSetEntry(g_state.filter, kEntryInit, reinterpret_cast<FilterProc>(TstInit));
  FilterSetEntry(g_state.filter, kEntryIsFileThisFormat, reinterpret_cast<FilterProc>(TstIsFileThisFormat));
  FilterSetEntry(g_state.filter, kEntryGetFileCaps, reinterpret_cast<FilterProc>(TstCaps));
  FilterSetEntry(g_state.filter, kEntryImport, reinterpret_cast<FilterProc>(TstImport));
  FilterSetEntry(g_state.filter, kEntryExport, reinterpret_cast<FilterProc>(TstExport));
  g_state.format = FormatRegister(g_state.filter, kFormat, "Test format");
  return g_state.format >= 0;
}

void WriteOwnFile(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(kMagic, 1, sizeof kMagic - 1, f);
  std::fputc(0, f);
  std::fclose(f);
}

CELLREC MakeCell(int32_t row, int16_t col, int16_t type, double value, const char *text) {
  CELLREC c;
  std::memset(&c, 0, sizeof c);
  c.lRow = row;
  c.iCol = col;
  c.iType = type;
  c.iWidth = 8;
  // The value is kept only for these two types; text is set whatever the type.
  if (type == CELL_SHORT) c.iValue = int16_t(value);
  if (type == CELL_DOUBLE) c.dValue = value;
  if (text) CellSetText(&c, text);
  return c;
}

}  // namespace testfilter
