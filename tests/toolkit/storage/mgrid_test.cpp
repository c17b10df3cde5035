#include <gtest/gtest.h>

#include <cstring>

#include "tests/toolkit/storage/mpool_testutil.h"
#include "tx26wd16.h"

using namespace mpool;

namespace {

uint32_t Slot(HMPOOL p, HMBLOCK t, uint32_t i) {
  auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, t));
  uint32_t v = GetU32(b + 8 + 4 * i);
  MPOOLUNLOCK(p, t);
  return v;
}

// The pattern of the i-th stored cell: 26 bytes, distinct for each i.
void Pattern(uint32_t i, uint8_t out[26]) {
  uint32_t x = i * 2654435761u + 1;
  for (int k = 0; k < 26; ++k) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    out[k] = uint8_t(x);
  }
  std::memcpy(out, &i, sizeof i);
}

}  // namespace

using MGrid = PoolTest;

TEST_F(MGrid, ShapesOfGridAndColumnTables) {
  HMPOOL p = NewPool(8000, 3000, 6);
  HMBLOCK g = MGRIDNEW(p);
  ASSERT_NE(g, 0u);
  EXPECT_EQ(ShapeOf(p, g), (TableShape{512, 0x40000, 2060}));
  // A fresh grid answers 0 everywhere without allocating.
  const uint16_t free_bytes = PageWord(p, 0, kPgNumFreeBytes);
  for (uint32_t row : {0u, 1u, 511u, 512u, 262143u, 262144u})
    EXPECT_EQ(MGRIDGETHANDLE(p, g, row, 3, 0), 0u);
  EXPECT_EQ(MTABLEGETHANDLE(p, g, 1000), 0u);
  EXPECT_EQ(PageWord(p, 0, kPgNumFreeBytes), free_bytes);
  EXPECT_EQ(AllocCount(p), 1);

  // One stored cell: four table blocks.
  EXPECT_EQ(MGRIDSETHANDLE(p, g, 700, 20, 0, 0xABCD), g);
  EXPECT_EQ(AllocCount(p), 4);
  HMBLOCK row_leaf = Slot(p, g, 1);
  EXPECT_EQ(ShapeOf(p, row_leaf), (TableShape{512, 512, 2060}));
  HMBLOCK columns = Slot(p, row_leaf, 700 - 512);
  EXPECT_EQ(columns, MTABLEGETHANDLE(p, g, 700));
  EXPECT_EQ(ShapeOf(p, columns), (TableShape{16, 256, 76}));
  HMBLOCK column_leaf = Slot(p, columns, 1);
  EXPECT_EQ(ShapeOf(p, column_leaf), (TableShape{16, 16, 76}));
  EXPECT_EQ(Slot(p, column_leaf, 4), 0xABCDu);
  EXPECT_EQ(MGRIDGETHANDLE(p, g, 700, 20, 0), 0xABCDu);
  MPOOLDELETE(p);
}

TEST_F(MGrid, CornersStoreAndOutsideLeavesNothing) {
  HMPOOL p = NewPool(8000, 3000, 6);
  HMBLOCK g = MGRIDNEW(p);
  const uint32_t rows[] = {0, 262143};
  const uint16_t cols[] = {0, 255};
  uint32_t v = 1;
  for (uint32_t r : rows)
    for (uint16_t c : cols) EXPECT_EQ(MGRIDSETHANDLE(p, g, r, c, 0, v++), g);
  v = 1;
  for (uint32_t r : rows)
    for (uint16_t c : cols) EXPECT_EQ(MGRIDGETHANDLE(p, g, r, c, 0), v++);
  const int blocks = AllocCount(p);
  EXPECT_EQ(MGRIDSETHANDLE(p, g, 262144, 0, 0, 9), 0u);  // new row: the column table made goes again
  EXPECT_EQ(MGRIDSETHANDLE(p, g, 5, 256, 0, 9), 0u);
  EXPECT_EQ(MGRIDSETHANDLE(p, g, 0, 256, 0, 9), 0u);     // row with a column table
  EXPECT_EQ(AllocCount(p), blocks);
  EXPECT_EQ(MGRIDGETHANDLE(p, g, 262144, 0, 0), 0u);
  EXPECT_EQ(MGRIDGETHANDLE(p, g, 5, 256, 0), 0u);
  EXPECT_EQ(MTABLEGETHANDLE(p, g, 5), 0u);
  EXPECT_EQ(MGRIDGETHANDLE(p, g, 0, 256, 0), 0u);  // not wrapped onto column 0 of row 1
  // Storing 0 empties a cell; a replaced value reads back.
  EXPECT_EQ(MGRIDSETHANDLE(p, g, 0, 0, 0, 0), g);
  EXPECT_EQ(MGRIDGETHANDLE(p, g, 0, 0, 0), 0u);
  EXPECT_EQ(MGRIDSETHANDLE(p, g, 0, 255, 0, 77), g);
  EXPECT_EQ(MGRIDGETHANDLE(p, g, 0, 255, 0), 77u);
  EXPECT_EQ(MGRIDSETHANDLE(p, 0, 0, 0, 0, 1), 0u);
  EXPECT_EQ(MGRIDGETHANDLE(p, 0, 0, 0, 0), 0u);

  EXPECT_EQ(MGRIDDELETE(p, g), 0u);
  EXPECT_EQ(AllocCount(p), 0);
  MPOOLDELETE(p);
}

