// SPSS portable conversions end to end, and the sample files of the corpus.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/converter/test_util.h"

using vtest::RunVantimex;

namespace {

// Fixes the date stamp of the files the program writes.
class FixedClock {
 public:
  FixedClock() {
    setenv("SOURCE_DATE_EPOCH", "671115773", 1);  // 1991-04-08 13:02:53 UTC
    setenv("TZ", "UTC", 1);
  }
  ~FixedClock() {
    unsetenv("SOURCE_DATE_EPOCH");
    unsetenv("TZ");
  }
};

}  // namespace

TEST(SpssRun, BothDirectionsEndWithDone) {
  vtest::TempDir dir;
  FixedClock clock;
  vtest::WritePair(dir / "s", "ID ## Case id\r\nCITY\r\nX\r\n", "1 New_York 2.5\r\n2 * *\r\n3 Oslo -0.125\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "s.por"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.module_out, "*** Done ***\n");
  std::string por = vtest::ReadFile(dir / "s.por");
  EXPECT_NE(por.find("SPSSPORTA8/199104086/130\r\n253110/Import/Export form BMDP"), std::string::npos);

  r = RunVantimex(dir.path(), {"-spss", "s.por", "-vant", "t"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.module_out, "*** Done ***\n");
  EXPECT_EQ(vtest::ReadFile(dir / "t.ti"), "ID ## Case id\r\nCITY\r\nX\r\n");
  EXPECT_EQ(vtest::ReadFile(dir / "t.da"),
            "1 New_York  2.500\r\n"
            "2     *       *  \r\n"
            "3 Oslo     -0.125\r\n");
}

TEST(SpssRun, TargetThatIsTheSourceIsRefused) {
  vtest::TempDir dir;
  vtest::WritePair(dir / "s", "A\r\n", "1\r\n");
  ASSERT_EQ(RunVantimex(dir.path(), {"-vant", "s", "-spss", "p.ti"}).exit_code, 0);
  std::string before = vtest::ReadFile(dir / "p.ti");
  auto r = RunVantimex(dir.path(), {"-spss", "p.ti", "-vant", "p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "ERROR - The target file \"p.ti\" is the source file (or the message file); writing it "
                          "would destroy it.\n");
  EXPECT_EQ(vtest::ReadFile(dir / "p.ti"), before);
  // A hard link is the same file too.
  ASSERT_EQ(link((dir / "s.da").c_str(), (dir / "same.por").c_str()), 0);
  r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "same.por"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(vtest::ReadFile(dir / "s.da"), "1\r\n");
}

TEST(SpssRun, FullDiskFails) {
  vtest::TempDir dir;
  vtest::WritePair(dir / "s", "A\r\n", "1\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "/dev/full"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out.rfind("SYSERR: Fail to write or close the file \"/dev/full\"", 0), 0u) << r.module_out;
}

// Every portable file of the corpus converts to a title/data pair with as
// many cases as an independent reader found.
TEST(SpssCorpus, SamplesConvert) {
  const char *env = getenv("TX26_CORPUS");
  std::string corpus = env && *env ? env : TX26_CORPUS_DEFAULT;
  std::string folder = corpus + "/spss-por";
  DIR *d = opendir(folder.c_str());
  if (!d) GTEST_SKIP() << "corpus folder " << folder << " not found (set TX26_CORPUS)";
  std::vector<std::string> files;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".por") files.push_back(n);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  vtest::TempDir dir;
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    auto r = RunVantimex(dir.path(), {"-spss", folder + "/" + f, "-vant", "out"});
    EXPECT_EQ(r.exit_code, 0) << r.module_out;
    EXPECT_EQ(r.module_out, "*** Done ***\n");
    std::ifstream ref(folder + "/reference/" + f + ".pspp-1.6.2.csv");
    if (!ref) continue;
    size_t rows = 0;
    for (std::string line; std::getline(ref, line);) ++rows;
    std::string data = vtest::ReadFile(dir / "out.da");
    EXPECT_EQ(static_cast<size_t>(std::count(data.begin(), data.end(), '\n')), rows - 1);
  }
}
