#include <gtest/gtest.h>

#include <cstring>

#include "tests/toolkit/storage/mpool_testutil.h"
#include "toolkit/storage/mtable.h"
#include "tx26wd16.h"

using namespace mpool;

namespace {

class MTable : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    ASSERT_EQ(MPOOLNEW(&pool_, 32000, 16, 16, 0, nullptr, 0, 0), 1);
  }
  void TearDown() override {
    MPOOLDELETE(pool_);
    PoolTest::TearDown();
  }
  TableShape Shape(HMBLOCK t) { return ShapeOf(pool_, t); }
  HMPOOL pool_ = nullptr;
};

}  // namespace

TEST_F(MTable, NewShapes) {
  EXPECT_EQ(MTABLENEW(pool_, 100, 0), 0u);
  EXPECT_EQ(MTABLENEW(pool_, 100000, 4097), 0u);
  EXPECT_EQ(MTABLENEW(nullptr, 100, 10), 0u);
  EXPECT_EQ(MTABLENEW(pool_, 0, 10), 0u);  // could hold nothing
  EXPECT_EQ(AllocCount(pool_), 0);

  HMBLOCK leaf = MTABLENEW(pool_, 10, 100);  // gets range slots
  ASSERT_NE(leaf, 0u);
  TableShape s = Shape(leaf);
  EXPECT_EQ(s.slots, 10u);
  EXPECT_EQ(s.range, 10u);
  EXPECT_EQ(s.size, 12u + 4 * 10);
  HMBLOCK big = MTABLENEW(pool_, 1u << 24, 4096);
  ASSERT_NE(big, 0u);
  EXPECT_EQ(Shape(big).size, 12u + 4 * 4096);

  // A reused block starts empty all the same: the rest of the page is taken,
  // so the only free block is the one just freed.
  HMBLOCK junk = MPOOLALLOC(pool_, 52);
  std::memset(MPOOLLOCK(pool_, junk), 0x5A, 52);
  MPOOLUNLOCK(pool_, junk);
  ASSERT_EQ(FreeList(pool_, 0).size(), 1u);
  ASSERT_NE(MPOOLALLOC(pool_, uint16_t(FreeList(pool_, 0)[0].second)), 0u);
  MPOOLFREE(pool_, junk);
  HMBLOCK fresh = MTABLENEW(pool_, 10, 10);
  EXPECT_EQ(fresh, junk);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(MTABLEGETHANDLE(pool_, fresh, i), 0u);
}

TEST_F(MTable, StoresWithinTheSlotsOnly) {
  struct Case {
    uint32_t range, slots, first_bad;
  } cases[] = {
      {10, 100, 10},      // leaf of 10
      {16, 16, 16},       // leaf
      {256, 16, 256},     // two levels, as a grid's column table
      {1000, 10, 100},    // slot number 10 for index 100 is beyond the slots
      {0x40000, 512, 0x40000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.range << "/" << c.slots);
    HMBLOCK t = MTABLENEW(pool_, c.range, c.slots);
    ASSERT_NE(t, 0u);
    for (uint32_t i : {0u, 1u, c.first_bad / 2, c.first_bad - 1}) {
      EXPECT_EQ(MTABLESETHANDLE(pool_, t, i, i + 7), t) << i;
      EXPECT_EQ(MTABLEGETHANDLE(pool_, t, i), i + 7) << i;
    }
    const int blocks = AllocCount(pool_);
    for (uint32_t i : {c.first_bad, c.first_bad + 1, 0xFFFFFFFFu}) {
      EXPECT_EQ(MTABLESETHANDLE(pool_, t, i, 1), 0u) << i;
      EXPECT_EQ(MTABLEGETHANDLE(pool_, t, i), 0u) << i;
    }
    EXPECT_EQ(AllocCount(pool_), blocks);  // a failed store leaves nothing behind
    // Storing 0 empties the place.
    EXPECT_EQ(MTABLESETHANDLE(pool_, t, 1, 0), t);
    EXPECT_EQ(MTABLEGETHANDLE(pool_, t, 1), 0u);
    MTABLEDELETE(pool_, t);
  }
  EXPECT_EQ(AllocCount(pool_), 0);
  EXPECT_EQ(MTABLESETHANDLE(pool_, 0, 0, 1), 0u);
  EXPECT_EQ(MTABLEGETHANDLE(pool_, 0, 0), 0u);
}

