// Excel 2.x, 3.x and 4.0 worksheets over arbitrary bytes, through the real
// open and close calls: detection for the three formats, and the import
// as one of them (each target names its format; the seeds of each are
// that version's). Besides the sanitizers: detection answers 1 exactly
// for a worksheet BOF of the format's version; the import ends as a plain
// walk over the records says it must (result, error code, and how many
// cells it delivers); every cell lies in the sheet, with a text form.
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "toolkit/system/registry.h"
#include "tx26wd16.h"

namespace xlsfuzz {

using fuzzsupport::check;

inline uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

// The bytes the import reads from each record it reads, by the layouts
// of the records (0: a record it skips, or reads whatever its length).
inline unsigned LayoutBytes(uint16_t opcode) {
  struct Row {
    uint16_t opcode, bytes;
  };
  static const Row rows[] = {
      {0x0002, 9},  {0x0003, 15}, {0x0004, 8},  {0x0005, 9},  {0x0006, 15}, {0x0203, 14}, {0x0204, 8},
      {0x0205, 8},  {0x0206, 14}, {0x0406, 14}, {0x027E, 10}, {0x001E, 1},  {0x041E, 3},  {0x0043, 4},
      {0x0243, 5},  {0x0443, 5},  {0x0022, 2},  {0x0024, 4},  {0x007D, 6},  {0x0208, 14},
  };
  for (const Row &r : rows)
    if (r.opcode == opcode) return r.bytes;
  return 0;
}

inline bool IsCell(uint16_t opcode) {
  return (opcode >= 0x0002 && opcode <= 0x0006) || (opcode >= 0x0203 && opcode <= 0x0206) || opcode == 0x0406 ||
         opcode == 0x027E;
}

// What the import must do with a record stream.
struct Expected {
  bool ok = true;    // the open succeeds
  int16_t code = 0;  // 14, 16, 161 for a failed open; 123 when a record is over-long
  size_t cells = 0;  // cells delivered
};

// The header of the record at from: false when the stream ends before it.
inline bool Header(const uint8_t *data, size_t size, size_t from, uint16_t *op, uint16_t *len) {
  if (from + 4 > size) return false;
  *op = U16(data + from);
  *len = U16(data + from + 2);
  return true;
}

// The record loop of a walk, with the rules every BIFF import keeps: a
// record of 4096 bytes or more ends the import with 123, a record cut short
// ends it, one shorter than its layout (layout_bytes(op)) fails it with 14.
// Each other record goes to on_record(op, rec, len, at, e), which may move
// at past records it looks ahead to, and answers false to end the walk with
// e as it stands.
template <class LayoutBytes_, class OnRecord>
Expected WalkRecords(const uint8_t *data, size_t size, LayoutBytes_ layout_bytes, OnRecord on_record) {
  Expected e;
  size_t at = 0;
  uint16_t op, len;
  while (Header(data, size, at, &op, &len)) {
    if (len >= 4096) {
      e.code = 123;
      return e;
    }
    if (at + 4 + len > size) return e;  // cut short: the stream ends
    const uint8_t *rec = data + at + 4;
    at += 4 + size_t(len);
    if (len < layout_bytes(op)) return {false, 14, e.cells};
    if (!on_record(op, rec, len, at, e)) return e;
  }
  return e;
}

// A walk over the records, the way the format says the import goes.
inline Expected Walk(const uint8_t *data, size_t size) {
  return WalkRecords(data, size, LayoutBytes, [&](uint16_t op, const uint8_t *rec, uint16_t, size_t &at, Expected &e) {
    if (op == 0x000A) return false;
    if (op == 0x002F) {
      e = {false, 16, e.cells};
      return false;
    }
    if (!IsCell(op)) return true;
    // A formula with a text result takes the STRING of its kind after it;
    // one too short for its length field fails the formula's cell too.
    const bool formula = op == 0x0006 || op == 0x0206 || op == 0x0406;
    const uint8_t *value = rec + (op == 0x0006 ? 7 : 6);
    uint16_t next, next_len;
    if (formula && value[6] == 0xFF && value[7] == 0xFF && value[0] == 0 && Header(data, size, at, &next, &next_len) &&
        next == (op == 0x0006 ? 0x0007 : 0x0207) && next_len < 4096 && at + 4 + next_len <= size) {
      if (next_len < (op == 0x0006 ? 1 : 2)) {
        e = {false, 14, e.cells};
        return false;
      }
      at += 4 + size_t(next_len);
    }
    // A cell beyond the last column stops the import before it is delivered.
    if (U16(rec + 2) > 255) {
      e = {false, 161, e.cells};
      return false;
    }
    ++e.cells;
    return true;
  });
}

inline int16_t FormatIndex(const char *name) {
  int16_t filter = -1, format = -1;
  check(FormatLookup(name, &filter, &format) == 1, "format registered");
  return format;
}

// One input as the format (XLS2, XLS3 or XLS4).
inline void Run(const char *format, const uint8_t *data, size_t size) {
  // The large samples among the seeds would make every run slow; their
  // first 32 KiB hold every kind of record they have.
  if (size > 32768) size = 32768;
  const std::string in = fuzzsupport::WriteInput("in.xls", data, size);

  const char *formats[] = {"XLS2", "XLS3", "XLS4"};
  const uint16_t bofs[] = {0x0009, 0x0209, 0x0409};
  for (int i = 0; i < 3; ++i) {
    const bool bof = size >= 8 && U16(data) == bofs[i] && (U16(data + 2) == 4 || U16(data + 2) == 6) &&
                     size >= 4u + U16(data + 2) && U16(data + 6) == 0x0010;
    check(XLS_ISFILETHISFORMAT(in.c_str(), FormatIndex(formats[i])) == (bof ? 1 : 0), "detection by the BOF");
  }

  const Expected want = Walk(data, size);
  fuzzsupport::Sheet sheet;
  int16_t code = 0;
  const bool ok = fuzzsupport::Import(in, format, TXF_ROWATTR, &sheet, &code);
  check(ok == want.ok, "the import succeeds exactly when the records allow it");
  if (ok) {
    check(code == want.code || (want.code == 0 && code == 124), "the code of a finished import");
    check(sheet.rows <= 65536, "16-bit rows");
  } else {
    check(code == want.code, "a failed import names its reason");
  }
  for (const auto &entry : sheet.cells)
    check(entry.first.first < 65536 && entry.first.second < 256, "a delivered cell lies in the sheet");
  check(sheet.delivered == want.cells, "one cell for each cell record");
}

}  // namespace xlsfuzz

// The entry points of a target for the format.
#define XLS_FUZZ_TARGET(format)                                               \
  extern "C" int LLVMFuzzerInitialize(int *, char ***) {                      \
    fuzzsupport::Init(TX26_POOL_3000_2000);                                   \
    return 0;                                                                 \
  }                                                                           \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {   \
    xlsfuzz::Run(format, data, size);                                         \
    return 0;                                                                 \
  }
