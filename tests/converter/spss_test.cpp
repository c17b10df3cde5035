// SPSS portable files: base-30 numbers, the reader on hand-made streams,
// the writer's layout, and the mended faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "converter/columns.h"
#include "converter/skeleton.h"
#include "converter/spss.h"
#include "tests/converter/read_source.h"
#include "tests/converter/test_util.h"

using namespace vantimex;

namespace {

const char kTable[] =
    "0000000000000000000000000000000000000000\n0000000000000000000000000123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijk"
    "lmnopqrst\nuvwxyz .<(+0&[]!$*);^-/|,%_>?`:#@'=\"000000~000000000000000000000{}\\0000000000000\n0000000000000"
    "0000000000000000000000000000000000000000000";

// The header as this converter writes it, on 1991-04-08 at 13:02:53.
std::string Header() {
  std::string h;
  for (int i = 0; i < 5; ++i) {
    std::string s = "ASCII SPSS PORT FILE";
    s.resize(40, ' ');
    h += s;
    if (i == 1 || i == 3) h += "\n";
  }
  h += kTable;
  h += "SPSSPORTA8/199104086/130\n";
  return h;
}

// A portable file: the header, then `stream` (which starts with the last
// three time digits) in 80-column lines padded with "Z", CR LF line ends.
std::string Por(const std::string &stream) {
  std::string s = stream + "Z";
  s.append((80 - s.size() % 80) % 80, 'Z');
  std::string out = Header();
  for (size_t i = 0; i < s.size(); i += 80) out += s.substr(i, 80) + "\n";
  std::string dos;
  for (char c : out) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  return dos;
}

using Read = vtest::SourceRead;

// Reads a portable file the way the writers do.
Read ReadPor(const std::string &bytes) { return vtest::ReadSource(FMT_SPSS, bytes); }

std::string B30(double v) {
  std::string s;
  DoubleToBase30(v, 30, s);
  return s;
}

}  // namespace

TEST(Base30, ExamplesBothWays) {
  struct Case {
    double value;
    const char *text;
  };
  const Case cases[] = {{3, "3"},      {100, "3A"},  {2.5, "2.F"},       {-2.5, "-2.F"},    {0.5, "0.F"},
                        {3000000, "3.L3A+4"}, {0, "0"}, {30, "10"},      {-1, "-1"},        {29, "T"}};
  for (const Case &c : cases) {
    EXPECT_EQ(B30(c.value), c.text) << c.value;
    ReadStatus = 0;
    EXPECT_DOUBLE_EQ(Base30ToDouble(c.text), c.value) << c.text;
    EXPECT_EQ(ReadStatus, 0);
  }
  EXPECT_DOUBLE_EQ(Base30ToDouble(" +1-2"), 1.0 / 900);
  EXPECT_DOUBLE_EQ(Base30ToDouble("-A.F+1"), -315);
  Base30ToDouble("3U");
  EXPECT_EQ(ReadStatus, 2);
  EXPECT_EQ(MessageBuffer, "* Error: illegal number (for base 30) found at 3U");
}

TEST(Base30, HalfDigitRoundsUp) {
  // Nine fraction digits are written; a tenth digit of exactly half the
  // base (F) rounds up, also when the carry reaches the whole part.
  auto v = [](long double whole, int d1, int d10) {
    return static_cast<double>(whole + d1 / 30.0L + d10 / powl(30, 10) + 15 / powl(30, 11));
  };
  EXPECT_EQ(B30(v(0, 1, 15)), "0.100000001");
  EXPECT_EQ(B30(v(0, 1, 14)), "0.1");
  EXPECT_EQ(B30(v(2, 1, 15)), "2.100000001");
  EXPECT_EQ(B30(v(1, 0, -15)), "1");  // 0.TTTTTTTTTF... carries to 1
}

TEST(Base30, EveryValueReadsBack) {
  // The paths that lost value: a digit that rounds up, and large values
  // with a fraction.
  for (double v : {29.9999999999, 1234567.5, 899.99999999999, 0.99999999999999, 1e6 - 1e-7, 26999999.99,
                   7.5e-7, 1e-6, 1e6, 0.0001, 1e-20, 3.2e32, 1e300, 4.9e-324, 123456789012345.6}) {
    std::string t = B30(v);
    double back = Base30ToDouble(t.c_str());
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-12) << v << " written as " << t;
  }
  EXPECT_EQ(B30(1234567.5), "1.FLM7F+4");  // the ".5" is the last "F"
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(-1, 1);
  std::uniform_int_distribution<int> exp(-40, 40);
  for (int i = 0; i < 20000; ++i) {
    double v = mant(rng) * std::pow(10.0, exp(rng));
    std::string t = B30(v);
    double back = Base30ToDouble(t.c_str());
    ASSERT_NEAR(back, v, std::fabs(v) * 1e-11) << v << " written as " << t;
  }
}

