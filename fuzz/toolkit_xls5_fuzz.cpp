// Excel 5.0 workbooks over arbitrary bytes, through the real open and
// close calls. An input is a BIFF5 record stream (the first 32 KiB): it is
// read as XLS5NonOle from a plain file and as XLS5 from a compound file
// whose "Book" it is; a compound file among the seeds is read as XLS5 and
// its Book stream, taken out through the compound-file calls, as
// XLS5NonOle. Mutations work on Book streams: a compound input is first
// replaced by its Book (the compound-file reader has its own target).
// Besides the sanitizers: detection answers 1 exactly for a stream that
// starts with the 8-byte BOF of the workbook globals, in the container of
// its format, and never reports anything for a file it does not take; both
// containers give the same import (result, code, every cell); the import
// ends as a plain walk over the records says it must (result, code, and
// how many cells it delivers).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/toolkit_xls_fuzz.h"
#include "tests/olefile/builder.h"
#include "tx26wd16.h"
#include "txole.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

namespace {

using fuzzsupport::check;
using xlsfuzz::Expected;
using xlsfuzz::U16;

constexpr size_t kMaxStream = 32768;

bool IsCompound(const uint8_t *data, size_t size) {
  static const uint8_t magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return size >= 8 && std::memcmp(data, magic, 8) == 0;
}

// The Book stream of a compound file, as the compound-file calls read it
// (at most kMaxStream bytes); false when it has none.
bool BookOf(const std::string &path, std::string *book) {
  HOLEFILE h = nullptr;
  if (BOLEFILEOPEN(&h, path.c_str(), 0, "Book") != 1 || !h) return false;
  book->assign(kMaxStream, '\0');
  uint32_t got = 0;
  const bool ok = BOLEFILEREAD(h, book->data(), kMaxStream, &got) == 1;
  book->resize(got);
  BOLEFILECLOSE(h);
  return ok;
}

// The bytes each record the import reads must hold (0: read to its
// length, or not read).
unsigned LayoutBytes(uint16_t opcode) {
  switch (opcode) {
    case 0x0809: return 4;
    case 0x041E: return 3;
    case 0x00E0: return 7;
    case 0x0055: case 0x0022: return 2;
    case 0x0006: case 0x0203: return 14;
    case 0x0204: case 0x00D6: case 0x0205: return 8;
    case 0x027E: return 10;
    case 0x007D: return 6;
    case 0x0208: return 14;
    default: return 0;
  }
}

bool IsFormulaRecord(uint16_t op) { return op == 0x04BC || op == 0x00BC || op == 0x0221 || op == 0x0236; }

// A walk over the records, the way the format says the import goes.
Expected Walk(const uint8_t *data, size_t size) {
  int sheets = -1;
  // A whole record at from, below the length limit.
  auto whole = [&](size_t from, uint16_t len) { return len < 4096 && from + 4 + len <= size; };
  return xlsfuzz::WalkRecords(data, size, LayoutBytes, [&](uint16_t op, const uint8_t *rec, uint16_t len, size_t &at,
                                                           Expected &e) {
    auto fail = [&](int16_t code) {
      e = {false, code, e.cells};
      return false;
    };
    switch (op) {
      case 0x0809:
        return !(U16(rec + 2) == 0x0010 && ++sheets > 0);
      case 0x002F:
        return fail(16);
      case 0x00BD: {  // one cell per whole entry before the last column
        const size_t n = len >= 12 ? (len - 6u) / 6u : 0;
        for (size_t k = 0; k < n; ++k) {
          if (U16(rec + 2) + k > 255) return fail(161);
          ++e.cells;
        }
        return true;
      }
      case 0x0006: {
        // A text result: the STRING after the formula or after its
        // SHRFMLA, ARRAY or TABLE records, which are passed over.
        if (rec[12] == 0xFF && rec[13] == 0xFF && rec[6] == 0) {
          uint16_t next, next_len;
          while (xlsfuzz::Header(data, size, at, &next, &next_len) && IsFormulaRecord(next) && whole(at, next_len))
            at += 4 + size_t(next_len);
          if (xlsfuzz::Header(data, size, at, &next, &next_len) && next == 0x0207 && whole(at, next_len)) {
            if (next_len < 2) return fail(14);
            at += 4 + size_t(next_len);
          }
        }
        break;
      }
      case 0x0203: case 0x0204: case 0x00D6: case 0x0205: case 0x027E:
        break;
      default:
        return true;
    }
    // A cell beyond the last column stops the import before it is delivered.
    if (U16(rec + 2) > 255) return fail(161);
    ++e.cells;
    return true;
  });
}

struct Outcome {
  bool ok = false;
  int16_t code = 0;
  fuzzsupport::Sheet sheet;
};

Outcome Import(const std::string &path, const char *format) {
  Outcome o;
  o.ok = fuzzsupport::Import(path, format, TXF_ROWATTR, &o.sheet, &o.code);
  return o;
}

void CheckSame(const Outcome &a, const Outcome &b) {
  check(a.ok == b.ok && a.code == b.code, "both containers give the same result and code");
  check(a.sheet.delivered == b.sheet.delivered && a.sheet.rows == b.sheet.rows && a.sheet.cols == b.sheet.cols,
        "both containers give the same extent");
  check(a.sheet.cells.size() == b.sheet.cells.size(), "both containers give the same cells");
  for (const auto &[at, x] : a.sheet.cells) {
    const auto it = b.sheet.cells.find(at);
    check(it != b.sheet.cells.end(), "a cell at the same place");
    const fuzzsupport::Cell &y = it->second;
    check(x.type == y.type && x.flags == y.flags && x.width == y.width && x.decimals == y.decimals && x.text == y.text,
          "the same cell");
    check((std::isnan(x.number) && std::isnan(y.number)) || x.number == y.number, "the same number");
  }
}

int16_t Detect(const std::string &path, const char *format) {
  TSYSCLEARERRORCODE();
  const int16_t r = XLS5_ISFILETHISFORMAT(path.c_str(), xlsfuzz::FormatIndex(format));
  check(fuzzsupport::ErrorCode() == 0, "detection of a readable file reports nothing");
  return r;
}

// A record stream: plain and in a compound file.
void RunStream(const uint8_t *data, size_t size) {
  const std::string plain = fuzzsupport::WriteInput("plain.xls", data, size);
  const std::string book(reinterpret_cast<const char *>(data), size);
  const std::string file = cfbtest::Build({cfbtest::Stream("Book", book)}).bytes;
  const std::string compound =
      fuzzsupport::WriteInput("compound.xls", reinterpret_cast<const uint8_t *>(file.data()), file.size());

  const bool globals = size >= 12 && U16(data) == 0x0809 && U16(data + 2) == 8 && U16(data + 6) == 0x0005;
  check(Detect(plain, "XLS5NonOle") == (globals ? 1 : 0), "a plain stream is XLS5NonOle by its BOF");
  check(Detect(plain, "XLS5") == 0, "a plain stream is no XLS5");
  check(Detect(compound, "XLS5") == (globals ? 1 : 0), "a Book stream is XLS5 by its BOF");
  check(Detect(compound, "XLS5NonOle") == 0, "a compound file is no XLS5NonOle");

  const Outcome a = Import(plain, "XLS5NonOle");
  const Outcome b = Import(compound, "XLS5");
  CheckSame(a, b);
  const Expected want = Walk(data, size);
  check(a.ok == want.ok, "the import succeeds exactly when the records allow it");
  if (a.ok)
    check(a.code == want.code || (want.code == 0 && a.code == 124), "the code of a finished import");
  else
    check(a.code == want.code, "a failed import names its reason");
  check(a.sheet.delivered == want.cells, "one cell for each cell record and MULRK entry");
}

// A compound file (a seed): as XLS5, and its Book as a plain stream.
void RunCompound(const uint8_t *data, size_t size) {
  const std::string path = fuzzsupport::WriteInput("seed.xls", data, size);
  std::string book;
  if (!BookOf(path, &book)) {
    const Outcome none = Import(path, "XLS5");
    check(!none.ok && none.code == TX26_ERR_FILE_OPEN, "a compound file without a Book is refused");
    return;
  }
  if (book.size() >= kMaxStream) return;  // only the head was taken out
  const std::string plain =
      fuzzsupport::WriteInput("book.xls", reinterpret_cast<const uint8_t *>(book.data()), book.size());
  CheckSame(Import(path, "XLS5"), Import(plain, "XLS5NonOle"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::Init(TX26_POOL_3000_2000);
  return 0;
}

// A compound input becomes its Book stream before it is mutated.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned int) {
  if (IsCompound(data, size)) {
    std::string book;
    if (BookOf(fuzzsupport::WriteInput("mutate.xls", data, size), &book) && !book.empty()) {
      size = std::min(book.size(), max_size);
      std::memcpy(data, book.data(), size);
    }
  }
  return LLVMFuzzerMutate(data, size, max_size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (IsCompound(data, size))
    RunCompound(data, size);
  else
    RunStream(data, size < kMaxStream ? size : kMaxStream);
  return 0;
}
