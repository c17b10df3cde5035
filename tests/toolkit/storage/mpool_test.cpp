#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/toolkit/storage/mpool_testutil.h"
#include "tx26wd16.h"

using namespace mpool;

namespace {

std::vector<uint8_t> ReadFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string &name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

}  // namespace

using MPool = PoolTest;

TEST_F(MPool, NewRefusesOutOfRangeShapes) {
  struct Case {
    uint16_t page_size;
    int16_t pages, cache;
  } bad[] = {{1023, 10, 4}, {65473, 10, 4}, {1024, 0, 4}, {1024, 3073, 4}, {1024, 10, 0}, {1024, 10, 3073}};
  for (const Case &c : bad) {
    HMPOOL p = reinterpret_cast<HMPOOL>(1);
    EXPECT_EQ(MPOOLNEW(&p, c.page_size, c.pages, c.cache, 0, nullptr, 0, 0), 0) << c.page_size;
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(MPOOLNEW(nullptr, 1024, 1, 1, 0, nullptr, 0, 0), 0);

  // The limits themselves are accepted.
  HMPOOL p = NewPool(65472, 3072, 3072);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->lPageBlockSize, 65472 + 28);
  EXPECT_EQ(p->wHeaderSize, 12590 + 4 * 3072);
  EXPECT_EQ(MPOOLDELETE(p), 1);
  p = NewPool(1024, 1, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MPOOLDELETE(p), 1);
  EXPECT_EQ(MPOOLDELETE(nullptr), 0);
}

TEST_F(MPool, GivenFileNameIsUsedTruncatedAndNeverCut) {
  const std::string name = path("given.pool");
  { std::ofstream(name) << "old contents"; }
  HMPOOL p = NewPool(1024, 4, 2, 0, name.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->szFileName, name.c_str());
  EXPECT_TRUE(ReadFile(name).empty());
  MPOOLDELETE(p);
  EXPECT_FALSE(Exists(name));

  // 256 characters would not fit the name field: refused, nothing made.
  std::string longname = dir_ + "/";
  longname += std::string(256 - longname.size(), 'n');
  ASSERT_EQ(longname.size(), 256u);
  HMPOOL q = reinterpret_cast<HMPOOL>(1);
  EXPECT_EQ(MPOOLNEW(&q, 1024, 4, 2, 0, longname.c_str(), 0, 0), 0);
  EXPECT_EQ(q, nullptr);
  EXPECT_TRUE(files().empty());
}

TEST_F(MPool, BlockSizesAndHandles) {
  HMPOOL p = NewPool(1024, 8, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MPOOLALLOC(nullptr, 8), 0u);
  EXPECT_EQ(MPOOLALLOC(p, 1025), 0u);

  // The first 8-byte block lies at the end of page 0's data area.
  EXPECT_EQ(MPOOLALLOC(p, 8), (1u << 16) | 1020u);
  EXPECT_EQ(PageWord(p, 0, kPgNumFreeBytes), 1024 - 12);
  // One byte takes 4 bytes and a 4-byte header.
  EXPECT_EQ(MPOOLALLOC(p, 1), (1u << 16) | 1012u);
  EXPECT_EQ(PageWord(p, 0, kPgNumFreeBytes), 1024 - 12 - 8);
  EXPECT_EQ(PageWord(p, 0, kPgTotalBlocks), 3);
  EXPECT_EQ(PageWord(p, 0, kPgAllocCount), 2);

  // 1024 bytes take a whole fresh page (page 1: it does not fit page 0).
  EXPECT_EQ(MPOOLALLOC(p, 1024), (2u << 16) | 4u);
  EXPECT_EQ(PageWord(p, 1, kPgNumFreeBytes), 0);
  EXPECT_EQ(PageWord(p, 1, kPgFirstFree), 0xFFFF);
  EXPECT_EQ(PageWord(p, 1, kPgFreeBlocks), 0);
  EXPECT_EQ(p->iLastAllocatedPage, 1);

  // A free block of exactly s + 4 bytes is taken whole, not split.
  HMBLOCK a = MPOOLALLOC(p, 1024 - 8 - 12 - 16);  // leaves a free block of 12 bytes at offset 0
  EXPECT_EQ(a >> 16, 1u);
  EXPECT_EQ(FreeList(p, 0), (std::vector<std::pair<int, int>>{{0, 12}}));
  EXPECT_EQ(MPOOLALLOC(p, 8), (1u << 16) | 4u);
  EXPECT_EQ(FreeList(p, 0).size(), 0u);
  EXPECT_EQ(PageWord(p, 0, kPgNumFreeBytes), 0);
  MPOOLDELETE(p);
}

