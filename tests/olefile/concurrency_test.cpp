// Handles are independent: threads reading their own handles at once, on
// different files and on the same file, each get their own stream's bytes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/olefile/builder.h"
#include "tests/support/files.h"
#include "txole.h"

namespace {

// Reads the whole stream many times in pieces of varying size, going back
// with seeks; false on the first difference.
bool ReadAgainAndAgain(const std::string &path, const std::string &want) {
  HOLEFILE h = nullptr;
  if (BOLEFILEOPEN(&h, path.c_str(), 0, "Book") != 1 || !h) return false;
  std::vector<char> buf(5000);
  bool same = true;
  for (uint32_t round = 0; round < 20 && same; ++round) {
    uint32_t pos = 0, got = 0;
    same = BOLEFILESETPOINTER(h, round % 7, OLEFILE_BEGIN, &pos) == 1 && pos == round % 7;
    std::string seen = want.substr(0, pos);
    const uint32_t piece = 1 + round * 251 % 4999;
    while (same && BOLEFILEREAD(h, buf.data(), piece, &got) == 1 && got > 0) seen.append(buf.data(), got);
    same = same && seen == want;
  }
  BOLEFILECLOSE(h);
  return same;
}

TEST(OleThreads, HandlesAreIndependent) {
  testfiles::TempDir dir;
  const std::string a = cfbtest::Pattern(200000, 1), b = cfbtest::Pattern(3000, 2);
  testfiles::write_bytes(dir.file("a.xls"), cfbtest::Build({cfbtest::Stream("Book", a)}).bytes);
  testfiles::write_bytes(dir.file("b.xls"),
                         cfbtest::Build({cfbtest::Stream("Book", b)}, {12, 4096, true}).bytes);
  struct Job {
    std::string path, want;
    bool ok = false;
  } jobs[] = {{dir.file("a.xls"), a}, {dir.file("b.xls"), b}, {dir.file("a.xls"), a}, {dir.file("b.xls"), b}};
  std::vector<std::thread> threads;
  for (Job &j : jobs) threads.emplace_back([&j] { j.ok = ReadAgainAndAgain(j.path, j.want); });
  for (std::thread &t : threads) t.join();
  for (const Job &j : jobs) EXPECT_TRUE(j.ok) << j.path;
}

}  // namespace
