// Open files: open and close, callbacks, abort, information calls, the
// cell store with its cursor, and column and row attributes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_filter.h"
#include "toolkit/system/system.h"
#include "tests/support/sheet_test.h"
#include "tx26wd16.h"

namespace {

using testfilter::MakeCell;
using testfilter::state;

using sheettest::Reported;

std::string ReadAll(const std::string &path) { return testfiles::read_bytes(path); }
void WriteText(const std::string &path, const std::string &text) { testfiles::write_bytes(path, text); }

// A failed stat counts as absent whatever the cause, so a missing parent directory answers false
// too.
bool Exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The shared client fixture with the test filter registered.
class Files : public sheettest::ToolkitTest {
 protected:
  // The base comes first. A fatal failure here makes gtest skip the test body, so no test runs
  // without the filter it opens files with.
  void SetUp() override {
    ToolkitTest::SetUp();
    ASSERT_EQ(testfilter::Register(), 1);
  }

  // TMP is removed so that only TEMP can name the directory. The change lasts for the whole
  // process, so a test that points it elsewhere sets temp_ again before it ends.
  static void SetTemp(const std::string &dir) {
    ::setenv("TEMP", dir.c_str(), 1);
    ::unsetenv("TMP");
  }
  static int16_t Error() { return sheettest::ErrorCode(); }
  // Each call writes data.tst anew at the same path. What an import delivers is set through
  // state().cells, not through this file.
  std::string OwnFile() const {
    std::string p = Path("data.tst");
    testfilter::WriteOwnFile(p);
    return p;
  }
  // The check is an EXPECT because ASSERT cannot be used in a function that returns a value. A
  // failed open therefore shows up as whatever the call left in h, and some callers check for null
  // before going on.
  FILECTX *OpenWrite(uint32_t flags = 0, TFILECALLBACK cb = nullptr) {
    FILECTX *h = nullptr;
    EXPECT_EQ(TFILEOPENWRITEEX(&h, Path("out.tst").c_str(), testfilter::kFormat, flags, cb), 1);
    return h;
  }
};

// Callback recorder: every event with its parameter.
struct Event {
  int16_t event;
  intptr_t param;
  // The short form has no such arguments, so its recorder enters -1. The long form is expected to
  // pass 0, which keeps the two apart.
  int32_t a, b;
};
// The callbacks are plain functions that get no pointer of the test's own, so what they record has
// to live at namespace scope.
std::vector<Event> g_events;
// Optional reaction of a test to an event. When it is unset the callbacks answer 1. Lambdas kept
// here often capture locals of the test by reference, so they must not be called after the test
// body ends.
std::function<int16_t(int16_t, FILECTX *)> g_on_event;

// The parameter is the file's context passed as an integer. It is recorded before the hook runs,
// so events raised from inside the hook are listed after the one that caused them.
int16_t ShortCallback(int16_t event, intptr_t param) {
  g_events.push_back({event, param, -1, -1});
  return g_on_event ? g_on_event(event, reinterpret_cast<FILECTX *>(param)) : 1;
}
int16_t LongCallback(int16_t event, intptr_t param, int32_t a, int32_t b) {
  g_events.push_back({event, param, a, b});
  return g_on_event ? g_on_event(event, reinterpret_cast<FILECTX *>(param)) : 1;
}

// Starts each test with an empty record and no hook, and drops the hook again at the end.
class Callbacks : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    g_events.clear();
    g_on_event = nullptr;
  }
  void TearDown() override {
    // Cleared ahead of the base's teardown, since the locals the hook captured are gone by now and
    // a late event must not reach them.
    g_on_event = nullptr;
    Files::TearDown();
  }
};

}  // namespace

// ---------------------------------------------------------------- opening

TEST_F(Files, ReadOfMissingFileFailsBeforeTheFormatLookup) {
  // A non-null start value makes the null check below prove that the failing open cleared the
  // pointer.
  FILECTX *h = reinterpret_cast<FILECTX *>(1);
  // Both the file and the format are wrong here. Code 10 instead of 50 shows that the file is
  // looked for first.
  EXPECT_EQ(TFILEOPENREAD(&h, Path("missing").c_str(), "NO-SUCH-FORMAT", 0), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(Error(), 10);
  // A null name gives 13 and a null result pointer 147. An unknown format gives 50 only once the
  // file exists.
  EXPECT_EQ(TFILEOPENREAD(&h, nullptr, "TSTFMT", 0), 0);
  EXPECT_EQ(Error(), 13);
  EXPECT_EQ(TFILEOPENREAD(nullptr, OwnFile().c_str(), "TSTFMT", 0), 0);
  EXPECT_EQ(Error(), 147);
  EXPECT_EQ(TFILEOPENREAD(&h, OwnFile().c_str(), "NO-SUCH-FORMAT", 0), 0);
  EXPECT_EQ(Error(), 50);
}

// An empty or null format makes the read open ask the filters which of them takes the file. The
// context then carries the format and filter that were found.
TEST_F(Files, ReadWithoutFormatGuesses) {
  const std::string file = OwnFile();
  state().cells = {MakeCell(0, 0, CELL_DOUBLE, 2.5)};
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENREAD(&h, file.c_str(), "", 0), 1);
  char filter[32], format[32], name[256];
  uint32_t flags = 0;
  ASSERT_EQ(TFILEGETINFO(h, name, filter, format, &flags), 1);
  EXPECT_STREQ(format, "TSTFMT");
  EXPECT_STREQ(filter, "TST");
  EXPECT_EQ(name, file);
  // Read, plus 0x8 for capability 0x20 of 0x160.
  EXPECT_EQ(flags, TXF_READ | TXF_CAPS_20);
  // No cursor call is needed before this get: the open leaves the cursor on (0, 0) with that cell
  // loaded.
  double v = 0;
  EXPECT_EQ(TFILECELLGETDOUBLE(h, &v), 1);
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(TFILECLOSE(h), 1);
  // A file opened for reading only runs no export at close.
  EXPECT_EQ(state().exports, 0);

  // A file no filter takes, or a guess after an earlier failure: 15.
  WriteText(Path("other"), "\x01\x02\x03");
  EXPECT_EQ(TFILEOPENREAD(&h, Path("other").c_str(), nullptr, 0), 0);
  EXPECT_EQ(Error(), 15);
  // A leftover error code alone spoils the guess: the same file that opened above now fails with
  // 15, and opens again as soon as the code is cleared.
  TSYSSETERRORCODE(14);
  EXPECT_EQ(TFILEOPENREAD(&h, file.c_str(), "", 0), 0);
  EXPECT_EQ(Error(), 15);
  TSYSCLEARERRORCODE();
  ASSERT_EQ(TFILEOPENREAD(&h, file.c_str(), "", 0), 1);
  TFILECLOSE(h);
}

