// Reading the record stream of the binary worksheet formats (Lotus and
// Excel alike): a 16-bit opcode, a 16-bit data length, then the data, all
// little-endian. The file is read in large pieces into one buffer, so a
// record costs no system call, and a filter that looks at the next record
// can go back to where it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/storage/bfile.h"

class FilterRecordReader {
 public:
  // The buffer (capacity bytes from COREALLOCPTR, at most 65,535) must
  // hold the longest record the filter reads with its header; a failed
  // allocation reports 90 (see ok()).
  explicit FilterRecordReader(BFILE *file, size_t capacity = 32768);
  ~FilterRecordReader();
  FilterRecordReader(const FilterRecordReader &) = delete;
  FilterRecordReader &operator=(const FilterRecordReader &) = delete;

  bool ok() const { return buf_ != nullptr; }
  // A read of the file failed (rather than ending): the stream ends there.
  bool failed() const { return failed_; }

  // The next record's header; false when fewer than 4 bytes are left.
  bool header(uint16_t *opcode, uint16_t *length);
  // The next length bytes (the data of the record whose header was read),
  // valid until the next call; null when the file ends first or length
  // exceeds the capacity. Either way the position
  // is then unspecified: go back with seek().
  const uint8_t *data(size_t length);

  // The file position of the next byte, and a move to a position noted
  // with tell() (false when the file cannot be positioned there).
  int64_t tell() const { return base_ + int64_t(pos_); }
  bool seek(int64_t position);

 private:
  // At least n bytes after pos_ in the buffer; false at the end of the file.
  bool ensure(size_t n);

  BFILE *file_;
  uint8_t *buf_;
  size_t cap_;
  int64_t base_ = 0;  // file position of buf_[0]
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false, failed_ = false;
};
