// The line rule of W_FILEREADLINE applied to bytes in memory, step by step
// as the routine is defined (read size - 1 bytes, find the first NUL, LF or
// CR LF among them): the reference that the buffered reader must match.
#pragma once

#include <cstddef>
#include <string>

namespace readline_model {

struct Line {
  int length;       // -1: nothing read (end of the file, or no room)
  size_t consumed;  // bytes the read moves the position by
};

inline Line read_line(const std::string &data, size_t pos, unsigned size) {
  if (size < 2 || pos >= data.size()) return {-1, 0};
  size_t window = size - 1;
  if (window > 32767) window = 32767;  // a line's length is a short
  size_t n = data.size() - pos < window ? data.size() - pos : window;
  for (size_t i = 0; i < n; ++i) {
    char c = data[pos + i];
    if (c == '\0' || c == '\n') return {int(i), i + 1};
    if (c == '\r' && i + 1 < n && data[pos + i + 1] == '\n') return {int(i), i + 2};
  }
  return {int(n), n};
}

}  // namespace readline_model
