// SAS transport files: the writer.
#include <cstring>

#include "converter/columns.h"
#include "converter/sas.h"
#include "converter/skeleton.h"

namespace vantimex {

namespace {

constexpr size_t kRecord = 80;
constexpr size_t kNamestr = 140;

// The eight header records as stored; MakeHeader patches the date-time (16
// characters), the data set name and the variable count into them.
const char *const kHeader[8] = {
    "HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!000000000000000000000000000000  ",
    "SAS     SAS     SASLIB  6.06    bsd4.2                          08APR91:13:02:53",
    "08APR91:13:02:53                                                                ",
    "HEADER RECORD*******MEMBER  HEADER RECORD!!!!!!!000000000000000001600000000140  ",
    "HEADER RECORD*******DSCRPTR HEADER RECORD!!!!!!!000000000000000000000000000000  ",
    "SAS     SAS     SASLIB  6.06    bsd4.2                          08APR91:13:02:53",
    "08APR91:13:02:53                                                                ",
    "HEADER RECORD*******NAMESTR HEADER RECORD!!!!!!!000000000000000000000000000000  ",
};
constexpr char kObsHeader[] = "HEADER RECORD*******OBS     HEADER RECORD!!!!!!!000000000000000000000000000000  ";

// High byte first whatever the machine's byte order: 140 is stored as 0x00 0x8C, and
// ReadVariableDescriptions rebuilds a length as ns[4] << 8 | ns[5].
void PutBigEndian16(unsigned char *b, int v) {
  b[0] = static_cast<unsigned char>(v >> 8);
  b[1] = static_cast<unsigned char>(v);
}

// `text` blank-padded (or cut) to n bytes at `at`.
void PutPadded(unsigned char *at, const std::string &text, size_t n) {
  // The blanks go in first, so a short text needs no separate tail: "AGE" in 8 bytes gets five
  // blanks. A longer text is cut, and no terminator is stored.
  std::memset(at, ' ', n);
  std::memcpy(at, text.data(), std::min(n, text.size()));
}

// The bytes a column's values take.
int FieldLength(int column) { return ColumnFormat[column][0] == 'A' ? ColumnWidth[column] : 8; }

// Patches copies of the templates in one 640-byte block and writes it in a single call, with
// nothing between the records. The stamp must have at least 16 characters, because the copies
// below take a fixed 16 bytes.
int MakeHeader(TextFile *f, const char *target, int count) {
  std::string time, date, stamp;
  GetDateTime(&time, 1, &date, 2);
  CFormat(stamp, "%s:%s", date.c_str(), time.c_str());
  std::string name = GetBaseName8(target);
  for (char &c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string count_text;
  CFormat(count_text, "%08d", count);
  char rec[8][kRecord];
  for (int i = 0; i < 8; ++i) std::memcpy(rec[i], kHeader[i], kRecord);
  for (int i : {1, 5}) std::memcpy(rec[i] + 64, stamp.data(), 16);
  for (int i : {2, 6}) std::memcpy(rec[i], stamp.data(), 16);
  PutPadded(reinterpret_cast<unsigned char *>(rec[5] + 8), name, 8);
  // Eight digits at columns 50 to 57 put the low four at 54, where is_SASFile starts to read the
  // count: 12 variables give 00000012, and the reader sees 0012.
  std::memcpy(rec[7] + 50, count_text.data(), 8);
  if (!f->Write(rec[0], sizeof rec)) {
    SetMessage("Error in fputs() (from MakeHeader())");
    return RESULT_IO_FAILED;
  }
  return RESULT_OK;
}

// One NAMESTR record; `position` is where the variable's value begins in an
// observation.
bool WriteNamestr(TextFile *f, int index, const std::string &name, const std::string &label, int position) {
  unsigned char ns[kNamestr];
  std::memset(ns, 0, sizeof ns);
  bool text = ColumnFormat[index][0] == 'A';
  PutBigEndian16(ns, text ? 2 : 1);
  PutBigEndian16(ns + 4, FieldLength(index));
  PutBigEndian16(ns + 6, index + 1);
  PutPadded(ns + 8, name, 8);
  PutPadded(ns + 16, label, 40);
  std::memset(ns + 56, ' ', 8);  // format name
  PutBigEndian16(ns + 68, text ? 0 : 1);
  std::memset(ns + 70, ' ', 10);  // filler and informat name
  ns[84] = static_cast<unsigned char>(position >> 24);
  ns[85] = static_cast<unsigned char>(position >> 16);
  ns[86] = static_cast<unsigned char>(position >> 8);
  ns[87] = static_cast<unsigned char>(position);
  return f->Write(reinterpret_cast<const char *>(ns), sizeof ns);
}

// Blanks up to the next multiple of 80 bytes.
bool PadRecord80(TextFile *f) {
  static const char kBlanks[kRecord + 1] =
      "                                                                                ";
  // After 640 header bytes and three NAMESTR records the offset is 1060, 20 past a record, so 60
  // blanks follow. An offset already on a multiple of 80 gets none.
  size_t used = static_cast<size_t>(f->Tell() % static_cast<int64_t>(kRecord));
  return used == 0 || f->Write(kBlanks, kRecord - used);
}

int WriteFailed() {
  SetMessage("Error in fputs() (from tosas())");
  return RESULT_IO_FAILED;
}

}  // namespace

// The scan pass must come first, because FieldLength needs the column formats and widths for the
// NAMESTR records and the values alike. Names are read in index order, before CopyCases moves the
// source to its first case.
int tosas(int source_code, const char *source, const char *target, int option) {
  WriterRun run(source_code, source, option);
  int count = run.OpenCountScan();
  if (count < 0) return count;

  std::unique_ptr<TextFile> out;
  int r = run.CreateTarget(target, TextFile::Mode::kWriteRaw, out);
  // RESULT_FAILED arrives with its message already set, so the general one below must not replace
  // it.
  if (r == RESULT_FAILED) return r;
  if (r < 0) {
    SetMessage("Error in open file for output (tosas)");
    return RESULT_FAILED;
  }
  if (MakeHeader(out.get(), target, count) < 0) return RESULT_IO_FAILED;
  std::string name, label;
  int position = 0;
  for (int i = 0; i < count; ++i) {
    r = run.ReadName(i, name, &label);
    if (r < 0) return r;
    // Labels of up to 120 characters are read whole and cut here.
    if (label.size() > 40) label.resize(40);
    if (!WriteNamestr(out.get(), i, name, label, position)) return WriteFailed();
    // An A3 column followed by two numbers gives positions 0, 3 and 11. This matches the data
    // because the value step below takes its lengths from FieldLength too.
    position += FieldLength(i);
  }
  if (!PadRecord80(out.get()) || !out->Puts(kObsHeader)) return WriteFailed();

  unsigned char field[256];
  CaseSteps steps;
  // A missing number becomes a '.' byte followed by zeros, which HexFloatToIeee recognises as
  // missing; a missing text becomes blanks, which GetSASDataCell takes as missing. No end_of_case
  // step is set, since cases follow one another without a separator.
  steps.value = [&](int col, bool missing, std::string &text) {
    int n = FieldLength(col);
    if (ColumnFormat[col][0] == 'A')
      PutPadded(field, missing ? std::string() : text, static_cast<size_t>(n));
    else
      IeeeToHexFloat(missing ? 0 : TextToNumber(text.c_str()), field, missing ? '.' : 0, n);
    return out->Write(reinterpret_cast<const char *>(field), static_cast<size_t>(n)) ? RESULT_OK : WriteFailed();
  };
  r = run.CopyCases(steps, 0);
  if (r < 0) return r;
  if (!PadRecord80(out.get())) return WriteFailed();
  return WriterRun::CloseTarget(out, target);
}

}  // namespace vantimex
