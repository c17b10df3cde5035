// SPSS portable files: the reader.
#include "converter/spss.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "converter/columns.h"
#include "converter/skeleton.h"

namespace vantimex {

int64_t SpssHeaderEnd = 0;
int8_t VarPrintType[MAXVAR];
int16_t SpssVarWidth[MAXVAR];
int ReadStatus = STATUS_VALUE;

namespace {

constexpr int kRecordWidth = 80;
// Longest string accepted in a file (the longest SPSS string is 32767).
constexpr double kMaxStringLength = 32767;
// Texts keep at most this many characters of a string value.
constexpr int kKeepText = 50;

// Names of the variables as the scan pass met them, to learn the kind of
// the values in a value-label record.
std::vector<std::string> g_names;

void SetEndOfFileMessage(const char *where) {
  SetMessage("* Error: the SPSS portfile ends inside a record (in %s).", where);
}

bool IsLineEnd(int c) { return c == '\n' || c == '\r'; }

// Reads the characters of a number up to its "/" into text. `value_chars`
// also allows "-" and "." (data values). Returns the character that ended
// it: '/', 'Z', '*' (values only), -1 at the end of the file, or the
// invalid character. A number longer than any writer makes is invalid
// rather than cut (the rest would be read as the next value).
int ReadNumberText(TextFile *f, std::string &text, bool value_chars) {
  constexpr size_t kLongestNumber = 64;
  text.clear();
  for (;;) {
    int c = f->Getc();
    if (c < 0) return TextFile::kEof;
    if (IsLineEnd(c)) continue;
    if (c == '/') return c;
    bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'T') || c == ' ' || c == '+' ||
                (value_chars && (c == '-' || c == '.'));
    if (keep && text.size() < kLongestNumber) {
      text.push_back(static_cast<char>(c));
      continue;
    }
    if (c == 'Z') return c;
    if (value_chars && c == '*') return c;
    return c | 0x100;  // an invalid character
  }
}

// Skips a number of a record that the converter does not use.
bool SkipNumber(TextFile *f) {
  getval(f);
  return ReadStatus == STATUS_VALUE || ReadStatus == STATUS_MISSING;
}

// Reads a string (length, then body), keeping at most `keep` characters.
bool ReadString(TextFile *f, std::string *out, int keep) {
  double n = getlen(f);
  if (ReadStatus != STATUS_VALUE) {
    if (ReadStatus == STATUS_END_OF_DATA) SetMessage("* The file is not SPSS portfile format.");
    return false;
  }
  return spss_read(f, out, n, keep) == RESULT_OK;
}

// Skips a value that belongs to a variable of the given width: a string for
// a text variable, a number otherwise.
bool SkipValue(TextFile *f, int width) {
  return width > 0 ? ReadString(f, nullptr, 0) : SkipNumber(f);
}

// A count of records, read as a number.
bool ReadCount(TextFile *f, double *n) {
  *n = getlen(f);
  if (ReadStatus != STATUS_VALUE) {
    if (ReadStatus == STATUS_END_OF_DATA) SetMessage("* The file is not SPSS portfile format.");
    return false;
  }
  if (*n < 0 || *n > 2147483647.0) {
    SetMessage("* Error: invalid count (%.0f) in SPSS portfile", *n);
    ReadStatus = STATUS_INVALID;
    return false;
  }
  return true;
}

// The value-label record "D": variables, then value and label pairs whose
// values are strings when the first variable listed is a text variable.
bool SkipValueLabels(TextFile *f, int count) {
  double nvars;
  if (!ReadCount(f, &nvars)) return false;
  int width = 0;
  std::string name;
  for (double i = 0; i < nvars; ++i) {
    if (!ReadString(f, &name, 64)) return false;
    if (i == 0) {
      TrimRight(name);
      for (int v = 0; v < count && v < static_cast<int>(g_names.size()); ++v)
        if (g_names[v] == name) {
          width = SpssVarWidth[v];
          break;
        }
    }
  }
  double nlabels;
  if (!ReadCount(f, &nlabels)) return false;
  for (double i = 0; i < nlabels; ++i)
    if (!SkipValue(f, width) || !ReadString(f, nullptr, 0)) return false;
  return true;
}

// One variable's record "7" (the tag already read), its formats and the
// records that follow it up to the next variable. width and name are the
// variable's; the label is kept when asked for. Returns the character that
// ended the variable (pushed back) or kVariableFailed on a failure.
constexpr int kVariableFailed = -2;
int ReadVariable(TextFile *f, int *width, std::string *name, std::string *label, int *print_type) {
  double w = getlen(f);
  if (ReadStatus != STATUS_VALUE) return kVariableFailed;
  if (w < 0 || w > kMaxStringLength) {
    SetMessage("* Error: invalid variable width in SPSS portfile");
    return kVariableFailed;
  }
  *width = static_cast<int>(w);
  if (!ReadString(f, name, 8)) return kVariableFailed;
  TrimRight(*name);
  // Print and write formats: type, width, decimals, each a base-30 number.
  for (int k = 0; k < 6; ++k) {
    double v = getlen(f);
    if (ReadStatus != STATUS_VALUE) return kVariableFailed;
    if (k == 0) *print_type = v > 127 ? 127 : static_cast<int>(v);
  }
  for (;;) {
    int c = f->Getc();
    switch (c) {
      case '8':
      case '9':
      case 'A':
        if (!SkipValue(f, *width)) return kVariableFailed;
        break;
      case 'B':
        if (!SkipValue(f, *width) || !SkipValue(f, *width)) return kVariableFailed;
        break;
      case 'C':
        if (!ReadString(f, label, label ? 120 : 0)) return kVariableFailed;
        break;
      default:
        if (IsLineEnd(c) || c == ' ') break;
        f->Ungetc(c);
        return c;
    }
  }
}

// The data record of the scan pass: every value once, for the formats.
int ScanData(TextFile *f, int count) {
  std::string body;
  for (;;) {
    for (int col = 0; col < count; ++col) {
      double v = getval(f);
      if (ReadStatus == STATUS_END_OF_DATA) return RESULT_OK;
      if (ReadStatus == STATUS_MISSING) continue;
      if (ReadStatus != STATUS_VALUE) return RESULT_IO_FAILED;
      if (SpssVarWidth[col] > 0) {
        if (spss_read(f, &body, v, kKeepText) < 0) return RESULT_IO_FAILED;
        SetAlphaFormat(body.c_str(), col, static_cast<int>(body.size()));
      } else {
        SetNumericFormat(v, col);
      }
    }
  }
}

// The records before the variables that the converter passes over:
// product, author, subproduct and weight (strings) and precision (a
// number). RESULT_OK passed over, 0 not such a record, RESULT_IO_FAILED a
// failure.
int SkipProductRecord(TextFile *f, int tag) {
  switch (tag) {
    case '1':
    case '2':
    case '3':
    case '6':
      return ReadString(f, nullptr, 0) ? RESULT_OK : RESULT_IO_FAILED;
    case '5':
      return SkipNumber(f) ? RESULT_OK : RESULT_IO_FAILED;
    default:
      return 0;
  }
}

int SeekHeaderEnd(TextFile *f, const char *message) {
  f->SetRecordWidth(kRecordWidth);
  if (!f->Seek(SpssHeaderEnd)) {
    SetMessage("%s", message);
    return RESULT_IO_FAILED;
  }
  return RESULT_OK;
}

// Powers of 30 (exact up to 30^16 in long double).
constexpr std::array<long double, 64> kPow30 = [] {
  std::array<long double, 64> t{};
  t[0] = 1;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 30;
  return t;
}();

long double Pow30(long double k) {
  if (k > -64 && k < 64 && k == static_cast<int>(k)) {
    int i = static_cast<int>(k);
    return i >= 0 ? kPow30[static_cast<size_t>(i)] : 1 / kPow30[static_cast<size_t>(-i)];
  }
  return powl(30.0L, k);
}

}  // namespace