TEST(SpssReader, HeaderCheck) {
  vtest::TempDir dir;
  std::string good = Por("000" "11/X" "41/" "70/1/A5/8/2/5/8/2/" "F1/");
  std::string shorter = good, shifted = good;
  shorter.erase(shorter.find("SPSSPORT") - 20, 20);  // line 6 shorter than 70
  shifted.insert(shifted.find("SPSSPORT"), 1, ' ');
  struct Case {
    std::string bytes;
    int result;
  };
  for (const Case &c : {Case{good, 1}, Case{shorter, 0}, Case{shifted, 0}, Case{"a\r\nb\r\n", 0}, Case{"", -1}}) {
    vtest::WriteFile(dir / "f", c.bytes);
    EXPECT_EQ(IsSPSSFile((dir / "f").c_str()), c.result);
  }
  EXPECT_EQ(MessageBuffer.rfind("* Error in fgets() (from is_SPSSFile). errno=", 0), 0u);
  EXPECT_EQ(IsSPSSFile((dir / "nosuch").c_str()), -9);
}

TEST(SpssReader, VariableRecordsAndValues) {
  // Two numeric variables with missing-value records, a label after a
  // range, a comma-format numeric (type 3), a string of width 30 with a
  // string missing value, value labels of both kinds and documents.
  std::string stream = "000" "11/X" "23/ABC" "33/sub" "44/" "5A/" "63/WGT"
                       "70/3/AGE5/3/0/5/3/0/" "839/" "B1/2/" "CC/Age in years"
                       "70/6/INCOME3/A/2/3/A/2/" "9-1/" "A1.F/"
                       "70/4/MISS5/8/2/5/8/2/"
                       "710/4/NAME1/10/0/1/10/0/" "84/none" "C4/city"
                       "D2/3/AGE6/INCOME2/1/3/one2/3/two"
                       "D1/4/NAME1/4/Oslo7/capital"
                       "E2/5/line17/line two"
                       "F" "N/3A/*." "4/Oslo" "1/-C.7F/*.0/"
                       "1.F/3.L3A+4/*." "10/" + std::string(16, 'x') + "ABCDEFGHIJKLMN";
  Read r = ReadPor(Por(stream));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.names, (std::vector<std::string>{"AGE", "INCOME", "MISS", "NAME"}));
  EXPECT_EQ(r.labels, (std::vector<std::string>{"Age in years", "", "", "city"}));
  // Values print by the formats the scan pass found; strings are padded
  // to the longest one; an empty string is missing.
  EXPECT_EQ(r.cells, (std::vector<std::string>{"1:23.0", "1: 1.000000E+002", "9:", "1:Oslo" + std::string(26, ' '),
                                               "1: 1.0", "1:-1.225000E+001", "9:", "9:", "1: 1.5",
                                               "1: 3.000000E+006", "9:",
                                               "1:" + std::string(16, 'x') + "ABCDEFGHIJKLMN"}));
  EXPECT_EQ(SpssVarWidth[3], 30);
  EXPECT_EQ(VarPrintType[1], 3);
  EXPECT_STREQ(ColumnFormat[0], "F4.1");
  EXPECT_STREQ(ColumnFormat[1], "G14.6");
  EXPECT_STREQ(ColumnFormat[3], "A30");
}

namespace {

// Appends cases of a numeric A and a string B ("1/1/x" or "10/1/x") until
// the stream reaches `column` of a line; their cells go to cells.
void AlignTo(std::string &s, size_t column, std::vector<std::string> &cells) {
  for (size_t d; (d = (column + 80 - s.size() % 80) % 80) != 0;) {
    bool five = d % 5 == 0;
    s += five ? "1/1/x" : "10/1/x";
    cells.push_back(five ? "1: 1" : "1:30");  // the 30s make A's format F2.0
    cells.push_back("1:x  ");
  }
}

}  // namespace

