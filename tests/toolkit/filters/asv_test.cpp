// The separated-value filter through the real open and close calls:
// splitting, unquoting, numbers, lines of any length, fields over line
// ends, the field limit, export quoting and buffering, detection, the
// abort rule and the failures.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "asv_util.h"
#include "toolkit/files/filectx.h"

namespace {

using asvtest::AsvTest;
using asvtest::Cell;
using asvtest::Sheet;
using Rows = std::vector<std::vector<std::string>>;

Rows AllTexts(const Sheet &s) {
  Rows out;
  for (int32_t r = 0; r < s.rows; ++r) out.push_back(s.texts(r));
  return out;
}

std::string DataFile(const char *name) {
  const char *dir = std::getenv("TX26_TEST_DATA");
  return std::string(dir ? dir : "tests/data") + "/asv/" + name;
}

class Asv : public AsvTest {};

TEST_F(Asv, RegistersEightFormatsWithTheirDescriptions) {
  const char *names[] = {"TAB", "TXT", "CSV", "QSV", "ISV", "SSV", "SIV", "ETV"};
  const char *descriptions[] = {"Tab Separated Values",
                                "Tab Separated Values",
                                "Comma Separated Values",
                                "Quoted String Values",
                                "Intelligent Separated Values",
                                "Space Separated Values",
                                "Intelligent Space Separated Values",
                                "European Intelligent Separated"};
  for (int i = 0; i < 8; ++i) {
    char buf[64];
    ASSERT_EQ(TSYSGETFORMATNAME(int16_t(18 + i), buf, sizeof buf), 1);
    EXPECT_STREQ(buf, names[i]);
    ASSERT_EQ(TSYSGETFORMATINFO(names[i], buf, sizeof buf), 1);
    EXPECT_STREQ(buf, descriptions[i]);
  }
  // Capability 0x20 of 0x1A9 adds open flag 0x8.
  asvtest::WriteAll(Path("a.csv"), "a\r\n");
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENREAD(&h, Path("a.csv").c_str(), "csv", 0), 1);
  char filter[32], format[32];
  uint32_t flags = 0;
  TFILEGETINFO(h, nullptr, filter, format, &flags);
  EXPECT_STREQ(filter, "ASV");
  EXPECT_STREQ(format, "CSV");
  EXPECT_EQ(flags, TXF_READ | TXF_CAPS_20);
  // Every column is a left-aligned text column of width 10.
  int16_t type, width, decimals;
  uint32_t cflags;
  char name[20];
  ASSERT_EQ(TFILECOLGETATTRIBUTES(h, 0, &type, &width, &decimals, &cflags, name, sizeof name), 1);
  EXPECT_EQ(type, CELL_TEXT);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(decimals, 0);
  EXPECT_EQ(cflags, CELLF_LEFT);
  EXPECT_STREQ(name, "COL0");
  TFILECLOSE(h);
}

// Splitting and unquoting, as texts.
TEST_F(Asv, SplitsAndUnquotesFields) {
  struct Case {
    const char *format;
    std::string in;
    Rows want;
  } cases[] = {
      {"CSV", "a,\"b,c\",d\r\n", {{"a", "b,c", "d"}}},
      {"CSV", "\"say \"\"hi\"\"\"\r\n", {{"say \"hi\""}}},
      {"CSV", "a,b,\r\n", {{"a", "b", ""}}},
      {"CSV", "a\r\n\r\nb", {{"a"}, {""}, {"b"}}},  // an empty line takes a row
      {"CSV", "ab\",c\r\n", {{"ab,c"}}},             // the Part's quote counting within a line
      {"CSV", "x,ab\"\r\n", {{"x", "ab"}}},          // a trailing quote goes
      // A quote as the last character never reads past the field.
      {"CSV", "a,\"", {{"a", ""}}},
      {"CSV", "\"a\"\"", {{"a"}}},
      {"CSV", "\"\",\"\"\"\"\r\n", {{"", "\""}}},
      {"SSV", "a   b\r\n", {{"a", "b"}}},
      {"SIV", "a   b\r\n", {{"a", "", "", "b"}}},
      {"SSV", "\"a b\" c\r\n", {{"a b", "c"}}},
      // TAB: a field that does not begin with a quote stands as it is.
      {"TAB", "O\"Brien\tx\r\n", {{"O\"Brien", "x"}}},
      {"TAB", "\"say \"\"hi\"\"\"\tsay \"hi\"\r\n", {{"say \"hi\"", "say \"hi\""}}},
      {"TAB", "a\"\t\"b\"\r\n", {{"a\"", "b"}}},
      // TXT keeps the Part's counting: the quote holds the TAB in.
      {"TXT", "O\"Brien\tx\r\n", {{"OBrien\tx"}}},
      // A line end inside a quoted field: LF stands for it.
      {"CSV", "\"a\nb\",c\r\nd\r\n", {{"a\nb", "c"}, {"d", ""}}},
      {"CSV", "\"a\r\nb\"\r\n", {{"a\nb"}}},
      {"CSV", "\"a\r\n\r\nb\",c", {{"a\n\nb", "c"}}},
      // A stray quote in an unquoted field stays within its line.
      {"CSV", "x\"y,z\r\nnext\r\n", {{"xy,z"}, {"next"}}},
      // A CR alone belongs to the line; NUL ends a line as LF does.
      {"CSV", "a\rb,c\r\n", {{"a\rb", "c"}}},
      {"CSV", std::string("a\0b", 3), {{"a"}, {"b"}}},
  };
  for (const Case &c : cases) {
    Sheet s = Read(c.format, c.in);
    ASSERT_EQ(s.result, 1) << c.format << " " << c.in;
    EXPECT_EQ(AllTexts(s), c.want) << c.format << " " << c.in;
  }
}

