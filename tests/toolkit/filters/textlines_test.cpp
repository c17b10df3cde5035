// The text line reader: the ends of W_FILEREADLINE without its length
// limit, pieces across the buffer's refills, bounded whole lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/filters/textlines.h"
#include "tx26wd16.h"

namespace {

// The plain rule: a line ends at LF, CR LF or NUL; the last needs no end.
// With cr_ends, a CR alone ends a line too.
std::vector<std::string> ModelLines(const std::string &s, bool cr_ends = false) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && s[j] != '\n' && s[j] != '\0' && !(cr_ends && s[j] == '\r')) ++j;
    std::string line = s.substr(i, j - i);
    if (j < s.size() && s[j] == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    if (j + 1 < s.size() && s[j] == '\r' && s[j + 1] == '\n') ++j;
    out.push_back(line);
    i = j + 1;
  }
  return out;
}

class TextLines : public ::testing::Test {
 protected:
  void SetUp() override {
    TSYSINIT(0x800);
    path_ = testing::TempDir() + "textlines_" + std::to_string(::getpid()) + ".txt";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    TSYSEXIT(0);
  }
  BFILE *Open(const std::string &content) {
    FILE *f = std::fopen(path_.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    BFILE *b = nullptr;
    EXPECT_EQ(BFILECREATE(&b, path_.c_str(), BFILE_READ), 1);
    return b;
  }
  // The lines as the pieces give them; with begun, each line begun by
  // next_line(data, len) (whole when it lies in the buffer).
  std::vector<std::string> Pieces(const std::string &content,
                                  TextLineReader::LineEnds ends = TextLineReader::kLfEndsLine, bool begun = false) {
    BFILE *b = Open(content);
    std::vector<std::string> out;
    {
      TextLineReader r(b, ends);
      EXPECT_TRUE(r.ok());
      const char *p;
      size_t n = 0;
      while (begun ? r.next_line(&p, &n) : r.next_line()) {
        std::string line = begun ? std::string(p, n) : std::string();
        while (r.next_piece(&p, &n)) {
          EXPECT_GT(n, 0u);
          line.append(p, n);
        }
        out.push_back(line);
      }
      EXPECT_FALSE(r.failed());
    }
    BFILECLOSE(b);
    return out;
  }
  // The lines with two at a time taken by whole_lines where it can, the
  // others begun by next_line(data, len).
  std::vector<std::string> Pairs(const std::string &content, TextLineReader::LineEnds ends) {
    BFILE *b = Open(content);
    std::vector<std::string> out;
    {
      TextLineReader r(b, ends);
      const char *p, *q;
      size_t n = 0, m = 0;
      for (;;) {
        if (r.whole_lines(&p, &n, &q, &m)) {
          out.emplace_back(p, n);
          out.emplace_back(q, m);
          continue;
        }
        if (!r.next_line(&p, &n)) break;
        std::string line(p, n);
        while (r.next_piece(&p, &n)) line.append(p, n);
        out.push_back(line);
      }
    }
    BFILECLOSE(b);
    return out;
  }
  // The lines as read_line(data, buf, size) gives them: each cut to size - 1
  // bytes, with its full length.
  std::vector<std::pair<std::string, int64_t>> Kept(const std::string &content, size_t size,
                                                    TextLineReader::LineEnds ends = TextLineReader::kLfEndsLine) {
    BFILE *b = Open(content);
    std::vector<std::pair<std::string, int64_t>> out;
    {
      TextLineReader r(b, ends);
      std::vector<char> buf(size);
      const char *p;
      for (int64_t n; (n = r.read_line(&p, buf.data(), size)) >= 0;)
        out.emplace_back(std::string(p, std::min(size_t(n), size - 1)), n);
    }
    BFILECLOSE(b);
    return out;
  }
  std::string path_;
};

std::vector<std::pair<std::string, int64_t>> ModelKept(const std::vector<std::string> &lines, size_t size) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const std::string &l : lines) out.emplace_back(l.substr(0, size - 1), int64_t(l.size()));
  return out;
}

TEST_F(TextLines, EndsAsTheLineReaderDoes) {
  const std::string cases[] = {
      "",          "a",       "a\n",         "ab\r\ncd\nef",   "\n\n",         "a\rb\r\n",
      "x\r",       "x\r\r\n", std::string("a\0b\r\0", 6),     "\r\n",         "tail\r\n\r\n",
  };
  for (const std::string &c : cases) EXPECT_EQ(Pieces(c), ModelLines(c)) << c;
}

