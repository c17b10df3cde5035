// Reading "Book" streams through the library's calls, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "txole.h"

namespace oletest {

// The handle that BOLEFILEOPEN stores for path (nullptr: not opened); the
// call itself answers 1 whenever its arguments are given.
inline HOLEFILE Open(const std::string &path) {
  HOLEFILE h = reinterpret_cast<HOLEFILE>(uintptr_t(8));
  EXPECT_EQ(BOLEFILEOPEN(&h, path.c_str(), 0, "Book"), 1) << path;
  return h;
}

// The rest of the stream from the current position, in pieces of the
// given sizes in turn; the position is checked after every piece.
inline std::string ReadRest(HOLEFILE h, std::initializer_list<uint32_t> sizes) {
  std::string out;
  uint32_t pos = 0;
  EXPECT_EQ(BOLEFILEGETPOINTER(h, &pos), 1);
  std::vector<uint32_t> pieces(sizes);
  std::vector<char> buf(*std::max_element(pieces.begin(), pieces.end()));
  for (size_t i = 0;; ++i) {
    const uint32_t want = pieces[i % pieces.size()];
    uint32_t got = 0xDEAD;
    if (BOLEFILEREAD(h, buf.data(), want, &got) != 1) {
      ADD_FAILURE() << "read failed at " << pos;
      break;
    }
    EXPECT_LE(got, want);
    out.append(buf.data(), got);
    pos += got;
    uint32_t now = 0;
    EXPECT_EQ(BOLEFILEGETPOINTER(h, &now), 1);
    EXPECT_EQ(now, pos);
    if (got < want) break;
  }
  return out;
}

// The whole stream matches want: read in odd pieces from the start, and
// again in pieces visited out of order with seeks; its size from the end.
inline void ExpectStream(HOLEFILE h, const std::string &want) {
  ASSERT_NE(h, nullptr);
  uint32_t pos = 1;
  ASSERT_EQ(BOLEFILESETPOINTER(h, 0, OLEFILE_END, &pos), 1);
  EXPECT_EQ(pos, want.size());
  ASSERT_EQ(BOLEFILESETPOINTER(h, 0, OLEFILE_BEGIN, &pos), 1);
  EXPECT_EQ(ReadRest(h, {1, 7, 63, 64, 65, 509, 4096, 4097, 3}), want);
  ASSERT_EQ(BOLEFILESETPOINTER(h, 0, OLEFILE_BEGIN, &pos), 1);
  EXPECT_EQ(ReadRest(h, {1u << 20}), want);
  // Pieces of 1000 bytes, last first, every second one reached by a seek
  // relative to the current position.
  std::vector<char> buf(1000);
  for (size_t at = (want.size() / 1000) * 1000 + 1000; at >= 1000; at -= 1000) {
    const uint32_t start = uint32_t(at - 1000);
    if (at % 2000 == 0) {
      ASSERT_EQ(BOLEFILESETPOINTER(h, start, OLEFILE_BEGIN, &pos), 1);
    } else {
      ASSERT_EQ(BOLEFILESETPOINTER(h, 0, OLEFILE_BEGIN, &pos), 1);
      ASSERT_EQ(BOLEFILESETPOINTER(h, start, OLEFILE_CURRENT, &pos), 1);
    }
    EXPECT_EQ(pos, start);
    uint32_t got = 0;
    ASSERT_EQ(BOLEFILEREAD(h, buf.data(), 1000, &got), 1);
    ASSERT_EQ(std::string(buf.data(), got), want.substr(std::min<size_t>(start, want.size()), 1000)) << start;
  }
}

// The "Book" stream of the file read through the calls; false when the
// file gave no handle.
inline bool ReadBook(const std::string &path, std::string *out) {
  HOLEFILE h = Open(path);
  if (!h) return false;
  uint32_t pos = 0;
  BOLEFILESETPOINTER(h, 0, OLEFILE_BEGIN, &pos);
  *out = ReadRest(h, {4096});
  EXPECT_EQ(BOLEFILECLOSE(h), 1);
  return true;
}

// Open descriptors of the process: every failed open must leave none.
inline size_t OpenDescriptors() {
  std::error_code ec;
  auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
  return ec ? 0 : size_t(std::distance(it, std::filesystem::directory_iterator()));
}

}  // namespace oletest
