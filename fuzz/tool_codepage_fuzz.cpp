// The tx26 tool's code pages: the bytes as the texts of a file, converted
// from a source code page into a target's (the pair picked by the first
// byte, the limit by the second), and as a file whose own mark is read
// (a dBASE language byte, an Excel CODEPAGE record in a plain stream and in
// a compound file).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/tx26/codepage.h"

namespace {

using fuzzsupport::check;

const char *const kSources[] = {"CP437", "CP850", "CP1252", "ISO-8859-1", "MACINTOSH", "UTF-8", "CP932", "GBK"};
const char *const kTargets[] = {"UTF-8", "CP437", "CP1252"};
// Source code pages that give every byte a character of its own.
bool EveryByteACharacter(const std::string &cp) {
  return cp == "CP437" || cp == "CP850" || cp == "ISO-8859-1" || cp == "MACINTOSH";
}

bool ValidUtf8(const std::string &s) {
  for (size_t at = 0; at < s.size();) {
    const int n = tx26::Utf8Length(reinterpret_cast<const unsigned char *>(s.data()) + at, s.size() - at);
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // The marks lie in a file's first 64 KiB, and a longer text converts as
  // its pieces do: the large samples among the seeds would only slow it.
  size = std::min(size, size_t(1) << 16);
  const std::string from = kSources[data[0] % std::size(kSources)];
  const std::string to = kTargets[(data[0] / std::size(kSources)) % std::size(kTargets)];
  const size_t limit = data[1] < 8 ? size_t(-1) : size_t(data[1]) * 3;
  const char *text = reinterpret_cast<const char *>(data + 2);
  const size_t n = size - 2;

  tx26::Transcoder t(from, to);
  std::string out;
  t.Convert(text, n, &out, limit);
  check(out.size() <= limit, "the result within its limit");
  if (to == "UTF-8" && from != "UTF-8") check(ValidUtf8(out), "UTF-8 out of a legacy code page");
  if (to != "UTF-8" && from != to && EveryByteACharacter(from) && t.cut() == 0)
    check(out.size() == n, "a byte a character between single-byte code pages");
  if (from == "UTF-8" && to != "UTF-8") check(out.size() <= n, "UTF-8 into a single-byte code page shrinks");
  if (from == to) check(out == std::string(text, std::min(n, limit)) || t.cut(), "the same code page keeps the bytes");
  // Decoded and encoded again, a code page of 256 characters gives its
  // bytes back.
  if (to == "UTF-8" && EveryByteACharacter(from) && t.cut() == 0) {
    tx26::Transcoder back("UTF-8", from);
    std::string again;
    back.Convert(out.data(), out.size(), &again);
    check(again == std::string(text, n) && back.replaced() == 0, "a round trip through UTF-8");
  }
  // In place, in a cell's 512 bytes.
  char cell[512];
  const size_t m = std::min(n, sizeof cell - 1);
  std::memcpy(cell, text, m);
  cell[m] = '\0';
  t.ConvertInPlace(cell, sizeof cell);
  check(std::strlen(cell) < sizeof cell, "a cell's text stays within it");

  // The marks of a file that holds the bytes.
  const std::string path = fuzzsupport::WriteInput("input", data, size);
  for (const char *format : {"DBF3PLUS", "XLS4", "XLS5NonOle", "XLS5"}) {
    const std::string mark = tx26::FileEncodingMark(path, format);
    if (!mark.empty()) {
      tx26::Transcoder probe(mark, "UTF-8");
      check(!probe.identity() || mark == "UTF-8", "a mark names a code page iconv opens");
    }
  }
  return 0;
}
