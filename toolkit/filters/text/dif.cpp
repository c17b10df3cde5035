// Data Interchange Format files: a header of named items (a topic line, a
// vector-and-value line, a string line each), then the data, in which each
// row begins with a BOT marker and each value is a pair of lines (type
// indicator and number text, then a string line). A number's display form
// comes from the look of its text on import; the export writes each value
// in the text form its display form calls for.
//
// Lines are read whole, whatever their length (the export writes string
// lines of up to 1,024 characters); each text kept is cut to the 511
// characters a cell holds.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/registration.h"
#include "toolkit/filters/textlines.h"
#include "toolkit/storage/portable.h"
#include "toolkit/system/system.h"
#include "tx26/core.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"DIF", "Data Interchange Format"},
};
const FilterRegistration kRegistration = {
    .name = "DIF",
    .description = "Data Interchange Format",
    .capabilities = 0x1A8,
    .work_area_size = 68,  // registered, though this filter needs none
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

// Each part of a pair line (before and after its first comma), and a
// topic line: 511 characters.
constexpr size_t kPartSize = TX_CELL_TEXT;
// The bytes of a string line kept: a quoted text of 511 characters with
// every character a doubled quote, and its quotes.
constexpr size_t kStringKeep = 2 * (TX_CELL_TEXT - 1) + 2;
// Detection reads the first two lines with this bound.
constexpr size_t kProbeLine = 64;

// ---- import -------------------------------------------------------------

// The lines of one header item or data value.
struct Lines {
  // The pair line up to its first comma and after it, each cut to 511
  // characters: in before and after (NUL-terminated), or, when read
  // together with the string line, where the line reader holds them (not
  // NUL-terminated; valid as kept is).
  const char *before_view, *after_view;
  size_t before_length, after_length;
  char before[kPartSize];
  char after[kPartSize];
  bool comma;
  size_t length;           // of the pair line
  // The topic or string line: its first kStringKeep bytes (not
  // NUL-terminated), in the line reader's buffer or in text; valid until
  // the next line is read.
  const char *kept;
  size_t kept_length;
  size_t text_length;      // of the whole line
  char text[kStringKeep + 1];
};
static_assert(sizeof(Lines) <= 0xFFFF, "one block");

// memchr for the short runs of these lines: a look at the first bytes
// before the call.
const char *Find(const char *p, size_t n, char c) {
  const size_t look = n < 16 ? n : 16;
  for (size_t i = 0; i < look; ++i)
    if (p[i] == c) return p + i;
  return n > look ? static_cast<const char *>(std::memchr(p + look, c, n - look)) : nullptr;
}

// Appends up to n bytes of p to a part holding *used of its kPartSize - 1.
void AppendPart(char *part, size_t *used, const char *p, size_t n) {
  const size_t room = kPartSize - 1 - *used;
  const size_t take = n < room ? n : room;
  std::memcpy(part + *used, p, take);
  *used += take;
}

// Reads the next line split at its first comma, each part cut to 511
// characters. False at the end of the input.
bool ReadPair(TextLineReader &in, Lines *l) {
  l->comma = false;
  l->length = 0;
  size_t nb = 0, na = 0;
  const char *p;
  size_t n;
  const bool more = in.next_line(&p, &n);
  if (more) {
    do {
      l->length += n;
      if (!l->comma) {
        const char *comma = Find(p, n, ',');
        const size_t upto = comma ? size_t(comma - p) : n;
        AppendPart(l->before, &nb, p, upto);
        if (comma) {
          l->comma = true;
          AppendPart(l->after, &na, comma + 1, n - upto - 1);
        }
      } else {
        AppendPart(l->after, &na, p, n);
      }
    } while (in.next_piece(&p, &n));
  }
  l->before[nb] = '\0';
  l->after[na] = '\0';
  l->before_length = nb;
  l->after_length = na;
  l->before_view = l->before;
  l->after_view = l->after;
  return more;
}

// Reads the next line: its first kStringKeep bytes into l->kept and its
// full length into l->text_length. False at the end of the input.
bool ReadText(TextLineReader &in, Lines *l) {
  const int64_t n = in.read_line(&l->kept, l->text, sizeof l->text);
  l->text_length = n < 0 ? 0 : size_t(n);
  l->kept_length = l->text_length < kStringKeep ? l->text_length : kStringKeep;
  return n >= 0;
}

// The n bytes of a part's view in its buffer, NUL-terminated (where the
// view is not the buffer already).
char *PartText(char *buffer, const char *view, size_t n) {
  if (view != buffer) {
    std::memcpy(buffer, view, n);
    buffer[n] = '\0';
  }
  return buffer;
}

// A data value's pair line and string line. Most lie whole in the line
// reader's buffer, and are taken from it without a copy.
enum class Value { kRead, kEnd, kCorrupt };
Value ReadValue(TextLineReader &in, Lines *l) {
  const char *pair, *text;
  size_t pair_length, text_length;
  if (!in.whole_lines(&pair, &pair_length, &text, &text_length)) {
    if (!ReadPair(in, l) || l->length == 0) return Value::kEnd;
    if (!l->comma) return Value::kCorrupt;
    if (!ReadText(in, l) || l->text_length == 0) return Value::kEnd;
    return Value::kRead;
  }
  // The same checks in the same order as above.
  if (pair_length == 0) return Value::kEnd;
  const char *comma = Find(pair, pair_length, ',');
  if (!comma) return Value::kCorrupt;
  l->comma = true;
  l->length = pair_length;
  const size_t before = size_t(comma - pair), after = pair_length - before - 1;
  l->before_view = pair;
  l->before_length = before < kPartSize - 1 ? before : kPartSize - 1;
  l->after_view = comma + 1;
  l->after_length = after < kPartSize - 1 ? after : kPartSize - 1;
  l->kept = text;
  l->text_length = text_length;
  l->kept_length = text_length < kStringKeep ? text_length : kStringKeep;
  return text_length == 0 ? Value::kEnd : Value::kRead;
}

// The part of the pair line after the comma in l->after, NUL-terminated,
// where the parsers may work on it in place.
char *AfterText(Lines *l) {
  l->after_view = PartText(l->after, l->after_view, l->after_length);
  return l->after;
}

// The text line is word (upper case), letters compared case-blind as
// W_STREQI does (a to z only).
bool TextIsI(const Lines &l, std::string_view word) {
  if (l.text_length != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = l.kept[i];
    if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != word[i]) return false;
  }
  return true;
}

