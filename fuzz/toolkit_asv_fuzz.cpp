// Arbitrary bytes imported as each of the eight separated-value formats
// through a file and the real open call, and asked of the format check.
// Cells pass through the callback with the no-store flag (no pool, so the
// runs stay fast); besides the sanitizers: every cell lies within the
// grid, every text within a cell, and what CSV and TAB read they write
// (again through the callback) and read back the same, texts holding CR LF
// aside (a line end inside a quoted field comes back as LF). One input in
// 32 is repeated past 64 KiB, so that long lines, refills and the bound of
// a field over line ends are reached; those are imported with one format
// each and their cells are not looked at.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tx26wd16.h"

namespace {

using fuzzsupport::check;

// Positions an export asks for at most (a larger grid is not written).
constexpr int64_t kMaxPositions = 200000;

const char *const kFormats[] = {"TAB", "TXT", "CSV", "QSV", "ISV", "SSV", "SIV", "ETV"};

// The non-empty texts of an import, by place.
using Texts = std::map<std::pair<int32_t, int16_t>, std::string>;
Texts g_texts;
bool g_has_crlf = false;

// The place of the cursor cell: the cell stored, or the one asked for.
std::pair<int32_t, int16_t> Place(FILECTX *h) {
  int32_t row = -1;
  int16_t col = -1, plane = 0;
  TFILEGETCURSOR(h, &row, &col, &plane);
  return {row, col};
}

int16_t Store(int16_t event, intptr_t param) {
  if (event != TXE_STORE) return 1;
  auto *h = reinterpret_cast<FILECTX *>(param);
  const auto place = Place(h);
  check(place.first >= 0 && place.first < TX_MAX_ROWS && place.second >= 0 && place.second < TX_MAX_COLS,
        "cell inside the grid");
  int16_t type = 0, width = 0, decimals = 0;
  uint32_t flags = 0;
  TFILECELLGETATTRIBUTES(h, &type, &width, &decimals, &flags);
  check(type >= CELL_EMPTY && type <= CELL_TEXT, "cell type");
  char buf[1024];
  check(TFILECELLGETASSTRING(h, buf, sizeof buf) == 1, "text form");
  if (type == CELL_TEXT) {
    check(std::strlen(buf) <= 511 && width > 0, "text length");
    g_texts[place] = buf;
    if (std::strstr(buf, "\r\n")) g_has_crlf = true;
  }
  return 1;
}

// Supplies the cells of an export from g_texts.
int16_t Fetch(int16_t event, intptr_t param) {
  if (event != TXE_FETCH) return 1;
  auto *h = reinterpret_cast<FILECTX *>(param);
  auto it = g_texts.find(Place(h));
  if (it == g_texts.end()) {
    TFILECELLSETATTRIBUTES(h, CELL_EMPTY, 0, 0, 0);
  } else {
    TFILECELLSETATTRIBUTES(h, CELL_TEXT, int16_t(it->second.size()), 0, CELLF_LEFT);
    TFILECELLSETALPHA(h, it->second.c_str());
  }
  return 1;
}

// Imports the file with the format, its cells through Store (or, when
// !keep, handed to no one); false when the file is refused.
bool Import(const std::string &path, const char *format, int32_t *rows, uint16_t *cols, bool keep = true) {
  g_texts.clear();
  g_has_crlf = false;
  FILECTX *h = nullptr;
  TSYSCLEARERRORCODE();
  if (!TFILEOPENREADEX(&h, path.c_str(), format, TXF_NOSTORE, keep ? Store : nullptr)) {
    int16_t code = 0;
    TSYSGETERRORCODE(&code);
    check(code == 161, "only the field limit refuses a file");
    return false;
  }
  TFILEGETACTIVESIZE(h, rows, cols, nullptr);
  check(*rows >= 0 && *rows <= TX_MAX_ROWS && *cols <= TX_MAX_COLS, "active size");
  TFILECLOSE(h);
  return true;
}

void RoundTrip(const std::string &dir, const char *format, int32_t rows, uint16_t cols) {
  const std::string path = dir + "/round.txt";
  const Texts texts = g_texts;
  FILECTX *h = nullptr;
  check(TFILEOPENWRITEEX(&h, path.c_str(), format, TXF_NOSTORE, Fetch) == 1, "open for writing");
  TFILESETACTIVESIZE(h, rows, cols, 1);
  TSYSCLEARERRORCODE();
  TFILECLOSE(h);
  int16_t code = -1;
  TSYSGETERRORCODE(&code);
  check(code == 0, "export");
  int32_t back_rows = 0;
  uint16_t back_cols = 0;
  check(Import(path, format, &back_rows, &back_cols), "read back");
  check(g_texts == texts, "texts read back");
  BFILEERASE(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::Init(0x800);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dir = fuzzsupport::WorkDir();
  std::string bytes(reinterpret_cast<const char *>(data), size);
  const bool repeated = size > 0 && data[size - 1] % 32 == 1;
  if (repeated)
    while (bytes.size() < 70000) bytes.append(reinterpret_cast<const char *>(data), size);
  const std::string path =
      fuzzsupport::WriteInput("input.txt", reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  for (int16_t f = 18; f < 26; ++f) {
    TSYSCLEARERRORCODE();
    int16_t is = ASV_ISFILETHISFORMAT(path.c_str(), f);
    check(is == 0 || is == 1, "format check");
  }
  for (int i = 0; i < 8; ++i) {
    const char *format = kFormats[i];
    // A repeated input is imported with one format, named by its first byte.
    if (repeated && i != data[0] % 8) continue;
    int32_t rows = 0;
    uint16_t cols = 0;
    if (!Import(path, format, &rows, &cols, !repeated)) continue;
    bool exact = std::strcmp(format, "CSV") == 0 || std::strcmp(format, "TAB") == 0;
    if (exact && !repeated && !g_has_crlf && int64_t(rows) * cols <= kMaxPositions)
      RoundTrip(dir, format, rows, cols);
  }
  BFILEERASE(path.c_str());
  return 0;
}
