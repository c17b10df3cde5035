// Symbolic link (SYLK) files: one record per line, a type letter followed
// by fields, each a semicolon and a field letter, then its value up to the
// next single semicolon (a doubled one belongs to the value). The export
// writes a fixed table of 33 number formats, a default format, the bounds,
// the column widths and, for each cell, an optional cell format record and
// the cell record; the import reads bounds, formats, widths and values.
//
// Records are read and written whole, whatever their length: a record is
// split into fields while its bytes are read, and only the fields the
// import uses are kept (the first kFieldKeep bytes of each), so a long
// line costs no memory and never becomes two records.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/registration.h"
#include "toolkit/filters/textlines.h"
#include "toolkit/storage/portable.h"
#include "toolkit/system/system.h"
#include "tx26/core.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"SYLK", "Microsoft SYLK"},
};
const FilterRegistration kRegistration = {
    .name = "SYLK",
    .description = "Microsoft Symbolic Link File Format",
    .capabilities = 0x188,
    .work_area_size = 4,  // registered, though this filter needs none
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

// The format table of the export, one P record each; a format's number is
// its place.
const char *const kFormatTable[] = {
    "P;PGeneral",
    "P;P0",
    "P;P0.00",
    "P;P#,##0",
    "P;P#,##0.00",
    "P;P#,##0_);;\\(#,##0\\)",
    "P;P#,##0_);;[Red]\\(#,##0\\)",
    "P;P#,##0.00_);;\\(#,##0.00\\)",
    "P;P#,##0.00_);;[Red](#,##0.00)",
    "P;P\"$\"#,##0_);\\(\"$\"#,##0\\)",
    "P;P\"$\"#,##0_);;[Red]\\(\"$\"#,##0\\)",
    "P;P\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",
    "P;P\"$\"#,##0.00_);;[Red]\\(\"$\"#,##0.00\\)",
    "P;P0%",
    "P;P0.00%",
    "P;P0.00E+00",
    "P;P#\\ ?/?",
    "P;P#\\ ?\?/?\?",  // an escaped question mark: no trigraph
    "P;Pm/d/yy",
    "P;Pd\\-mmm\\-yy",
    "P;Pd\\-mmm",
    "P;Pmmm\\-yy",
    "P;Ph:mm\\ AM/PM",
    "P;Ph:mm:ss\\ AM/PM",
    "P;Ph:mm",
    "P;Ph:mm:ss",
    "P;Pm/d/yy\\ h:mm",
    "P;Pm/d/yy h:mm:ss",
    "P;P0.0",
    "P;P0.000",
    "P;P0.0000",
    "P;P0.00000",
    "P;P0.000000",
};
constexpr int kFormatCount = int(std::size(kFormatTable));
static_assert(kFormatCount == 33);
constexpr const char *kProducer = "Tabulex";

// Spreadsheet day counts start on 30 December 1899.
constexpr double kDayBase = kSerialSpreadsheetBase;
// Detection reads its first four lines with this bound.
constexpr size_t kProbeLine = 64;

// The flags a format number stands for in files that other programs write
// (their format tables share the numbers of Excel's).
uint32_t ForeignFormatFlags(int64_t n) {
  if (n == 1) return CELLF_BOOL | CELLF_THOUSANDS;
  if (n == 2 || n == 30 || n == 32 || n == 33) return CELLF_FIXED;
  if (n >= 3 && n <= 8) return CELLF_THOUSANDS;
  if (n >= 9 && n <= 12) return CELLF_CURRENCY;
  if (n == 13 || n == 14) return CELLF_PERCENT;
  if (n == 15) return CELLF_SCIENTIFIC;
  if (n >= 18 && n <= 20) return CELLF_DATE_MDY;
  if (n == 21) return CELLF_DATE_MD;
  if (n == 22) return CELLF_DATE_MY;
  if ((n >= 23 && n <= 26) || n == 28 || n == 29 || n == 31) return CELLF_TIME_HMS;
  if (n == 27) return CELLF_DATETIME;
  return CELLF_GENERAL;  // 0, 16, 17 and any number outside 1 to 33
}

// The flags of a format number of our own table (kFormatTable): the
// inverse of OurFormatNumber.
uint32_t OwnFormatFlags(int64_t n) {
  if (n == 1) return CELLF_BOOL;
  if (n == 2 || (n >= 28 && n <= 32)) return CELLF_FIXED;
  if (n >= 3 && n <= 8) return CELLF_THOUSANDS;
  if (n >= 9 && n <= 12) return CELLF_CURRENCY;
  if (n == 13 || n == 14) return CELLF_PERCENT;
  if (n == 15) return CELLF_SCIENTIFIC;
  if (n == 18 || n == 19) return CELLF_DATE_MDY;
  if (n == 20) return CELLF_DATE_MD;
  if (n == 21) return CELLF_DATE_MY;
  if (n >= 22 && n <= 25) return CELLF_TIME_HMS;
  if (n == 26) return CELLF_DATETIME;
  if (n == 27) return CELLF_DATETIME | CELLF_TIME_HMS;
  return CELLF_GENERAL;  // 0, 16, 17 and any number outside the table
}

uint32_t FormatLetterFlags(char c) {
  switch (c) {
    case '$': return CELLF_CURRENCY;
    case '%': return CELLF_PERCENT;
    case 'E': return CELLF_SCIENTIFIC;
    case 'F': return CELLF_FIXED;
    case 'I': return CELLF_BOOL;
    default: return CELLF_GENERAL;
  }
}

uint32_t AlignmentFlags(char c) {
  switch (c) {
    case 'C': return CELLF_CENTER;
    case 'L': return CELLF_LEFT;
    case 'R': return CELLF_RIGHT;
    case 'X': return CELLF_REPEAT;
    default: return CELLF_GENERAL;
  }
}

// Whether line begins with prefix, a to z compared without regard to case.
bool BeginsIgnoringCase(const char *line, const char *prefix) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (; *prefix; ++line, ++prefix)
    if (lower(*line) != lower(*prefix)) return false;
  return true;
}

