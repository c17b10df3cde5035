// The twelve calls against the published catalog: the documented examples,
// then a sweep over every index and argument count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/catalog/expected_catalog.h"
#include "vlibapi.h"

namespace {

// A text buffer that starts full of junk, so a call must clear it.
struct Buf {
  // Starts as junk that ends in a zero byte, so str() always has an end to find. A call that
  // writes nothing leaves a long row of X, which no expected text matches, not even the empty one.
  char s[VLIB_TEXT_SIZE];
  Buf() {
    std::memset(s, 'X', sizeof s - 1);
    s[sizeof s - 1] = '\0';
  }
  std::string str() const { return s; }
};

// Only the first count entries of the list are read, as the rest is never set. The numbers are
// widened to int so that they compare directly with vectors of int. The checks are EXPECT, since
// the ASSERT forms cannot be used in a function that returns a value.
std::vector<int> Search(const char *text) {
  int16_t list[VLIB_FUNCTION_COUNT + 1];
  int16_t count = -1;
  EXPECT_EQ(VLIBSEARCH(text, &count, list), VLIB_OK);
  return std::vector<int>(list, list + count);
}

// A name that is not found is reported here and still returns what the call wrote, 165, which then
// fails as a bad index in the call that uses it.
int16_t IndexOf(const char *name) {
  int16_t index = -1;
  EXPECT_EQ(VLIBFUNCTIONINDEX(name, &index), VLIB_OK) << name;
  return index;
}

TEST(VlibCalls, FunctionIndexIsCaseSensitive) {
  int16_t index = -1;
  EXPECT_EQ(VLIBFUNCTIONINDEX("jumble", &index), VLIB_OK);
  EXPECT_EQ(index, 55);
  EXPECT_EQ(VLIBFUNCTIONINDEX("Jumble", &index), VLIB_OK);
  EXPECT_EQ(index, 54);
  EXPECT_EQ(VLIBFUNCTIONINDEX("JUMBLE", &index), VLIB_OK);
  EXPECT_EQ(index, 53);
  // Near misses: a name with a character too many, a prefix, no text, a spelling whose case is not
  // in the catalog, and a trailing blank.
  for (const char *miss : {"JUMBLE2", "jumbl", "", "jUmble", "abs "}) {
    // Set back each time, so that the 165 has to come from this call and not from the miss before
    // it. It is one past the last index, 164.
    index = -1;
    EXPECT_EQ(VLIBFUNCTIONINDEX(miss, &index), VLIB_ERR_INDEX) << miss;
    EXPECT_EQ(index, 165) << miss;
  }
}

TEST(VlibCalls, SearchExamples) {
  const std::vector<int> random = {53, 67, 141, 142, 143};  // JUMBLE clust Fuzz fuzz FUZZ
  EXPECT_EQ(Search("random"), random);
  EXPECT_EQ(Search("RANDOM"), random);
  EXPECT_EQ(Search("rAnDoM"), random);
  // The three spellings are neighbours in the index, and no other function's text holds the word.
  EXPECT_EQ(Search("jumble"), (std::vector<int>{53, 54, 55}));
  std::vector<int> all;
  for (int i = 0; i < VLIB_FUNCTION_COUNT; ++i) all.push_back(i);
  EXPECT_EQ(Search(""), all);
}

TEST(VlibCalls, VariantExamples) {
  int16_t list[VLIB_VARIANT_SLOTS];
  int16_t count = -1;
  EXPECT_EQ(VLIBVARIANTS(48, &count, list), VLIB_OK);  // vector
  // A wrong count ends the test here, before the loop reads entries that were never filled.
  ASSERT_EQ(count, 13);
  for (int n = 0; n < 13; ++n) EXPECT_EQ(list[n], n);
  EXPECT_EQ(VLIBVARIANTS(163, &count, list), VLIB_OK);  // radius
  ASSERT_EQ(count, 10);
  // radius takes 3 to 12 arguments, so slot 0 holds 3 and slot 9 holds 12.
  for (int n = 0; n < 10; ++n) EXPECT_EQ(list[n], n + 3);
}

TEST(VlibCalls, SyntaxAndTemplateExamples) {
  Buf b;
  EXPECT_EQ(VLIBSYNTAX(IndexOf("power"), 2, b.s), VLIB_OK);
  EXPECT_EQ(b.str(), "power(a,b)");
  EXPECT_EQ(VLIBSYNTAX(IndexOf("group"), 0, b.s), VLIB_OK);
  EXPECT_EQ(b.str(), "group()");
  // The most arguments a function takes, using the letters up to l.
  EXPECT_EQ(VLIBSYNTAX(48, 12, b.s), VLIB_OK);
  EXPECT_EQ(b.str(), "vector(a,b,c,d,e,f,g,h,i,j,k,l)");
  EXPECT_EQ(VLIBTEMPLATE(IndexOf("power"), 2, b.s), VLIB_OK);
  EXPECT_EQ(b.str(), "power(,)");
  // A template keeps only the commas, one fewer than the arguments. One argument therefore looks
  // the same as none.
  EXPECT_EQ(VLIBTEMPLATE(0, 1, b.s), VLIB_OK);
  EXPECT_EQ(b.str(), "abs()");

  // A new buffer full of junk, so that the empty text shows that a failing call clears its output.
  Buf fail;
  EXPECT_EQ(VLIBSYNTAX(0, 2, fail.s), VLIB_ERR_ARGS);
  EXPECT_EQ(fail.str(), "");
  // The temporary buffer lives until the end of the whole expression, long enough for the call to
  // write to it.
  EXPECT_EQ(VLIBSYNTAX(0, 13, Buf().s), VLIB_ERR_ARGS);
  EXPECT_EQ(VLIBSYNTAX(-1, 1, Buf().s), VLIB_ERR_INDEX);
  EXPECT_EQ(VLIBSYNTAX(165, 13, Buf().s), VLIB_ERR_INDEX);  // the index is checked first
}

TEST(VlibCalls, TextExamples) {
  Buf b;
  EXPECT_EQ(VLIBLONG(0, 2, b.s), VLIB_OK);  // abs has no 2-argument form
  EXPECT_EQ(b.str(), "");
  // Groups run from 0 to 10, so 11 and -1 are the nearest bad numbers on either side.
  EXPECT_EQ(VLIBGROUPNAME(11, b.s), VLIB_ERR_GROUP);
  EXPECT_EQ(b.str(), "");
  EXPECT_EQ(VLIBGROUPNAME(-1, Buf().s), VLIB_ERR_GROUP);
  EXPECT_EQ(VLIBGETVERSION(b.s), VLIB_OK);
  EXPECT_EQ(b.str(), "Vantrix Library Version 2.0-54");
  EXPECT_LT(b.str().size(), size_t{VLIB_VERSION_SIZE});
}

TEST(VlibCalls, GroupNames) {
  for (const expected::Group &g : expected::kGroups) {
    Buf b;
    EXPECT_EQ(VLIBGROUPNAME(static_cast<int16_t>(g.group), b.s), VLIB_OK);
    EXPECT_EQ(b.str(), g.name);
    EXPECT_LT(b.str().size(), size_t{VLIB_GROUP_SIZE});
  }
}

TEST(VlibCalls, KeyList) {
  int16_t count = -1;
  const char *const *table = nullptr;
  EXPECT_EQ(VLIBKEYLIST(&count, &table), VLIB_OK);
  const std::vector<std::string> terms = expected::KeyTerms();
  // Both lengths are settled before the loop, which uses count to index the transcribed terms as
  // well as the library's table.
  ASSERT_EQ(terms.size(), 125u);
  ASSERT_EQ(count, 125);
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(table[i], terms[i]) << i;
    if (i > 0) {
      // strcmp goes by bytes, so digits come before letters and "cube" before "cube root".
      // Demanding less than zero also rules out a term listed twice.
      EXPECT_LT(std::strcmp(table[i - 1], table[i]), 0) << "alphabetical order at " << i;
    }
  }
}

