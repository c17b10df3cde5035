// Arbitrary bytes imported as each of the eight separated-value formats
// through a file and the real open call, and asked of the format check.
// Besides the sanitizers: the active size stays within the grid, every
// text within a cell; and what CSV and TAB read, they write and read back
// the same (texts holding CR LF aside: a line end inside a quoted field
// comes back as LF). One input in 32 is repeated past 64 KiB, so that long
// lines, refills and the bound of a field over line ends are reached.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tx26wd16.h"

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

struct Dir {
  std::string path;
  Dir() {
    char tmpl[] = "/tmp/tx26-asv-fuzz-XXXXXX";
    check(mkdtemp(tmpl) != nullptr, "work directory");
    path = tmpl;
    setenv("TEMP", path.c_str(), 1);
    unsetenv("TMP");
  }
  ~Dir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
  }
};

const char *const kFormats[] = {"TAB", "TXT", "CSV", "QSV", "ISV", "SSV", "SIV", "ETV"};

void WriteFile(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  check(f != nullptr, "write the input");
  check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "write the input");
  std::fclose(f);
}

// Positions read through the cursor at most; a larger grid is only sized.
constexpr int64_t kMaxPositions = 200000;

struct Text {
  int32_t row;
  int16_t col;
  std::string text;
  bool operator==(const Text &) const = default;
};

struct Grid {
  int32_t rows = 0;
  uint16_t cols = 0;
  bool complete = false;    // every position was read
  std::vector<Text> texts;  // the non-empty text forms, row by row
  bool has_crlf = false;
};

// Every cell of an open file through the cursor.
Grid ReadGrid(FILECTX *h) {
  Grid g;
  uint16_t planes = 0;
  TFILEGETACTIVESIZE(h, &g.rows, &g.cols, &planes);
  check(g.rows >= 0 && g.rows <= TX_MAX_ROWS && g.cols <= TX_MAX_COLS, "active size");
  if (int64_t(g.rows) * g.cols > kMaxPositions) return g;
  g.complete = true;
  for (int32_t r = 0; r < g.rows; ++r) {
    for (int16_t c = 0; c < int16_t(g.cols); ++c) {
      check(TFILESETCURSOR(h, r, c, 0) == 1, "cursor inside the active size");
      int16_t type = 0, width = 0, decimals = 0;
      uint32_t flags = 0;
      TFILECELLGETATTRIBUTES(h, &type, &width, &decimals, &flags);
      check(type >= CELL_EMPTY && type <= CELL_TEXT, "cell type");
      char buf[1024];
      buf[0] = '\0';
      if (type == CELL_TEXT) {
        check(TFILECELLGETALPHA(h, buf, sizeof buf) == 1, "text");
        check(std::strlen(buf) <= 511 && width > 0, "text length");
      } else {
        TFILECELLGETASSTRING(h, buf, sizeof buf);
      }
      std::string text = buf;
      if (text.find("\r\n") != std::string::npos) g.has_crlf = true;
      if (!text.empty()) g.texts.push_back({r, c, text});
    }
  }
  return g;
}

// Writes the grid's texts with the format and reads the file back.
void RoundTrip(const std::string &dir, const char *format, const Grid &g) {
  std::string path = dir + "/round.txt";
  FILECTX *h = nullptr;
  check(TFILEOPENWRITE(&h, path.c_str(), format, 0) == 1, "open for writing");
  TFILESETACTIVESIZE(h, g.rows, g.cols, 1);
  for (const Text &t : g.texts) {
    TFILESETCURSOR(h, t.row, t.col, 0);
    TFILECELLSETATTRIBUTES(h, CELL_TEXT, int16_t(t.text.size()), 0, CELLF_LEFT);
    TFILECELLSETALPHA(h, t.text.c_str());
  }
  TSYSCLEARERRORCODE();
  TFILECLOSE(h);
  int16_t code = -1;
  TSYSGETERRORCODE(&code);
  check(code == 0, "export");
  check(TFILEOPENREAD(&h, path.c_str(), format, 0) == 1, "read back");
  Grid back = ReadGrid(h);
  TFILECLOSE(h);
  check(back.texts == g.texts, "texts read back");
  BFILEERASE(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static Dir dir;
  TSYSINIT(0x800);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dir = getenv("TEMP");
  std::string bytes(reinterpret_cast<const char *>(data), size);
  // Repeated inputs pass through the importer only: no cell is kept, so
  // tens of thousands of cells cost no grid.
  const bool repeated = size > 0 && data[size - 1] % 32 == 1;
  if (repeated)
    while (bytes.size() < 70000) bytes.append(reinterpret_cast<const char *>(data), size);
  const std::string path = dir + "/input.txt";
  WriteFile(path, bytes);
  for (int16_t f = 18; f < 26; ++f) {
    TSYSCLEARERRORCODE();
    int16_t is = ASV_ISFILETHISFORMAT(path.c_str(), f);
    check(is == 0 || is == 1, "format check");
  }
  for (const char *format : kFormats) {
    FILECTX *h = nullptr;
    TSYSCLEARERRORCODE();
    if (!TFILEOPENREAD(&h, path.c_str(), format, repeated ? TXF_NOSTORE : 0)) {
      int16_t code = 0;
      TSYSGETERRORCODE(&code);
      check(code == 161, "only the field limit refuses a file");
      continue;
    }
    if (repeated) {
      int32_t rows = -1;
      uint16_t cols = 0;
      TFILEGETACTIVESIZE(h, &rows, &cols, nullptr);
      check(rows >= 0 && rows <= TX_MAX_ROWS && cols <= TX_MAX_COLS, "active size");
      TFILECLOSE(h);
      continue;
    }
    Grid g = ReadGrid(h);
    TFILECLOSE(h);
    bool exact = std::strcmp(format, "CSV") == 0 || std::strcmp(format, "TAB") == 0;
    if (exact && g.complete && !g.has_crlf) RoundTrip(dir, format, g);
  }
  BFILEERASE(path.c_str());
  return 0;
}
