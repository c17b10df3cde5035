// Number text and text lines over arbitrary bytes: W_STRISNUMERIC, W_ATOF,
// W_ATOI/W_ATOL, W_GETDOUBLEFORMATINFO, the 80-bit reals and W_FILEREADLINE.
// Besides the sanitizers, three references check the results: the C
// library's own decimal scan for W_ATOF (and for ScanBareDecimal where it
// takes a text), the exact round trip of a double through 80 bits, and the
// plain line rule for every line read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/toolkit/storage/readline_model.h"
#include "toolkit/storage/bfile.h"
#include "toolkit/storage/portable.h"
#include "tx26wd16.h"

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where the decimal syntax is all that sscanf could see (no hexadecimal,
// infinity or NaN start), W_ATOF must give exactly what sscanf gives.
void check_atof(const char *s) {
  double v = -1.0;
  check(W_ATOF(s, &v) == 1, "W_ATOF result");
  const char *p = s;
  while (blank(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  bool decimal = (*p >= '0' && *p <= '9') || *p == '.';
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) decimal = false;
  if (!decimal) {
    check(v == 0.0, "W_ATOF of a non-number is 0");
    return;
  }
  double want = 0.0;
  std::sscanf(s, "%lf", &want);
  check(std::memcmp(&v, &want, sizeof v) == 0, "W_ATOF equals sscanf");
}

// A text ScanBareDecimal takes is a plain decimal that W_ATOF reads whole,
// to the same value; the point it gives is the text's point.
void check_bare(const std::string &text) {
  double v = 0;
  size_t point = 0;
  if (!ScanBareDecimal(text.data(), text.size(), &v, &point)) return;
  check(text.find('\0') == std::string::npos, "a bare decimal has no NUL");
  double want = -1.0;
  W_ATOF(text.c_str(), &want);
  check(std::memcmp(&v, &want, sizeof v) == 0, "ScanBareDecimal equals W_ATOF");
  check(point == std::min(text.find('.'), text.size()), "the point");
}

void check_numbers(const std::string &text) {
  const char *s = text.c_str();
  int16_t sign = 0, exponent = 0, reserved = 7, decimals = 0;
  int16_t r = W_STRISNUMERIC(s, &sign, &exponent, &reserved, &decimals);
  check(r == 0 || r == 1, "W_STRISNUMERIC result");
  check(*s == '\0' || reserved == 0, "fourth output");
  check(decimals >= 0, "decimals never negative");
  check_atof(s);
  check_bare(text);
  W_ATOI(s);
  W_ATOL(s);
}

void check_long_real(const uint8_t *data, size_t size, uint16_t width, uint16_t decimals) {
  if (size < 10) return;
  double d = 0;
  W_LONGREALTODOUBLE(&d, data);
  unsigned char ext[10];
  W_DOUBLETOLONGREAL(&d, ext);
  double back = 0;
  W_LONGREALTODOUBLE(&back, ext);
  check(std::memcmp(&d, &back, sizeof d) == 0, "double round trip through 80 bits");
  W_GETDOUBLEFORMATINFO(&d, &width, &decimals);
  check(width < 400, "display width");
}

// One work file per process, removed at exit.
struct WorkFile {
  std::string path;
  WorkFile() {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path = std::string(dir) + "/tx26_numbers_fuzz." + std::to_string(getpid());
  }
  ~WorkFile() { unlink(path.c_str()); }
};

// The bytes as a file, read line by line (with a tell now and then and one
// seek back) and compared with the plain line rule on the same bytes. One
// input in 32 is repeated past 64 kB, so that the read-ahead is refilled
// in the middle of its lines.
void check_lines(const uint8_t *data, size_t size) {
  static const WorkFile work;
  const std::string &path = work.path;
  static const uint16_t sizes[] = {0, 1, 2, 3, 4, 5, 8, 13, 80, 256, 8191, 65535};
  uint16_t room = size > 0 ? sizes[data[0] % 12] : 80;
  unsigned every = size > 1 ? data[1] % 7 + 1 : 3;
  BFILE *f = nullptr;
  check(BFILECREATE(&f, path.c_str(), BFILE_WRITE) == 1, "create the work file");
  std::string model(reinterpret_cast<const char *>(data), size);
  if (size > 2 && data[2] % 32 == 1)
    while (model.size() < 66000) model.append(reinterpret_cast<const char *>(data), size);
  int32_t done = 0;
  BFILEWRITE(f, model.data(), int32_t(model.size()), &done);
  check(done == int32_t(model.size()), "write the work file");
  BFILEREWIND(f);
  std::vector<char> buf(size_t(room) + 1);
  size_t pos = 0;
  bool rewound = false;
  for (unsigned step = 0;; ++step) {
    readline_model::Line want = readline_model::read_line(model, pos, room);
    int16_t got = W_FILEREADLINE(f, buf.data(), room);
    check(got == want.length, "line length");
    if (got < 0) break;
    check(std::memcmp(buf.data(), model.data() + pos, size_t(got)) == 0 && buf[size_t(got)] == '\0',
          "line text");
    pos += want.consumed;
    if (step % every == 0) {
      int32_t at = -1;
      BFileTell(f, &at);
      check(at == int32_t(pos), "position after a line");
    }
    if (!rewound && step == every) {
      rewound = true;
      pos /= 2;
      check(BFileSeek(f, int32_t(pos), 0, nullptr) == 1, "seek back");
    }
  }
  BFILECLOSE(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);  // ends at the first NUL as a C string
  check_numbers(text);
  check_long_real(data, size, size > 10 ? data[10] : 0, size > 11 ? data[11] % 12 : 0);
  check_lines(data, size);
  return 0;
}
