/*
 * Carries a format filter's bytes to and from its data file and ties buffers and open files to
 * object lifetimes. FilterJob allocates its cell record first and opens the file only on request,
 * so early refusals leave the target untouched. FilterOutput collects bytes in a buffer and hands
 * them to the file in order; written_ plus fill_ is the logical end of the output. Its first
 * failed write sets failed_, which turns later output calls into no-ops until flush returns false.
 */
#include "toolkit/filters/conventions.h"

#include <climits>

#include "toolkit/system/system.h"
#include "tx26/core.h"

FilterDataFile::FilterDataFile(FILECTX *ctx, uint32_t mode) : ctx_(ctx) {
  ctx_->hFile = nullptr;
  // The slot must be null again after a refused open, because ok() and the destructor judge by it
  // alone.
  if (!BFILECREATE(&ctx_->hFile, ctx_->szFileName, mode)) {
    ctx_->hFile = nullptr;
    SysReportError(TX26_ERR_FILE_OPEN);
  }
}

FilterDataFile::~FilterDataFile() {
  if (ctx_->hFile) BFILECLOSE(ctx_->hFile);
  ctx_->hFile = nullptr;
}

FilterProbe::FilterProbe(const char *name) {
  if (!name || !BFILECREATE(&file_, name, BFILE_READ)) {
    file_ = nullptr;
    SysReportError(TX26_ERR_FILE_OPEN);
  }
}

FilterProbe::~FilterProbe() {
  if (file_) BFILECLOSE(file_);
}

bool FilterProbe::read(void *buf, size_t n) { return file_ && FilterReadExact(file_, buf, n); }

// A null context asks for a block of size 0, which reports nothing, so only the argument error is
// raised.
FilterJob::FilterJob(FILECTX *ctx) : ctx_(ctx), cell_(ctx ? sizeof(CELLREC) : 0) {
  if (!ctx_) SysReportError(TX26_ERR_ARGUMENT);
}

bool FilterJob::open(uint32_t mode) {
  if (!ok()) return false;
  data_.emplace(ctx_, mode);
  return data_->ok();
}

bool FilterJob::open_export(bool format_ok, uint32_t mode) {
  if (!ok()) return false;
  if (!format_ok) return SysReportError(TX26_ERR_FORMAT_INDEX) != 0;
  return open(mode);
}

FilterBlock::FilterBlock(size_t size) : p_(nullptr) {
  if (size == 0) return;  // nothing asked for (a job without a context)
  // The allocator takes a 16-bit size; without this check 0x10000 would be cast to 0.
  if (size <= 0xFFFF) p_ = COREALLOCPTR(uint16_t(size), 0, nullptr, 0);
  if (!p_) SysReportError(TX26_ERR_MEMORY);
}

FilterBlock::~FilterBlock() { COREFREEPTR(p_); }

FilterOutput::FilterOutput(BFILE *file, size_t capacity) : file_(file), buf_(nullptr), cap_(capacity) {
  buf_ = capacity <= 0xFFFF ? static_cast<char *>(COREALLOCPTR(uint16_t(capacity), 0, nullptr, 0)) : nullptr;
  if (!buf_) {
    cap_ = 0;
    SysReportError(TX26_ERR_MEMORY);
  }
}

FilterOutput::~FilterOutput() { COREFREEPTR(buf_); }

void FilterOutput::write_out(const void *data, size_t n) {
  if (failed_ || n == 0) return;
  int32_t done = 0;
  // A short write counts as a failure, and written_ then stays at the last complete piece.
  if (!BFILEWRITE(file_, data, int32_t(n), &done) || size_t(done) != n) {
    failed_ = true;
    SysReportError(TX26_ERR_DISK_SPACE);
    return;
  }
  written_ += int64_t(n);
}

void FilterOutput::put(const void *data, size_t n) {
  if (failed_) return;
  if (!buf_) {  // no buffer: write through
    write_out(data, n);
    return;
  }
  // With capacity 8192 and 8190 bytes held, putting 4 writes out the 8190 and buffers the 4.
  // Larger data goes straight to the file, after the held bytes to keep the order.
  if (fill_ + n > cap_) {
    write_out(buf_, fill_);
    fill_ = 0;
    if (n > cap_) {
      write_out(data, n);
      return;
    }
  }
  std::memcpy(buf_ + fill_, data, n);
  fill_ += n;
}

char *FilterOutput::reserve_more(size_t n) {
  if (failed_ || !buf_ || n > cap_) return nullptr;
  if (fill_ + n > cap_) {
    write_out(buf_, fill_);
    fill_ = 0;
    if (failed_) return nullptr;
  }
  return buf_ + fill_;
}

void FilterOutput::put_double(double v) {
  uint8_t b[8];
  PutDouble(b, v);
  put(b, 8);
}

void FilterOutput::put_zeros(size_t n) {
  static const uint8_t zeros[64] = {};
  while (n > 0) {
    size_t k = n < sizeof zeros ? n : sizeof zeros;
    put(zeros, k);
    n -= k;
  }
}

bool FilterOutput::patch(int64_t at, const void *data, size_t n) {
  if (failed_) return false;
  if (at < 0 || at + int64_t(n) > position()) return false;
  const auto *bytes = static_cast<const uint8_t *>(data);
  // The part still in the buffer is changed there; the part already
  // written is rewritten in place, and the file goes back to its end.
  if (at + int64_t(n) > written_) {
    // With written_ 8192, patching 4 bytes at 8190 copies the last two to the buffer's start and
    // leaves n = 2 for the file. Without a buffer, position() equals written_, so this branch is
    // not reached.
    const int64_t from = at > written_ ? at : written_;
    std::memcpy(buf_ + (from - written_), bytes + (from - at), size_t(at + int64_t(n) - from));
    if (from == at) return true;
    n = size_t(from - at);
  }
  int32_t pos = 0;
  int32_t done = 0;
  // Seek offsets are 32-bit, so larger positions fail here. The final seek restores the end for
  // the next write_out.
  const bool ok = at <= INT32_MAX && written_ <= INT32_MAX && BFileSeek(file_, int32_t(at), 0, &pos) &&
                  BFILEWRITE(file_, bytes, int32_t(n), &done) && size_t(done) == n &&
                  BFileSeek(file_, int32_t(written_), 0, &pos);
  if (!ok) {
    failed_ = true;
    SysReportError(TX26_ERR_DISK_SPACE);
  }
  return ok;
}

bool FilterOutput::flush() {
  if (buf_ && fill_) write_out(buf_, fill_);
  fill_ = 0;
  return !failed_;
}

bool FilterReadExact(BFILE *file, void *buf, size_t n) {
  if (n == 0) return true;
  int32_t done = 0;
  return BFILEREAD(file, buf, int32_t(n), &done) && size_t(done) == n;
}