// Every call for every index (and the bad ones around them) and every
// argument count 0 to 13 (and -1), against the published catalog.
TEST(VlibCalls, SweepOfEveryIndexAndArgumentCount) {
  const std::vector<expected::Function> functions = expected::Functions();
  ASSERT_EQ(functions.size(), 165u);
  int variants = 0;
  std::vector<int16_t> indexes = {INT16_MIN, -1, 165, 166, INT16_MAX};
  for (int16_t i = 0; i < 165; ++i) indexes.push_back(i);

  for (int16_t index : indexes) {
    SCOPED_TRACE("index " + std::to_string(index));
    const bool valid = index >= 0 && index < 165;
    const expected::Function *f = valid ? &functions[index] : nullptr;
    // The code expected from calls that take only an index: VLIB_OK for a good index, in spite of
    // the variable's name.
    const int16_t badIndex = valid ? VLIB_OK : VLIB_ERR_INDEX;

    Buf name;
    EXPECT_EQ(VLIBNAME(index, name.s), badIndex);
    EXPECT_EQ(name.str(), valid ? f->name : "");
    if (valid) {
      EXPECT_LT(name.str().size(), size_t{VLIB_NAME_SIZE});
      // Looking the name up again must lead back to the same index, which fails if two functions
      // share a spelling.
      int16_t back = -1;
      EXPECT_EQ(VLIBFUNCTIONINDEX(name.s, &back), VLIB_OK);
      EXPECT_EQ(back, index);
    }

    int16_t group = -1;
    EXPECT_EQ(VLIBGROUP(index, &group), badIndex);
    // A bad index gives group 0, which is also a real group, so only the return code tells them
    // apart.
    EXPECT_EQ(group, valid ? f->group : 0);
    if (valid) {
      const expected::Group &g = expected::kGroups[f->group];
      EXPECT_GE(index, g.first);
      EXPECT_LE(index, g.last);
    }

    int16_t list[VLIB_VARIANT_SLOTS];
    int16_t count = -1;
    EXPECT_EQ(VLIBVARIANTS(index, &count, list), badIndex);
    // The set yields its counts in ascending order, so the library's list has to be ascending too.
    // For a bad index it must be empty.
    const std::vector<int16_t> expectCounts = valid ? std::vector<int16_t>(f->counts.begin(), f->counts.end())
                                                    : std::vector<int16_t>{};
    // A negative count is taken as 0, since the end of the range would otherwise lie before its
    // start.
    EXPECT_EQ(std::vector<int16_t>(list, list + std::max<int16_t>(count, 0)), expectCounts);

    for (int16_t args = -1; args <= 13; ++args) {
      SCOPED_TRACE("argument count " + std::to_string(args));
      const bool inRange = args >= 0 && args <= 12;
      const bool exists = valid && f->counts.count(args) > 0;
      variants += exists;
      // Two rules for the argument count. Syntax and template need a variant that exists, while
      // the descriptions accept any count from 0 to 12 and give an empty text where there is none.
      // For abs, 2 arguments are an error in the first case and VLIB_OK in the second; 13 is an
      // error in both.
      const int16_t variantCode = !valid ? VLIB_ERR_INDEX : exists ? VLIB_OK : VLIB_ERR_ARGS;
      const int16_t textCode = !valid ? VLIB_ERR_INDEX : inRange ? VLIB_OK : VLIB_ERR_ARGS;

      std::string syntax, templ;
      // Builds the expected texts; with 3 arguments the syntax ends in (a,b,c) and the template in
      // (,,). Both stay empty when there is no such variant, which is what the failing calls must
      // leave.
      if (exists) {
        syntax = templ = f->name + "(";
        for (int k = 0; k < args; ++k) {
          if (k > 0) syntax += ",", templ += ",";
          syntax += "abcdefghijkl"[k];
        }
        syntax += ")", templ += ")";
      }
      Buf s, t, sh, lo;
      EXPECT_EQ(VLIBSYNTAX(index, args, s.s), variantCode);
      EXPECT_EQ(s.str(), syntax);
      EXPECT_LT(s.str().size(), size_t{VLIB_SYNTAX_SIZE});
      EXPECT_EQ(VLIBTEMPLATE(index, args, t.s), variantCode);
      EXPECT_EQ(t.str(), templ);
      EXPECT_EQ(VLIBSHORT(index, args, sh.s), textCode);
      EXPECT_EQ(sh.str(), "");  // every short description is empty
      EXPECT_EQ(VLIBLONG(index, args, lo.s), textCode);
      EXPECT_EQ(lo.str().empty(), !exists);
    }
  }
  // Guards the transcription as a whole: the variants of the eleven groups add up as
  // 22+7+6+8+23+14+7+21+38+66+39.
  EXPECT_EQ(variants, 251);
}

