/*
 * Buffered file access in which one 64 KB buffer serves either reading or writing, as the mode
 * says. When reading, the bytes from pos_ to len_ are still unread; when writing, len_ counts the
 * bytes waiting for Flush. buf_start_ is the file offset of the buffer's first byte, and Tell and
 * Seek work out raw offsets from it. Push-back and fixed-width records go through GetcSlow, which
 * keeps a column beside the position. A failure sets error_, which stops Fill and Write until it
 * is cleared.
 */
#include "converter/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantimex {

std::unique_ptr<TextFile> TextFile::Open(const std::string &path, Mode mode, int *err) {
  bool writing = mode == Mode::kWriteDos || mode == Mode::kWriteRaw;
  int flags = writing ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (err) *err = errno;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    if (err) *err = e;
    return nullptr;
  }
  std::unique_ptr<TextFile> f(new TextFile(fd, mode));
  f->dev_ = st.st_dev;
  f->ino_ = st.st_ino;
  f->path_ = path;
  return f;
}

std::unique_ptr<TextFile> TextFile::FromDescriptor(int fd, Mode mode, const std::string &path) {
  if (fd < 0) return nullptr;
  // buf_start_ begins at 0, so offsets are right only when the descriptor stands at the start of
  // its file.
  std::unique_ptr<TextFile> f(new TextFile(fd, mode));
  struct stat st;
  if (fstat(fd, &st) == 0) {
    f->dev_ = st.st_dev;
    f->ino_ = st.st_ino;
  }
  f->path_ = path;
  return f;
}

TextFile::TextFile(int fd, Mode mode) : fd_(fd), mode_(mode), buf_(new unsigned char[kBufSize]) {}

// Closes without flushing: written bytes still in the buffer are lost unless Flush or Close came
// first.
TextFile::~TextFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Call only when the buffer is used up, since what it holds is dropped. The offset moves on before
// the read, so Tell stays right at the end of the file too.
bool TextFile::Fill() {
  buf_start_ += static_cast<int64_t>(len_);
  pos_ = len_ = 0;
  if (eof_ || error_) return false;
  for (;;) {
    ssize_t n = ::read(fd_, buf_.get(), kBufSize);
    if (n > 0) {
      len_ = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) {
      error_ = true;
      if (!errno_) errno_ = errno;
      return false;
    }
  }
}

int TextFile::RawGet() {
  if (pos_ == len_ && !Fill()) return kEof;
  return buf_[pos_++];
}

int TextFile::RawPeek() {
  if (pos_ == len_ && !Fill()) return kEof;
  return buf_[pos_];
}

int TextFile::GetcSlow() {
  if (push_ >= 0) {
    int c = push_;
    push_ = -1;
    last_len_ = push_len_;
    push_len_ = 0;
    col_ = last_col_after_;
    return c;
  }
  if (record_width_ <= 0) {
    // Only reached with a push-back pending, handled above.
    return Getc();
  }
  last_col_before_ = col_;
  for (;;) {
    int c = RawPeek();
    if (c == '\r') {
      ++pos_;
      continue;
    }
    if (c == '\n') {
      // With a width of 80, a line of 78 bytes gives two blanks while its '\n' stays unread; once
      // col_ is 80 the '\n' is passed over.
      if (col_ < record_width_) {
        // The missing columns of a short line read as blanks.
        ++col_;
        // A padding blank takes no raw byte, so pushing it back must not move Tell.
        last_len_ = 0;
        last_col_after_ = col_;
        return ' ';
      }
      ++pos_;
      col_ = 0;
      last_col_before_ = 0;
      continue;
    }
    if (c < 0) {
      last_len_ = 0;
      last_col_after_ = col_;
      return kEof;
    }
    ++pos_;
    ++col_;
    last_len_ = 1;
    last_col_after_ = col_;
    return c;
  }
}

void TextFile::Ungetc(int c) {
  if (c < 0 || push_ >= 0) return;
  push_ = c;
  // A '\n' read from CR LF has length 2, so Tell then points at the CR and not between the two.
  push_len_ = last_len_;
  if (record_width_ > 0) col_ = last_col_before_;
}

