#include "toolkit/filters/textlines.h"

#include <bit>
#include <cstring>

#include "toolkit/system/system.h"
#include "tx26/core.h"

static_assert(kTextLineChunk <= 0xFFFF, "COREALLOCPTR takes a 16-bit size");

TextLineReader::TextLineReader(BFILE *file, LineEnds ends)
    : file_(file),
      buf_(static_cast<char *>(COREALLOCPTR(uint16_t(kTextLineChunk), 0, nullptr, 0))),
      cr_ends_(ends == kCrEndsLine) {
  if (!buf_) SysReportError(TX26_ERR_MEMORY);
}

TextLineReader::~TextLineReader() { COREFREEPTR(buf_); }

size_t TextLineReader::next_of(char c, size_t *at) {
  if (*at == kUnknown || *at < pos_) {
    const void *hit = std::memchr(buf_ + pos_, c, len_ - pos_);
    *at = hit ? size_t(static_cast<const char *>(hit) - buf_) : len_;
  }
  return *at;
}

bool TextLineReader::fill() {
  lf_at_ = nul_at_ = kUnknown;
  if (pos_ > 0) {
    std::memmove(buf_, buf_ + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
  }
  if (eof_ || !buf_ || len_ == kTextLineChunk) return false;
  int32_t got = 0;
  if (!BFILEREAD(file_, buf_ + len_, int32_t(kTextLineChunk - len_), &got)) {
    failed_ = true;
    got = 0;
  }
  if (got <= 0) {
    eof_ = true;
    return false;
  }
  len_ += size_t(got);
  return true;
}

bool TextLineReader::next_line() {
  const char *p;
  size_t n;
  while (in_line_) next_piece(&p, &n);
  if (pos_ == len_ && !fill()) return false;
  in_line_ = true;
  return true;
}

bool TextLineReader::more_pieces(const char **data, size_t *len) {
  while (in_line_) {
    if (pos_ == len_ && !fill()) break;  // the last line, without an end
    const char *p = buf_ + pos_;
    size_t avail = len_ - pos_;
    const size_t lf_at = next_of('\n', &lf_at_), nul_at = next_of('\0', &nul_at_);
    const char *lf = lf_at < len_ ? buf_ + lf_at : nullptr;
    size_t scan = lf ? size_t(lf - p) : avail;
    const char *nul = nul_at < lf_at ? buf_ + nul_at : nullptr;
    if (cr_ends_) {
      const char *cr = static_cast<const char *>(std::memchr(p, '\r', nul ? size_t(nul - p) : scan));
      if (cr) {
        if (cr > p) {
          *data = p;
          *len = size_t(cr - p);
          pos_ += *len;
          return true;
        }
        // At the CR: a LF right after it belongs to the same end.
        if (avail < 2 && !eof_ && fill()) continue;
        pos_ += (len_ - pos_ >= 2 && buf_[pos_ + 1] == '\n') ? 2 : 1;
        in_line_ = false;
        return false;
      }
    }
    if (nul || lf) {
      size_t stop = (nul ? size_t(nul - p) : scan) + 1;  // the line and its end
      size_t n = stop - 1;
      if (!nul && n > 0 && p[n - 1] == '\r') --n;
      if (n > 0) {
        // The piece now; its end is consumed by the next call.
        *data = p;
        *len = n;
        pos_ += n;
        return true;
      }
      pos_ += stop;
      in_line_ = false;
      return false;
    }
    // No end in what is here. A CR at the very end may begin a CR LF:
    // keep it back until the next byte is known.
    size_t n = avail;
    if (p[n - 1] == '\r' && !eof_) --n;
    if (n == 0) {
      if (!fill()) {
        // The CR is the file's last byte: it belongs to the line.
        if (pos_ == len_) break;
        *data = buf_ + pos_;
        *len = len_ - pos_;
        pos_ = len_;
        return true;
      }
      continue;
    }
    *data = p;
    *len = n;
    pos_ += n;
    return true;
  }
  in_line_ = false;
  return false;
}

namespace {
constexpr uint64_t kOnes = 0x0101010101010101u;
// The bytes of v that are zero have their top bit set, and no byte before
// the first zero one.
inline uint64_t ZeroBytes(uint64_t v) { return (v - kOnes) & ~v & (kOnes << 7); }

// The end bytes (LF, NUL, cr) among the 8 bytes at p, as ZeroBytes marks
// them.
inline uint64_t EndBytes(const char *p, char cr) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return ZeroBytes(v) | ZeroBytes(v ^ ('\n' * kOnes)) | ZeroBytes(v ^ (uint8_t(cr) * kOnes));
}

// The index of the first end byte (LF, NUL, cr) in the n bytes at p, or
// n. cr is a third end byte only when a CR ends lines (else it repeats LF).
inline size_t FirstEnd(const char *p, size_t n, char cr) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Sixteen bytes at once without a branch (most lines end in them; a
    // word without an end counts 8), then eight at a time.
    if (n >= 16) {
      const uint64_t first = EndBytes(p, cr), second = EndBytes(p + 8, cr);
      i = first ? size_t(std::countr_zero(first)) / 8 : 8 + size_t(std::countr_zero(second)) / 8;
      if (i < 16) return i;
    }
    for (; i + 8 <= n; i += 8) {
      if (const uint64_t hits = EndBytes(p + i, cr)) return i + size_t(std::countr_zero(hits)) / 8;
    }
  }
  while (i < n && p[i] != '\n' && p[i] != '\0' && p[i] != cr) ++i;
  return i;
}
}  // namespace

