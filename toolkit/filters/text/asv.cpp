// Separated-value text: eight formats that differ in the separator, in
// whether numbers are recognised on reading and in how fields are quoted
// on writing.
//
// Import streams: each record is split while its bytes are read, and only
// the field being read is held (its first 511 characters, the most a cell
// keeps), so neither the length of a line nor the size of the file costs
// memory. A field that begins with a quote and whose quotes are not
// balanced at the end of its line goes on over the next lines, with LF for
// each line end, until it closes or holds kMaxSpannedField bytes.
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/registration.h"
#include "toolkit/filters/textlines.h"
#include "toolkit/storage/portable.h"
#include "toolkit/system/system.h"
#include "tx26/core.h"
#include "tx26/filters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const FilterFormatRow kFormats[] = {
    {"TAB", "Tab Separated Values"},
    {"TXT", "Tab Separated Values"},
    {"CSV", "Comma Separated Values"},
    {"QSV", "Quoted String Values"},
    {"ISV", "Intelligent Separated Values"},
    {"SSV", "Space Separated Values"},
    {"SIV", "Intelligent Space Separated Values"},
    {"ETV", "European Intelligent Separated"},
};
const FilterRegistration kRegistration = {
    .name = "ASV",
    .description = "ASCII Separated Files",
    .capabilities = 0x1A9,
    .work_area_size = 9230,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

// Positions in kFormats.
enum Variant { kTAB, kTXT, kCSV, kQSV, kISV, kSSV, kSIV, kETV };

constexpr char kQuote = '"';
// A line holds at most this many fields; the one after the last column is
// still handed to the store, whose refusal (TX26_ERR_LIMIT_EXCEEDED) aborts the file.
constexpr int kMaxFields = TX_MAX_COLS + 1;
// A field text of this length or more is never a number.
constexpr size_t kMaxNumberText = 25;
// Line ends inside a quoted field are taken into it while it holds fewer
// bytes than this; the next line end then ends it.
constexpr size_t kMaxSpannedField = 65536;
// Text form of a cell on export.
constexpr size_t kFieldTextSize = 1024;

struct Setup {
  Variant variant = kTAB;
  char separator = '\t';
};

// The variant of the context's format: false (TX26_ERR_FORMAT_INDEX reported) when it is
// none of the eight.
bool VariantSetup(const FILECTX *ctx, Setup *setup) {
  int v = g_indices.variant(ctx->iFormat);
  if (v < 0) return SysReportError(TX26_ERR_FORMAT_INDEX) != 0;
  setup->variant = Variant(v);
  switch (setup->variant) {
    case kCSV:
    case kQSV:
    case kISV:
      setup->separator = ',';
      break;
    case kSSV:
    case kSIV:
      setup->separator = ' ';
      break;
    default:
      setup->separator = '\t';
      break;
  }
  return true;
}

// Number recognition of a field text t of n characters: the cleaned copy
// must be accepted by W_STRISNUMERIC and also read completely as one
// finite number (one decimal point, a sign only first or right after the
// exponent mark), so that '2023-01-05', '555-1234' or '1.2.2000' stay text.
bool RecognizeNumber(const char *t, size_t n, CELLREC *cell) {
  if (n >= kMaxNumberText) return false;
  // Blanks and leading dollar signs go; the last comma becomes the point
  // and the other commas go.
  char kept[kMaxNumberText], copy[kMaxNumberText];
  size_t m = 0, last_comma = kMaxNumberText;
  bool leading = true;
  for (size_t i = 0; i < n; ++i) {
    char c = t[i];
    if (c == ' ' || (leading && c == '$')) continue;
    leading = false;
    if (c == ',') last_comma = m;
    kept[m++] = c;
  }
  size_t k = 0;
  for (size_t i = 0; i < m; ++i) {
    if (kept[i] != ',')
      copy[k++] = kept[i];
    else if (i == last_comma)
      copy[k++] = '.';
  }
  copy[k] = '\0';
  int16_t sign = 0, exponent = 0, reserved = 0, decimals = 0;
  if (!W_STRISNUMERIC(copy, &sign, &exponent, &reserved, &decimals)) return false;
  // W_ATOF's own reader, which also tells where the number ends.
  double value = 0;
  const char *end = ScanDecimal(copy, &value);
  if (!end || *end != '\0' || !std::isfinite(value)) return false;
  cell->iType = CELL_DOUBLE;
  cell->dValue = value;
  if (sign) cell->dwFlags |= CELLF_PLUSMINUS;
  if (exponent) cell->dwFlags |= CELLF_SCIENTIFIC;
  cell->iWidth = int16_t(n);
  cell->iDecimals = decimals;
  CellDoubleToShort(cell);
  return true;
}

// The field being read, unquoted as its bytes come. The rule: a field of
// at least 2 characters that begins with the quote is quoted and loses
// that quote, and then a quote as its last character; in what remains a
// quote is dropped and the character after it taken literally (a quote
// with nothing after it is just dropped). In TAB a field that does not
// begin with a quote is taken as it stands.
struct Field {
  size_t raw = 0;         // bytes of the field as read
  size_t n = 0;           // characters of its text
  bool odd = false;       // an odd number of quotes met so far
  bool first_quote = false;
  bool verbatim = false;
  bool escape = false;    // the last quote was dropped: take the next literally
  bool held = false;      // a literal quote that goes if it ends the field
  char text[TX_CELL_TEXT];

  void reset() {
    raw = n = 0;
    odd = first_quote = verbatim = escape = held = false;
  }
  void put(char c) {
    if (n < TX_CELL_TEXT - 1) text[n] = c;
    ++n;
  }
  // One byte of the field (never the separator that ends it).
  void add(char c, bool tab) {
    if (raw++ == 0) {
      first_quote = c == kQuote;
      verbatim = tab && !first_quote;
      if (first_quote) {
        odd = true;
        return;  // dropped (a lone quote gives an empty text either way)
      }
    }
    if (verbatim) {
      put(c);
      return;
    }
    if (held) {
      put(kQuote);
      held = false;
    }
    if (c == kQuote) {
      odd = !odd;
      if (escape) {
        held = true;  // a doubled quote: one quote, unless it ends the field
        escape = false;
      } else {
        escape = true;
      }
      return;
    }
    escape = false;
    put(c);
  }
  bool quoted() const { return first_quote && raw >= 2; }
  // The field goes on over the line end: it began with a quote whose
  // partner has not come, and it is not too long yet.
  bool spans_line_end() const { return first_quote && odd && !verbatim && raw < kMaxSpannedField; }
  size_t kept() const { return n < TX_CELL_TEXT - 1 ? n : TX_CELL_TEXT - 1; }
};

class Importer {
 public:
  Importer(FILECTX *ctx, CELLREC *cell, Field *field, const Setup &setup)
      : ctx_(ctx), cell_(cell), f_(*field), sep_(setup.separator), tab_(setup.variant == kTAB),
        runs_(setup.variant == kSSV), variant_(setup.variant) {}

  // 1 at the end of the input, or the abort result.
  int16_t run(TextLineReader &lines) {
    while (lines.next_line()) {
      if (!record(lines)) return FilterAbortResult(ctx_);
      ++row_;
    }
    // A store refused at the last line aborted the file too.
    if (FilterAborted(ctx_)) return FilterAbortResult(ctx_);
    return 1;
  }

 private:
  // One record: a line, and the lines a quoted field goes on over. False
  // when the import stops (abort).
  bool record(TextLineReader &lines) {
    col_ = 0;
    f_.reset();
    after_sep_ = false;
    bool any = false, skip = false;
    for (;;) {
      const char *p;
      size_t len;
      while (lines.next_piece(&p, &len)) {
        any = true;
        if (skip) continue;
        for (size_t i = 0; i < len; ++i) {
          char c = p[i];
          if (c == sep_ && !f_.odd) {
            if (f_.raw == 0 && runs_ && after_sep_) continue;  // SSV: a run is one separator
            if (!emit()) return false;
            after_sep_ = true;
            if (col_ == kMaxFields) {
              skip = true;  // the store of the last one has aborted the file
              break;
            }
            continue;
          }
          f_.add(c, tab_);
        }
      }
      if (skip || !any) return true;  // an empty line has no fields
      if (!f_.spans_line_end() || !lines.next_line()) break;
      f_.add('\n', tab_);
    }
    return emit();
  }

  // Builds the cell of the field just read and stores it.
  bool emit() {
    if (FilterAborted(ctx_)) return false;
    ClearCell();
    // The store refuses rows past its limit (which TXF_ANYSIZE lifts).
    cell_->lRow = row_ < INT32_MAX ? int32_t(row_) : INT32_MAX;
    cell_->iCol = int16_t(col_);
    cell_->iType = CELL_EMPTY;
    decide();
    FileStoreCell(ctx_, cell_);
    ++col_;
    f_.reset();
    return true;
  }

  // The record as FilterClearCell leaves it, without clearing all of it
  // for every cell: it starts cleared, and only the fields and the text
  // bytes the previous cell set are cleared again.
  void ClearCell() {
    CELLREC &c = *cell_;
    c.iMarker = 0;
    c.lRow = 0;
    c.iCol = c.iPlane = c.iType = c.iWidth = c.iDecimals = c.iValue = 0;
    c.dwFlags = 0;
    c.dValue = 0;
    std::memset(c.szText, 0, text_used_);
    text_used_ = 0;
  }

  void decide() {
    const size_t n = f_.n;
    const size_t kept = f_.kept();
    f_.text[kept] = '\0';
    bool intelligent = variant_ == kTXT || variant_ == kISV || variant_ == kSIV || variant_ == kETV ||
                       (variant_ == kQSV && !f_.quoted());
    if (intelligent && RecognizeNumber(f_.text, n, cell_)) return;
    if (n == 0) return;
    cell_->iType = CELL_TEXT;
    cell_->dwFlags = CELLF_LEFT;
    cell_->iWidth = int16_t(n < 0x7FFF ? n : 0x7FFF);
    CellSetText(cell_, f_.text);
    text_used_ = kept + 1;
  }

  FILECTX *ctx_;
  CELLREC *cell_;
  Field &f_;
  const char sep_;
  const bool tab_, runs_;
  const Variant variant_;
  int64_t row_ = 0;
  int col_ = 0;
  size_t text_used_ = 0;  // text bytes of the record set by the last cell
  bool after_sep_ = false;
};

// What the import keeps in the context's work area.
struct ImportWork {
  Field field;
};
static_assert(sizeof(ImportWork) <= 9230, "the work area is 9230 bytes");

// How a field of an export is written: enclosed in quotes, and with its
// quotes doubled.
struct Quoting {
  bool enclose = false, doubled = false;
};

#if defined(__SSE2__)
// The n (below 16) bytes at p and zeros after them, for the end of a
// buffer; apart, so that the common path calls nothing.
__attribute__((noinline)) __m128i LoadPiece(const char *p, size_t n) {
  alignas(16) char piece[16] = {};
  std::memcpy(piece, p, n);
  return _mm_load_si128(reinterpret_cast<const __m128i *>(piece));
}
#else
// True when one of the 8 bytes of w equals b: the bytes of w ^ b·0x01...
// of which one is zero.
bool HasByte(uint64_t w, unsigned char b) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const uint64_t x = w ^ (kOnes * b);
  return ((x - kOnes) & ~x & kHighs) != 0;
}
#endif

