// What every format filter shares, so that no filter copies it: the data
// file in the context's slot, opened with the right mode and closed on
// every way out; the abort rule; the export's cell loop; buffered output
// whose failures are not lost; little-endian fields of binary records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "toolkit/files/filectx.h"
#include "toolkit/storage/bfile.h"

// BFILECREATE modes of the data files.
constexpr uint32_t kTextRead = 0x00010001u;    // ASV, DIF, SYLK
constexpr uint32_t kTextWrite = 0x00010002u;
constexpr uint32_t kBinaryRead = 0x00008001u;  // WKS, WK3, XLS, DBF
constexpr uint32_t kBinaryWrite = 0x00008002u;

// The data file of one import or export. The constructor clears the
// context's file slot and opens the context's file name into it (a refused
// open reports 10); the destructor closes it and clears the slot, so every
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

// A zero-filled block from COREALLOCPTR that is freed on every way out.
// A failed allocation reports 90; test ok() (or the pointer) after.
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

// The abort rule: filters ask before each cell (import: before it is built;
// export: before it is fetched).
inline bool FilterAborted(FILECTX *ctx) { return FileIsAborted(ctx) != 0; }
// The result of an import or export that stopped because of an abort.
inline int16_t FilterAbortResult(const FILECTX *ctx) { return (ctx->dwFlags & TXF_ABORTOK) ? 1 : 0; }

// A cleared cell record at (row, column).
inline void FilterClearCell(CELLREC *cell, int32_t row = 0, int16_t col = 0) {
  std::memset(cell, 0, sizeof(CELLREC));
  cell->lRow = row;
  cell->iCol = col;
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
  const int32_t rows = ctx->lActiveRows;
  const int32_t cols = ctx->wActiveCols;
  for (int32_t row = 0; row < rows; ++row) {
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
// The first failed write reports 125 ("No Disk Space.") and makes failed()
// true; later writes are dropped, so the export can finish its loop and
// still return 0.
class FilterOutput {
 public:
  explicit FilterOutput(BFILE *file, size_t capacity = 8192);
  ~FilterOutput();
  FilterOutput(const FilterOutput &) = delete;
  FilterOutput &operator=(const FilterOutput &) = delete;

  // False when the buffer could not be allocated (90 reported).
  bool ok() const { return buf_ != nullptr; }
  bool failed() const { return failed_; }

  void put(const void *data, size_t n);
  void put(const char *text) { put(text, std::strlen(text)); }
  void put_byte(uint8_t b) { put(&b, 1); }
  void put_u16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    put(b, 2);
  }
  void put_u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(b, 4);
  }
  void put_double(double v);
  void put_zeros(size_t n);
  // Writes what the buffer holds; false when that (or an earlier write) failed.
  bool flush();

 private:
  void write_out(const void *data, size_t n);

  BFILE *file_;
  char *buf_;
  size_t cap_, fill_ = 0;
  bool failed_ = false;
};

// Little-endian fields of binary records.
inline uint16_t GetU16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t GetI16(const uint8_t *p) { return int16_t(GetU16(p)); }
inline uint32_t GetU32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
double GetDouble(const uint8_t *p);
inline void PutU16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutDouble(uint8_t *p, double v);

// Reads exactly n bytes at the current position: false on a short read.
bool FilterReadExact(BFILE *file, void *buf, size_t n);