bool TextIs(const Lines &l, std::string_view word) {
  return l.text_length == word.size() && std::memcmp(l.kept, word.data(), word.size()) == 0;
}

// The type indicator before the comma, as W_ATOI reads it; the usual ones
// without the call.
int32_t TypeIndicator(Lines *l) {
  const char *b = l->before_view;
  if (l->before_length == 1 && (b[0] == '0' || b[0] == '1')) return b[0] - '0';
  if (l->before_length == 2 && b[0] == '-' && b[1] == '1') return -1;
  return W_ATOI(PartText(l->before, b, l->before_length));
}

// The text of a string line: a leading quote and the quote that matches
// it at the end are removed, and within quotes a doubled quote stands for
// one (the export doubles them); cut to 511 characters. Returns its length.
size_t StringText(const Lines &l, char *out) {
  const char *text = l.kept;
  const size_t kept = l.kept_length;
  const bool quoted = kept > 0 && text[0] == '"';
  size_t from = 0, to = kept;
  if (quoted) {
    from = 1;
    // The closing quote is the line's last character, when all of it was kept.
    if (kept == l.text_length && kept >= 2 && text[kept - 1] == '"') to = kept - 1;
  }
  // Runs up to and with each quote copied at once; a quote right after
  // one is the doubling, skipped.
  size_t n = 0;
  for (size_t i = from; i < to && n < TX_CELL_TEXT - 1;) {
    size_t run = to - i;
    if (quoted) {
      if (const char *q = Find(text + i, run, '"')) run = size_t(q - (text + i)) + 1;
    }
    const size_t room = TX_CELL_TEXT - 1 - n;
    const size_t take = run < room ? run : room;
    std::memcpy(out + n, text + i, take);
    n += take;
    i += take;
    if (quoted && out[n - 1] == '"' && i < to && text[i] == '"') ++i;
  }
  out[n] = '\0';
  return n;
}

