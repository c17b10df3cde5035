// SAS transport conversions end to end, and the sample files of the corpus.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/converter/test_util.h"
#include "tests/converter/values.h"
#include "tests/support/files.h"

using vtest::RunVantimex;

TEST(SasRun, BothDirectionsEndWithDone) {
  vtest::TempDir dir;
  std::string label(60, 'L');
  vtest::WritePair(dir / "s", "ID ## Case id\r\nCITY ## " + label + "\r\nX\r\n",
                   "1 New_York 2.5\r\n2 * *\r\n3 Oslo -0.125\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-sas", "s.xpt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.module_out, "*** Done ***\n");
  r = RunVantimex(dir.path(), {"-sas", "s.xpt", "-vant", "t"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.module_out, "*** Done ***\n");
  // Labels keep 40 characters.
  EXPECT_EQ(vtest::ReadFile(dir / "t.ti"), "ID ## Case id\r\nCITY ## " + label.substr(0, 40) + "\r\nX\r\n");
  EXPECT_EQ(vtest::ReadFile(dir / "t.da"),
            "1 New_York  2.500\r\n"
            "2     *       *  \r\n"
            "3 Oslo     -0.125\r\n");
}

TEST(SasRun, ToAndFromSpssPortable) {
  // SPSS names are checked in a pass without labels before the one with
  // them: both read every NAMESTR record whole.
  vtest::TempDir dir;
  vtest::WritePair(dir / "s", "ID ## Case id\r\nCITY ## City\r\nX ## Value\r\n",
                   "1 New_York 2.5\r\n2 * *\r\n3 Oslo -0.125\r\n");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-vant", "s", "-sas", "s.xpt"}, {"-sas", "s.xpt", "-spss", "s.por"},
        {"-spss", "s.por", "-sas", "t.xpt"}, {"-sas", "t.xpt", "-vant", "t"}}) {
    auto r = RunVantimex(dir.path(), args);
    ASSERT_EQ(r.exit_code, 0) << args[1] << ": " << r.module_out;
  }
  EXPECT_EQ(vtest::ReadFile(dir / "t.ti"), "ID ## Case id\r\nCITY ## City\r\nX ## Value\r\n");
  EXPECT_EQ(vtest::ReadFile(dir / "t.da"),
            "1 New_York  2.500\r\n"
            "2     *       *  \r\n"
            "3 Oslo     -0.125\r\n");
}

TEST(SasRun, FailuresExitWithTheirMessage) {
  vtest::TempDir dir;
  vtest::WritePair(dir / "s", "A\r\n", "1\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-sas", "/dev/full"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out.rfind("SYSERR: Fail to write or close the file \"/dev/full\"", 0), 0u) << r.module_out;
  r = RunVantimex(dir.path(), {"-vant", "s", "-sas", "missing/s.xpt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "Error in open file for output (tosas)\n");
  vtest::WriteFile(dir / "text.xpt", "HEADER RECORD*** but nothing more\r\n");
  r = RunVantimex(dir.path(), {"-sas", "text.xpt", "-vant", "t"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "* The file is not SAS portfile format.\n");
}

namespace {

// The name of the first member: record 6, columns 8 to 15.
std::string FirstMember(const std::string &bytes) { return vtest::Trim(bytes.substr(5 * 80 + 8, 8)); }

}  // namespace

// Every version 5 transport file of the corpus converts to a title/data
// pair whose names and values are those an independent reader (R foreign)
// found in its first member; version 8 files are refused clearly.
TEST(SasCorpus, SamplesConvert) {
  std::string folder;
  std::vector<std::string> files;
  if (!vtest::CorpusFiles(TX26_CORPUS_DEFAULT, "sas-xpt", ".xpt", &folder, &files))
    GTEST_SKIP() << "corpus folder " << folder << " not found (set TX26_CORPUS)";
  ASSERT_FALSE(files.empty());
  vtest::TempDir dir;
  int compared = 0;
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    std::string bytes = vtest::ReadFile(folder + "/" + f);
    auto r = RunVantimex(dir.path(), {"-sas", folder + "/" + f, "-vant", "out"});
    if (bytes.compare(20, 5, "LIBV8") == 0) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.module_out,
                "* The file is a SAS transport file of version 8 or 9, which VANTIMEX cannot read; a version 5 "
                "transport file (XPORT) of the same data can be read.\n");
      continue;
    }
    ASSERT_EQ(r.exit_code, 0) << r.module_out;
    EXPECT_EQ(r.module_out, "*** Done ***\n");
    std::string ref = folder + "/reference/" + f + ".r-foreign-0.8.84";
    std::ifstream single(ref + ".csv");
    std::string csv = single ? ref + ".csv" : ref + "." + FirstMember(bytes) + ".csv";
    auto rows = testfiles::read_csv(vtest::ReadFile(csv));
    if (rows.empty()) continue;  // no reference for this file
    ++compared;
    std::vector<std::string> names;
    std::string title = vtest::ReadFile(dir / "out.ti");
    for (size_t at = 0, end; (end = title.find("\r\n", at)) != std::string::npos; at = end + 2)
      names.push_back(title.substr(at, title.find(" ## ", at) < end ? title.find(" ## ", at) - at : end - at));
    EXPECT_EQ(names, rows[0]);
    // Texts as read, blanks inside them as "_"; missing values (empty in
    // the reference) as "*"; numbers at the precision of their column.
    std::vector<std::vector<vtest::Value>> expected;
    for (size_t i = 1; i < rows.size(); ++i) {
      std::vector<vtest::Value> row;
      for (const std::string &field : rows[i]) {
        std::string t = vtest::Trim(field);
        char *end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        if (t.empty()) {
          row.push_back(vtest::M);
        } else if (*end == '\0') {
          row.push_back(vtest::N(v));
        } else {
          std::replace(t.begin(), t.end(), ' ', '_');
          row.push_back({vtest::Value::kText, 0, t});
        }
      }
      expected.push_back(row);
    }
    vtest::ExpectDataFile(vtest::ReadFile(dir / "out.da"), expected);
  }
  EXPECT_GT(compared, 0);
}
