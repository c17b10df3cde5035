// Text written through a buffered file: strings, lines, buffers, bytes.
#include <cstring>

#include "toolkit/storage/bfile.h"

namespace {
int16_t clamp16(int32_t n) { return int16_t(n > 0x7FFF ? 0x7FFF : n); }

int32_t write_all(BFILE *file, const void *data, size_t count) {
  int32_t done = 0;
  BFILEWRITE(file, data, int32_t(count), &done);
  return done;
}
}  // namespace

extern "C" {

TX26_API int16_t W_FILEWRITESTRING(BFILE *file, const char *str) {
  if (!file || !str) return 0;
  return clamp16(write_all(file, str, std::strlen(str)));
}

// The count of the string part; a line whose end could not be written
// whole gives 0, so that the caller sees the failure.
TX26_API int16_t W_FILEWRITELINE(BFILE *file, const char *str) {
  if (!file || !str) return 0;
  size_t n = std::strlen(str);
  int32_t done;
  char line[1024];
  if (n + 2 <= sizeof line) {
    // One write for the whole line.
    std::memcpy(line, str, n);
    line[n] = '\r';
    line[n + 1] = '\n';
    done = write_all(file, line, n + 2);
  } else {
    done = write_all(file, str, n);
    if (size_t(done) == n) done += write_all(file, "\r\n", 2);
  }
  if (size_t(done) < n) return clamp16(done);
  return size_t(done) == n + 2 ? clamp16(int32_t(n)) : 0;
}

TX26_API int16_t W_FILEWRITEBUFFER(BFILE *file, const void *buffer, int16_t count) {
  if (!file || !buffer || count <= 0) return 0;
  return clamp16(write_all(file, buffer, size_t(count)));
}

TX26_API int16_t W_FILEWRITECHAR(BFILE *file, int16_t ch) {
  if (!file) return 0;
  char c = char(ch & 0xFF);
  return write_all(file, &c, 1) == 1 ? 1 : 0;
}

}  // extern "C"
