// SAS transport files: IBM floating point both ways, the reader on
// hand-made files, the writer's layout, and the mended faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "converter/columns.h"
#include "converter/sas.h"
#include "converter/skeleton.h"
#include "tests/converter/read_source.h"
#include "tests/converter/test_util.h"

using namespace vantimex;

namespace {

// Writes n bytes as uppercase pairs with one blank between them, so a failed comparison prints
// readable bytes. The parameter must be unsigned char: a negative char would widen to eight digits
// and be cut by tmp.
std::string Hex(const unsigned char *b, int n) {
  std::string s;
  // Room for a blank, two digits and the closing NUL.
  char tmp[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(tmp, sizeof tmp, i ? " %02X" : "%02X", b[i]);
    s += tmp;
  }
  return s;
}

// The third argument of IeeeToHexFloat is 0 for an ordinary value or the character of a missing
// code; the fourth is the number of bytes.
std::string ToHex(double v) {
  unsigned char b[8];
  IeeeToHexFloat(v, b, 0, 8);
  return Hex(b, 8);
}

// The number of bytes given is the length passed to the decoder, so a list of three stands for a
// variable of length 3. A list may hold at most 8 bytes, the size of b.
double FromBytes(std::initializer_list<int> bytes, int *result = nullptr) {
  unsigned char b[8];
  int n = 0;
  for (int x : bytes) b[n++] = static_cast<unsigned char>(x);
  // Starts at a value that no test expects, so a decoder that left v untouched would not pass for
  // 0.0.
  double v = -1;
  int r = HexFloatToIeee(b, n, &v);
  if (result) *result = r;
  return v;
}

// High byte first: 140 becomes 00 8C. The braces build the string from characters, so zero bytes
// are kept.
std::string Be16(int v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// Cuts as well as pads, so the result is n bytes long whatever comes in; the fixed offsets of the
// headers depend on that.
std::string Padded(const std::string &s, size_t n, char pad = ' ') {
  std::string out = s.substr(0, n);
  out.resize(n, pad);
  return out;
}

// The place of a Var in its vector gives its variable number, and the lengths before it give its
// position in the observation.
struct Var {
  int type;  // 1 number, 2 text
  int length;
  std::string name, label;
};

const std::string kLibrary = "HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!000000000000000000000000000000  ";
const std::string kObs = "HEADER RECORD*******OBS     HEADER RECORD!!!!!!!000000000000000000000000000000  ";

// The header of a member with these variables, as SAS writes it.
std::string Member(const std::vector<Var> &vars, int namestr = 140) {
  // The size is filled up to four digits (136 gives 0136) and must not have more, or the count
  // passed to insert wraps round. It changes just this header: the records built below stay 140
  // bytes long.
  std::string s = "HEADER RECORD*******MEMBER  HEADER RECORD!!!!!!!00000000000000000160000000" +
                  std::to_string(namestr).insert(0, 4 - std::to_string(namestr).size(), '0') + "  ";
  s += "HEADER RECORD*******DSCRPTR HEADER RECORD!!!!!!!000000000000000000000000000000  ";
  s += Padded("SAS     DATA    SASDATA 9.1", 64) + "01JAN20:00:00:00";
  s += Padded("01JAN20:00:00:00", 80);
  char count[16];
  std::snprintf(count, sizeof count, "%04zu", vars.size());
  s += "HEADER RECORD*******NAMESTR HEADER RECORD!!!!!!!000000" + std::string(count) + "00000000000000000000  ";
  // Running offset of each variable within an observation: lengths 8, 12 and 3 give positions 0, 8
  // and 20.
  int position = 0;
  for (size_t i = 0; i < vars.size(); ++i) {
    const Var &v = vars[i];
    // Field order is the layout: the length lies at byte 4, the name at 8, the label at 16 and the
    // position at 84. A changed width here would move every field after it.
    std::string ns = Be16(v.type) + Be16(0) + Be16(v.length) + Be16(static_cast<int>(i + 1)) + Padded(v.name, 8) +
                     Padded(v.label, 40) + std::string(8, ' ') + Be16(0) + Be16(0) + Be16(0) + "  " +
                     std::string(8, ' ') + Be16(0) + Be16(0);
    ns += std::string{static_cast<char>(position >> 24), static_cast<char>(position >> 16),
                      static_cast<char>(position >> 8), static_cast<char>(position)};
    // The fields end at byte 88; zeros fill the other 52.
    ns.resize(140, '\0');
    s += ns;
    position += v.length;
  }
  // The OBS header must begin on a record boundary. Three variables take 420 bytes, which become
  // 480; five whole records come before them, so rounding the total length gives the same padding.
  s.resize((s.size() + 79) / 80 * 80, ' ');
  return s + kObs;
}

// A transport file of one member; the observations padded with blanks to
// a record unless told otherwise.
std::string Xpt(const std::vector<Var> &vars, const std::string &obs, bool pad = true) {
  // Three library records (240 bytes) and five member records (400) put the first NAMESTR record
  // at byte 640. With one variable the OBS header is at 800 and the data at 880; the damage tests
  // rely on these offsets.
  std::string s = kLibrary + Padded("SAS     SAS     SASLIB  9.1", 64) + "01JAN20:00:00:00" +
                  Padded("01JAN20:00:00:00", 80) + Member(vars) + obs;
  if (pad) s.resize((s.size() + 79) / 80 * 80, ' ');
  return s;
}

// The length is passed explicitly because the bytes often contain zeros, at which a C string would
// end.
std::string Num(double v) {
  unsigned char b[8];
  IeeeToHexFloat(v, b, 0, 8);
  return std::string(reinterpret_cast<char *>(b), 8);
}
// A numeric missing value of full length: the character '.' (2E) in the exponent byte and a zero
// fraction.
const std::string kMissing = std::string(1, '.') + std::string(7, '\0');

// In the cells that come back, "1:" precedes the printed text of a value and "9:" marks a missing
// one; they run case by case, in variable order.
vtest::SourceRead ReadXpt(const std::string &bytes) { return vtest::ReadSource(FMT_SAS, bytes); }

using Cells = std::vector<std::string>;

}  // namespace

// The first byte holds the sign and a power of 16 plus 64, the rest a fraction. For -118.625, C2
// is the sign with 66, so 16 squared; 0x76A / 4096 * 256 = 118.625.
TEST(IbmFloat, ExamplesBothWays) {
  struct Case {
    double value;
    const char *bytes;
  };
  const Case cases[] = {
      {1.0, "41 10 00 00 00 00 00 00"},   {-1.0, "C1 10 00 00 00 00 00 00"},
      {100.0, "42 64 00 00 00 00 00 00"}, {0.0, "00 00 00 00 00 00 00 00"},
      {0.5, "40 80 00 00 00 00 00 00"},   {-118.625, "C2 76 A0 00 00 00 00 00"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ToHex(c.value), c.bytes) << c.value;
    unsigned char b[8];
    IeeeToHexFloat(c.value, b, 0, 8);
    double back;
    // The two functions report differently: HexFloatToIeee returns 0 for a number, while
    // IeeeToHexFloat returns 1 when the value was stored and 0 on overflow.
    EXPECT_EQ(HexFloatToIeee(b, 8, &back), 0);
    EXPECT_EQ(back, c.value);
  }
  // Every double within the form's range goes there and back exactly.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> mant(-1, 1);
  // The form reaches from about 5.4e-79 to 7.2e75, so powers of ten from -70 to 70 leave room for
  // small mantissas.
  std::uniform_int_distribution<int> exp(-70, 70);
  for (int i = 0; i < 20000; ++i) {
    double v = mant(rng) * std::pow(10.0, exp(rng));
    unsigned char b[8];
    IeeeToHexFloat(v, b, 0, 8);
    double back;
    HexFloatToIeee(b, 8, &back);
    // Exact equality is right here: the fraction has 56 bits, of which at most 3 lead with zero,
    // so the 53 bits of a double fit. ASSERT stops at the first mismatch instead of reporting
    // thousands.
    ASSERT_EQ(back, v) << Hex(b, 8);
  }
}

TEST(IbmFloat, MissingValuesAndShortLengths) {
  int r;
  FromBytes({0x2E, 0, 0, 0, 0, 0, 0, 0}, &r);
  EXPECT_EQ(r, CELL_MISSING);
  FromBytes({0x41, 0, 0, 0, 0, 0, 0, 0}, &r);  // special missing value .A
  EXPECT_EQ(r, CELL_MISSING);
  FromBytes({0x5F, 0, 0}, &r);
  EXPECT_EQ(r, CELL_MISSING);
  // The same first byte as .A above, but the fraction is not zero, so this is a number. The
  // fraction alone tells the two apart.
  EXPECT_EQ(FromBytes({0x41, 0x10, 0x00}, &r), 1.0);
  EXPECT_EQ(r, 0);
  // Two bytes are enough for 100: 42 means 16 squared, and 0x64 / 256 * 256 = 100.
  EXPECT_EQ(FromBytes({0x42, 0x64}), 100.0);
  // All zero bytes are the number 0, not a missing value.
  EXPECT_EQ(FromBytes({0, 0, 0, 0, 0, 0, 0, 0}, &r), 0.0);
  EXPECT_EQ(r, 0);
  unsigned char b[8];
  // With a missing code the value 3 is ignored, and a lower-case letter is stored as its capital:
  // 'a' gives 41.
  EXPECT_EQ(IeeeToHexFloat(3, b, 'a', 8), 1);
  EXPECT_EQ(Hex(b, 8), "41 00 00 00 00 00 00 00");
  EXPECT_EQ(IeeeToHexFloat(3, b, '.', 3), 1);
  EXPECT_EQ(Hex(b, 3), "2E 00 00");
}

TEST(IbmFloat, ZeroUnderflowAndOverflow) {
  // -0.0 (as "-0.00" reads) and values below the form's range are zero,
  // not all 0xFF bytes (about -7.24e75); overflow keeps its sign.
  unsigned char b[8];
  EXPECT_EQ(IeeeToHexFloat(-0.0, b, 0, 8), 1);
  EXPECT_EQ(Hex(b, 8), "00 00 00 00 00 00 00 00");
  // 1e-80 lies just below the smallest normalized value, 16^-65 or about 5.4e-79; 4.9e-324 is the
  // smallest denormal double.
  for (double tiny : {1e-300, -1e-300, 4.9e-324, 1e-80}) {
    EXPECT_EQ(IeeeToHexFloat(tiny, b, 0, 8), 1) << tiny;
    EXPECT_EQ(Hex(b, 8), "00 00 00 00 00 00 00 00") << tiny;
  }
  EXPECT_EQ(IeeeToHexFloat(1e300, b, 0, 8), 0);
  EXPECT_EQ(Hex(b, 8), "7F FF FF FF FF FF FF FF");
  EXPECT_EQ(IeeeToHexFloat(-1e300, b, 0, 8), 0);
  EXPECT_EQ(Hex(b, 8), "FF FF FF FF FF FF FF FF");
  double v;
  // b still holds the bytes of -1e300, so this decodes the negative limit, about -(16^63).
  HexFloatToIeee(b, 8, &v);
  EXPECT_NEAR(v, -7.237e75, 1e72);
  // The smallest and largest values of the form still go there and back.
  for (double edge : {std::ldexp(1.0, -260), std::ldexp(1 - std::ldexp(1.0, -53), 252)}) {
    // 2^-260 is stored as 00 10 followed by zeros, the lowest exponent with a fraction of 1/16.
    // The upper edge has all 53 bits set and ends in F8, just short of the overflow pattern.
    IeeeToHexFloat(edge, b, 0, 8);
    HexFloatToIeee(b, 8, &v);
    EXPECT_EQ(v, edge) << Hex(b, 8);
  }
}

TEST(SasReader, NamesLabelsAndValues) {
  std::vector<Var> vars = {{1, 8, "AGE", "Age in years"}, {2, 12, "CITY", "City of birth"}, {1, 3, "SHORT", ""}};
  // Three observations of 8 + 12 + 3 = 23 bytes; the second is missing throughout, its text being
  // all blanks.
  std::string obs = Num(42) + Padded("New York", 12) + std::string("\x41\x10\x00", 3) + kMissing +
                    std::string(12, ' ') + std::string("\x2E\0\0", 3) + Num(-2.5) + "Oslo        " +
                    std::string("\x42\x64\x00", 3);
  vtest::SourceRead r = ReadXpt(Xpt(vars, obs));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names, (std::vector<std::string>{"AGE", "CITY", "SHORT"}));
  EXPECT_EQ(r.labels, (std::vector<std::string>{"Age in years", "City of birth", ""}));
  // The numbers of a column share one format: 42 prints as 42.0 beside -2.5, and 1 as "  1" beside
  // 100.
  EXPECT_EQ(r.cells, (Cells{"1:42.0", "1:New York    ", "1:  1", "9: ", "9: ", "9: ", "1:-2.5", "1:Oslo        ",
                            "1:100"}));
  // The text keeps its declared width of 12, although the longest value has 8 characters.
  EXPECT_STREQ(ColumnFormat[1], "A12");
  // Without a label output the names still come one NAMESTR record each.
  vtest::TempDir dir;
  vtest::WriteFile(dir / "f.xpt", Xpt(vars, obs));
  auto f = TextFile::Open(dir / "f.xpt", TextFile::Mode::kReadRaw);
  ASSERT_EQ(GetSASNumVar(f.get()), 3);
  std::string name;
  // Going back to 0 after 2 checks that a second pass over the names starts again at the first
  // NAMESTR record.
  for (int i : {0, 1, 2, 0, 1}) {
    ASSERT_EQ(GetSASVarName(f.get(), i, 3, name, nullptr), 1);
    EXPECT_EQ(name, vars[static_cast<size_t>(i)].name);
  }
}

