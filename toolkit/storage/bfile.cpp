// Buffered files over descriptors (or, on request, stdio streams), and the
// line reader with its read-ahead.
#include "toolkit/storage/bfile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "toolkit/storage/platform.h"
#include "tx26/core.h"

namespace {
constexpr int32_t kPiece = 32768;
// A line comes back as a short, so no piece of a line is longer.
constexpr uint32_t kMaxLinePiece = 32767;
std::atomic<int16_t> g_open_files{0};

bool is_open(const BFILE *f) { return f->fd >= 0 || f->stream != nullptr; }

// The platform side: one move, read or write, without the read-ahead.
int64_t raw_seek(BFILE *f, int64_t offset, int whence) {
  if (f->stream) return std::fseek(f->stream, long(offset), whence) == 0 ? std::ftell(f->stream) : -1;
  return plat::seek_file(f->fd, offset, whence);
}

// The count read (0 at the end of the file), or -1 on failure. A stream
// that stops short at its end delivers what it read, as a descriptor does.
int32_t raw_read(BFILE *f, char *buf, uint32_t n) {
  if (f->stream) {
    std::clearerr(f->stream);
    size_t got = std::fread(buf, 1, n, f->stream);
    return (got == 0 && std::ferror(f->stream)) ? -1 : int32_t(got);
  }
  ssize_t got = plat::read_file(f->fd, buf, n);
  return got < 0 ? -1 : int32_t(got);
}

int32_t raw_write(BFILE *f, const char *buf, uint32_t n) {
  if (f->stream) {
    size_t put = std::fwrite(buf, 1, n, f->stream);
    return put == 0 && n > 0 ? -1 : int32_t(put);
  }
  ssize_t put = plat::write_file(f->fd, buf, n);
  return put < 0 ? -1 : int32_t(put);
}

int64_t logical_pos(const BFILE *f) { return f->lBufStart + f->dwBufPos; }

// Leaves the read-ahead: the descriptor goes back to the logical position.
void drop_read_ahead(BFILE *f) {
  if (!f->bActive) return;
  f->bActive = false;
  if (f->dwBufPos != f->dwBufLen && f->bSeekable) raw_seek(f, logical_pos(f), SEEK_SET);
  f->dwBufLen = f->dwBufPos = 0;
}

BFILE *new_bfile(const char *name, uint32_t flags) {
  if (std::strlen(name) >= kBFileNameSize) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  auto *f = static_cast<BFILE *>(COREALLOCPTR(sizeof(BFILE), 0, nullptr, 0));
  if (!f) {
    errno = ENOMEM;
    return nullptr;
  }
  f->fd = -1;
  f->stream = nullptr;
  f->dwFlags = flags;
  W_STRMEMCPY(f->szFileName, name, sizeof f->szFileName);
  return f;
}

// Fills the read-ahead after the bytes not yet delivered; false when
// nothing more came (end of the file, or a failed read).
bool fill_read_ahead(BFILE *f) {
  if (f->dwBufPos > 0) {
    std::memmove(f->lpBuf, f->lpBuf + f->dwBufPos, f->dwBufLen - f->dwBufPos);
    f->lBufStart += f->dwBufPos;
    f->dwBufLen -= f->dwBufPos;
    f->dwBufPos = 0;
  }
  int32_t got = raw_read(f, f->lpBuf + f->dwBufLen, kBFileReadAhead - f->dwBufLen);
  if (got <= 0) return false;
  f->dwBufLen += uint32_t(got);
  return true;
}
}  // namespace