TEST_F(MGrid, FullPoolFailsTheStoreAndLeavesTheGridAsItWas) {
  // One page of 8192 bytes: the grid, a row leaf and one row's column
  // tables, then a filler that leaves a single free block of 76 bytes,
  // enough for a new column table but not for what it needs next.
  struct Case {
    const char *what;
    uint32_t row;
  } cases[] = {{"column leaf missing", 1}, {"row leaf missing", 512}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HMPOOL p = NewPool(8192, 1, 1);
    HMBLOCK g = MGRIDNEW(p);
    ASSERT_EQ(MGRIDSETHANDLE(p, g, 0, 0, 0, 42), g);
    auto fl = FreeList(p, 0);
    ASSERT_EQ(fl.size(), 1u);
    ASSERT_NE(MPOOLALLOC(p, uint16_t(fl[0].second - 80)), 0u);
    ASSERT_EQ(FreeList(p, 0), (std::vector<std::pair<int, int>>{{0, 76}}));
    const int blocks = AllocCount(p);
    EXPECT_EQ(MGRIDSETHANDLE(p, g, c.row, 3, 0, 43), 0u);
    EXPECT_EQ(AllocCount(p), blocks);
    EXPECT_EQ(FreeList(p, 0), (std::vector<std::pair<int, int>>{{0, 76}}));
    EXPECT_EQ(MTABLEGETHANDLE(p, g, c.row), 0u);
    EXPECT_EQ(MGRIDGETHANDLE(p, g, c.row, 3, 0), 0u);
    EXPECT_EQ(MGRIDGETHANDLE(p, g, 0, 0, 0), 42u);
    // The room is still there for a store into the row that has its tables.
    EXPECT_EQ(MGRIDSETHANDLE(p, g, 0, 200, 0, 44), g);
    EXPECT_EQ(MGRIDGETHANDLE(p, g, 0, 200, 0), 44u);
    // Nothing left at all: the column table cannot be made.
    EXPECT_EQ(MGRIDSETHANDLE(p, g, 2, 0, 0, 45), 0u);
    MPOOLDELETE(p);
  }
}

// Fills a pool of the smallest class (3000-byte pages, 2000 of them, 4 in
// memory) with as many 26-byte cell blocks as it holds, entered in a grid
// 10 to a row, and reads every one back after its page has been written
// out and read in again.
TEST_F(MGrid, SpillFillsTheSmallestClassAndReadsEverythingBack) {
  HMPOOL p = NewPool(3000, 2000, 4);
  HMBLOCK g = MGRIDNEW(p);
  ASSERT_NE(g, 0u);
  uint32_t n = 0;
  uint8_t want[26], got[26];
  for (;; ++n) {
    HMBLOCK h = MPOOLALLOC(p, 26);
    if (!h) break;
    auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, h));
    ASSERT_NE(b, nullptr);
    Pattern(n, want);
    std::memcpy(b, want, 26);
    ASSERT_EQ(MPOOLUNLOCK(p, h), 1);
    if (!MGRIDSETHANDLE(p, g, n / 10, uint16_t(n % 10), 0, h)) {
      MPOOLFREE(p, h);
      break;
    }
  }
  // 6,000,000 bytes of pages, about 49 of them per cell.
  EXPECT_GT(n, 110000u);
  EXPECT_LT(n, 130000u);
  int pages = 0;
  for (uint32_t e : p->aPageTable) pages += (e & kExists) != 0;
  EXPECT_EQ(pages, 2000);
  const uint32_t read_before = p->dwPagesRead;
  for (uint32_t i = 0; i < n; ++i) {
    HMBLOCK h = MGRIDGETHANDLE(p, g, i / 10, uint16_t(i % 10), 0);
    ASSERT_NE(h, 0u) << i;
    auto *b = static_cast<uint8_t *>(MPOOLLOCK(p, h));
    ASSERT_NE(b, nullptr) << i;
    std::memcpy(got, b, 26);
    MPOOLUNLOCK(p, h);
    Pattern(i, want);
    ASSERT_EQ(std::memcmp(got, want, 26), 0) << i;
  }
  EXPECT_EQ(MGRIDGETHANDLE(p, g, n / 10, uint16_t(n % 10), 0), 0u);
  EXPECT_GE(p->dwPagesRead - read_before, 1996u);  // every page came back from the file
  EXPECT_GT(p->dwPagesWritten, 1996u);
  EXPECT_LE(p->iNumPagesInCache, 4);
  MPOOLDELETE(p);
  EXPECT_TRUE(files().empty());
}