TEST_F(MPool, FreeListInsertAndMerge) {
  HMPOOL p = NewPool(1024, 4, 4);
  ASSERT_NE(p, nullptr);
  HMBLOCK a = MPOOLALLOC(p, 8), b = MPOOLALLOC(p, 8), c = MPOOLALLOC(p, 8);
  EXPECT_EQ(a & 0xFFFF, 1016u + 4);
  EXPECT_EQ(b & 0xFFFF, 1004u + 4);
  EXPECT_EQ(c & 0xFFFF, 992u + 4);
  using FL = std::vector<std::pair<int, int>>;
  EXPECT_EQ(MPOOLFREE(p, a), 0u);
  EXPECT_EQ(FreeList(p, 0), (FL{{0, 988}, {1016, 8}}));
  EXPECT_EQ(MPOOLFREE(p, b), 0u);
  // The freed block goes in after its predecessor (offset 0) and merging
  // starts there, so it is not joined with the block that follows it.
  EXPECT_EQ(FreeList(p, 0), (FL{{0, 988}, {1004, 8}, {1016, 8}}));
  EXPECT_EQ(PageWord(p, 0, kPgFreeBlocks), 3);
  EXPECT_EQ(MPOOLFREE(p, c), 0u);
  EXPECT_EQ(FreeList(p, 0), (FL{{0, 1024}}));
  EXPECT_EQ(PageWord(p, 0, kPgFreeBlocks), 1);
  EXPECT_EQ(PageWord(p, 0, kPgTotalBlocks), 1);
  EXPECT_EQ(PageWord(p, 0, kPgNumFreeBytes), 1024);
  EXPECT_EQ(PageWord(p, 0, kPgAllocCount), 0);

  // A block below the first free one becomes the head and merges forward;
  // freeing into an empty list makes a lone free block.
  HMBLOCK whole = MPOOLALLOC(p, 1024);
  EXPECT_EQ(whole, (1u << 16) | 4u);
  MPOOLFREE(p, whole);
  EXPECT_EQ(FreeList(p, 0), (FL{{0, 1024}}));
  HMBLOCK x = MPOOLALLOC(p, 1012), y = MPOOLALLOC(p, 8);  // y takes the 12 bytes left at 0
  EXPECT_EQ(y, (1u << 16) | 4u);
  EXPECT_EQ(FreeList(p, 0), FL{});
  MPOOLFREE(p, x);
  EXPECT_EQ(FreeList(p, 0), (FL{{12, 1012}}));
  MPOOLFREE(p, y);
  EXPECT_EQ(FreeList(p, 0), (FL{{0, 1024}}));
  MPOOLDELETE(p);
}