double Base30ToDouble(const char *text) {
  const char *p = text;
  // One part: sign, digits, optional fraction. Digits are accumulated as
  // one integer and scaled once, which keeps the value exact as far as
  // the digits go.
  auto part = [&p, text](long double *out) -> bool {
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-') {
      negative = true;
      ++p;
    } else if (*p == '+') {
      ++p;
    }
    // Digits gather in an integer while it cannot overflow (13 digits),
    // then in a long double.
    uint64_t whole = 0;
    long double m = 0;
    int digits = 0;
    int scale = 0;
    bool fraction = false;
    for (; *p && *p != '/' && *p != '+' && *p != '-'; ++p) {
      if (*p == '.' && !fraction) {
        fraction = true;
        continue;
      }
      int c = static_cast<unsigned char>(*p);
      int d = (c >= '0' && c <= '9') ? c - '0' : c - 55;
      if (d < 0 || d > 29) {
        SetMessage("* Error: illegal number (for base %d) found at %s", 30, text);
        ReadStatus = STATUS_BAD_DIGIT;
        return false;
      }
      if (digits < 13) {
        whole = whole * 30 + static_cast<uint64_t>(d);
      } else {
        if (digits == 13) m = static_cast<long double>(whole);
        m = m * 30 + d;
      }
      ++digits;
      if (fraction) ++scale;
    }
    if (digits <= 13) m = static_cast<long double>(whole);
    if (scale) m /= scale < 64 ? kPow30[static_cast<size_t>(scale)] : Pow30(scale);
    *out = negative ? -m : m;
    return true;
  };
  long double mantissa = 0;
  if (!part(&mantissa)) return 0;
  if (*p == '+' || *p == '-') {
    long double exponent = 0;
    if (!part(&exponent)) return 0;
    if (mantissa != 0) mantissa *= Pow30(exponent);
  }
  return static_cast<double>(mantissa);
}