// ---- import -------------------------------------------------------------

// A whole number at s (blanks, a sign, digits), held within +-1e12;
// false when no digit is there. s moves past it.
bool NextWhole(const char *&s, int64_t *value) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (*s < '0' || *s > '9') return false;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s)
    if (v < 1000000000000) v = v * 10 + (*s - '0');
  *value = negative ? -v : v;
  return true;
}

int64_t Whole(const char *s) {
  int64_t v = 0;
  NextWhole(s, &v);
  return v;
}

int16_t ToShort(int64_t v) { return int16_t(v < 0 ? 0 : v > 0x7FFF ? 0x7FFF : v); }

// The fields of one record that the import reads, each kept up to
// kFieldKeep - 1 bytes: enough for a quoted text of 511 characters in
// which each character is written as a three-byte escape.
constexpr size_t kFieldKeep = 2048;
constexpr char kFieldLetters[] = "DFHKNPWXY";
constexpr int kFieldSlots = int(sizeof kFieldLetters - 1);

struct Field {
  bool present;
  size_t length;  // of the whole value
  char value[kFieldKeep];
};

// The bytes of a line kept to compare it with a P record of our table.
constexpr size_t kHeadKeep = 64;

struct Record {
  char type;  // the line's first byte; 0 for an empty line
  size_t length;
  char head[kHeadKeep];
  Field fields[kFieldSlots];

  const Field *field(char letter) const {
    const char *at = std::strchr(kFieldLetters, letter);
    const Field &f = fields[at - kFieldLetters];
    return f.present ? &f : nullptr;
  }
  const char *value(char letter) const {
    const Field *f = field(letter);
    return f ? f->value : nullptr;
  }
};
static_assert(sizeof(Record) <= 0xFFFF, "one block");