TEST_F(MPool, LocksPinPagesInTheCache) {
  HMPOOL p = NewPool(1024, 10, 4);
  ASSERT_NE(p, nullptr);
  HMBLOCK h[4];
  for (int i = 0; i < 4; ++i) {
    h[i] = MPOOLALLOC(p, 1024);
    ASSERT_EQ(h[i] >> 16, uint32_t(i + 1));
    ASSERT_NE(MPOOLLOCK(p, h[i]), nullptr);
  }
  EXPECT_EQ(MPOOLALLOC(p, 1024), 0u);  // a fifth page cannot come in
  EXPECT_EQ(p->iNumPagesInCache, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(MPOOLUNLOCK(p, h[i]), 1);
  EXPECT_EQ(MPOOLUNLOCK(p, h[0]), 0);  // no lock left on the page
  HMBLOCK e = MPOOLALLOC(p, 1024);
  EXPECT_EQ(e >> 16, 5u);
  // Without the evict-one flag the whole cache was emptied for it.
  EXPECT_EQ(p->iNumPagesInCache, 1);
  EXPECT_EQ(p->dwPagesWritten, 4u);
  MPOOLDELETE(p);
}

TEST_F(MPool, EvictOneTakesTheOldestUnlockedPage) {
  HMPOOL p = NewPool(1024, 10, 3, MPOOL_EVICTONE);
  ASSERT_NE(p, nullptr);
  HMBLOCK h[3];
  for (int i = 0; i < 3; ++i) h[i] = MPOOLALLOC(p, 1024);
  // After the lock on page 0, pages 1 and 2 are touched in turn: page 0
  // is the oldest but locked, so page 1 goes.
  void *locked = MPOOLLOCK(p, h[0]);
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(MPOOLUNLOCK(p, h[1]), 0);  // reaches the page (stamps it), holds no lock
  EXPECT_EQ(MPOOLUNLOCK(p, h[2]), 0);
  EXPECT_NE(MPOOLALLOC(p, 1024), 0u);
  EXPECT_EQ(p->iNumPagesInCache, 3);
  EXPECT_FALSE(p->aPageTable[1] & kInMemory);
  EXPECT_TRUE(p->aPageTable[0] & kInMemory);
  EXPECT_TRUE(p->aPageTable[2] & kInMemory);
  // The cache table has no gaps and the entries name their slots.
  for (int i = 0; i < p->iNumPagesInCache; ++i) {
    int page = GetU16(p->aCache[i].image + kPgNo);
    EXPECT_EQ(entry_slot(p->aPageTable[page]), uint32_t(i));
  }
  EXPECT_EQ(entry_slot(p->aPageTable[1]), kNoSlot);
  EXPECT_EQ(p->aPageTable[1] & 0x3, kExists);
  MPOOLUNLOCK(p, h[0]);
  MPOOLDELETE(p);
}

TEST_F(MPool, PagesSurviveEvictionAndReload) {
  HMPOOL p = NewPool(1024, 64, 2);
  ASSERT_NE(p, nullptr);
  auto fill = [p](HMBLOCK h, int i) {
    auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, h));
    ASSERT_NE(b, nullptr);
    std::memset(b, i & 0xFF, 20);
    std::memcpy(b, &i, sizeof i);
    EXPECT_EQ(MPOOLUNLOCK(p, h), 1);
  };
  auto check = [p](HMBLOCK h, int i) {
    auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, h));
    ASSERT_NE(b, nullptr) << i;
    int v;
    std::memcpy(&v, b, sizeof v);
    EXPECT_EQ(v, i);
    EXPECT_EQ(b[19], uint8_t(i & 0xFF));
    MPOOLUNLOCK(p, h);
  };
  std::vector<HMBLOCK> blocks;
  for (int i = 0; i < 600; ++i) {
    HMBLOCK h = MPOOLALLOC(p, uint16_t(20 + i % 50));
    ASSERT_NE(h, 0u);
    fill(h, i);
    blocks.push_back(h);
  }
  // Every third block is freed and its room given out again.
  for (size_t i = 0; i < blocks.size(); i += 3) blocks[i] = MPOOLFREE(p, blocks[i]);
  const int pages_before = int(std::count_if(std::begin(p->aPageTable), std::end(p->aPageTable),
                                             [](uint32_t e) { return e & kExists; }));
  for (size_t i = 0; i < blocks.size(); i += 3) {
    blocks[i] = MPOOLALLOC(p, 20);
    ASSERT_NE(blocks[i], 0u);
    fill(blocks[i], int(i) + 1000);
  }
  EXPECT_EQ(std::count_if(std::begin(p->aPageTable), std::end(p->aPageTable), [](uint32_t e) { return e & kExists; }),
            pages_before);
  for (size_t i = 0; i < blocks.size(); ++i) check(blocks[i], i % 3 ? int(i) : int(i) + 1000);
  EXPECT_GT(p->dwPagesRead, 0u);
  EXPECT_GT(p->dwPagesWritten, 0u);
  MPOOLDELETE(p);
}

