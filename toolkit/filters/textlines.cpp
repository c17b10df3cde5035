#include "toolkit/filters/textlines.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/system/system.h"
#include "tx26/core.h"

// The buffer's bytes, then their end marks (a bit a byte).
constexpr size_t kTextLineBlock = kTextLineChunk + kTextLineChunk / 8;
static_assert(kTextLineBlock <= 0xFFFF, "COREALLOCPTR takes a 16-bit size");
static_assert(kTextLineChunk % 64 == 0, "whole words of marks");

TextLineReader::TextLineReader(BFILE *file, LineEnds ends)
    : file_(file),
      buf_(static_cast<char *>(COREALLOCPTR(uint16_t(kTextLineBlock), 0, nullptr, 0))),
      cr_ends_(ends == kCrEndsLine) {
  if (!buf_)
    SysReportError(TX26_ERR_MEMORY);
  else
    ends_ = reinterpret_cast<uint64_t *>(buf_ + kTextLineChunk);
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
  mark_ends();
  return true;
}

#if !defined(__SSE2__)
namespace {
// The bytes of the 8 at p that are b, each as a bit (byte i: bit i).
inline uint64_t ByteBits(uint64_t v, uint8_t b) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const uint64_t x = v ^ (0x0101010101010101u * b);
  // The top bit of each byte of x that is zero, exactly (no borrow runs
  // from one byte into the next).
  const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
  return ((zero >> 7) * 0x0102040810204080u) >> 56;
}
}  // namespace
#endif

void TextLineReader::mark_ends() {
  const char cr = cr_ends_ ? '\r' : '\n';
  const size_t whole = len_ / 64;
  for (size_t w = 0; w < whole; ++w) {
    const char *p = buf_ + w * 64;
    uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128(), ret = _mm_set1_epi8(cr);
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
      const __m128i hit =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, nul)), _mm_cmpeq_epi8(v, ret));
      bits |= uint64_t(uint16_t(_mm_movemask_epi8(hit))) << (16 * k);
    }
#else
    for (int k = 0; k < 8; ++k) {
      uint64_t v;
      std::memcpy(&v, p + 8 * k, 8);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      bits |= (ByteBits(v, '\n') | ByteBits(v, 0) | ByteBits(v, uint8_t(cr))) << (8 * k);
    }
#endif
    ends_[w] = bits;
  }
  if (whole * 64 < len_) {
    uint64_t bits = 0;
    for (size_t i = whole * 64; i < len_; ++i) {
      const char c = buf_[i];
      if (c == '\n' || c == '\0' || c == cr) bits |= uint64_t(1) << (i % 64);
    }
    ends_[whole] = bits;
  }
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

// The same ends as next_piece finds, in one step: the end (LF, NUL, or a
// CR when it ends lines) must lie in the buffer, and with a CR the byte
// after it too.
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