namespace {

// How the text of a number ended: true at its "/"; otherwise ReadStatus
// (and the message) tell why: the end of data "Z", the end of the file, or
// an invalid character.
bool NumberEnded(int end, const std::string &text, const char *who) {
  if (end == 'Z') {
    ReadStatus = STATUS_END_OF_DATA;
    return false;
  }
  if (end < 0) {
    SetEndOfFileMessage(who);
    ReadStatus = STATUS_READ_ERROR;
    return false;
  }
  if (end != '/') {
    SetMessage("* Error in %s - invalid data (at %s)", who, text.c_str());
    ReadStatus = STATUS_INVALID;
    return false;
  }
  ReadStatus = STATUS_VALUE;
  return true;
}

}  // namespace

double getlen(TextFile *f) {
  std::string text;
  if (!NumberEnded(ReadNumberText(f, text, false), text, "getlen()")) return 0;
  return Base30ToDouble(text.c_str());
}

double getval(TextFile *f) {
  std::string text;
  int end = ReadNumberText(f, text, true);
  if (end == '*') {
    int c = f->Getc();  // normally "."
    if (IsLineEnd(c)) f->Getc();
    ReadStatus = STATUS_MISSING;
    return 0;
  }
  if (!NumberEnded(end, text, "getval()")) return 0;
  if (IsBlankString(text.c_str())) {
    ReadStatus = STATUS_MISSING;
    return 0;
  }
  ReadStatus = STATUS_VALUE;
  double v = Base30ToDouble(text.c_str());
  if (ReadStatus != STATUS_VALUE) return 0;
  int range = CheckRange(v);
  if (range == RANGE_TOO_LARGE) {
    ReadStatus = STATUS_MISSING;
    return 0;
  }
  return range == RANGE_TOO_SMALL ? 0 : v;
}

int spss_read(TextFile *f, std::string *out, double count, int keep) {
  if (out) out->clear();
  if (!(count <= kMaxStringLength)) {
    SetMessage("* Error: invalid string length in SPSS portfile");
    ReadStatus = STATUS_INVALID;
    return RESULT_IO_FAILED;
  }
  long n = count >= 1 ? static_cast<long>(count) : 0;
  for (long i = 0; i < n;) {
    int c = f->Getc();
    if (c < 0) {
      if (f->Error()) {
        SetMessage("* SYSERR: Error in fgetc() from spss_read().");
        f->ClearError();
      } else {
        SetEndOfFileMessage("spss_read()");
      }
      ReadStatus = STATUS_READ_ERROR;
      return RESULT_IO_FAILED;
    }
    if (IsLineEnd(c)) continue;
    if (out && i < keep) out->push_back(static_cast<char>(c));
    ++i;
  }
  ReadStatus = STATUS_VALUE;
  return RESULT_OK;
}

