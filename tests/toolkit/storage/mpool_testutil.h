// Helpers shared by the pool, table and grid tests: a temporary directory
// that TEMP points to while a test runs, and views of a pool's pages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/storage/mpool.h"

// Every test that makes pool files gets its own directory as TEMP, removed
// afterwards, so nothing is left behind in the shared temporary directory.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tx26pool.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    if (const char *old = std::getenv("TEMP")) old_temp_ = old, had_temp_ = true;
    setenv("TEMP", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_temp_)
      setenv("TEMP", old_temp_.c_str(), 1);
    else
      unsetenv("TEMP");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string &name) const { return (std::filesystem::path(dir_) / name).string(); }

  // Names of the files in the directory, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dir_;

 private:
  std::string old_temp_;
  bool had_temp_ = false;
};

// The image of a page in memory, or null.
inline uint8_t *PageImage(HMPOOL p, int page) {
  uint32_t e = p->aPageTable[page];
  return (e & mpool::kInMemory) ? p->aCache[mpool::entry_slot(e)].image : nullptr;
}
inline uint16_t PageWord(HMPOOL p, int page, mpool::PageField f) {
  const uint8_t *img = PageImage(p, page);
  return img ? GetU16(img + f) : 0xDEAD;
}
// Block headers on the free list of a page in memory: (offset, size).
inline std::vector<std::pair<int, int>> FreeList(HMPOOL p, int page) {
  std::vector<std::pair<int, int>> out;
  const uint8_t *img = PageImage(p, page);
  if (!img) return out;
  const uint8_t *data = img + mpool::kPageHeaderSize;
  for (uint32_t o = GetU16(img + mpool::kPgFirstFree); o != mpool::kEndOfList && out.size() < 10000;
       o = GetU16(data + o + 2))
    out.emplace_back(int(o), int(GetU16(data + o)));
  return out;
}
// Blocks given out on the pages in memory (tests keep every page cached).
inline int AllocCount(HMPOOL p) {
  int n = 0;
  for (int i = 0; i < p->iNumPagesInCache; ++i) n += GetU16(p->aCache[i].image + mpool::kPgAllocCount);
  return n;
}

inline HMPOOL NewPool(uint16_t page_size, int16_t pages, int16_t cache, uint16_t flags = 0,
                      const char *name = nullptr) {
  HMPOOL p = nullptr;
  EXPECT_EQ(MPOOLNEW(&p, page_size, pages, cache, flags, name, 0, 0), 1);
  return p;
}

// Slots and range as stored in a table block, and the block's size.
struct TableShape {
  uint32_t slots, range, size;
  bool operator==(const TableShape &) const = default;
};
inline TableShape ShapeOf(HMPOOL p, HMBLOCK t) {
  uint16_t size = 0;
  auto *b = static_cast<uint8_t *>(PoolLockBlock(p, t, &size));
  if (!b) return {0, 0, 0};
  TableShape s{GetU32(b), GetU32(b + 4), size};
  MPOOLUNLOCK(p, t);
  return s;
}
