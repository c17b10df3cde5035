// The tx26 command-line tool, run as a program on small files in a
// temporary directory: usage and exit codes, guess, dump, convert, and
// that a failed conversion leaves no output file behind.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pty.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "tool_runner.h"

namespace {
using namespace tx26test;

// A filter that is not built yet answers an export with error 124.
TEST_F(Tx26Test, UsageErrorsExitTwoAndHelpExitsZero) {
  const std::string csv = Make("a.csv", "a,b\r\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *in_err;  // expected in stderr ("" for none)
  } cases[] = {
      {{}, 2, "usage: tx26"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"guess"}, 2, "usage: tx26 guess"},
      {{"dump"}, 2, "usage: tx26 dump"},
      {{"dump", csv, "--as", "xml"}, 2, "--as takes tsv or json"},
      {{"dump", csv, "--format"}, 2, "needs a value"},
      {{"dump", csv, "--format", "NOPE"}, 2, "unknown format 'NOPE'"},
      {{"dump", csv, "--bogus"}, 2, "unknown option --bogus"},
      {{"convert", csv}, 2, "usage: tx26 convert"},
      {{"convert", csv, Path("out.unknown")}, 2, "give --to"},
      {{"convert", csv, Path("out.csv"), "--to", "NOPE"}, 2, "unknown format"},
      {{"convert", csv, "-"}, 2, "give --to"},
      {{"formats", "extra"}, 2, "takes no operands"},
  };
  for (const Case &c : cases) {
    Result r = Run(c.args);
    std::string shown;
    for (const auto &a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.status) << shown << r.err;
    EXPECT_TRUE(Contains(r.err, c.in_err)) << shown << "stderr: " << r.err;
    EXPECT_EQ(r.out, "") << shown;
  }
  EXPECT_EQ(List(dir_), std::vector<std::string>{"a.csv"});

  for (const char *cmd : {"formats", "guess", "dump", "convert", "version"}) {
    Result r = Run({cmd, "--help"});
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_TRUE(Contains(r.out, std::string("usage: tx26 ") + cmd)) << r.out;
  }
  Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Contains(r.out, "tx26 convert IN OUT"));
  EXPECT_EQ(Run({"help", "dump"}).status, 0);
}

// The listing, in columns: what each format is (its separator and how it
// reads numbers), whether it is read and written, the extensions that
// write it; the statistics files after the toolkit's formats; the aliases.
TEST_F(Tx26Test, FormatsListsAllWithTheirExtensions) {
  Result r = Run({"formats"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("NAME        READ WRITE SEPARATOR NUMBERS    EXTENSIONS      DESCRIPTION\nWK3 ", 0), 0u) << r.out;
  for (const char *line : {"\nCSV         yes  yes   comma     texts      .csv            Comma Separated Values\n",
                           "\nQSV         yes  yes   comma     unquoted   -               Quoted String Values\n",
                           "\nTAB         yes  yes   TAB       texts      .tsv .tab .txt  Tab Separated Values\n",
                           "\nWK1         yes  yes   -         typed      .wk1            Lotus 123 (Ver 2.X)\n",
                           "\nSPSS        yes  no    -         typed      -               SPSS portable file\n",
                           "\nSAS         yes  no    -         typed      -               SAS transport file"})
    EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.out;
  // 26 toolkit formats and 5 kinds of statistics files under the heading.
  const std::string table = r.out.substr(0, r.out.find("\n\n"));
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + 26 + 5 - 1) << table;
  EXPECT_TRUE(Contains(r.out, "tsv=TAB  xls=XLS4  dbf=DBF3PLUS  lotus=WK1  slk=SYLK  sylk=SYLK")) << r.out;
}

TEST_F(Tx26Test, GuessNamesEachFileAndGoesOnAfterAFailure) {
  const std::string csv = Make("plain.csv", "name,qty\r\nbolt,3\r\n");
  const std::string tab = Make("t.data", "name\tqty\nbolt\t3\n");
  const std::string bin = Make("b.bin", std::string("\x80\x81\x82\n", 4));
  Result r = Run({"guess", Path("missing.csv"), csv, bin, tab});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, csv + "\tCSV\n" + tab + "\tTAB\n");
  EXPECT_TRUE(Contains(r.err, "missing.csv: No such file or directory")) << r.err;
  EXPECT_TRUE(Contains(r.err, bin + ": It is not possible to accurately guess the file format. (error 15)")) << r.err;
  EXPECT_EQ(Run({"guess", csv, tab}).status, 0);
}

