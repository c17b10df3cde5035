// dBASE II, III, III Plus and IV tables: a header, one descriptor per
// field, then fixed-length records of text. Each record becomes a row and
// each field a column; the descriptors become the column attributes, and
// on export the column attributes decide the fields. dBASE II has a header
// of its own; III, III Plus and IV share one and differ in the version byte
// and in the bytes after the descriptors.
//
// The header is checked before a record is read: the descriptors must end
// where the header length says, their widths must fit in the record, and a
// table of more fields than a sheet has columns is refused. Records are
// read until the count in the header, the end mark or the end of the file;
// a file that ends inside the records it promises fails. Memo fields hold
// the number of their block in the memo file, which is not read.
#include <cmath>
#include <cstring>
#include <iterator>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/records.h"
#include "toolkit/filters/registration.h"
#include "toolkit/storage/bfile.h"
#include "toolkit/storage/portable.h"
#include "toolkit/system/system.h"
#include "tx26/core.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"DBF3", "DBase III"},
    {"DBF3PLUS", "DBase III Plus"},
    {"DBF4", "DBase IV"},
    {"DBF2", "DBase II"},
};
const FilterRegistration kRegistration = {
    .name = "DBF",
    .description = "DBase II, III & IV",
    .capabilities = 0x150,
    .work_area_size = 5138,  // registered, though this filter needs none
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

// Positions in kFormats.
enum Variant { kDBF3, kDBF3PLUS, kDBF4, kDBF2 };

// III/IV layout: a 32-byte header, 32-byte descriptors, the terminator.
constexpr size_t kHeader3 = 32;
constexpr size_t kDescriptor3 = 32;
// II layout: 521 bytes holding 32 descriptors of 16 bytes.
constexpr size_t kHeader2 = 521;
constexpr size_t kDescriptor2 = 16;
constexpr int kFields2 = 32;

constexpr uint8_t kTerminator = 0x0D;
constexpr uint8_t kEndMark = 0x1A;
constexpr uint8_t kDeleted = '*';
constexpr size_t kNameBytes = 11;  // a name of 10 characters and its NUL
constexpr size_t kNameChars = 10;

// Field widths written: a character field's width is one byte, and dBASE
// takes 254 at most; numbers take 19 digits; a memo field holds a block
// number of 10 digits.
constexpr int kMaxCharWidth = 254;
constexpr int kMaxNumberWidth = 19;
constexpr int kMemoWidth = 10;
// Every record of an export fits the 16-bit record length, so none is
// ever refused for its length.
static_assert(1 + TX_MAX_COLS * kMaxCharWidth <= 0xFFFF, "records fit the 16-bit record length");
// The II header counts records in 16 bits and dBASE II holds 64,000 at most.
constexpr int32_t kMaxRows2 = 64000;

// The reader's buffer holds the longest record the header can announce.
constexpr size_t kReadBuffer = 0xFFFF;
// Number texts: 309 digits of the largest double, the point and the most
// decimals a cell keeps.
constexpr size_t kNumberText = 400;

// ---- field types ------------------------------------------------------------

struct FieldKind {
  int16_t type;
  uint32_t flags;
};

FieldKind KindOf(uint8_t type) {
  switch (type) {
    case 'C':
      return {CELL_TEXT, CELLF_GENERAL | CELLF_TEXTFORM};
    case 'N':
    case 'F':
      return {CELL_DOUBLE, 0};
    case 'D':
      return {CELL_DOUBLE, CELLF_GENERAL | CELLF_DATE_MDY};
    case 'M':
      return {CELL_DOUBLE, CELLF_MEMO};
    case 'L':
      return {CELL_SHORT, CELLF_GENERAL | CELLF_BOOL};
    default:
      return {CELL_EMPTY, 0};
  }
}

// ---- import -------------------------------------------------------------------

// One field as its descriptor gives it. The import keeps its own copy, so
// column attributes changed by the application while cells are delivered
// cannot move a field out of its record.
struct Field {
  char name[kNameBytes + 1];
  uint8_t type;
  uint8_t width;
  uint8_t decimals;
};

struct Table {
  uint32_t records = 0;
  uint16_t record_length = 0;
  int fields = 0;
  Field field[TX_MAX_COLS];
};

void TakeField(Field *f, const uint8_t *name, uint8_t type, uint8_t width, uint8_t decimals) {
  size_t n = 0;
  while (n < kNameBytes && name[n] != 0) ++n;
  std::memcpy(f->name, name, n);
  f->name[n] = '\0';
  f->type = type;
  f->width = width;
  f->decimals = decimals;
}

// III/IV: the header length places the terminator after the last
// descriptor and the records after that; anything else is corrupt.
bool ReadHeader3(FilterRecordReader &in, Table *t) {
  const uint8_t *h = in.data(kHeader3);
  if (!h) return SysReportError(TX26_ERR_DATA_CORRUPT) != 0;
  t->records = GetU32(h + 4);
  const uint16_t header_length = GetU16(h + 8);
  t->record_length = GetU16(h + 10);
  // Room for the terminator after the last whole descriptor.
  if (header_length <= kHeader3 || (header_length - kHeader3) % kDescriptor3 == 0)
    return SysReportError(TX26_ERR_DATA_CORRUPT) != 0;
  const size_t fields = (header_length - kHeader3) / kDescriptor3;
  if (fields > size_t(TX_MAX_COLS)) return SysReportError(TX26_ERR_LIMIT_EXCEEDED) != 0;
  t->fields = int(fields);
  for (int i = 0; i < t->fields; ++i) {
    const uint8_t *d = in.data(kDescriptor3);
    if (!d || d[0] == kTerminator) return SysReportError(TX26_ERR_DATA_CORRUPT) != 0;
    TakeField(&t->field[i], d, d[11], d[16], d[17]);
  }
  const uint8_t *end = in.data(1);
  if (!end || *end != kTerminator || !in.seek(header_length)) return SysReportError(TX26_ERR_DATA_CORRUPT) != 0;
  return true;
}

// II: the fields are the leading descriptors with a type and a width.
bool ReadHeader2(FilterRecordReader &in, Table *t) {
  const uint8_t *h = in.data(kHeader2);
  if (!h) return SysReportError(TX26_ERR_DATA_CORRUPT) != 0;
  t->records = GetU16(h + 1);
  t->record_length = GetU16(h + 6);
  t->fields = 0;
  for (int i = 0; i < kFields2; ++i) {
    const uint8_t *d = h + 8 + kDescriptor2 * size_t(i);
    if (d[11] == 0 || d[12] == 0) break;
    TakeField(&t->field[t->fields++], d, d[11], d[12], d[15]);
  }
  return true;
}

// The fields with the deletion mark must fit in the record.
bool FieldsFitRecord(const Table &t) {
  size_t sum = 1;
  for (int i = 0; i < t.fields; ++i) sum += t.field[i].width;
  return sum <= t.record_length || SysReportError(TX26_ERR_DATA_CORRUPT) != 0;
}

void SetColumns(FILECTX *ctx, const Table &t) {
  for (int i = 0; i < t.fields; ++i) {
    const Field &f = t.field[i];
    COLATTR &col = ctx->aColAttr[i];
    const FieldKind kind = KindOf(f.type);
    col.iType = kind.type;
    col.dwFlags = kind.flags;
    col.iWidth = f.width;
    col.iDecimals = f.decimals;
    std::memset(col.szName, 0, sizeof col.szName);
    std::memcpy(col.szName, f.name, std::strlen(f.name));
  }
}

// How a field's text becomes its cell, decided once per file from the
// field's kind.
enum class Reading : uint8_t { kNothing, kText, kNumber, kDate, kTruth };

// One field of the records, as the import reads it.
struct FieldPlan {
  Reading reading;
  int16_t type;
  uint32_t flags;
  int16_t width;
  int16_t decimals;
  size_t offset;  // in the record
};

void PlanRecord(const Table &t, FieldPlan *plan) {
  size_t offset = 1;  // after the deletion mark
  for (int i = 0; i < t.fields; ++i) {
    const Field &f = t.field[i];
    const FieldKind kind = KindOf(f.type);
    Reading reading = Reading::kNothing;
    if (kind.type == CELL_TEXT)
      reading = Reading::kText;
    else if (kind.type == CELL_DOUBLE)
      reading = CellIsDateTime(kind.flags) ? Reading::kDate : Reading::kNumber;
    else if (kind.type == CELL_SHORT && (kind.flags & CELLF_BOOL))
      reading = Reading::kTruth;
    plan[i] = {reading, kind.type, kind.flags, f.width, f.decimals, offset};
    offset += f.width;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A date field that says nothing: blanks or zeros only.
bool IsBlankDate(const char *text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] != ' ' && text[i] != '0') return false;
  return true;
}

// A date field holds YYYYMMDD, blanks after it allowed.
bool IsDateText(const char *text, size_t n) {
  if (n < 8) return false;
  for (size_t i = 0; i < 8; ++i)
    if (!IsDigit(text[i])) return false;
  for (size_t i = 8; i < n; ++i)
    if (text[i] != ' ') return false;
  return true;
}

// The number of the digits text[from, from + n).
int16_t DatePart(const char *text, size_t from, size_t n) {
  int v = 0;
  for (size_t i = from; i < from + n; ++i) v = v * 10 + (text[i] - '0');
  return int16_t(v);
}

// The import's cell record. It is cleared once per file, not once per
// cell: each cell sets every field a cleared record had, and clears the
// text bytes a longer text before it left, so the record handed to the
// store is the same byte for byte.
class CellWriter {
 public:
  explicit CellWriter(CELLREC *cell) : cell_(cell) { FilterClearCell(cell); }

  CELLREC *cell() const { return cell_; }

  void start(int32_t row, int16_t col, const FieldPlan &f, uint32_t flags) {
    cell_->lRow = row;
    cell_->iCol = col;
    cell_->iType = f.type;
    cell_->iWidth = f.width;
    cell_->iDecimals = f.decimals;
    cell_->dwFlags = flags;
    cell_->iValue = 0;
    cell_->dValue = 0;
  }
  // n bytes, none of them NUL (a field holds at most 255, the record's text 511).
  void text(const char *text, size_t n) {
    std::memcpy(cell_->szText, text, n);
    if (used_ > n) std::memset(cell_->szText + n, 0, used_ - n);
    cell_->szText[n] = '\0';
    used_ = n;
  }
  void no_text() {
    if (used_ > 0) std::memset(cell_->szText, 0, used_);
    used_ = 0;
  }

 private:
  CELLREC *cell_;
  size_t used_ = 0;  // text bytes that may be other than NUL
};

// The value of one field: its bytes up to the first NUL (n of them), in
// the record started for it.
void Convert(CellWriter &out, Reading reading, const char *text, size_t n) {
  CELLREC *cell = out.cell();
  switch (reading) {
    case Reading::kTruth: {
      const char c = n > 0 ? text[0] : '\0';
      cell->iValue = (c == '1' || c == 'T' || c == 'Y' || c == 't' || c == 'y') ? 1 : 0;
      break;
    }
    case Reading::kNumber:
      if (!ScanPlainDecimal(text, text + n, &cell->dValue)) {
        // ScanDecimal reads up to a byte that ends the number: the field's
        // own bytes are copied out and ended, so the next field cannot run on.
        char number[256];  // a field is at most 255 bytes
        std::memcpy(number, text, n);
        number[n] = '\0';
        ScanDecimal(number, &cell->dValue);  // stores nothing (0 stays) without a number
      }
      break;
    case Reading::kDate:
      if (IsBlankDate(text, n)) {
        cell->iType = CELL_EMPTY;  // no date: neither day 0 nor a garbage date on re-export
      } else if (!IsDateText(text, n)) {
        // Not a date ("NotAYear"): kept as the text, which goes back as it was.
        cell->iType = CELL_TEXT;
        out.text(text, n);
        return;
      } else {
        DateSetSerial(&cell->dValue, DatePart(text, 6, 2), DatePart(text, 4, 2), DatePart(text, 0, 4));
      }
      break;
    case Reading::kText:
      out.text(text, n);
      return;
    case Reading::kNothing:
      break;
  }
  out.no_text();
}

// The records, as rows. 1 after the last (or at the end mark), 0 when the
// file ends inside the records the header promises, the abort result.
int16_t ReadRecords(FILECTX *ctx, FilterRecordReader &in, CELLREC *cell, const Table &t) {
  FieldPlan plan[TX_MAX_COLS];
  PlanRecord(t, plan);
  CellWriter out(cell);
  for (uint32_t r = 0; r < t.records; ++r) {
    const int64_t mark = in.tell();
    const uint8_t *rec = in.data(t.record_length);
    if (!rec) {
      if (in.failed() || !in.seek(mark)) return SysReportError(TX26_ERR_DATA_CORRUPT);
      const uint8_t *first = in.data(1);
      if (first && *first == kEndMark) break;
      return SysReportError(TX26_ERR_DATA_CORRUPT);  // records missing
    }
    if (rec[0] == kEndMark) break;
    const uint32_t deleted = rec[0] == kDeleted ? CELLF_DELETED : 0;
    const int32_t row = r < uint32_t(TX_MAX_ROWS) ? int32_t(r) : TX_MAX_ROWS;  // refused by the store
    // A NUL ends a field's text, as it ends a C string; most records hold none.
    const bool nuls = std::memchr(rec, 0, t.record_length) != nullptr;
    for (int i = 0; i < t.fields; ++i) {
      if (FilterAborted(ctx)) return FilterAbortResult(ctx);
      const FieldPlan &f = plan[i];
      const char *text = reinterpret_cast<const char *>(rec + f.offset);
      const void *nul = nuls ? std::memchr(text, 0, f.width) : nullptr;
      const size_t n = nul ? size_t(static_cast<const char *>(nul) - text) : size_t(f.width);
      out.start(row, int16_t(i), f, f.flags | deleted);
      Convert(out, f.reading, text, n);
      FileStoreCell(ctx, out.cell());
    }
  }
  // A store refused at the last field aborted the file too.
  if (FilterAborted(ctx)) return FilterAbortResult(ctx);
  return 1;
}

// ---- export -------------------------------------------------------------------

// One field of an export, from its column's attributes.
struct OutField {
  char type;
  int16_t width;
  int16_t decimals;  // for the values; the descriptor has them for numbers only
  uint8_t descriptor_decimals;
  size_t offset;  // in the record
};

struct Plan {
  int fields = 0;
  size_t record_length = 1;
  OutField field[TX_MAX_COLS];
};

char FieldType(const COLATTR &col, Variant variant) {
  switch (col.iType) {
    case CELL_SHORT:
      return (col.dwFlags & CELLF_BOOL) ? 'L' : 'N';
    case CELL_DOUBLE:
      if (variant == kDBF2) return 'N';
      if (CellIsDateTime(col.dwFlags)) return 'D';
      if (col.dwFlags & CELLF_MEMO) return 'M';
      return 'N';
    default:
      return 'C';
  }
}

// The fields of the columns written, with their widths adjusted (and kept
// in the context's column attributes).
void PlanFields(FILECTX *ctx, Variant variant, Plan *plan) {
  const int cols = ctx->wActiveCols;
  for (int c = 0; c < cols && c < TX_MAX_COLS; ++c) {
    COLATTR &col = ctx->aColAttr[c];
    int width = col.iWidth;
    if (col.iType < CELL_EMPTY || col.iType > CELL_TEXT)
      width = 0;
    else if (col.iType == CELL_DOUBLE && (col.dwFlags & CELLF_MEMO))
      width = kMemoWidth;
    else if ((col.iType == CELL_SHORT || col.iType == CELL_DOUBLE) && width > kMaxNumberWidth)
      width = kMaxNumberWidth;
    if (width < 0) width = 0;
    const char type = FieldType(col, variant);
    // The descriptor holds the width in one byte: header and records agree.
    if (type == 'C' && width > kMaxCharWidth) width = kMaxCharWidth;
    col.iWidth = int16_t(width);
  }
  const int written = variant == kDBF2 ? (cols < kFields2 ? cols : kFields2) : cols;
  plan->fields = written;
  plan->record_length = 1;
  for (int c = 0; c < written; ++c) {
    const COLATTR &col = ctx->aColAttr[c];
    OutField &f = plan->field[c];
    f.type = FieldType(col, variant);
    f.width = col.iWidth;
    f.decimals = col.iDecimals < 0 ? 0 : col.iDecimals > kMaxDecimals ? int16_t(kMaxDecimals) : col.iDecimals;
    f.descriptor_decimals = col.iType == CELL_DOUBLE ? uint8_t(col.iDecimals) : 0;
    f.offset = plan->record_length;
    plan->record_length += size_t(f.width);
  }
}

void PutName(FilterOutput &out, const char *name) {
  const size_t n = strnlen(name, kNameChars);
  out.put(name, n);
  out.put_zeros(kNameBytes - n);
}

void PutDate(FilterOutput &out) {
  int16_t day = 1, month = 1, year = 1900;
  W_GETSYSDATE(&day, &month, &year);
  out.put_byte(uint8_t(year - 1900));
  out.put_byte(uint8_t(month));
  out.put_byte(uint8_t(day));
}

void PutHeader3(FilterOutput &out, const FILECTX *ctx, const Plan &plan, Variant variant) {
  out.put_byte(variant == kDBF4 ? 0x43 : 0x03);
  PutDate(out);
  out.put_u32(uint32_t(ctx->lActiveRows));
  const size_t header_length = kHeader3 + kDescriptor3 * size_t(plan.fields) + 1 + (variant == kDBF3 ? 1 : 0);
  out.put_u16(uint16_t(header_length));
  out.put_u16(uint16_t(plan.record_length));
  out.put_zeros(20);
  for (int c = 0; c < plan.fields; ++c) {
    const OutField &f = plan.field[c];
    PutName(out, ctx->aColAttr[c].szName);
    out.put_byte(uint8_t(f.type));
    out.put_zeros(4);
    out.put_byte(uint8_t(f.width));
    out.put_byte(f.descriptor_decimals);
    out.put_zeros(14);
  }
  out.put_byte(kTerminator);
  if (variant == kDBF3) out.put_byte(0);
}

void PutHeader2(FilterOutput &out, const FILECTX *ctx, const Plan &plan) {
  out.put_byte(0x02);
  const int32_t rows = ctx->lActiveRows;
  out.put_u16(uint16_t(rows > kMaxRows2 - 1 ? kMaxRows2 : rows));
  PutDate(out);
  out.put_u16(uint16_t(plan.record_length));
  for (int c = 0; c < plan.fields; ++c) {
    const OutField &f = plan.field[c];
    PutName(out, ctx->aColAttr[c].szName);
    out.put_byte(uint8_t(f.type));
    out.put_byte(uint8_t(f.width));
    out.put_zeros(2);
    out.put_byte(f.descriptor_decimals);
  }
  if (plan.fields < kFields2) {
    out.put_byte(kTerminator);
    out.put_zeros(kDescriptor2 * size_t(kFields2 - plan.fields) - 1);
    out.put_byte(0);
  } else {
    out.put_byte(kTerminator);
  }
}

// Copies a text into the field, cut to its width (the rest stays blank).
void PutText(char *field, int width, const char *text, size_t n) {
  std::memcpy(field, text, n < size_t(width) ? n : size_t(width));
}

// A number in the field, right-aligned; one that the field cannot hold
// fills it with the overflow mark.
void PutNumberText(char *field, int width, const char *text, int n, bool fits) {
  if (!fits || n > width)
    std::memset(field, '*', size_t(width));
  else
    std::memcpy(field, text, size_t(n));
}

void PutDouble(char *field, const OutField &f, double value) {
  char text[kNumberText];
  const int n = StrFormat(text, sizeof text, "%*.*f", int(f.width), int(f.decimals), value);
  PutNumberText(field, f.width, text, n, std::isfinite(value));
}

// A text that reads as one number, blanks around it allowed.
bool TextNumber(const char *text, double *value) {
  const char *end = ScanDecimal(text, value);
  if (!end) return false;
  while (*end == ' ') ++end;
  return *end == '\0' && std::isfinite(*value);
}

// The value of one cell in its field (which holds blanks).
void PutCell(char *field, const OutField &f, const CELLREC &c) {
  char text[kNumberText];
  switch (c.iType) {
    case CELL_SHORT:
      if (c.dwFlags & CELLF_BOOL) {
        PutText(field, f.width, c.iValue ? "T" : "F", 1);
      } else {
        const int n = StrFormat(text, sizeof text, "%*d", int(f.width), int(c.iValue));
        PutNumberText(field, f.width, text, n, true);
      }
      break;
    case CELL_DOUBLE:
      if (c.dwFlags & CELLF_MEMO) {
        const int n = StrFormat(text, sizeof text, "%010ld", long(DoubleToInt32(c.dValue)));
        PutText(field, f.width, text, size_t(n));
      } else if (CellIsDateTime(c.dwFlags)) {
        int16_t day = 0, month = 0, year = 0;
        DateGetParts(&c.dValue, &day, &month, &year);
        const int n = StrFormat(text, sizeof text, "%04d%02d%02d", int(year), int(month), int(day));
        if (year < 0 || year > 9999)
          PutNumberText(field, f.width, text, n, false);  // no date of eight digits: the overflow mark
        else
          PutText(field, f.width, text, size_t(n));
      } else {
        PutDouble(field, f, c.dValue);
      }
      break;
    case CELL_TEXT:
      if (f.type == 'N') {
        // Only a number or blanks may stand in a numeric field.
        double value = 0;
        if (TextNumber(c.szText, &value)) PutDouble(field, f, value);
      } else {
        PutText(field, f.width, c.szText, strnlen(c.szText, TX_CELL_TEXT - 1));
      }
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" {

TX26_API int16_t DBF_INITFILTER(int16_t mode) { return FilterInitFromTable(mode, kRegistration, g_indices); }

TX26_API int16_t DBF_ISFILETHISFORMAT(const char *name, int16_t format) {
  FilterProbe probe(name);
  if (!probe.ok()) return 0;
  FilterBlock block(kHeader2);
  if (!block.ok()) return 0;
  uint8_t *h = block.as<uint8_t>();
  const int variant = g_indices.variant(format);
  if (variant == kDBF2) return probe.read(h, kHeader2) && h[0] == 0x02 && (h[520] == 0 || h[520] == kTerminator);
  if (variant < 0 || !probe.read(h, kHeader3)) return 0;
  const uint8_t version = h[0];
  // Where the terminator of the descriptors must be, in 16-bit arithmetic.
  const uint16_t header_length = GetU16(h + 8);
  const uint16_t at = uint16_t(kHeader3 + kDescriptor3 * uint16_t(uint16_t(header_length - kHeader3) / kDescriptor3));
  const uint16_t after = uint16_t(header_length - at);
  const bool dbase3 = version == 0x03 || version == 0x83;
  switch (variant) {
    case kDBF4:
      if (version != 0x8B && version != 0x63 && version != 0x43) return 0;
      break;
    case kDBF3:
      if (!dbase3 || after == 1) return 0;
      break;
    default:  // kDBF3PLUS
      if (!dbase3 || after == 2) return 0;
      break;
  }
  int32_t pos = 0;
  uint8_t terminator = 0;
  return BFileSeek(probe.file(), at, 0, &pos) && probe.read(&terminator, 1) && terminator == kTerminator ? 1 : 0;
}

TX26_API int32_t DBF_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t DBF_IMPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok() || !job.open(kBinaryRead)) return 0;
  FilterRecordReader in(job.file(), kReadBuffer);
  if (!in.ok()) return 0;
  const int variant = g_indices.variant(ctx->iFormat);
  if (variant < 0) return 0;
  Table t;
  if (!(variant == kDBF2 ? ReadHeader2(in, &t) : ReadHeader3(in, &t)) || !FieldsFitRecord(t)) return 0;
  SetColumns(ctx, t);
  return ReadRecords(ctx, in, job.cell(), t);
}

TX26_API int16_t DBF_EXPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok()) return 0;
  // Everything that can refuse the export is checked before the target is
  // created, so a refused export leaves an existing file as it was.
  const int v = g_indices.variant(ctx->iFormat);
  if (v < 0) return SysReportError(TX26_ERR_FORMAT_INDEX);
  const Variant variant = Variant(v);
  if (variant == kDBF2 && ctx->lActiveRows > kMaxRows2) return SysReportError(TX26_ERR_LIMIT_EXCEEDED);
  Plan plan;
  PlanFields(ctx, variant, &plan);
  FilterBlock record_block(plan.record_length);
  if (!record_block.ok()) return 0;
  char *record = record_block.as<char>();
  if (!job.open(kBinaryWrite)) return 0;
  FilterOutput out(job.file(), 32768);
  if (!out.ok()) return 0;
  if (variant == kDBF2)
    PutHeader2(out, ctx, plan);
  else
    PutHeader3(out, ctx, plan, variant);

  std::memset(record, ' ', plan.record_length);
  int16_t result = FilterExportCells(
      ctx, job.cell(),
      [&](const CELLREC &c) {
        if (c.iCol >= plan.fields) return FilterStep::Next;  // dBASE II: beyond the 32 fields
        const OutField &f = plan.field[c.iCol];
        if (c.dwFlags & CELLF_DELETED) record[0] = char(kDeleted);
        PutCell(record + f.offset, f, c);
        return FilterStep::Next;
      },
      [&](int32_t) {
        out.put(record, plan.record_length);
        std::memset(record, ' ', plan.record_length);
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      });
  return FilterFinishExport(ctx, out, result, [] {});
}

}  // extern "C"
