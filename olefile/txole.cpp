// The calls of the compound-file stream library: the "Book" stream of a
// compound file read like a plain read-only file.
#include "txole.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "olefile/compound.h"
#include "olefile/sysfile.h"

// An open "Book" stream: its own descriptor, the map of its bytes and a
// small cache, so that the many short reads of a record loop cost no
// system call each.
struct OLEFILE {
  int fd = -1;
  txole::StreamMap map;
  uint32_t dwPos = 0;
  uint32_t dwCachePos = 0;  // stream position of cache[0]
  uint32_t dwCacheLen = 0;
  unsigned char cache[4096];
};

namespace {

constexpr uint32_t kCacheSize = sizeof(OLEFILE::cache);

// The run holding stream position pos (pos below the stream size).
const txole::Extent &extent_at(const txole::StreamMap &m, uint32_t pos) {
  auto it = std::upper_bound(m.extents.begin(), m.extents.end(), pos,
                             [](uint32_t p, const txole::Extent &e) { return p < e.pos; });
  return *(it - 1);
}

// Copies up to n bytes at the handle's position; false when the file
// could not be read (done then counts what was delivered).
bool read_stream(OLEFILE *f, unsigned char *dst, uint32_t n, uint32_t *done) {
  *done = 0;
  while (*done < n && f->dwPos < f->map.size) {
    const uint32_t want = std::min(n - *done, f->map.size - f->dwPos);
    if (f->dwPos >= f->dwCachePos && f->dwPos - f->dwCachePos < f->dwCacheLen) {
      const uint32_t at = f->dwPos - f->dwCachePos;
      const uint32_t k = std::min(want, f->dwCacheLen - at);
      std::memcpy(dst + *done, f->cache + at, k);
      *done += k;
      f->dwPos += k;
      continue;
    }
    const txole::Extent &e = extent_at(f->map, f->dwPos);
    const uint32_t avail = e.pos + e.len - f->dwPos;
    const uint64_t offset = e.offset + (f->dwPos - e.pos);
    if (want >= kCacheSize) {
      // Large reads go straight into the caller's buffer.
      const uint32_t k = std::min(want, avail);
      if (txole::read_at(f->fd, dst + *done, k, offset) != int64_t(k)) return false;
      *done += k;
      f->dwPos += k;
    } else {
      const uint32_t k = std::min(kCacheSize, avail);
      f->dwCacheLen = 0;
      if (txole::read_at(f->fd, f->cache, k, offset) != int64_t(k)) return false;
      f->dwCachePos = f->dwPos;
      f->dwCacheLen = k;
    }
  }
  return true;
}

}  // namespace

extern "C" {

TXOLE_API int16_t BOLEFILEISVALID(const char *lpszFile) {
  if (!lpszFile) return 0;
  uint64_t size = 0;
  int fd = txole::open_regular(lpszFile, &size);
  if (fd < 0) return 0;
  unsigned char b;
  const bool readable = txole::read_at(fd, &b, 1, 0) >= 0;
  txole::close_file(fd);
  return readable ? 1 : 0;
}

TXOLE_API int16_t BOLEFILEOPEN(LPHOLEFILE lphOleFile, const char *lpszFile, uint32_t, const char *lpszStream) {
  if (!lphOleFile || !lpszFile || !lpszStream) return 0;
  *lphOleFile = nullptr;
  uint64_t size = 0;
  int fd = txole::open_regular(lpszFile, &size);
  if (fd < 0) return 1;
  // A file without a usable "Book" stream, and a shortage of memory,
  // leave nothing behind and answer with the zero handle.
  OLEFILE *f = nullptr;
  try {
    txole::StreamMap map;
    if (txole::FindBook(fd, size, &map) == txole::Status::kOk) {
      f = new OLEFILE;
      f->map = std::move(map);
      f->fd = fd;
    }
  } catch (const std::bad_alloc &) {
    delete f;
    f = nullptr;
  }
  if (!f) {
    txole::close_file(fd);
    return 1;
  }
  *lphOleFile = f;
  return 1;
}

TXOLE_API int16_t BOLEFILEGETPOINTER(HOLEFILE hOleFile, uint32_t *lpdwFilePos) {
  if (!hOleFile || !lpdwFilePos) return 0;
  *lpdwFilePos = hOleFile->dwPos;
  return 1;
}

TXOLE_API int16_t BOLEFILESETPOINTER(HOLEFILE hOleFile, uint32_t dwOffSet, uint32_t dwOrigin,
                                     uint32_t *lpdwFinalPos) {
  if (!hOleFile || !lpdwFinalPos) return 0;
  *lpdwFinalPos = 0;
  uint64_t base;
  switch (dwOrigin) {
    case OLEFILE_BEGIN: base = 0; break;
    case OLEFILE_CURRENT: base = hOleFile->dwPos; break;
    case OLEFILE_END: base = hOleFile->map.size; break;
    default: return 0;
  }
  // A position the 32-bit calls could not report is refused rather than
  // cut.
  const uint64_t pos = base + dwOffSet;
  if (pos > UINT32_MAX) return 0;
  hOleFile->dwPos = uint32_t(pos);
  *lpdwFinalPos = hOleFile->dwPos;
  return 1;
}

TXOLE_API int16_t BOLEFILEREAD(HOLEFILE hOleFile, void *lpszBuffer, uint32_t dwRequestLen,
                               uint32_t *lpdwActualLen) {
  if (!hOleFile || !lpszBuffer || !lpdwActualLen) return 0;
  *lpdwActualLen = 0;
  if (dwRequestLen == 0) return 1;
  return read_stream(hOleFile, static_cast<unsigned char *>(lpszBuffer), dwRequestLen, lpdwActualLen) ? 1 : 0;
}

TXOLE_API int16_t BOLEFILECLOSE(HOLEFILE hOleFile) {
  if (!hOleFile) return 0;
  txole::close_file(hOleFile->fd);
  delete hOleFile;
  return 1;
}

}  // extern "C"