TEST_F(Asv, FixturesWithLineBreaksAndStrayQuotes) {
  Sheet csv = ReadFile(DataFile("line_breaks.csv"), "CSV");
  ASSERT_EQ(csv.result, 1);
  EXPECT_EQ(AllTexts(csv), (Rows{{"name", "note", "n"},
                                 {"Ann", "two\nlines", "1"},
                                 {"Bob", "crlf\ninside", "2"},
                                 {"ONeil,stray,3", "", ""},
                                 {"Eve", "x", "4"},
                                 {"Carl", "unclosed,5\nDora,ok,6", ""}}));
  Sheet tab = ReadFile(DataFile("tab_quotes.tab"), "TAB");
  ASSERT_EQ(tab.result, 1);
  EXPECT_EQ(AllTexts(tab), (Rows{{"O\"Brien", "says \"hi\"", "quoted \"field\""},
                                 {"a\tb", "two\nlines", "plain\""},
                                 {"x", "y", "z"}}));
}

// The cell decision: types, widths, decimals and flags.
TEST_F(Asv, DecidesNumbersInTheIntelligentFormats) {
  struct Want {
    int16_t type;
    double value;
    int16_t width, decimals;
    uint32_t flags;
  };
  struct Case {
    const char *format;
    const char *field;
    Want want;
  } cases[] = {
      {"ISV", "12", {CELL_SHORT, 12, 2, 0, 0}},
      {"ISV", "12.0", {CELL_DOUBLE, 12, 4, 1, 0}},
      {"ISV", "-3", {CELL_SHORT, -3, 2, 0, CELLF_PLUSMINUS}},
      {"ISV", "1e5", {CELL_DOUBLE, 100000, 3, 0, CELLF_SCIENTIFIC}},
      {"ISV", "\"$1,234\"", {CELL_DOUBLE, 1.234, 6, 3, 0}},
      {"ISV", "\"1,5\"", {CELL_DOUBLE, 1.5, 3, 1, 0}},
      {"ETV", "1,5", {CELL_DOUBLE, 1.5, 3, 1, 0}},
      {"TXT", " 7 ", {CELL_SHORT, 7, 3, 0, 0}},
      {"SIV", ".5", {CELL_DOUBLE, 0.5, 2, 1, 0}},
      {"ISV", "1.5E+3", {CELL_DOUBLE, 1500, 6, 2, CELLF_SCIENTIFIC | CELLF_PLUSMINUS}},
      {"ISV", "40000", {CELL_DOUBLE, 40000, 5, 0, 0}},
      {"ISV", "123456789012345678901234", {CELL_DOUBLE, 123456789012345678901234.0, 24, 0, 0}},
      {"QSV", "12", {CELL_SHORT, 12, 2, 0, 0}},
      // Texts.
      {"ISV", "1234567890123456789012345", {CELL_TEXT, 0, 25, 0, CELLF_LEFT}},
      {"QSV", "\"12\"", {CELL_TEXT, 0, 2, 0, CELLF_LEFT}},
      {"CSV", "12", {CELL_TEXT, 0, 2, 0, CELLF_LEFT}},
      {"TAB", "12", {CELL_TEXT, 0, 2, 0, CELLF_LEFT}},
      {"SSV", "12", {CELL_TEXT, 0, 2, 0, CELLF_LEFT}},
      // Texts that W_STRISNUMERIC takes but that are not one number.
      {"ISV", "2023-01-05", {CELL_TEXT, 0, 10, 0, CELLF_LEFT}},
      {"ISV", "555-1234", {CELL_TEXT, 0, 8, 0, CELLF_LEFT}},
      {"ISV", "1.2.2000", {CELL_TEXT, 0, 8, 0, CELLF_LEFT}},
      {"ISV", "3-", {CELL_TEXT, 0, 2, 0, CELLF_LEFT}},
      {"ISV", "+", {CELL_TEXT, 0, 1, 0, CELLF_LEFT}},
      {"ISV", "-", {CELL_TEXT, 0, 1, 0, CELLF_LEFT}},
      {"ISV", ".", {CELL_TEXT, 0, 1, 0, CELLF_LEFT}},
      {"ISV", "1e+", {CELL_TEXT, 0, 3, 0, CELLF_LEFT}},
      {"ISV", "1.5e3.2", {CELL_TEXT, 0, 7, 0, CELLF_LEFT}},
      {"ISV", "\"1,234.5\"", {CELL_TEXT, 0, 7, 0, CELLF_LEFT}},
      // Beyond the range of a double: kept as the text it is.
      {"ISV", "1e999", {CELL_TEXT, 0, 5, 0, CELLF_LEFT}},
  };
  for (const Case &c : cases) {
    Sheet s = Read(c.format, std::string(c.field) + "\r\n");
    ASSERT_EQ(s.result, 1) << c.format << " " << c.field;
    ASSERT_EQ(s.cols, 1) << c.format << " " << c.field;
    const Cell &got = s.at(0, 0);
    EXPECT_EQ(got.type, c.want.type) << c.format << " " << c.field;
    EXPECT_EQ(got.width, c.want.width) << c.format << " " << c.field;
    EXPECT_EQ(got.decimals, c.want.decimals) << c.format << " " << c.field;
    EXPECT_EQ(got.flags, c.want.flags) << c.format << " " << c.field;
    if (c.want.type == CELL_SHORT) {
      EXPECT_EQ(got.ivalue, int16_t(c.want.value)) << c.field;
    }
    if (c.want.type == CELL_DOUBLE) {
      EXPECT_DOUBLE_EQ(got.dvalue, c.want.value) << c.field;
    }
  }
}

