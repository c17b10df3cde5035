// tx26: one cell as the tool sees it through the cursor calls, and the
// text forms the dump prints.
#pragma once

#include <cstdint>
#include <string>

#include "tx26wd16.h"

namespace tx26 {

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
// Copies the cursor cell of in to the cursor of out, at in's place: the
// next move of out's cursor stores it. Empty cells are not copied.
void CopyCursorCell(FILECTX *in, FILECTX *out);
// The active size, the column attributes and the print header and footer
// of in, given to out.
void CopyFileAttributes(FILECTX *in, FILECTX *out);
// The cell's text form (TFILECELLGETASSTRING) of the context's cursor cell.
std::string DisplayText(FILECTX *ctx);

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