// The format stores no case count, so blank padding and blank cases look alike at the end of the
// data. With observations of 16 bytes, a + b leaves 48 blanks, which could be read as three more
// cases.
TEST(SasReader, PaddingAndBlankCasesAtTheEnd) {
  std::vector<Var> vars = {{1, 8, "N", ""}, {2, 4, "T", ""}, {2, 4, "U", ""}};
  const std::string a = Num(1) + "ab  cd  ", b = Num(2) + "    ef  ";
  struct Case {
    const char *what;
    std::string obs;
    Cells cells;
  };
  // Five cases of 16 bytes fill a record of 80, so the third entry has no padding behind its blank
  // texts.
  const Case cases[] = {
      // An observation of 16 bytes: the blank padding adds no case.
      {"padding", a + b, {"1:1", "1:ab  ", "1:cd  ", "1:2", "9: ", "1:ef  "}},
      // A last case that ends in blank texts is a case (it used to end
      // the data at its first blank text: a mismatch).
      {"blank texts last", a + Num(3) + std::string(8, ' '), {"1:1", "1:ab  ", "1:cd  ", "1:3", "9: ", "9: "}},
      // ... also when it ends the file exactly.
      {"blank texts at the end of the file", a + a + a + a + Num(3) + std::string(8, ' '),
       {"1:1", "1:ab  ", "1:cd  ", "1:1", "1:ab  ", "1:cd  ", "1:1", "1:ab  ", "1:cd  ", "1:1", "1:ab  ",
        "1:cd  ", "1:3", "9: ", "9: "}},
      // A case of only blanks at the end goes with the padding.
      {"all-blank last case", a + std::string(16, ' '), {"1:1", "1:ab  ", "1:cd  "}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    vtest::SourceRead r = ReadXpt(Xpt(vars, c.obs));
    ASSERT_EQ(r.result, 1) << MessageBuffer;
    EXPECT_EQ(r.cells, c.cells);
  }
}

TEST(SasReader, PeerFileWhoseLastCaseEndsInABlankText) {
  // Written by R haven (write_xpt, version 5): the last value of the last
  // case is a blank text, and the data end there.
  const char *data = std::getenv("TX26_TEST_DATA");
  // Must stop the test here, because data goes into a std::string below and that must not be null.
  ASSERT_TRUE(data) << "TX26_TEST_DATA not set";
  vtest::SourceRead r = ReadXpt(vtest::ReadFile(std::string(data) + "/converter/sas/haven_blank_text_last.xpt"));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names, (std::vector<std::string>{"ID", "CITY", "SCORE", "BIG", "TINY", "NOTE"}));
  // Four cases of six variables. The range below starts at cell 18, the first of the fourth case,
  // so a shorter result must end the test first.
  ASSERT_EQ(r.cells.size(), 24u);
  EXPECT_EQ(Cells(r.cells.begin() + 18, r.cells.end()),
            (Cells{"1:4", "9: ", "1:100.00", "9: ", "1:-2.500000E+030", "9: "}));
}