TEST_F(TextLines, PiecesAcrossRefills) {
  // Lines of every length around the buffer's size, CR LF falling on each
  // side of a refill, and random bytes with many ends.
  std::string s;
  for (size_t len : {kTextLineChunk - 2, kTextLineChunk - 1, kTextLineChunk, kTextLineChunk + 1, 3 * kTextLineChunk}) {
    s += std::string(len, 'x') + "\r\n";
    s += std::string(len - 1, 'y') + "\r\n";
  }
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', ',', '"'};
  for (int i = 0; i < 300000; ++i) s += alphabet[rng() % sizeof alphabet];
  // Empty NUL-ended lines far from the next LF (each found without a
  // search to the buffer's end).
  s += std::string(3 * kTextLineChunk, '\0') + "a\r\nb";
  s += std::string(100000, 'z');  // a last line without an end
  EXPECT_EQ(Pieces(s), ModelLines(s));
  EXPECT_EQ(Pieces(s, TextLineReader::kCrEndsLine), ModelLines(s, true));
}

TEST_F(TextLines, LinesBegunWholeEndAsThePiecesDo) {
  // Short and long lines, every end on each side of a refill, CR LF split
  // by one, the random bytes of PiecesAcrossRefills.
  std::vector<std::string> cases = {"",    "a",    "a\n",  "ab\r\ncd\nef", "\n\n", "a\rb\r\n", "x\r",
                                    "\r\r", "x\r\r\n", std::string("a\0b\r\0", 6), "tail\r\n\r\n"};
  std::string s;
  for (size_t len = kTextLineChunk - 40; len <= kTextLineChunk + 2; ++len) s += std::string(len, 'x') + "\r\n";
  for (size_t len = 0; len < 80; ++len) s += std::string(len, 'y') + (len % 3 == 0 ? "\r\n" : len % 3 == 1 ? "\n" : "\r");
  std::mt19937 rng(11);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', ','};
  for (int i = 0; i < 200000; ++i) s += alphabet[rng() % sizeof alphabet];
  cases.push_back(s);
  cases.push_back(std::string(kTextLineChunk - 1, 'x') + "\r\ny");
  for (const std::string &c : cases) {
    for (bool cr : {false, true}) {
      const auto ends = cr ? TextLineReader::kCrEndsLine : TextLineReader::kLfEndsLine;
      const std::vector<std::string> model = ModelLines(c, cr);
      EXPECT_EQ(Pieces(c, ends, true), model) << c.size() << " bytes, cr " << cr;
      EXPECT_EQ(Pairs(c, ends), model) << c.size() << " bytes, cr " << cr;
      for (size_t size : {size_t(1), size_t(8), size_t(40000)})
        EXPECT_EQ(Kept(c, size, ends), ModelKept(model, size)) << c.size() << " bytes, size " << size;
    }
  }
}

TEST_F(TextLines, ACrAloneEndsALineWhenAsked) {
  const std::string cases[] = {"a\rb\r\nc\nd", "x\r", "x\r\r\n", "\r\r", std::string("a\0b\r", 5)};
  for (const std::string &c : cases) {
    EXPECT_EQ(Pieces(c, TextLineReader::kCrEndsLine), ModelLines(c, true)) << c;
  }
  EXPECT_EQ(Pieces("ID\rP;PGeneral\r\nE", TextLineReader::kCrEndsLine),
            (std::vector<std::string>{"ID", "P;PGeneral", "E"}));
  // CR LF split by a refill is one end.
  const std::string s = std::string(kTextLineChunk - 1, 'x') + "\r\ny";
  EXPECT_EQ(Pieces(s, TextLineReader::kCrEndsLine), (std::vector<std::string>{std::string(kTextLineChunk - 1, 'x'), "y"}));
}

TEST_F(TextLines, WholeLinesAreKeptUpToABound) {
  std::string long_line(100000, 'q');
  BFILE *b = Open("short\r\n" + long_line + "\nlast");
  {
    TextLineReader r(b);
    char buf[8];
    EXPECT_EQ(r.read_line(buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "short");
    EXPECT_EQ(r.read_line(buf, sizeof buf), 100000);
    EXPECT_STREQ(buf, "qqqqqqq");
    // A line begun and left is skipped whole.
    EXPECT_EQ(r.read_line(buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(r.read_line(buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "");
  }
  BFILECLOSE(b);
  b = Open("one\n" + long_line + "\nthree\n");
  {
    TextLineReader r(b);
    const char *p;
    size_t n;
    ASSERT_TRUE(r.next_line());
    ASSERT_TRUE(r.next_line());  // "one" skipped
    ASSERT_TRUE(r.next_piece(&p, &n));
    EXPECT_EQ(p[0], 'q');
    ASSERT_TRUE(r.next_line());  // the rest of the long line skipped
    ASSERT_TRUE(r.next_piece(&p, &n));
    EXPECT_EQ(std::string(p, n), "three");
    EXPECT_FALSE(r.next_piece(&p, &n));
    EXPECT_FALSE(r.next_line());
  }
  BFILECLOSE(b);
}

TEST_F(TextLines, AFailedReadIsNotTheEnd) {
  BFILE *b = nullptr;
  ASSERT_EQ(BFILECREATE(&b, testing::TempDir().c_str(), BFILE_READ), 1);  // a directory
  {
    TextLineReader r(b);
    EXPECT_FALSE(r.next_line());
    EXPECT_TRUE(r.failed());
  }
  BFILECLOSE(b);
}

}  // namespace