TEST_F(Asv, ALineOfMixedCellsAndItsColumns) {
  Sheet s = Read("ISV", "1,\"2,5\",x,\r\n");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 1);
  ASSERT_EQ(s.cols, 4);
  EXPECT_EQ(s.at(0, 0).type, CELL_SHORT);
  EXPECT_EQ(s.at(0, 1).type, CELL_DOUBLE);
  EXPECT_EQ(s.at(0, 1).decimals, 1);
  EXPECT_DOUBLE_EQ(s.at(0, 1).dvalue, 2.5);
  EXPECT_EQ(s.at(0, 2).type, CELL_TEXT);
  EXPECT_EQ(s.at(0, 3).type, CELL_EMPTY);
  Sheet q = Read("QSV", "\"12\",12\r\n");
  EXPECT_EQ(q.at(0, 0).type, CELL_TEXT);
  EXPECT_EQ(q.at(0, 1).type, CELL_SHORT);
}

// A line is one row however long it is; a field keeps 511 characters and
// its width tells its length.
TEST_F(Asv, LinesOfAnyLengthStayOneRow) {
  std::string line;
  for (int i = 0; i < 200; ++i) line += std::string(44, char('a' + i % 26)) + ",";
  std::string huge(20000, 'x');
  line += huge + ",end";
  Sheet s = Read("CSV", line + "\r\nnext\r\n");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 2);
  ASSERT_EQ(s.cols, 202);
  EXPECT_EQ(s.at(0, 199).text, std::string(44, char('a' + 199 % 26)));
  EXPECT_EQ(s.at(0, 200).text, std::string(511, 'x'));
  EXPECT_EQ(s.at(0, 200).width, 20000);
  EXPECT_EQ(s.at(0, 201).text, "end");
  EXPECT_EQ(s.at(1, 0).text, "next");
}

std::string Fields(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += (i ? "," : "") + std::to_string(i);
  return line;
}

