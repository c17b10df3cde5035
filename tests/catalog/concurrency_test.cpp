// Calls from many threads at once give the same answers as from one: the
// library writes nothing but the callers' outputs.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vlibapi.h"

namespace {

// A digest of every call's answers over the whole catalog.
std::string Walk() {
  std::string out;
  char text[VLIB_TEXT_SIZE];
  int16_t list[VLIB_FUNCTION_COUNT];
  int16_t count = 0;
  for (int16_t i = 0; i < VLIB_FUNCTION_COUNT; ++i) {
    VLIBNAME(i, text);
    out += text;
    for (int16_t n = 0; n <= VLIB_MAX_ARGS; ++n) {
      out += std::to_string(VLIBSYNTAX(i, n, text)) + text;
      out += std::to_string(VLIBTEMPLATE(i, n, text)) + text;
      out += std::to_string(VLIBLONG(i, n, text)) + text;
    }
  }
  for (const char *word : {"random", "mean", ""}) {
    VLIBSEARCH(word, &count, list);
    out += std::to_string(count);
  }
  return out;
}

TEST(VlibConcurrency, ParallelCallersSeeTheSameCatalog) {
  const std::string reference = Walk();
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (auto &r : results) threads.emplace_back([&r] { r = Walk(); });
  for (auto &t : threads) t.join();
  for (const auto &r : results) EXPECT_EQ(r, reference);
}

}  // namespace