// The same ends as next_piece finds, in one step: the end (LF, NUL, or a
// CR when it ends lines) must lie in the buffer, and with a CR the byte
// after it too.
bool TextLineReader::whole_line(const char **data, size_t *len) {
  const char *p = buf_ + pos_;
  const size_t avail = len_ - pos_;
  // Most lines are short: their end is found by a look at their first
  // bytes, eight at a time, without the searches of next_of.
  const size_t look = avail < kLook ? avail : kLook;
  size_t n = FirstEnd(p, look, cr_ends_ ? '\r' : '\n');
  if (n == look) {
    const size_t lf_at = next_of('\n', &lf_at_), nul_at = next_of('\0', &nul_at_);
    const size_t end = lf_at < nul_at ? lf_at : nul_at;
    if (end == len_) return false;
    n = end - pos_;
    if (cr_ends_) {
      if (const void *at = std::memchr(p, '\r', n)) n = size_t(static_cast<const char *>(at) - p);
    }
  }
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

bool TextLineReader::next_line_in_pieces(const char **data, size_t *len) {
  if (!next_line()) return false;
  if (!next_piece(data, len)) {
    *data = buf_;
    *len = 0;
  }
  return true;
}

int64_t TextLineReader::read_line_in_pieces(const char **data, char *buf, size_t size) {
  *data = buf;
  const char *p;
  size_t n;
  if (!next_line_in_pieces(&p, &n)) return -1;
  if (!in_line_) {
    // An empty line whose end came with a refill.
    *data = p;
    return int64_t(n);
  }
  size_t kept = 0;
  int64_t total = 0;
  do {
    size_t room = size > kept + 1 ? size - 1 - kept : 0;
    size_t take = n < room ? n : room;
    std::memcpy(buf + kept, p, take);
    kept += take;
    total += int64_t(n);
  } while (next_piece(&p, &n));
  return total;
}

int64_t TextLineReader::read_line(char *buf, size_t size) {
  const char *p;
  const int64_t total = read_line(&p, buf, size);
  if (size == 0) return total;
  const size_t kept = total < 0 ? 0 : size_t(total) < size - 1 ? size_t(total) : size - 1;
  if (p != buf) std::memcpy(buf, p, kept);
  buf[kept] = '\0';
  return total;
}

int16_t TextImportResult(const TextLineReader &in, int16_t result) {
  return in.failed() ? SysReportError(TX26_ERR_DATA_CORRUPT) : result;
}