TEST_F(Files, WriteNeedsARegisteredFormatInAnyCase) {
  FILECTX *h = nullptr;
  // Writing has nothing to guess from, so a missing format is refused with the same 50 as an
  // unknown one.
  EXPECT_EQ(TFILEOPENWRITE(&h, Path("x").c_str(), nullptr, 0), 0);
  EXPECT_EQ(Error(), 50);
  EXPECT_EQ(TFILEOPENWRITE(&h, Path("x").c_str(), "NOPE", 0), 0);
  EXPECT_EQ(Error(), 50);
  ASSERT_EQ(TFILEOPENWRITE(&h, Path("x.csv").c_str(), "csv", 0), 1);
  char format[32], filter[32];
  TFILEGETINFO(h, nullptr, filter, format, nullptr);
  // The registered spelling comes back, not the caller's. Format and filter names are separate:
  // CSV is served by ASV, and WK1 by WKS.
  EXPECT_STREQ(format, "CSV");
  EXPECT_STREQ(filter, "ASV");
  EXPECT_EQ(TFILECLOSE(h), 1);
  ASSERT_EQ(TFILEOPENWRITE(&h, Path("x.wk1").c_str(), "wk1", 0), 1);
  TFILEGETINFO(h, nullptr, filter, format, nullptr);
  EXPECT_STREQ(format, "WK1");
  EXPECT_STREQ(filter, "WKS");
  EXPECT_EQ(TFILECLOSE(h), 1);
  ASSERT_EQ(TFILEOPENWRITE(&h, Path("y.tst").c_str(), "tstfmt", 0), 1);
  TFILEGETINFO(h, nullptr, nullptr, format, nullptr);
  EXPECT_STREQ(format, "TSTFMT");
  EXPECT_EQ(TFILECLOSE(h), 1);
}

// A name longer than the context keeps would be cut and name another file.
TEST_F(Files, NamesLongerThan255AreRefused) {
  const std::string base = Path("");
  // Pads the directory prefix to exactly 255 characters. With a prefix of 40 characters, 215
  // letters are added.
  const std::string n255 = base + std::string(255 - base.size(), 'a');
  // The first 255 characters equal n255, so a name cut to that length would hit the existing file
  // and overwrite its text.
  const std::string n256 = n255 + "b";
  WriteText(n255, "keep me");
  FILECTX *h = nullptr;
  EXPECT_EQ(TFILEOPENWRITE(&h, n256.c_str(), "TSTFMT", 0), 0);
  EXPECT_EQ(Error(), 13);
  EXPECT_EQ(ReadAll(n255), "keep me");
  // Now the shorter name holds a file the filter accepts. A cut name would open and import it,
  // which the import count of 0 rules out.
  testfilter::WriteOwnFile(n256.substr(0, 255));
  EXPECT_EQ(TFILEOPENREAD(&h, n256.c_str(), "TSTFMT", 0), 0);
  EXPECT_EQ(Error(), 13);
  EXPECT_EQ(state().imports, 0);
  ASSERT_EQ(TFILEOPENREAD(&h, n255.c_str(), "TSTFMT", 0), 1);
  // Room for the longest accepted name of 255 characters and its terminator.
  char name[256];
  TFILEGETINFO(h, name, nullptr, nullptr, nullptr);
  EXPECT_EQ(name, n255);
  TFILECLOSE(h);
}

// With TXF_NOSTORE and no callback there is nowhere for a cell to go. Both stores answer 0, yet no
// error is set and the open succeeds. No pool is created, but the active size still follows the
// cells: the farthest one, (3, 2), gives 4 rows and 3 columns.
TEST_F(Files, NoStoreWithoutCallbackAnswersZeroSilently) {
  state().cells = {MakeCell(0, 0, CELL_DOUBLE, 1), MakeCell(3, 2, CELL_TEXT, 0, "x")};
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENREAD(&h, OwnFile().c_str(), "TSTFMT", TXF_NOSTORE), 1);
  EXPECT_EQ(state().store_results, (std::vector<int16_t>{0, 0}));
  EXPECT_TRUE(Reported().empty());
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(h->hPool, nullptr);
  int32_t rows;
  uint16_t cols, planes;
  TFILEGETACTIVESIZE(h, &rows, &cols, &planes);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(planes, 1);
  EXPECT_EQ(TFILECLOSE(h), 1);
}

TEST_F(Files, ActiveSizeLimits) {
  FILECTX *h = OpenWrite();
  ASSERT_NE(h, nullptr);
  // The limits themselves are allowed: 262,144 rows, 256 columns and one plane.
  EXPECT_EQ(TFILESETACTIVESIZE(h, 262144, 256, 1), 1);
  int32_t rows = 0;
  // The 9 makes sure the plane count of 1 was really written.
  uint16_t cols = 0, planes = 9;
  TFILEGETACTIVESIZE(h, &rows, &cols, &planes);
  EXPECT_EQ(rows, 262144);
  EXPECT_EQ(cols, 256);
  EXPECT_EQ(planes, 1);
  // Every entry breaks exactly one limit, three by going one over and the last by a negative row
  // count.
  const struct {
    int32_t rows;
    uint16_t cols, planes;
  } bad[] = {{262145, 1, 1}, {1, 257, 1}, {1, 1, 2}, {-1, 1, 1}};
  for (const auto &b : bad) {
    // Without this, the 161 of the entry before would satisfy the check.
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TFILESETACTIVESIZE(h, b.rows, b.cols, b.planes), 0);
    EXPECT_EQ(Error(), 161);
  }
  // Null result pointers are skipped, and the refused calls left the earlier size in place.
  TFILEGETACTIVESIZE(h, &rows, nullptr, nullptr);
  EXPECT_EQ(rows, 262144);
  EXPECT_EQ(TFILESETACTIVESIZE(nullptr, 1, 1, 1), 0);
  // The export walks what was set: nothing is stored, so every cell is empty.
  EXPECT_EQ(TFILESETACTIVESIZE(h, 2, 3, 1), 1);
  EXPECT_EQ(TFILECLOSE(h), 1);
  // Two rows by three columns give six fetches, one for each place in the active size.
  ASSERT_EQ(state().fetched.size(), 6u);
  for (const CELLREC &c : state().fetched) EXPECT_EQ(c.iType, CELL_EMPTY);
}

// Closing a write context runs the export even when no cell was ever set, so the target file is
// still created. The start values -1 and 9 show that the size of 0 by 0 was written.
TEST_F(Files, CloseOfAnEmptyWriteStillExports) {
  FILECTX *h = OpenWrite();
  int32_t rows = -1;
  uint16_t cols = 9;
  TFILEGETACTIVESIZE(h, &rows, &cols, nullptr);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);
  EXPECT_EQ(TFILECLOSE(h), 1);
  EXPECT_EQ(state().exports, 1);
  EXPECT_TRUE(Exists(Path("out.tst")));
  EXPECT_EQ(TFILECLOSE(nullptr), 0);
  EXPECT_EQ(Error(), 147);
}

// The close keeps its contract: 1 also when the export failed; the error
// code tells.
TEST_F(Files, CloseReportsAFailedExportThroughTheErrorCode) {
  FILECTX *h = nullptr;
  // The open does not touch the target, so the missing directory goes unnoticed until the export
  // at close, which sets 10.
  ASSERT_EQ(TFILEOPENWRITE(&h, Path("no-such-dir/out.tst").c_str(), "TSTFMT", 0), 1);
  TSYSCLEARERRORCODE();
  EXPECT_EQ(TFILECLOSE(h), 1);
  EXPECT_EQ(Error(), 10);
}

