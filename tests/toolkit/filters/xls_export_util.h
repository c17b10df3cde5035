// Helpers of the Excel export tests (2.x to 5.0): record data built field
// by field, records compared with what a file holds (shown as hex), the
// file offset of each record, and a fixture that runs one record writer
// on an output of its own.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/filters/conventions.h"
#include "xls_test_util.h"

namespace xlstest {

using sheettest::Double;
using sheettest::Get16;
using sheettest::Get32;
using sheettest::Out;
using sheettest::Record;
using sheettest::SetCell;
using sheettest::Short;
using sheettest::Text;

// Record data built field by field; hex("07 54") for bytes as printed.
struct D {
  Bytes b;
  D &u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  D &u16(uint16_t v) {
    Put16(b, v);
    return *this;
  }
  D &u32(uint32_t v) {
    Put32(b, v);
    return *this;
  }
  D &f64(double v) {
    PutF64(b, v);
    return *this;
  }
  D &text(const std::string &s) {
    sheettest::PutText(b, s);
    return *this;
  }
  D &hex(const std::string &h) {
    for (size_t i = 0; i + 1 < h.size(); ++i) {
      if (h[i] == ' ') continue;
      b.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
      ++i;
    }
    return *this;
  }
  D &zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  D &blanks(size_t n) {
    b.insert(b.end(), n, 0x20);
    return *this;
  }
};
inline Record R(uint16_t opcode, const D &d = D()) { return {opcode, d.b}; }
inline Record R(uint16_t opcode, const std::string &hex) { return R(opcode, D().hex(hex)); }

inline std::string Show(const Bytes &b) {
  std::string s;
  char x[4];
  for (uint8_t c : b) {
    std::snprintf(x, sizeof x, "%02x ", c);
    s += x;
  }
  return s;
}

// Compares got[from...] with want; gives the index after the last.
inline size_t ExpectRecords(const std::vector<Record> &got, size_t from, const std::vector<Record> &want,
                            const std::string &what) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (from + i >= got.size()) {
      ADD_FAILURE() << what << ": the file ends before expected record " << i;
      return got.size();
    }
    const Record &g = got[from + i];
    EXPECT_EQ(g.opcode, want[i].opcode) << what << ": record " << from + i;
    EXPECT_EQ(Show(g.data), Show(want[i].data)) << what << ": record " << from + i << " (opcode " << g.opcode << ")";
  }
  return from + want.size();
}

// The file offset of each record, and of the end.
inline std::vector<uint32_t> Offsets(const std::vector<Record> &records) {
  std::vector<uint32_t> at{0};
  for (const Record &r : records) at.push_back(at.back() + 4 + uint32_t(r.data.size()));
  return at;
}

// An export callback (TFILEOPENEXPORTCB, no cells kept) that gives the
// double 1.5 for every cell fetched and aborts the export silently at the
// kAbortAt-th; g_fetched counts the fetches.
inline int32_t g_fetched = 0;
constexpr int32_t kAbortAt = 5000;  // cells: past the first output buffers
inline int16_t AbortLate(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event != TXE_FETCH) return 1;
  auto *ctx = reinterpret_cast<FILECTX *>(param);
  if (++g_fetched == kAbortAt) TFILEABORTPROCESS(ctx, 1, TXA_SILENT);
  TFILECELLSETATTRIBUTES(ctx, CELL_DOUBLE, 0, 1, 0);
  const double v = 1.5;
  TFILECELLSETDOUBLE(ctx, &v);
  return 1;
}

// A small sheet of every kind of cell, with gaps (no record): rows 0 to 2,
// columns 0 to 2.
inline const std::vector<sheettest::Out> &SmallSheet() {
  using namespace sheettest;
  static const std::vector<Out> cells = {
      Short(0, 0, 7),
      Short(0, 1, -5),
      Double(0, 2, 2.5, 2, CELLF_FIXED),
      Text(1, 0, "abc"),
      Short(1, 1, 1, CELLF_BOOL),
      Double(1, 2, 35000 + kBase, 0, CELLF_DATE_MDY),
      Text(2, 2, "x", CELLF_RIGHT),
  };
  return cells;
}

