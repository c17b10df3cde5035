// The tx26 tool as one tool for every file: code pages, typed and exact
// defaults, statistics files read through the converter's readers, and the
// habits of a command-line tool (standard input, pipes, same-file refusal,
// the batch form, aliases, a progress line for inputs of unknown size).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pty.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "tool_runner.h"

namespace {
using namespace tx26test;

void Put16(std::string *b, unsigned v) {
  *b += char(v & 0xFF);
  *b += char((v >> 8) & 0xFF);
}

// A BIFF record stream (Excel 4.0 when bof is 0x0409, Excel 5.0 when it is
// 0x0809) with a CODEPAGE record and one label at A1.
std::string BiffWithCodePage(unsigned bof, unsigned code_page, const std::string &label) {
  std::string b;
  auto rec = [&](unsigned op, const std::string &data) {
    Put16(&b, op);
    Put16(&b, unsigned(data.size()));
    b += data;
  };
  std::string bof_data;
  Put16(&bof_data, bof == 0x0809 ? 0x0500 : 0);
  Put16(&bof_data, 0x10);
  Put16(&bof_data, 0);
  if (bof == 0x0809) Put16(&bof_data, 0);
  rec(bof, bof_data);
  std::string cp;
  Put16(&cp, code_page);
  rec(0x0042, cp);
  std::string cell(6, '\0');
  Put16(&cell, unsigned(label.size()));
  rec(0x0204, cell + label);
  rec(0x000A, "");
  return b;
}

// A dBASE III table of one text field NAME (10 wide) with its language
// driver byte (header offset 29).
std::string DbaseTable(unsigned char language, const std::vector<std::string> &names) {
  std::string b;
  b += '\x03';
  b += "\x5F\x01\x01";
  const uint32_t n = uint32_t(names.size());
  b += std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
  Put16(&b, 32 + 32 + 1);
  Put16(&b, 1 + 10);
  std::string rest(20, '\0');
  rest[29 - 12] = char(language);
  b += rest;
  std::string field = "NAME";
  field.resize(11, '\0');
  field += 'C';
  field += std::string(4, '\0');
  field += '\x0A';
  field += std::string(15, '\0');
  b += field;
  b += '\x0D';
  for (const std::string &name : names) {
    std::string text = name;
    text.resize(10, ' ');
    b += ' ' + text;
  }
  return b;
}

bool HavePandas() { return std::system("/usr/bin/python3 -c 'import pandas' 2>/dev/null") == 0; }

// The TSV dump as (row, col) -> "type<TAB>value".
std::map<std::pair<int, int>, std::string> Cells(const std::string &dump) {
  std::map<std::pair<int, int>, std::string> cells;
  size_t at = 0;
  while (at < dump.size()) {
    size_t end = dump.find('\n', at);
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(at, end - at);
    at = end + 1;
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos) continue;
    cells[{std::stoi(line.substr(0, t1)), std::stoi(line.substr(t1 + 1, t2 - t1 - 1))}] = line.substr(t2 + 1);
  }
  return cells;
}

// ---- code pages ------------------------------------------------------------

