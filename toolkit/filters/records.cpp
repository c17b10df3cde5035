/*
 * Cuts a byte source into records through one sliding buffer. Header and data requests both go
 * through the same refill step, which may shift the buffered bytes, so a returned pointer lasts
 * only until the next call. The look-ahead notes its position, reads through those same calls and
 * seeks back when the record does not match.
 */
#include "toolkit/filters/records.h"

#include <climits>
#include <cstring>

#include "toolkit/filters/conventions.h"
#include "toolkit/system/system.h"
#include "tx26/core.h"

namespace {

// A buffered file as a source.
bool FileRead(void *file, void *buffer, int32_t size, int32_t *done) {
  return BFILEREAD(static_cast<BFILE *>(file), buffer, size, done) != 0;
}
bool FileTell(void *file, int64_t *position) {
  int32_t at = 0;
  if (!BFileTell(static_cast<BFILE *>(file), &at)) return false;
  *position = at;
  return true;
}
bool FileSeek(void *file, int64_t position) {
  int32_t now = 0;
  // Refuses a position that the 32-bit file call could not hold, before the cast narrows it.
  return position >= 0 && position <= INT32_MAX &&
         BFileSeek(static_cast<BFILE *>(file), int32_t(position), 0, &now) != 0;
}

FilterRecordSource FileSource(BFILE *file) {
  if (!file) return FilterRecordSource{nullptr, nullptr, nullptr, nullptr};
  return FilterRecordSource{file, FileRead, FileTell, FileSeek};
}

}  // namespace

FilterRecordReader::FilterRecordReader(BFILE *file, size_t capacity) : FilterRecordReader(FileSource(file), capacity) {}

FilterRecordReader::FilterRecordReader(const FilterRecordSource &source, size_t capacity)
    : src_(source), buf_(nullptr), cap_(0) {
  // The upper bound keeps the cast to 16 bits exact; a capacity out of range ends in the same
  // memory error as a failed allocation.
  if (capacity >= 8 && capacity <= 0xFFFF)
    buf_ = static_cast<uint8_t *>(COREALLOCPTR(uint16_t(capacity), 0, nullptr, 0));
  if (!buf_) {
    SysReportError(TX26_ERR_MEMORY);
    return;
  }
  cap_ = capacity;
  int64_t start = 0;
  if (src_.read && src_.tell && src_.tell(src_.handle, &start)) base_ = start;
}

FilterRecordReader::~FilterRecordReader() { COREFREEPTR(buf_); }

bool FilterRecordReader::ensure(size_t n) {
  if (len_ - pos_ >= n) return true;
  if (!buf_ || !src_.read || n > cap_) return false;
  if (pos_ > 0) {  // the bytes not used yet go to the front
    std::memmove(buf_, buf_ + pos_, len_ - pos_);
    // Keeps tell() unchanged: with pos_ 32760 and len_ 32768, 8 bytes move down, base_ grows by
    // 32760 and pos_ becomes 0.
    base_ += int64_t(pos_);
    len_ -= pos_;
    pos_ = 0;
  }
  while (len_ < n && !eof_) {
    int32_t done = 0;
    const bool read = src_.read(src_.handle, buf_ + len_, int32_t(cap_ - len_), &done);
    // Bytes delivered by a failing read still count, so records already complete in the buffer are
    // served before the stream ends.
    if (done > 0) len_ += size_t(done);
    if (!read) failed_ = true;
    if (!read || done <= 0) eof_ = true;
  }
  return len_ - pos_ >= n;
}

bool FilterRecordReader::header(uint16_t *opcode, uint16_t *length) {
  if (!ensure(4)) return false;
  *opcode = GetU16(buf_ + pos_);
  *length = GetU16(buf_ + pos_ + 2);
  pos_ += 4;
  return true;
}

const uint8_t *FilterRecordReader::data(size_t length) {
  if (!ensure(length)) return nullptr;
  const uint8_t *p = buf_ + pos_;
  pos_ += length;
  return p;
}

bool FilterRecordReader::seek(int64_t position) {
  // The end of the buffer counts as inside; no source call is needed here, and eof_ stays valid.
  if (position >= base_ && position <= base_ + int64_t(len_)) {
    pos_ = size_t(position - base_);
    return true;
  }
  if (!src_.seek || position < 0 || !src_.seek(src_.handle, position)) return false;
  base_ = position;
  pos_ = len_ = 0;
  // Only the end mark is cleared; failed_ stays set for RecordStreamEnd().
  eof_ = false;
  return true;
}

FilterRecordReader::Peek FilterRecordReader::next_if(uint16_t opcode, uint16_t max_length, const uint8_t **data,
                                                     uint16_t *length) {
  const int64_t mark = tell();
  uint16_t op = 0, len = 0;
  if (header(&op, &len) && op == opcode && len < max_length) {
    if (const uint8_t *p = this->data(len)) {
      *data = p;
      *length = len;
      return Peek::Found;
    }
  }
  // If data() shifted the buffer, the mark lies before base_ and going back needs the source's
  // seek.
  return seek(mark) ? Peek::Absent : Peek::Failed;
}