// The characters of a number text that decide its display form, by byte.
enum : uint8_t { kHasDollar = 1, kHasE = 2, kHasComma = 4, kHasPercent = 8, kHasSlash = 16, kHasColon = 32, kHasPoint = 64 };
constexpr auto kNumberMarks = [] {
  std::array<uint8_t, 256> t{};
  t['$'] = kHasDollar;
  t['E'] = t['e'] = kHasE;
  t[','] = kHasComma;
  t['%'] = kHasPercent;
  t['/'] = kHasSlash;
  t[':'] = kHasColon;
  t['.'] = kHasPoint;
  return t;
}();

// Which of them the n bytes of s hold, in one pass.
unsigned NumberMarks(const char *s, size_t n) {
  unsigned marks = 0;
  for (size_t i = 0; i < n; ++i) marks |= kNumberMarks[static_cast<unsigned char>(s[i])];
  return marks;
}

class Importer {
 public:
  Importer(FILECTX *ctx, CELLREC *cell, Lines *lines) : ctx_(ctx), cell_(cell), l_(*lines) {
    FilterClearCell(cell_);
  }

  int16_t run(TextLineReader &in) {
    int16_t r = header(in);
    if (r != 1) return r;
    return data(in);
  }

 private:
  // Header items up to DATA: 1, or 0 at a line missing or empty or a pair
  // line without a comma (TX26_ERR_DATA_CORRUPT).
  int16_t header(TextLineReader &in) {
    for (;;) {
      if (!ReadText(in, &l_) || l_.text_length == 0) return 0;
      const bool last = TextIsI(l_, "DATA");
      if (!ReadPair(in, &l_) || l_.length == 0) return 0;
      const bool comma = l_.comma;
      if (!ReadText(in, &l_) || l_.text_length == 0) return 0;
      if (!comma) return SysReportError(TX26_ERR_DATA_CORRUPT);
      if (last) return 1;
    }
  }

  // The values up to EOD: 1 there, 0 when the data ends before it, the
  // abort result after an abort.
  int16_t data(TextLineReader &in) {
    for (;;) {
      if (FilterAborted(ctx_)) return FilterAbortResult(ctx_);
      clear();
      switch (ReadValue(in, &l_)) {
        case Value::kRead:
          break;
        case Value::kEnd:
          return 0;
        case Value::kCorrupt:
          return SysReportError(TX26_ERR_DATA_CORRUPT);
      }
      switch (TypeIndicator(&l_)) {
        case -1:
          if (TextIs(l_, "BOT")) {
            ++row_;
            col_ = -1;
          } else if (TextIs(l_, "EOD")) {
            return 1;
          }
          break;
        case 0:
          ++col_;
          number();
          if (!store()) return 0;
          break;
        case 1:
          ++col_;
          string();
          if (!store()) return 0;
          break;
        default:
          break;
      }
    }
  }

  // The record as FilterClearCell leaves it: only the text bytes the last
  // string wrote need clearing, the rest of the text is still zero.
  void clear() {
    std::memset(cell_, 0, offsetof(CELLREC, szText));
    if (text_used_) std::memset(cell_->szText, 0, text_used_);
    text_used_ = 0;
  }

  // A value before the first BOT (row -1) or beyond the last column is
  // refused by the store, which ends the import.
  bool store() {
    cell_->lRow = row_;
    cell_->iCol = int16_t(col_ < 0x7FFF ? col_ : 0x7FFF);
    return FilterKeepCell(ctx_, cell_);
  }