// Null outputs are skipped and null inputs match nothing, instead of
// faulting in the library.
TEST(VlibCalls, NullPointersAreSafe) {
  EXPECT_EQ(VLIBKEYLIST(nullptr, nullptr), VLIB_OK);
  int16_t index = -1;
  EXPECT_EQ(VLIBFUNCTIONINDEX(nullptr, &index), VLIB_ERR_INDEX);
  EXPECT_EQ(index, 165);
  EXPECT_EQ(VLIBFUNCTIONINDEX("abs", nullptr), VLIB_OK);
  int16_t count = -1;
  // The count is still delivered without a list, so a caller can ask for the size alone.
  EXPECT_EQ(VLIBVARIANTS(48, &count, nullptr), VLIB_OK);
  EXPECT_EQ(count, 13);
  // A null text and an empty one both succeed but differ in result: the first finds nothing, the
  // second finds every function.
  EXPECT_EQ(VLIBSEARCH(nullptr, &count, nullptr), VLIB_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(VLIBSEARCH("", &count, nullptr), VLIB_OK);
  EXPECT_EQ(count, 165);
  EXPECT_EQ(VLIBNAME(0, nullptr), VLIB_OK);
  EXPECT_EQ(VLIBSYNTAX(0, 1, nullptr), VLIB_OK);
  // The arguments are checked even when there is nowhere to write, so the error code still comes
  // back.
  EXPECT_EQ(VLIBTEMPLATE(0, 2, nullptr), VLIB_ERR_ARGS);
  EXPECT_EQ(VLIBSHORT(0, 1, nullptr), VLIB_OK);
  EXPECT_EQ(VLIBLONG(0, 1, nullptr), VLIB_OK);
  EXPECT_EQ(VLIBGROUPNAME(0, nullptr), VLIB_OK);
  EXPECT_EQ(VLIBGROUP(0, nullptr), VLIB_OK);
  EXPECT_EQ(VLIBGETVERSION(nullptr), VLIB_OK);
}

}  // namespace