TEST_F(Asv, TheFieldLimitAbortsTheFile) {
  Sheet full = Read("CSV", Fields(256) + "\r\n" + Fields(3) + "\r\n");
  EXPECT_EQ(full.result, 1);
  EXPECT_EQ(full.cols, 256);
  EXPECT_EQ(full.rows, 2);
  // The 257th field's store fails and aborts the file, also on the last line.
  for (std::string tail : {"", "\r\nmore\r\n"}) {
    Sheet over = Read("CSV", Fields(257) + tail);
    EXPECT_EQ(over.result, 0);
    EXPECT_EQ(over.error, 161);
    Sheet many = Read("CSV", Fields(5000) + tail, TXF_ABORTOK);
    EXPECT_EQ(many.result, 1);
    EXPECT_EQ(many.error, 161);
    EXPECT_EQ(many.rows, 1);
    EXPECT_EQ(many.cols, 256);
    EXPECT_EQ(many.at(0, 255).text, "255");
  }
}

// A quoted field that never closes takes the next lines until it holds
// 64 KiB; the lines after it are rows again.
TEST_F(Asv, AnUnclosedQuoteIsBounded) {
  const std::string line(40, 'q');
  std::string text = "\"start\r\n";
  for (int i = 0; i < 2000; ++i) text += line + "\r\n";
  Sheet s = Read("CSV", text);
  ASSERT_EQ(s.result, 1);
  // The field is '"start' and 1599 lines with their line ends (6 + 41 x
  // 1599 = 65,565 bytes); the 401 lines left are rows 1 to 401.
  EXPECT_EQ(s.rows, 402);
  EXPECT_EQ(s.at(0, 0).text.substr(0, 7), "start\nq");
  EXPECT_EQ(s.at(0, 0).width, 0x7FFF);
  EXPECT_EQ(s.at(401, 0).text, line);
}

// Memory does not grow with a line: a 24 MB line through the no-store flag.
TEST_F(Asv, ALongLineStreams) {
  std::string path = Path("long.csv");
  {
    std::ofstream out(path, std::ios::binary);
    std::string chunk = std::string(1 << 20, 'z');
    for (int i = 0; i < 24; ++i) out << chunk << ',';
    out << "last\r\n";
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENREAD(&h, path.c_str(), "CSV", TXF_NOSTORE), 1);
  uint16_t cols = 0;
  TFILEGETACTIVESIZE(h, nullptr, &cols, nullptr);
  EXPECT_EQ(cols, 25);
  TFILECLOSE(h);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8 * 1024) << "kB of peak memory grew";
}

// Export quoting, as bytes.
TEST_F(Asv, QuotesFieldsOnExport) {
  struct Case {
    const char *format;
    std::string text;
    std::string want;
  } cases[] = {
      {"CSV", "a,b", "\"a,b\""},
      {"CSV", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"CSV", "plain", "plain"},
      {"CSV", "two\nlines", "\"two\nlines\""},
      {"CSV", "cr\rhere", "\"cr\rhere\""},
      {"ISV", "a\tb", "a\tb"},
      {"TXT", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"QSV", "abc", "\"abc\""},
      {"SSV", "a b", "\"a b\""},
      {"SIV", "a,b", "a,b"},
      // TAB: quotes stand unless the field is enclosed.
      {"TAB", "say \"hi\"", "say \"hi\""},
      {"TAB", "a,b", "a,b"},
      {"TAB", "a\tb", "\"a\tb\""},
      {"TAB", "a\"\tb", "\"a\"\"\tb\""},
      {"TAB", "\"x", "\"\"\"x\""},
      {"TAB", "two\r\nlines", "\"two\r\nlines\""},
  };
  for (const Case &c : cases) {
    std::string got = Write(c.format, {Text(0, 0, c.text)});
    EXPECT_EQ(got, c.want + "\r\n") << c.format << " " << c.text;
  }
  EXPECT_EQ(Write("QSV", {Short(0, 0, 12), Text(0, 1, "x"), Double(0, 2, 2.5, 1)}), "12,\"x\",2.5\r\n");
  // Separators after every column but the last, CR LF after each row.
  EXPECT_EQ(Write("CSV", {Text(0, 0, "x"), Text(0, 2, "y"), Text(1, 0, "z")}), "x,,y\r\nz,,\r\n");
  EXPECT_EQ(Write("TAB", {Text(0, 1, "b")}), "\tb\r\n");
  // A byte that matters is found wherever it stands in a longer text.
  for (const char special : {',', '"', '\n', '\r'})
    for (size_t at = 0; at < 25; ++at) {
      std::string text(25, 'x');
      text[at] = special;
      std::string want = text;
      if (special == '"') want.insert(at, 1, '"');
      EXPECT_EQ(Write("CSV", {Text(0, 0, text)}), "\"" + want + "\"\r\n") << int(special) << " at " << at;
    }
}