TEST_F(MPool, TempFileLifeAndLayout) {
  HMPOOL p = NewPool(1024, 8, 2);
  ASSERT_NE(p, nullptr);
  const std::string name = p->szFileName;
  EXPECT_EQ(name.rfind(dir_ + "/PMF", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
  EXPECT_TRUE(Exists(name));
  struct stat st;
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  MPOOLDELETE(p);
  EXPECT_FALSE(Exists(name));
  EXPECT_TRUE(files().empty());

  // Kept with flag 0x1: the header, then each page image in its place.
  p = NewPool(1024, 8, 2, MPOOL_KEEPFILE);
  ASSERT_NE(p, nullptr);
  const std::string kept = p->szFileName;
  HMBLOCK h = MPOOLALLOC(p, 8);
  auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, h));
  std::memcpy(b, "ABCDEFGH", 8);
  MPOOLUNLOCK(p, h);
  MPOOLDELETE(p);
  std::vector<uint8_t> f = ReadFile(kept);
  const int hs = 12590 + 4 * 2, pbs = 1024 + 28;
  ASSERT_EQ(f.size(), size_t(hs + pbs));
  const uint8_t *q = f.data();
  EXPECT_EQ(GetU16(q + 0), 1024);       // wPageSize
  EXPECT_EQ(GetU32(q + 2), 1052u);      // lPageBlockSize
  EXPECT_EQ(GetU16(q + 6), 8);          // iMaxTotalPages
  EXPECT_EQ(GetU16(q + 8), 2);          // iMaxCachePages
  EXPECT_EQ(GetU16(q + 10), 0);         // iNumPagesInCache, all unloaded
  EXPECT_EQ(GetU16(q + 12), 0);         // iLastAllocatedPage
  EXPECT_EQ(GetU16(q + 14), 1);         // wFlags
  EXPECT_EQ(GetU16(q + 16), hs);        // wHeaderSize
  EXPECT_EQ(GetU32(q + 18), 0u);        // hTable
  EXPECT_STREQ(reinterpret_cast<const char *>(q + 22), kept.c_str());
  EXPECT_EQ(q[278], 0);               // szPoolName
  EXPECT_EQ(GetU32(q + 294), 0u);       // hFile, written as 0
  EXPECT_EQ(GetU32(q + 298), 0x03F4C002u);  // page 0: exists, slot 0xC00, 1012 bytes free
  EXPECT_EQ(GetU32(q + 302), 0x0000C000u);  // page 1: never made
  for (int i = 12586; i < hs; ++i) EXPECT_EQ(q[i], 0) << i;  // cache table and spare
  const uint8_t *pg = q + hs;
  EXPECT_EQ(GetU16(pg + 0), 0);         // iPageNo
  EXPECT_NE(GetU32(pg + 2), 0u);        // dwAge: stamped
  EXPECT_EQ(GetU16(pg + 6), 0);         // wLockCount
  EXPECT_EQ(GetU16(pg + 8), 1);         // wAllocCount
  EXPECT_EQ(GetU16(pg + 10), 2);        // wTotalBlocks
  EXPECT_EQ(GetU16(pg + 12), 1);        // wFreeBlocks
  EXPECT_EQ(GetU16(pg + 14), 0);        // wFirstFree
  EXPECT_EQ(GetU16(pg + 16), 1012);     // wNumFreeBytes
  EXPECT_EQ(GetU16(pg + 18), 0);        // wState
  EXPECT_EQ(GetU32(pg + 20), 0u);       // reserved
  const uint8_t *data = pg + 24;
  EXPECT_EQ(GetU16(data + 0), 1012);    // the free block at 0
  EXPECT_EQ(GetU16(data + 2), 0xFFFF);
  EXPECT_EQ(GetU16(data + 1016), 8);    // the block in use
  EXPECT_EQ(GetU16(data + 1018), 0xFFFE);
  EXPECT_EQ(std::memcmp(data + 1020, "ABCDEFGH", 8), 0);
}