// Reads the current line of in as a record: a field starts at a single
// semicolon (one neither preceded nor followed by another) and runs to
// the next one; a run of two or more semicolons belongs to the value. The
// first field of each letter counts.
class RecordReader {
 public:
  explicit RecordReader(Record *r) : r_(*r) {}

  void read(TextLineReader &in) {
    r_.type = 0;
    r_.length = 0;
    for (Field &f : r_.fields) {
      f.present = false;
      f.length = 0;
      f.value[0] = '\0';
    }
    cur_ = nullptr;
    semis_ = 0;
    const char *p;
    size_t n;
    while (in.next_piece(&p, &n)) {
      for (size_t i = 0; i < n; ++i) byte(p[i]);
    }
    flush_semis();
    const size_t head = r_.length < kHeadKeep - 1 ? r_.length : kHeadKeep - 1;
    r_.head[head] = '\0';
    for (Field &f : r_.fields) f.value[f.length < kFieldKeep - 1 ? f.length : kFieldKeep - 1] = '\0';
  }

 private:
  void byte(char c) {
    if (r_.length < kHeadKeep - 1) r_.head[r_.length] = c;
    if (r_.length++ == 0) {
      r_.type = c;
      return;
    }
    if (c == ';') {
      ++semis_;
      return;
    }
    if (semis_ == 1) {
      semis_ = 0;
      start_field(c);
      return;
    }
    flush_semis();
    append(c);
  }

  // A run of semicolons that does not start a field goes into the value.
  void flush_semis() {
    if (semis_ >= 2)
      for (; semis_ > 0; --semis_) append(';');
    semis_ = 0;
  }

  void start_field(char letter) {
    cur_ = nullptr;
    if (letter == '\0') return;
    const char *at = std::strchr(kFieldLetters, letter);
    if (!at) return;
    Field &f = r_.fields[at - kFieldLetters];
    if (f.present) return;  // a later field of the same letter is not read
    f.present = true;
    cur_ = &f;
  }

  void append(char c) {
    if (!cur_) return;
    if (cur_->length < kFieldKeep - 1) cur_->value[cur_->length] = c;
    ++cur_->length;
  }

  Record &r_;
  Field *cur_ = nullptr;
  size_t semis_ = 0;
};

// A format field: format letter, decimal count, alignment letter, width.
struct FormatField {
  uint32_t flags = 0;
  bool has_decimals = false;
  int16_t decimals = 0;
  bool has_width = false;
  int16_t width = 0;
};

FormatField ReadFormatField(const char *s) {
  FormatField f;
  f.flags = FormatLetterFlags(*s);
  if (*s) ++s;
  if (*s < '0' || *s > '9') return f;  // no decimal count: the letter only
  int64_t v = 0;
  NextWhole(s, &v);
  f.has_decimals = true;
  f.decimals = ToShort(v);
  f.flags |= AlignmentFlags(*s);
  if (*s) ++s;
  if (*s >= '0' && *s <= '9' && NextWhole(s, &v)) {
    f.has_width = true;
    f.width = ToShort(v);
  }
  return f;
}

// The text of a K value v that begins with a quote (whole: the field was
// kept to its end): that quote and one at the end are removed, a doubled
// semicolon stands for one, and the escapes of line ends (ESC, blank, ':'
// for LF and ESC, blank, '=' for CR, as the export writes them) are undone;
// cut to 511 characters.
void KText(const char *v, bool whole, char *out) {
  const size_t kept = std::strlen(v);
  size_t to = kept;
  if (whole && kept >= 2 && v[kept - 1] == '"') --to;
  size_t n = 0;
  for (size_t i = 1; i < to && n < TX_CELL_TEXT - 1; ++i) {
    const char c = v[i];
    if (c == ';' && i + 1 < to && v[i + 1] == ';') {
      ++i;
    } else if (c == '\x1b' && i + 2 < to && v[i + 1] == ' ' && (v[i + 2] == ':' || v[i + 2] == '=')) {
      out[n++] = v[i + 2] == ':' ? '\n' : '\r';
      i += 2;
      continue;
    }
    out[n++] = c;
  }
  out[n] = '\0';
}