// A sheet of every kind of cell (rows 0 to 4, columns 0 to 5) for the
// round trips through our import, and what the import must give back of
// it: every value, text (cut to 255), date, truth value; number formats and
// decimals; the alignment of texts where the version keeps it
// (alignment).
inline const std::vector<sheettest::Out> &RoundTripCells() {
  using namespace sheettest;
  static const std::vector<Out> cells = {
      Text(0, 0, "name"),
      Text(0, 1, "centred", CELLF_CENTER),
      Short(1, 0, 3),
      Short(1, 1, -5),
      Short(1, 2, 32767),
      Short(1, 3, -32768),
      Double(2, 0, 0.25, 2, CELLF_FIXED),
      Double(2, 1, 2415018.0 + 45000, 0, CELLF_DATE_MDY),
      Double(2, 2, -1234.5, 2, CELLF_CURRENCY),
      Double(2, 3, 0.75, 0, CELLF_TIME_HMS),
      Short(3, 0, 1, CELLF_BOOL),
      Double(3, 1, 0.5, 0, CELLF_BOOL),
      Double(3, 2, 1e300, 2, CELLF_SCIENTIFIC),
      Double(3, 3, 0.125, 1, CELLF_PERCENT),
      Text(4, 0, std::string(300, 'y')),
      Double(4, 5, 1234567.25, 0, CELLF_THOUSANDS),
  };
  return cells;
}
inline void ExpectRoundTrip(const sheettest::Sheet &s, const std::string &f, bool alignment) {
  EXPECT_EQ(s.at(0, 0).text, "name") << f;
  EXPECT_EQ(s.at(0, 1).flags & CELLF_CENTER, alignment ? CELLF_CENTER : 0u) << f;
  EXPECT_EQ(s.at(1, 0).text, "3") << f;
  EXPECT_EQ(s.at(1, 1).text, "-5") << f;
  EXPECT_EQ(s.at(1, 2).text, "32767") << f;
  EXPECT_EQ(s.at(1, 3).text, "-32768") << f;
  EXPECT_EQ(s.at(2, 0).dvalue, 0.25) << f;
  EXPECT_NE(s.at(2, 0).flags & CELLF_FIXED, 0u) << f;
  EXPECT_EQ(s.at(2, 1).type, CELL_DOUBLE) << f;
  EXPECT_EQ(s.at(2, 1).dvalue, 2415018.0 + 45000) << f;
  EXPECT_NE(s.at(2, 1).flags & CELLF_DATE_MDY, 0u) << f;
  EXPECT_EQ(s.at(2, 2).dvalue, -1234.5) << f;
  EXPECT_NE(s.at(2, 2).flags & CELLF_CURRENCY, 0u) << f;
  EXPECT_EQ(s.at(2, 3).dvalue, 0.75) << f;
  EXPECT_NE(s.at(2, 3).flags & CELLF_TIME_HMS, 0u) << f;
  for (int16_t c : {0, 1}) {
    EXPECT_EQ(s.at(3, c).type, CELL_SHORT) << f << " " << c;
    EXPECT_EQ(s.at(3, c).ivalue, 1) << f << " " << c;
    EXPECT_NE(s.at(3, c).flags & CELLF_BOOL, 0u) << f << " " << c;
  }
  EXPECT_EQ(s.at(3, 2).dvalue, 1e300) << f;
  EXPECT_NE(s.at(3, 2).flags & CELLF_SCIENTIFIC, 0u) << f;
  EXPECT_EQ(s.at(3, 3).dvalue, 0.125) << f;
  EXPECT_NE(s.at(3, 3).flags & CELLF_PERCENT, 0u) << f;
  EXPECT_EQ(s.at(4, 0).text, std::string(255, 'y')) << f;
  EXPECT_EQ(s.at(4, 5).dvalue, 1234567.25) << f;
  EXPECT_NE(s.at(4, 5).flags & CELLF_THOUSANDS, 0u) << f;
  EXPECT_EQ(s.at(4, 1).type, CELL_EMPTY) << f;
}

class BiffWriteTest : public XlsExportTest {
 protected:
  // The records a writer puts on an output, and its result.
  std::vector<Record> Written(const std::function<int16_t(FilterOutput &)> &write, int16_t *result = nullptr) {
    const std::string path = Path("records.bin");
    BFILE *f = nullptr;
    EXPECT_EQ(BFILECREATE(&f, path.c_str(), kBinaryWrite), 1);
    {
      FilterOutput out(f);
      const int16_t r = write(out);
      if (result) *result = r;
      EXPECT_TRUE(out.flush());
    }
    BFILECLOSE(f);
    return sheettest::ParseRecords(path);
  }
};

}  // namespace xlstest