TEST_F(MPool, ForgedAndFreedHandlesAreRefused) {
  HMPOOL p = NewPool(1024, 4, 4);
  ASSERT_NE(p, nullptr);
  HMBLOCK a = MPOOLALLOC(p, 16), b = MPOOLALLOC(p, 16);
  // Bytes inside a block that look like a block header in use.
  auto *pa = static_cast<uint8_t *>(MPOOLLOCK(p, a));
  PutU16(pa + 4, 4);
  PutU16(pa + 6, 0xFFFE);
  MPOOLUNLOCK(p, a);
  const HMBLOCK forged[] = {
      0x00000000u | (a & 0xFFFF),  // page number -1
      (5u << 16) | (a & 0xFFFF),   // beyond the page limit
      0xFFFF0000u | 4u,            // far beyond
      (2u << 16) | (a & 0xFFFF),   // a page never made
      a & 0xFFFF0000u,             // offset 0
      (a & 0xFFFF0000u) | 2u,      // offset inside the first header
      a + 8,                       // into the block's bytes, at the fake header
      (a & 0xFFFF0000u) | 4u,      // the free block at 0
      (a & 0xFFFF0000u) | 1028u,   // past the data area
      (a & 0xFFFF0000u) | 0xFFFFu,
  };
  const std::vector<std::pair<int, int>> before = FreeList(p, 0);
  for (HMBLOCK h : forged) {
    EXPECT_EQ(MPOOLLOCK(p, h), nullptr) << std::hex << h;
    EXPECT_EQ(MPOOLUNLOCK(p, h), 0) << std::hex << h;
    EXPECT_EQ(MPOOLFREE(p, h), 0u);
  }
  EXPECT_EQ(FreeList(p, 0), before);
  EXPECT_EQ(PageWord(p, 0, kPgAllocCount), 2);
  EXPECT_EQ(PageWord(p, 0, kPgLockCount), 0);
  EXPECT_FALSE(p->aPageTable[1] & kExists);

  // Freed twice: the second free changes nothing, and the handle no longer locks.
  MPOOLFREE(p, b);
  const auto after_one = FreeList(p, 0);
  const uint16_t free_bytes = PageWord(p, 0, kPgNumFreeBytes);
  MPOOLFREE(p, b);
  EXPECT_EQ(FreeList(p, 0), after_one);
  EXPECT_EQ(PageWord(p, 0, kPgNumFreeBytes), free_bytes);
  EXPECT_EQ(PageWord(p, 0, kPgAllocCount), 1);
  EXPECT_EQ(MPOOLLOCK(p, b), nullptr);
  EXPECT_EQ(MPOOLUNLOCK(p, b), 0);
  EXPECT_NE(MPOOLLOCK(p, a), nullptr);
  EXPECT_EQ(MPOOLUNLOCK(p, a), 1);
  EXPECT_EQ(MPOOLLOCK(nullptr, a), nullptr);
  EXPECT_EQ(MPOOLUNLOCK(nullptr, a), 0);
  EXPECT_EQ(MPOOLFREE(nullptr, a), 0u);
  EXPECT_EQ(MPOOLLOCK(p, 0), nullptr);
  MPOOLDELETE(p);
}

TEST_F(MPool, StaleHandleIntoReusedRoomIsRefused) {
  HMPOOL p = NewPool(1024, 4, 4);
  ASSERT_NE(p, nullptr);
  HMBLOCK x = MPOOLALLOC(p, 8), y = MPOOLALLOC(p, 8);  // headers at 1016 and 1004
  MPOOLFREE(p, y);
  MPOOLFREE(p, x);  // both merged into the free block at 0
  HMBLOCK big = MPOOLALLOC(p, 1024);
  ASSERT_EQ(big, (1u << 16) | 4u);
  // The new owner's bytes where y's header was say "in use".
  auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, big));
  PutU16(b + 1000, 8);
  PutU16(b + 1002, 0xFFFE);
  MPOOLUNLOCK(p, big);
  EXPECT_EQ(MPOOLLOCK(p, y), nullptr);
  EXPECT_EQ(MPOOLFREE(p, y), 0u);
  EXPECT_EQ(PageWord(p, 0, kPgAllocCount), 1);
  EXPECT_EQ(FreeList(p, 0).size(), 0u);
  MPOOLDELETE(p);
}

