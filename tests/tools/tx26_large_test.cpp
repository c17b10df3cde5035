// The tx26 tool on a file beyond the largest memory pool. Slow under the
// sanitizers (it fills about 96 MB of pool pages), so it runs in the plain
// build only.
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
  Result r = Run({"convert", in, Path("huge.tsv")});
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
