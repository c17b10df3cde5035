// The tool's transcoding of texts in place: the length and the ASCII test
// that decide whether a text needs converting at all.
#include "tools/tx26/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every length up to past a few words, in buffers just large enough and
// larger, with bytes of 0xFF after the end (which are no part of the text)
// and at most one byte above ASCII at each place of it.
TEST(TranscoderInPlace, LengthAndAsciiTestAtEveryOffset) {
  tx26::Transcoder latin("CP1252", "UTF-8"), same("UTF-8", "UTF-8");
  ASSERT_TRUE(same.identity());
  for (size_t len = 0; len <= 40; ++len) {
    for (const size_t extra : {size_t(1), size_t(2), size_t(9), size_t(24)}) {
      for (size_t high = 0; high <= len; ++high) {  // high == len: all ASCII
        const size_t size = len + extra;
        std::string buf(size, '\xFF');
        std::string text(len, 'a');
        if (high < len) text[high] = '\xE9';
        std::memcpy(buf.data(), text.c_str(), len + 1);
        std::string want = text;
        if (high < len) want.replace(high, 1, "\xC3\xA9");
        if (want.size() > size - 1) continue;  // cut to the buffer: not this test's point

        std::string copy = buf;
        EXPECT_EQ(same.ConvertInPlace(copy.data(), size), len) << len << " " << high;
        EXPECT_EQ(latin.ConvertInPlace(buf.data(), size), want.size()) << len << " " << high << " " << extra;
        EXPECT_EQ(std::string(buf.c_str()), want) << len << " " << high << " " << extra;
      }
    }
  }
  EXPECT_EQ(latin.replaced(), 0u);
}

}  // namespace