TEST_F(MPool, DamagedPageOnFileIsNotLoaded) {
  HMPOOL p = NewPool(1024, 4, 1);
  ASSERT_NE(p, nullptr);
  HMBLOCK a = MPOOLALLOC(p, 1024), b = MPOOLALLOC(p, 1024);  // page 0 goes to the file
  ASSERT_FALSE(p->aPageTable[0] & kInMemory);
  // Block size of page 0's only block made to run past the page.
  FILE *f = std::fopen(p->szFileName, "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, p->wHeaderSize + 24, SEEK_SET);
  std::fputc(0xFF, f);
  std::fputc(0xFF, f);
  std::fclose(f);
  EXPECT_EQ(MPOOLLOCK(p, a), nullptr);
  EXPECT_NE(MPOOLLOCK(p, b), nullptr);
  MPOOLUNLOCK(p, b);
  MPOOLDELETE(p);
}

TEST_F(MPool, PageCutShortOnFileIsNotLoaded) {
  HMPOOL p = NewPool(1024, 4, 1);
  ASSERT_NE(p, nullptr);
  HMBLOCK a = MPOOLALLOC(p, 1024);
  HMBLOCK b = MPOOLALLOC(p, 1024);  // page 0 goes to the file
  auto *data = static_cast<uint8_t *>(MPOOLLOCK(p, b));
  ASSERT_NE(data, nullptr);
  std::memset(data, 0xAB, 1024);
  MPOOLUNLOCK(p, b);
  ASSERT_NE(MPOOLLOCK(p, a), nullptr);  // page 1, the file's last, goes there too
  MPOOLUNLOCK(p, a);
  ASSERT_FALSE(p->aPageTable[1] & kInMemory);
  // The file ends inside page 1's block: what is missing must not read as
  // zeros.
  ASSERT_EQ(::truncate(p->szFileName, off_t(p->wHeaderSize) + off_t(p->lPageBlockSize) + 200), 0);
  EXPECT_EQ(MPOOLLOCK(p, b), nullptr);
  MPOOLDELETE(p);
}

TEST_F(MPool, FailedEvictionKeepsThePage) {
  // Writes to /dev/full fail; the pool reaches it through a link of its own
  // (and keeps its file) so that nothing but the link is ever removed.
  const std::string name = path("full");
  ASSERT_EQ(symlink("/dev/full", name.c_str()), 0);
  HMPOOL p = NewPool(1024, 4, 1, MPOOL_KEEPFILE, name.c_str());
  if (!p) GTEST_SKIP() << "/dev/full cannot be opened here";
  HMBLOCK a = MPOOLALLOC(p, 16);
  auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, a));
  std::memcpy(b, "kept", 5);
  MPOOLUNLOCK(p, a);
  EXPECT_EQ(MPOOLALLOC(p, 1024), 0u);  // needs page 1; page 0 cannot be written out
  EXPECT_TRUE(p->aPageTable[0] & kInMemory);
  b = static_cast<uint8_t *>(MPOOLLOCK(p, a));
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(reinterpret_cast<char *>(b), "kept");
  MPOOLUNLOCK(p, a);
  EXPECT_EQ(MPOOLDELETE(p), 1);
}

TEST_F(MPool, OwnNamesNeverFollowPlantedLinks) {
  // The next names the counter will give are taken by links: one to a file
  // that must not be truncated, and dangling ones whose targets must not
  // be created.
  char probe[128];
  W_GETTEMPFILENAME(nullptr, "PMF", probe);
  const std::string prefix = dir_ + "/PMF";
  ASSERT_EQ(std::string(probe).rfind(prefix, 0), 0u) << probe;
  const int n = std::atoi(probe + prefix.size());
  const std::string victim = path("victim");
  { std::ofstream(victim) << "precious"; }
  for (int i = 1; i <= 6; ++i) {
    const std::string link = prefix + std::to_string(n + i) + ".TMP";
    const std::string target = i == 3 ? victim : path("target" + std::to_string(i));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  }
  HMPOOL p = NewPool(1024, 4, 2);
  ASSERT_NE(p, nullptr);
  const std::string name = p->szFileName;
  struct stat st;
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  MPOOLALLOC(p, 1024);
  MPOOLDELETE(p);
  EXPECT_FALSE(Exists(name));
  std::vector<uint8_t> v = ReadFile(victim);
  EXPECT_EQ(std::string(v.begin(), v.end()), "precious");
  for (int i = 1; i <= 6; ++i) {
    EXPECT_FALSE(Exists(path("target" + std::to_string(i))));
    struct stat ls;
    EXPECT_EQ(lstat((prefix + std::to_string(n + i) + ".TMP").c_str(), &ls), 0);
    EXPECT_TRUE(S_ISLNK(ls.st_mode));
  }
}

