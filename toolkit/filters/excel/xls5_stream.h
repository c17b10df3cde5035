// The stream layer of the Excel 5.0 filter: the same BIFF5 record stream
// is either the "Book" stream of a compound file (format XLS5, read through
// the compound-file library's calls) or a plain file (format XLS5NonOle,
// a buffered file). Every operation takes the format index first and sends
// the operation to the one or the other; for any other format it does
// nothing and gives 0.
#pragma once

#include <cstdint>

#include "toolkit/filters/records.h"

// A handle of the stream layer: a compound-file stream handle (XLS5) or a
// buffered file (XLS5NonOle); null when nothing is open.
using XLS5HANDLE = void *;

// The container of a format index of the filter.
enum class XLS5Container { kNone, kCompound, kPlain };
XLS5Container XLS5_Container(int16_t format);

// XLS5: when BOLEFILEISVALID accepts the file, BOLEFILEOPEN of its "Book"
// stream and that call's result, which is 1 also when it stored a null
// handle (the file is no compound file or has no "Book"); otherwise 0.
// XLS5NonOle: BFILECREATE with the mode. *out is null unless opened.
int16_t XLS5_StreamOpen(int16_t format, XLS5HANDLE *out, const char *name, uint32_t mode);
// Up to length bytes into buffer, *count of them delivered: 1, or 0 when
// the stream cannot be read (a null handle included).
int16_t XLS5_StreamRead(int16_t format, XLS5HANDLE h, void *buffer, int32_t length, int32_t *count);
// XLS5NonOle only: a compound file is never written (0, *count = 0).
int16_t XLS5_StreamWrite(int16_t format, XLS5HANDLE h, const void *buffer, int32_t length, int32_t *count);
int16_t XLS5_StreamTell(int16_t format, XLS5HANDLE h, uint32_t *position);
// Origin 0 from the start, 1 from the current position, 2 from the end.
int16_t XLS5_StreamSeek(int16_t format, XLS5HANDLE h, uint32_t position, uint16_t origin, uint32_t *final_position);
int16_t XLS5_StreamClose(int16_t format, XLS5HANDLE h);

// A stream of the layer opened for one import (or detection), closed on
// every way out. With the FILECTX given, its handle slot is cleared and,
// for a plain file, holds the buffered file while it is open.
class XLS5Stream {
 public:
  XLS5Stream(int16_t format, const char *name, uint32_t mode, FILECTX *ctx = nullptr);
  ~XLS5Stream();
  XLS5Stream(const XLS5Stream &) = delete;
  XLS5Stream &operator=(const XLS5Stream &) = delete;

  // XLS5_StreamOpen's result: 0 when the open was refused.
  int16_t opened() const { return opened_; }
  // The handle; null for a compound file without a "Book" stream even
  // when opened() is 1.
  XLS5HANDLE handle() const { return handle_; }
  // Exactly n bytes from the current position: false on a short read.
  bool read(void *buffer, int32_t n);
  // The stream as a record reader's source.
  FilterRecordSource source();

 private:
  int16_t format_;
  XLS5HANDLE handle_ = nullptr;
  int16_t opened_ = 0;
  FILECTX *ctx_;
};