TEST_F(Files, PrintHeaderAndFooter) {
  FILECTX *h = OpenWrite();
  // Starts with a text in it, so the empty string shows that an unset header is written out as
  // such.
  char buf[300] = "x";
  TFILEGETPRINTHEADER(h, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  // A text of 300 characters is accepted but only the first 255 are kept.
  const std::string long_text(300, 'h');
  EXPECT_EQ(TFILESETPRINTHEADER(h, long_text.c_str()), 1);
  TFILEGETPRINTHEADER(h, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), long_text.substr(0, 255));
  // A null text answers 1 and leaves the header as it was: the next call still reads the old
  // letters. Its buffer of 4 takes three of them and the terminator.
  EXPECT_EQ(TFILESETPRINTHEADER(h, nullptr), 1);
  TFILEGETPRINTHEADER(h, buf, 4);
  EXPECT_STREQ(buf, "hhh");
  EXPECT_EQ(FileSetPrintFooterText(h, "foot"), 1);
  TFILEGETPRINTFOOTER(h, buf, sizeof buf);
  EXPECT_STREQ(buf, "foot");
  EXPECT_EQ(TFILEGETPRINTFOOTER(nullptr, buf, sizeof buf), 0);
  TFILECLOSE(h);
}

TEST_F(Files, AbortNeedsAContext) {
  EXPECT_EQ(TFILEABORTPROCESS(nullptr, 1, 0), 0);
  EXPECT_EQ(Error(), 147);
}

// A closed file's context is freed: every call that takes only a context
// answers it as it answers null, without reading it (ASan would see a
// use after free).
TEST_F(Files, ClosedContextAnswersAsNull) {
  FILECTX *h = OpenWrite();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TFILECLOSE(h), 1);
  TSYSCLEARERRORCODE();
  EXPECT_EQ(TFILECLOSE(h), 0);
  EXPECT_EQ(Error(), 147);
  TSYSCLEARERRORCODE();
  EXPECT_EQ(TFILEABORTPROCESS(h, 1, 0), 0);
  EXPECT_EQ(Error(), 147);
  TSYSCLEARERRORCODE();
  // The -1 must still be there after the calls below, which shows that a closed context leaves the
  // results alone.
  int32_t rows = -1;
  uint16_t cols = 0;
  char buf[300];
  EXPECT_EQ(TFILEGETACTIVESIZE(h, &rows, &cols, nullptr), 0);
  EXPECT_EQ(TFILESETACTIVESIZE(h, 1, 1, 1), 0);
  EXPECT_EQ(TFILEGETINFO(h, buf, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(TFILEGETPRINTHEADER(h, buf, sizeof buf), 0);
  // The size, info and header calls answer 0 without setting a code. The close, abort and cursor
  // calls report 147 instead.
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(TFILESETCURSOR(h, 0, 0, 0), 0);  // as for null
  EXPECT_EQ(Error(), 147);
  // A context opened later is found, whatever became of the old one.
  FILECTX *again = OpenWrite();
  EXPECT_EQ(TFILEGETACTIVESIZE(again, &rows, &cols, nullptr), 1);
  EXPECT_EQ(TFILECLOSE(again), 1);
}

// The handler sees the pool's failure, then the open's; a missing
// directory and a regular file in the way both count.
TEST_F(Files, UnusableTempDirectoryGives120Then153) {
  const std::string in_the_way = Path("plain-file");
  // The second directory tried is this regular file, under which no pool file can be created.
  WriteText(in_the_way, "x");
  for (const std::string &temp : {Path("missing-dir"), in_the_way}) {
    SetTemp(temp);
    // The list collects over the whole test, so it is emptied to see just the two codes of this
    // pass.
    Reported().clear();
    FILECTX *h = reinterpret_cast<FILECTX *>(1);
    EXPECT_EQ(TFILEOPENREAD(&h, OwnFile().c_str(), "TSTFMT", 0), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Reported(), (std::vector<int16_t>{120, 153}));
    EXPECT_EQ(Error(), 153);
    EXPECT_EQ(state().imports, 0);
  }
  // The environment outlives the loop, so the fixture's own directory is put back before the
  // teardown.
  SetTemp(temp_);
}

// A write open that fails runs no export: the target keeps its content.
TEST_F(Files, FailedWriteOpenLeavesTheTargetAlone) {
  // The target exists beforehand, so anything the failing open wrote to it would show.
  const std::string target = Path("out.tst");
  WriteText(target, "precious");
  SetTemp(Path("missing-dir"));
  // This fixture does not empty the recorder as Callbacks does, so events of an earlier test could
  // still be in it.
  g_events.clear();
  FILECTX *h = nullptr;
  EXPECT_EQ(TFILEOPENWRITEEX(&h, target.c_str(), "TSTFMT", 0, ShortCallback), 0);
  EXPECT_EQ(Error(), 153);
  EXPECT_EQ(state().exports, 0);
  EXPECT_TRUE(g_events.empty());  // neither the open nor the close event
  EXPECT_EQ(ReadAll(target), "precious");
  SetTemp(temp_);
}

// A failed import closes the context: the application gets the close
// event after the open event, but nothing is exported, not even for a file
// opened for reading and writing.
TEST_F(Files, FailedImportSendsCloseAndWritesNothing) {
  const std::string file = OwnFile();
  const std::string before = ReadAll(file);
  // Makes the filter's import fail with 14, the code the open must then pass on.
  state().import_hook = [](FILECTX *) { return SysReportError(14); };
  g_events.clear();
  FILECTX *h = nullptr;
  // TXF_WRITE on a read open is the case in which a normal close would export, so it is the one
  // that could overwrite the source.
  EXPECT_EQ(TFILEOPENREADEX(&h, file.c_str(), "TSTFMT", TXF_WRITE, ShortCallback), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(Error(), 14);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].event, TXE_OPEN);
  EXPECT_EQ(g_events[1].event, TXE_CLOSE);
  EXPECT_EQ(state().exports, 0);
  EXPECT_EQ(ReadAll(file), before);
}

// Files left open when the last client leaves: the close still removes
// their pool files (checked by the fixture).
TEST_F(Files, CloseAfterTheLastExitDeletesThePool) {
  FILECTX *h = OpenWrite();
  TFILECELLSETATTRIBUTES(h, CELL_DOUBLE, 5, 0, 0);
  const double v = 1;
  TFILECELLSETDOUBLE(h, &v);
  // Leaving (0, 0) stores the cell that was filled there, so the pool holds data when the toolkit
  // shuts down.
  TFILESETCURSOR(h, 1, 0, 0);
  EXPECT_EQ(TempFiles(), 1u);
  ASSERT_EQ(TSYSEXIT(0), 1);
  // After the last exit the close still answers 1 and frees the pool file, but no export runs and
  // out.tst never appears.
  EXPECT_EQ(TFILECLOSE(h), 1);
  EXPECT_EQ(TempFiles(), 0u);
  EXPECT_FALSE(Exists(Path("out.tst")));
  // Starts the toolkit again, so that the teardown finds it running as the test did.
  ASSERT_EQ(TSYSINIT(0x800), 1);
}

// ---------------------------------------------------------------- callbacks