  // A number value: its kind from the value indicator (the string line)
  // and the look of the number text.
  void number() {
    CELLREC &c = *cell_;
    // Most number texts are plain decimals, whose only mark is the point
    // and whose value is known once their syntax is.
    double bare = 0;
    size_t point = 0;
    char *n = nullptr;
    unsigned marks;
    if (ScanBareDecimal(l_.after_view, l_.after_length, &bare, &point)) {
      marks = point < l_.after_length ? kHasPoint : 0;
    } else {
      n = AfterText(&l_);
      marks = NumberMarks(n, l_.after_length);
      point = (marks & kHasPoint) ? size_t(std::strchr(n, '.') - n) : l_.after_length;
    }
    const bool has_point = marks & kHasPoint;
    c.iType = CELL_SHORT;
    c.dwFlags = CELLF_LEFT;
    if (TextIsI(l_, "TRUE") || TextIsI(l_, "FALSE")) {
      c.dwFlags |= CELLF_BOOL;
    } else if (TextIsI(l_, "ERROR")) {
      c.dwFlags |= CELLF_ERROR;
    } else if (TextIsI(l_, "NA")) {
      c.iType = CELL_EMPTY;
      c.dwFlags |= CELLF_ERROR;
    }
    if (marks & kHasDollar) {
      c.dwFlags |= CELLF_CURRENCY;
    } else if (marks & kHasE) {
      c.dwFlags |= CELLF_SCIENTIFIC;
      c.iType = CELL_DOUBLE;
    } else if (marks & kHasComma) {
      c.dwFlags |= CELLF_THOUSANDS;
    } else if (marks & kHasPercent) {
      c.dwFlags |= CELLF_PERCENT;
      c.iType = CELL_DOUBLE;
    } else if ((marks & kHasSlash) && (marks & kHasColon)) {
      c.dwFlags |= CELLF_DATETIME;
      c.iType = CELL_DOUBLE;
    } else if (marks & kHasSlash) {
      c.dwFlags |= CELLF_DATE_MDY;
      c.iType = CELL_DOUBLE;
    } else if (marks & kHasColon) {
      c.dwFlags |= CELLF_TIME_HMS;
      c.iType = CELL_DOUBLE;
    }
    if (has_point) {
      c.dwFlags |= CELLF_FIXED;
      c.iType = CELL_DOUBLE;
    } else if (TextIsI(l_, "V")) {
      c.dwFlags |= CELLF_GENERAL;
    }
    c.iWidth = c.iType == CELL_SHORT ? 7 : c.iType == CELL_DOUBLE ? 9 : 0;
    c.iDecimals = c.iType == CELL_DOUBLE ? int16_t(has_point ? l_.after_length - point - 1 : 2) : 0;

    // The number text is not needed after this, so the parsers may work on
    // it in place.
    double value = bare;
    const uint32_t f = c.dwFlags;
    if (!n) {
      // the plain decimal's value, as W_ATOF gives it
    } else if (f & CELLF_SCIENTIFIC) {
      NumParsePlain(&value, n);
    } else if (f & CELLF_CURRENCY) {
      NumParseCurrency(&value, n);
    } else if (f & CELLF_THOUSANDS) {
      NumParseGrouped(&value, n);
    } else if (f & CELLF_PERCENT) {
      NumParsePercent(&value, n);
      value /= 100;
    } else if (!CellIsDateTime(f)) {
      W_ATOF(n, &value);
    } else if (f & CELLF_DATETIME) {
      ParseDateTime(&value, n);
    } else if (f & CELLF_DATE_MDY) {
      ParseDate(&value, n);
    } else {
      ParseTime(&value, n);
    }
    if (c.iType == CELL_DOUBLE) {
      c.dValue = value;
    } else if (c.iType == CELL_SHORT) {
      if (value > 32767 || value < -32768) {
        c.iType = CELL_DOUBLE;
        c.dValue = value;
      } else {
        c.iValue = int16_t(std::trunc(value));
      }
    }
  }

  void string() {
    CELLREC &c = *cell_;
    c.iType = CELL_TEXT;
    const size_t shown = l_.text_length < TX_CELL_TEXT - 1 ? l_.text_length : TX_CELL_TEXT - 1;
    c.iWidth = int16_t(shown + 1);
    text_used_ = StringText(l_, c.szText);
  }

  FILECTX *ctx_;
  CELLREC *cell_;
  Lines &l_;
  size_t text_used_ = 0;  // bytes of szText the last string wrote
  int32_t row_ = -1;
  int32_t col_ = -1;
};

// ---- export -------------------------------------------------------------

// The number text of a short or double cell, and the date and time text
// of a double in a date or time form, are the cell's text form. A double
// in the truth form is written as its number (only a short one is TRUE or
// FALSE in the file).
class NumberText {
 public:
  NumberText() { std::memset(&shown_, 0, sizeof shown_); }
  const char *of(const CELLREC &c) {
    shown_.iType = c.iType;
    shown_.iDecimals = c.iDecimals;
    shown_.dwFlags = c.dwFlags & ~CELLF_BOOL;
    shown_.iValue = c.iValue;
    shown_.dValue = c.dValue;
    if (!CellGetAsString(&shown_, text_, sizeof text_)) text_[0] = '\0';
    return text_;
  }

