// Reading the record stream of the binary worksheet formats (Lotus and
// Excel alike): a 16-bit opcode, a 16-bit data length, then the data, all
// little-endian. The file is read in large pieces into one buffer, so a
// record costs no system call, and a filter that looks at the next record
// can go back to where it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/filters/conventions.h"
#include "toolkit/storage/bfile.h"
#include "toolkit/system/system.h"

// Where a reader's bytes come from when they are not a buffered file (a
// stream inside a compound file, say): the handle and three calls on it.
// read delivers up to size bytes (*done of them) and answers false when
// the source can no longer be read; a short count with true is its end.
// tell and seek report and set the position (from the start).
struct FilterRecordSource {
  void *handle;
  bool (*read)(void *handle, void *buffer, int32_t size, int32_t *done);
  bool (*tell)(void *handle, int64_t *position);
  bool (*seek)(void *handle, int64_t position);
};

class FilterRecordReader {
 public:
  // The buffer (capacity bytes from COREALLOCPTR, at most 65,535) must
  // hold the longest record the filter reads with its header; a failed
  // allocation reports TX26_ERR_MEMORY (see ok()).
  explicit FilterRecordReader(BFILE *file, size_t capacity = 32768);
  // The same over another source; it starts at its current position.
  explicit FilterRecordReader(const FilterRecordSource &source, size_t capacity = 32768);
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

  // The record after the current one, taken only when it has the opcode,
  // a length below max_length and all its data (the look-ahead of a
  // formula for its string value): Found with *data and *length set.
  // Otherwise the reader goes back to where it was: Absent, or Failed when
  // it cannot.
  enum class Peek { Found, Absent, Failed };
  Peek next_if(uint16_t opcode, uint16_t max_length, const uint8_t **data, uint16_t *length);

  // The file position of the next byte, and a move to a position noted
  // with tell() (false when the file cannot be positioned there).
  int64_t tell() const { return base_ + int64_t(pos_); }
  bool seek(int64_t position);

 private:
  // At least n bytes after pos_ in the buffer; false at the end of the file.
  bool ensure(size_t n);

  FilterRecordSource src_;  // read null: no source
  uint8_t *buf_;
  size_t cap_;
  int64_t base_ = 0;  // file position of buf_[0]
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false, failed_ = false;
};

// What a filter's record handler answers: go on, the sheet is complete
// (result 1), or the import failed (result 0, the reason reported).
enum class RecordStep { Next, Done, Failed };

// Reports TX26_ERR_DATA_CORRUPT: a record that does not hold what it must.
inline RecordStep RecordCorrupt() {
  SysReportError(TX26_ERR_DATA_CORRUPT);
  return RecordStep::Failed;
}

// How a filter's record stream is judged.
struct RecordRules {
  // A record of this length or more is refused (TX26_ERR_RECORD_LENGTH);
  // the import then ends with too_long_result.
  uint16_t max_length;
  int16_t too_long_result;
  // The bytes a record with this opcode must hold to be read (0: any);
  // a shorter one is corrupt. Null: no check.
  uint16_t (*min_length)(uint16_t opcode);
};

// The end of a record stream: 1 at the end of the file (a sheet without an
// end record is accepted, as is a last record cut short), 0 after
// reporting TX26_ERR_DATA_CORRUPT when the file could not be read.
inline int16_t RecordStreamEnd(const FilterRecordReader &in) {
  return in.failed() ? SysReportError(TX26_ERR_DATA_CORRUPT) : 1;
}

// The import loop of the binary worksheet filters: before each record the
// abort rule and a cleared cell record; then the header and the data,
// judged by the rules, and on_record(opcode, data, length) with the whole
// record. Returns the import's result.
template <class OnRecord>
int16_t FilterRecordLoop(FILECTX *ctx, FilterRecordReader &in, CELLREC *cell, const RecordRules &rules,
                         OnRecord &&on_record) {
  for (;;) {
    if (FilterAborted(ctx)) return FilterAbortResult(ctx);
    FilterClearCell(cell);
    uint16_t opcode, length;
    if (!in.header(&opcode, &length)) return RecordStreamEnd(in);
    if (length >= rules.max_length) {
      SysReportError(TX26_ERR_RECORD_LENGTH);
      return rules.too_long_result;
    }
    const uint8_t *data = in.data(length);
    if (!data) return RecordStreamEnd(in);
    if (rules.min_length && length < rules.min_length(opcode)) return SysReportError(TX26_ERR_DATA_CORRUPT);
    switch (on_record(opcode, data, length)) {
      case RecordStep::Next:
        break;
      case RecordStep::Done:
        return 1;
      case RecordStep::Failed:
        return 0;
    }
  }
}
