// The paged memory pool: blocks handed out by handle from fixed-size pages,
// a few pages cached in memory, the rest in the pool's file.
#include "toolkit/storage/mpool.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "toolkit/storage/portable.h"
#include "tx26/bfile.h"
#include "tx26/core.h"

using namespace mpool;

namespace {

// Stamps of last use, shared by every pool; only the order of the stamps
// within one pool matters, but pools of different threads share it.
std::atomic<uint32_t> g_age_clock{0};

// Names of pool files the pool makes itself are tried at most this often
// when they turn out to exist already (planted, or taken by another process).
constexpr int kTempNameTries = 256;

constexpr uint32_t kFreshEntry = kNoSlot << 4;

// ---- page image access -------------------------------------------------

inline uint16_t pg(const uint8_t *img, PageField f) { return GetU16(img + f); }
inline void set_pg(uint8_t *img, PageField f, uint32_t v) { PutU16(img + f, v); }
inline uint8_t *data_of(uint8_t *img) { return img + kPageHeaderSize; }

// Block header at data-area offset o.
inline uint16_t bsize(const uint8_t *data, uint32_t o) { return GetU16(data + o); }
inline uint16_t bnext(const uint8_t *data, uint32_t o) { return GetU16(data + o + 2); }
inline void set_bsize(uint8_t *data, uint32_t o, uint32_t v) { PutU16(data + o, v); }
inline void set_bnext(uint8_t *data, uint32_t o, uint32_t v) { PutU16(data + o + 2, v); }

inline bool start_bit(const uint8_t *starts, uint32_t o) { return starts[o >> 3] & (1u << (o & 7)); }
inline void set_start(uint8_t *starts, uint32_t o) { starts[o >> 3] |= uint8_t(1u << (o & 7)); }
inline void clear_start(uint8_t *starts, uint32_t o) { starts[o >> 3] &= uint8_t(~(1u << (o & 7))); }

inline uint32_t data_size(const MPOOL *p) { return uint32_t(p->wPageSize) + kBlockHeaderSize; }
inline uint16_t starts_size(const MPOOL *p) { return uint16_t((data_size(p) + 7) / 8); }
inline int32_t page_offset(const MPOOL *p, int page) { return int32_t(p->wHeaderSize) + page * p->lPageBlockSize; }

inline void stamp(uint8_t *img) { PutU32(img + kPgAge, g_age_clock.fetch_add(1, std::memory_order_relaxed)); }

inline void note_free(MPOOL *p, int page, const uint8_t *img) {
  uint32_t &e = p->aPageTable[page];
  e = (e & 0xFFFF) | (uint32_t(pg(img, kPgNumFreeBytes)) << 16);
}

inline void set_entry_slot(MPOOL *p, int page, uint32_t slot) {
  uint32_t &e = p->aPageTable[page];
  e = (e & ~0xFFF0u) | (slot << 4);
}

// ---- loading and unloading ---------------------------------------------

// Checks an image read from the file before it is used, and marks its block
// starts: the blocks must tile the data area, the free list must run in
// ascending order over free blocks, and the header counts must agree.
bool check_page(const MPOOL *p, int page, uint8_t *img, uint8_t *starts) {
  if (pg(img, kPgNo) != page) return false;
  uint8_t *data = data_of(img);
  const uint32_t end = data_size(p);
  uint32_t blocks = 0, free_blocks = 0;
  uint32_t o = 0;
  while (o < end) {
    if (o + kBlockHeaderSize > end) return false;
    uint32_t next_o = o + kBlockHeaderSize + bsize(data, o);
    if (next_o > end) return false;
    set_start(starts, o);
    ++blocks;
    if (bnext(data, o) != kBlockInUse) ++free_blocks;
    o = next_o;
  }
  if (blocks != pg(img, kPgTotalBlocks) || blocks - free_blocks != pg(img, kPgAllocCount)) return false;
  uint32_t listed = 0, bytes = 0;
  int32_t prev = -1;
  for (uint32_t f = pg(img, kPgFirstFree); f != kEndOfList; f = bnext(data, f)) {
    if (f >= end || int32_t(f) <= prev || !start_bit(starts, f) || bnext(data, f) == kBlockInUse) return false;
    ++listed;
    bytes += bsize(data, f);
    prev = int32_t(f);
  }
  return listed == free_blocks && listed == pg(img, kPgFreeBlocks) && bytes == pg(img, kPgNumFreeBytes);
}

void free_slot_memory(CacheSlot &s) {
  COREFREEPTR(s.image);
  COREFREEPTR(s.starts);
  s.image = nullptr;
  s.starts = nullptr;
}

// Keeps the memory of an unloaded page for the next load, or frees it
// when as many are kept as the cache holds.
void release_slot_memory(MPOOL *p, CacheSlot &s) {
  if (!s.image || !s.starts || p->iNumSpare >= p->iMaxCachePages) {
    free_slot_memory(s);
    return;
  }
  std::memcpy(s.image, &p->pSpareImages, sizeof p->pSpareImages);
  std::memcpy(s.starts, &p->pSpareStarts, sizeof p->pSpareStarts);
  p->pSpareImages = s.image;
  p->pSpareStarts = s.starts;
  ++p->iNumSpare;
  s.image = nullptr;
  s.starts = nullptr;
}

// Memory for a page: a kept one, or new (zero-filled). The bitmap is
// cleared; the image is cleared only when asked (a page read from the
// file is overwritten whole).
bool take_slot_memory(MPOOL *p, CacheSlot *s, bool clear_image) {
  if (p->iNumSpare > 0) {
    s->image = p->pSpareImages;
    s->starts = p->pSpareStarts;
    std::memcpy(&p->pSpareImages, s->image, sizeof p->pSpareImages);
    std::memcpy(&p->pSpareStarts, s->starts, sizeof p->pSpareStarts);
    --p->iNumSpare;
    if (clear_image) std::memset(s->image, 0, size_t(p->lPageBlockSize));
    std::memset(s->starts, 0, starts_size(p));
    return true;
  }
  s->image = static_cast<uint8_t *>(COREALLOCPTR(uint16_t(p->lPageBlockSize), 0, nullptr, 0));
  s->starts = static_cast<uint8_t *>(COREALLOCPTR(starts_size(p), 0, nullptr, 0));
  if (s->image && s->starts) return true;
  free_slot_memory(*s);
  return false;
}

void free_spares(MPOOL *p) {
  while (p->iNumSpare > 0) {
    CacheSlot s;
    take_slot_memory(p, &s, false);
    free_slot_memory(s);
  }
}

// Writes the page in the slot to its place in the file, frees it and closes
// the gap in the cache table. False (page kept) when the write fails.
bool unload_slot(MPOOL *p, int slot) {
  CacheSlot &s = p->aCache[slot];
  const int page = pg(s.image, kPgNo);
  int32_t done = 0;
  if (!BFileSeek(p->hFile, page_offset(p, page), 0, nullptr) ||
      !BFILEWRITE(p->hFile, s.image, p->lPageBlockSize, &done) || done != p->lPageBlockSize)
    return false;
  ++p->dwPagesWritten;
  note_free(p, page, s.image);
  release_slot_memory(p, s);
  const int n = p->iNumPagesInCache;
  for (int i = slot + 1; i < n; ++i) {
    p->aCache[i - 1] = p->aCache[i];
    set_entry_slot(p, pg(p->aCache[i - 1].image, kPgNo), uint32_t(i - 1));
  }
  p->aCache[n - 1] = CacheSlot{nullptr, nullptr};
  p->iNumPagesInCache = int16_t(n - 1);
  uint32_t &e = p->aPageTable[page];
  e = (e & 0xFFFF0000u) | kExists | kFreshEntry;
  return true;
}

// Unloads unlocked pages, oldest first: all of them, or one with the
// evict-one flag. Stops at the first page that cannot be written.
void evict(MPOOL *p) {
  p->bWriteFailed = false;
  for (;;) {
    int best = -1;
    uint32_t best_age = 0;
    for (int i = 0; i < p->iNumPagesInCache; ++i) {
      const uint8_t *img = p->aCache[i].image;
      if (pg(img, kPgLockCount) != 0) continue;
      uint32_t age = GetU32(img + kPgAge);
      if (best < 0 || age < best_age) {
        best = i;
        best_age = age;
      }
    }
    if (best < 0) return;
    if (!unload_slot(p, best)) {
      p->bWriteFailed = true;
      return;
    }
    if (p->wFlags & MPOOL_EVICTONE) return;
  }
}

// Reads the page from the file, or creates it when it does not exist yet,
// into a new cache slot; the slot, or -1.
__attribute__((noinline)) int bring_in(MPOOL *p, int page) {
  const uint32_t e = p->aPageTable[page];
  if (p->iNumPagesInCache >= p->iMaxCachePages) {
    evict(p);
    if (p->iNumPagesInCache >= p->iMaxCachePages) return -1;
  }
  CacheSlot s{nullptr, nullptr};
  if (!take_slot_memory(p, &s, !(e & kExists))) return -1;
  uint8_t *img = s.image, *starts = s.starts;
  if (e & kExists) {
    int32_t done = 0;
    if (!BFileSeek(p->hFile, page_offset(p, page), 0, nullptr) ||
        !BFILEREAD(p->hFile, img, p->lPageBlockSize, &done) || done != p->lPageBlockSize ||
        !check_page(p, page, img, starts)) {
      release_slot_memory(p, s);
      return -1;
    }
    ++p->dwPagesRead;
  } else {
    set_pg(img, kPgNo, uint32_t(page));
    set_pg(img, kPgNumFreeBytes, p->wPageSize);
    set_pg(img, kPgTotalBlocks, 1);
    set_pg(img, kPgFreeBlocks, 1);
    set_pg(img, kPgFirstFree, 0);
    uint8_t *data = data_of(img);
    set_bsize(data, 0, p->wPageSize);
    set_bnext(data, 0, kEndOfList);
    set_start(starts, 0);
  }
  const int slot = p->iNumPagesInCache;
  p->aCache[slot] = s;
  p->aPageTable[page] = kInMemory | kExists | (uint32_t(slot) << 4);
  note_free(p, page, img);
  p->iNumPagesInCache = int16_t(slot + 1);
  return slot;
}

// The cache slot of the page, brought into memory when needed; -1 when it
// cannot be.
inline int load_page(MPOOL *p, int page) {
  const uint32_t e = p->aPageTable[page];
  return (e & kInMemory) ? int(entry_slot(e)) : bring_in(p, page);
}

// ---- blocks within a page ------------------------------------------------

// First fit for s bytes (a multiple of 4); the block header's offset, or -1.
int32_t alloc_in_page(CacheSlot &cs, uint32_t s) {
  uint8_t *img = cs.image;
  uint8_t *data = data_of(img);
  uint32_t free_bytes = pg(img, kPgNumFreeBytes);
  if (free_bytes < s) return -1;
  uint32_t prev = kEndOfList, o = pg(img, kPgFirstFree);
  while (o != kEndOfList && bsize(data, o) < s) {
    prev = o;
    o = bnext(data, o);
  }
  if (o == kEndOfList) return -1;
  const uint32_t size = bsize(data, o);
  uint32_t result, result_size;
  if (size > s + kBlockHeaderSize) {
    // The new block is cut from the end; the free block keeps its place.
    set_bsize(data, o, size - (s + kBlockHeaderSize));
    result = o + size - s;
    result_size = s;
    set_bsize(data, result, s);
    set_bnext(data, result, kBlockInUse);
    set_start(cs.starts, result);
    free_bytes -= kBlockHeaderSize;
    set_pg(img, kPgTotalBlocks, pg(img, kPgTotalBlocks) + 1u);
  } else {
    const uint32_t next = bnext(data, o);
    if (prev == kEndOfList)
      set_pg(img, kPgFirstFree, next);
    else
      set_bnext(data, prev, next);
    set_bnext(data, o, kBlockInUse);
    set_pg(img, kPgFreeBlocks, pg(img, kPgFreeBlocks) - 1u);
    result = o;
    result_size = size;
  }
  set_pg(img, kPgAllocCount, pg(img, kPgAllocCount) + 1u);
  set_pg(img, kPgNumFreeBytes, free_bytes - result_size);
  return int32_t(result);
}

// Absorbs the free blocks that follow b directly.
void merge_from(CacheSlot &cs, uint32_t b) {
  uint8_t *img = cs.image;
  uint8_t *data = data_of(img);
  for (uint32_t n = bnext(data, b); n != kEndOfList; n = bnext(data, b)) {
    if (n != b + kBlockHeaderSize + bsize(data, b)) return;
    set_bsize(data, b, bsize(data, b) + bsize(data, n) + kBlockHeaderSize);
    set_bnext(data, b, bnext(data, n));
    clear_start(cs.starts, n);
    set_pg(img, kPgNumFreeBytes, pg(img, kPgNumFreeBytes) + kBlockHeaderSize);
    set_pg(img, kPgFreeBlocks, pg(img, kPgFreeBlocks) - 1u);
    set_pg(img, kPgTotalBlocks, pg(img, kPgTotalBlocks) - 1u);
  }
}

// Puts the block at offset o on the free list, in offset order, after the
// free block with the largest offset below it; merging starts there.
void insert_free(CacheSlot &cs, uint32_t o) {
  uint8_t *img = cs.image;
  uint8_t *data = data_of(img);
  const uint32_t first = pg(img, kPgFirstFree);
  set_pg(img, kPgFreeBlocks, pg(img, kPgFreeBlocks) + 1u);
  if (first == kEndOfList) {
    set_bnext(data, o, kEndOfList);
    set_pg(img, kPgFirstFree, o);
    return;
  }
  if (o < first) {
    set_bnext(data, o, first);
    set_pg(img, kPgFirstFree, o);
    merge_from(cs, o);
    return;
  }
  uint32_t b = first;
  while (bnext(data, b) != kEndOfList && bnext(data, b) < o) b = bnext(data, b);
  set_bnext(data, o, bnext(data, b));
  set_bnext(data, b, o);
  merge_from(cs, b);
}

// A block handle of this pool that names a block in use: brings its page in
// and gives the slot and the block header's offset. False for anything else
// (a page out of range or never made, an offset that is not a block, a free
// block), and when the page cannot be brought in.
bool resolve(MPOOL *p, HMBLOCK h, CacheSlot **cs, uint32_t *hdr) {
  const uint32_t hi = h >> 16, lo = h & 0xFFFF;
  if (hi == 0 || hi > uint32_t(p->iMaxTotalPages) || lo < kBlockHeaderSize) return false;
  const int page = int(hi - 1);
  if (!(p->aPageTable[page] & kExists)) return false;
  const uint32_t o = lo - kBlockHeaderSize;
  if (o + kBlockHeaderSize > data_size(p)) return false;
  const int slot = load_page(p, page);
  if (slot < 0) return false;
  CacheSlot &s = p->aCache[slot];
  if (!start_bit(s.starts, o) || bnext(data_of(s.image), o) != kBlockInUse) return false;
  *cs = &s;
  *hdr = o;
  return true;
}

bool create_file(MPOOL *p, const char *file_name) {
  if (file_name) {
    if (std::strlen(file_name) > sizeof p->szFileName - 1) return false;  // refused, never cut
    W_STRMEMCPY(p->szFileName, file_name, sizeof p->szFileName);
    return BFILECREATE(&p->hFile, p->szFileName, BFILE_WRITE) != 0;
  }
  // A name of our own: created exclusively, so a file or link planted at
  // the name (or made by another process with the same counter) is never
  // opened; only such a clash moves on to the next name.
  for (int i = 0; i < kTempNameTries; ++i) {
    char name[128];
    name[0] = '\0';
    W_GETTEMPFILENAME(nullptr, "PMF", name);
    if (!name[0]) return false;
    if (BFileCreateNew(&p->hFile, name)) {
      W_STRMEMCPY(p->szFileName, name, sizeof p->szFileName);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The header as it goes to the file: the fields in order, little-endian;
// pointers (the file handle, the cache table) are written as 0.
void write_header(MPOOL *p) {
  auto *buf = static_cast<uint8_t *>(COREALLOCPTR(p->wHeaderSize, 0, nullptr, 0));
  if (!buf) return;
  uint8_t *q = buf;
  PutU16(q, p->wPageSize), q += 2;
  PutU32(q, uint32_t(p->lPageBlockSize)), q += 4;
  PutU16(q, uint16_t(p->iMaxTotalPages)), q += 2;
  PutU16(q, uint16_t(p->iMaxCachePages)), q += 2;
  PutU16(q, uint16_t(p->iNumPagesInCache)), q += 2;
  PutU16(q, uint16_t(p->iLastAllocatedPage)), q += 2;
  PutU16(q, p->wFlags), q += 2;
  PutU16(q, p->wHeaderSize), q += 2;
  PutU32(q, p->hTable), q += 4;
  std::memcpy(q, p->szFileName, sizeof p->szFileName), q += sizeof p->szFileName;
  std::memcpy(q, p->szPoolName, sizeof p->szPoolName), q += sizeof p->szPoolName;
  PutU32(q, 0), q += 4;  // hFile
  for (uint32_t e : p->aPageTable) PutU32(q, e), q += 4;
  // The cache table and the spare bytes stay zero.
  int32_t done = 0;
  if (BFileSeek(p->hFile, 0, 0, nullptr)) BFILEWRITE(p->hFile, buf, p->wHeaderSize, &done);
  COREFREEPTR(buf);
}

}  // namespace

void *PoolLockBlock(HMPOOL pool, HMBLOCK block, uint16_t *size) {
  if (!pool || !block) return nullptr;
  CacheSlot *cs;
  uint32_t hdr;
  if (!resolve(pool, block, &cs, &hdr)) return nullptr;
  if (pg(cs->image, kPgLockCount) == 0xFFFF) return nullptr;  // the count would wrap and free the page
  stamp(cs->image);
  set_pg(cs->image, kPgLockCount, pg(cs->image, kPgLockCount) + 1u);
  uint8_t *data = data_of(cs->image);
  if (size) *size = bsize(data, hdr);
  return data + hdr + kBlockHeaderSize;
}

void *PoolLockTrusted(HMPOOL p, HMBLOCK block) {
  const uint32_t hi = block >> 16;
  if (!p || hi == 0 || hi > uint32_t(p->iMaxTotalPages)) return nullptr;
  const int slot = load_page(p, int(hi - 1));
  if (slot < 0) return nullptr;
  uint8_t *img = p->aCache[slot].image;
  const uint32_t locks = pg(img, kPgLockCount);
  if (locks == 0xFFFF) return nullptr;
  stamp(img);
  set_pg(img, kPgLockCount, locks + 1);
  return data_of(img) + (block & 0xFFFF);
}

void PoolUnlockTrusted(HMPOOL p, HMBLOCK block) {
  const uint32_t hi = block >> 16;
  if (!p || hi == 0 || hi > uint32_t(p->iMaxTotalPages)) return;
  const int slot = load_page(p, int(hi - 1));
  if (slot < 0) return;
  uint8_t *img = p->aCache[slot].image;
  stamp(img);
  const uint32_t locks = pg(img, kPgLockCount);
  if (locks) set_pg(img, kPgLockCount, locks - 1);
}

extern "C" {

TX26_API int16_t MPOOLNEW(HMPOOL *out, uint16_t page_size, int16_t page_limit, int16_t cache_pages,
                          uint16_t flags, const char *file_name, int16_t, int16_t) {
  if (!out) return 0;
  *out = nullptr;
  if (page_size < kMinPageSize || page_size > kMaxPageSize || page_limit < 1 || page_limit > kMaxPages ||
      cache_pages < 1 || cache_pages > kMaxPages)
    return 0;
  const int32_t header_size = kFixedHeaderSize + 4 * int32_t(cache_pages);
  if (header_size >= 0xFFFF) return 0;
  auto *p = static_cast<MPOOL *>(COREALLOCPTR(sizeof(MPOOL), 0, nullptr, 0));
  if (!p) return 0;
  p->wPageSize = page_size;
  p->lPageBlockSize = int32_t(page_size) + kPageHeaderSize + kBlockHeaderSize;
  p->iMaxTotalPages = page_limit;
  p->iMaxCachePages = cache_pages;
  p->iNumPagesInCache = 0;
  p->iLastAllocatedPage = 0;
  p->wFlags = flags;
  p->wHeaderSize = uint16_t(header_size);
  p->hTable = 0;
  if (!create_file(p, file_name)) {
    COREFREEPTR(p);
    return 0;
  }
  for (uint32_t &e : p->aPageTable) e = kFreshEntry;
  *out = p;
  return 1;
}

TX26_API HMBLOCK MPOOLALLOC(HMPOOL p, uint16_t size) {
  if (!p) return 0;
  uint32_t s = size < 4 ? 4u : size;
  s = (s + 3) & ~3u;
  if (s > p->wPageSize) return 0;
  auto done = [p](int slot, int32_t hdr) -> HMBLOCK {
    CacheSlot &cs = p->aCache[slot];
    const int page = pg(cs.image, kPgNo);
    stamp(cs.image);
    note_free(p, page, cs.image);
    p->iLastAllocatedPage = int16_t(page);
    return (HMBLOCK(page + 1) << 16) | HMBLOCK(hdr + kBlockHeaderSize);
  };
  const int last = p->iLastAllocatedPage;
  int last_slot = -1;
  if (p->aPageTable[last] & kInMemory) {
    last_slot = int(entry_slot(p->aPageTable[last]));
    int32_t hdr = alloc_in_page(p->aCache[last_slot], s);
    if (hdr >= 0) return done(last_slot, hdr);
  }
  for (int i = 0; i < p->iNumPagesInCache; ++i) {
    if (i == last_slot) continue;
    int32_t hdr = alloc_in_page(p->aCache[i], s);
    if (hdr >= 0) return done(i, hdr);
  }
  for (int page = 0; page < p->iMaxTotalPages; ++page) {
    const uint32_t e = p->aPageTable[page];
    if ((e & kInMemory) || ((e & kExists) && entry_free(e) < s)) continue;
    const int slot = load_page(p, page);
    if (slot < 0) return 0;
    int32_t hdr = alloc_in_page(p->aCache[slot], s);
    if (hdr >= 0) return done(slot, hdr);
  }
  return 0;
}

TX26_API HMBLOCK MPOOLFREE(HMPOOL p, HMBLOCK block) {
  if (!p || !block) return 0;
  CacheSlot *cs;
  uint32_t hdr;
  if (!resolve(p, block, &cs, &hdr)) return 0;
  uint8_t *img = cs->image;
  stamp(img);
  set_pg(img, kPgNumFreeBytes, pg(img, kPgNumFreeBytes) + uint32_t(bsize(data_of(img), hdr)));
  set_pg(img, kPgAllocCount, pg(img, kPgAllocCount) - 1u);
  insert_free(*cs, hdr);
  note_free(p, pg(img, kPgNo), img);
  return 0;
}

TX26_API void *MPOOLLOCK(HMPOOL p, HMBLOCK block) { return PoolLockBlock(p, block, nullptr); }

TX26_API int16_t MPOOLUNLOCK(HMPOOL p, HMBLOCK block) {
  if (!p || !block) return 0;
  CacheSlot *cs;
  uint32_t hdr;
  if (!resolve(p, block, &cs, &hdr)) return 0;
  stamp(cs->image);
  const uint32_t locks = pg(cs->image, kPgLockCount);
  if (locks == 0) return 0;
  set_pg(cs->image, kPgLockCount, locks - 1);
  return 1;
}

TX26_API int16_t MPOOLDELETE(HMPOOL p) {
  if (!p) return 0;
  while (p->iNumPagesInCache > 0)
    if (!unload_slot(p, 0)) break;
  for (int i = 0; i < p->iNumPagesInCache; ++i) free_slot_memory(p->aCache[i]);
  free_spares(p);
  write_header(p);
  BFILECLOSE(p->hFile);
  if (!(p->wFlags & MPOOL_KEEPFILE)) BFILEERASE(p->szFileName);
  COREFREEPTR(p);
  return 1;
}

}  // extern "C"

// ---- diagnostic dump -------------------------------------------------------

namespace {

void put_line(std::FILE *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void put_line(std::FILE *out, const char *fmt, ...) {
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  StrFormatV(line, sizeof line, fmt, ap);
  va_end(ap);
  std::fputs(line, out);
}

void put_block(std::FILE *out, const uint8_t *data, uint32_t o) {
  const uint16_t next = bnext(data, o);
  const char *kind = next == kBlockInUse ? "INUSE     " : next == kEndOfList ? "LAST FREE " : "FREE      ";
  put_line(out, "%sOffset=[%5ld] Size=[%5ld] Next=[%5ld] Total=[%5ld]\n", kind, long(o), long(bsize(data, o)),
           long(next), long(bsize(data, o)) + kBlockHeaderSize);
}

}  // namespace

void MPoolDump(HMPOOL p, std::FILE *out) {
  if (!p || !out) return;
  put_line(out, "wPageSize           = %u\n", unsigned(p->wPageSize));
  put_line(out, "lPageBlockSize      = %ld\n", long(p->lPageBlockSize));
  put_line(out, "iMaxTotalPages      = %d\n", int(p->iMaxTotalPages));
  put_line(out, "iMaxCachePages      = %d\n", int(p->iMaxCachePages));
  put_line(out, "iNumPagesInCache    = %d\n", int(p->iNumPagesInCache));
  put_line(out, "iLastAllocatedPage  = %d\n", int(p->iLastAllocatedPage));
  put_line(out, "wFlags              = %x\n", unsigned(p->wFlags));
  put_line(out, "wHeaderSize         = %u\n", unsigned(p->wHeaderSize));
  put_line(out, "hTable              = %ld\n", long(p->hTable));
  put_line(out, "szFileName          = [%s]\n", p->szFileName);
  put_line(out, "szPoolName          = [%s]\n", p->szPoolName);
  put_line(out, "hFile               = %ld\n", long(reinterpret_cast<intptr_t>(p->hFile)));
  for (int page = 0; page < p->iMaxTotalPages; ++page) {
    if (!(p->aPageTable[page] & kExists)) continue;
    const int slot = load_page(p, page);
    if (slot < 0) {
      put_line(out, "Could not load page\n");
      return;
    }
    const uint8_t *img = p->aCache[slot].image;
    const uint8_t *data = img + kPageHeaderSize;
    put_line(out, " *********************************\n");
    put_line(out, "[%d] iPageNo=%d iCacheNo=%d\n", page, int(pg(img, kPgNo)), slot);
    put_line(out, "wNumTotalBlocks = %ld wNumFreeBlock = %ld\n", long(pg(img, kPgTotalBlocks)),
             long(pg(img, kPgFreeBlocks)));
    put_line(out, "\tiPageNo        =%d\n", int(pg(img, kPgNo)));
    put_line(out, "\tdwAge          =%ld\n", long(GetU32(img + kPgAge)));
    static const struct {
      const char *name;
      PageField field;
    } fields[] = {{"wLockCount", kPgLockCount},   {"wAllocCount", kPgAllocCount}, {"wTotalBlocks", kPgTotalBlocks},
                  {"wFreeBlocks", kPgFreeBlocks}, {"wFirstFree", kPgFirstFree},   {"wNumFreeBytes", kPgNumFreeBytes},
                  {"wState", kPgState}};
    for (const auto &f : fields) put_line(out, "\t%-15s=%ld\n", f.name, long(pg(img, f.field)));
    put_line(out, "\tPage Walk Full Heap:\n");
    int n = 0;
    for (uint32_t o = 0; o < data_size(p); o += kBlockHeaderSize + bsize(data, o)) {
      put_line(out, "BNo=[%d] ", n++);
      put_block(out, data, o);
    }
    put_line(out, "\t-----------------------------\n");
    put_line(out, "\tPage Walk Free Heap:\n");
    n = 0;
    for (uint32_t o = pg(img, kPgFirstFree); o != kEndOfList; o = bnext(data, o)) {
      if (n > 100) {
        put_line(out, "Loop Limit exceeded\n");
        break;
      }
      put_line(out, "BNo=[%d] ", n++);
      put_block(out, data, o);
    }
    put_line(out, "\t-----------------------------\n");
  }
}
