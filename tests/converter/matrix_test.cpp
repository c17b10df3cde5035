// The conversion matrix: every kind to every other kind (5 x 4 legs), each
// result converted back to a title/data pair and compared with the data
// set, allowing for the losses the formats cause (tests/converter/matrix.h).
#include <gtest/gtest.h>

#include "tests/converter/matrix.h"

using namespace vmatrix;

TEST(ConversionMatrix, EveryKindToEveryOther) {
  vtest::TempDir dir;
  MakeSources(dir.path());
  if (HasFatalFailure()) return;
  int legs = 0;
  for (int s = 0; s < kKindCount; ++s) {
    for (int t = 0; t < kKindCount; ++t) {
      if (s == t) continue;
      SCOPED_TRACE(KindName(s) + " to " + KindName(t));
      ++legs;
      std::string target = LegFile(s, t);
      auto r = vtest::RunVantimex(dir.path(), {Flag(s), SourceFile(s), Flag(t), target});
      ASSERT_EQ(r.exit_code, 0) << r.module_out;
      ASSERT_EQ(r.module_out, "*** Done ***\n");
      // Back to a title/data pair (a title/data target is one already).
      std::string back = t == kVant ? target : target + "_back";
      if (t != kVant) {
        r = vtest::RunVantimex(dir.path(), {Flag(t), target, "-vant", back});
        ASSERT_EQ(r.exit_code, 0) << r.module_out;
      }
      EXPECT_EQ(TitleVariables(vtest::ReadFile(dir / (back + ".ti"))), ExpectedVariables(s, t));
      vtest::ExpectDataFile(vtest::ReadFile(dir / (back + ".da")), ExpectedCases(s, t));
    }
  }
  EXPECT_EQ(legs, 20);
}