int16_t BFileSeek(BFILE *file, int32_t offset, int16_t origin, int32_t *newpos) {
  if (!file) return 0;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) {
    if (newpos) *newpos = 0;
    return 0;
  }
  if (file->bActive && file->bSeekable && origin != 2) {
    // A move inside the read-ahead keeps it.
    int64_t target = (origin == 1 ? logical_pos(file) : 0) + int64_t(offset);
    if (target >= file->lBufStart && target <= file->lBufStart + file->dwBufLen && target <= INT32_MAX) {
      file->dwBufPos = uint32_t(target - file->lBufStart);
      if (newpos) *newpos = int32_t(target);
      return 1;
    }
  }
  drop_read_ahead(file);
  // Positions are 32-bit: a move past 2 GiB fails and leaves the file where it was.
  bool may_pass_limit = origin == 2 || (origin == 1 && offset > 0);
  int64_t old = may_pass_limit ? raw_seek(file, 0, SEEK_CUR) : -1;
  int64_t pos = raw_seek(file, offset, whence);
  if (pos > INT32_MAX && old >= 0) raw_seek(file, old, SEEK_SET);
  if (pos < 0 || pos > INT32_MAX) {
    if (newpos) *newpos = 0;
    return 0;
  }
  if (newpos) *newpos = int32_t(pos);
  return 1;
}

int16_t BFileTell(BFILE *file, int32_t *pos) {
  if (!file) return 0;
  int32_t p = 0;
  if (file->bActive && file->bSeekable) {
    int64_t l = logical_pos(file);
    p = l > INT32_MAX ? 0 : int32_t(l);
  } else {
    BFileSeek(file, 0, 1, &p);
  }
  if (pos) *pos = p;
  return 1;
}

int16_t BFileCreateNew(BFILE **out, const char *name) {
  if (!out) return 0;
  *out = nullptr;
  if (!name) {
    errno = EINVAL;
    return 0;
  }
  BFILE *f = new_bfile(name, BFILE_READ | BFILE_WRITE);
  if (!f) return 0;
  f->fd = plat::create_exclusive(name);
  if (f->fd < 0) {
    int saved = errno;
    COREFREEPTR(f);
    errno = saved;
    return 0;
  }
  g_open_files.fetch_add(1);
  *out = f;
  return 1;
}