// Legacy 8-bit texts come out as UTF-8 from the code page of their source:
// the format's usual one, the file's own mark, or --encoding.
TEST_F(Tx26Test, LegacyTextsComeOutAsUtf8FromTheirCodePage) {
  // A Lotus label with CP437 0x81 (u with diaeresis) and a box-drawing
  // character (0xC4).
  const std::string wk1 = Make("label.wk1", Worksheet({{0, 0, 0, "Gr\x81\xC4\xC4"}, {0, 1, 7, nullptr}}));
  Result r = Run({"convert", wk1, Path("label.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("label.csv")), "Gr\xC3\xBC\xE2\x94\x80\xE2\x94\x80,7\r\n");
  if (HavePandas()) {
    const std::string check = "/usr/bin/python3 -c 'import sys, pandas; d = pandas.read_csv(sys.argv[1], header=None); "
                              "sys.exit(0 if d.iloc[0, 0] == \"Gr\\u00fc\\u2500\\u2500\" else 1)' " +
                              Path("label.csv");
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
  r = Run({"dump", wk1, "--as", "json"});
  EXPECT_TRUE(Contains(r.out, "\"encoding\": \"cp437\"")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"value\": \"Gr\xC3\xBC\xE2\x94\x80\xE2\x94\x80\"")) << r.out;

  // dBASE: the language driver byte names the code page; without one the
  // table is Windows-1252 (0x80 is the euro sign there, not U+0080).
  const std::string dbf850 = Make("cp850.dbf", DbaseTable(0x02, {"caf\x82", "\x80uro"}));
  const std::string dbf0 = Make("plain.dbf", DbaseTable(0x00, {"caf\x82", "\x80uro"}));
  const std::string dbf99 = Make("odd.dbf", DbaseTable(0x99, {"caf\x82", "\x80uro"}));
  struct DbfCase {
    std::string file;
    std::vector<std::string> extra;
    const char *encoding, *first, *second;
  } dbf_cases[] = {
      {dbf850, {}, "cp850", "caf\xC3\xA9", "\xC3\x87uro"},
      {dbf0, {}, "cp1252", "caf\xE2\x80\x9A", "\xE2\x82\xACuro"},
      {dbf99, {}, "cp1252", "caf\xE2\x80\x9A", "\xE2\x82\xACuro"},
      {dbf850, {"--encoding", "cp1252"}, "cp1252", "caf\xE2\x80\x9A", "\xE2\x82\xACuro"},
      {dbf0, {"--encoding", "cp437"}, "cp437", "caf\xC3\xA9", "\xC3\x87uro"},
      {dbf0, {"--encoding", "mac-roman"}, "mac-roman", "caf\xC3\x87", "\xC3\x84uro"},
  };
  for (const DbfCase &c : dbf_cases) {
    std::vector<std::string> args = {"dump", c.file, "--as", "json"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    r = Run(args);
    ASSERT_EQ(r.status, 0) << c.file << r.err;
    EXPECT_TRUE(Contains(r.out, std::string("\"encoding\": \"") + c.encoding + "\"")) << c.file << r.out;
    EXPECT_TRUE(Contains(r.out, std::string("\"value\": \"") + c.first + "      \"")) << c.file << r.out;
    EXPECT_TRUE(Contains(r.out, std::string("\"value\": \"") + c.second + "      \"")) << c.file << r.out;
  }
  EXPECT_EQ(Run({"dump", dbf0, "--encoding", "ebcdic"}).status, 2);

  // Excel: the CODEPAGE record. An Excel 4.0 stream marked 850.
  r = Run({"dump", Make("cp850.xls", BiffWithCodePage(0x0409, 850, "caf\x82")), "--as", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\"encoding\": \"cp850\"")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"value\": \"caf\xC3\xA9\"")) << r.out;
}

TEST_F(Tx26Test, ExcelFiveCodePageRecordIsHonoured) {
  // A plain Excel 5.0 record stream marked 1252, its label the euro sign.
  const std::string xls = Make("cp1252.xls", BiffWithCodePage(0x0809, 1252, "\x80uro"));
  Result r = Run({"dump", xls, "--format", "XLS5NonOle", "--as", "json"});
  if (r.status != 0 && Contains(r.err, "(error 124)"))
    GTEST_SKIP() << "the Excel 5.0 import is not built on this branch yet: " << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\"encoding\": \"cp1252\"")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"value\": \"\xE2\x82\xACuro\"")) << r.out;
}