TEST_F(Callbacks, EventsInBothForms) {
  state().cells = {MakeCell(0, 0, CELL_SHORT, 7), MakeCell(1, 1, CELL_TEXT, 0, "t")};
  std::vector<std::string> seen;
  // During a store event the cursor holds the cell being delivered, so its place and type are read
  // with the ordinary calls. The short at (0, 0) gives "0,0,2" and the text at (1, 1) gives
  // "1,1,4".
  g_on_event = [&](int16_t event, FILECTX *ctx) -> int16_t {
    if (event == TXE_STORE) {
      int32_t row;
      int16_t col, type;
      TFILEGETCURSOR(ctx, &row, &col, nullptr);
      TFILECELLGETATTRIBUTES(ctx, &type, nullptr, nullptr, nullptr);
      seen.push_back(std::to_string(row) + "," + std::to_string(col) + "," + std::to_string(type));
    }
    return 1;
  };
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENREADEX(&h, OwnFile().c_str(), "TSTFMT", 0, ShortCallback), 1);
  uint32_t flags;
  TFILEGETINFO(h, nullptr, nullptr, nullptr, &flags);
  // The short form sets only TXF_CALLBACK. The long form, checked further down, sets
  // TXF_LONGCALLBACK in addition.
  EXPECT_EQ(flags & (TXF_CALLBACK | TXF_LONGCALLBACK), TXF_CALLBACK);
  TFILECLOSE(h);
  EXPECT_EQ(seen, (std::vector<std::string>{"0,0,2", "1,1,4"}));
  std::vector<int16_t> events;
  for (const Event &e : g_events) {
    events.push_back(e.event);
    // The context is already freed here. Its pointer is compared as a number only and never
    // followed.
    EXPECT_EQ(e.param, reinterpret_cast<intptr_t>(h));
  }
  // Open, two stores, then the cursor moves to (0, 0) twice (after the
  // import and at close), each a fetch, and the close.
  EXPECT_EQ(events, (std::vector<int16_t>{3, 2, 2, 1, 1, 4}));

  g_events.clear();
  ASSERT_EQ(TFILEOPENIMPORTCB(&h, OwnFile().c_str(), "TSTFMT", 0, LongCallback), 1);
  TFILEGETINFO(h, nullptr, nullptr, nullptr, &flags);
  EXPECT_EQ(flags & (TXF_CALLBACK | TXF_LONGCALLBACK), TXF_CALLBACK | TXF_LONGCALLBACK);
  TFILECLOSE(h);
  // The loop below would pass on an empty list, so this makes sure that events did arrive.
  ASSERT_FALSE(g_events.empty());
  for (const Event &e : g_events) EXPECT_TRUE(e.a == 0 && e.b == 0);
}

// Asking for callbacks without giving a function is not fatal. Each event reports 130 to the
// handler, while the open succeeds and the store still answers 1.
TEST_F(Callbacks, CallbackFlagWithoutCallbackReports130) {
  state().cells = {MakeCell(0, 0, CELL_SHORT, 7)};
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENREAD(&h, OwnFile().c_str(), "TSTFMT", TXF_CALLBACK), 1);
  EXPECT_EQ(state().store_results, (std::vector<int16_t>{1}));
  // Open, store, and the fetch of the cursor move after the import.
  EXPECT_EQ(Reported(), (std::vector<int16_t>{130, 130, 130}));
  EXPECT_EQ(FileNotifyCallback(h, TXE_OPEN, 0), 0);
  TFILECLOSE(h);
}

TEST_F(Callbacks, AbortDuringOpenSkipsTheImport) {
  state().cells = {MakeCell(0, 0, CELL_SHORT, 7)};
  g_on_event = [](int16_t event, FILECTX *ctx) -> int16_t {
    // The last argument is 0 and not TXA_SILENT, so the abort will be reported. That happens when
    // FileIsAborted is asked: the code is 0 before that call and 146 after it.
    if (event == TXE_OPEN) TFILEABORTPROCESS(ctx, 1, 0);
    return 1;
  };
  FILECTX *h = nullptr;
  // An abort in the open event is not a failure. The caller gets a valid context that it has to
  // close, only the import is left out.
  ASSERT_EQ(TFILEOPENREADEX(&h, OwnFile().c_str(), "TSTFMT", 0, ShortCallback), 1);
  EXPECT_EQ(state().imports, 0);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(FileIsAborted(h), 1);
  EXPECT_EQ(Error(), 146);
  TFILECLOSE(h);

  // For writing, the close writes nothing.
  h = OpenWrite(0, ShortCallback);
  EXPECT_EQ(TFILECLOSE(h), 1);
  EXPECT_EQ(state().exports, 0);
  EXPECT_FALSE(Exists(Path("out.tst")));
}

// A filter that sees an abort stops, and succeeds only with TXF_ABORTOK.
TEST_F(Callbacks, AbortDuringImport) {
  for (int i = 0; i < 5; ++i) state().cells.push_back(MakeCell(i, 0, CELL_SHORT, i));
  int stores = 0;
  g_on_event = [&](int16_t event, FILECTX *ctx) -> int16_t {
    // The abort falls into the event of the second of five cells. It is silent, so the failed open
    // leaves the error code at 0.
    if (event == TXE_STORE && ++stores == 2) TFILEABORTPROCESS(ctx, 1, TXA_SILENT);
    return 1;
  };
  FILECTX *h = nullptr;
  EXPECT_EQ(TFILEOPENREADEX(&h, OwnFile().c_str(), "TSTFMT", 0, ShortCallback), 0);
  EXPECT_EQ(Error(), 0);
  // The counter has to restart, or the second open would never reach the value 2 again and would
  // run to its end.
  stores = 0;
  ASSERT_EQ(TFILEOPENREADEX(&h, OwnFile().c_str(), "TSTFMT", TXF_ABORTOK, ShortCallback), 1);
  int32_t rows;
  TFILEGETACTIVESIZE(h, &rows, nullptr, nullptr);
  // The cell shown when the abort came is still counted, so rows 0 and 1 make two rows.
  EXPECT_EQ(rows, 2);
  TFILECLOSE(h);
}

// The application may move the cursor while it is shown a stored cell:
// the cell it was shown is the one kept.
TEST_F(Callbacks, CursorMovesDuringTheStoreEvent) {
  g_on_event = [](int16_t event, FILECTX *ctx) -> int16_t {
    if (event == TXE_STORE) TFILESETCURSOR(ctx, 3, 3, 0);
    return 1;
  };
  FILECTX *h = OpenWrite(0, ShortCallback);
  TFILECELLSETATTRIBUTES(h, CELL_SHORT, 4, 0, 0);
  TFILECELLSETSHORT(h, 77);
  // Leaving (0, 0) raises the store event, and the hook moves the cursor to (3, 3) in the middle
  // of it. The 77 must still be stored at (0, 0).
  TFILESETCURSOR(h, 1, 0, 0);
  // Switched off so that the move back is not disturbed by another jump.
  g_on_event = nullptr;
  ASSERT_EQ(TFILESETCURSOR(h, 0, 0, 0), 1);
  int16_t v = 0;
  EXPECT_EQ(TFILECELLGETSHORT(h, &v), 1);
  EXPECT_EQ(v, 77);
  TFILECLOSE(h);
  // The visit to (3, 3) did not enlarge the active size: one cell is exported, not sixteen.
  ASSERT_EQ(state().fetched.size(), 1u);
}