TEST_F(MPool, DumpWritesHeaderAndPageWalks) {
  HMPOOL p = NewPool(1024, 4, 2);
  ASSERT_NE(p, nullptr);
  MPOOLALLOC(p, 8);
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  ASSERT_NE(out, nullptr);
  MPoolDump(p, out);
  std::fclose(out);
  const std::string s(text, len);
  std::free(text);
  for (const char *want : {"wPageSize           = 1024\n", "lPageBlockSize      = 1052\n", "wFlags              = 0\n",
                           "wHeaderSize         = 12598\n", "szPoolName          = []\n",
                           " *********************************\n[0] iPageNo=0 iCacheNo=0\n",
                           "wNumTotalBlocks = 2 wNumFreeBlock = 1\n", "\twNumFreeBytes  =1012\n",
                           "\tPage Walk Full Heap:\n"
                           "BNo=[0] LAST FREE Offset=[    0] Size=[ 1012] Next=[65535] Total=[ 1016]\n"
                           "BNo=[1] INUSE     Offset=[ 1016] Size=[    8] Next=[65534] Total=[   12]\n"
                           "\t-----------------------------\n"
                           "\tPage Walk Free Heap:\n"
                           "BNo=[0] LAST FREE Offset=[    0] Size=[ 1012] Next=[65535] Total=[ 1016]\n"
                           "\t-----------------------------\n"})
    EXPECT_NE(s.find(want), std::string::npos) << want << "\n--- in ---\n" << s;
  MPOOLDELETE(p);
}

// Random allocations and frees through a small cache: every live block
// keeps its bytes, and every page that comes back from the file passes the
// load-time check of its block layout (a failed check would fail the lock).
TEST_F(MPool, RandomAllocFreeKeepsEveryBlock) {
  HMPOOL p = NewPool(1024, 40, 3);
  ASSERT_NE(p, nullptr);
  struct Live {
    HMBLOCK h;
    uint16_t size;
    uint8_t fill;
  };
  std::vector<Live> live;
  uint32_t x = 12345;
  auto rnd = [&x] { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; };
  auto check = [p](const Live &l) {
    auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, l.h));
    if (!b) return false;
    bool ok = true;
    for (int i = 0; i < l.size; ++i) ok = ok && b[i] == uint8_t(l.fill + i);
    MPOOLUNLOCK(p, l.h);
    return ok;
  };
  for (int op = 0; op < 6000; ++op) {
    if (live.empty() || rnd() % 100 < 55) {
      const uint16_t size = uint16_t(1 + rnd() % 300);
      HMBLOCK h = MPOOLALLOC(p, size);
      if (!h) continue;  // full for now
      const uint8_t fill = uint8_t(rnd());
      auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, h));
      ASSERT_NE(b, nullptr);
      for (int i = 0; i < size; ++i) b[i] = uint8_t(fill + i);
      MPOOLUNLOCK(p, h);
      live.push_back({h, size, fill});
    } else {
      const size_t i = rnd() % live.size();
      ASSERT_TRUE(check(live[i])) << op;
      MPOOLFREE(p, live[i].h);
      live[i] = live.back();
      live.pop_back();
    }
  }
  for (const Live &l : live) EXPECT_TRUE(check(l));
  EXPECT_GT(p->dwPagesRead, 100u);
  MPOOLDELETE(p);
}