TEST(SasReader, FirstMemberOnly) {
  std::vector<Var> one = {{1, 8, "X", ""}, {2, 8, "S", ""}};
  std::vector<Var> two = {{1, 8, "Y", ""}};
  // The first member's data fill their records exactly (no padding), or
  // end in padding; either way the next member's header ends them.
  for (int cases : {5, 3}) {
    SCOPED_TRACE(cases);
    std::string obs;
    Cells expected;
    for (int i = 0; i < cases; ++i) {
      // 8 bytes of number and 8 of text: five cases fill 80 bytes exactly, while three leave 32
      // blanks before the next member.
      obs += Num(i) + "text " + std::to_string(i) + "  ";
      expected.push_back("1:" + std::to_string(i));
      expected.push_back("1:text " + std::to_string(i) + "  ");
    }
    // Xpt pads to a record, so the second member's header starts on a boundary. Neither its Y nor
    // its 99 may turn up in the result.
    std::string file = Xpt(one, obs) + Member(two) + Num(99) + std::string(72, ' ');
    vtest::SourceRead r = ReadXpt(file);
    ASSERT_EQ(r.result, 1) << MessageBuffer;
    EXPECT_EQ(r.names, (std::vector<std::string>{"X", "S"}));
    EXPECT_EQ(r.cells, expected);
  }
}