// What an export writes, its import reads back.
TEST_F(Asv, TextsSurviveAnExportAndImport) {
  const std::vector<std::string> texts = {
      "O\"Brien", "say \"hi\"", "\"quoted\"", "a,b", "a\tb", "two\nlines", "cr\rhere", "\"", "\"\"",
      "x\"",      " lead",      "trail ",     "\"a\tb", "end\"\n"};
  for (const char *format : {"TAB", "CSV", "QSV"}) {
    std::vector<Out> cells;
    for (size_t i = 0; i < texts.size(); ++i) cells.push_back(Text(int32_t(i), 0, texts[i]));
    cells.push_back(Text(0, 1, "tail"));
    Write(format, cells, "round.txt");
    Sheet s = ReadFile(Path("round.txt"), format);
    ASSERT_EQ(s.result, 1) << format;
    ASSERT_EQ(s.rows, int32_t(texts.size())) << format;
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(s.at(int32_t(i), 0).text, texts[i]) << format << " row " << i;
      EXPECT_EQ(s.at(int32_t(i), 0).type, CELL_TEXT) << format << " row " << i;
    }
    EXPECT_EQ(s.at(0, 1).text, "tail") << format;
  }
}

// The abort rule on import (through the store callback) and on export
// (through the fetch callback): the import stops at once, the export
// writes nothing it still holds; the result follows flag 0x40000.
int g_calls = 0;     // calls with g_event
int g_abort_at = 0;  // the call that aborts
int16_t g_event = TXE_STORE;
int16_t AbortingCallback(int16_t event, intptr_t param) {
  if (event == g_event && ++g_calls == g_abort_at) TFILEABORTPROCESS(reinterpret_cast<FILECTX *>(param), 1, 0);
  return 1;
}

TEST_F(Asv, TheAbortRule) {
  asvtest::WriteAll(Path("in.csv"), "a,b,c\r\nd,e,f\r\n");
  g_event = TXE_STORE;
  for (int abort_at : {2, 6}) {  // within the file, and at its last cell
    for (uint32_t flags : {0u, TXF_ABORTOK}) {
      g_calls = 0;
      g_abort_at = abort_at;
      FILECTX *h = nullptr;
      TSYSCLEARERRORCODE();
      int16_t r = TFILEOPENREADEX(&h, Path("in.csv").c_str(), "CSV", flags, AbortingCallback);
      EXPECT_EQ(asvtest::ErrorCode(), 146);
      EXPECT_EQ(g_calls, abort_at) << "no cell after the abort";
      if (flags) {
        ASSERT_EQ(r, 1);
        Sheet s;
        asvtest::ReadCells(h, &s);
        EXPECT_EQ(s.rows * s.cols, abort_at == 2 ? 2 : 6);
        TFILECLOSE(h);
      } else {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(h, nullptr);
      }
    }
  }
  // Export: the cells fetched before the abort stay in the buffer.
  g_abort_at = 0;
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENWRITEEX(&h, Path("out.csv").c_str(), "CSV", 0, AbortingCallback), 1);
  for (int i = 0; i < 4; ++i) SetCell(h, Text(i / 2, int16_t(i % 2), "v"));
  TFILESETCURSOR(h, 0, 0, 0);
  TSYSCLEARERRORCODE();
  g_calls = 0;
  g_event = TXE_FETCH;
  g_abort_at = 3;  // the close's cursor move, then two cells
  TFILECLOSE(h);
  EXPECT_EQ(asvtest::ErrorCode(), 146);
  EXPECT_EQ(asvtest::ReadAll(Path("out.csv")), "");
}