// Callback export: the cursor cell carries the wanted place, the
// application fills it, and the filter gets it.
TEST_F(Callbacks, FetchTellsTheWantedCell) {
  g_on_event = [](int16_t event, FILECTX *ctx) -> int16_t {
    // With no store there are no cells to derive a size from, so the application sets it in the
    // open event. The close then fetches 3 by 2 cells.
    if (event == TXE_OPEN) return TFILESETACTIVESIZE(ctx, 3, 2, 1);
    if (event != TXE_FETCH) return 1;
    int32_t row;
    int16_t col;
    TFILEGETCURSOR(ctx, &row, &col, nullptr);
    // One text among numbers. Cell (2, 1) is fetched right after it, and its number must not carry
    // the text along.
    if (row == 2 && col == 0) {
      TFILECELLSETATTRIBUTES(ctx, CELL_TEXT, 6, 0, 0);
      return TFILECELLSETALPHA(ctx, "a text");
    }
    TFILECELLSETATTRIBUTES(ctx, CELL_DOUBLE, 6, 0, 0);
    // The value encodes the place, so a cell delivered to the wrong place is noticed: (1, 1) gives
    // 11.
    const double v = row * 10 + col;
    TFILECELLSETDOUBLE(ctx, &v);
    return 1;
  };
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENEXPORTCB(&h, Path("out.tst").c_str(), "TSTFMT", TXF_NOSTORE, LongCallback), 1);
  EXPECT_EQ(TFILECLOSE(h), 1);
  const auto &f = state().fetched;
  ASSERT_EQ(f.size(), 6u);
  for (const CELLREC &c : f) {
    if (c.lRow == 2 && c.iCol == 0) {
      EXPECT_EQ(c.iType, CELL_TEXT);
      EXPECT_STREQ(c.szText, "a text");
      continue;
    }
    EXPECT_EQ(c.iType, CELL_DOUBLE);
    EXPECT_EQ(c.dValue, c.lRow * 10 + c.iCol);
    EXPECT_STREQ(c.szText, "") << "the text the cursor held before";  // the number after the text
  }
  // The filter writes row, column, type and value. The first line takes 9 characters with its line
  // end, and 5 more reach the type of the second line.
  EXPECT_EQ(ReadAll(Path("out.tst")).substr(0, 14), "0,0,3,0\r\n0,1,3");
}

// ---------------------------------------------------------------- the cell store

// The cursor sequence on a file opened for writing.
TEST_F(Files, WriteModeCursorSequence) {
  FILECTX *h = OpenWrite();
  // The result tells whether a cell is stored at the new place. An answer of 0 on an empty place
  // is no failure, and the cursor does move.
  EXPECT_EQ(TFILESETCURSOR(h, 0, 0, 0), 0);
  EXPECT_EQ(TFILECELLSETATTRIBUTES(h, CELL_DOUBLE, 6, 1, 0), 1);
  const double v = 1.5;
  EXPECT_EQ(TFILECELLSETDOUBLE(h, &v), 1);
  // The move stores the cell just filled at (0, 0). Going to (5, 2) does not enlarge the active
  // size, which stays 1 by 1.
  EXPECT_EQ(TFILESETCURSOR(h, 5, 2, 0), 0);
  int32_t rows;
  uint16_t cols;
  TFILEGETACTIVESIZE(h, &rows, &cols, nullptr);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(cols, 1);
  EXPECT_EQ(TFILESETCURSOR(h, 0, 0, 0), 1);
  double got = 0;
  EXPECT_EQ(TFILECELLGETDOUBLE(h, &got), 1);
  EXPECT_EQ(got, 1.5);
  int16_t type, width, dec;
  TFILECELLGETATTRIBUTES(h, &type, &width, &dec, nullptr);
  // Packs three checks into one number: type 3, width 6 and 1 decimal give 300 + 60 + 1.
  EXPECT_EQ(type * 100 + width * 10 + dec, 361);
  TFILECLOSE(h);
  ASSERT_EQ(state().fetched.size(), 1u);
  EXPECT_EQ(state().fetched[0].dValue, 1.5);
  EXPECT_EQ(ReadAll(Path("out.tst")), "0,0,3,1.5\r\n");
}

// The type given with the attributes decides which set and get calls are accepted. No call
// converts: a mismatch gives 162, while a null context or result pointer gives 147.
TEST_F(Files, TypeChecksOfTheSetAndGetCalls) {
  FILECTX *h = OpenWrite();
  // No attributes were set yet, so the cursor cell has no type that would take a short.
  EXPECT_EQ(TFILECELLSETSHORT(h, 3), 0);
  EXPECT_EQ(Error(), 162);
  TFILECELLSETATTRIBUTES(h, CELL_SHORT, 1, 0, 0);
  EXPECT_EQ(TFILECELLSETSHORT(h, 3), 1);
  int16_t s = 0;
  EXPECT_EQ(TFILECELLGETSHORT(h, &s), 1);
  EXPECT_EQ(s, 3);
  double d;
  EXPECT_EQ(TFILECELLGETDOUBLE(h, &d), 0);
  EXPECT_EQ(Error(), 162);
  TSYSCLEARERRORCODE();
  EXPECT_EQ(TFILECELLGETSHORT(h, nullptr), 0);
  EXPECT_EQ(Error(), 147);
  EXPECT_EQ(TFILECELLSETALPHA(h, "x"), 0);
  EXPECT_EQ(Error(), 162);
  EXPECT_EQ(TFILECELLSETDOUBLE(nullptr, &d), 0);
  EXPECT_EQ(Error(), 147);
  TFILECLOSE(h);
}

TEST_F(Files, LongTextReadsBackWith511Characters) {
  FILECTX *h = OpenWrite();
  TFILECELLSETATTRIBUTES(h, CELL_TEXT, 10, 0, 0);
  const std::string text(600, 'q');
  // The answer is 1 even though the text is cut, so the caller learns of the loss only by reading
  // back.
  EXPECT_EQ(TFILECELLSETALPHA(h, text.c_str()), 1);
  // Moving away and back sends the text through the store, so the check covers more than the
  // cursor's own copy.
  TFILESETCURSOR(h, 1, 0, 0);
  ASSERT_EQ(TFILESETCURSOR(h, 0, 0, 0), 1);
  char buf[700];
  ASSERT_EQ(TFILECELLGETALPHA(h, buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), text.substr(0, 511));
  // A short buffer gets what fits and a terminator: three letters in four bytes.
  ASSERT_EQ(TFILECELLGETALPHA(h, buf, 4), 1);
  EXPECT_STREQ(buf, "qqq");
  TFILECLOSE(h);
}

