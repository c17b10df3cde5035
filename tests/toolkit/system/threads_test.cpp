// Sixteen clients registering, failing, reading their errors and leaving at
// once, while the registry is built and torn down under them; two threads
// that never register watch the format count.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "toolkit/system/registry.h"
#include "toolkit/system/system.h"
#include "tx26wd16.h"

namespace {

constexpr int kClients = 16;
constexpr int kRounds = 300;

thread_local uint32_t t_handler_data_seen = 0;
thread_local int t_handler_calls = 0;

int16_t CountingHandler(int16_t event, int16_t code, uint32_t data, const char *, int16_t,
                        uint32_t) {
  EXPECT_EQ(event, TX26_EVENT_ERROR);
  int16_t own = -1;
  TSYSGETERRORCODE(&own);  // calls back into the toolkit
  EXPECT_EQ(own, code);
  t_handler_data_seen = data;
  ++t_handler_calls;
  return 0;
}

TEST(SystemThreads, ClientsComeAndGoConcurrently) {
  std::atomic<bool> done{false};
  std::atomic<int> bad_counts{0};
  std::vector<std::thread> watchers;
  for (int w = 0; w < 2; ++w)
    watchers.emplace_back([&] {
      // An unregistered caller sees no registry or a whole one, never a part.
      while (!done.load()) {
        int16_t count = -1;
        TSYSGETNUMFORMATS(&count);
        if (count != 0 && count != 26) bad_counts.fetch_add(1);
        std::this_thread::yield();
      }
    });

  // Every tenth round all clients leave together, so the registry is surely
  // torn down, and then all race to build it again.
  std::barrier all_out(kClients);
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t)
    clients.emplace_back([t, &all_out] {
      // A failed assertion leaves the loop early: stop counting on this
      // thread at the barrier rather than leave the others waiting.
      struct Leave {
        std::barrier<> &barrier;
        bool finished = false;
        ~Leave() {
          if (!finished) barrier.arrive_and_drop();
        }
      } leave{all_out};
      for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(TSYSINIT(t % 2 ? 0x800 : 0), 1);
        const uint32_t data = uint32_t(t) << 16 | uint32_t(round);
        ASSERT_EQ(TSYSSETERRORHANDLER(&CountingHandler, data), 1);

        int16_t count = 0;
        ASSERT_EQ(TSYSGETNUMFORMATS(&count), 1);
        ASSERT_EQ(count, 26);
        int16_t filter = -1, format = -1;
        ASSERT_EQ(FormatLookup("csv", &filter, &format), 1);
        ASSERT_EQ(format, 20);
        ASSERT_EQ(filter, 7);

        // Failures are recorded for this thread alone.
        char name[16];
        int calls = t_handler_calls;
        ASSERT_EQ(TSYSGETFORMATNAME(int16_t(100 + t), name, sizeof name), 0);
        int16_t code = 0;
        ASSERT_EQ(TSYSGETERRORCODE(&code), 1);
        ASSERT_EQ(code, TX26_ERR_FORMAT_INDEX);
        ASSERT_EQ(t_handler_calls, calls + 1);
        ASSERT_EQ(t_handler_data_seen, data);
        ASSERT_EQ(TSYSSETERRORCODE(int16_t(1000 + t)), 1);
        std::this_thread::yield();
        ASSERT_EQ(TSYSGETERRORCODE(&code), 1);
        ASSERT_EQ(code, 1000 + t);
        ASSERT_EQ(TSYSINIT(0), 0);
        ASSERT_EQ(TSYSGETERRORCODE(&code), 1);
        ASSERT_EQ(code, TX26_ERR_EXTRA_INIT);

        uint32_t options = 0;
        ASSERT_EQ(SysClientOptions(SysClientSlot(), &options), 1);
        ASSERT_EQ(options, t % 2 ? 0x800u : 0x200u);

        ASSERT_EQ(TSYSEXIT(0), 1);
        ASSERT_EQ(TSYSEXIT(0), 0);
        if (round % 10 == 9) all_out.arrive_and_wait();
      }
      leave.finished = true;
    });
  for (auto &c : clients) c.join();
  done.store(true);
  for (auto &w : watchers) w.join();
  EXPECT_EQ(bad_counts.load(), 0);
  int16_t count = -1;
  TSYSGETNUMFORMATS(&count);
  EXPECT_EQ(count, 0);
}

}  // namespace
