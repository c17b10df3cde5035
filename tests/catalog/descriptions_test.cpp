// The long descriptions over the whole catalog: present exactly for the
// variants that exist, well-formed help sentences, and searchable by the
// key terms.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/catalog/expected_catalog.h"
#include "vlibapi.h"

namespace {

std::string Long(int16_t index, int16_t args) {
  char text[VLIB_TEXT_SIZE];
  EXPECT_EQ(VLIBLONG(index, args, text), VLIB_OK);
  return text;
}

// The single lower-case letters that stand as words in a text.
std::set<char> LetterWords(const std::string &text) {
  std::set<char> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts = i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
    const bool ends = i + 1 == text.size() || !std::isalnum(static_cast<unsigned char>(text[i + 1]));
    if (starts && ends && std::islower(static_cast<unsigned char>(text[i]))) out.insert(text[i]);
  }
  return out;
}

TEST(VlibDescriptions, EveryVariantHasOneAndNoOtherDoes) {
  const std::vector<expected::Function> functions = expected::Functions();
  for (int16_t i = 0; i < 165; ++i) {
    for (int16_t n = 0; n <= 12; ++n) {
      SCOPED_TRACE(functions[i].name + " with " + std::to_string(n));
      const std::string text = Long(i, n);
      if (functions[i].counts.count(n) == 0) {
        EXPECT_EQ(text, "");
        continue;
      }
      ASSERT_GE(text.size(), 2u);
      EXPECT_LE(text.size(), 549u);
      EXPECT_EQ(text.substr(text.size() - 2), ". ");
    }
  }
}

// Plain help sentences: printable ASCII, single blanks, each sentence
// starting with a capital; the arguments named a, b, c, ... for the count
// the variant takes, and no letter beyond it.
TEST(VlibDescriptions, AreSentencesAboutTheirOwnArguments) {
  const std::vector<expected::Function> functions = expected::Functions();
  for (int16_t i = 0; i < 165; ++i) {
    for (int n : functions[i].counts) {
      SCOPED_TRACE(functions[i].name + " with " + std::to_string(n));
      const std::string text = Long(i, static_cast<int16_t>(n));
      for (char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
      EXPECT_EQ(text.find("  "), std::string::npos);
      for (std::size_t at = 0; at < text.size(); at = text.find(". ", at) + 2)
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text[at]))) << text.substr(at, 20);

      const std::set<char> letters = LetterWords(text);
      for (int k = 0; k < 12; ++k) {
        const char letter = "abcdefghijkl"[k];
        if (k >= n && letter != 'a') {
          EXPECT_EQ(letters.count(letter), 0u) << "names argument " << letter;
        }
        if (k < n && n >= 2) {
          EXPECT_EQ(letters.count(letter), 1u) << "does not name argument " << letter;
        }
      }
    }
  }
}

TEST(VlibDescriptions, KeepThePublishedTexts) {
  struct Known {
    const char *name;
    int16_t args;
    const char *text;
  };
  const Known known[] = {
      {"jumble", 1,
       "Slightly mix up the order of the cases in the vector so that new case positions will be up to 10% "
       "displaced from the old positions. "},
      {"Jumble", 1,
       "Significantly mix up the order of the cases in the vector so that new case positions will be up to 25% "
       "displaced from the old positions. "},
      {"JUMBLE", 1,
       "Completely mix up the order of the cases in the vector so that new case positions will be completely "
       "random. "},
      {"abs", 1, "Take the absolute value of each case. "},
      {"power", 2, "Raise each case in a to the power of each corresponding case in b. "},
      {"group", 0,
       "Extract the color of each case as an integer: 0=none, 1=blue, 2=green, 3=cyan, 4=red, 5=magenta, "
       "6=yellow, 7=white. "},
      {"read", 3,
       "Read an arbitrary variable named by string b from an arbitrary native data set named by string a, "
       "starting with case c (index origin 0). The data set name may be the file name of either the data or "
       "the title file. Each of the 3 strings must be enclosed within double quotes. "},
  };
  for (const Known &k : known) {
    int16_t index = -1;
    ASSERT_EQ(VLIBFUNCTIONINDEX(k.name, &index), VLIB_OK);
    EXPECT_EQ(Long(index, k.args), k.text) << k.name;
  }
}

// Each key term finds at least one function, so the key list works as a
// list of search words.
TEST(VlibDescriptions, EveryKeyTermFindsAFunction) {
  for (const std::string &term : expected::KeyTerms()) {
    int16_t count = 0;
    int16_t list[VLIB_FUNCTION_COUNT];
    EXPECT_EQ(VLIBSEARCH(term.c_str(), &count, list), VLIB_OK);
    EXPECT_GT(count, 0) << term;
  }
}

}  // namespace