TEST_F(Asv, DetectsTheFormatsFromTheFirstLine) {
  struct Case {
    std::string first;
    bool tab_formats, other_formats;
  } cases[] = {
      {"a,b\r\n", false, true},
      {"a\tb\r\n", true, true},
      {"\x80" "abc\r\n", false, false},
      {"abc\x7F\r\n", false, false},
      {"\r\nabc\r\n", false, false},  // an empty first line
      {"", false, false},
  };
  for (const Case &c : cases) {
    std::string path = Path("probe.txt");
    asvtest::WriteAll(path, c.first);
    for (int16_t f = 18; f < 26; ++f) {
      char name[32];
      TSYSGETFORMATNAME(f, name, sizeof name);
      bool tab = std::strcmp(name, "TAB") == 0 || std::strcmp(name, "TXT") == 0 || std::strcmp(name, "ETV") == 0;
      EXPECT_EQ(ASV_ISFILETHISFORMAT(path.c_str(), f), (tab ? c.tab_formats : c.other_formats) ? 1 : 0)
          << name << " " << c.first;
    }
    EXPECT_EQ(ASV_ISFILETHISFORMAT(path.c_str(), 2), 0);  // not one of ours
  }
  // Guessing takes the first format in table order.
  asvtest::WriteAll(Path("t.txt"), "a\tb\r\n");
  asvtest::WriteAll(Path("c.txt"), "a,b\r\n");
  char guessed[32];
  TSYSCLEARERRORCODE();
  ASSERT_EQ(TSYSGUESSFILEFORMAT(Path("t.txt").c_str(), guessed, sizeof guessed), 1);
  EXPECT_STREQ(guessed, "TAB");
  TSYSCLEARERRORCODE();
  ASSERT_EQ(TSYSGUESSFILEFORMAT(Path("c.txt").c_str(), guessed, sizeof guessed), 1);
  EXPECT_STREQ(guessed, "CSV");
  Sheet s = ReadFile(Path("c.txt"), "");
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.cols, 2);
  TSYSCLEARERRORCODE();
  EXPECT_EQ(ASV_ISFILETHISFORMAT(Path("missing.txt").c_str(), 20), 0);
  EXPECT_EQ(asvtest::ErrorCode(), 10);
}

TEST_F(Asv, FailuresAreReported) {
  // The output cannot be opened: 10.
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENWRITE(&h, Path("missing/out.csv").c_str(), "CSV", 0), 1);
  SetCell(h, Text(0, 0, "x"));
  TSYSCLEARERRORCODE();
  TFILECLOSE(h);
  EXPECT_EQ(asvtest::ErrorCode(), 10);
  // A write that fails makes the export's result 0 (125), whether it is
  // the last buffer or one on the way.
  for (int rows : {1, 5000}) {
    ASSERT_EQ(TFILEOPENWRITE(&h, "/dev/full", "CSV", 0), 1);
    for (int r = 0; r < rows; ++r) SetCell(h, Text(r, 0, "some text"));
    TFILESETCURSOR(h, 0, 0, 0);
    TSYSCLEARERRORCODE();
    EXPECT_EQ(ASV_EXPORTFILE(h), 0) << rows;
    EXPECT_EQ(asvtest::ErrorCode(), 125) << rows;
    h->dwFlags &= ~TXF_WRITE;  // do not export again at the close
    TFILECLOSE(h);
  }
  // A format that is not one of the eight: 51.
  ASSERT_EQ(TFILEOPENWRITE(&h, Path("x.csv").c_str(), "CSV", 0), 1);
  h->iFormat = 2;
  TSYSCLEARERRORCODE();
  EXPECT_EQ(ASV_EXPORTFILE(h), 0);
  EXPECT_EQ(asvtest::ErrorCode(), 51);
  h->dwFlags &= ~TXF_WRITE;
  TFILECLOSE(h);
  // A file that cannot be read (a directory) is not an empty file: 14.
  ::mkdir(Path("dir").c_str(), 0700);
  Sheet s = ReadFile(Path("dir"), "CSV");
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.error, 14);
}

// A stream is read once: a guess would consume what the import needs, so
// it is refused (15) without a filter opening it, while a named format
// reads every line as it comes.
TEST_F(AsvTest, AStreamIsNotGuessedButReadWhole) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Sheet guessed = ReadFile(fifo, "");
  EXPECT_EQ(guessed.result, 0);
  EXPECT_EQ(guessed.error, 15);
  char name[16] = "";
  TSYSCLEARERRORCODE();
  EXPECT_EQ(TSYSGUESSFILEFORMAT(fifo.c_str(), name, sizeof name), 0);
  EXPECT_EQ(asvtest::ErrorCode(), 15);

  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    for (int i = 0; i < 20000; ++i) out << i << ",x\r\n";
  });
  Sheet read = ReadFile(fifo, "ISV");
  writer.join();
  EXPECT_EQ(read.result, 1);
  ASSERT_EQ(read.rows, 20000);
  EXPECT_EQ(read.at(0, 0).text, "0");
  EXPECT_EQ(read.at(19999, 0).text, "19999");
}

}  // namespace