TEST(SasReader, DamagedAndOtherFilesFailClearly) {
  std::vector<Var> ok = {{1, 8, "X", ""}};
  std::string good = Xpt(ok, Num(1));
  // The observations of cut are 16 bytes long, but it holds 8 bytes of data and no padding, so the
  // file ends halfway through a case.
  std::string v8 = good, obs8 = good, big = good, cut = Xpt({{1, 8, "X", ""}, {1, 8, "Y", ""}}, Num(1), false);
  // Byte 20 follows "HEADER RECORD*******", where the 8-character name of the header stands.
  v8.replace(20, 8, "LIBV8   ");
  obs8.replace(obs8.find("OBS     "), 8, "OBSV8   ");
  // Built afresh rather than patched: the library records come from good, and the member header
  // declares 136 bytes.
  std::string vax = kLibrary + good.substr(80, 160) + Member(ok, 136) + Num(1) + std::string(72, ' ');
  struct Case {
    const char *what;
    std::string bytes;
    int result;
    std::string message;
  };
  // The source path stands in the middle of the message and changes with the temporary folder, so
  // the loop below checks the start of the text and the end of the path.
  const std::string path_note = "\" is ";
  const Case cases[] = {
      {"empty", "", -1, "* Error in fgets() (from is_SASFile). errno=0"},
      {"text", "not a transport file\r\n", 0, "* The file is not SAS portfile format."},
      {"cut header", good.substr(0, 500), 0, "* The file is not SAS portfile format."},
      {"version 8", v8, 0,
       "* The file is a SAS transport file of version 8 or 9, which VANTIMEX cannot read; a version 5 transport "
       "file (XPORT) of the same data can be read."},
      {"OBS header of version 8", obs8, -1, "* SYSERR: from GetSASFileInfo() (error=3). Check the file."},
      {"136-byte NAMESTR records", vax, 0,
       "* The SAS transport file describes its variables in records of 136 bytes; VANTIMEX reads only those of 140 "
       "bytes."},
      {"ends inside the NAMESTR records", good.substr(0, 700), -1,
       "* SYSERR: error in fgetc() from SASgetFileInfo()."},
      {"ends inside an observation", cut, -1, "* SYSERR: from GetSASFileInfo() (error=5). Check the file."},
      {"no OBS header", good.substr(0, 780) + std::string(200, ' '), -1,
       "* SYSERR: from GetSASFileInfo() (error=100). Check the file."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    vtest::SourceRead r = ReadXpt(c.bytes);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(MessageBuffer, c.message);
  }
  std::string zero = good;
  // Byte 640 starts the first NAMESTR record, and its length field is 4 bytes in. The three files
  // give a length of 0, a number of 9 bytes and a text of 201, one over the version 5 limit of
  // 200.
  zero.replace(640 + 4, 2, Be16(0));
  big.replace(640 + 4, 2, Be16(9));
  std::string text201 = Xpt({{2, 201, "T", ""}}, "x");
  for (const std::string &bytes : {zero, big, text201}) {
    vtest::SourceRead r = ReadXpt(bytes);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(MessageBuffer.rfind("* SYSERR: variable 1 of the SAS transport file \"", 0), 0u) << MessageBuffer;
    EXPECT_NE(MessageBuffer.find("/source" + path_note), std::string::npos) << MessageBuffer;
  }
}

// --- the writer --------------------------------------------------------------

namespace {

// Runs the real conversion from a title/data pair with the clock fixed, so the date stamps in the
// headers can be compared as constants.
class SasWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::tm tm = vtest::ExampleDate();
    SetClockForTest(&tm);
  }
  // Runs also after a failed test, so the fixed date does not leak into later tests of this
  // process.
  void TearDown() override { SetClockForTest(nullptr); }
  // The member name comes from the target's file name: survey.xpt gives SURVEY. EXPECT is used
  // because ASSERT cannot return from a function with a result.
  std::string Write(const std::string &title, const std::string &data, const std::string &target = "survey.xpt") {
    vtest::WritePair(dir_ / "s", title, data);
    int r = tosas(FMT_VANTRIX, (dir_ / "s").c_str(), (dir_ / target).c_str(), 0);
    EXPECT_EQ(r, 1) << MessageBuffer;
    return vtest::ReadFile(dir_ / target);
  }
  vtest::TempDir dir_;
};

}  // namespace