TEST_F(MTable, FullRangeRoundTripAndDelete) {
  HMBLOCK t = MTABLENEW(pool_, 1000, 10);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(MTABLESETHANDLE(pool_, t, i, 0x10000 + i), t);
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(MTABLEGETHANDLE(pool_, t, i), 0x10000 + i);
  // Range 1000 over 10 slots: the top, 10 inner tables of range 100, each
  // with one leaf of 10.
  EXPECT_EQ(AllocCount(pool_), 21);
  std::vector<uint32_t> seen;
  mtable::ForEachValue(
      pool_, t, [](uint32_t v, void *u) { static_cast<std::vector<uint32_t> *>(u)->push_back(v); }, &seen);
  ASSERT_EQ(seen.size(), 100u);
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(seen[i], 0x10000 + i);
  EXPECT_EQ(MTABLEDELETE(pool_, t), 0u);
  EXPECT_EQ(AllocCount(pool_), 0);
  EXPECT_EQ(MTABLEDELETE(pool_, 0), 0u);
}

TEST_F(MTable, SubTableThatCannotTakeTheValueIsFreed) {
  // Range 20 over 16 slots: slot 1 gets a sub-table of range 1, so only
  // index 16 lands there; index 17 fails after the sub-table was made.
  HMBLOCK t = MTABLENEW(pool_, 20, 16);
  EXPECT_EQ(MTABLESETHANDLE(pool_, t, 17, 5), 0u);
  EXPECT_EQ(AllocCount(pool_), 1);
  EXPECT_EQ(MTABLESETHANDLE(pool_, t, 16, 5), t);
  EXPECT_EQ(MTABLEGETHANDLE(pool_, t, 16), 5u);
  EXPECT_EQ(AllocCount(pool_), 2);
  // One slot over a larger range would make sub-tables as large as itself
  // for ever: refused.
  HMBLOCK one = MTABLENEW(pool_, 5, 1);
  EXPECT_EQ(MTABLESETHANDLE(pool_, one, 0, 5), 0u);
  EXPECT_EQ(AllocCount(pool_), 3);
}

TEST_F(MTable, DamagedTablesAreNotFollowed) {
  // A block that is no table: its slot count runs past the block.
  HMBLOCK junk = MPOOLALLOC(pool_, 16);
  auto *b = static_cast<uint8_t *>(MPOOLLOCK(pool_, junk));
  PutU32(b, 4000);
  PutU32(b + 4, 4000);
  MPOOLUNLOCK(pool_, junk);
  EXPECT_EQ(MTABLESETHANDLE(pool_, junk, 3, 1), 0u);
  EXPECT_EQ(MTABLEGETHANDLE(pool_, junk, 3), 0u);
  EXPECT_EQ(MTABLEGETHANDLE(pool_, junk + 4, 0), 0u);  // no block at all

  // An inner table whose slot names the table itself.
  HMBLOCK t = MTABLENEW(pool_, 100, 10);
  ASSERT_EQ(MTABLESETHANDLE(pool_, t, 55, 9), t);
  b = static_cast<uint8_t *>(MPOOLLOCK(pool_, t));
  PutU32(b + 8, t);  // slot 0
  MPOOLUNLOCK(pool_, t);
  EXPECT_EQ(MTABLEGETHANDLE(pool_, t, 3), 0u);
  EXPECT_EQ(MTABLESETHANDLE(pool_, t, 3, 1), 0u);
  EXPECT_EQ(MTABLEGETHANDLE(pool_, t, 55), 9u);
  int visits = 0;
  mtable::ForEachValue(pool_, t, [](uint32_t, void *u) { ++*static_cast<int *>(u); }, &visits);
  EXPECT_EQ(visits, 1);
  MTABLEDELETE(pool_, t);
  EXPECT_EQ(AllocCount(pool_), 1);  // only the junk block is left
}
