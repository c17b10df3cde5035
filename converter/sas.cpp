// SAS transport files: the reader and the IBM floating-point conversions.
#include "converter/sas.h"

#include <algorithm>
#include <cstring>

#include "converter/columns.h"
#include "converter/skeleton.h"

namespace vantimex {

uint8_t SasVarType[MAXVAR];
uint8_t SasVarLength[MAXVAR];
int64_t SasDataEnd = 0;

namespace {

constexpr size_t kRecord = 80;
constexpr size_t kNamestr = 140;
// Texts keep at most this many characters of a value.
constexpr size_t kKeepText = 50;
// The variable count of the NAMESTR header, columns 54 to 57.
constexpr size_t kCountColumn = 54;

constexpr char kLibraryV8[] = "HEADER RECORD*******LIBV8   HEADER RECORD!!!!!!!";
constexpr char kObsHeader[] = "HEADER RECORD*******OBS     HEADER RECORD!!!!!!!";
constexpr char kMemberHeader[] = "HEADER RECORD*******MEMBER  HEADER RECORD!!!!!!!";
constexpr size_t kLabelLength = sizeof kObsHeader - 1;  // the fixed part of a header record

uint32_t BigEndian32(const unsigned char *b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}

void PutBigEndian32(unsigned char *b, uint32_t v) {
  b[0] = static_cast<unsigned char>(v >> 24);
  b[1] = static_cast<unsigned char>(v >> 16);
  b[2] = static_cast<unsigned char>(v >> 8);
  b[3] = static_cast<unsigned char>(v);
}

bool AllBlank(const unsigned char *b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (b[i] != ' ') return false;
  return true;
}

// Reads up to n bytes of the observations of the first member: fewer at the
// end of the file, and at the 80-byte record that starts the next member
// (the observations are padded to a record before it); *member_end tells.
size_t ReadObservationBytes(TextFile *f, unsigned char *out, size_t n, bool *member_end) {
  size_t done = 0;
  *member_end = false;
  while (done < n) {
    int64_t at = f->Tell();
    size_t in_record = static_cast<size_t>(at % static_cast<int64_t>(kRecord));
    if (in_record == 0) {
      unsigned char head[kLabelLength];
      size_t got = f->ReadBytes(head, sizeof head);
      if (!f->Seek(at)) return done;
      if (got == sizeof head && std::memcmp(head, kMemberHeader, sizeof head) == 0) {
        *member_end = true;
        return done;
      }
    }
    size_t chunk = std::min(n - done, kRecord - in_record);
    size_t got = f->ReadBytes(out + done, chunk);
    done += got;
    if (got < chunk) break;
  }
  return done;
}

void SetScanError(TextFile *f, int error) {
  SetMessage("* SYSERR: from GetSASFileInfo() (error=%d). Check the file.", error);
  f->ClearError();
}

// The NAMESTR records: each variable's type and length, checked.
int ReadVariableDescriptions(TextFile *f, int count) {
  unsigned char ns[kNamestr];
  for (int i = 0; i < count; ++i) {
    if (f->ReadBytes(ns, sizeof ns) != sizeof ns) {
      SetMessage("* SYSERR: error in fgetc() from SASgetFileInfo().");
      f->ClearError();
      return RESULT_IO_FAILED;
    }
    int type = ns[1];
    int length = ns[4] << 8 | ns[5];
    // A length of 0 would read no bytes at all, and other lengths do not
    // occur in version 5 files.
    bool numeric = type == 1;
    if (numeric ? (length < 2 || length > 8) : (length < 1 || length > 200)) {
      SetMessage("* SYSERR: variable %d of the SAS transport file \"%s\" is %s of length %d; numbers take 2 to "
                 "8 bytes, texts 1 to 200.",
                 i + 1, f->Path().c_str(), numeric ? "a number" : "a text", length);
      return RESULT_IO_FAILED;
    }
    SasVarType[i] = static_cast<uint8_t>(type);
    SasVarLength[i] = static_cast<uint8_t>(length);
  }
  return RESULT_OK;
}

// After the NAMESTR records and their padding: the OBS header, exactly.
int FindObservations(TextFile *f) {
  int c;
  int passed = 0;
  while ((c = f->Getc()) != 'H') {
    if (c < 0 || ++passed >= 100) {
      SetScanError(f, 100);
      return RESULT_IO_FAILED;
    }
  }
  unsigned char rest[kRecord - 1];
  if (f->ReadBytes(rest, sizeof rest) != sizeof rest) {
    SetScanError(f, 2);
    return RESULT_IO_FAILED;
  }
  if (std::memcmp(rest, kObsHeader + 1, kLabelLength - 1) != 0) {
    SetScanError(f, 3);
    return RESULT_IO_FAILED;
  }
  return RESULT_OK;
}

// A value read as a number: CELL_MISSING, or CELL_VALUE with the value (out
// of range as every reader takes it: too large is missing, too small 0).
int NumberOf(const unsigned char *bytes, int length, double *value) {
  if (HexFloatToIeee(bytes, length, value) == CELL_MISSING) return CELL_MISSING;
  int range = CheckRange(*value);
  if (range == RANGE_TOO_LARGE) return CELL_MISSING;
  if (range == RANGE_TOO_SMALL) *value = 0;
  return CELL_VALUE;
}

// The observations, value by value, for the column formats; SasDataEnd
// becomes the first case boundary after which every byte is blank (the
// padding of the last record, and cases that are all blank with it), or the
// end of the data.
int ScanObservations(TextFile *f, int count) {
  unsigned char value[256];
  int64_t blank_from = 0;  // 0: not in a blank run that began at a case boundary
  for (;;) {
    for (int col = 0; col < count; ++col) {
      size_t length = SasVarLength[col];
      int64_t begin = f->Tell();
      bool member_end;
      size_t got = ReadObservationBytes(f, value, length, &member_end);
      if (got < length) {
        if (f->Error()) {
          SetScanError(f, 4);
          return RESULT_IO_FAILED;
        }
        if (blank_from) {
          SasDataEnd = blank_from;
          return RESULT_OK;
        }
        if (col != 0) {
          SetScanError(f, 5);
          return RESULT_IO_FAILED;
        }
        if (!AllBlank(value, got)) {
          SetScanError(f, 6);
          return RESULT_IO_FAILED;
        }
        SasDataEnd = begin;
        return RESULT_OK;
      }
      if (AllBlank(value, length)) {
        if (!blank_from && col == 0) blank_from = begin;
        continue;
      }
      blank_from = 0;
      if (SasVarType[col] == 1) {
        double v;
        if (NumberOf(value, static_cast<int>(length), &v) == CELL_VALUE) SetNumericFormat(v, col);
      } else {
        std::string text(reinterpret_cast<const char *>(value), std::min(length, kKeepText));
        SetAlphaFormat(text.c_str(), col, static_cast<int>(length));
      }
    }
  }
}

int CheckSasFile(const char *path) {
  int r;
  std::unique_ptr<TextFile> f = OpenSourceFile(FMT_SAS, path, &r);
  if (!f) return r;
  return is_SASFile(f.get(), true);
}

}  // namespace

int HexFloatToIeee(const unsigned char *bytes, int length, double *out) {
  unsigned char b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  length = std::clamp(length, 1, 8);
  std::memcpy(b, bytes, static_cast<size_t>(length));
  bool rest_zero = true;
  for (int i = 1; i < length; ++i)
    if (b[i]) rest_zero = false;
  if (b[0] && rest_zero) {
    *out = 0;
    return CELL_MISSING;
  }
  uint32_t x1 = BigEndian32(b), x2 = BigEndian32(b + 4);
  if (x1 == 0 && x2 == 0) {
    *out = 0;
    return 0;
  }
  int shift = (x1 & 0x00800000) ? 3 : (x1 & 0x00400000) ? 2 : (x1 & 0x00200000) ? 1 : 0;
  uint32_t hi = x1 & 0x00FFFFFF, lo = x2;
  if (shift) {
    hi >>= shift;
    lo = (x2 >> shift) | ((x1 & 7) << (32 - shift));
  }
  hi &= 0xFFEFFFFF;
  int exponent = ((b[0] & 0x7F) - 65) * 4 + shift + 1023;
  hi |= static_cast<uint32_t>(exponent) << 20;
  if (b[0] & 0x80) hi |= 0x80000000u;
  uint64_t bits = static_cast<uint64_t>(hi) << 32 | lo;
  std::memcpy(out, &bits, sizeof *out);
  return 0;
}

int IeeeToHexFloat(double value, unsigned char *out, int missing_code, int length) {
  length = std::clamp(length, 1, 8);
  size_t n = static_cast<size_t>(length);
  if (missing_code) {
    if (missing_code >= 'a' && missing_code <= 'z') missing_code -= 'a' - 'A';
    std::memset(out, 0, n);
    out[0] = static_cast<unsigned char>(missing_code);
    return 1;
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint32_t hi = static_cast<uint32_t>(bits >> 32), lo = static_cast<uint32_t>(bits);
  int e = static_cast<int>((hi >> 20) & 0x7FF) - 1023;
  // Zero of either sign (its exponent is that of the smallest doubles) and
  // values below the smallest of the form are zero: all 0xFF bytes, as once
  // written for them, read as about -7.2e75.
  if (e < -260) {
    std::memset(out, 0, n);
    return 1;
  }
  unsigned char b[8];
  if (e > 248) {
    // The largest value of the form, with the value's sign.
    std::memset(b, 0xFF, sizeof b);
    b[0] = (hi & 0x80000000u) ? 0xFF : 0x7F;
  } else {
    int shift = e & 3;
    uint32_t x1 = (hi & 0x000FFFFF) | 0x00100000, x2 = lo;
    if (shift) {
      x1 = (x1 << shift) | (((lo >> 24) & 0xE0) >> (8 - shift));
      x2 <<= shift;
    }
    int e4 = e >= 0 ? e / 4 : -((-e + 3) / 4);  // rounded down
    PutBigEndian32(b, x1 & 0x00FFFFFF);
    b[0] = static_cast<unsigned char>(((hi & 0x80000000u) ? 0x80 : 0) | (e4 + 65));
    PutBigEndian32(b + 4, x2);
  }
  std::memcpy(out, b, n);
  return 0;
}

int is_SASFile(TextFile *f, bool check_only) {
  unsigned char rec[kRecord];
  for (int i = 0; i < 8; ++i) {
    size_t got = f->ReadBytes(rec, sizeof rec);
    if (i == 0 && got == 0) {
      SetMessage("* Error in fgets() (from is_SASFile). errno=%d", f->ErrorNumber());
      return RESULT_IO_FAILED;
    }
    bool short_record = got < sizeof rec;
    if (i == 0 && got >= kLabelLength && std::memcmp(rec, kLibraryV8, kLabelLength) == 0) {
      SetMessage("* The file is a SAS transport file of version 8 or 9, which VANTIMEX cannot read; "
                 "a version 5 transport file (XPORT) of the same data can be read.");
      return RESULT_NOT_THIS_KIND;
    }
    if ((i == 0 && (got < 16 || std::memcmp(rec, "HEADER RECORD***", 16) != 0)) ||
        (i == 1 && (got < 3 || std::memcmp(rec, "SAS", 3) != 0)) || short_record) {
      SetMessage("* The file is not SAS portfile format.");
      return RESULT_NOT_THIS_KIND;
    }
    // The member header gives the size of the NAMESTR records.
    if (i == 3 && std::memcmp(rec, kMemberHeader, kLabelLength) == 0) {
      const unsigned char *size = rec + 74;
      bool digits = std::all_of(size, size + 4, [](unsigned char c) { return c >= '0' && c <= '9'; });
      int bytes = digits ? (size[0] - '0') * 1000 + (size[1] - '0') * 100 + (size[2] - '0') * 10 + (size[3] - '0')
                         : static_cast<int>(kNamestr);
      if (bytes != static_cast<int>(kNamestr)) {
        SetMessage("* The SAS transport file describes its variables in records of %d bytes; VANTIMEX reads "
                   "only those of 140 bytes.",
                   bytes);
        return RESULT_NOT_THIS_KIND;
      }
    }
  }
  int count = 0;
  for (size_t i = kCountColumn; i < kCountColumn + 4 && rec[i] >= '0' && rec[i] <= '9'; ++i)
    count = count * 10 + (rec[i] - '0');
  if (count <= 0) {
    SetMessage("Error in getting number of variables (or num. of var<=0).");
    return RESULT_IO_FAILED;
  }
  if (!check_only && RemVarNameLocation(f) < 0) return RESULT_SEEK_FAILED;
  return count;
}

int GetSASNumVar(TextFile *f) {
  if (SetBeginLocation(f) < 0) return RESULT_SEEK_FAILED;
  return is_SASFile(f, false);
}

int GetSASFileInfo(TextFile *f, int count, int /*option*/) {
  if (SetVarNameLocation(f) < 0) return RESULT_SEEK_FAILED;
  if (ExceedsVarLimit(count)) return RESULT_FAILED;
  InitColumnFormats(count);
  SasDataEnd = 0;
  int r = ReadVariableDescriptions(f, count);
  if (r < 0) return r;
  r = FindObservations(f);
  if (r < 0) return r;
  if (RemDataLocation(f) < 0) return RESULT_SEEK_FAILED;
  return ScanObservations(f, count);
}

int GetSASVarName(TextFile *f, int index, int /*count*/, std::string &name, std::string *label) {
  name.clear();
  if (label) label->clear();
  if (index == 0 && SetVarNameLocation(f) < 0) return RESULT_SEEK_FAILED;
  unsigned char ns[kNamestr];
  size_t got = f->ReadBytes(ns, sizeof ns);
  if (got < sizeof ns) {
    SetMessage("* SYSERR: from GetSASVarName() (error=%d).", f->Error() ? 1 : 2);
    f->ClearError();
    return RESULT_IO_FAILED;
  }
  name.assign(reinterpret_cast<const char *>(ns + 8), 8);
  TrimRight(name);
  if (label) {
    label->assign(reinterpret_cast<const char *>(ns + 16), 40);
    TrimRight(*label);
  }
  return RESULT_OK;
}

int GetSASDataCell(TextFile *f, int column, std::string &text, int /*option*/) {
  text.clear();
  if (f->Tell() == SasDataEnd) return CELL_FILE_END;
  unsigned char value[256];
  size_t length = SasVarLength[column];
  size_t got = f->ReadBytes(value, length);
  if (got < length) {
    if (f->Error()) {
      SetMessage("* SYSERR: error in fgetc() from GetSASDataCell(). at=%d", 1);
      f->ClearError();
      return RESULT_FAILED;
    }
    return CELL_FILE_END;
  }
  if (SasVarType[column] == 1) {
    double v;
    if (NumberOf(value, static_cast<int>(length), &v) == CELL_MISSING) {
      text.assign(1, ' ');
      return CELL_MISSING;
    }
    FormatNumber(v, ColumnFormat[column], text);
    return CELL_VALUE;
  }
  if (AllBlank(value, length)) {
    text.assign(1, ' ');
    return CELL_MISSING;
  }
  text.assign(reinterpret_cast<const char *>(value), std::min(length, kKeepText));
  return CELL_VALUE;
}

const ReaderOps kSasReader = {
    CheckSasFile, GetSASNumVar, GetSASFileInfo, GetSASVarName, GetSASDataCell, nullptr,
};

}  // namespace vantimex