TEST_F(SasWriter, HeaderNamestrAndObservations) {
  std::string label(50, 'L');
  std::string file = Write("N ## " + label + "\r\nCITY ## City\r\nLONGNAME12\r\n",
                           "1 New_York_Cty -0.00\r\n-2.5 * 100\r\n* Oslo *\r\n");
  ASSERT_EQ(file.size() % 80, 0u);
  // Record i, counted from 0; record 14 starts at byte 1120.
  auto rec = [&](int i) { return file.substr(static_cast<size_t>(i) * 80, 80); };
  EXPECT_EQ(rec(0), kLibrary);
  EXPECT_EQ(rec(1), "SAS     SAS     SASLIB  6.06    bsd4.2                          08APR91:13:02:53");
  EXPECT_EQ(rec(2), Padded("08APR91:13:02:53", 80));
  EXPECT_EQ(rec(3), "HEADER RECORD*******MEMBER  HEADER RECORD!!!!!!!000000000000000001600000000140  ");
  EXPECT_EQ(rec(5), "SAS     SURVEY  SASLIB  6.06    bsd4.2                          08APR91:13:02:53");
  EXPECT_EQ(rec(7).substr(48, 10), "0000000003");
  EXPECT_EQ(rec(7), "HEADER RECORD*******NAMESTR HEADER RECORD!!!!!!!000000000300000000000000000000  ");
  // NAMESTR records: type, length, number, name, label (cut to 40), the
  // justification and the position; a text column is as wide as its
  // longest value (12).
  std::string ns = file.substr(640, 140);
  EXPECT_EQ(ns.substr(0, 8), Be16(1) + Be16(0) + Be16(8) + Be16(1));
  EXPECT_EQ(ns.substr(8, 48), "N       " + std::string(40, 'L'));
  EXPECT_EQ(ns.substr(68, 2), Be16(1));
  // NAMESTR records follow each other without padding: 640, 780, 920.
  ns = file.substr(780, 140);
  EXPECT_EQ(ns.substr(0, 56), Be16(2) + Be16(0) + Be16(12) + Be16(2) + "CITY    " + Padded("City", 40));
  EXPECT_EQ(ns.substr(84, 4), std::string("\0\0\0\x08", 4));
  ns = file.substr(920, 140);
  EXPECT_EQ(ns.substr(8, 8), "LONGNAME");
  // 0x14 is 20: 8 bytes for N and 12 for CITY come before this variable.
  EXPECT_EQ(ns.substr(84, 4), std::string("\0\0\0\x14", 4));
  EXPECT_EQ(ns.substr(88), std::string(52, '\0'));
  // Three NAMESTR records take 420 bytes, padded to 480.
  EXPECT_EQ(file.substr(1060, 60), std::string(60, ' '));
  EXPECT_EQ(rec(14), kObs);
  std::string obs = file.substr(1200);
  // Each case takes 8 + 12 + 8 = 28 bytes, so three take 84 of the 160 in two records. The input
  // -0.00 is stored as plain zero, and a missing text as blanks.
  EXPECT_EQ(obs.substr(0, 84), Num(1) + "New_York_Cty" + Num(0) + Num(-2.5) + std::string(12, ' ') + Num(100) +
                                   kMissing + "Oslo        " + kMissing);
  EXPECT_EQ(obs.substr(84), std::string(76, ' '));
}