class Importer {
 public:
  Importer(FILECTX *ctx, CELLREC *cell, Record *record) : ctx_(ctx), cell_(cell), r_(*record) {}

  // 1 after the last record, 0 after a failure, the abort result after an
  // abort.
  int16_t run(TextLineReader &in) {
    RecordReader reader(&r_);
    while (in.next_line()) {
      reader.read(in);
      if (r_.type == 'E') break;
      Step step = Step::Next;
      switch (r_.type) {
        case 'B': step = bounds(); break;
        case 'F': step = format(); break;
        case 'C': step = cell(); break;
        case 'I': id(); break;
        case 'P': table_entry(); break;
        default: break;
      }
      if (step == Step::Failed) return 0;
      if (step == Step::Aborted) return FilterAbortResult(ctx_);
    }
    return fill();
  }

 private:
  enum class Step { Next, Failed, Aborted };

  // Rows and columns in the file count from 1.
  static bool ColumnInRange(int64_t x) { return x >= 1 && x <= TX_MAX_COLS; }
  static bool RowInRange(int64_t y) { return y >= 1 && y <= TX_MAX_ROWS; }
  static Step OutOfRange() {
    SysReportError(TX26_ERR_LIMIT_EXCEEDED);
    return Step::Failed;
  }

  // The P records are ours when the file says it is ours, or when they are
  // the 33 of our table.
  bool own_table() const { return own_id_ || (table_seen_ == kFormatCount && table_same_); }
  uint32_t format_flags(int64_t n) const { return own_table() ? OwnFormatFlags(n) : ForeignFormatFlags(n); }

  void id() {
    const char *p = r_.value('P');
    if (r_.length >= 2 && r_.head[1] == 'D' && p && std::strcmp(p, kProducer) == 0) own_id_ = true;
  }

  void table_entry() {
    if (table_seen_ < kFormatCount) {
      const char *ours = kFormatTable[table_seen_];
      if (r_.length != std::strlen(ours) || std::strcmp(r_.head, ours) != 0) table_same_ = false;
    } else {
      table_same_ = false;
    }
    ++table_seen_;
  }

  Step bounds() {
    const char *x = r_.value('X'), *y = r_.value('Y');
    if (!x || !y) return Step::Failed;
    // Counts: 0 is an empty sheet.
    const int64_t cols = Whole(x), rows = Whole(y);
    if (cols < 0 || cols > TX_MAX_COLS || rows < 0 || rows > TX_MAX_ROWS) return OutOfRange();
    // A B record after cells does not hide them.
    if (cols > ctx_->wActiveCols) ctx_->wActiveCols = uint16_t(cols);
    if (rows > ctx_->lActiveRows) ctx_->lActiveRows = int32_t(rows);
    bound_cols_ = int32_t(cols);
    bound_rows_ = int32_t(rows);
    for (int c = 0; c < cols; ++c) {
      COLATTR &a = ctx_->aColAttr[c];
      a.iType = CELL_TEXT;
      a.iWidth = default_width_;
      a.iDecimals = default_decimals_;
      a.dwFlags = default_flags_;
      StrFormat(a.szName, sizeof a.szName, "COL%u", unsigned(c));
    }
    return Step::Next;
  }