TEST(SpssReader, LineEndsAnywhere) {
  // A product string that puts the second variable's tag at the start of
  // a line.
  std::string head = "000" "11M/" + std::string(52, 'P') + "42/" "70/1/A5/8/2/5/8/2/";
  ASSERT_EQ(head.size(), 80u);
  head += "71/1/B1/3/0/1/3/0/" "F";
  std::vector<std::string> cells;
  std::string s = head;
  // A missing value whose "." begins the next line.
  AlignTo(s, 79, cells);
  s += "*." "3/cd ";
  cells.insert(cells.end(), {"9:", "1:cd "});
  // A string whose trailing blanks end a line.
  AlignTo(s, 73, cells);
  s += "2/3/y  " "1/1/z";
  cells.insert(cells.end(), {"1: 2", "1:y  ", "1: 1", "1:z  "});
  ASSERT_NE(std::find(cells.begin(), cells.end(), "1:30"), cells.end());
  std::string file = Por(s);
  ASSERT_NE(file.find("*\r\n."), std::string::npos);
  Read r = ReadPor(file);
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(r.cells, cells);

  // A writer that drops trailing blanks: the lost blanks read as blanks.
  size_t at = file.find("2/3/y  \r\n");
  ASSERT_NE(at, std::string::npos);
  file.erase(at + 5, 2);
  Read trimmed = ReadPor(file);
  ASSERT_EQ(trimmed.result, 1) << MessageBuffer;
  EXPECT_EQ(trimmed.cells, cells);

  // Bare LF line ends read the same.
  std::string lf;
  for (char c : file)
    if (c != '\r') lf += c;
  EXPECT_EQ(ReadPor(lf).cells, cells);
}

TEST(SpssReader, StringsAndRanges) {
  std::string long_value(100, 'L');
  long_value[49] = 'E';
  std::string stream = "000" "11/X" "42/" "73A/4/LONG1/3A/0/1/3A/0/" "70/1/N5/8/2/5/8/2/" "F" "3A/" + long_value +
                       "1/" "0/2/" "3A/" + std::string(100, ' ') + "DAIDNP7+M/" "3/abc" "1-1C/";
  Read r = ReadPor(Por(stream));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  // Strings keep 50 characters and the stream stays in step.
  EXPECT_EQ(r.cells, (std::vector<std::string>{"1:" + long_value.substr(0, 50), "1:1", "9:", "1:2", "9:", "9:",
                                               "1:abc" + std::string(47, ' '), "1:0"}));
}

TEST(SpssReader, DamagedFilesFailFast) {
  const std::string head = "000" "11/X" "41/" "70/1/A5/8/2/5/8/2/";
  struct Case {
    std::string stream;
    bool pad;
    const char *message;
  };
  const Case cases[] = {
      // The file ends inside a string, a number, the dictionary.
      {"000" "11/X" "41/" "73/1/S1/3/0/1/3/0/F3/ab", false,
       "* Error: the SPSS portfile ends inside a record (in spss_read())."},
      {head + "F3", false, "* Error: the SPSS portfile ends inside a record (in getval())."},
      {"000" "11/X" "41/" "70/1/A5/8/2", false, "* Error: the SPSS portfile ends inside a record (in getlen())."},
      // Huge counts: a string length, documents, value labels.
      {head + "ETTTTTTTTT/0/F1/", true, "* Error: invalid count"},
      {head + "F", true, nullptr},
      {"000" "11/X" "41/" "7TTTTTT/1/A5/8/2/5/8/2/F", true, "* Error: invalid variable width in SPSS portfile"},
      {head + "F1/2/", true, nullptr},
      {head + "F1/?/", true, "* Error in getval() - invalid data (at )"},
      {head + "F" + std::string(70, '1') + "/", true, "* Error in getval() - invalid data (at 1111"},
      {"000" "11/X" "40/7", true, "Error in getting number of variable. (or num. of var.=0)"},
      {"000" "11/X" "42/" "70/1/A5/8/2/5/8/2/F1/", true,
       "* Error: Number of variables not matched in SPSS portfile"},
      {"000" "11/X" "413B/" "70/1/A5/8/2/5/8/2/F1/", true,
       "The datafile has 1001 variables which exceeds the program limit of 1000."},
      {"000" "11/X" "G41/", true, "* The file is not SPSS portfile format."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stream);
    std::string bytes = Por(c.stream);
    if (!c.pad) bytes.resize(bytes.find(c.stream.substr(c.stream.size() - 3)) + 3);
    MessageBuffer.clear();
    Read r = ReadPor(bytes);
    if (!c.message) {
      EXPECT_EQ(r.result, 1);
      continue;
    }
    EXPECT_LT(r.result, 0);
    EXPECT_EQ(MessageBuffer.rfind(c.message, 0), 0u) << MessageBuffer;
  }
}

TEST(SpssReader, ValuesOutOfRange) {
  std::string stream = "000" "11/X" "41/" "70/1/A5/8/2/5/8/2/" "F" + B30(4e32) + "/" + B30(-1e-40) + "/" "3/";
  // The writer never writes these, so they are put in by hand.
  Read r = ReadPor(Por(stream));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.cells, (std::vector<std::string>{"9:", "1:0", "1:3"}));
}

