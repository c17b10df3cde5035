// Pools made by several threads at once: run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolkit/storage/mpool_testutil.h"
#include "tx26wd16.h"

using namespace mpool;
using MPool = PoolTest;

// Two threads wait at a barrier, then each makes 16 pools, fills and rereads two pages in every
// one, and deletes them. Each thread writes only its own element of names and bad, so these need
// no lock and are checked after the joins.
TEST_F(MPool, ThreadsMakingPoolsGetDistinctFiles) {
  constexpr int kThreads = 2, kPools = 16;
  std::vector<std::string> names[kThreads];
  int bad[kThreads] = {};
  std::barrier start(kThreads);
  auto work = [&](int t) {
    HMPOOL pools[kPools];
    start.arrive_and_wait();
    for (HMPOOL &p : pools) {
      p = nullptr;
      MPOOLNEW(&p, 1024, 4, 1, 0, nullptr, 0, 0);
      // A failed pool leaves names short, which the size check after the joins reports.
      if (!p) continue;
      names[t].push_back(p->szFileName);
      // Two pages through one cached slot: writes and reads the file, and
      // each page must come back with what this thread put into it.
      HMBLOCK a = MPOOLALLOC(p, 1024), b = MPOOLALLOC(p, 1024);
      // Marks run from 0 to 31 and the second page's from 100 to 131, so no two pages share a fill
      // byte.
      const int mark = t * kPools + int(&p - pools);
      if (void *x = MPOOLLOCK(p, a)) std::memset(x, mark, 1024), MPOOLUNLOCK(p, a);
      if (void *y = MPOOLLOCK(p, b)) std::memset(y, mark + 100, 1024), MPOOLUNLOCK(p, b);
      for (int round = 0; round < 2; ++round) {
        // With one cache slot, alternating the pages makes each lock bring its page back from the
        // file.
        for (auto [h, v] : {std::pair{a, mark}, std::pair{b, mark + 100}}) {
          auto *z = static_cast<const uint8_t *>(MPOOLLOCK(p, h));
          if (!z) {
            ++bad[t];
            continue;
          }
          for (int i = 0; i < 1024; ++i)
            if (z[i] != uint8_t(v)) {
              ++bad[t];
              break;
            }
          MPOOLUNLOCK(p, h);
        }
      }
    }
    for (HMPOOL p : pools) MPOOLDELETE(p);
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  std::set<std::string> all;
  for (auto &v : names) {
    EXPECT_EQ(v.size(), size_t(kPools));
    all.insert(v.begin(), v.end());
  }
  // The set drops duplicates, so a shared name would give fewer than 32.
  EXPECT_EQ(all.size(), size_t(kThreads * kPools));
  EXPECT_EQ(bad[0] + bad[1], 0) << "pages that came back wrong";
  EXPECT_TRUE(files().empty());
}
