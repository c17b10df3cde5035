// Buffered files over descriptors (or, on request, stdio streams).
#include "toolkit/storage/bfile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "toolkit/storage/platform.h"
#include "tx26/core.h"

namespace {
constexpr int32_t kPiece = 32768;
std::atomic<int16_t> g_open_files{0};

bool is_open(const BFILE *f) { return f->fd >= 0 || f->stream != nullptr; }

// One transfer of at most kPiece bytes; the count moved, or -1 on failure.
int32_t read_piece(BFILE *f, char *buf, int32_t n) {
  if (f->stream) {
    size_t got = std::fread(buf, 1, size_t(n), f->stream);
    return got == size_t(n) ? n : -1;
  }
  ssize_t got = plat::read_file(f->fd, buf, size_t(n));
  return got < 0 ? -1 : int32_t(got);
}

int32_t write_piece(BFILE *f, const char *buf, int32_t n) {
  if (f->stream) {
    size_t put = std::fwrite(buf, 1, size_t(n), f->stream);
    return put == size_t(n) ? n : -1;
  }
  ssize_t put = plat::write_file(f->fd, buf, size_t(n));
  return put < 0 ? -1 : int32_t(put);
}
}  // namespace

int16_t BFileSeek(BFILE *file, int32_t offset, int16_t origin, int32_t *newpos) {
  if (!file) return 0;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  int64_t pos;
  if (file->stream) {
    pos = std::fseek(file->stream, offset, whence) == 0 ? std::ftell(file->stream) : -1;
  } else {
    pos = plat::seek_file(file->fd, offset, whence);
  }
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
  BFileSeek(file, 0, 1, &p);
  if (pos) *pos = p;
  return 1;
}

int16_t BFileCreateNew(BFILE **out, const char *name) {
  if (!out) return 0;
  *out = nullptr;
  if (!name || std::strlen(name) > 255) {
    errno = EINVAL;
    return 0;
  }
  auto *f = static_cast<BFILE *>(COREALLOCPTR(sizeof(BFILE), 0, nullptr, 0));
  if (!f) return 0;
  f->fd = plat::create_exclusive(name);
  f->stream = nullptr;
  f->dwFlags = BFILE_READ | BFILE_WRITE;
  if (f->fd < 0) {
    int saved = errno;
    COREFREEPTR(f);
    errno = saved;
    return 0;
  }
  W_STRMEMCPY(f->szFileName, name, sizeof f->szFileName);
  g_open_files.fetch_add(1);
  *out = f;
  return 1;
}

extern "C" {

TX26_API int16_t BFILECREATE(BFILE **out, const char *name, uint32_t flags) {
  if (!out) return 0;
  *out = nullptr;
  if (!name) return 0;
  auto *f = static_cast<BFILE *>(COREALLOCPTR(sizeof(BFILE), 0, nullptr, 0));
  if (!f) return 0;
  f->fd = -1;
  f->stream = nullptr;
  f->dwFlags = flags;
  W_STRMEMCPY(f->szFileName, name, sizeof f->szFileName);
  if (flags & BFILE_STREAM) {
    char mode[4] = {0};
    size_t m = 0;
    if (flags & BFILE_WRITE)
      mode[m++] = 'w';
    else if (flags & BFILE_READ)
      mode[m++] = 'r';
    mode[m++] = (flags & BFILE_TEXT) ? 't' : 'b';
    if (mode[0] == 'w' || mode[0] == 'r') {
      // glibc has no text mode: "t" is accepted and ignored.
      if (mode[1] == 't') mode[1] = '\0';
      f->stream = std::fopen(f->szFileName, mode[0] == 'w' ? "w+be" : "rbe");
    }
  } else if (flags & BFILE_WRITE) {
    f->fd = plat::open_file(f->szFileName, O_RDWR | O_CREAT | O_TRUNC, 0666);
  } else if (flags & BFILE_READ) {
    f->fd = plat::open_file(f->szFileName, O_RDONLY);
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
  if (file->stream) std::fclose(file->stream);
  if (file->fd >= 0) plat::close_file(file->fd);
  g_open_files.fetch_sub(1);
  COREFREEPTR(file);
  return 1;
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
  while (left > 0) {
    int32_t want = left > kPiece ? kPiece : left;
    int32_t got = read_piece(file, p, want);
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
  const char *p = static_cast<const char *>(buffer);
  int32_t left = count;
  while (left > 0) {
    int32_t want = left > kPiece ? kPiece : left;
    int32_t put = write_piece(file, p, want);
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
  int fd = plat::open_file(name, (flags & BFILE_WRITE) ? O_RDWR : O_RDONLY);
  if (fd < 0) return 0;
  plat::close_file(fd);
  return 1;
}

TX26_API int16_t BFILEERASE(const char *name) { return name && plat::erase_file(name) == 0; }

TX26_API int16_t FILEINFOGET(int16_t *open_files) {
  if (open_files) *open_files = g_open_files.load();
  return 1;
}

}  // extern "C"
