// Memory blocks: a zero-filled allocation with a small header in front.
// The handle is the header's address, so it is pointer-sized.
#include <atomic>
#include <cstring>

#include "toolkit/storage/platform.h"
#include "tx26/core.h"

namespace {

constexpr uint32_t kBlockMagic = 0x4B4C4254;  // "TBLK"

struct alignas(16) BlockHeader {
  uint32_t magic;
  std::atomic<int32_t> locks;
  size_t size;
};

// The four usage counters, shared by every client.
std::atomic<int32_t> g_blocks_now{0}, g_locks_now{0}, g_blocks_total{0}, g_locks_total{0};

BlockHeader *header_of(TXHANDLE handle) {
  auto *h = reinterpret_cast<BlockHeader *>(handle);
  return (h && h->magic == kBlockMagic) ? h : nullptr;
}

}  // namespace

extern "C" {

TX26_API TXHANDLE COREALLOC(uint16_t size, uint16_t flags) {
  (void)flags;  // every block may be used by any client here
  g_blocks_now.fetch_add(1);
  g_blocks_total.fetch_add(1);
  void *mem = plat::alloc_zeroed(sizeof(BlockHeader) + size);
  if (!mem) return 0;
  auto *h = new (mem) BlockHeader{};
  h->magic = kBlockMagic;
  h->size = size;
  return reinterpret_cast<TXHANDLE>(h);
}

TX26_API TXHANDLE COREFREE(TXHANDLE handle) {
  g_blocks_now.fetch_sub(1);
  BlockHeader *h = header_of(handle);
  if (!h) return handle;
  h->magic = 0;
  h->~BlockHeader();
  plat::free_block(h);
  return 0;
}

TX26_API void *CORELOCK(TXHANDLE handle) {
  g_locks_now.fetch_add(1);
  g_locks_total.fetch_add(1);
  BlockHeader *h = header_of(handle);
  if (!h) return nullptr;
  h->locks.fetch_add(1);
  return h + 1;
}

TX26_API int16_t COREUNLOCK(TXHANDLE handle) {
  g_locks_now.fetch_sub(1);
  BlockHeader *h = header_of(handle);
  if (!h) return 0;
  int32_t left = h->locks.fetch_sub(1) - 1;
  if (left < 0) {
    h->locks.store(0);
    left = 0;
  }
  return int16_t(left > 0x7FFF ? 0x7FFF : left);
}

TX26_API TXHANDLE COREPTRTOHANDLE(const void *ptr) {
  if (!ptr) return 0;
  auto *h = reinterpret_cast<BlockHeader *>(const_cast<void *>(ptr)) - 1;
  return reinterpret_cast<TXHANDLE>(h);
}

TX26_API void *COREALLOCPTR(uint16_t size, uint16_t flags, void *, int16_t) {
  TXHANDLE h = COREALLOC(size, flags);
  return h ? CORELOCK(h) : nullptr;
}

TX26_API TXHANDLE COREFREEPTR(void *ptr) {
  if (!ptr) return 0;
  TXHANDLE h = COREPTRTOHANDLE(ptr);
  COREUNLOCK(h);
  return COREFREE(h);
}

TX26_API int32_t CORECOMPACT(int16_t) { return 0; }

TX26_API uint32_t CORETOTALFREESPACE(void) {
  CORECOMPACT(0);
  uint64_t free = plat::free_memory();
  return free > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(free);
}

TX26_API int16_t COREMEMINFOGET(void *counters16) {
  if (!counters16) return 0;
  // Four 32-bit values in memory, as the caller reads them.
  int32_t v[4] = {g_blocks_now.load(), g_locks_now.load(), g_blocks_total.load(), g_locks_total.load()};
  std::memcpy(counters16, v, sizeof v);
  return 1;
}

}  // extern "C"
