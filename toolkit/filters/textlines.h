// Text lines of any length for the text filters (separated values, DIF,
// SYLK), read from a BFILE in large pieces.
//
// A line ends at LF, at CR LF or at a NUL byte, the same ends as those of
// W_FILEREADLINE; the end is not part of the line, and a CR that no LF
// follows belongs to the line (unless the reader is made with
// kCrEndsLine: then a CR alone ends a line too, for formats whose lines
// never hold one and whose files may come with CR line ends, such as the
// SYLK files of Excel for the Macintosh). The last line needs no end. Unlike
// W_FILEREADLINE, a long line is never split into several: it is handed
// out in pieces of one line (next_piece), or kept up to a bound with the
// rest skipped (read_line), so memory stays one buffer whatever the length
// of the lines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "tx26/bfile.h"

// Bytes of the reader's buffer; one read of the file fills it.
constexpr size_t kTextLineChunk = 32768;

class TextLineReader {
 public:
  enum LineEnds { kLfEndsLine, kCrEndsLine };
  // Reads from the file's current position. A failed allocation of the
  // buffer reports TX26_ERR_MEMORY; test ok() after.
  explicit TextLineReader(BFILE *file, LineEnds ends = kLfEndsLine);
  ~TextLineReader();
  TextLineReader(const TextLineReader &) = delete;
  TextLineReader &operator=(const TextLineReader &) = delete;

  bool ok() const { return buf_ != nullptr; }
  // True once a read of the file failed. The input ends there as it does at
  // the end of the file, so a caller that must not take a failure for the
  // end asks this after the last line.
  bool failed() const { return failed_; }

  // Begins the next line, skipping what is left of the current one; false
  // at the end of the input (no byte left).
  bool next_line();
  // The next piece of the current line (at least one byte, never its end):
  // valid until the next call on the reader. False when the line is over.
  bool next_piece(const char **data, size_t *len) { return in_line_ && more_pieces(data, len); }
  // Begins the next line and hands out its first piece, as next_line and
  // next_piece would, but a line that lies whole in the buffer comes at
  // once and is over (next_piece answers false), so most lines cost one
  // call; *len is 0 for an empty line. False at the end of the input.
  bool next_line(const char **data, size_t *len) {
    return (!in_line_ && pos_ < len_ && whole_line(data, len)) || next_line_in_pieces(data, len);
  }
  // The next whole line: its first size - 1 bytes into buf (NUL-terminated;
  // size at least 1), the rest of it skipped. Returns the line's full
  // length, or -1 at the end of the input.
  int64_t read_line(char *buf, size_t size);
  // The same without the copy where it can be spared: *data points to the
  // line's first min(length, size - 1) bytes (not NUL-terminated), in the
  // reader's buffer when the line lies whole in it, else copied to buf;
  // valid until the next call on the reader.
  int64_t read_line(const char **data, char *buf, size_t size) {
    size_t n;
    if (!in_line_ && pos_ < len_ && whole_line(data, &n)) return int64_t(n);
    return read_line_in_pieces(data, buf, size);
  }
  // The next two lines, when both lie whole in the buffer (the reader is
  // between lines): handed out and ended, as two calls of next_line(data,
  // len) would, both valid until the next call on the reader. False, with
  // nothing read, otherwise.
  bool whole_lines(const char **data1, size_t *len1, const char **data2, size_t *len2) {
    if (in_line_ || pos_ >= len_) return false;
    const size_t at = pos_;
    if (!whole_line(data1, len1)) return false;
    if (pos_ < len_ && whole_line(data2, len2)) return true;
    pos_ = at;
    return false;
  }

 private:
  // next_piece within the line.
  bool more_pieces(const char **data, size_t *len);
  // Moves the unread bytes to the front and reads more after them; false
  // when nothing more came.
  bool fill();
  // The index of the first byte c at or after pos_, or len_ when there is
  // none; *at remembers the answer, so that no byte of the buffer is
  // searched twice (a buffer of empty lines ended by NUL would otherwise
  // be searched to its end for a LF once per line).
  size_t next_of(char c, size_t *at);
  // The next line, when it lies whole in the buffer (it is not begun
  // yet and some bytes are left): handed out and ended. False (nothing
  // read) when its end is not here.
  bool whole_line(const char **data, size_t *len);
  // Marks every end byte (LF, NUL, and CR when it ends lines) of the
  // buffer in ends_, a bit a byte, after each fill: most lines are short,
  // and their ends are then found by a look at a word of bits rather than
  // at their bytes.
  void mark_ends();
  // The first end byte at or after pos_, or len_ when there is none.
  size_t next_end() const;
  // next_line(data, len) and read_line(data, ...) for the other lines:
  // the line is read in pieces, across refills.
  bool next_line_in_pieces(const char **data, size_t *len);
  int64_t read_line_in_pieces(const char **data, char *buf, size_t size);

  BFILE *file_;
  char *buf_;
  uint64_t *ends_ = nullptr;  // kTextLineChunk bits, after the buffer's bytes
  size_t len_ = 0;  // bytes in buf_
  size_t pos_ = 0;  // first byte not yet handed out
  // Where the next LF and NUL are (see next_of); kUnknown after a fill.
  static constexpr size_t kUnknown = size_t(-1);
  size_t lf_at_ = kUnknown, nul_at_ = kUnknown;
  bool in_line_ = false;
  bool eof_ = false;
  bool failed_ = false;
  const bool cr_ends_;
};

// Most lines are read by these two, so they are seen where they are called.
inline size_t TextLineReader::next_end() const {
  const size_t words = (len_ + 63) / 64;
  size_t w = pos_ / 64;
  uint64_t bits = ends_[w] & (~uint64_t(0) << (pos_ % 64));
  while (!bits) {
    if (++w >= words) return len_;
    bits = ends_[w];
  }
  return w * 64 + size_t(std::countr_zero(bits));
}

inline bool TextLineReader::whole_line(const char **data, size_t *len) {
  const char *p = buf_ + pos_;
  const size_t avail = len_ - pos_;
  const size_t end = next_end();
  if (end == len_) return false;
  size_t n = end - pos_;
  size_t stop = n + 1;  // the line and its end
  if (p[n] == '\r') {
    // A LF right after the CR belongs to the same end; that byte must be here.
    if (n + 1 == avail) return false;
    if (p[n + 1] == '\n') ++stop;
  } else if (p[n] == '\n' && n > 0 && p[n - 1] == '\r') {
    --n;
  }
  *data = p;
  *len = n;
  pos_ += stop;
  return true;
}

// The result of an import that read its lines from in: a failed read is
// not the end of the file, so it fails the import (TX26_ERR_DATA_CORRUPT).
int16_t TextImportResult(const TextLineReader &in, int16_t result);