// n is the length of s; readable (at least n) the bytes at s that may be
// read.
Quoting FieldQuoting(const char *s, size_t n, size_t readable, int16_t type, const Setup &setup) {
  const uint8_t sep = uint8_t(setup.separator);
  bool has_sep = false, has_quote = false, has_break = false;
#if defined(__SSE2__)
  // Sixteen bytes at a time; where the buffer goes on past the end, the
  // last piece is read whole and the bytes past the end are left out of
  // its marks.
  const __m128i seps = _mm_set1_epi8(char(sep)), quotes = _mm_set1_epi8(kQuote);
  const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
  for (size_t from = 0; from < n; from += 16) {
    const size_t left = n - from;
    const __m128i v = left >= 16 || from + 16 <= readable
                          ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + from))
                          : LoadPiece(s + from, left);
    const unsigned in = left >= 16 ? 0xFFFFu : (1u << left) - 1;
    const __m128i at_sep = _mm_cmpeq_epi8(v, seps), at_quote = _mm_cmpeq_epi8(v, quotes);
    const __m128i at_break = _mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs));
    // Mostly none of them: one test.
    if (!(unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(at_sep, at_quote), at_break))) & in)) continue;
    has_sep |= (unsigned(_mm_movemask_epi8(at_sep)) & in) != 0;
    has_quote |= (unsigned(_mm_movemask_epi8(at_quote)) & in) != 0;
    has_break |= (unsigned(_mm_movemask_epi8(at_break)) & in) != 0;
  }
