// Helpers of the Lotus worksheet tests: a builder of record streams, a
// reader of written files, and a test fixture whose pool files go to a
// test-owned directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tx26wd16.h"

namespace wkstest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes &b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutF64(Bytes &b, double v) {
  uint8_t raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
}
inline uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline double GetF64(const uint8_t *p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

// A record stream built record by record.
struct Sheet {
  Bytes bytes;

  Sheet &raw(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  Sheet &record(uint16_t opcode, const Bytes &data) { return record(opcode, uint16_t(data.size()), data); }
  // A record whose length field may differ from the data that follows.
  Sheet &record(uint16_t opcode, uint16_t length, const Bytes &data) {
    Put16(bytes, opcode);
    Put16(bytes, length);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  Sheet &bof(uint16_t version = 0x0406) {
    Bytes d;
    Put16(d, version);
    return record(0x00, d);
  }
  Sheet &eof() { return record(0x01, Bytes{}); }
  static Bytes Place(uint8_t format, uint16_t col, uint16_t row) {
    Bytes d{format};
    Put16(d, col);
    Put16(d, row);
    return d;
  }
  Sheet &integer(uint8_t format, uint16_t col, uint16_t row, int16_t value) {
    Bytes d = Place(format, col, row);
    Put16(d, uint16_t(value));
    return record(0x0D, d);
  }
  Sheet &number(uint8_t format, uint16_t col, uint16_t row, double value) {
    Bytes d = Place(format, col, row);
    PutF64(d, value);
    return record(0x0E, d);
  }
  Sheet &label(uint8_t format, uint16_t col, uint16_t row, char prefix, const std::string &text,
               bool terminated = true) {
    Bytes d = Place(format, col, row);
    d.push_back(uint8_t(prefix));
    d.insert(d.end(), text.begin(), text.end());
    if (terminated) d.push_back(0);
    return record(0x0F, d);
  }
  // A formula cell whose value is the 8 bytes given, with a 3-byte formula.
  Sheet &formula(uint8_t format, uint16_t col, uint16_t row, const Bytes &value8) {
    Bytes d = Place(format, col, row);
    d.insert(d.end(), value8.begin(), value8.end());
    Put16(d, 3);
    d.insert(d.end(), {0x01, 0x02, 0x03});
    return record(0x10, d);
  }
  Sheet &formula(uint8_t format, uint16_t col, uint16_t row, double value) {
    Bytes v;
    PutF64(v, value);
    return formula(format, col, row, v);
  }
  Sheet &formula_text(uint8_t format, uint16_t col, uint16_t row, const std::string &text) {
    Bytes d = Place(format, col, row);
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
    return record(0x33, d);
  }
  Sheet &col_width(uint16_t col, uint8_t width) {
    Bytes d;
    Put16(d, col);
    d.push_back(width);
    return record(0x08, d);
  }
  // Window settings with the default format and width (31 bytes).
  Sheet &window(uint8_t format, uint16_t width) {
    Bytes d(31, 0);
    d[4] = format;
    d[6] = uint8_t(width);
    d[7] = uint8_t(width >> 8);
    return record(0x07, d);
  }
};

// One record of a written file.
struct Record {
  uint16_t opcode;
  Bytes data;
};

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using testfiles::read_csv;

inline void WriteFile(const std::string &path, const Bytes &b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// The records of a file; a trailing piece that is no whole record fails
// the test.
inline std::vector<Record> Records(const std::string &path) {
  std::string s = ReadFile(path);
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

// A cell as the application reads it through the cursor.
struct Got {
  int16_t status = 0;  // the cursor move's result
  int16_t type = 0, width = 0, decimals = 0;
  uint32_t flags = 0;
  int16_t s = 0;
  double d = 0;
  std::string text;
};

inline Got CellAt(FILECTX *ctx, int32_t row, int16_t col) {
  Got g;
  g.status = TFILESETCURSOR(ctx, row, col, 0);
  TFILECELLGETATTRIBUTES(ctx, &g.type, &g.width, &g.decimals, &g.flags);
  if (g.type == CELL_SHORT) TFILECELLGETSHORT(ctx, &g.s);
  if (g.type == CELL_DOUBLE) TFILECELLGETDOUBLE(ctx, &g.d);
  if (g.type == CELL_TEXT) {
    char buf[TX_CELL_TEXT];
    TFILECELLGETALPHA(ctx, buf, sizeof buf);
    g.text = buf;
  }
  return g;
}

inline std::vector<int16_t> &Reported() {
  static std::vector<int16_t> codes;
  return codes;
}
inline int16_t RecordingHandler(int16_t, int16_t code, uint32_t, const char *, int16_t, uint32_t) {
  Reported().push_back(code);
  return 0;
}

// A client with a test-owned directory for the data files and, through
// TEMP, the pool files; every error reported is recorded.
class LotusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tx26-lotus-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    temp_ = dir_ + "/temp";
    ASSERT_EQ(::mkdir(temp_.c_str(), 0700), 0);
    ::setenv("TEMP", temp_.c_str(), 1);
    ::unsetenv("TMP");
    ASSERT_EQ(TSYSINIT(0x800), 1);
    Reported().clear();
    TSYSSETERRORHANDLER(RecordingHandler, 0);
  }
  void TearDown() override {
    EXPECT_EQ(TempFiles(), 0u) << "a pool file was left behind";
    TSYSEXIT(0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  size_t TempFiles() const { return testfiles::count_files(temp_); }
  static int16_t Error() {
    int16_t code = -1;
    TSYSGETERRORCODE(&code);
    return code;
  }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

  // Writes the bytes to a file and opens it for reading as that format
  // ("" guesses). Null when the open failed.
  FILECTX *Import(const Bytes &bytes, const char *format = "WK1", uint32_t flags = 0) {
    std::string path = Path("in.wk1");
    WriteFile(path, bytes);
    FILECTX *ctx = nullptr;
    TSYSCLEARERRORCODE();
    Reported().clear();
    if (!TFILEOPENREAD(&ctx, path.c_str(), format, flags)) return nullptr;
    return ctx;
  }

  std::string dir_, temp_;
};

}  // namespace wkstest