// A UTF-8 byte-order mark is read past: the file is guessed, and the mark
// is not in the first cell.
TEST_F(Tx26Test, ByteOrderMarkIsReadPast) {
  const std::string csv = Make("bom.csv", "\xEF\xBB\xBFname,qty\r\nZ\xC3\xBCrich,3\r\n");
  Result r = Run({"guess", csv});
  EXPECT_EQ(r.out, csv + "\tCSV\n") << r.err;
  r = Run({"dump", csv});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\t0\ttext\tname\n0\t1\ttext\tqty\n1\t0\ttext\tZ\xC3\xBCrich\n1\t1\tshort\t3\n");
  // Through standard input, and into a Lotus sheet (in CP437).
  const int fd = open(csv.c_str(), O_RDONLY);
  r = Wait(Start({"convert", "-", Path("bom.wk1")}, {.stdin_fd = fd}));
  close(fd);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(ReadAll(Path("bom.wk1")), "'name")) << "the mark went into A1";
  EXPECT_TRUE(Contains(ReadAll(Path("bom.wk1")), "Z\x81rich"));
  EXPECT_EQ(List(dir_), (std::vector<std::string>{"bom.csv", "bom.wk1"}));
}

// UTF-8 into a legacy target goes into its code page; what it cannot hold
// becomes '?', counted in a warning, and a text that grows past the 511
// bytes of a cell is cut at a character boundary.
TEST_F(Tx26Test, Utf8IntoLegacyTargetsIsTranscoded) {
  // The euro sign is no CP437 character.
  const std::string csv = Make("u.csv", "Zo\xC3\xAB,\xE2\x82\xACuro,\xE2\x94\x80\r\n");
  Result r = Run({"convert", csv, Path("u.wk1")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "warning: 1 character of " + csv + " (read as utf-8) cannot be held in cp437 and went "
                              "into " + Path("u.wk1") + " as '?'"))
      << r.err;
  const std::string wk1 = ReadAll(Path("u.wk1"));
  EXPECT_TRUE(Contains(wk1, std::string("'Zo\x89\0", 5))) << "e diaeresis is 0x89 in CP437";
  EXPECT_TRUE(Contains(wk1, std::string("'?uro\0", 6)));
  EXPECT_TRUE(Contains(wk1, std::string("'\xC4\0", 3)));
  r = Run({"dump", Path("u.wk1")});
  EXPECT_EQ(r.out, "0\t0\ttext\tZo\xC3\xAB\n0\t1\ttext\t?uro\n0\t2\ttext\t\xE2\x94\x80\n") << r.err;
  // Into dBASE (Windows-1252) the euro sign is held.
  ASSERT_EQ(Run({"convert", csv, Path("u.dbf")}).status, 0);
  EXPECT_TRUE(Contains(ReadAll(Path("u.dbf")), "\x80uro"));

  // 300 box characters are 300 bytes in CP437 and 900 in UTF-8: 170 of
  // them (510 bytes) fit a cell.
  const std::string box(300, '\xC4');
  ASSERT_EQ(Run({"convert", Make("box.wk1", Worksheet({{0, 0, 0, box.c_str()}})), Path("box.csv")}).status, 0);
  // Streamed, and through the grid (column by column, as Lotus files are
  // often stored) the same.
  const std::string wide = Make("cols.wk1", Worksheet({{1, 0, 1, nullptr}, {0, 0, 0, box.c_str()}}));
  for (const std::string &in : {Path("box.wk1"), wide}) {
    r = Run({"convert", in, "-", "--to", "TAB"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expect;
    for (int i = 0; i < 170; ++i) expect += "\xE2\x94\x80";
    EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")), expect) << in;
    EXPECT_TRUE(Contains(r.err, "warning: 1 text grew past the 511 bytes a cell holds in utf-8 and was cut at a "
                                "character boundary"))
        << r.err;
  }
}

// ---- typed and exact by default ------------------------------------------------

TEST_F(Tx26Test, SeparatedTextIsReadTypedByDefault) {
  // The first example: 34 was stored as a text.
  const std::string csv = Make("a.csv", "name,age,code,id\nAnn,34,\"007\",007\n");
  Result r = Run({"convert", csv, Path("a.wk1")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"dump", Path("a.wk1")});
  EXPECT_EQ(r.out, "0\t0\ttext\tname\n0\t1\ttext\tage\n0\t2\ttext\tcode\n0\t3\ttext\tid\n"
                   "1\t0\ttext\tAnn\n1\t1\tshort\t34\n1\t2\ttext\t007\n1\t3\tshort\t7\n")
      << r.err;
  // --from CSV reads texts, as before.
  r = Run({"dump", csv, "--format", "CSV"});
  EXPECT_TRUE(Contains(r.out, "1\t1\ttext\t34\n")) << r.out;
  // .tsv, .tab and .txt by the typed TAB rule; another name as guessed.
  for (const char *name : {"t.tsv", "t.tab", "t.txt"}) {
    r = Run({"dump", Make(name, "x\t2.5\n")});
    EXPECT_EQ(r.out, "0\t0\ttext\tx\n0\t1\tdouble\t2.5\n") << name << r.err;
  }
  r = Run({"dump", Make("t.dat", "x\t2.5\n")});
  EXPECT_EQ(r.out, "0\t0\ttext\tx\n0\t1\ttext\t2.5\n");
  // A first line that no format takes (a UTF-8 letter): the extension
  // tells, and stderr says so.
  r = Run({"dump", Make("z.csv", "city,Z\xC3\xBCrich\r\nn,12\r\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "no format recognises the content of " + Path("z.csv") +
                                  "; it is read as QSV, as its extension .csv says"))
      << r.err;
  EXPECT_TRUE(Contains(r.out, "1\t1\tshort\t12\n")) << r.out;
  r = Run({"guess", Path("z.csv")});
  EXPECT_EQ(r.out, Path("z.csv") + "\tCSV\n");
}

// Plain numbers go into text targets so that they read back the same;
// dates, percent and currency keep their text forms; --display shows every
// number as its format does.
TEST_F(Tx26Test, ExactNumbersWk1ToCsvToWk1) {
  const double pi = 3.14159265358979, p = 0.1496347509126205;
  std::vector<LotusCell> cells = {
      {0, 0, 0, nullptr, pi, 0x82, true},       // fixed, 2 decimals
      {0, 1, 0, nullptr, p, 0x82, true},
      {0, 2, 0, nullptr, 1e300, 0x92, true},    // scientific
      {0, 3, 0, nullptr, -1.5e-7, 0x82, true},
      {0, 4, 0, nullptr, 123456789012.25, 0xC2, true},  // comma, 2 decimals
      {0, 5, 0, nullptr, 0.125, 0xB2, true},    // percent
      {0, 6, 0, nullptr, 1234.5, 0xA2, true},   // currency
      {0, 7, 0, nullptr, 36526, 0xF2, true},    // a date
  };
  const std::string wk1 = Make("n.wk1", Worksheet(cells));
  Result r = Run({"convert", wk1, Path("n.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("n.csv")),
            "3.14159265358979,0.1496347509126205,1E+300,-1.5E-07,123456789012.25,12.50%,\"$1,234.50\",01/01/2000\r\n");
  r = Run({"convert", wk1, "-", "--to", "CSV", "--display"});
  EXPECT_EQ(r.out, "3.14,0.15,1.00E+300,-0.00,\"123,456,789,012.25\",12.50%,\"$1,234.50\",01/01/2000\r\n") << r.err;
  // Back into a worksheet: the plain numbers are the same doubles.
  ASSERT_EQ(Run({"convert", Path("n.csv"), Path("back.wk1")}).status, 0);
  r = Run({"dump", Path("back.wk1"), "--as", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *v : {"3.14159265358979}", "0.1496347509126205}", "1e+300}", "-1.5e-07}", "123456789012.25}"})
    EXPECT_TRUE(Contains(r.out, std::string("\"value\": ") + v)) << v << "\n" << r.out;
  EXPECT_TRUE(Contains(r.out, "\"value\": \"12.50%\"}")) << r.out;
}

// ---- statistics files -----------------------------------------------------------

class Tx26StatisticsTest : public Tx26Test {
 protected:
  // Runs vantimex in the work directory (it writes _module.out there).
  int Vantimex(const std::vector<std::string> &args) const {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(root_.c_str()) != 0) _exit(126);
      std::vector<char *> argv = {const_cast<char *>(VANTIMEX_BIN)};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(VANTIMEX_BIN, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::vector<std::string> Words(const std::string &line) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \r", at)) != std::string::npos) {
      const size_t end = line.find_first_of(" \r", at);
      words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end;
    }
    return words;
  }
};

std::string DataDir() {
  const char *d = std::getenv("TX26_TEST_DATA");
  return d ? d : TX26_DATA_DIR;
}

// tx26 reads SPSS portable and SAS transport files as a sheet with the
// names and values vantimex gives: its title/data pair of the same file is
// the reference (numbers compared as numbers; texts with the blanks that
// the data file writes as "_"; "*" for a missing value, an empty cell).
TEST_F(Tx26StatisticsTest, StatisticsFilesConvertToCsvWithVantimexNamesAndValues) {
  struct Case {
    const char *file, *kind, *format;
  } cases[] = {
      {"converter/spss/pspp_labels_missing.por", "-spss", "SPSS"},
      {"converter/spss/vantimex_written.por", "-spss", "SPSS"},
      {"converter/sas/haven_blank_text_last.xpt", "-sas", "SAS"},
      {"converter/sas/vantimex_written.xpt", "-sas", "SAS"},
  };
  for (const Case &c : cases) {
    const std::string in = DataDir() + "/" + c.file;
    Result r = Run({"guess", in});
    EXPECT_EQ(r.out, in + "\t" + c.format + "\n") << r.err;
    ASSERT_EQ(Vantimex({c.kind, in, "-vant", root_ + "/ref"}), 0) << c.file << ReadAll(root_ + "/_module.out");
    r = Run({"convert", in, Path("out.csv")});
    ASSERT_EQ(r.status, 0) << c.file << r.err;
    EXPECT_FALSE(Contains(ReadAll(Path("out.csv")), "HEADER RECORD"));
    const auto cells = Cells(Run({"dump", Path("out.csv")}).out);
    const std::vector<std::string> names = Lines(ReadAll(root_ + "/ref.ti")), rows = Lines(ReadAll(root_ + "/ref.da"));
    for (size_t col = 0; col < names.size(); ++col) {
      const std::string name = Words(names[col])[0];
      EXPECT_EQ(cells.at({0, int(col)}), "text\t" + name) << c.file;
    }
    int checked = 0;
    for (size_t row = 0; row < rows.size(); ++row) {
      const std::vector<std::string> values = Words(rows[row]);
      ASSERT_EQ(values.size(), names.size()) << c.file << " case " << row + 1;
      for (size_t col = 0; col < values.size(); ++col, ++checked) {
        const auto it = cells.find({int(row) + 1, int(col)});
        const std::string got = it == cells.end() ? "empty\t" : it->second;
        const std::string &want = values[col];
        const std::string where = std::string(c.file) + " (" + std::to_string(row + 1) + ", " + std::to_string(col) + ")";
        if (want == "*") {
          EXPECT_EQ(got, "empty\t") << where;
        } else if (got.rfind("text\t", 0) == 0) {
          std::string text = got.substr(5);
          for (char &ch : text)
            if (ch == ' ') ch = '_';
          EXPECT_EQ(text, want) << where;
        } else {
          EXPECT_EQ(std::stod(got.substr(got.find('\t') + 1)), std::stod(want)) << where << ": " << got;
        }
      }
    }
    EXPECT_GT(checked, 10) << c.file;
    unlink((root_ + "/ref.ti").c_str());
    unlink((root_ + "/ref.da").c_str());
  }
  // Labels go with --as json.
  Result r = Run({"dump", DataDir() + "/converter/spss/pspp_labels_missing.por", "--as", "json"});
  EXPECT_TRUE(Contains(r.out, "{\"col\": 0, \"name\": \"AGE\", \"type\": \"double\", \"width\": 2, \"decimals\": 0, "
                              "\"flags\": 0, \"label\": \"Age in years\"}"))
      << r.out;
}

// A title/data pair is named by its .ti file; a data set wider than a
// sheet, or longer than the grid holds, is refused with a message saying so.
TEST_F(Tx26StatisticsTest, TitleDataPairsAndTheSheetsLimits) {
  Make("pair.ti", "ID ## Case\nNAME\n");
  Make("pair.da", "1 Ann\n2 Bob\n");
  Result r = Run({"guess", Path("pair.ti")});
  EXPECT_EQ(r.out, Path("pair.ti") + "\tVANT\n") << r.err;
  r = Run({"convert", Path("pair.ti"), "-", "--to", "CSV"});
  EXPECT_EQ(r.out, "ID,NAME\r\n1,Ann\r\n2,Bob\r\n") << r.err;

  std::string ti, da;
  for (int i = 0; i < 257; ++i) {
    ti += "V" + std::to_string(i) + "\n";
    da += i ? " 1" : "1";
  }
  Make("wide.ti", ti);
  Make("wide.da", da + "\n");
  r = Run({"convert", Path("wide.ti"), Path("wide.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, Path("wide.ti") + " holds 257 variables: a sheet holds at most 256 columns")) << r.err;

  std::string cases;
  cases.reserve(262144 * 2);
  for (int i = 0; i < 262144; ++i) cases += "1\n";
  Make("long.ti", "X\n");
  Make("long.da", cases);
  r = Run({"convert", Path("long.ti"), Path("long.wk3")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, Path("long.ti") + " holds more than 262143 cases")) << r.err;
  // Separated text takes any number of rows.
  r = Run({"convert", Path("long.ti"), Path("long.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = ReadAll(Path("long.csv"));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 262145);
  EXPECT_FALSE(std::ifstream(Path("long.wk3")).good());
}

// ---- safety and habits -----------------------------------------------------------

TEST_F(Tx26Test, ConvertRefusesToWriteItsOwnInput) {
  const std::string in = Make("a.csv", "a,1\r\n");
  ASSERT_EQ(symlink("a.csv", Path("link.csv").c_str()), 0);
  ASSERT_EQ(link(in.c_str(), Path("hard.csv").c_str()), 0);
  for (const std::string &out : {in, Path("link.csv"), Path("hard.csv")}) {
    Result r = Run({"convert", in, out, "--to", "WK1"});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_TRUE(Contains(r.err, out + " is the input " + in + " itself: writing it would destroy it")) << r.err;
  }
  Result r = Run({"convert", "--to", "CSV", "--out-dir", dir_, in});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "is the input")) << r.err;
  EXPECT_EQ(ReadAll(in), "a,1\r\n");
  EXPECT_EQ(List(dir_), (std::vector<std::string>{"a.csv", "hard.csv", "link.csv"}));
}

// - reads standard input (through a temporary file, the format guessed); a
// pipe is read once: copied first to be guessed, as it comes when named.
TEST_F(Tx26Test, StandardInputAndPipes) {
  const std::string src = Make("src.csv", "id,qty\r\n1,2.5\r\n");
  int fd = open(src.c_str(), O_RDONLY);
  Result r = Wait(Start({"dump", "-"}, {.stdin_fd = fd}));
  close(fd);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\t0\ttext\tid\n0\t1\ttext\tqty\n1\t0\tshort\t1\n1\t1\tdouble\t2.5\n");

  std::string big;
  for (int i = 0; i < 100000; ++i) big += std::to_string(i) + ",x\r\n";
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"dump", Path("p")}, std::vector<std::string>{"dump", Path("p"), "--format", "CSV"}}) {
    ASSERT_EQ(mkfifo(Path("p").c_str(), 0600), 0);
    pid_t tx = Start(args);
    std::thread writer([&] {
      const int w = open(Path("p").c_str(), O_WRONLY);
      for (size_t at = 0; w >= 0 && at < big.size();) {
        const ssize_t n = write(w, big.data() + at, std::min<size_t>(4096, big.size() - at));
        if (n <= 0) break;
        at += size_t(n);
      }
      if (w >= 0) close(w);
    });
    r = Wait(tx);
    writer.join();
    unlink(Path("p").c_str());
    ASSERT_EQ(r.status, 0) << args.size() << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 200000) << args.size();
    EXPECT_TRUE(Contains(r.out, "\n99999\t1\ttext\tx\n")) << args.size();
  }
}

TEST_F(Tx26Test, BatchConvertWritesEachFileIntoTheDirectory) {
  Make("a.csv", "x,1\r\n");
  Make("b.wk1", Worksheet({{0, 0, 0, "y"}, {0, 1, 2, nullptr}}));
  ASSERT_EQ(mkdir(Path("out").c_str(), 0700), 0);
  Result r = Run({"convert", "--to", "tsv", "--out-dir", Path("out"), Path("a.csv"), Path("b.wk1"), Path("none.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "none.csv: No such file or directory")) << r.err;
  EXPECT_EQ(List(Path("out")), (std::vector<std::string>{"a.tsv", "b.tsv"}));
  EXPECT_EQ(ReadAll(Path("out/a.tsv")), "x\t1\r\n");
  EXPECT_EQ(ReadAll(Path("out/b.tsv")), "y\t2\r\n");
  EXPECT_EQ(Run({"convert", "--out-dir", Path("out"), Path("a.csv")}).status, 2);
}

// Common names of formats, with a real format name winning.
TEST_F(Tx26Test, FormatAliases) {
  const std::string in = Make("q.csv", "\"say \"\"hi\"\"\",1\r\n");
  struct Case {
    const char *to, *guessed;
  } cases[] = {{"tsv", "TAB"}, {"dbf", "DBF3PLUS"}, {"lotus", "WK1"}};
  for (const Case &c : cases) {
    const std::string out = Path(std::string("out-") + c.to);
    Result r = Run({"convert", in, out, "--to", c.to});
    ASSERT_EQ(r.status, 0) << c.to << r.err;
    EXPECT_EQ(Run({"guess", out}).out, out + "\t" + c.guessed + "\n") << c.to;
  }
  // txt is the format TXT, which encloses a quote; .txt writes TAB.
  EXPECT_EQ(Run({"convert", in, "-", "--to", "txt"}).out, "\"say \"\"hi\"\"\"\t1\r\n");
  ASSERT_EQ(Run({"convert", in, Path("q.txt")}).status, 0);
  EXPECT_EQ(ReadAll(Path("q.txt")), "say \"hi\"\t1\r\n");
  // xls writes Excel 4.0 and reads any Excel version.
  Result r = Run({"convert", in, Path("q.xls"), "--to", "xls"});
  EXPECT_TRUE(r.status == 0 || Contains(r.err, "as XLS4")) << r.err;
  const std::string xls = Make("v.xls", BiffWithCodePage(0x0409, 1252, "hello"));
  r = Run({"dump", xls, "--format", "xls"});
  EXPECT_EQ(r.out, "0\t0\ttext\thello\n") << r.err;
  r = Run({"dump", in, "--format", "xls"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "is no Excel file (its content is CSV)")) << r.err;
  r = Run({"convert", in, "-", "--to", "spss"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "read by tx26, not written: vantimex writes them")) << r.err;
}

// On a terminal, an input of unknown size shows the bytes read: a dump of
// /dev/zero (only empty lines, so no cell ever comes) moves, in flat
// memory, until it is stopped.
TEST_F(Tx26Test, ProgressLineShowsBytesOfAnInputOfUnknownSize) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = Start({"dump", "--format", "CSV", "/dev/zero"}, {.stderr_fd = slave});
  close(slave);
  auto rss = [pid] {
    const std::string status = ReadAll("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0L : std::stol(status.substr(at + 6));
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const long rss_early = rss();
  std::string shown;
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  fcntl(master, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < until) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) shown.append(buf, size_t(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const long rss_late = rss();
  kill(pid, SIGTERM);
  Wait(pid);
  close(master);
  std::set<std::string> amounts;
  for (size_t at = 0; (at = shown.find("reading: ", at)) != std::string::npos; at += 9)
    amounts.insert(shown.substr(at + 9, shown.find(" read", at + 9) - at - 9));
  EXPECT_GE(amounts.size(), 3u) << shown;
  EXPECT_TRUE(Contains(shown, " read, 0 cells")) << shown;
  EXPECT_GT(rss_early, 0);
  EXPECT_LT(rss_late - rss_early, 2048) << "KiB grown while reading";
}

}  // namespace