  Step format() {
    const char *d = r_.value('D');
    const char *p = r_.value('P');
    if (d) {
      // The default format.
      default_flags_ = p ? format_flags(Whole(p)) : 0;
      FormatField f = ReadFormatField(d);
      default_flags_ |= f.flags;
      if (f.has_decimals) default_decimals_ = f.decimals;
      if (f.has_width) default_width_ = f.width;
      return Step::Next;
    }
    flags_ = 0;
    if (const char *w = r_.value('W')) return widths(w);
    // A format record may hold only some of these (row heights, column
    // formats, fonts): what it holds is used.
    if (p) flags_ |= format_flags(Whole(p));
    if (const char *f = r_.value('F')) {
      FormatField ff = ReadFormatField(f);
      flags_ |= ff.flags;
      if (ff.has_decimals) decimals_ = ff.decimals;
      if (ff.has_width) default_width_ = ff.width;
    }
    return place();
  }

  // F;W first last width.
  Step widths(const char *w) {
    int64_t first = 0, last = 0, width = 0;
    if (NextWhole(w, &first) && NextWhole(w, &last)) NextWhole(w, &width);
    if (!ColumnInRange(first) || !ColumnInRange(last)) return OutOfRange();
    for (int64_t c = first; c <= last; ++c) ctx_->aColAttr[c - 1].iWidth = ToShort(width);
    return Step::Next;
  }

  // X and Y of an F or C record move the current place; true when either
  // was there.
  Step place(bool *moved = nullptr) {
    const char *x = r_.value('X'), *y = r_.value('Y');
    if (x) {
      const int64_t v = Whole(x);
      if (!ColumnInRange(v)) return OutOfRange();
      col_ = int16_t(v - 1);
    }
    if (y) {
      const int64_t v = Whole(y);
      if (!RowInRange(v)) return OutOfRange();
      row_ = int32_t(v - 1);
    }
    if (moved) *moved = x || y;
    return Step::Next;
  }

  Step cell() {
    bool moved = false;
    if (place(&moved) == Step::Failed) return Step::Failed;
    if (moved) {
      flags_ = default_flags_;
      decimals_ = default_decimals_;
    }
    if (r_.field('N')) flags_ |= CELLF_UNPROTECTED;
    if (r_.field('H')) flags_ |= CELLF_HIDDEN;
    const Field *k = r_.field('K');
    if (!k) return Step::Failed;
    if (FilterAborted(ctx_)) return Step::Aborted;
    FilterClearCell(cell_, row_, col_);
    value(*k);
    cell_->iWidth = ctx_->aColAttr[col_].iWidth;
    cell_->dwFlags = flags_;
    cell_->iDecimals = decimals_;
    if (!FilterKeepCell(ctx_, cell_)) return Step::Failed;
    if (ctx_->dwFlags & TXF_NOSTORE) {
      if (size_t(row_) >= last_col_in_row_.size()) last_col_in_row_.resize(size_t(row_) + 1, -1);
      if (col_ > last_col_in_row_[size_t(row_)]) last_col_in_row_[size_t(row_)] = col_;
    }
    return Step::Next;
  }

  void value(const Field &k) {
    CELLREC &c = *cell_;
    const char *v = k.value;
    // An error value, as the export writes it.
    if (*v == '#') {
      flags_ |= CELLF_ERROR;
      ++v;
    }
    if (*v == '"') {
      c.iType = CELL_TEXT;
      KText(v, k.length < kFieldKeep, c.szText);
      return;
    }
    if (std::strchr(v, '.') || CellIsDate(flags_)) {
      c.iType = CELL_DOUBLE;
      double d = 0;
      ScanDecimal(v, &d);
      c.dValue = CellIsDate(flags_) ? d + kDayBase : d;
      return;
    }
    if (std::strcmp(v, "TRUE") == 0 || std::strcmp(v, "FALSE") == 0) {
      c.iType = CELL_SHORT;
      c.iValue = v[0] == 'T' ? 1 : 0;
      flags_ |= CELLF_BOOL;
      return;
    }
    // A whole number; one written with an exponent (1E5) is read with it.
    double d = 0;
    ScanDecimal(v, &d);
    if (d >= -32768 && d <= 32767 && d == std::trunc(d)) {
      c.iType = CELL_SHORT;
      c.iValue = int16_t(d);
    } else {
      c.iType = CELL_DOUBLE;
      c.dValue = d;
    }
  }

