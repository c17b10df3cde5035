// Load: 16 threads, each a client of its own, convert files from every
// written format into the next one and read the result back, over and over
// for a while (TX26_LOAD_SECONDS, default 60 under ThreadSanitizer and 3
// otherwise); every result must equal what one thread alone produced.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sample_sheet.h"
#include "tests/support/sanitizers.h"
#include "tests/support/sheet_test.h"

namespace {

constexpr double kDefaultSeconds = testsan::kThreadSanitized ? 60 : 3;

// A sheet as its text forms by place.
using Texts = std::map<std::pair<int32_t, int16_t>, std::string>;

Texts TextsOf(const sheettest::Sheet &s) {
  Texts t;
  for (const sheettest::Cell &c : s.cells)
    if (c.type != CELL_EMPTY) t[{c.row, c.col}] = std::to_string(c.type) + ":" + c.text;
  return t;
}

// Reads `from` (a sample in format a) and writes it to `to` as format b
// through the cursor calls; then reads `to` back. Empty on any failure.
bool Convert(const std::string &from, const std::string &a, const std::string &to, const std::string &b,
             Texts *out) {
  sheettest::Sheet in = sheettest::ReadSheet(from, sampletest::ReadBackFormat(a).c_str());
  if (!in.result) return false;
  std::vector<sheettest::Out> cells;
  for (const sheettest::Cell &c : in.cells) {
    if (c.type == CELL_EMPTY) continue;
    sheettest::Out o{c.row, c.col, c.type, c.type == CELL_SHORT ? double(c.ivalue) : c.dvalue, c.text, c.decimals,
                     c.flags};
    cells.push_back(o);
  }
  const int16_t code = sampletest::WriteSample(to, b.c_str(), cells);
  if (code != 0 && code != TX26_ERR_FILTER) return false;
  sheettest::Sheet back = sheettest::ReadSheet(to, sampletest::ReadBackFormat(b).c_str());
  if (!back.result) return false;
  *out = TextsOf(back);
  return true;
}

class Load : public sheettest::ToolkitTest {};

TEST_F(Load, SixteenClientsConvertAtOnceAsOneDoesAlone) {
  // The samples, and each conversion's result with one thread. A format
  // whose export writes nothing (XLS5NonOle) or whose sample cannot be
  // read back yet (its import is not built: 124) is left out.
  std::vector<std::string> formats;
  for (const std::string &f : sampletest::FormatNames()) {
    const std::string sample = Path("sample." + f);
    const int16_t code = sampletest::WriteSample(sample, f.c_str());
    if (code != 0 || testfiles::read_bytes(sample).empty()) continue;
    const sheettest::Sheet back = sheettest::ReadSheet(sample, sampletest::ReadBackFormat(f).c_str());
    if (!back.result && back.error == TX26_ERR_FILTER) continue;
    formats.push_back(f);
  }
  ASSERT_GE(formats.size(), 2u);
  const size_t n = formats.size();
  std::vector<Texts> expected(n);
  for (size_t i = 0; i < n; ++i)
    ASSERT_TRUE(Convert(Path("sample." + formats[i]), formats[i], Path("alone.out"), formats[(i + 1) % n],
                        &expected[i]))
        << formats[i];

  const char *env = std::getenv("TX26_LOAD_SECONDS");
  const double seconds = env ? std::atof(env) : kDefaultSeconds;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::atomic<int> mismatches{0}, runs{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      if (TSYSINIT(0x800) != 1) {
        ++mismatches;
        return;
      }
      const std::string out = Path("thread" + std::to_string(t) + ".out");
      for (size_t k = size_t(t); std::chrono::steady_clock::now() < until; ++k) {
        const size_t i = k % n;
        Texts got;
        if (!Convert(Path("sample." + formats[i]), formats[i], out, formats[(i + 1) % n], &got) ||
            got != expected[i])
          ++mismatches;
        ++runs;
      }
      TSYSEXIT(0);
    });
  }
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GT(runs.load(), 16);
  std::printf("load: %d conversions over %zu formats in %.0f s\n", runs.load(), n, seconds);
}

}  // namespace
