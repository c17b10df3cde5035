// The converter's small file layer. Title, data and portable files have DOS
// line ends: reading in DOS mode turns CR LF (and a bare LF) into one '\n',
// writing in DOS mode writes CR LF for every '\n'. Offsets are always raw
// byte offsets, so positions taken with Tell() can be given back to Seek().
// One character can be pushed back. Raw mode reads and writes bytes as they
// are. Every failure is remembered (Error()); Close() reports whether the
// buffered data really reached the file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vantimex {

class TextFile {
 public:
  enum class Mode { kReadDos, kReadRaw, kWriteDos, kWriteRaw };

  // nullptr on failure, with the system error number in *err when given.
  static std::unique_ptr<TextFile> Open(const std::string &path, Mode mode, int *err = nullptr);
  // A file already open as `fd` (which it then owns), such as a scratch
  // file made with mkstemp; `path` is for messages. nullptr when fd < 0.
  static std::unique_ptr<TextFile> FromDescriptor(int fd, Mode mode, const std::string &path);
  ~TextFile();
  TextFile(const TextFile &) = delete;
  TextFile &operator=(const TextFile &) = delete;

  // What Getc returns at the end of the file or on a read error.
  static constexpr int kEof = -1;
  // Reading. Getc returns a byte 0-255 or kEof.
  int Getc() {
    if (record_width_ > 0 && push_ < 0 && pos_ < len_ && buf_[pos_] != '\r' && buf_[pos_] != '\n') {
      last_col_before_ = col_++;
      last_col_after_ = col_;
      last_len_ = 1;
      return buf_[pos_++];
    }
    if (push_ >= 0 || record_width_ > 0) return GetcSlow();
    last_len_ = 1;
    if (pos_ == len_ && !Fill()) return kEof;
    int c = buf_[pos_++];
    if (c == '\r' && mode_ == Mode::kReadDos) {
      if (pos_ == len_ && !Fill()) return c;
      if (buf_[pos_] == '\n') {
        ++pos_;
        last_len_ = 2;
        return '\n';
      }
    }
    return c;
  }
  // Pushes back the character just read (one level).
  void Ungetc(int c);
  // Like fgets: at most size-1 characters, up to and including a '\n'. The
  // result is the number of characters stored (NUL bytes included), 0 at the
  // end of the file, -1 on a read error; buf is always terminated.
  int ReadLine(char *buf, int size);
  // Raw bytes (for binary formats): the number of bytes read.
  size_t ReadBytes(void *out, size_t n);

  bool Eof() const { return eof_; }
  bool Error() const { return error_; }
  // The system error number of the first failure (0 when none).
  int ErrorNumber() const { return errno_; }
  void ClearError() { error_ = false; eof_ = false; }

  int64_t Tell() const;
  bool Seek(int64_t offset);

  // Fixed-width records (SPSS portable files): a line that ends before
  // `width` columns is read as if padded with blanks to that width, carriage
  // returns are ignored and line ends are never returned. 0 turns it off.
  void SetRecordWidth(int width);

  // Writing. A failed write makes every later write fail too.
  bool Write(const char *s, size_t n);
  bool Puts(const char *s);
  bool Puts(const std::string &s) { return Write(s.data(), s.size()); }
  bool Flush();
  // Flushes and closes; false when any write, the flush or the close failed.
  bool Close();

  // Device and inode of the open file (to refuse writing over a source).
  dev_t Device() const { return dev_; }
  ino_t Inode() const { return ino_; }
  // The path the file was opened with (for messages).
  const std::string &Path() const { return path_; }

 private:
  TextFile(int fd, Mode mode);
  bool Fill();
  int GetcSlow();
  int RawGet();
  int RawPeek();
  bool ComputeColumn(int64_t offset);

  int fd_;
  Mode mode_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::string path_;
  static constexpr size_t kBufSize = 1 << 16;
  std::unique_ptr<unsigned char[]> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  int64_t buf_start_ = 0;  // file offset of buf_[0]
  bool eof_ = false;
  bool error_ = false;
  int errno_ = 0;
  // Push-back state.
  int push_ = -1;
  int push_len_ = 0;
  int last_len_ = 0;       // raw bytes taken by the last character returned
  int last_col_before_ = 0;
  int last_col_after_ = 0;
  // Record mode.
  int record_width_ = 0;
  int col_ = 0;
};

}  // namespace vantimex
