// What every format filter shares, so that no filter copies it: the start
// and end of its entry points (a file probed for detection, the data file
// of an import or export opened with the right mode and closed on every way
// out, the export's finish), the abort rule, the export's cell loop,
// buffered output whose failures are not lost. Little-endian fields come
// from toolkit/storage/le.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "toolkit/files/filectx.h"
#include "toolkit/storage/bfile.h"
#include "toolkit/storage/le.h"

// BFILECREATE modes of the data files.
constexpr uint32_t kTextRead = 0x00010001u;    // ASV, DIF, SYLK
constexpr uint32_t kTextWrite = 0x00010002u;
constexpr uint32_t kBinaryRead = 0x00008001u;  // WKS, WK3, XLS, DBF
constexpr uint32_t kBinaryWrite = 0x00008002u;

// The data file of one import or export. The constructor clears the
// context's file slot and opens the context's file name into it (a refused
// open reports TX26_ERR_FILE_OPEN); the destructor closes it and clears the slot, so every
// way out of an entry point closes the file.
class FilterDataFile {
 public:
  FilterDataFile(FILECTX *ctx, uint32_t mode);
  ~FilterDataFile();
  FilterDataFile(const FilterDataFile &) = delete;
  FilterDataFile &operator=(const FilterDataFile &) = delete;

  bool ok() const { return ctx_->hFile != nullptr; }
  BFILE *file() const { return ctx_->hFile; }

 private:
  FILECTX *ctx_;
};

// A file opened for detection (IsFileThisFormat), closed on every way out.
// A refused open reports TX26_ERR_FILE_OPEN (see ok()).
class FilterProbe {
 public:
  explicit FilterProbe(const char *name);
  ~FilterProbe();
  FilterProbe(const FilterProbe &) = delete;
  FilterProbe &operator=(const FilterProbe &) = delete;

  bool ok() const { return file_ != nullptr; }
  BFILE *file() const { return file_; }
  // The next n bytes: false when the file ends (or fails) first.
  bool read(void *buf, size_t n);

 private:
  BFILE *file_ = nullptr;
};

// A zero-filled block from COREALLOCPTR that is freed on every way out.
// A failed allocation reports TX26_ERR_MEMORY; test ok() (or the pointer) after.
class FilterBlock {
 public:
  explicit FilterBlock(size_t size);
  ~FilterBlock();
  FilterBlock(const FilterBlock &) = delete;
  FilterBlock &operator=(const FilterBlock &) = delete;

  bool ok() const { return p_ != nullptr; }
  template <class T>
  T *as() const { return static_cast<T *>(p_); }

 private:
  void *p_;
};

// The start of an import or export entry point: a null context is
// refused (TX26_ERR_ARGUMENT), the cell record is allocated
// (TX26_ERR_MEMORY); ok() tells. The data file is opened by open(), which
// an export calls only after the checks that can refuse it, so a refused
// export leaves an existing target as it was. The file is closed on every
// way out.
class FilterJob {
 public:
  explicit FilterJob(FILECTX *ctx);
  FilterJob(const FilterJob &) = delete;
  FilterJob &operator=(const FilterJob &) = delete;

  bool ok() const { return ctx_ != nullptr && cell_.ok(); }
  // Opens the context's data file with the mode (kTextRead ...); false
  // after reporting TX26_ERR_FILE_OPEN.
  bool open(uint32_t mode);
  // The start of an export: a format that is not one of the filter's
  // (format_ok false) is refused with TX26_ERR_FORMAT_INDEX before the
  // target is touched; then open(mode).
  bool open_export(bool format_ok, uint32_t mode);

  FILECTX *ctx() const { return ctx_; }
  CELLREC *cell() const { return cell_.as<CELLREC>(); }
  BFILE *file() const { return data_ ? data_->file() : nullptr; }

 private:
  FILECTX *ctx_;
  FilterBlock cell_;
  std::optional<FilterDataFile> data_;
};

// The abort rule: filters ask before each cell (import: before it is built;
// export: before it is fetched).
// The common answer (not aborted) is read inline: this runs for every cell.
inline bool FilterAborted(FILECTX *ctx) { return ctx && ctx->iAbort != 0 && FileIsAborted(ctx) != 0; }
// The result of an import or export that stopped because of an abort.
inline int16_t FilterAbortResult(const FILECTX *ctx) { return (ctx->dwFlags & TXF_ABORTOK) ? 1 : 0; }

// A cleared cell record at (row, column): the fields, and the text bytes
// in use (what lies after the text's NUL is never read; a record is
// cleared for every cell of an import or export).
inline void FilterClearCell(CELLREC *cell, int32_t row = 0, int16_t col = 0) {
  if (cell->szText[0]) std::memset(cell->szText, 0, strnlen(cell->szText, TX_CELL_TEXT));
  std::memset(cell, 0, offsetof(CELLREC, szText));
  cell->lRow = row;
  cell->iCol = col;
}

