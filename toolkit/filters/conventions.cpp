#include "toolkit/filters/conventions.h"

#include <bit>

#include "toolkit/system/system.h"
#include "tx26/core.h"

FilterDataFile::FilterDataFile(FILECTX *ctx, uint32_t mode) : ctx_(ctx) {
  ctx_->hFile = nullptr;
  if (!BFILECREATE(&ctx_->hFile, ctx_->szFileName, mode)) {
    ctx_->hFile = nullptr;
    SysReportError(10);
  }
}

FilterDataFile::~FilterDataFile() {
  if (ctx_->hFile) BFILECLOSE(ctx_->hFile);
  ctx_->hFile = nullptr;
}

FilterBlock::FilterBlock(size_t size) : p_(nullptr) {
  if (size <= 0xFFFF) p_ = COREALLOCPTR(uint16_t(size), 0, nullptr, 0);
  if (!p_) SysReportError(90);
}

FilterBlock::~FilterBlock() { COREFREEPTR(p_); }

FilterOutput::FilterOutput(BFILE *file, size_t capacity) : file_(file), buf_(nullptr), cap_(capacity) {
  buf_ = capacity <= 0xFFFF ? static_cast<char *>(COREALLOCPTR(uint16_t(capacity), 0, nullptr, 0)) : nullptr;
  if (!buf_) {
    cap_ = 0;
    SysReportError(90);
  }
}

FilterOutput::~FilterOutput() { COREFREEPTR(buf_); }

void FilterOutput::write_out(const void *data, size_t n) {
  if (failed_ || n == 0) return;
  int32_t done = 0;
  if (!BFILEWRITE(file_, data, int32_t(n), &done) || size_t(done) != n) {
    failed_ = true;
    SysReportError(125);
  }
}

void FilterOutput::put(const void *data, size_t n) {
  if (failed_) return;
  if (!buf_) {  // no buffer: write through
    write_out(data, n);
    return;
  }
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

bool FilterOutput::flush() {
  if (buf_ && fill_) write_out(buf_, fill_);
  fill_ = 0;
  return !failed_;
}

double GetDouble(const uint8_t *p) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
  return std::bit_cast<double>(u);
}

void PutDouble(uint8_t *p, double v) {
  uint64_t u = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(u >> (8 * i));
}

bool FilterReadExact(BFILE *file, void *buf, size_t n) {
  if (n == 0) return true;
  int32_t done = 0;
  return BFILEREAD(file, buf, int32_t(n), &done) && size_t(done) == n;
}