  // The places inside the bounds that the store cannot deliver get empty
  // cells: in each row that holds cells, the places up to its last one,
  // so that the work is bounded by the cells the file really has. When the
  // grid keeps the cells it delivers every place of the active size, which
  // the bounds lie in; only in no-store mode is the callback asked.
  int16_t fill() {
    if (!(ctx_->dwFlags & TXF_NOSTORE)) return 1;
    const size_t rows = std::min(size_t(bound_rows_), last_col_in_row_.size());
    for (size_t row = 0; row < rows; ++row) {
      const int cols = std::min(int(bound_cols_), last_col_in_row_[row] + 1);
      for (int col = 0; col < cols; ++col) {
        if (FilterAborted(ctx_)) return FilterAbortResult(ctx_);
        FilterClearCell(cell_, int32_t(row), int16_t(col));
        if (FileFetchCell(ctx_, cell_)) continue;
        FilterClearCell(cell_, int32_t(row), int16_t(col));
        cell_->iType = CELL_EMPTY;
        cell_->iWidth = ctx_->aColAttr[col].iWidth;
        cell_->dwFlags = CELLF_GENERAL;
        if (!FilterKeepCell(ctx_, cell_)) return 0;
      }
    }
    return 1;
  }

  FILECTX *ctx_;
  CELLREC *cell_;
  Record &r_;
  int32_t row_ = 0;
  int16_t col_ = 0;
  uint32_t flags_ = 0;
  int16_t decimals_ = 0;
  uint32_t default_flags_ = 0;
  int16_t default_decimals_ = 0, default_width_ = 0;
  int32_t bound_rows_ = 0, bound_cols_ = 0;
  // No-store mode: the last column read in each row (-1: none).
  std::vector<int16_t> last_col_in_row_;
  bool own_id_ = false;
  int table_seen_ = 0;
  bool table_same_ = true;
};

// ---- export -------------------------------------------------------------

// The number of a cell's format in kFormatTable.
int OurFormatNumber(const CELLREC &c) {
  const uint32_t f = c.dwFlags;
  if (c.iType == CELL_SHORT) {
    if (f & CELLF_BOOL) return 1;
    if (f & CELLF_THOUSANDS) return 3;
    if (f & CELLF_CURRENCY) return 9;
    if (f & CELLF_PERCENT) return 13;
  } else if (c.iType == CELL_DOUBLE) {
    if (f & CELLF_THOUSANDS) return 4;
    if (f & CELLF_CURRENCY) return 11;
    if (f & CELLF_PERCENT) return 14;
  }
  if (f & CELLF_FIXED) {
    switch (c.iDecimals) {
      case 1: return 28;
      case 3: return 29;
      case 4: return 30;
      case 5: return 31;
      case 6: return 32;
      default: return 2;
    }
  }
  if (f & CELLF_SCIENTIFIC) return 15;
  if (f & CELLF_DATE_MDY) return 18;
  if (f & CELLF_DATE_MD) return 20;
  if (f & CELLF_DATE_MY) return 21;
  // A date with the time in seconds has its own entry (m/d/yy h:mm:ss);
  // as a time only it would come back without its date.
  if ((f & CELLF_TIME_HMS) && (f & CELLF_DATETIME)) return 27;
  if (f & CELLF_TIME_HMS) return 23;
  if (f & CELLF_DATETIME) return 26;
  return 0;
}

char FormatLetter(const CELLREC &c) {
  const uint32_t f = c.dwFlags;
  if (c.iType == CELL_SHORT && (f & CELLF_BOOL)) return 'I';
  if (f & CELLF_SCIENTIFIC) return 'E';
  if (f & CELLF_FIXED) return 'F';
  if (f & CELLF_CURRENCY) return '$';
  if (f & CELLF_PERCENT) return '%';
  return 'G';
}

