// Helpers of the separated-value tests: a test-owned directory (TEMP points
// at it, so the pool files land there), files read and written through the
// real open and close calls, and the cells of an open file.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tx26wd16.h"

namespace asvtest {

// One stored cell as the application reads it.
struct Cell {
  int32_t row = 0;
  int16_t col = 0;
  int16_t type = CELL_EMPTY;
  int16_t width = 0, decimals = 0;
  uint32_t flags = 0;
  int16_t ivalue = 0;
  double dvalue = 0;
  std::string text;
};

struct Sheet {
  int16_t result = 0;  // of the open call
  int16_t error = 0;   // the error code after it
  int32_t rows = 0;
  uint16_t cols = 0;
  std::vector<Cell> cells;  // every position of the active size, row by row

  const Cell &at(int32_t row, int16_t col) const { return cells.at(size_t(row) * cols + size_t(col)); }
  // The texts of one row (numbers as their text form, empty cells as "").
  std::vector<std::string> texts(int32_t row) const;
};

inline std::string ReadAll(const std::string &path) { return testfiles::read_bytes(path); }
inline void WriteAll(const std::string &path, const std::string &text) { testfiles::write_bytes(path, text); }

inline int16_t ErrorCode() {
  int16_t code = -1;
  TSYSGETERRORCODE(&code);
  return code;
}

// Every cell of the active size of an open file, through the cursor.
inline void ReadCells(FILECTX *h, Sheet *sheet) {
  uint16_t planes = 0;
  TFILEGETACTIVESIZE(h, &sheet->rows, &sheet->cols, &planes);
  for (int32_t r = 0; r < sheet->rows; ++r) {
    for (int16_t c = 0; c < int16_t(sheet->cols); ++c) {
      Cell cell;
      cell.row = r;
      cell.col = c;
      EXPECT_EQ(TFILESETCURSOR(h, r, c, 0), 1);
      TFILECELLGETATTRIBUTES(h, &cell.type, &cell.width, &cell.decimals, &cell.flags);
      char buf[1024];
      if (cell.type == CELL_SHORT) TFILECELLGETSHORT(h, &cell.ivalue);
      if (cell.type == CELL_DOUBLE) TFILECELLGETDOUBLE(h, &cell.dvalue);
      if (TFILECELLGETASSTRING(h, buf, sizeof buf)) cell.text = buf;
      sheet->cells.push_back(cell);
    }
  }
}

inline std::vector<std::string> Sheet::texts(int32_t row) const {
  std::vector<std::string> out;
  for (int16_t c = 0; c < int16_t(cols); ++c) out.push_back(at(row, c).text);
  return out;
}

// A test-owned directory for the data files and the pool files.
class AsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
    ASSERT_EQ(TSYSINIT(0x800), 1);
  }
  void TearDown() override {
    EXPECT_EQ(TempFiles(), 0u) << "a pool file was left behind";
    TSYSEXIT(0);
  }

  // Files left in the pool directory.
  size_t TempFiles() const { return testfiles::count_files(temp_); }
  std::string Path(const std::string &name) const { return dir_.file(name); }

  // Reads a file with the named format ("" guesses) and the given flags.
  Sheet ReadFile(const std::string &path, const char *format, uint32_t flags = 0) {
    Sheet sheet;
    FILECTX *h = nullptr;
    TSYSCLEARERRORCODE();
    sheet.result = TFILEOPENREAD(&h, path.c_str(), format, flags);
    sheet.error = ErrorCode();
    if (h) {
      ReadCells(h, &sheet);
      TFILECLOSE(h);
    }
    return sheet;
  }
  // Writes the text to a file and reads it with the named format.
  Sheet Read(const char *format, const std::string &text, uint32_t flags = 0) {
    std::string path = Path("in.txt");
    WriteAll(path, text);
    return ReadFile(path, format, flags);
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
  static Out Text(int32_t r, int16_t c, const std::string &s) { return {r, c, CELL_TEXT, 0, s}; }
  static Out Short(int32_t r, int16_t c, int16_t v) { return {r, c, CELL_SHORT, double(v), ""}; }
  static Out Double(int32_t r, int16_t c, double v, int16_t decimals = 2, uint32_t flags = 0) {
    return {r, c, CELL_DOUBLE, v, "", decimals, flags};
  }

  static void SetCell(FILECTX *h, const Out &o) {
    TFILESETCURSOR(h, o.row, o.col, 0);
    switch (o.type) {
      case CELL_TEXT:
        TFILECELLSETATTRIBUTES(h, CELL_TEXT, int16_t(o.text.size()), 0, CELLF_LEFT);
        TFILECELLSETALPHA(h, o.text.c_str());
        break;
      case CELL_SHORT:
        TFILECELLSETATTRIBUTES(h, CELL_SHORT, 0, 0, 0);
        TFILECELLSETSHORT(h, int16_t(o.value));
        break;
      default:
        TFILECELLSETATTRIBUTES(h, CELL_DOUBLE, 0, o.decimals, o.flags);
        TFILECELLSETDOUBLE(h, &o.value);
        break;
    }
  }
  // Writes the cells with the named format; returns the file's bytes.
  std::string Write(const char *format, const std::vector<Out> &cells, const std::string &name = "out.txt") {
    std::string path = Path(name);
    FILECTX *h = nullptr;
    EXPECT_EQ(TFILEOPENWRITE(&h, path.c_str(), format, 0), 1);
    if (!h) return "";
    for (const Out &o : cells) SetCell(h, o);
    TSYSCLEARERRORCODE();
    TFILECLOSE(h);
    EXPECT_EQ(ErrorCode(), 0);
    return ReadAll(path);
  }

  testfiles::TempDir dir_;
  std::string temp_ = dir_.file("temp");
  testfiles::EnvVar temp_var_{"TEMP", temp_.c_str()};
  testfiles::EnvVar tmp_var_{"TMP", nullptr};
};

}  // namespace asvtest
