// Shared counters under real threads (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tx26wd16.h"

TEST(Threads, TemporaryNamesAreDistinct) {
  testfiles::TempDir dir;
  std::string d = dir.path() + "/";
  constexpr int kPerThread = 300;
  std::vector<std::string> names[2];
  // Each thread fills only its own vector, so the lists need no lock and the shared name counter
  // is what is put to the test.
  auto work = [&](int t) {
    char out[128];
    for (int i = 0; i < kPerThread; ++i) {
      W_GETTEMPFILENAME(d.c_str(), "THR", out);
      names[t].push_back(out);
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  std::set<std::string> all(names[0].begin(), names[0].end());
  all.insert(names[1].begin(), names[1].end());
  // A name given out twice would shrink the set below 600.
  EXPECT_EQ(all.size(), size_t(2 * kPerThread));
  EXPECT_EQ(all.count(""), 0u);
}

TEST(Threads, UsageCountersAndTasks) {
  int32_t before[4], after[4];
  COREMEMINFOGET(before);
  constexpr int kRounds = 2000;
  int32_t tasks[2] = {0, 0};
  auto work = [&](int t) {
    // Each thread writes its own element, and the main thread reads both only after the joins.
    tasks[t] = W_GETCURRENTTASK();
    for (int i = 0; i < kRounds; ++i) COREFREEPTR(COREALLOCPTR(16, 0, nullptr, 0));
    BFILE *f = nullptr;
    BFILECREATE(&f, "/dev/null", BFILE_READ);
    BFILECLOSE(f);
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  COREMEMINFOGET(after);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  // One per allocation round plus one for the opened file, from two threads: 2 * (2000 + 1) =
  // 4002. The first two counters must return to their starting values, as everything was released.
  EXPECT_EQ(after[2] - before[2], 2 * (kRounds + 1));
  EXPECT_EQ(after[3] - before[3], 2 * (kRounds + 1));
  EXPECT_NE(tasks[0], 0);
  EXPECT_NE(tasks[0], tasks[1]);
  // The main thread is a task of its own, different from both workers.
  EXPECT_NE(tasks[0], W_GETCURRENTTASK());
  int16_t open = -1;
  FILEINFOGET(&open);
  EXPECT_EQ(open, 0);
}
