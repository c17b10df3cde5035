// The tx26 tool on files beyond the largest memory pool and the grid's
// rows. Slow under the sanitizers (they fill about 96 MB of pool pages, or
// stream a million rows), so they run in the plain build only.
#include "tool_runner.h"

namespace {
using namespace tx26test;

TEST_F(Tx26Test, TooManyCellsForThePoolFailWithAClearMessage) {
  // The largest pool keeps a little over two million one-letter text
  // cells of 256 a row (empty cells are not kept, so they would not do):
  // 9,000 rows are beyond it.
  std::string row;
  for (int col = 0; col < 256; ++col) row += col ? ",x" : "x";
  row += "\r\n";
  std::string text;
  text.reserve(row.size() * 9000);
  for (int i = 0; i < 9000; ++i) text += row;
  const std::string in = Make("huge.csv", text);
  // Into a Lotus file, which goes through the grid (into separated text
  // the cells are streamed and not kept).
  Result r = Run({"convert", in, Path("huge.wk1")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "holds more cells than the toolkit can keep")) << r.err;
  EXPECT_TRUE(Contains(r.err, "Mem Alloc Lock. (error 90)")) << r.err;
  EXPECT_FALSE(Contains(r.err, "\r")) << "a progress bar while stderr is no terminal";
  EXPECT_EQ(List(dir_), std::vector<std::string>{"huge.csv"});
  // The dump keeps nothing, so it reads the whole file.
  r = Run({"dump", in});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 9000 * 256);
}

}  // namespace

// A million rows, four times the grid's limit, streamed into separated
// text (bench/ shows its flat memory): the output is the source, line by
// line.
TEST_F(Tx26Test, MillionRowsConvertStreamedLineByLine) {
  std::string text;
  text.reserve(40u << 20);
  for (int i = 0; i < 1000000; ++i)
    text += std::to_string(i) + ",name " + std::to_string(i % 977) + "," + std::to_string(i % 1000) + ".25,X-" +
            std::to_string(i % 10000) + "\r\n";
  const std::string in = Make("million.csv", text);
  Result r = Run({"convert", in, Path("million-out.csv"), "--from", "CSV"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> want = Lines(text, "\r\n"), got = Lines(ReadAll(Path("million-out.csv")), "\r\n");
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_EQ(List(dir_), (std::vector<std::string>{"million-out.csv", "million.csv"}));
}

// The dump reads past the grid's rows (the no-store read with the any-size
// flag): every one of 300,000 rows (numbers, as a .csv file is read).
TEST_F(Tx26Test, DumpReadsPastTheGridsRows) {
  std::string text;
  for (int i = 0; i < 300000; ++i) text += std::to_string(i) + "\r\n";
  const std::string in = Make("long.csv", text);
  Result r = Run({"dump", in});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 300000);
  EXPECT_TRUE(Contains(r.out, "\n299999\t0\tdouble\t299999\n")) << r.out.substr(r.out.size() - 200);
}