char AlignmentLetter(uint32_t f) {
  if (f & CELLF_CENTER) return 'C';
  if (f & CELLF_LEFT) return 'L';
  if (f & CELLF_RIGHT) return 'R';
  if (f & CELLF_REPEAT) return 'X';
  return 'G';
}

// A double as text that the import reads back as the same double: the
// six decimals of "%lf" where they do, else the shortest form that does,
// always with a full stop (a value without one is read as a whole
// number). offset is what the import adds to the value read.
void ExactNumber(double v, double offset, char *out, size_t size) {
  const double w = v - offset;
  auto reads_back = [&](const char *text) {
    double d = 0;
    return ScanDecimal(text, &d) != nullptr && d + offset == v;
  };
  StrFormat(out, size, "%lf", w);
  if (!std::isfinite(w) || reads_back(out)) return;
  char text[40];
  for (int digits = 15; digits <= 17; ++digits) {
    StrFormat(text, sizeof text, "%.*g", digits, w);
    if (!std::strchr(text, '.')) {
      // 1e-09 becomes 1.0e-09.
      char *e = std::strpbrk(text, "eE");
      char mantissa_end[40];
      if (e) {
        W_STRMEMCPY(mantissa_end, e, sizeof mantissa_end);
        *e = '\0';
        StrFormat(text + std::strlen(text), sizeof text - std::strlen(text), ".0%s", mantissa_end);
      } else {
        StrFormat(text + std::strlen(text), sizeof text - std::strlen(text), ".0");
      }
    }
    if (reads_back(text) || digits == 17) {
      W_STRMEMCPY(out, text, uint16_t(size));
      return;
    }
  }
}

// The value of a text cell, or of a cell in text form: in quotes, each
// semicolon doubled, line ends as their escapes, so that no value ends
// its record early.
void PutQuoted(FilterOutput &out, const char *s) {
  out.put_byte('"');
  for (; *s; ++s) {
    if (*s == ';')
      out.put(";;", 2);
    else if (*s == '\n')
      out.put("\x1b :", 3);
    else if (*s == '\r')
      out.put("\x1b =", 3);
    else
      out.put_byte(uint8_t(*s));
  }
  out.put_byte('"');
}

class Exporter {
 public:
  explicit Exporter(FilterOutput *out) : out_(*out) {}

  void cell(const CELLREC &c) {
    if (c.iType != CELL_SHORT && c.iType != CELL_DOUBLE && c.iType != CELL_TEXT) return;
    char line[64];
    const int number = OurFormatNumber(c);
    const char letter = FormatLetter(c), align = AlignmentLetter(c.dwFlags);
    const bool format_record = number != 0 || letter != 'G' || align != 'G';
    if (format_record) {
      StrFormat(line, sizeof line, "F;P%d;F%c%d%c", number, letter, c.iDecimals, align);
      out_.put(line);
      place(c);
      out_.put("\r\nC", 3);
    } else {
      out_.put_byte('C');
      place(c);
    }
    if (c.dwFlags & CELLF_UNPROTECTED) out_.put(";N", 2);
    if (c.dwFlags & CELLF_HIDDEN) out_.put(";H", 2);
    out_.put(";K", 2);
    if (c.dwFlags & CELLF_ERROR) out_.put_byte('#');
    value(c, number);
    out_.put("\r\n", 2);
  }

  void row_end() { row_written_ = false; }

 private:
  // The row on the first record of each row, the column on the first
  // record of each cell.
  void place(const CELLREC &c) {
    char text[32];
    if (!row_written_) {
      StrFormat(text, sizeof text, ";Y%ld", long(c.lRow) + 1);
      out_.put(text);
      row_written_ = true;
    }
    StrFormat(text, sizeof text, ";X%d", c.iCol + 1);
    out_.put(text);
  }