int IsSPSSFile(const char *path) {
  int r;
  std::unique_ptr<TextFile> f = OpenSourceFile(FMT_SPSS, path, &r);
  if (!f) return r;
  char line[100];
  int64_t line6 = 0;
  int n = 0;
  for (int i = 0; i < 6; ++i) {
    if (i == 5) line6 = f->Tell();
    n = f->ReadLine(line, sizeof line);
    if (n <= 0) {
      if (i == 0) {
        SetMessage("* Error in fgets() (from is_SPSSFile). errno=%d", f->ErrorNumber());
        return RESULT_IO_FAILED;
      }
      break;
    }
  }
  if (n < 70 || std::memcmp(line + 56, "SPSSPORT", 8) != 0) {
    SetMessage("* The file is not SPSS portfile format.");
    return RESULT_NOT_THIS_KIND;
  }
  // After the tag: the version letter, then the creation date and time as
  // strings; the records begin after them.
  f->SetRecordWidth(kRecordWidth);
  std::string date, time;
  if (!f->Seek(line6 + 64) || f->Getc() < 0 || !ReadString(f.get(), &date, 8) ||
      !ReadString(f.get(), &time, 6)) {
    SetMessage("* The file is not SPSS portfile format.");
    return RESULT_NOT_THIS_KIND;
  }
  SpssHeaderEnd = f->Tell();
  if (SpssHeaderEnd < 0) {
    SetMessage("SYSERR: Fail to fseek (at IsSPSSFile())");
    return RESULT_IO_FAILED;
  }
  return RESULT_OK;
}

int GetSPSSNumVar(TextFile *f) {
  if (SeekHeaderEnd(f, "SYSERR: Fail to fseek (at GetSPSSNumVar)") < 0) return RESULT_IO_FAILED;
  double count = -1;
  for (;;) {
    int c = f->Getc();
    int skipped = SkipProductRecord(f, c);
    if (skipped < 0) return RESULT_IO_FAILED;
    if (skipped) continue;
    switch (c) {
      case 'C':
        if (!ReadString(f, nullptr, 0)) return RESULT_IO_FAILED;
        break;
      case '4':
        count = getlen(f);
        if (ReadStatus != STATUS_VALUE) return RESULT_IO_FAILED;
        if (count < 1) {
          SetMessage("Error in getting number of variable. (or num. of var.=0)");
          return RESULT_IO_FAILED;
        }
        break;
      case '7':
        if (count < 1) {
          SetMessage("Error in getting number of variable. (or num. of var.=0)");
          return RESULT_IO_FAILED;
        }
        f->Ungetc(c);
        if (RemVarNameLocation(f) < 0) return RESULT_IO_FAILED;
        return count > 2147483647.0 ? 2147483647 : static_cast<int>(count);
      case TextFile::kEof:
        SetMessage("Error in getting number of variable. (or num. of var.=0)");
        return RESULT_IO_FAILED;
      default:
        if (IsLineEnd(c) || c == ' ') break;
        SetMessage("* The file is not SPSS portfile format.");
        return RESULT_IO_FAILED;
    }
  }
}

