// The search rules: a substring test that folds only the letters a to z.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "vlibapi.h"

namespace {

TEST(VlibSearch, FoldsOnlyTheLettersAToZ) {
  using vlib::ContainsIgnoringCase;
  struct Case {
    const char *text, *pattern;
    bool found;
  };
  const Case cases[] = {
      {"Take the absolute value", "ABSOLUTE", true},
      {"Take the absolute value", "take", true},
      {"Take the absolute value", "VALUE", true},
      {"Take the absolute value", "values", false},  // runs past the end
      {"abc", "abcd", false},
      {"aab", "ab", true},  // a false start does not hide a later match
      {"x[y", "X{Y", false},  // '[' and '{' differ by the case bit but are not letters
      {"a@b", "A`B", false},
      {"\xC4", "\xE4", false},  // nor are the Latin-1 letters
      {"\xC4", "\xC4", true},
      {"10% displaced", "10% DISPLACED", true},
      {"abc", "", true},  // an empty text occurs in every non-empty text
      {"", "", false},    // and nothing occurs in an empty text
      {"", "a", false},
  };
  for (const Case &c : cases) EXPECT_EQ(ContainsIgnoringCase(c.text, c.pattern), c.found) << c.text << " / " << c.pattern;
}

std::vector<int> Search(const std::string &text) {
  int16_t list[VLIB_FUNCTION_COUNT];
  int16_t count = -1;
  EXPECT_EQ(VLIBSEARCH(text.c_str(), &count, list), VLIB_OK);
  return std::vector<int>(list, list + count);
}

TEST(VlibSearch, MatchesNamesAndDescriptionsInIndexOrder) {
  // A name match: the case variants of a family are all found.
  EXPECT_EQ(Search("FUZZ"), (std::vector<int>{141, 142, 143}));
  // Matches in descriptions come in index order, with no entry twice.
  const std::vector<int> sine = Search("sine");
  EXPECT_FALSE(sine.empty());
  for (std::size_t k = 1; k < sine.size(); ++k) EXPECT_LT(sine[k - 1], sine[k]);
  EXPECT_EQ(Search("Vantrix"), std::vector<int>{});  // the version text is not searched
  EXPECT_EQ(Search(std::string(600, 'a')), std::vector<int>{});
  EXPECT_EQ(Search("\xE4"), std::vector<int>{});
}

}  // namespace