 private:
  CELLREC shown_;
  char text_[1024];
};

void PutLine(FilterOutput &out, const char *text) {
  out.put(text);
  out.put("\r\n", 2);
}

// The two lines of one cell.
void PutCell(FilterOutput &out, NumberText &number, const CELLREC &c) {
  switch (c.iType) {
    case CELL_SHORT:
      if (c.dwFlags & CELLF_BOOL) {
        PutLine(out, c.iValue ? "0,1" : "0,0");
        PutLine(out, c.iValue ? "TRUE" : "FALSE");
        return;
      }
      [[fallthrough]];
    case CELL_DOUBLE:
      out.put("0,", 2);
      PutLine(out, number.of(c));
      PutLine(out, "V");
      return;
    case CELL_TEXT:
      PutLine(out, "1,0");
      out.put_byte('"');
      for (const char *s = c.szText, *q; *s; s = q + 1) {
        q = std::strchr(s, '"');
        if (!q) {
          out.put(s);
          break;
        }
        out.put(s, size_t(q + 1 - s));
        out.put_byte('"');
      }
      PutLine(out, "\"");
      return;
    default:  // empty
      PutLine(out, "1,0");
      PutLine(out, "\"\"");
      return;
  }
}

}  // namespace

extern "C" {

TX26_API int16_t DIF_INITFILTER(int16_t mode) { return FilterInitFromTable(mode, kRegistration, g_indices); }

TX26_API int16_t DIF_ISFILETHISFORMAT(const char *name, int16_t format) {
  FilterProbe probe(name);
  if (!probe.ok()) return 0;
  if (g_indices.variant(format) != 0) return 0;
  TextLineReader lines(probe.file());
  if (!lines.ok()) return 0;
  char line[kProbeLine];
  if (lines.read_line(line, sizeof line) < 0 || !W_STREQI(line, "TABLE")) return 0;
  if (lines.read_line(line, sizeof line) < 0) return 0;
  return line[0] == '0' ? 1 : 0;
}

TX26_API int32_t DIF_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t DIF_IMPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok() || !job.open(kTextRead)) return 0;
  FilterBlock lines(sizeof(Lines));
  TextLineReader in(job.file());
  if (!lines.ok() || !in.ok()) return 0;
  FileSetAllColAttributes(ctx, CELL_TEXT, 10, 0, CELLF_LEFT, nullptr);
  Importer importer(ctx, job.cell(), lines.as<Lines>());
  return TextImportResult(in, importer.run(in));
}

TX26_API int16_t DIF_EXPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok() || !job.open_export(g_indices.variant(ctx->iFormat) == 0, kTextWrite)) return 0;
  FilterOutput out(job.file(), 8192);
  if (!out.ok()) return 0;
  const int32_t rows = ctx->lActiveRows;
  char line[64];
  for (const char *s : {"TABLE", "0,1", "\"Tabulex\"", "VECTORS"}) PutLine(out, s);
  StrFormat(line, sizeof line, "0,%u", unsigned(ctx->wActiveCols));
  PutLine(out, line);
  for (const char *s : {"\"\"", "TUPLES"}) PutLine(out, s);
  StrFormat(line, sizeof line, "0,%ld", long(rows));
  PutLine(out, line);
  for (const char *s : {"\"\"", "DATA", "0,0", "\"\""}) PutLine(out, s);
  // Each row begins with BOT, whether or not any of its cells is fetched.
  auto bot = [&] {
    PutLine(out, "-1,0");
    PutLine(out, "BOT");
  };
  if (rows > 0) bot();
  NumberText number;
  const int16_t result = FilterExportCells(
      ctx, job.cell(),
      [&](const CELLREC &c) {
        PutCell(out, number, c);
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      },
      [&](int32_t row) {
        if (row + 1 < rows) bot();
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      });
  return FilterFinishExport(ctx, out, result, [&] {
    PutLine(out, "-1,0");
    PutLine(out, "EOD");
  });
}

}  // extern "C"
