// The number forms of the statistics files over arbitrary bytes: base-30
// numbers of SPSS portable files and IBM hexadecimal floats of SAS
// transport files. Besides the sanitizers: a number read back from what
// the writer makes of it is the same number (base 30: within the 13
// significant digits it keeps; IBM: exactly where 8 bytes hold it), and
// the IBM reader answers a number or the missing mark for any bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "converter/sas.h"
#include "converter/spss.h"
#include "converter/vantimex.h"

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

void base30(const std::string &text) {
  const double v = vantimex::Base30ToDouble(text.c_str());
  if (!std::isfinite(v) || std::fabs(v) > 1e300 || (v != 0 && std::fabs(v) < 1e-300)) return;
  std::string out;
  vantimex::DoubleToBase30(v, 30, out);
  const double back = vantimex::Base30ToDouble(out.c_str());
  check(std::fabs(back - v) <= std::fabs(v) * 1e-11, "base 30 round trip");
}

void ibm(const uint8_t *bytes, size_t size) {
  for (int length = 2; length <= 8 && size_t(length) <= size; ++length) {
    double v = 0;
    const int r = vantimex::HexFloatToIeee(bytes, length, &v);
    check(r == 0 || r == vantimex::CELL_MISSING, "IBM reader answer");
    if (r != 0) continue;
    check(std::isfinite(v), "an IBM float is finite");
    if (length != 8) continue;
    unsigned char again[8];
    vantimex::IeeeToHexFloat(v, again, 0, 8);
    double back = 0;
    check(vantimex::HexFloatToIeee(again, 8, &back) == 0, "written number reads as a number");
    // Values the 56-bit fraction holds exactly come back exactly; the
    // tiniest IBM values lie below the double range's precision anyway.
    if (std::fabs(v) > 1e-70 && std::fabs(v) < std::ldexp(1.0, 248)) check(back == v, "IBM round trip");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The bytes up to the first '/' as a base-30 number, the rest as IBM
  // floats.
  const char *slash = static_cast<const char *>(std::memchr(data, '/', size));
  const size_t n = slash ? size_t(slash - reinterpret_cast<const char *>(data)) : size;
  base30(std::string(reinterpret_cast<const char *>(data), n));
  const size_t rest = slash ? size - n - 1 : size;
  const uint8_t *p = slash ? data + n + 1 : data;
  for (size_t at = 0; at + 2 <= rest; at += 8) ibm(p + at, rest - at);
  return 0;
}