// Hands a cell of an import to FileStoreCell and tells whether it was
// kept: false when the store refused it, because it lies outside the
// grid's limits (TX26_ERR_LIMIT_EXCEEDED) or the pool has no room for it
// (TX26_ERR_MEMORY); the store has then reported the reason and aborted the
// file, and the import ends with 0 rather than succeed without the cell.
// In no-store mode the store gives the callback's answer, which is no
// refusal.
inline bool FilterKeepCell(FILECTX *ctx, const CELLREC *cell) {
  const bool inside = uint32_t(cell->lRow) < uint32_t(TX_MAX_ROWS) && uint16_t(cell->iCol) < uint16_t(TX_MAX_COLS);
  const int16_t kept = FileStoreCell(ctx, cell);
  return inside && (kept || (ctx->dwFlags & TXF_NOSTORE));
}

enum class FilterStep { Next, Stop };

// The export's cell loop: every row from 0 to the active rows - 1 and in
// each every column from 0 to the active columns - 1: the abort rule, a
// cleared record at that place, FileFetchCell; each cell fetched (inside
// the extent, possibly empty) goes to on_cell(const CELLREC&). After the
// last column of a row, on_row_end(row). Either may answer Stop: the loop
// ends with 0. Returns 1 after the last row, or the abort result.
template <class OnCell, class OnRowEnd>
int16_t FilterExportCells(FILECTX *ctx, CELLREC *cell, OnCell &&on_cell, OnRowEnd &&on_row_end) {
  const int32_t cols = ctx->wActiveCols;
  // The rows are read again after each one: a fetch callback may add rows
  // while the export runs (the tool's streamed convert learns them as the
  // cells come).
  for (int32_t row = 0; row < ctx->lActiveRows; ++row) {
    for (int32_t col = 0; col < cols; ++col) {
      if (FilterAborted(ctx)) return FilterAbortResult(ctx);
      FilterClearCell(cell, row, int16_t(col));
      if (FileFetchCell(ctx, cell) && on_cell(static_cast<const CELLREC &>(*cell)) == FilterStep::Stop) return 0;
    }
    if (on_row_end(row) == FilterStep::Stop) return 0;
  }
  return 1;
}

// Output of an export gathered in a buffer and written in large pieces.
// The first failed write reports TX26_ERR_DISK_SPACE ("No Disk Space.") and makes failed()
// true; later writes are dropped, so the export can finish its loop and
// still return 0.
class FilterOutput {
 public:
  explicit FilterOutput(BFILE *file, size_t capacity = 8192);
  ~FilterOutput();
  FilterOutput(const FilterOutput &) = delete;
  FilterOutput &operator=(const FilterOutput &) = delete;

  // False when the buffer could not be allocated (TX26_ERR_MEMORY reported).
  bool ok() const { return buf_ != nullptr; }
  bool failed() const { return failed_; }

  void put(const void *data, size_t n);
  void put(const char *text) { put(text, std::strlen(text)); }
  void put_byte(uint8_t b) {
    // Inline while the buffer has room: separators and record bytes come
    // one at a time.
    if (buf_ && !failed_ && fill_ < cap_) {
      buf_[fill_++] = char(b);
      return;
    }
    put(&b, 1);
  }
  void put_u16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    put(b, 2);
  }
  void put_u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(b, 4);
  }
  void put_double(double v);
  // Room for up to n bytes to be formed in place in the buffer (what it
  // holds is written out first when it has less room): the place, or null
  // when there is no buffer, n exceeds its capacity, or a write failed.
  // commit(k) then puts the first k bytes formed there.
  char *reserve(size_t n) { return buf_ && !failed_ && n <= cap_ - fill_ ? buf_ + fill_ : reserve_more(n); }
  void commit(size_t k) { fill_ += k; }
  void put_zeros(size_t n);
  // The 4-byte header of a binary record: opcode, data length.
  void put_record(uint16_t opcode, uint16_t length) {
    put_u16(opcode);
    put_u16(length);
  }
  // The file offset of the next byte put (the output starts at offset 0).
  int64_t position() const { return written_ + int64_t(fill_); }
  // Overwrites n bytes put earlier at offset at (a table written first and
  // filled in at the end); false when that part cannot be written.
  bool patch(int64_t at, const void *data, size_t n);
  // Writes what the buffer holds; false when that (or an earlier write) failed.
  bool flush();

 private:
  void write_out(const void *data, size_t n);
  // reserve when the buffer must be written out first (or cannot serve).
  char *reserve_more(size_t n);

  BFILE *file_;
  char *buf_;
  size_t cap_, fill_ = 0;
  int64_t written_ = 0;  // bytes handed to the file
  bool failed_ = false;
};

// The end of an export after its cell loop (result: the loop's): after an
// abort nothing more is written and the abort's result is returned; after
// a failed loop or write, 0; otherwise trailer() puts the closing records
// and the buffer is written out: 1, or 0 when a write failed.
template <class Trailer>
int16_t FilterFinishExport(FILECTX *ctx, FilterOutput &out, int16_t result, Trailer &&trailer) {
  if (ctx->iAbort) return FilterAbortResult(ctx);
  if (result != 1 || out.failed()) return 0;
  trailer();
  return out.flush() ? 1 : 0;
}

// Reads exactly n bytes at the current position: false on a short read.
bool FilterReadExact(BFILE *file, void *buf, size_t n);