// A later cell at the same place replaces the earlier one, whatever the types.
TEST_F(Files, StoredCellsReplaceEachOther) {
  FILECTX *h = OpenWrite();
  CELLREC c = MakeCell(2, 3, CELL_DOUBLE, 9.25);
  // Uses the highest and the lowest bit, so flags cut to 16 bits or sign-extended would not
  // compare equal.
  c.dwFlags = 0x80000001u;
  c.iDecimals = 2;
  ASSERT_EQ(FileStoreCell(h, &c), 1);
  // The fetch takes the place from the record and fills in the rest, so only the place matters
  // here.
  CELLREC got = MakeCell(2, 3, CELL_NONE);
  ASSERT_EQ(FileFetchCell(h, &got), 1);
  EXPECT_EQ(got.iType, CELL_DOUBLE);
  EXPECT_EQ(got.dValue, 9.25);
  EXPECT_EQ(got.dwFlags, 0x80000001u);
  EXPECT_EQ(got.iDecimals, 2);
  EXPECT_EQ(got.iWidth, 8);

  c = MakeCell(2, 3, CELL_TEXT, 0, "text");
  ASSERT_EQ(FileStoreCell(h, &c), 1);
  got = MakeCell(2, 3, CELL_NONE);
  FileFetchCell(h, &got);
  EXPECT_EQ(got.iType, CELL_TEXT);
  EXPECT_STREQ(got.szText, "text");

  // Covers the remaining changes: a text replaced by another text, then a text by a short.
  c = MakeCell(2, 3, CELL_TEXT, 0, "second");
  ASSERT_EQ(FileStoreCell(h, &c), 1);
  c = MakeCell(2, 3, CELL_SHORT, -12);
  ASSERT_EQ(FileStoreCell(h, &c), 1);
  got = MakeCell(2, 3, CELL_NONE);
  FileFetchCell(h, &got);
  EXPECT_EQ(got.iType, CELL_SHORT);
  EXPECT_EQ(got.iValue, -12);

  // Inside the active size but never stored: empty. Outside: 0.
  got = MakeCell(0, 0, CELL_DOUBLE, 5);
  EXPECT_EQ(FileFetchCell(h, &got), 1);
  EXPECT_EQ(got.iType, CELL_EMPTY);
  // The cell at (2, 3) made the active size 3 by 4, so row 3 is the first outside it. A refused
  // fetch leaves the record untouched.
  got = MakeCell(3, 0, CELL_DOUBLE, 5);
  EXPECT_EQ(FileFetchCell(h, &got), 0);
  EXPECT_EQ(got.iType, CELL_DOUBLE);
  got = MakeCell(-1, 0, CELL_DOUBLE, 5);
  EXPECT_EQ(FileFetchCell(h, &got), 0);
  TFILECLOSE(h);
}

// The stored cell is 26 bytes, little-endian, field by field; a text lives
// in its own block of exactly its length + 1.
TEST_F(Files, StoredCellLayout) {
  FILECTX *h = OpenWrite();
  // The values make each byte recognisable. Row 0x012345 is 74,565, which needs more than 16 bits
  // and must come out as 45 23 01 00.
  CELLREC c = MakeCell(0x012345, 0x00FE, CELL_DOUBLE, 1.0);
  c.iWidth = 0x0A0B;
  c.iDecimals = 3;
  c.dwFlags = 0xA1B2C3D4u;
  ASSERT_EQ(FileStoreCell(h, &c), 1);
  // The grid holds no cells itself, only the handle of a block in the pool, where 0 means that
  // nothing is stored.
  const uint32_t block = MGRIDGETHANDLE(h->hGridPool, h->hGrid, 0x012345, 0x00FE, 0);
  ASSERT_NE(block, 0u);
  const auto *p = static_cast<const uint8_t *>(MPOOLLOCK(h->hPool, block));
  ASSERT_NE(p, nullptr);
  const uint8_t expected[] = {0x45, 0x23, 0x01, 0x00, 0xFE, 0x00, 0, 0, 0x03, 0x00, 0x0B, 0x0A, 0x03,
                              0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(std::vector<uint8_t>(p, p + 26), std::vector<uint8_t>(expected, expected + 26));
  MPOOLUNLOCK(h->hPool, block);

  c = MakeCell(0x012345, 0x00FE, CELL_TEXT, 0, "abc");
  ASSERT_EQ(FileStoreCell(h, &c), 1);
  // Replacing a cell writes into its existing block, so the handle in the grid stays the same.
  EXPECT_EQ(MGRIDGETHANDLE(h->hGridPool, h->hGrid, 0x012345, 0x00FE, 0), block);
  p = static_cast<const uint8_t *>(MPOOLLOCK(h->hPool, block));
  // For a text, bytes 18 to 21 hold the handle of its own block where a number has its value. The
  // last byte is widened before the shift, since shifting it by 24 as an int could run into the
  // sign bit.
  const uint32_t text = p[18] | (p[19] << 8) | (p[20] << 16) | (uint32_t(p[21]) << 24);
  EXPECT_EQ(p[8], CELL_TEXT);
  EXPECT_EQ(p[22] | p[23] | p[24] | p[25], 0);
  MPOOLUNLOCK(h->hPool, block);
  const auto *t = static_cast<const char *>(MPOOLLOCK(h->hPool, text));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "abc");
  MPOOLUNLOCK(h->hPool, text);
  // The size would be 74,566 rows by 255 columns, and the close would export some 19 million
  // cells. A size of 0 leaves it nothing to walk.
  TFILESETACTIVESIZE(h, 0, 0, 0);
  TFILECLOSE(h);
}

// Outside 262,144 rows or 256 columns, negative places included: 161, and
// the file is aborted silently.
TEST_F(Files, StoreOutsideTheLimits) {
  // One place past the end and one before the start, for rows and for columns.
  const struct {
    int32_t row;
    int16_t col;
  } places[] = {{262144, 0}, {-1, 0}, {0, 256}, {0, -1}};
  for (const auto &p : places) {
    // An abort stays with its context, so every place needs a fresh one.
    FILECTX *h = OpenWrite();
    Reported().clear();
    CELLREC c = MakeCell(p.row, p.col, CELL_SHORT, 1);
    EXPECT_EQ(FileStoreCell(h, &c), 0);
    EXPECT_EQ(Reported(), (std::vector<int16_t>{161}));
    EXPECT_EQ(FileIsAborted(h), 1);
    // Asking about the abort adds nothing to the list, because the 161 was already reported by the
    // store.
    EXPECT_EQ(Reported(), (std::vector<int16_t>{161}));
    int32_t rows;
    TFILEGETACTIVESIZE(h, &rows, nullptr, nullptr);
    EXPECT_EQ(rows, 0);
    TFILECLOSE(h);
  }
  EXPECT_EQ(state().exports, 0);
  FILECTX *h = OpenWrite();
  // The last place allowed on both axes has to work as any other.
  CELLREC c = MakeCell(262143, 255, CELL_SHORT, 1);
  EXPECT_EQ(FileStoreCell(h, &c), 1);
  c = MakeCell(262143, 255, CELL_NONE);
  EXPECT_EQ(FileFetchCell(h, &c), 1);
  EXPECT_EQ(c.iType, CELL_SHORT);
  TFILESETACTIVESIZE(h, 0, 0, 0);  // no export of 67 million empty cells
  TFILECLOSE(h);
}