#else
  // Eight bytes at a time, the bytes past the end made NULs (none of the
  // bytes that matter): fields are mostly short, and where the buffer goes
  // on, the last word is read whole too.
  for (size_t from = 0; from < n; from += 8) {
    uint64_t w = 0;
    const size_t left = n - from;
    if (left >= 8 || from + 8 <= readable) {
      std::memcpy(&w, s + from, 8);
      if (left < 8) {
        const unsigned kept = unsigned(8 * left);
        w &= std::endian::native == std::endian::little ? (uint64_t(1) << kept) - 1 : ~uint64_t(0) << (64 - kept);
      }
    } else {
      for (size_t i = 0; i < left; ++i) w |= uint64_t(uint8_t(s[from + i])) << (8 * i);
    }
    has_sep |= HasByte(w, sep);
    has_quote |= HasByte(w, kQuote);
    has_break |= HasByte(w, '\r') || HasByte(w, '\n');
  }
#endif
  Quoting q;
  if (setup.variant == kTAB) {
    // Quotes stay as they are unless the field must be enclosed; a field
    // that begins with a quote must, or reading would unquote it.
    q.enclose = has_sep || has_break || s[0] == kQuote;
    q.doubled = q.enclose;
  } else {
    q.enclose = has_sep || has_quote || has_break || (setup.variant == kQSV && type == CELL_TEXT);
    q.doubled = has_quote;
  }
  return q;
}

