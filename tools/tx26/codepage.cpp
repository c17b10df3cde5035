#include "tools/tx26/codepage.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "txole.h"

namespace tx26 {

namespace {

struct EncodingRow {
  const char *name;   // as the tool shows it
  const char *iconv;  // glibc's name
};
// The code pages --encoding takes; the other spellings follow.
const EncodingRow kEncodings[] = {
    {"cp437", "CP437"},   {"cp850", "CP850"},         {"cp1252", "CP1252"},
    {"latin1", "ISO-8859-1"}, {"mac-roman", "MACINTOSH"}, {"utf-8", "UTF-8"},
};
const EncodingRow kSpellings[] = {
    {"ibm437", "CP437"},     {"437", "CP437"},         {"ibm850", "CP850"},    {"850", "CP850"},
    {"windows-1252", "CP1252"}, {"1252", "CP1252"},    {"ansi", "CP1252"},     {"latin-1", "ISO-8859-1"},
    {"iso-8859-1", "ISO-8859-1"}, {"iso8859-1", "ISO-8859-1"}, {"macroman", "MACINTOSH"},
    {"macintosh", "MACINTOSH"}, {"mac", "MACINTOSH"},  {"utf8", "UTF-8"},
};

bool IsOneOf(const std::string &format, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (strcasecmp(format.c_str(), n) == 0) return true;
  return false;
}

// dBASE language driver bytes (header offset 29) and the code pages they
// name; 0 names none.
struct DriverRow {
  unsigned char id;
  unsigned code_page;
};
const DriverRow kDrivers[] = {
    {0x01, 437},   {0x02, 850},   {0x03, 1252},  {0x04, 10000}, {0x08, 865},   {0x09, 437},   {0x0A, 850},
    {0x0B, 437},   {0x0D, 437},   {0x0E, 850},   {0x0F, 437},   {0x10, 850},   {0x11, 437},   {0x12, 850},
    {0x13, 932},   {0x14, 850},   {0x15, 437},   {0x16, 850},   {0x17, 865},   {0x18, 437},   {0x19, 437},
    {0x1A, 850},   {0x1B, 437},   {0x1C, 863},   {0x1D, 850},   {0x1F, 852},   {0x22, 852},   {0x23, 852},
    {0x24, 860},   {0x25, 850},   {0x26, 866},   {0x37, 850},   {0x40, 852},   {0x4D, 936},   {0x4E, 949},
    {0x4F, 950},   {0x50, 874},   {0x57, 1252},  {0x58, 1252},  {0x59, 1252},  {0x64, 852},   {0x65, 866},
    {0x66, 865},   {0x67, 861},   {0x6A, 737},   {0x6B, 857},   {0x6C, 863},   {0x78, 950},   {0x79, 949},
    {0x7A, 936},   {0x7B, 932},   {0x7C, 874},   {0x7D, 1255},  {0x7E, 1256},  {0x96, 10007}, {0x97, 10029},
    {0xC8, 1250},  {0xC9, 1251},  {0xCA, 1254},  {0xCB, 1253},  {0xCC, 1257},
};

bool IconvKnows(const std::string &name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

std::string DbaseMark(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  char header[32];
  if (!in.read(header, sizeof header)) return std::string();
  const auto id = static_cast<unsigned char>(header[29]);
  for (const DriverRow &row : kDrivers)
    if (row.id == id) return EncodingOfCodePage(row.code_page);
  return std::string();
}

// The first CODEPAGE record (0x0042) of a BIFF record stream, before the
// first EOF record; 0 when there is none in the bytes given.
unsigned BiffCodePage(const unsigned char *b, size_t n) {
  for (size_t at = 0; at + 4 <= n;) {
    const unsigned op = b[at] | unsigned(b[at + 1]) << 8;
    const unsigned len = b[at + 2] | unsigned(b[at + 3]) << 8;
    if (op == 0x000A) break;
    if (op == 0x0042 && len >= 2 && at + 6 <= n) return b[at + 4] | unsigned(b[at + 5]) << 8;
    at += 4 + len;
  }
  return 0;
}

std::string ExcelMark(const std::string &path, const std::string &format) {
  // The globals come first; the record is among them.
  constexpr size_t kLook = 1 << 16;
  std::vector<unsigned char> bytes(kLook);
  size_t got = 0;
  if (strcasecmp(format.c_str(), "XLS5") == 0) {
    HOLEFILE ole = nullptr;
    if (!BOLEFILEOPEN(&ole, path.c_str(), 0, "Book") || !ole) return std::string();
    uint32_t n = 0;
    if (BOLEFILEREAD(ole, bytes.data(), uint32_t(kLook), &n)) got = n;
    BOLEFILECLOSE(ole);
  } else {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(kLook));
    got = size_t(in.gcount());
  }
  const unsigned cp = BiffCodePage(bytes.data(), got);
  return cp ? EncodingOfCodePage(cp) : std::string();
}

}  // namespace

bool IsSeparatedText(const std::string &f) { return IsOneOf(f, {"TAB", "TXT", "CSV", "QSV", "ISV", "SSV", "SIV", "ETV"}); }
bool IsExcelFormat(const std::string &f) { return IsOneOf(f, {"XLS2", "XLS3", "XLS4", "XLS5", "XLS5NonOle"}); }
bool IsDbaseFormat(const std::string &f) { return IsOneOf(f, {"DBF2", "DBF3", "DBF3PLUS", "DBF4"}); }
bool IsLotusOrDifFormat(const std::string &f) {
  return IsOneOf(f, {"WKS", "WKQ", "WK1", "WR1", "WRK", "WK3", "WK4", "DIF"});
}

bool EncodingByName(const std::string &name, std::string *iconv_name) {
  for (const EncodingRow &row : kEncodings)
    if (strcasecmp(row.name, name.c_str()) == 0) return *iconv_name = row.iconv, true;
  for (const EncodingRow &row : kSpellings)
    if (strcasecmp(row.name, name.c_str()) == 0) return *iconv_name = row.iconv, true;
  return false;
}

const char *EncodingNames() { return "cp437, cp850, cp1252, latin1, mac-roman, utf-8"; }

std::string EncodingShown(const std::string &iconv_name) {
  for (const EncodingRow &row : kEncodings)
    if (iconv_name == row.iconv) return row.name;
  return iconv_name;
}

std::string EncodingOfCodePage(unsigned number) {
  std::string name;
  switch (number) {
    case 367: name = "CP1252"; break;  // ASCII: its superset reads it the same
    case 936: name = "GBK"; break;
    case 950: name = "BIG5"; break;
    case 10000: case 32768: name = "MACINTOSH"; break;
    case 10007: name = "MAC-CYRILLIC"; break;
    case 10029: name = "MAC-CENTRALEUROPE"; break;
    case 32769: name = "CP1252"; break;  // Excel's "Windows ANSI"
    case 65001: name = "UTF-8"; break;
    default:
      if ((number >= 437 && number <= 950) || (number >= 1250 && number <= 1258)) name = "CP" + std::to_string(number);
  }
  return !name.empty() && IconvKnows(name) ? name : std::string();
}

std::string DefaultEncoding(const std::string &format, bool dataset) {
  if (dataset) return "CP1252";
  if (IsLotusOrDifFormat(format)) return "CP437";
  if (IsExcelFormat(format) || IsDbaseFormat(format) || strcasecmp(format.c_str(), "SYLK") == 0) return "CP1252";
  return "UTF-8";
}

std::string TargetEncoding(const std::string &format) { return DefaultEncoding(format, false); }

std::string FileEncodingMark(const std::string &path, const std::string &format) {
  if (IsDbaseFormat(format)) return DbaseMark(path);
  if (IsExcelFormat(format)) return ExcelMark(path, format);
  return std::string();
}

int Utf8Length(const unsigned char *p, size_t avail) {
  if (avail == 0) return 0;
  const unsigned c = p[0];
  if (c < 0x80) return 1;
  int n;
  unsigned min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (size_t(n) > avail) return 0;
  unsigned cp = c & (0x3F >> (n - 1));
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

Transcoder::Transcoder(const std::string &from, const std::string &to) {
  from_utf8_ = from == "UTF-8";
  to_utf8_ = to == "UTF-8";
  identity_ = from == to;
  if (identity_) return;
  if (!from_utf8_) decode_ = iconv_open("UTF-8", from.c_str());
  if (!to_utf8_) encode_ = iconv_open(to.c_str(), "UTF-8");
  // Names are checked before a transcoder is made; a code page iconv
  // cannot open after all passes its bytes as they are.
  if ((!from_utf8_ && decode_ == reinterpret_cast<iconv_t>(-1)) ||
      (!to_utf8_ && encode_ == reinterpret_cast<iconv_t>(-1)))
    identity_ = true;
}

Transcoder::~Transcoder() {
  if (decode_ != reinterpret_cast<iconv_t>(-1)) iconv_close(decode_);
  if (encode_ != reinterpret_cast<iconv_t>(-1)) iconv_close(encode_);
}

namespace {

// Runs iconv over n bytes into out; where it stops at what it cannot
// convert, replace(src, left, out) puts a replacement and gives the bytes
// to pass over.
template <class Replace>
void Iconv(iconv_t cd, const char *in, size_t n, std::string *out, Replace replace) {
  out->clear();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *src = const_cast<char *>(in);
  size_t left = n;
  char buf[2048];
  while (left > 0) {
    char *dst = buf;
    size_t room = sizeof buf;
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out->append(buf, size_t(dst - buf));
    if (r != size_t(-1)) break;
    if (errno == E2BIG) continue;
    const size_t skip = std::min(left, replace(reinterpret_cast<const unsigned char *>(src), left, out));
    src += skip;
    left -= skip;
  }
}

}  // namespace

void Transcoder::Decode(const char *in, size_t n, std::string *out) {
  // A byte that is no character of the source.
  Iconv(decode_, in, n, out, [this](const unsigned char *, size_t, std::string *o) {
    *o += "\xEF\xBF\xBD";
    ++replaced_;
    return size_t(1);
  });
}

void Transcoder::Encode(const char *in, size_t n, std::string *out) {
  // A character the target cannot hold, or a byte that is no UTF-8: one
  // '?' for the whole character.
  Iconv(encode_, in, n, out, [this](const unsigned char *p, size_t left, std::string *o) {
    const int len = Utf8Length(p, left);
    *o += '?';
    ++replaced_;
    return len > 0 ? size_t(len) : size_t(1);
  });
}

void Transcoder::Convert(const char *in, size_t n, std::string *out, size_t limit) {
  bool ascii = true;
  for (size_t i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(in[i]) < 0x80;
  if (identity_ || ascii) {
    out->assign(in, n);
  } else if (from_utf8_) {
    Encode(in, n, out);
  } else if (to_utf8_) {
    Decode(in, n, out);
  } else {
    Decode(in, n, &pivot_);
    Encode(pivot_.data(), pivot_.size(), out);
  }
  if (out->size() <= limit) return;
  // Cut where a character begins, so no character is split.
  size_t at = limit;
  if (to_utf8_)
    while (at > 0 && (static_cast<unsigned char>((*out)[at]) & 0xC0) == 0x80) --at;
  out->resize(at);
  ++cut_;
}

size_t Transcoder::ConvertInPlace(char *text, size_t size) {
  if (size == 0) return 0;
  // The length and whether every byte is ASCII, found together eight bytes
  // at a time while they lie inside size (the text was mostly just written:
  // loads of the stores' width or less take the bytes straight from them).
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  size_t n = 0;
  uint64_t high = 0;
  bool ended = false;
  for (; n + 8 <= size; n += 8) {
    uint64_t w;
    std::memcpy(&w, text + n, 8);
    // The lowest flagged byte is the first NUL (a borrow only flags bytes
    // above it).
    if (const uint64_t zero = (w - kOnes) & ~w & kHigh) {
      high |= w & ((zero & (~zero + 1)) - 1);
      n += size_t(__builtin_ctzll(zero)) / 8;
      ended = true;
      break;
    }
    high |= w;
  }
  if (!ended)
    for (; text[n]; ++n) high |= static_cast<unsigned char>(text[n]);
  if (identity_ || !(high & kHigh)) return n;
  std::string out;
  Convert(text, n, &out, size - 1);
  std::memcpy(text, out.c_str(), out.size() + 1);
  return out.size();
}

}  // namespace tx26