extern "C" {

TX26_API int16_t BFILECREATE(BFILE **out, const char *name, uint32_t flags) {
  if (!out) return 0;
  *out = nullptr;
  if (!name) return 0;
  BFILE *f = new_bfile(name, flags);
  if (!f) return 0;
  // The file opened is always the one named (never a cut name). Text mode
  // changes nothing on this platform.
  if (flags & BFILE_STREAM) {
    if (flags & BFILE_WRITE)
      f->stream = std::fopen(name, "wbe");
    else if (flags & BFILE_READ)
      f->stream = std::fopen(name, "rbe");
  } else if (flags & BFILE_WRITE) {
    f->fd = plat::open_file(name, O_RDWR | O_CREAT | O_TRUNC, 0666);
  } else if (flags & BFILE_READ) {
    f->fd = plat::open_file(name, O_RDONLY);
  }
  if (!is_open(f)) {
    COREFREEPTR(f);
    return 0;
  }
  g_open_files.fetch_add(1);
  *out = f;
  return 1;
}

TX26_API int16_t BFILECLOSE(BFILE *file) {
  if (!file) return 0;
  // A close that fails (buffered data that could not be written) is a failure.
  int rc = 0;
  if (file->stream) rc = std::fclose(file->stream);
  if (file->fd >= 0) rc = plat::close_file(file->fd);
  g_open_files.fetch_sub(1);
  if (file->lpBuf) COREFREEPTR(file->lpBuf);
  COREFREEPTR(file);
  return rc == 0 ? 1 : 0;
}

TX26_API int16_t BFILEREAD(BFILE *file, void *buffer, int32_t count, int32_t *done) {
  int32_t dummy;
  if (!done) done = &dummy;
  *done = 0;
  if (!file) return 0;
  if (!buffer) {
    BFileSeek(file, count, 1, nullptr);
    *done = count;
    return 0;
  }
  char *p = static_cast<char *>(buffer);
  int32_t left = count;
  if (file->bActive && left > 0) {
    // What the line reader already holds comes first.
    uint32_t take = file->dwBufLen - file->dwBufPos;
    if (take > uint32_t(left)) take = uint32_t(left);
    std::memcpy(p, file->lpBuf + file->dwBufPos, take);
    file->dwBufPos += take;
    *done += int32_t(take);
    p += take;
    left -= int32_t(take);
    if (left == 0) return 1;
    // All of it is used: the descriptor stands at the logical position.
    file->bActive = false;
    file->dwBufLen = file->dwBufPos = 0;
  }
  while (left > 0) {
    int32_t want = left > kPiece ? kPiece : left;
    int32_t got = raw_read(file, p, uint32_t(want));
    if (got < 0) return 0;
    *done += got;
    left -= got;
    p += got;
    if (got < want) break;
  }
  return 1;
}

TX26_API int16_t BFILEWRITE(BFILE *file, const void *buffer, int32_t count, int32_t *done) {
  if (!file || !buffer) return 0;
  int32_t dummy;
  if (!done) done = &dummy;
  *done = 0;
  drop_read_ahead(file);
  const char *p = static_cast<const char *>(buffer);
  int32_t left = count;
  while (left > 0) {
    int32_t want = left > kPiece ? kPiece : left;
    int32_t put = raw_write(file, p, uint32_t(want));
    if (put < 0) return 0;
    *done += put;
    left -= put;
    p += put;
    if (put < want) break;
  }
  return 1;
}

TX26_API int16_t BFILEREWIND(BFILE *file) {
  if (!file) return 0;
  return BFileSeek(file, 0, 0, nullptr);
}

TX26_API int16_t BFILEEXISTS(const char *name, uint32_t flags) {
  if (!name) return 0;
  // Non-blocking, so that a FIFO of that name cannot hold the probe.
  int fd = plat::open_file(name, ((flags & BFILE_WRITE) ? O_RDWR : O_RDONLY) | O_NONBLOCK);
  if (fd < 0) return 0;
  plat::close_file(fd);
  return 1;
}

TX26_API int16_t BFILEERASE(const char *name) { return name && plat::erase_file(name) == 0; }

TX26_API int16_t FILEINFOGET(int16_t *open_files) {
  if (open_files) *open_files = g_open_files.load();
  return 1;
}

// One line from the logical position: the bytes up to the first NUL, LF or
// CR LF within the next size - 1 bytes (the end is consumed, not kept), or
// all of those bytes when none ends the line there. The lines come from
// the read-ahead, so the file is read once however short the lines are.
TX26_API int16_t W_FILEREADLINE(BFILE *file, char *buffer, uint16_t size) {
  if (!buffer || size == 0) return -1;
  buffer[0] = '\0';
  // Below size 2 there is no room for a byte: nothing is read.
  if (!file || size < 2) return -1;
  if (!file->lpBuf) {
    file->lpBuf = static_cast<char *>(COREALLOCPTR(uint16_t(kBFileReadAhead), 0, nullptr, 0));
    if (!file->lpBuf) return -1;
  }
  if (!file->bActive) {
    int64_t pos = raw_seek(file, 0, SEEK_CUR);
    file->bSeekable = pos >= 0;
    file->lBufStart = pos >= 0 ? pos : 0;
    file->dwBufLen = file->dwBufPos = 0;
    file->bActive = true;
  }
  uint32_t window = uint32_t(size) - 1u;
  if (window > kMaxLinePiece) window = kMaxLinePiece;
  bool at_end = false;
  for (;;) {
    const char *p = file->lpBuf + file->dwBufPos;
    uint32_t avail = file->dwBufLen - file->dwBufPos;
    uint32_t lim = avail < window ? avail : window;
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', lim));
    uint32_t scan = lf ? uint32_t(lf - p) : lim;
    const char *nul = static_cast<const char *>(std::memchr(p, '\0', scan));
    uint32_t len, end;
    if (nul) {
      len = uint32_t(nul - p);
      end = 1;
    } else if (lf) {
      len = scan;
      end = 1;
      if (len > 0 && p[len - 1] == '\r') --len, ++end;
    } else if (lim == window || at_end) {
      // A full piece, or the last bytes of the file.
      if (lim == 0) return -1;
      len = lim;
      end = 0;
    } else {
      at_end = !fill_read_ahead(file);
      continue;
    }
    std::memcpy(buffer, p, len);
    buffer[len] = '\0';
    file->dwBufPos += len + end;
    return int16_t(len);
  }
}

}  // extern "C"