// A full pool stops the import with 90 instead of letting it succeed with
// cells missing; the cell that did not fit leaves nothing behind.
TEST_F(Files, FullPoolAbortsTheImport) {
  // The longest text a cell keeps, to fill the pool in as few steps as possible.
  const std::string text(511, 'p');
  state().import_hook = [&](FILECTX *ctx) -> int16_t {
    // Plays a filter that ignores the result of the store and finds out about the failure by
    // asking for the abort before each new cell.
    for (int32_t row = 0; row < 262144; ++row) {
      if (FileIsAborted(ctx)) {
        EXPECT_GT(row, 5000);  // 2000 pages of 3000 bytes were full
        // The cell of the previous pass did not fit. Its place counts as inside the active size
        // but reads as empty, while the one before it is still whole.
        CELLREC c = MakeCell(row - 1, 0, CELL_NONE);
        EXPECT_EQ(FileFetchCell(ctx, &c), 1);
        EXPECT_EQ(c.iType, CELL_EMPTY);
        c = MakeCell(row - 2, 0, CELL_NONE);
        EXPECT_EQ(FileFetchCell(ctx, &c), 1);
        EXPECT_EQ(c.iType, CELL_TEXT);
        return 0;
      }
      CELLREC c = MakeCell(row, 0, CELL_TEXT, 0, text.c_str());
      FileStoreCell(ctx, &c);
    }
    // Reached only if the pool never filled up. The open would then succeed and the checks below
    // would fail.
    return 1;
  };
  FILECTX *h = nullptr;
  EXPECT_EQ(TFILEOPENREAD(&h, OwnFile().c_str(), "TSTFMT", 0), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(Error(), 90);
  EXPECT_EQ(Reported(), (std::vector<int16_t>{90}));
}

TEST_F(Files, ColumnAttributes) {
  FILECTX *h = OpenWrite();
  int16_t type = -1;
  char name[32];
  // Column 3 does not exist yet in an empty file. This answers 0 without an error, unlike column
  // 256 below, which can never exist and gives 70.
  EXPECT_EQ(TFILECOLGETATTRIBUTES(h, 3, &type, nullptr, nullptr, nullptr, name, sizeof name), 0);
  EXPECT_EQ(Error(), 0);
  // A cell in column 5 brings columns 0 to 5 into being, so column 3 now has attributes with a
  // default name and type 0.
  CELLREC c = MakeCell(0, 5, CELL_SHORT, 1);
  FileStoreCell(h, &c);
  ASSERT_EQ(TFILECOLGETATTRIBUTES(h, 3, &type, nullptr, nullptr, nullptr, name, sizeof name), 1);
  EXPECT_STREQ(name, "COL3");
  EXPECT_EQ(type, 0);
  c = MakeCell(0, 255, CELL_SHORT, 1);
  FileStoreCell(h, &c);
  // Checks default names with two and three digits, now that the store at column 255 has made
  // every column exist.
  for (auto [col, want] : {std::pair{10, "COL10"}, std::pair{255, "COL255"}}) {
    ASSERT_EQ(TFILECOLGETATTRIBUTES(h, int16_t(col), nullptr, nullptr, nullptr, nullptr, name, sizeof name), 1);
    EXPECT_STREQ(name, want);
  }
  EXPECT_EQ(TFILECOLSETATTRIBUTES(h, 4, CELL_TEXT, 12, 2, 0x1000, "a-name-longer-than-nineteen"), 1);
  int16_t w, d;
  uint32_t f;
  ASSERT_EQ(TFILECOLGETATTRIBUTES(h, 4, &type, &w, &d, &f, name, sizeof name), 1);
  // Type 4, width 12 and 2 decimals give 4000 + 120 + 2. The name is cut to 19 characters.
  EXPECT_EQ(type * 1000 + w * 10 + d, 4122);
  EXPECT_EQ(f, 0x1000u);
  EXPECT_STREQ(name, "a-name-longer-than-");
  // A null name brings back the default one, of which a buffer of 3 takes only two letters.
  EXPECT_EQ(TFILECOLSETATTRIBUTES(h, 4, 0, 0, 0, 0, nullptr), 1);
  TFILECOLGETATTRIBUTES(h, 4, nullptr, nullptr, nullptr, nullptr, name, 3);
  EXPECT_STREQ(name, "CO");
  EXPECT_EQ(TFILECOLSETATTRIBUTES(h, 256, 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(Error(), 70);
  TSYSCLEARERRORCODE();
  EXPECT_EQ(TFILECOLGETATTRIBUTES(h, 256, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Error(), 70);
  EXPECT_EQ(TFILECOLSETATTRIBUTES(nullptr, 1, 0, 0, 0, 0, nullptr), 0);
  // With a null name every column keeps a name of its own, with its number. A given name is put on
  // them as it stands.
  FileSetAllColAttributes(h, CELL_TEXT, 10, 0, 0x1000, nullptr);
  TFILECOLGETATTRIBUTES(h, 5, &type, &w, nullptr, nullptr, name, sizeof name);
  EXPECT_EQ(type * 100 + w, 410);
  EXPECT_STREQ(name, "COL5");
  FileSetAllColAttributes(h, CELL_TEXT, 10, 0, 0x1000, "same");
  TFILECOLGETATTRIBUTES(h, 2, nullptr, nullptr, nullptr, nullptr, name, sizeof name);
  EXPECT_STREQ(name, "same");
  TFILECLOSE(h);
}

TEST_F(Files, RowAttributes) {
  // Row attributes are kept only when this flag is given at the open.
  FILECTX *h = OpenWrite(TXF_ROWATTR);
  EXPECT_EQ(TFILEROWSETATTRIBUTES(h, 70000, 20), 1);
  int16_t v = -1;
  ASSERT_EQ(TFILEROWGETATTRIBUTES(h, 70000, &v), 1);
  EXPECT_EQ(v, 20);
  // Row 70,000 is 65,536 + 4,464. If the row were cut to 16 bits, the 20 would turn up here.
  ASSERT_EQ(TFILEROWGETATTRIBUTES(h, 4464, &v), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(TFILEROWSETATTRIBUTES(h, 70000, 0), 1);
  TFILEROWGETATTRIBUTES(h, 70000, &v);
  EXPECT_EQ(v, 0);
  for (int32_t bad : {-1, 262144}) {
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TFILEROWSETATTRIBUTES(h, bad, 1), 0);
    EXPECT_EQ(Error(), 154);
  }
  TFILECLOSE(h);
  h = OpenWrite();
  TSYSCLEARERRORCODE();
  // Without the flag both calls answer 0 and set no code, so the caller cannot tell the reason
  // from the error code.
  EXPECT_EQ(TFILEROWSETATTRIBUTES(h, 1, 20), 0);
  EXPECT_EQ(TFILEROWGETATTRIBUTES(h, 1, &v), 0);
  EXPECT_EQ(Error(), 0);
  TFILECLOSE(h);
}

TEST_F(Files, CellRecordHelpers) {
  FILECTX *h = OpenWrite();
  // The call takes a context or a bare record. It answers the cursor cell inside the context in
  // the first case and the record itself in the second, which lets the get calls serve both.
  EXPECT_EQ(FileGetCell(h), &h->cellCursor);
  CELLREC c = MakeCell(0, 0, CELL_TEXT, 0, "abc");
  EXPECT_EQ(FileGetCell(&c), &c);
  EXPECT_EQ(FileGetCell(nullptr), nullptr);
  int16_t size = 0;
  EXPECT_EQ(CellGetTextSize(&c, &size), 1);
  // The size includes the terminator: three letters make 4.
  EXPECT_EQ(size, 4);
  // The get calls read a cell record given in place of the context.
  char buf[8];
  EXPECT_EQ(TFILECELLGETALPHA(TFILE_CELL(&c), buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "abc");
  // ... and so does the cursor call: the record's own place.
  c.lRow = 70000;
  c.iCol = 12;
  c.iPlane = 2;
  int32_t row = 0;
  int16_t col = 0, plane = 0;
  TSYSCLEARERRORCODE();
  EXPECT_EQ(TFILEGETCURSOR(TFILE_CELL(&c), &row, &col, &plane), 1);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(row, 70000);
  EXPECT_EQ(col, 12);
  EXPECT_EQ(plane, 2);
  EXPECT_EQ(CellIsEmpty(&c), 0);
  // A width of 0 is enough to make the record count as empty, although it still holds its text.
  c.iWidth = 0;
  EXPECT_EQ(CellIsEmpty(&c), 1);
  EXPECT_EQ(CellSetText(&c, nullptr), 0);
  EXPECT_EQ(Error(), 147);
  TFILECLOSE(h);
}

// ------------------------------------------------------------ any size

namespace {
int32_t g_last_row = -1;
int64_t g_delivered = 0;
// Counts delivered cells and remembers the row of the last one, which the cursor shows during the
// store event. A cell refused by its place is not counted, as it never gets this far.
int16_t CountingCallback(int16_t event, intptr_t param) {
  if (event == TXE_STORE) {
    TFILEGETCURSOR(reinterpret_cast<FILECTX *>(param), &g_last_row, nullptr, nullptr);
    ++g_delivered;
  }
  return 1;
}
}  // namespace

// TXF_ANYSIZE lifts the row limit only where no grid holds the cells: on a
// no-store read and on a write context in callback mode with no store.
TEST_F(Files, AnySizeLiftsTheRowLimitOnlyWithoutAGrid) {
  // Row 262,144 is the first one past the grid. Row 2,147,483,646 is the last whose row count
  // still fits 32 bits. The fourth cell breaks the column limit, not the row limit.
  state().cells = {MakeCell(0, 0, CELL_SHORT, 1), MakeCell(262144, 3, CELL_SHORT, 2),
                   MakeCell(2147483646, 0, CELL_SHORT, 3), MakeCell(5, 256, CELL_SHORT, 4)};
  FILECTX *h = nullptr;
  ASSERT_EQ(TFILEOPENREADEX(&h, OwnFile().c_str(), "TSTFMT", TXF_NOSTORE | TXF_ANYSIZE, CountingCallback), 1);
  // The column limit stays.
  EXPECT_EQ(state().store_results, (std::vector<int16_t>{1, 1, 1, 0}));
  EXPECT_EQ(Reported(), (std::vector<int16_t>{161}));
  int32_t rows = 0;
  TFILEGETACTIVESIZE(h, &rows, nullptr, nullptr);
  EXPECT_EQ(rows, 2147483647);
  TFILECLOSE(h);

  // Without the flag, or with a grid, the grid's limit holds.
  state().cells.resize(3);
  for (uint32_t flags : {uint32_t(TXF_NOSTORE), uint32_t(TXF_ANYSIZE)}) {
    Reported().clear();
    EXPECT_EQ(TFILEOPENREADEX(&h, OwnFile().c_str(), "TSTFMT", flags, CountingCallback), 0);
    // The import ends at the second cell and the third is never offered.
    EXPECT_EQ(state().store_results, (std::vector<int16_t>{1, 0})) << flags;
    EXPECT_EQ(Reported(), (std::vector<int16_t>{161})) << flags;
  }

  // The active size of an export answered by the callback alone.
  const struct {
    uint32_t flags;
    bool callback;
    int16_t result;
  } sizes[] = {{TXF_NOSTORE | TXF_ANYSIZE, true, 1},
               {TXF_NOSTORE | TXF_ANYSIZE, false, 0},
               {TXF_ANYSIZE, true, 0},
               {TXF_NOSTORE, true, 0}};
  for (const auto &s : sizes) {
    FILECTX *w = OpenWrite(s.flags, s.callback ? CountingCallback : nullptr);
    ASSERT_NE(w, nullptr);
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TFILESETACTIVESIZE(w, 1000000, 2, 1), s.result) << s.flags;
    EXPECT_EQ(Error(), s.result ? 0 : 161);
    // The column limit holds in every combination, even where the rows are free.
    EXPECT_EQ(TFILESETACTIVESIZE(w, 1, 257, 1), 0);
    // Otherwise the accepted size would make the close fetch two million cells.
    TFILESETACTIVESIZE(w, 0, 0, 0);
    TFILECLOSE(w);
  }
}

// A separated-text file of 300,000 rows read without a store: every row
// with the flag, and 161 at row 262,144 without it.
TEST_F(Files, AnySizeReadsTextPastTheGridsRows) {
  std::string text;
  // Two cells to a row, so a full read delivers 600,000 store events.
  for (int i = 0; i < 300000; ++i) text += std::to_string(i) + ",x\r\n";
  const std::string path = Path("long.csv");
  WriteText(path, text);
  for (bool any : {true, false}) {
    g_last_row = -1;
    g_delivered = 0;
    Reported().clear();
    FILECTX *h = nullptr;
    const int16_t r = TFILEOPENREADEX(&h, path.c_str(), "CSV", TXF_NOSTORE | (any ? TXF_ANYSIZE : 0), CountingCallback);
    if (any) {
      ASSERT_EQ(r, 1);
      EXPECT_TRUE(Reported().empty());
      EXPECT_EQ(g_delivered, 600000);
      EXPECT_EQ(g_last_row, 299999);
      int32_t rows = 0;
      TFILEGETACTIVESIZE(h, &rows, nullptr, nullptr);
      EXPECT_EQ(rows, 300000);
      TFILECLOSE(h);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(Error(), 161);
      // Rows 0 to 262,143 arrived complete with two cells each. The first cell of the next row is
      // refused before the callback sees it.
      EXPECT_EQ(g_delivered, 2 * 262144);
    }
  }
}

// A pool page that cannot be written to the temporary directory (full: a
// file-size limit, which binds root too, stands in) is reported as a write
// failure, not as a full pool, and aborts the import.
TEST_F(Files, FullTempDirectoryIsAWriteFailure) {
  // 300 rows of 10 numbers. At 26 bytes a cell that makes 78,000 bytes, far more than the limit
  // below lets the pool write.
  for (int i = 0; i < 3000; ++i) state().cells.push_back(MakeCell(i / 10, int16_t(i % 10), CELL_DOUBLE, i + 0.5));
  const std::string file = OwnFile();
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the file-size limit raises SIGXFSZ, which ends the process by default. When it is
  // ignored, the write fails with an error that the pool can report.
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard one stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 16384;  // the pool header and one page of 3000 bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  FILECTX *h = reinterpret_cast<FILECTX *>(1);
  const int16_t r = TFILEOPENREAD(&h, file.c_str(), "TSTFMT", 0);
  // The limit covers every file the process writes, so it is lifted before any check that might
  // print something.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(Reported(), (std::vector<int16_t>{125}));
  EXPECT_EQ(Error(), 125);
  // Many cells were taken before a page had to go to disk and failed, but the import stopped short
  // of all 3,000.
  EXPECT_GT(state().store_results.size(), 100u);
  EXPECT_LT(state().store_results.size(), 3000u);
}
