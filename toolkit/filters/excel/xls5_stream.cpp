/*
 * Sends each stream operation to the compound-file library or to the buffered file layer, choosing
 * by the format index on every call. The handle is an untyped pointer, so each call on it needs
 * the format it was opened with; XLS5Stream keeps the two together for that reason. Detection
 * opens an XLS5Stream and reads exact byte counts from it, while the import hands its source() to
 * the record reader, whose reads, tells and seeks come back through the same functions.
 */
#include "toolkit/filters/excel/xls5_stream.h"

#include <climits>

#include "toolkit/storage/bfile.h"
#include "txole.h"

namespace {

// Both casts are unchecked: a format that does not match the handle's origin would pass one
// library's object to the other.
HOLEFILE Ole(XLS5HANDLE h) { return static_cast<HOLEFILE>(h); }
BFILE *Plain(XLS5HANDLE h) { return static_cast<BFILE *>(h); }

}  // namespace

int16_t XLS5_StreamOpen(int16_t format, XLS5HANDLE *out, const char *name, uint32_t mode) {
  if (!out) return 0;
  *out = nullptr;
  switch (XLS5_Container(format)) {
    case XLS5Container::kCompound: {
      if (BOLEFILEISVALID(name) != 1) return 0;
      HOLEFILE h = nullptr;
      const int16_t r = BOLEFILEOPEN(&h, name, mode, "Book");
      *out = h;
      return r;
    }
    case XLS5Container::kPlain: {
      BFILE *f = nullptr;
      // A refused create leaves *out null whatever the call stored in f.
      const int16_t r = BFILECREATE(&f, name, mode);
      *out = r ? f : nullptr;
      return r;
    }
    case XLS5Container::kNone:
      break;
  }
  return 0;
}

int16_t XLS5_StreamRead(int16_t format, XLS5HANDLE h, void *buffer, int32_t length, int32_t *count) {
  // The count is cleared before any check, so a refused read still reports 0 bytes.
  if (count) *count = 0;
  if (!count || length < 0) return 0;
  switch (XLS5_Container(format)) {
    case XLS5Container::kCompound: {
      uint32_t got = 0;
      // The length is known not to be negative here, so the unsigned cast keeps its value.
      const int16_t r = BOLEFILEREAD(Ole(h), buffer, uint32_t(length), &got);
      *count = int32_t(got);
      return r;
    }
    case XLS5Container::kPlain:
      return h ? BFILEREAD(Plain(h), buffer, length, count) : 0;
    case XLS5Container::kNone:
      break;
  }
  return 0;
}

int16_t XLS5_StreamWrite(int16_t format, XLS5HANDLE h, const void *buffer, int32_t length, int32_t *count) {
  if (count) *count = 0;
  if (XLS5_Container(format) != XLS5Container::kPlain || !h || !count) return 0;
  return BFILEWRITE(Plain(h), buffer, length, count);
}

int16_t XLS5_StreamTell(int16_t format, XLS5HANDLE h, uint32_t *position) {
  if (!position) return 0;
  switch (XLS5_Container(format)) {
    case XLS5Container::kCompound:
      return BOLEFILEGETPOINTER(Ole(h), position);
    case XLS5Container::kPlain: {
      int32_t at = 0;
      // The buffered file counts in signed 32 bits; a negative position is refused before it could
      // turn into a huge unsigned one.
      if (!h || !BFileTell(Plain(h), &at) || at < 0) return 0;
      *position = uint32_t(at);
      return 1;
    }
    case XLS5Container::kNone:
      break;
  }
  return 0;
}

int16_t XLS5_StreamSeek(int16_t format, XLS5HANDLE h, uint32_t position, uint16_t origin, uint32_t *final_position) {
  switch (XLS5_Container(format)) {
    case XLS5Container::kCompound:
      return BOLEFILESETPOINTER(Ole(h), position, origin, final_position);
    case XLS5Container::kPlain: {
      // The buffered file takes a signed offset, so anything above 2147483647 is refused. That
      // includes a negative offset passed as unsigned: -4 arrives as 4294967292.
      if (!h || !final_position || position > uint32_t(INT32_MAX)) return 0;
      int32_t at = 0;
      if (!BFileSeek(Plain(h), int32_t(position), int16_t(origin), &at) || at < 0) return 0;
      *final_position = uint32_t(at);
      return 1;
    }
    case XLS5Container::kNone:
      break;
  }
  return 0;
}

int16_t XLS5_StreamClose(int16_t format, XLS5HANDLE h) {
  switch (XLS5_Container(format)) {
    case XLS5Container::kCompound:
      return BOLEFILECLOSE(Ole(h));
    case XLS5Container::kPlain:
      return h ? BFILECLOSE(Plain(h)) : 0;
    case XLS5Container::kNone:
      break;
  }
  return 0;
}

XLS5Stream::XLS5Stream(int16_t format, const char *name, uint32_t mode, FILECTX *ctx) : format_(format), ctx_(ctx) {
  if (ctx_) ctx_->hFile = nullptr;
  opened_ = name ? XLS5_StreamOpen(format_, &handle_, name, mode) : 0;
  // The destructor decides by handle_ alone whether to close, so a refused open must leave it
  // null.
  if (!opened_) handle_ = nullptr;
  // Only a buffered file goes into the context's slot; a compound-file handle is of another type
  // and stays out.
  if (ctx_ && handle_ && XLS5_Container(format_) == XLS5Container::kPlain) ctx_->hFile = Plain(handle_);
}

XLS5Stream::~XLS5Stream() {
  if (handle_) XLS5_StreamClose(format_, handle_);
  if (ctx_) ctx_->hFile = nullptr;
}

bool XLS5Stream::read(void *buffer, int32_t n) {
  int32_t got = 0;
  return XLS5_StreamRead(format_, handle_, buffer, n, &got) && got == n;
}

// The source carries a pointer to this object, so the stream must outlive every reader built on
// it.
FilterRecordSource XLS5Stream::source() {
  struct Calls {
    // True means that the call worked, not that size bytes came; a short read shows only in *done.
    static bool Read(void *self, void *buffer, int32_t size, int32_t *done) {
      const auto *s = static_cast<XLS5Stream *>(self);
      return XLS5_StreamRead(s->format_, s->handle_, buffer, size, done) != 0;
    }
    static bool Tell(void *self, int64_t *position) {
      const auto *s = static_cast<XLS5Stream *>(self);
      uint32_t at = 0;
      if (!XLS5_StreamTell(s->format_, s->handle_, &at)) return false;
      *position = at;
      return true;
    }
    static bool Seek(void *self, int64_t position) {
      const auto *s = static_cast<XLS5Stream *>(self);
      uint32_t at = 0;
      // The range is checked before the cast, which would otherwise wrap a large position to a
      // small one.
      return position >= 0 && position <= int64_t(UINT32_MAX) &&
             XLS5_StreamSeek(s->format_, s->handle_, uint32_t(position), 0, &at) != 0;
    }
  };
  return FilterRecordSource{this, Calls::Read, Calls::Tell, Calls::Seek};
}
