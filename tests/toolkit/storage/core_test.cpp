/*
 * Checks the core allocator by its counters and the bounded string copy by its result. Counters
 * are compared between snapshots, so earlier allocations in the process do not matter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tx26wd16.h"

TEST(Core, AllocPtrIsZeroFilledAndCounted) {
  int32_t before[4], after[4];
  ASSERT_EQ(COREMEMINFOGET(before), 1);
  auto *p = static_cast<unsigned char *>(COREALLOCPTR(100, 0, nullptr, 0));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(COREFREEPTR(p), 0);
  ASSERT_EQ(COREMEMINFOGET(after), 1);
  // After an allocation and its free, entry 0 is back where it was, while entries 2 and 3 stay one
  // higher.
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[2], before[2] + 1);
  EXPECT_EQ(after[3], before[3] + 1);
}

TEST(Core, FreePtrOfNullChangesNoCounter) {
  int32_t before[4], after[4];
  COREMEMINFOGET(before);
  EXPECT_EQ(COREFREEPTR(nullptr), 0);
  COREMEMINFOGET(after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

TEST(Strings, StrMemCpyBounds) {
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(W_STRMEMCPY(buf, "abc", 0), 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(W_STRMEMCPY(buf, "abc", 1), 1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(W_STRMEMCPY(buf, nullptr, 8), 1);
  EXPECT_STREQ(buf, "");
  // The result counts the terminator: seven characters and the NUL make 8.
  EXPECT_EQ(W_STRMEMCPY(buf, "abcdefghij", 8), 8);
  EXPECT_STREQ(buf, "abcdefg");
}