  void value(const CELLREC &c, int number) {
    char text[400];  // "%lf" of 1e308
    if (c.iType == CELL_TEXT) {
      PutQuoted(out_, c.szText);
      return;
    }
    if (c.dwFlags & CELLF_BOOL) {
      const bool yes = c.iType == CELL_SHORT ? c.iValue > 0 : c.dValue > 0;
      W_STRCPY(text, yes ? "TRUE" : "FALSE");
    } else if (c.iType == CELL_SHORT) {
      StrFormat(text, sizeof text, "%d", c.iValue);
    } else {
      // A date goes out as its day count where its format is a date
      // format, the one the import adds the day offset back for; a cell
      // whose date form gave way to another format (fixed, thousands,
      // scientific ...) keeps its serial.
      ExactNumber(c.dValue, CellIsDate(OwnFormatFlags(number)) ? kDayBase : 0, text, sizeof text);
    }
    if (c.dwFlags & CELLF_TEXTFORM)
      PutQuoted(out_, text);
    else
      out_.put(text);
  }

  FilterOutput &out_;
  bool row_written_ = false;
};

}  // namespace

extern "C" {

TX26_API int16_t SYLK_INITFILTER(int16_t mode) { return FilterInitFromTable(mode, kRegistration, g_indices); }

TX26_API int16_t SYLK_ISFILETHISFORMAT(const char *name, int16_t format) {
  FilterProbe probe(name);
  if (!probe.ok()) return 0;
  if (g_indices.variant(format) != 0) return 0;
  TextLineReader lines(probe.file(), TextLineReader::kCrEndsLine);
  if (!lines.ok()) return 0;
  char line[kProbeLine];
  if (lines.read_line(line, sizeof line) < 0 || !BeginsIgnoringCase(line, "ID;P")) return 0;
  for (int i = 0; i < 3; ++i)
    if (lines.read_line(line, sizeof line) < 0 || !BeginsIgnoringCase(line, "P;P")) return 0;
  return 1;
}

TX26_API int32_t SYLK_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t SYLK_IMPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok() || !job.open(kTextRead)) return 0;
  FilterBlock record(sizeof(Record));
  TextLineReader in(job.file(), TextLineReader::kCrEndsLine);
  if (!record.ok() || !in.ok()) return 0;
  Importer importer(ctx, job.cell(), record.as<Record>());
  return TextImportResult(in, importer.run(in));
}

TX26_API int16_t SYLK_EXPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok() || !job.open_export(g_indices.variant(ctx->iFormat) == 0, kTextWrite)) return 0;
  FilterOutput out(job.file(), 8192);
  if (!out.ok()) return 0;
  char line[64];
  out.put("ID;P");
  out.put(kProducer);
  out.put("\r\n", 2);
  for (const char *entry : kFormatTable) {
    out.put(entry);
    out.put("\r\n", 2);
  }
  out.put("F;P0;DG0G8\r\n");
  const int cols = ctx->wActiveCols;
  StrFormat(line, sizeof line, "B;Y%ld;X%d\r\n", long(ctx->lActiveRows), cols);
  out.put(line);
  for (int first = 0; first < cols;) {
    const int16_t w = ctx->aColAttr[first].iWidth;
    int last = first;
    while (last + 1 < cols && ctx->aColAttr[last + 1].iWidth == w) ++last;
    // A width never set (0) is left to the default: a width of 0 would
    // hide the columns.
    if (w != 8 && w != 0) {
      StrFormat(line, sizeof line, "F;W%d %d %d\r\n", first + 1, last + 1, w);
      out.put(line);
    }
    first = last + 1;
  }
  Exporter exporter(&out);
  const int16_t result = FilterExportCells(
      ctx, job.cell(),
      [&](const CELLREC &c) {
        exporter.cell(c);
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      },
      [&](int32_t) {
        exporter.row_end();
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      });
  return FilterFinishExport(ctx, out, result, [&] { out.put("E\r\n"); });
}

}  // extern "C"