int TextFile::ReadLine(char *buf, int size) {
  int n = 0;
  if (size <= 0) return 0;
  while (n < size - 1) {
    int c = Getc();
    if (c < 0) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  if (n == 0 && error_) return -1;
  return n;
}

size_t TextFile::ReadBytes(void *out, size_t n) {
  unsigned char *p = static_cast<unsigned char *>(out);
  size_t done = 0;
  if (push_ >= 0 && n > 0) {
    p[done++] = static_cast<unsigned char>(push_);
    push_ = -1;
    push_len_ = 0;
  }
  while (done < n) {
    if (pos_ == len_ && !Fill()) break;
    size_t k = std::min(n - done, len_ - pos_);
    std::memcpy(p + done, buf_.get() + pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

int64_t TextFile::Tell() const {
  if (mode_ == Mode::kWriteDos || mode_ == Mode::kWriteRaw)
    return buf_start_ + static_cast<int64_t>(len_);
  return buf_start_ + static_cast<int64_t>(pos_) - push_len_;
}

bool TextFile::Seek(int64_t offset) {
  if (mode_ == Mode::kWriteDos || mode_ == Mode::kWriteRaw) return false;
  if (offset < 0) return false;
  push_ = -1;
  push_len_ = 0;
  eof_ = false;
  // Inside the current buffer: no system call needed.
  if (offset >= buf_start_ && offset <= buf_start_ + static_cast<int64_t>(len_)) {
    // The upper limit counts as inside: pos_ then equals len_, the descriptor already stands
    // there, and the next read fills the buffer.
    pos_ = static_cast<size_t>(offset - buf_start_);
  } else {
    if (::lseek(fd_, offset, SEEK_SET) < 0) return false;
    buf_start_ = offset;
    pos_ = len_ = 0;
  }
  if (record_width_ > 0) return ComputeColumn(offset);
  return true;
}

// The column of `offset` within its line: the bytes since the last line end,
// carriage returns not counted. Only whether it reaches the record width
// matters, so at most that many bytes are looked at.
bool TextFile::ComputeColumn(int64_t offset) {
  int64_t from = offset - record_width_ - 1;
  if (from < 0) from = 0;
  size_t n = static_cast<size_t>(offset - from);
  unsigned char tmp[512];
  if (n > sizeof tmp) n = sizeof tmp;
  ssize_t got;
  do {
    // pread leaves the descriptor's own position alone, which must stay at the end of the buffered
    // bytes.
    got = ::pread(fd_, tmp, n, from);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  int col = 0;
  bool found_line_end = from == 0;
  for (ssize_t i = 0; i < got; ++i) {
    if (tmp[i] == '\n') {
      col = 0;
      found_line_end = true;
    } else if (tmp[i] != '\r') {
      ++col;
    }
  }
  // No line end in the window means the line is already full, so its '\n' will add no blanks.
  col_ = found_line_end ? col : record_width_;
  if (col_ > record_width_) col_ = record_width_;
  return true;
}

void TextFile::SetRecordWidth(int width) {
  if (width == record_width_) return;
  int64_t here = Tell();
  record_width_ = width > 0 ? width : 0;
  if (record_width_ > 0) ComputeColumn(here);
}

bool TextFile::Flush() {
  if (mode_ != Mode::kWriteDos && mode_ != Mode::kWriteRaw) return !error_;
  size_t done = 0;
  while (!error_ && done < len_) {
    ssize_t n = ::write(fd_, buf_.get() + done, len_ - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      error_ = true;
      if (!errno_) errno_ = n < 0 ? errno : EIO;
    }
  }
  buf_start_ += static_cast<int64_t>(done);
  // Emptied after a failure too: the unwritten bytes are dropped and error_ makes later writes
  // fail.
  len_ = 0;
  return !error_;
}

bool TextFile::Write(const char *s, size_t n) {
  if (error_) return false;
  bool dos = mode_ == Mode::kWriteDos;
  for (size_t i = 0; i < n; ++i) {
    // Keeps room for two bytes, since one '\n' may become CR LF: at 65535 bytes the buffer is
    // flushed first.
    if (len_ + 2 > kBufSize && !Flush()) return false;
    if (dos && s[i] == '\n') buf_[len_++] = '\r';
    buf_[len_++] = static_cast<unsigned char>(s[i]);
  }
  return true;
}

bool TextFile::Puts(const char *s) { return Write(s, std::strlen(s)); }

bool TextFile::Close() {
  if (fd_ < 0) return false;
  bool ok = Flush();
  // An interrupted close is not repeated, as Linux has released the descriptor by then and its
  // number may be in use again.
  if (::close(fd_) != 0 && errno != EINTR) {
    if (!errno_) errno_ = errno;
    ok = false;
  }
  fd_ = -1;
  return ok && !error_;
}

}  // namespace vantimex