// --- the writer --------------------------------------------------------------

namespace {

class SpssWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::tm tm = vtest::ExampleDate();
    SetClockForTest(&tm);
  }
  void TearDown() override { SetClockForTest(nullptr); }
  // Converts a title/data pair; the stream after the header (line ends
  // removed), and the file itself in *file.
  std::string Write(const std::string &title, const std::string &data, std::string *file = nullptr) {
    vtest::WritePair(dir_ / "s", title, data);
    int r = tospss(FMT_VANTRIX, (dir_ / "s").c_str(), (dir_ / "out.por").c_str(), 0);
    EXPECT_EQ(r, 1) << MessageBuffer;
    std::string bytes = vtest::ReadFile(dir_ / "out.por");
    if (file) *file = bytes;
    std::string header = Header();
    std::string stream;
    size_t pos = 0, lines = 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find("\r\n", pos);
      EXPECT_EQ(end - pos, 80u) << "line " << lines;
      if (lines >= 6) stream += bytes.substr(pos, end - pos);
      pos = end + 2;
      ++lines;
    }
    return stream;
  }
  vtest::TempDir dir_;
};

}  // namespace

TEST_F(SpssWriter, TwoNumbersAndOneCase) {
  std::string file;
  std::string stream = Write("A\r\nB\r\n", "1 2.5\r\n", &file);
  std::string header = Header();
  std::string expected_header;
  for (char c : header) {
    if (c == '\n') expected_header += '\r';
    expected_header += c;
  }
  EXPECT_EQ(file.substr(0, expected_header.size()), expected_header);
  std::string records = "253" "110/Import/Export form BMDP       " "310/PC-DOS, OS/2 or UNIX          ";
  std::string expected = records + "42/5A/70/1/A5/8/2/5/8/2/70/1/B5/8/2/5/8/2/F1/2.F/";
  ASSERT_GE(stream.size(), expected.size());
  EXPECT_EQ(stream.substr(0, expected.size()), expected);
  EXPECT_EQ(stream.substr(expected.size()), std::string(stream.size() - expected.size(), 'Z'));
}

TEST_F(SpssWriter, TextsLabelsAndMissingValues) {
  std::string stream = Write("CITY ## City name\r\nN\r\n", "New_York 1\r\nOslo *\r\n* 4e32\r\n. 1e-40\r\n");
  size_t at = stream.find("42/");
  ASSERT_NE(at, std::string::npos);
  // A text column: A with its width, strings padded to it, missing all blank.
  EXPECT_EQ(stream.substr(at, stream.find('Z', at) - at),
            "42/5A/78/4/CITY1/8/0/1/8/0/C9/City name70/1/N5/8/2/5/8/2/F"
            "8/New_York1/" "8/Oslo    *." "8/        *." "8/        0/");
}

TEST_F(SpssWriter, EightyColumnsAndAFinalLineOfZ) {
  // Values sized so that the data end exactly at the end of a line.
  std::string base = Write("A\r\n", "1\r\n");
  size_t used = base.find_last_not_of('Z') + 1;
  // Each value "1/" is 2 characters: fill up to a line end (the 3-character
  // "10/" fixes an odd remainder).
  size_t rest = 80 - used % 80;
  std::string data;
  size_t extra = rest + 80;  // at least one more line
  if (extra % 2) {
    data += "30\r\n";  // "10/"
    extra -= 3;
  }
  for (size_t i = 0; i < extra / 2 + 1; ++i) data += "1\r\n";
  std::string stream = Write("A\r\n", data);
  ASSERT_EQ(stream.size() % 80, 0u);
  EXPECT_EQ(stream.substr(stream.size() - 80), std::string(80, 'Z'));
  EXPECT_NE(stream[stream.size() - 81], 'Z');
}

TEST_F(SpssWriter, ReadsBackItsOwnFiles) {
  std::string file;
  Write("ID ## Identifier\r\nNAME\r\nX\r\nBIG\r\n",
        "1 Ann 0.125 2500000\r\n2 Bob_Jr -3.75 *\r\n3 * 1234.5 1e-20\r\n", &file);
  Read r = ReadPor(file);
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names, (std::vector<std::string>{"ID", "NAME", "X", "BIG"}));
  EXPECT_EQ(r.labels[0], "Identifier");
  EXPECT_EQ(r.cells, (std::vector<std::string>{"1:1", "1:Ann   ", "1:   0.125", "1: 2.500000E+006", "1:2",
                                               "1:Bob_Jr", "1:  -3.750", "9:", "1:3", "9:", "1:1234.500",
                                               "1: 1.000000E-020"}));
}
