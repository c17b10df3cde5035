#include "toolkit/filters/textlines.h"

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

bool TextLineReader::next_piece(const char **data, size_t *len) {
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

int64_t TextLineReader::read_line(char *buf, size_t size) {
  if (!next_line()) {
    if (size > 0) buf[0] = '\0';
    return -1;
  }
  size_t kept = 0;
  int64_t total = 0;
  const char *p;
  size_t n;
  while (next_piece(&p, &n)) {
    size_t room = size > kept + 1 ? size - 1 - kept : 0;
    size_t take = n < room ? n : room;
    std::memcpy(buf + kept, p, take);
    kept += take;
    total += int64_t(n);
  }
  if (size > 0) buf[kept] = '\0';
  return total;
}

int16_t TextImportResult(const TextLineReader &in, int16_t result) {
  return in.failed() ? SysReportError(TX26_ERR_DATA_CORRUPT) : result;
}