TEST_F(SasWriter, ReadsBackItsOwnFiles) {
  Write("ID ## Identifier\r\nNAME\r\nX\r\nBIG\r\n",
        "1 Ann 0.125 2500000\r\n2 Bob_Jr -3.75 *\r\n3 * 1234.5 1e-20\r\n");
  vtest::SourceRead r = ReadXpt(vtest::ReadFile(dir_ / "survey.xpt"));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names, (std::vector<std::string>{"ID", "NAME", "X", "BIG"}));
  EXPECT_EQ(r.labels, (std::vector<std::string>{"Identifier", "", "", ""}));
  // X needs three decimals for 0.125, so all its values get them; BIG ranges from 1e-20 to 2500000
  // and is printed with exponents.
  EXPECT_EQ(r.cells, (Cells{"1:1", "1:Ann   ", "1:   0.125", "1: 2.500000E+006", "1:2", "1:Bob_Jr", "1:  -3.750",
                            "9: ", "1:3", "9: ", "1:1234.500", "1: 1.000000E-020"}));
}

TEST_F(SasWriter, ObservationsEndingARecordAddNoPadding) {
  // Ten numeric cases of 8 bytes: the data end on a record boundary.
  std::string data;
  for (int i = 0; i < 10; ++i) data += std::to_string(i) + "\r\n";
  std::string file = Write("A\r\n", data);
  // Headers up to the NAMESTR records, one such record padded from 140 to 160, the OBS header, and
  // a single data record with no blank one after it.
  EXPECT_EQ(file.size(), 640u + 160u + 80u + 80u);
  EXPECT_EQ(file.substr(880), [] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += Num(i);
    return s;
  }());
}