// Writes one field of an export.
void WriteField(FilterOutput &out, const char *s, int16_t type, const Setup &setup) {
  const size_t n = std::strlen(s);
  const Quoting quoting = FieldQuoting(s, n, n + 1, type, setup);
  const bool enclose = quoting.enclose, doubled = quoting.doubled;
  const bool has_quote = doubled && std::strchr(s, kQuote) != nullptr;
  if (enclose) out.put_byte(kQuote);
  if (doubled && has_quote) {
    for (const char *q; (q = std::strchr(s, kQuote)) != nullptr; s = q + 1) {
      out.put(s, size_t(q + 1 - s));
      out.put_byte(kQuote);
    }
  }
  out.put(s);
  if (enclose) out.put_byte(kQuote);
}

bool IsPrintableLine(const char *line) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(line); *p; ++p)
    if (!(*p == '\t' || *p == '\n' || *p == '\r' || (*p >= 0x20 && *p <= 0x7E))) return false;
  return true;
}

}  // namespace

extern "C" {

TX26_API int16_t ASV_INITFILTER(int16_t mode) { return FilterInitFromTable(mode, kRegistration, g_indices); }

TX26_API int16_t ASV_ISFILETHISFORMAT(const char *name, int16_t format) {
  FilterProbe probe(name);
  if (!probe.ok()) return 0;
  FilterBlock line(8192);
  if (!line.ok()) return 0;
  char *text = line.as<char>();
  if (W_FILEREADLINE(probe.file(), text, 8191) <= 0) return 0;
  if (!IsPrintableLine(text)) return 0;
  switch (g_indices.variant(format)) {
    case kTAB:
    case kTXT:
    case kETV:
      return std::strchr(text, '\t') ? 1 : 0;
    case kCSV:
    case kQSV:
    case kISV:
    case kSSV:
    case kSIV:
      return 1;
    default:
      return 0;
  }
}

TX26_API int32_t ASV_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t ASV_IMPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok() || !job.open(kTextRead)) return 0;
  TextLineReader lines(job.file());
  if (!lines.ok()) return 0;
  if (!ctx->lpWork) return SysReportError(TX26_ERR_MEMORY);
  Setup setup;
  if (!VariantSetup(ctx, &setup)) return 0;
  FileSetAllColAttributes(ctx, CELL_TEXT, 10, 0, CELLF_LEFT, nullptr);
  auto *work = static_cast<ImportWork *>(ctx->lpWork);
  Importer importer(ctx, job.cell(), &work->field, setup);
  int16_t result = importer.run(lines);
  // A failed read is not the end of the file.
  if (result && lines.failed()) return SysReportError(TX26_ERR_DATA_CORRUPT);
  return result;
}

TX26_API int16_t ASV_EXPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok()) return 0;
  Setup setup;
  if (!VariantSetup(ctx, &setup) || !job.open(kTextWrite)) return 0;
  FilterOutput out(job.file(), 32768);  // fewer, larger writes: a system call costs more than a copy
  if (!out.ok()) return 0;
  // One text buffer for the whole export; without it every field is
  // written empty and the export fails (TX26_ERR_MEMORY reported once).
  FilterBlock text(kFieldTextSize);
  const int cols = ctx->wActiveCols;
  int seps = 0;  // separators written in the current row
  int16_t result = FilterExportCells(
      ctx, job.cell(),
      [&](const CELLREC &c) {
        for (; seps < c.iCol; ++seps) out.put_byte(uint8_t(setup.separator));
        char *s = text.as<char>();
        if (!s) {
          WriteField(out, "", c.iType, setup);
          return out.failed() ? FilterStep::Stop : FilterStep::Next;
        }
        // The text is formed straight into the output; only a field to be
        // quoted is copied out and written again.
        if (char *room = out.reserve(kFieldTextSize)) {
          const size_t n = CellFormatText(&c, room, kFieldTextSize);
          if (!FieldQuoting(room, n, kFieldTextSize, c.iType, setup).enclose) {
            out.commit(n);
            return FilterStep::Next;
          }
          std::memcpy(s, room, n + 1);
        } else {
          CellGetAsString(&c, s, kFieldTextSize);
        }
        WriteField(out, s, c.iType, setup);
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      },
      [&](int32_t) {
        if (cols > 0) {
          for (; seps < cols - 1; ++seps) out.put_byte(uint8_t(setup.separator));
          out.put("\r\n", 2);
        }
        seps = 0;
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      });
  return FilterFinishExport(ctx, out, text.ok() ? result : 0, [] {});
}

}  // extern "C"
