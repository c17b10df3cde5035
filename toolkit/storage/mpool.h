// Internal side of the paged memory pool: the pool header as held in
// memory, the page and block layouts, and helpers for the tables and for
// diagnostics.
//
// Page images are kept in memory exactly as they are in the pool file, so
// every multi-byte field inside an image is little-endian and read and
// written through the helpers below; the header is serialised field by
// field when it is written.
#pragma once

#include <cstdint>
#include <cstdio>

#include "toolkit/storage/bfile.h"
#include "toolkit/storage/le.h"
#include "tx26/pool.h"

namespace mpool {

constexpr int kMaxPages = 3072;
constexpr uint16_t kMinPageSize = 1024;
constexpr uint16_t kMaxPageSize = 65472;
constexpr int kPageHeaderSize = 24;
constexpr int kBlockHeaderSize = 4;
// Header size in the file: fixed fields and page table, then 4 bytes per
// cache slot, then 4 spare bytes.
constexpr int kFixedHeaderSize = 12590;

// Page-table entry bits.
constexpr uint32_t kInMemory = 0x1;
constexpr uint32_t kExists = 0x2;
constexpr uint32_t kNoSlot = 0xC00;

// Block header "next" values.
constexpr uint16_t kBlockInUse = 0xFFFE;
constexpr uint16_t kEndOfList = 0xFFFF;  // last free block; also "no free block"

// Offsets of the page header fields in a page image.
enum PageField : int {
  kPgNo = 0,          // iPageNo, 16
  kPgAge = 2,         // dwAge, 32
  kPgLockCount = 6,   // wLockCount
  kPgAllocCount = 8,  // wAllocCount
  kPgTotalBlocks = 10,
  kPgFreeBlocks = 12,
  kPgFirstFree = 14,
  kPgNumFreeBytes = 16,
  kPgState = 18,
  kPgReserved = 20,   // 4 bytes
};

// One page in memory: its image, a bitmap with one bit per data-area byte
// marking where block headers begin (so a handle can be checked to name a
// block). The page number is the image's iPageNo.
struct CacheSlot {
  uint8_t *image;
  uint8_t *starts;
};

inline uint32_t entry_slot(uint32_t entry) { return (entry >> 4) & 0xFFF; }
inline uint16_t entry_free(uint32_t entry) { return uint16_t(entry >> 16); }

}  // namespace mpool

// The pool header in memory. The fields up to aPageTable are those of the
// file header, in its order; the cache table holds pointers here and is
// written to the file as zeros.
struct MPOOL {
  uint16_t wPageSize;
  int32_t lPageBlockSize;
  int16_t iMaxTotalPages;
  int16_t iMaxCachePages;
  int16_t iNumPagesInCache;
  int16_t iLastAllocatedPage;
  uint16_t wFlags;
  uint16_t wHeaderSize;
  uint32_t hTable;
  char szFileName[256];
  char szPoolName[16];
  BFILE *hFile;
  uint32_t aPageTable[mpool::kMaxPages];
  // Counters for diagnostics and benchmarks; not part of the file.
  uint32_t dwPagesRead;
  uint32_t dwPagesWritten;
  // True when the last eviction stopped because a page could not be
  // written to the pool's file (a full or failing temporary directory), so
  // that a caller can tell that failure from a full pool.
  bool bWriteFailed;
  // Page images of unloaded pages kept for the next load instead of being
  // freed (a list linked through their first bytes), at most as many as
  // the cache holds: a load then needs no allocation and no clearing.
  int16_t iNumSpare;
  uint8_t *pSpareImages;
  uint8_t *pSpareStarts;
  mpool::CacheSlot aCache[mpool::kMaxPages];
};
// The header is one memory block, whose size is a 16-bit count.
static_assert(sizeof(MPOOL) <= 0xFFFF);

// MPOOLLOCK that also gives the block's usable size (for callers that check
// the block's contents against its size). Null as MPOOLLOCK.
void *PoolLockBlock(HMPOOL pool, HMBLOCK block, uint16_t *size);

// Lock and unlock of the toolkit's own handles (the tables of the cell
// store's grid and the cells it keeps, which it made itself): the handle is
// taken to name a block in use, so only its page is looked up (and brought
// in), without the check that it names a block. Page stamps and lock
// counts are kept as by MPOOLLOCK and MPOOLUNLOCK.
void *PoolLockTrusted(HMPOOL pool, HMBLOCK block);
void PoolUnlockTrusted(HMPOOL pool, HMBLOCK block);

// The diagnostic dump: the header fields and a walk of every existing
// page, one line at a time, to the given stream. Brings pages into memory
// as it goes, so it may evict.
void MPoolDump(HMPOOL pool, std::FILE *out);
