// SPSS portable files: the writer.
#include <strings.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "converter/columns.h"
#include "converter/skeleton.h"
#include "converter/spss.h"

namespace vantimex {

namespace {

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Significant digits of the exponent form: 30^-12 is finer than a double.
constexpr size_t kExpDigits = 13;

void AppendInteger(std::string &out, uint64_t v, int base) {
  char tmp[72];
  int n = 0;
  do {
    tmp[n++] = kDigits[v % static_cast<uint64_t>(base)];
    v /= static_cast<uint64_t>(base);
  } while (v);
  while (n) out.push_back(tmp[--n]);
}

// The fraction digits of 0 <= f < 1: a "0" for each leading zero digit,
// then nine significant digits, the last one rounded. A carry out of the
// first digit is returned (the fraction rounded up to 1).
int FractionDigits(long double f, int base, std::vector<int> &digits) {
  digits.clear();
  if (!(f > 0 && f < 1)) return 0;
  f *= base;
  while (f < 1) {
    digits.push_back(0);
    f *= base;
  }
  for (int k = 0; k < 10; ++k) {
    int d = std::min(static_cast<int>(f), base - 1);
    digits.push_back(d);
    f = (f - d) * base;
  }
  bool round_up = digits.back() * 2 >= base;
  digits.pop_back();
  if (!round_up) return 0;
  for (size_t i = digits.size(); i-- > 0;) {
    if (++digits[i] < base) return 0;
    digits[i] = 0;
  }
  return 1;
}

// Exponent form d.ddd...+e for magnitudes of at least 1000000 or at most
// 0.000001: up to 13 significant digits, rounded, trailing zeros dropped.
void AppendExponentForm(std::string &out, double g, int base) {
  std::vector<int> digits;
  int e;
  if (g >= 1e6 && g < 9.0e18) {
    // Whole part exactly, then fraction digits.
    uint64_t whole = static_cast<uint64_t>(g);
    long double f = static_cast<long double>(g) - static_cast<long double>(whole);
    std::string w;
    AppendInteger(w, whole, base);
    for (char c : w) digits.push_back(c <= '9' ? c - '0' : c - 'A' + 10);
    e = static_cast<int>(digits.size()) - 1;
    while (digits.size() <= kExpDigits) {
      f *= base;
      int d = std::min(static_cast<int>(f), base - 1);
      digits.push_back(d);
      f -= d;
    }
  } else {
    long double lb = base;
    e = static_cast<int>(std::floor(std::log(static_cast<long double>(g)) / std::log(lb)));
    long double m = static_cast<long double>(g) / powl(lb, e);
    while (m >= lb) m /= lb, ++e;
    while (m < 1) m *= lb, --e;
    while (digits.size() <= kExpDigits) {
      int d = std::min(static_cast<int>(m), base - 1);
      digits.push_back(d);
      m = (m - d) * lb;
    }
  }
  bool round_up = digits[kExpDigits] * 2 >= base;
  digits.resize(kExpDigits);
  if (round_up) {
    int i = static_cast<int>(kExpDigits) - 1;
    for (; i >= 0; --i) {
      if (++digits[static_cast<size_t>(i)] < base) break;
      digits[static_cast<size_t>(i)] = 0;
    }
    if (i < 0) {
      digits.insert(digits.begin(), 1);
      digits.resize(kExpDigits);
      ++e;
    }
  }
  while (digits.size() > 1 && digits.back() == 0) digits.pop_back();
  out.push_back(kDigits[digits[0]]);
  if (digits.size() > 1) {
    out.push_back('.');
    for (size_t i = 1; i < digits.size(); ++i) out.push_back(kDigits[digits[i]]);
  }
  out.push_back(e > 0 ? '+' : '-');
  AppendInteger(out, static_cast<uint64_t>(e > 0 ? e : -e), base);
}

const char kTable[] =
    "0000000000000000000000000000000000000000\n0000000000000000000000000123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrst\nuvwxyz .<(+0&[]!$*);^-/|,%_>?`:#@'=\"000000~000000000000000000000{}\\0000000000000\n00000000000000000000000000000000000000000000000000000000";

// The six header lines; the record buffer then starts with the rest of the
// creation time and the product and author records.
int MakeHeader(TextFile *f, const char * /*target*/, int /*count*/, std::string &buf) {
  std::string time, date, header;
  GetDateTime(&time, 2, &date, 3);
  const char *splash = "ASCII SPSS PORT FILE";
  CFormat(header, "%-40s%-40s\n%-40s%-40s\n%-40s%sSPSSPORTA8/%8s6/%c%c%c\n", splash, splash, splash, splash,
          splash, kTable, date.c_str(), time[0], time[1], time[2]);
  if (!f->Puts(header)) {
    SetMessage("Error in fputs() (from MakeHeader())");
    return RESULT_IO_FAILED;
  }
  // The platform goes into the subproduct record "3": R's portable-file
  // reader refuses every file that has an author record "2".
  CFormat(buf, "%c%c%c110/%-30s310/%-30s", time[3], time[4], time[5], "Import/Export form BMDP",
          "PC-DOS, OS/2 or UNIX");
  return RESULT_OK;
}

// Appends the pieces in order (a chain of operator+ makes GCC 12 warn of
// overlapping copies that cannot happen).
template <typename... Pieces>
void Append(std::string &out, const Pieces &...pieces) {
  ((out += pieces), ...);
}

std::string Base30(double v) {
  std::string s;
  DoubleToBase30(v, 30, s);
  return s;
}

// A name as it is written: cut to 8 characters, trailing blanks dropped.
void CutSpssName(std::string &name) {
  if (name.size() > 8) name.resize(8);
  TrimRight(name);
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether SPSS readers accept a name: a letter, "@", "#" or "$", then
// letters, digits and ". _ $ # @"; no reserved word.
bool IsValidSpssName(const std::string &name) {
  static const char *const kReserved[] = {"ALL", "AND", "BY", "EQ", "GE", "GT", "LE",
                                          "LT",  "NE",  "NOT", "OR", "TO", "WITH"};
  if (name.empty()) return false;
  // '#' and '$' begin scratch and system variables: PSPP and R refuse a
  // file whose variables begin with them.
  char first = name[0];
  if (!IsAsciiLetter(first) && first != '@') return false;
  for (char c : name)
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && !(c && std::strchr("._$#@", c))) return false;
  for (const char *word : kReserved)
    if (strcasecmp(name.c_str(), word) == 0) return false;
  return true;
}

// Reads every name before the target is made and refuses one that readers
// would not accept (PSPP refuses the whole file for it). A name that cannot
// be read is left to the writing pass, which reports it as always.
int CheckSpssNames(WriterRun &run) {
  std::string name;
  for (int i = 0; i < run.count(); ++i) {
    if (run.ReadName(i, name, nullptr) < 0) return RESULT_OK;
    CutSpssName(name);
    if (IsValidSpssName(name)) continue;
    SetMessage("ERROR - The variable name \"%s\" (variable %d) cannot be written to an SPSS portable "
               "file.\nA name begins with a letter or @, holds only letters, digits and . _ $ # @, "
               "and is none of ALL AND BY EQ GE GT LE LT NE NOT OR TO WITH.",
               name.c_str(), i + 1);
    return RESULT_FAILED;
  }
  return RESULT_OK;
}

}  // namespace

void DoubleToBase30(double x, int base, std::string &out) {
  if (base < 2 || base > 30) base = 30;
  out.clear();
  if (x == 0 || !std::isfinite(x)) {
    out.push_back('0');
    return;
  }
  if (x < 0) out.push_back('-');
  double g = std::fabs(x);
  if (g >= 1e6 || g <= 1e-6) {
    AppendExponentForm(out, g, base);
    return;
  }
  // Whole part exactly, then the fraction; trailing zeros are dropped.
  double whole = std::floor(g);
  std::vector<int> fraction;
  uint64_t carry = static_cast<uint64_t>(FractionDigits(static_cast<long double>(g) - whole, base, fraction));
  AppendInteger(out, static_cast<uint64_t>(whole) + carry, base);
  while (!fraction.empty() && fraction.back() == 0) fraction.pop_back();
  if (fraction.empty()) return;
  out.push_back('.');
  for (int d : fraction) out.push_back(kDigits[d]);
}

int outbuf_if80(std::string &buf, TextFile *f, bool final) {
  size_t at = 0;
  bool ok = true;
  while (ok && buf.size() - at >= 80) {
    ok = f->Write(buf.data() + at, 80) && f->Write("\n", 1);
    at += 80;
  }
  buf.erase(0, at);
  if (ok && final) {
    buf.append(80 - buf.size(), 'Z');
    ok = f->Write(buf.data(), 80) && f->Write("\n", 1);
    buf.clear();
  }
  if (!ok) {
    SetMessage("Error in fputs() outbuf_if80()");
    return RESULT_IO_FAILED;
  }
  return RESULT_OK;
}

int tospss(int source_code, const char *source, const char *target, int option) {
  WriterRun run(source_code, source, option);
  int count = run.OpenCountScan();
  if (count < 0) return count;
  int r = CheckSpssNames(run);
  if (r < 0) return r;

  std::unique_ptr<TextFile> out;
  r = run.CreateTarget(target, TextFile::Mode::kWriteDos, out);
  if (r == RESULT_FAILED) return r;
  if (r < 0) {
    SetMessage("Error in open file for output (tospss)");
    return RESULT_FAILED;
  }
  std::string buf;
  if (MakeHeader(out.get(), target, count, buf) < 0) return RESULT_IO_FAILED;
  Append(buf, "4", Base30(count), "/");
  if (outbuf_if80(buf, out.get(), false) < 0) return RESULT_IO_FAILED;
  buf += "5A/";
  if (outbuf_if80(buf, out.get(), false) < 0) return RESULT_IO_FAILED;

  std::string name, label;
  for (int i = 0; i < count; ++i) {
    r = run.ReadName(i, name, &label);
    if (r < 0) return r;
    CutSpssName(name);
    std::string len = Base30(static_cast<double>(name.size()));
    if (ColumnFormat[i][0] == 'A') {
      // A string's print and write formats are A with its width (no
      // decimals), else readers reject or replace them.
      std::string w = Base30(ColumnWidth[i]);
      Append(buf, "7", w, "/", len, "/", name, "1/", w, "/0/1/", w, "/0/");
    } else {
      Append(buf, "70/", len, "/", name, "5/8/2/5/8/2/");
    }
    if (!label.empty()) Append(buf, "C", Base30(static_cast<double>(label.size())), "/", label);
    if (outbuf_if80(buf, out.get(), false) < 0) return RESULT_IO_FAILED;
  }
  buf += "F";

  CaseSteps steps;
  steps.value = [&](int col, bool missing, std::string &text) {
    if (ColumnFormat[col][0] == 'A') {
      // Strings are written blank-padded to the variable's width (a
      // missing one all blanks): PSPP keeps stale characters in the
      // rest of a shorter string.
      if (missing) text.clear();
      if (text.size() < ColumnWidth[col]) text.append(ColumnWidth[col] - text.size(), ' ');
      Append(buf, Base30(static_cast<double>(text.size())), "/", text);
    } else if (missing || CheckRange(text.c_str()) != RANGE_OK) {
      buf += "*.";
    } else {
      Append(buf, Base30(TextToNumber(text.c_str())), "/");
    }
    if (buf.size() >= 80 && outbuf_if80(buf, out.get(), false) < 0) return RESULT_IO_FAILED;
    return RESULT_OK;
  };
  r = run.CopyCases(steps, 0);
  if (r < 0) return r;
  if (outbuf_if80(buf, out.get(), true) < 0) return RESULT_IO_FAILED;
  return WriterRun::CloseTarget(out, target);
}

}  // namespace vantimex
