// What every test of open files and filters needs: a client with a
// test-owned directory (TEMP points at it, so the pool files land there and
// none may be left behind), a recording error handler, the error code,
// sheets read and written through the public calls, and a builder of binary
// record streams (a 16-bit opcode, a 16-bit length, the data), the layout
// of the Lotus and Excel files alike.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tx26wd16.h"

namespace sheettest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes &b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutF64(Bytes &b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(u >> (8 * i)));
}
inline void PutText(Bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }
inline uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline double GetF64(const uint8_t *p) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

inline void WriteFile(const std::string &path, const Bytes &b) {
  testfiles::write_bytes(path, std::string(b.begin(), b.end()));
}

// A binary record stream built record by record; filters' builders derive
// from it and add their own record kinds.
template <class Self>
struct RecordStream {
  Bytes bytes;

  Self &raw(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return self();
  }
  Self &record(uint16_t opcode, const Bytes &data) { return record(opcode, uint16_t(data.size()), data); }
  // A record whose length field may differ from the data that follows.
  Self &record(uint16_t opcode, uint16_t length, const Bytes &data) {
    Put16(bytes, opcode);
    Put16(bytes, length);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return self();
  }

 private:
  Self &self() { return static_cast<Self &>(*this); }
};
struct Records : RecordStream<Records> {};

// One record of a written file.
struct Record {
  uint16_t opcode;
  Bytes data;
};

// The records of a file; a trailing piece that is no whole record fails
// the test.
inline std::vector<Record> ParseRecords(const std::string &path) {
  std::string s = testfiles::read_bytes(path);
  const auto *p = reinterpret_cast<const uint8_t *>(s.data());
  std::vector<Record> out;
  size_t at = 0;
  while (at + 4 <= s.size()) {
    uint16_t op = Get16(p + at), len = Get16(p + at + 2);
    if (at + 4 + len > s.size()) break;
    out.push_back({op, Bytes(p + at + 4, p + at + 4 + len)});
    at += 4 + len;
  }
  EXPECT_EQ(at, s.size()) << path << ": a cut record at the end";
  return out;
}

// The calling thread's error code (-1 when it cannot be read).
inline int16_t ErrorCode() {
  int16_t code = -1;
  TSYSGETERRORCODE(&code);
  return code;
}

// Every code reported through the handler since the fixture's set-up (or
// the last clear).
inline std::vector<int16_t> &Reported() {
  static thread_local std::vector<int16_t> codes;  // each client thread its own
  return codes;
}
inline int16_t RecordingHandler(int16_t, int16_t code, uint32_t, const char *, int16_t, uint32_t) {
  Reported().push_back(code);
  return 0;
}

// One cell as the application reads it through the cursor.
struct Cell {
  int32_t row = 0;
  int16_t col = 0;
  int16_t status = 0;  // the cursor move's result
  int16_t type = CELL_EMPTY;
  int16_t width = 0, decimals = 0;
  uint32_t flags = 0;
  int16_t ivalue = 0;
  double dvalue = 0;
  std::string text;  // the text of a text cell; otherwise its text form
};

// The cell at (row, col) of an open file.
inline Cell CellAt(FILECTX *h, int32_t row, int16_t col) {
  Cell cell;
  cell.row = row;
  cell.col = col;
  cell.status = TFILESETCURSOR(h, row, col, 0);
  TFILECELLGETATTRIBUTES(h, &cell.type, &cell.width, &cell.decimals, &cell.flags);
  if (cell.type == CELL_SHORT) TFILECELLGETSHORT(h, &cell.ivalue);
  if (cell.type == CELL_DOUBLE) TFILECELLGETDOUBLE(h, &cell.dvalue);
  char buf[1024];
  if (cell.type == CELL_TEXT) {
    if (TFILECELLGETALPHA(h, buf, sizeof buf)) cell.text = buf;
  } else if (TFILECELLGETASSTRING(h, buf, sizeof buf)) {
    cell.text = buf;
  }
  return cell;
}

// What a test expects of one cell: the value counts for shorts and doubles.
struct Want {
  int16_t type;
  double value;
  int16_t width, decimals;
  uint32_t flags;
};
inline void ExpectCell(const Cell &got, const Want &want, const std::string &where) {
  EXPECT_EQ(got.type, want.type) << where;
  EXPECT_EQ(got.width, want.width) << where;
  EXPECT_EQ(got.decimals, want.decimals) << where;
  EXPECT_EQ(got.flags, want.flags) << where;
  if (want.type == CELL_SHORT) {
    EXPECT_EQ(got.ivalue, want.value) << where;
  }
  if (want.type == CELL_DOUBLE) {
    EXPECT_DOUBLE_EQ(got.dvalue, want.value) << where;
  }
}

