// tx26: one cell as the tool sees it through the cursor calls, and the
// text forms the dump prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tx26wd16.h"

namespace tx26 {

class Transcoder;

struct Cell {
  int32_t row = 0;
  int16_t col = 0;
  int16_t type = CELL_NONE;
  int16_t width = 0;
  int16_t decimals = 0;
  uint32_t flags = 0;
  int16_t short_value = 0;
  double double_value = 0;
  char text[TX_CELL_TEXT] = {};
};

// The context's cursor cell (row, column, attributes and value).
bool ReadCursorCell(FILECTX *ctx, Cell *cell);
// Sets the cursor of out to the cell's place and gives it the cell's
// attributes and value; the next cursor move stores it. Empty cells are
// set only when they carry a display form (a format given before the
// value, which a later cell at that place takes up).
void WriteCursorCell(FILECTX *out, const Cell &cell);
// Gives the cursor cell of out (at the place it has) the cell's
// attributes and value.
void SetCursorCell(FILECTX *out, const Cell &cell);
// The active size, the column attributes and the print header and footer
// of a context, held apart from it (an import's, handed to another thread).
struct FileAttributes {
  struct Column {
    uint16_t col;
    int16_t type, width, decimals;
    uint32_t flags;
    char name[20];
  };
  int32_t rows = 0;
  uint16_t cols = 0, planes = 0;
  std::vector<Column> columns;
  bool has_header = false, has_footer = false;
  char header[256] = "", footer[256] = "";
};
FileAttributes ReadFileAttributes(FILECTX *in);
// Gives out the attributes; names and texts through the transcoder (when
// given). A null out only transcodes them (what the transcoder counts).
void WriteFileAttributes(const FileAttributes &attributes, FILECTX *out, Transcoder *texts);
// The two above: in's attributes given to out.
void CopyFileAttributes(FILECTX *in, FILECTX *out, Transcoder *texts = nullptr);
// The cell's text form (TFILECELLGETASSTRING) of the context's cursor cell.
std::string DisplayText(FILECTX *ctx);
// The same for a cell held by the tool.
std::string DisplayText(const Cell &cell);

// A plain number (no date, time, percent, currency or truth form) as a
// text target is to write it: decimals and flags such that its text form
// is the shortest text that reads back as the same value, plain digits
// from 1e-4 to below 1e15, the exponent form elsewhere (at most 24
// characters, which the typed separated-text formats still read as a
// number). Other cells are left as they are.
void MakeNumberExact(int16_t type, double value, int16_t *decimals, uint32_t *flags);

// How a conversion treats what it carries: the code page of the source's
// texts and the target's (iconv names), and whether plain numbers go in
// their exact form (into text targets, unless --display).
struct ConvertPolicy {
  std::string from_encoding = "UTF-8", to_encoding = "UTF-8";
  bool exact_numbers = false;
};
// What transcoding did: characters replaced by '?', texts cut.
struct TextCounts {
  uint64_t replaced = 0, cut = 0;
};

// What a conversion does to each cell on its way: texts into the target's
// code page (null: as they are) and, for text targets, plain numbers in
// their exact form.
struct CellAdapter {
  Transcoder *texts = nullptr;
  bool exact_numbers = false;
  void Apply(Cell *cell) const;
};

// "empty", "short", "double", "text" (or "type N").
std::string TypeName(int16_t type);
// The shortest text that reads back as the same double ("1.5", "1e+300";
// "nan", "inf" and "-inf" for the values that have no digits).
std::string FormatDouble(double value);

// Text escaped for one TSV field: backslash, TAB, LF, CR as \\ \t \n \r,
// other control bytes as \xNN; other bytes as they are.
void AppendTsvEscaped(std::string *out, const char *text);
// A JSON string literal (with its quotes). The toolkit's texts are 8-bit
// without a declared encoding: valid UTF-8 is kept, every other byte is
// taken as Latin-1 (\u00NN), so the output is always valid JSON.
void AppendJsonString(std::string *out, const char *text);

}  // namespace tx26
