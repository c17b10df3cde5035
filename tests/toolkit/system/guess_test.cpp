// Format guessing, with a test filter added after the built-in ones, whose
// checks are replaced by one that declines every file.
#include <string>
#include <thread>

#include "system_fixture.h"

namespace {

// The test filter's two formats: "both" is taken by either, "two" only by
// the second, "bad" makes the check report 10 (cannot open).
std::vector<int16_t> g_asked;
// Set while the fixture registers its formats. The check is a plain function without state, so it
// needs this to know which of the two formats it was asked about.
int16_t g_first_format = -1;

// Accepts no file and reports no error, so the guess moves on to the next format.
int16_t Decline(const char *, int16_t) { return 0; }

int16_t TestIsFileThisFormat(const char *name, int16_t format) {
  g_asked.push_back(format);
  std::string file = name ? name : "";
  // Reporting returns 0, so this answers "no" and leaves an error code behind at the same time.
  if (file == "bad") return SysReportError(TX26_ERR_FILE_OPEN);
  if (file == "both") return 1;
  return file == "two" && format == g_first_format + 1;
}

class GuessTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // Filters 0 to 7 are the built-in ones. Their real checks would open the file names, which are
    // mere keywords in these tests.
    for (int16_t f = 0; f < 8; ++f)
      FilterSetEntry(f, kEntryIsFileThisFormat, reinterpret_cast<FilterProc>(&Decline));
    filter_ = FilterRegister("TEST", "guessing", 0, 0, 0, 0);
    FilterSetEntry(filter_, kEntryIsFileThisFormat,
                   reinterpret_cast<FilterProc>(&TestIsFileThisFormat));
    // The built-in formats take 0 to 25, so "T1" becomes 26 and "T2" becomes 27, the numbers
    // expected below.
    g_first_format = FormatRegister(filter_, "T1", "first");
    FormatRegister(filter_, "T2", "second");
    g_asked.clear();
  }
  int16_t filter_ = -1;
};

TEST_F(GuessTest, LowestAcceptingFormatWins) {
  int16_t filter, format;
  EXPECT_EQ(FormatGuess("both", &filter, &format), 1);
  EXPECT_EQ(filter, filter_);
  EXPECT_EQ(format, 26);
  // Format 27 would accept "both" too, but it is never asked, because the first "yes" ends the
  // search.
  EXPECT_EQ(g_asked, std::vector<int16_t>{26});
  EXPECT_EQ(FormatGuess("two", &filter, &format), 1);
  EXPECT_EQ(format, 27);
  char name[8];
  EXPECT_EQ(TSYSGUESSFILEFORMAT("two", name, sizeof name), 1);
  EXPECT_STREQ(name, "T2");
  // Two bytes hold one character and the terminator; the cut name still counts as success.
  EXPECT_EQ(TSYSGUESSFILEFORMAT("two", name, 2), 1);
  EXPECT_STREQ(name, "T");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(GuessTest, NoFormatAcceptsTheFile) {
  int16_t filter = 0, format = 0;
  EXPECT_EQ(FormatGuess("none", &filter, &format), 0);
  EXPECT_EQ(filter, -1);
  EXPECT_EQ(format, -1);
  EXPECT_EQ(g_asked, (std::vector<int16_t>{26, 27}));
  char name[8] = "kept";
  // A failed guess leaves the caller's buffer as it was, unlike the index outputs above, which are
  // set to -1.
  EXPECT_EQ(TSYSGUESSFILEFORMAT("none", name, sizeof name), 0);
  EXPECT_STREQ(name, "kept");
  EXPECT_EQ(ErrorCode(), 0);  // guessing reports nothing of its own
}

TEST_F(GuessTest, StaleErrorCodeStopsTheGuessUntilCleared) {
  // The error state is looked at after a "no", so an older code stops the search as if the check
  // itself had failed. Callers must clear the code before they guess.
  TSYSSETERRORCODE(TX26_ERR_FORMAT_INDEX);
  int16_t filter = 0, format = 0;
  EXPECT_EQ(FormatGuess("two", &filter, &format), 0);
  EXPECT_EQ(filter, -1);
  EXPECT_EQ(format, -1);
  EXPECT_TRUE(g_asked.empty());  // stopped at format 0, the first "no"
  TSYSCLEARERRORCODE();
  EXPECT_EQ(FormatGuess("two", &filter, &format), 1);
  EXPECT_EQ(format, 27);
}

TEST_F(GuessTest, ErrorDuringACheckEndsTheGuess) {
  int16_t format = 0;
  // The filter output may be left out. The search ends at 26 and does not go on to 27.
  EXPECT_EQ(FormatGuess("bad", nullptr, &format), 0);
  EXPECT_EQ(format, -1);
  EXPECT_EQ(g_asked, std::vector<int16_t>{26});
  EXPECT_EQ(ErrorCode(), TX26_ERR_FILE_OPEN);
}

TEST_F(GuessTest, FormatWithoutFilterReports31) {
  // Registered after the two test formats, this one is reached only because "none" is declined by
  // all those before it.
  FormatRegister(-1, "ORPHAN", "no filter");
  int16_t filter = 0, format = 0;
  EXPECT_EQ(FormatGuess("none", &filter, &format), 0);
  EXPECT_EQ(format, -1);
  EXPECT_EQ(Reports(), std::vector<int16_t>{TX26_ERR_FILTER_INDEX});
}

TEST_F(GuessTest, UnregisteredCallerStopsAtTheFirstNo) {
  // A new thread has no slot and so no clear error state, which ends the search at format 0 just
  // as a pending error does.
  std::thread([] {
    int16_t format = 0;
    EXPECT_EQ(FormatGuess("two", nullptr, &format), 0);
    EXPECT_EQ(format, -1);
  }).join();
  EXPECT_TRUE(g_asked.empty());
}

}  // namespace