TEST_F(Tx26Test, DumpTsvGivesTypesAndEscapedValues) {
  const std::string isv = Make("n.csv", "1,\"2,5\",x,\r\n-3,1e5,\"tab\there\",back\\slash\r\n");
  Result r = Run({"dump", isv, "--format", "isv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "0\t0\tshort\t1\n"
            "0\t1\tdouble\t2.5\n"
            "0\t2\ttext\tx\n"
            "0\t3\tempty\t\n"
            "1\t0\tshort\t-3\n"
            "1\t1\tdouble\t100000\n"
            "1\t2\ttext\ttab\\there\n"
            "1\t3\ttext\tback\\\\slash\n");
  // Guessed: a comma-separated first line is CSV, which a .csv file is
  // read as with numbers in unquoted fields (QSV); --format CSV keeps texts.
  r = Run({"dump", isv});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "0\t0\tshort\t1\n0\t1\ttext\t2,5\n")) << r.out;
  r = Run({"dump", isv, "--format", "CSV"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "0\t0\ttext\t1\n0\t1\ttext\t2,5\n")) << r.out;
  // The display form: decimals as stored ('12.50' has two).
  r = Run({"dump", Make("d.csv", "12.50,-3,7\r\n"), "--format", "ISV", "--display"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\t0\tdouble\t12.50\n0\t1\tshort\t-3\n0\t2\tshort\t7\n");
}

TEST_F(Tx26Test, DumpJsonIsValidWithSizeAndColumnAttributes) {
  const std::string isv = Make("j.csv", "id,name\r\n7,\"Zo\xC3\xAB \"\"Z\"\"\"\r\n8,\xE9t\xE9\r\n\r\n");
  Result r = Run({"dump", isv, "--format", "ISV", "--as", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "{\"row\": 1, \"col\": 0, \"type\": \"short\", \"width\": 1, \"decimals\": 0, "
                              "\"flags\": 0, \"value\": 7}"))
      << r.out;
  // UTF-8 is kept; other bytes are taken as Latin-1.
  EXPECT_TRUE(Contains(r.out, "\"value\": \"Zo\xC3\xAB \\\"Z\\\"\"}")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"value\": \"\\u00E9t\\u00E9\"}")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"rows\": 3,\n  \"columns\": 2,\n  \"planes\": 1")) << r.out;
  EXPECT_TRUE(Contains(r.out, "{\"col\": 1, \"name\": \"COL1\", \"type\": \"text\", \"width\": 10, \"decimals\": 0, "
                              "\"flags\": 4096}"))
      << r.out;
  if (access("/usr/bin/python3", X_OK) == 0) {
    WriteFile(root_ + "/dump.json", r.out);
    const std::string check = "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                              "sys.exit(0 if len(d[\"cells\"]) == 6 and d[\"columns\"] == 2 else 1)' " +
                              root_ + "/dump.json";
    EXPECT_EQ(std::system(check.c_str()), 0) << r.out;
  }
  r = Run({"dump", isv, "--format", "ISV", "--as", "json", "--display"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\"display\": \"7\"}")) << r.out;
}

TEST_F(Tx26Test, DumpJsonEscapesControlBytesAndMalformedUtf8) {
  // Control bytes (0x10-0x1F, 0x7F) become \u escapes; bytes that are no
  // well-formed UTF-8 (an encoded surrogate, overlong forms, a cut
  // sequence) are taken one by one as Latin-1.
  struct Case {
    const char *bytes, *json;
  } cases[] = {
      {"a\x10" "b\x1F" "c\x7F", "\"a\\u0010b\\u001Fc\\u007F\""},
      {"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},
      {"\xC0\xAF", "\"\\u00C0\\u00AF\""},
      {"\xE0\x80\xAF", "\"\\u00E0\\u0080\\u00AF\""},
      {"\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},
      {"x\xE2\x82", "\"x\\u00E2\\u0082\""},
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
  };
  for (const Case &c : cases) {
    Result r = Run({"dump", Make("u.csv", std::string(c.bytes) + "\r\n"), "--format", "CSV", "--as", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, std::string("\"value\": ") + c.json + "}")) << c.json << "\n" << r.out;
  }
}

TEST_F(Tx26Test, DumpOfAFailedReadSaysWhyAndStaysValidJson) {
  std::string wide;
  for (int i = 0; i < 257; ++i) wide += i ? ",x" : "x";
  const std::string csv = Make("wide.csv", "a,b\r\n" + wide + "\r\n");
  Result r = Run({"dump", csv, "--as", "json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "The max number of rows/cols/tables has been exceeded. (error 161)")) << r.err;
  EXPECT_TRUE(Contains(r.out, "\"error\": {\"code\": 161,")) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 4), "}\n}\n");
}

struct RoundTrip {
  const char *source;   // bytes of the input
  const char *from;     // format to read it with
  const char *out;      // output name (its extension decides the format)
  const char *to;       // --to, or null
  const char *back_as;  // format to read the output with
  const char *expect;   // dump of the output
};

TEST_F(Tx26Test, ConvertRoundTripsKeepTheCells) {
  const RoundTrip cases[] = {
      // Numbers recognised on reading come back as the same numbers.
      {"id,qty,price\r\n1,-3,2.50\r\n2,12,1e5\r\n", "ISV", "a.tsv", nullptr, "TXT",
       "0\t0\ttext\tid\n0\t1\ttext\tqty\n0\t2\ttext\tprice\n1\t0\tshort\t1\n1\t1\tshort\t-3\n"
       "1\t2\tdouble\t2.5\n2\t0\tshort\t2\n2\t1\tshort\t12\n2\t2\tdouble\t100000\n"},
      // Separators, quotes and line breaks inside texts survive CSV.
      {"\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n", "CSV", "b.csv", nullptr, "CSV",
       "0\t0\ttext\ta,b\n0\t1\ttext\tsay \"hi\"\n0\t2\ttext\ttwo\\nlines\n"},
      // .txt writes TAB: a quote inside a text is written as it stands.
      {"\"O\"\"Brien\",x\r\n\"tab\there\",\"cr\rlf\"\r\n", "CSV", "c.txt", nullptr, "TAB",
       "0\t0\ttext\tO\"Brien\n0\t1\ttext\tx\n1\t0\ttext\ttab\\there\n1\t1\ttext\tcr\\rlf\n"},
      // --to wins over the extension.
      {"x,1\r\n", "QSV", "d.csv", "TAB", "TAB", "0\t0\ttext\tx\n0\t1\ttext\t1\n"},
  };
  for (const RoundTrip &c : cases) {
    const std::string in = Make(std::string("src-") + c.out, c.source);
    std::vector<std::string> args = {"convert", in, Path(c.out), "--from", c.from};
    if (c.to) args.insert(args.end(), {"--to", c.to});
    Result r = Run(args);
    ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
    EXPECT_EQ(r.out, "");
    r = Run({"dump", Path(c.out), "--format", c.back_as});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expect) << c.out << " holds:\n" << ReadAll(Path(c.out));
  }
  // Only the inputs and the outputs are left: no temporary files.
  EXPECT_EQ(List(dir_).size(), 2 * std::size(cases));
  EXPECT_EQ(ReadAll(Path("d.csv")), "x\t1\r\n");
}

TEST_F(Tx26Test, ConvertKeepsTrailingEmptyColumnsAndWritesStdout) {
  const std::string in = Make("e.csv", "a,,\r\n\r\nb,c,\r\n");
  Result r = Run({"convert", in, "-", "--to", "CSV"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a,,\r\n,,\r\nb,c,\r\n");
  // Standard output appended to by the shell keeps what it held; a failed
  // conversion adds nothing to it.
  WriteFile(root_ + "/stdout", "before\n");
  r = Wait(Start({"convert", in, "-", "--to", "TAB"}, {.append_stdout = true}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "before\na\t\t\r\n\t\t\r\nb\tc\t\r\n");
  std::string wide;
  for (int i = 0; i < 257; ++i) wide += i ? ",x" : "x";
  r = Wait(Start({"convert", Make("w.csv", "a\r\n" + wide + "\r\n"), "-", "--to", "CSV"}, {.append_stdout = true}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "before\na\t\t\r\n\t\t\r\nb\tc\t\r\n");
}

TEST_F(Tx26Test, ProgressBarOnATerminal) {
  // Just past the size from which the bar is shown (2 MiB); the dump is the
  // quicker of the two commands that show it.
  std::string big;
  for (int row = 0; big.size() < (2u << 20) + 4096; ++row) big += std::to_string(row) + ",some text,12.5,-3\r\n";
  const std::string in = Make("big.csv", big);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = Start({"dump", in, "--format", "ISV"}, {.stderr_fd = slave});
  close(slave);
  std::string shown;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, size_t(n));
  close(master);
  Result r = Wait(pid);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(Contains(shown, "%  ")) << shown;
  EXPECT_TRUE(Contains(shown, " cells")) << shown;
  // Erased at the end, so the shell's prompt starts on a clean line.
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
}

TEST_F(Tx26Test, ConvertReplacesOutputWithItsPermissionsAndThroughLinks) {
  const std::string in = Make("p.csv", "new\r\n");
  const std::string out = Make("p.tsv", "old\n");
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  ASSERT_EQ(Run({"convert", in, out}).status, 0);
  EXPECT_EQ(ReadAll(out), "new\r\n");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Through a symbolic link: the file it names is replaced, the link stays.
  ASSERT_EQ(symlink("p.tsv", Path("link.tsv").c_str()), 0);
  ASSERT_EQ(Run({"convert", Make("q.csv", "newer\r\n"), Path("link.tsv")}).status, 0);
  struct stat lst;
  ASSERT_EQ(lstat(Path("link.tsv").c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(ReadAll(out), "newer\r\n");
  // A dangling link: the file it names is made (relative to the link's
  // folder), the link stays; a loop of links is refused.
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("../made.tsv", Path("sub/dangling.tsv").c_str()), 0);
  ASSERT_EQ(Run({"convert", Make("r.csv", "made\r\n"), Path("sub/dangling.tsv")}).status, 0);
  ASSERT_EQ(lstat(Path("sub/dangling.tsv").c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(ReadAll(Path("made.tsv")), "made\r\n");
  ASSERT_EQ(symlink("loop2.tsv", Path("loop1.tsv").c_str()), 0);
  ASSERT_EQ(symlink("loop1.tsv", Path("loop2.tsv").c_str()), 0);
  Result loop = Run({"convert", in, Path("loop1.tsv")});
  EXPECT_EQ(loop.status, 1);
  EXPECT_TRUE(Contains(loop.err, "too many levels of symbolic links")) << loop.err;
  ASSERT_EQ(Run({"convert", in, Path("fresh.csv")}).status, 0);
  ASSERT_EQ(stat(Path("fresh.csv").c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// With standard output closed, nothing can reach it: convert to - and dump
// fail instead of writing into a file that took descriptor 1.
TEST_F(Tx26Test, ClosedStandardOutputFails) {
  const std::string in = Make("c.csv", "a,b\r\n");
  How closed;
  closed.close_stdout = true;
  for (const std::vector<std::string> &args : {std::vector<std::string>{"convert", in, "-", "--to", "TAB"},
                                               std::vector<std::string>{"dump", in}}) {
    Result r = Wait(Start(args, closed));
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_TRUE(Contains(r.err, "standard output is closed")) << r.err;
  }
}

TEST_F(Tx26Test, FailedExportIsReportedAndLeavesNoFile) {
  const std::string in = Make("f.csv", "a,b\r\n1,2\r\n");
  Result r = Run({"convert", in, dir_ + "/no/such/dir/out.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "no/such/dir/out.csv")) << r.err;
  EXPECT_TRUE(Contains(r.err, "No such file or directory")) << r.err;

  r = Run({"convert", in, "/dev/full", "--to", "CSV"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "cannot write /dev/full as CSV: No Disk Space. (error 125)")) << r.err;

  // A regular file in the way of the output's directory.
  r = Run({"convert", in, in + "/out.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "Not a directory")) << r.err;
  EXPECT_EQ(List(dir_), std::vector<std::string>{"f.csv"});
}

TEST_F(Tx26Test, FailedReadKeepsTheOldOutputWhole) {
  std::string wide;
  for (int i = 0; i < 257; ++i) wide += i ? ",x" : "x";
  const std::string in = Make("w.csv", "a,b\r\n" + wide + "\r\n");
  const std::string out = Make("w.tsv", "the old file\n");
  Result r = Run({"convert", in, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "cannot read " + in + " as QSV: The max number of rows/cols/tables has been exceeded. "
                              "(error 161)"))
      << r.err;
  EXPECT_EQ(ReadAll(out), "the old file\n");
  EXPECT_EQ(List(dir_), (std::vector<std::string>{"w.csv", "w.tsv"}));

  r = Run({"convert", Make("e.bin", std::string("\x80\x01", 2)), out});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "cannot tell the format")) << r.err;
  EXPECT_EQ(ReadAll(out), "the old file\n");
}

TEST_F(Tx26Test, SignalDuringConversionRemovesTheTemporaryFile) {
  // About 3 MB: long enough to be caught while it runs.
  std::string big;
  big.reserve(3 << 20);
  for (int row = 0; big.size() < (3u << 20); ++row) big += std::to_string(row) + ",some text,12.5,-3\r\n";
  const std::string in = Make("s.csv", big);
  for (int attempt = 0; attempt < 3; ++attempt) {
    pid_t pid = Start({"convert", in, Path("s.tsv"), "--from", "ISV"});
    // Waits for the temporary file to appear, then stops the tool.
    bool seen = false;
    for (int i = 0; i < 5000 && !seen; ++i) {
      for (const std::string &name : List(dir_))
        if (name.find(".tx26-") != std::string::npos) seen = true;
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (seen) kill(pid, SIGTERM);
    Result r = Wait(pid);
    if (!seen || r.status == 0) {
      unlink(Path("s.tsv").c_str());
      continue;  // finished before it could be stopped
    }
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(List(dir_), std::vector<std::string>{"s.csv"});
    return;
  }
  GTEST_SKIP() << "the conversion always finished before it could be stopped";
}

TEST_F(Tx26Test, ConvertCarriesColumnWidthsIntoLotusFiles) {
  const std::string in = Make("l.csv", "name,qty\r\nbolt,3\r\n");
  Result r = Run({"convert", in, Path("l.wk1"), "--from", "ISV"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"dump", Path("l.wk1"), "--as", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\"format\": \"WK1\"")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"type\": \"short\", \"width\": 1, \"decimals\": 0, \"flags\": ")) << r.out;
  // The ASV import gives every column width 10; the Lotus export writes
  // each width one larger, as its reader keeps it.
  EXPECT_TRUE(Contains(r.out, "{\"col\": 1, \"name\": \"COL1\", \"type\": \"text\", \"width\": 11,")) << r.out;
}

// .dbf writes dBASE III Plus; the fields of a table go with it.
TEST_F(Tx26Test, ConvertWritesDbaseTables) {
  const std::string in = Make("t.csv", "name,qty\r\nbolt,3\r\n");
  Result r = Run({"convert", in, Path("t.dbf")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"guess", Path("t.dbf")});
  EXPECT_TRUE(Contains(r.out, "DBF3PLUS")) << r.out;
  r = Run({"convert", Path("t.dbf"), Path("again.dbf")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"dump", Path("again.dbf"), "--as", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\"format\": \"DBF3PLUS\"")) << r.out;
  EXPECT_TRUE(Contains(r.out, "{\"col\": 0, \"name\": \"COL0\", \"type\": \"text\", \"width\": 10,")) << r.out;
}

// --to XLS5 writes the plain Excel 5.0 stream, which a guess reads back as
// XLS5NonOle; .xls alone still writes Excel 4.0. XLS5NonOle is no target:
// its export would leave an empty file.
TEST_F(Tx26Test, ConvertWritesExcel5Workbooks) {
  const std::string in = Make("t.csv", "name,qty\r\nbolt,3\r\n");
  Result r = Run({"convert", in, Path("t5.xls"), "--to", "XLS5"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("t5.xls")).substr(0, 8), std::string("\x09\x08\x08\x00\x00\x05\x05\x00", 8));
  r = Run({"guess", Path("t5.xls")});
  EXPECT_EQ(r.out, Path("t5.xls") + "\tXLS5NonOle\n") << r.err;
  r = Run({"dump", Path("t5.xls")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\t0\ttext\tname\n0\t1\ttext\tqty\n1\t0\ttext\tbolt\n1\t1\tshort\t3\n");

  r = Run({"convert", in, Path("t4.xls")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("t4.xls")).substr(0, 2), std::string("\x09\x04", 2));

  r = Run({"convert", in, Path("none.xls"), "--to", "xls5nonole"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "--to XLS5")) << r.err;
  EXPECT_EQ(List(dir_), (std::vector<std::string>{"t.csv", "t4.xls", "t5.xls"}));
  r = Run({"formats"});
  EXPECT_TRUE(Contains(r.out, "\nXLS5        yes  yes ")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\nXLS5NonOle  yes  no  ")) << r.out;
}

// A Lotus release 3 sheet gives the formats of a row apart from its
// values: the conversion joins them (the date comes out as a date), and
// what it writes as .wk3 reads back the same.
TEST_F(Tx26Test, ConvertJoinsLotus3FormatsWithTheirValues) {
  auto rec = [](std::string *b, uint16_t op, const std::string &data) {
    *b += std::string{char(op), char(op >> 8), char(data.size()), char(data.size() >> 8)} + data;
  };
  std::string wk3;
  rec(&wk3, 0x00, std::string("\x00\x10", 2) + std::string(24, '\0'));
  rec(&wk3, 0x13, std::string("\0\0\0\0\xF1\0\0\0\xF2\0\0\0", 12));          // row 0: General, a date
  rec(&wk3, 0x16, std::string("\0\0\0\0'day\0", 9));                           // (0, 0) "day"
  rec(&wk3, 0x18, std::string("\0\0\0\x01\x40\x45", 6));                        // (0, 1) day 8864
  rec(&wk3, 0x01, "");
  Result r = Run({"convert", Make("d.wk3", wk3), Path("d.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("d.csv")), "day,04/07/1924\r\n");
  r = Run({"convert", Make("n.csv", "name,qty\r\nbolt,3.25\r\n"), Path("n.wk3"), "--from", "ISV"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"convert", Path("n.wk3"), Path("back.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("back.csv")), "name,qty\r\nbolt,3.25\r\n");
}

}  // namespace

// Into separated text the cells are streamed when they come row by row; a
// source stored column by column (or with a cell that goes back) is
// converted through the grid instead, to the same text.
TEST_F(Tx26Test, OutOfOrderSourceConvertsAsThroughTheGrid) {
  const std::vector<LotusCell> by_rows = {{0, 0, 1, nullptr}, {0, 1, 0, "a,b"}, {0, 3, 3, nullptr},
                                          {2, 0, -4, nullptr}, {2, 1, 0, "say \"x\""}, {2, 2, 6, nullptr}};
  const std::vector<LotusCell> by_columns = {by_rows[0], by_rows[3], by_rows[1], by_rows[4], by_rows[5], by_rows[2]};
  std::vector<LotusCell> one_back = by_rows;
  one_back.push_back({0, 2, 9, nullptr});  // the last record goes back to row 0
  const std::string expect = "1,\"a,b\",,3\r\n,,,\r\n-4,\"say \"\"x\"\"\",6,\r\n";
  const std::string expect_back = "1,\"a,b\",9,3\r\n,,,\r\n-4,\"say \"\"x\"\"\",6,\r\n";
  struct Case {
    const char *name;
    const std::vector<LotusCell> *cells;
    const std::string *expect;
  } cases[] = {{"rows.wk1", &by_rows, &expect}, {"cols.wk1", &by_columns, &expect}, {"back.wk1", &one_back, &expect_back}};
  for (const Case &c : cases) {
    const std::string in = Make(c.name, Worksheet(*c.cells));
    const std::string out = Path(std::string(c.name) + ".csv");
    Result r = Run({"convert", in, out, "--from", "WK1"});
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(ReadAll(out), *c.expect) << c.name;
    // Through standard output, which is gathered in the temporary directory.
    r = Run({"convert", in, "-", "--from", "WK1", "--to", "CSV"});
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, *c.expect) << c.name;
  }
  EXPECT_EQ(List(dir_).size(), 2 * std::size(cases));
}

TEST_F(Tx26Test, ConvertReadsStandardInput) {
  const std::string src = Make("src.csv", "id,name\r\n1,\"a \"\"b\"\"\"\r\n");
  const int fd = open(src.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  Result r = Wait(Start({"convert", "-", Path("out.tsv"), "--from", "ISV"}, {.stdin_fd = fd}));
  close(fd);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("out.tsv")), "id\tname\r\n1\ta \"b\"\r\n");
  // Through a pipe, guessed.
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);  // the child keeps no write end open
  pid_t pid = Start({"convert", "-", "-", "--to", "CSV"}, {.stdin_fd = p[0]});
  close(p[0]);
  const std::string text = "x,y\r\n2,3\r\n";
  ASSERT_EQ(write(p[1], text.data(), text.size()), ssize_t(text.size()));
  close(p[1]);
  r = Wait(pid);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text);
}

// A temporary directory whose pool file cannot be written (a file-size
// limit stands in for a full disk) is named, with the write failure.
TEST_F(Tx26Test, FullTemporaryDirectoryIsNamed) {
  std::string big;
  for (int row = 0; row < 20000; ++row) big += std::to_string(row) + ",1,2,3,4,5,6,7,8,9\r\n";
  const std::string in = Make("big.csv", big);
  const std::string temp = root_ + "/temp";
  ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
  // Through the grid (a Lotus target): 200,000 cells need more pages than
  // the 100 the pool holds in memory, and the file may not pass 1 MB.
  Result r = Wait(Start({"convert", in, Path("big.wk1"), "--from", "ISV"},
                        {.env = {{"TEMP", temp}}, .file_size_limit = 1 << 20}));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "in the temporary directory " + temp + " (TEMP)")) << r.err;
  EXPECT_TRUE(Contains(r.err, "No Disk Space. (error 125)")) << r.err;
  EXPECT_FALSE(Contains(r.err, "holds more cells")) << r.err;
  EXPECT_EQ(List(dir_), std::vector<std::string>{"big.csv"});
  EXPECT_EQ(List(temp), std::vector<std::string>{});
}

// SIGTERM, SIGINT or SIGHUP during a conversion through the grid: neither
// the pool file nor the tool's temporary directory nor the output is left.
TEST_F(Tx26Test, SignalLeavesNoPoolFileOrTemporaryDirectory) {
  std::string big;
  for (int row = 0; row < 60000; ++row) big += std::to_string(row) + ",some text,12.5,-3,x\r\n";
  const std::string in = Make("s.csv", big);
  const std::string temp = root_ + "/temp";
  ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
      pid_t pid = Start({"convert", in, Path("s.wk1"), "--from", "ISV"}, {.env = {{"TEMP", temp}}});
      // Waits for the pool file in the tool's own directory, then stops it.
      bool seen = false;
      for (int i = 0; i < 5000 && !seen; ++i) {
        for (const std::string &sub : List(temp))
          for (const std::string &name : List(temp + "/" + sub))
            if (name.rfind("PMF", 0) == 0) seen = sub.rfind("tx26-", 0) == 0;
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (seen) kill(pid, sig);
      Result r = Wait(pid);
      unlink(Path("s.wk1").c_str());
      if (!seen || r.status == 0) continue;  // finished before it could be stopped
      caught = true;
      EXPECT_EQ(r.status, 128 + sig);
      EXPECT_EQ(List(temp), std::vector<std::string>{}) << "signal " << sig;
      EXPECT_EQ(List(dir_), std::vector<std::string>{"s.csv"}) << "signal " << sig;
    }
    if (!caught) GTEST_SKIP() << "the conversion always finished before it could be stopped";
  }
  // A normal run leaves nothing in TEMP either.
  ASSERT_EQ(Wait(Start({"convert", in, Path("s.wk1"), "--from", "ISV"}, {.env = {{"TEMP", temp}}})).status, 0);
  EXPECT_EQ(List(temp), std::vector<std::string>{});
}

// The streamed size is the whole source's: rows of any width (the widest
// last), quoted separators and line breaks, read as each separated-text
// variant that takes numbers. A number goes in its exact form (4.50 read
// as a number is 4.5), or as its format shows it with --display.
TEST_F(Tx26Test, StreamedConvertPadsEveryRowToTheWidestOne) {
  const std::string src = "1,\"a,b\"\r\n\"two\r\nlines\"\r\n\r\n3,x,\"q\"\"\",4.50,\r\n";
  struct Case {
    const char *from, *expect;
    bool display;
  } cases[] = {
      {"ISV", "1\ta,b\t\t\t\r\n\"two\nlines\"\t\t\t\t\r\n\t\t\t\t\r\n3\tx\tq\"\t4.5\t\r\n", false},
      {"QSV", "1\ta,b\t\t\t\r\n\"two\nlines\"\t\t\t\t\r\n\t\t\t\t\r\n3\tx\tq\"\t4.5\t\r\n", false},
      {"ISV", "1\ta,b\t\t\t\r\n\"two\nlines\"\t\t\t\t\r\n\t\t\t\t\r\n3\tx\tq\"\t4.50\t\r\n", true},
      {"CSV", "1\ta,b\t\t\t\r\n\"two\nlines\"\t\t\t\t\r\n\t\t\t\t\r\n3\tx\tq\"\t4.50\t\r\n", false},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"convert", Make("ragged.csv", src), "-", "--from", c.from, "--to", "TAB"};
    if (c.display) args.push_back("--display");
    Result r = Run(args);
    ASSERT_EQ(r.status, 0) << c.from << ": " << r.err;
    EXPECT_EQ(r.out, c.expect) << c.from;
  }
}

// The export starts while the source is still read, with the columns the
// first rows have; sources larger than the queue's first pieces whose size
// turns out otherwise (a wider row at the end or at the start, a declared
// size beyond the cells) still come out padded to their whole size.
TEST_F(Tx26Test, StreamedConvertOfLargeSourcesKeepsTheirWholeSize) {
  constexpr int kRows = 30000;
  std::string pairs, padded3, declared;
  std::string sylk = "ID;PTEST\r\nB;Y" + std::to_string(kRows + 10) + ";X4\r\n";
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    pairs += n + "," + n + "\r\n";
    padded3 += n + "," + n + ",\r\n";
    declared += n + "," + n + ",,\r\n";
    sylk += "C;Y" + std::to_string(i + 1) + ";X1;K" + n + "\r\nC;X2;K" + n + "\r\n";
  }
  sylk += "E\r\n";
  for (int i = 0; i < 10; ++i) declared += ",,,\r\n";
  struct Case {
    const char *name, *from;
    std::string src, expect;
  } cases[] = {
      {"wider_last.csv", "QSV", pairs + "1,2,3\r\n", padded3 + "1,2,3\r\n"},
      {"wider_second.csv", "QSV", "a\r\n1,2,3\r\n" + pairs, "a,,\r\n1,2,3\r\n" + padded3},
      {"declared.slk", "SYLK", sylk, declared},
  };
  for (const Case &c : cases) {
    Result r = Run({"convert", Make(c.name, c.src), "-", "--from", c.from, "--to", "CSV"});
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_TRUE(r.out == c.expect) << c.name << ": " << r.out.size() << " bytes, expected " << c.expect.size();
  }
}

// A number read from a text goes out in its exact form: the fewest
// decimals whose text reads back as the same double (one more where a
// power of two needs it), for values of every size, on short decimal grids
// and one bit beside them.
TEST_F(Tx26Test, ExactNumbersAreTheShortestThatReadBack) {
  std::mt19937_64 rnd(20261220);
  std::vector<double> values = {0.5, 1024.0, 0.0009765625, 3.0517578125e-05, 0.1, 0.3, 2.675, 1e-4, 9.99e14,
                                123456789012.34, 17592186044415.5, 0.30000000000000004, 5e-324, 1e300};
  for (int i = 0; i < 3000; ++i) {
    const double mantissa = std::uniform_real_distribution<double>(-1, 1)(rnd);
    double v = mantissa * std::pow(10.0, std::uniform_int_distribution<int>(-5, 15)(rnd));
    if (i % 3 == 0) v = std::round(v * 10000) / 10000;
    if (i % 4 == 0) v = std::nextafter(v, 1e300);
    values.push_back(v == 0 ? 0.0 : v);  // "-0" is a whole number, read as a short
  }
  // The shortest text of x that reads back, and its decimals.
  auto shortest = [](double x, int *decimals) {
    const double magnitude = std::fabs(x);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15);
    char text[512];
    for (int d = 0; d <= 30; ++d) {
      std::snprintf(text, sizeof text, plain ? "%.*f" : "%.*E", d, x);
      *decimals = plain ? d : -1;
      if (std::strtod(text, nullptr) == x) break;
    }
    return std::string(text);
  };
  // Each plain value is also read from texts with the decimals of the
  // answer, one more and one fewer: the decimals a number comes with only
  // hint at the answer. (A text one decimal short reads as another value,
  // which goes out in its own exact form.)
  std::string src, want;
  char text[512];
  for (const double v : values) {
    std::snprintf(text, sizeof text, "%.17g\r\n", v);
    src += text;
    int d = 0;
    want += shortest(v, &d) + "\r\n";
    for (const int k : {d, d + 1, d - 1}) {
      if (d < 0 || k < 0) continue;
      std::snprintf(text, sizeof text, "%.*f", k, v);
      const double read = std::strtod(text, nullptr);
      if (read == 0) continue;
      src += std::string(text) + "\r\n";
      int e = 0;
      want += shortest(read, &e) + "\r\n";
    }
  }
  Result r = Run({"convert", Make("numbers.csv", src), "-", "--from", "ISV", "--to", "CSV"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, want);
}

// A temporary directory that cannot be used: convert, which needs it for
// the grid's pool file, says which one; the other commands need none.
TEST_F(Tx26Test, UnusableTemporaryDirectoryIsNamedByConvertOnly) {
  const std::string in = Make("t.csv", "a,1\r\n");
  for (const std::string &temp : {root_ + "/missing", in}) {
    Result r = Wait(Start({"convert", in, Path("t.wk1")}, {.env = {{"TEMP", temp}}}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "cannot make a temporary directory in " + temp + ": ")) << r.err;
    r = Wait(Start({"dump", in}, {.env = {{"TEMP", temp}}}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\t0\ttext\ta\n0\t1\tshort\t1\n");
  }
  EXPECT_EQ(List(dir_), std::vector<std::string>{"t.csv"});
}