int GetSPSSFileInfo(TextFile *f, int count, int /*option*/) {
  if (count < 1) {
    SetMessage("Error in getting number of variable. (or num. of var.=0)");
    return RESULT_IO_FAILED;
  }
  if (ExceedsVarLimit(count)) return RESULT_FAILED;
  InitColumnFormats(count);
  if (SeekHeaderEnd(f, "SYSERR: Fail to fseek (at GetSPSSFileInfo)") < 0) return RESULT_IO_FAILED;
  g_names.assign(static_cast<size_t>(count), std::string());
  for (int i = 0; i < count; ++i) SpssVarWidth[i] = 0;
  for (;;) {
    int c = f->Getc();
    int skipped = SkipProductRecord(f, c);
    if (skipped < 0) return RESULT_IO_FAILED;
    if (skipped) continue;
    switch (c) {
      case '4':
        if (!SkipNumber(f)) return RESULT_IO_FAILED;
        break;
      case '7':
        for (int i = 0; i < count; ++i) {
          if (i > 0) f->Getc();  // the "7" that ended the variable before
          int width = 0, type = 0;
          int end = ReadVariable(f, &width, &g_names[i], nullptr, &type);
          if (end == kVariableFailed) return RESULT_SEEK_FAILED;
          SpssVarWidth[i] = static_cast<int16_t>(width);
          VarPrintType[i] = static_cast<int8_t>(type);
          bool last = i == count - 1;
          if ((end == '7' && !last) || ((end == 'D' || end == 'E' || end == 'F') && last)) continue;
          if (end < 0) break;
          SetMessage("* Error: Number of variables not matched in SPSS portfile");
          return RESULT_SEEK_FAILED;
        }
        break;
      case 'D':
        if (!SkipValueLabels(f, count)) return RESULT_IO_FAILED;
        break;
      case 'E': {
        double n;
        if (!ReadCount(f, &n)) return RESULT_IO_FAILED;
        for (double i = 0; i < n; ++i)
          if (!ReadString(f, nullptr, 0)) return RESULT_IO_FAILED;
        break;
      }
      case 'F':
        if (RemDataLocation(f) < 0) return RESULT_SEEK_FAILED;
        return ScanData(f, count);
      case TextFile::kEof:
        if (f->Error()) {
          SetMessage("* SYSERR: fgetc() error in SPSSgetFileInfo().");
          f->ClearError();
        } else {
          SetMessage("* The file is not SPSS portfile format.");
        }
        return RESULT_IO_FAILED;
      default:
        break;  // no known tag: passed over
    }
  }
}

int getSPSSvar(TextFile *f, int index, int /*count*/, std::string &name, std::string *label) {
  name.clear();
  if (label) label->clear();
  if (index == 0) {
    f->SetRecordWidth(kRecordWidth);
    if (SetVarNameLocation(f) < 0) return RESULT_SEEK_FAILED;
  }
  for (;;) {
    int c = f->Getc();
    if (c == '7') break;
    if (IsLineEnd(c) || c == ' ') continue;
    SetMessage("* Error (getSPSSvar): Number of variables not matched in SPSS portfile");
    return RESULT_SEEK_FAILED;
  }
  int width = 0, type = 0;
  if (ReadVariable(f, &width, &name, label, &type) == kVariableFailed) return RESULT_SEEK_FAILED;
  return RESULT_OK;
}

int GetSPSSDataCell(TextFile *f, int column, std::string &text, int /*option*/) {
  text.clear();
  double v = getval(f);
  if (ReadStatus == STATUS_END_OF_DATA) return CELL_FILE_END;
  if (ReadStatus == STATUS_MISSING) return CELL_MISSING;
  if (ReadStatus != STATUS_VALUE) return RESULT_SEEK_FAILED;
  if (SpssVarWidth[column] > 0) {
    if (spss_read(f, &text, v, kKeepText) < 0) return RESULT_SEEK_FAILED;
    if (IsBlankString(text.c_str())) {
      text.clear();
      return CELL_MISSING;
    }
    if (text.size() < ColumnWidth[column]) text.append(ColumnWidth[column] - text.size(), ' ');
    return CELL_VALUE;
  }
  FormatNumber(v, ColumnFormat[column], text);
  return CELL_VALUE;
}

namespace {
int SpssVarNameOp(TextFile *f, int index, int count, std::string &name, std::string *label) {
  return getSPSSvar(f, index, count, name, label);
}
}  // namespace

const ReaderOps kSpssReader = {
    IsSPSSFile, GetSPSSNumVar, GetSPSSFileInfo, SpssVarNameOp, GetSPSSDataCell, nullptr,
};

}  // namespace vantimex