// The number of a short or double cell.
inline double NumberOf(const Cell &cell) { return cell.type == CELL_SHORT ? cell.ivalue : cell.dvalue; }

// The date of the cell at (row, col) of an open file as "YYYY-MM-DD".
inline std::string DateAt(FILECTX *h, int32_t row, int16_t col) {
  int16_t day = 0, month = 0, year = 0;
  TFILESETCURSOR(h, row, col, 0);
  TFILECELLGETDATE(h, &day, &month, &year);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

struct Sheet {
  int16_t result = 0;  // of the open call
  int16_t error = 0;   // the error code after it
  int32_t rows = 0;
  uint16_t cols = 0;
  std::vector<Cell> cells;  // every position of the active size, row by row

  const Cell &at(int32_t row, int16_t col) const { return cells.at(size_t(row) * cols + size_t(col)); }
  // The texts of one row (numbers as their text form, empty cells as "").
  std::vector<std::string> texts(int32_t row) const {
    std::vector<std::string> out;
    for (int16_t c = 0; c < int16_t(cols); ++c) out.push_back(at(row, c).text);
    return out;
  }
};

// The texts of the first rows of a sheet, row by row.
inline void ExpectRows(const Sheet &sheet, const std::vector<std::vector<std::string>> &rows, const std::string &what) {
  ASSERT_GE(sheet.rows, int32_t(rows.size())) << what;
  for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(sheet.texts(int32_t(r)), rows[r]) << what << " row " << r;
}

// Every cell of the active size of an open file, through the cursor.
inline void ReadCells(FILECTX *h, Sheet *sheet) {
  uint16_t planes = 0;
  TFILEGETACTIVESIZE(h, &sheet->rows, &sheet->cols, &planes);
  for (int32_t r = 0; r < sheet->rows; ++r)
    for (int16_t c = 0; c < int16_t(sheet->cols); ++c) {
      sheet->cells.push_back(CellAt(h, r, c));
      EXPECT_EQ(sheet->cells.back().status, 1);
    }
}

// Reads a whole file: the open's result and error code and every cell.
inline Sheet ReadSheet(const std::string &path, const char *format, uint32_t flags = 0) {
  Sheet sheet;
  FILECTX *h = nullptr;
  TSYSCLEARERRORCODE();
  Reported().clear();
  sheet.result = TFILEOPENREAD(&h, path.c_str(), format, flags);
  sheet.error = ErrorCode();
  if (h) {
    ReadCells(h, &sheet);
    TFILECLOSE(h);
  }
  return sheet;
}

// Imports a file through the callback (TFILEOPENIMPORTCB), which aborts
// the file silently when it is shown the n-th cell: the open's result,
// with *shown the number of cells the callback saw.
inline size_t &AbortCounter() {
  static thread_local size_t shown = 0;
  return shown;
}
inline size_t &AbortAt() {
  static thread_local size_t n = 0;
  return n;
}
inline int16_t ImportAbortingAt(const std::string &path, const char *format, uint32_t flags, size_t n,
                                size_t *shown) {
  AbortCounter() = 0;
  AbortAt() = n;
  FILECTX *ctx = nullptr;
  const int16_t ok = TFILEOPENIMPORTCB(&ctx, path.c_str(), format, flags,
                                       [](int16_t event, intptr_t param, int32_t, int32_t) -> int16_t {
                                         if (event == TXE_STORE && ++AbortCounter() == AbortAt())
                                           TFILEABORTPROCESS(reinterpret_cast<FILECTX *>(param), 1, TXA_SILENT);
                                         return 1;
                                       });
  if (ctx) TFILECLOSE(ctx);
  *shown = AbortCounter();
  return ok;
}

// A cell to export.
struct Out {
  int32_t row;
  int16_t col;
  int16_t type;
  double value;
  std::string text;
  int16_t decimals = 0;
  uint32_t flags = 0;
};
inline Out Text(int32_t r, int16_t c, const std::string &s, uint32_t flags = CELLF_LEFT) {
  return {r, c, CELL_TEXT, 0, s, 0, flags};
}
inline Out Short(int32_t r, int16_t c, int16_t v, uint32_t flags = 0) {
  return {r, c, CELL_SHORT, double(v), "", 0, flags};
}
inline Out Double(int32_t r, int16_t c, double v, int16_t decimals = 2, uint32_t flags = 0) {
  return {r, c, CELL_DOUBLE, v, "", decimals, flags};
}

// Sets one cell of a file open for writing through the cursor.
inline void SetCell(FILECTX *h, const Out &o) {
  TFILESETCURSOR(h, o.row, o.col, 0);
  switch (o.type) {
    case CELL_TEXT:
      TFILECELLSETATTRIBUTES(h, CELL_TEXT, int16_t(o.text.size()), 0, o.flags);
      TFILECELLSETALPHA(h, o.text.c_str());
      break;
    case CELL_SHORT:
      TFILECELLSETATTRIBUTES(h, CELL_SHORT, 0, 0, o.flags);
      TFILECELLSETSHORT(h, int16_t(o.value));
      break;
    default:
      TFILECELLSETATTRIBUTES(h, CELL_DOUBLE, 0, o.decimals, o.flags);
      TFILECELLSETDOUBLE(h, &o.value);
      break;
  }
}

// A client of the toolkit with a test-owned directory for data files and,
// through TEMP, pool files; every error reported is recorded.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
    ASSERT_EQ(TSYSINIT(0x800), 1);
    Reported().clear();
    TSYSSETERRORHANDLER(RecordingHandler, 0);
  }
  void TearDown() override {
    EXPECT_EQ(TempFiles(), 0u) << "a pool file was left behind";
    TSYSEXIT(0);
  }

  // Files left in the pool directory.
  size_t TempFiles() const { return testfiles::count_files(temp_); }
  std::string Path(const std::string &name) const { return dir_.file(name); }
  const std::string &TempPath() const { return temp_; }

  // Opens a file for reading with the named format ("" guesses) after
  // clearing the error state: the context, or null when the open failed.
  static FILECTX *Open(const std::string &path, const char *format, uint32_t flags = 0) {
    FILECTX *h = nullptr;
    TSYSCLEARERRORCODE();
    Reported().clear();
    if (!TFILEOPENREAD(&h, path.c_str(), format, flags)) return nullptr;
    return h;
  }
  // Writes the bytes to a file (name in the test's directory) and opens it.
  FILECTX *Import(const Bytes &bytes, const char *format, uint32_t flags = 0, const std::string &name = "in.dat") {
    std::string path = Path(name);
    WriteFile(path, bytes);
    return Open(path, format, flags);
  }

  // Reads a whole file: the open's result and error code and every cell.
  static Sheet ReadSheet(const std::string &path, const char *format, uint32_t flags = 0) {
    return sheettest::ReadSheet(path, format, flags);
  }
  // Writes the bytes to a file and reads it.
  Sheet Read(const char *format, const std::string &bytes, uint32_t flags = 0, const std::string &name = "in.txt") {
    std::string path = Path(name);
    testfiles::write_bytes(path, bytes);
    return ReadSheet(path, format, flags);
  }
  Sheet Read(const char *format, const Bytes &bytes, uint32_t flags = 0, const std::string &name = "in.dat") {
    return Read(format, std::string(bytes.begin(), bytes.end()), flags, name);
  }

  // The format a guess names for the file, or "" when none is found.
  static std::string GuessedFormat(const std::string &path) {
    char format[32] = "";
    TSYSCLEARERRORCODE();
    if (TSYSGUESSFILEFORMAT(path.c_str(), format, sizeof format) != 1) return "";
    return format;
  }

  // Writes the cells with the named format to path; the error code after
  // the close (0 when the export succeeded).
  static int16_t WriteError(const std::string &path, const char *format, const std::vector<Out> &cells) {
    FILECTX *h = nullptr;
    if (!TFILEOPENWRITE(&h, path.c_str(), format, 0)) return ErrorCode();
    for (const Out &o : cells) SetCell(h, o);
    TFILESETCURSOR(h, 0, 0, 0);
    TSYSCLEARERRORCODE();
    TFILECLOSE(h);
    return ErrorCode();
  }

  // Writes the cells with the named format, expecting success; returns the
  // file's bytes.
  std::string Write(const char *format, const std::vector<Out> &cells, const std::string &name = "out.txt") {
    std::string path = Path(name);
    FILECTX *h = nullptr;
    EXPECT_EQ(TFILEOPENWRITE(&h, path.c_str(), format, 0), 1);
    if (!h) return "";
    for (const Out &o : cells) SetCell(h, o);
    TSYSCLEARERRORCODE();
    TFILECLOSE(h);
    EXPECT_EQ(ErrorCode(), 0);
    return testfiles::read_bytes(path);
  }

  testfiles::TempDir dir_;
  std::string temp_ = dir_.file("temp");
  testfiles::EnvVar temp_var_{"TEMP", temp_.c_str()};
  testfiles::EnvVar tmp_var_{"TMP", nullptr};
};

}  // namespace sheettest
