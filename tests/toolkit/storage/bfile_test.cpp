/*
 * Exercises file opening, transfers, seeks and the line and text calls on real files, mostly in a
 * temporary directory made for the test. Tests check the return value together with the count or
 * position left behind, since the two can disagree. Line reading is tested first against fixed
 * cases, then with random calls played in step on a file and on an in-memory copy of its bytes.
 * Write failures are provoked with /dev/full or a file-size limit on the whole process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "tests/toolkit/storage/readline_model.h"
#include "tests/support/files.h"
#include "toolkit/storage/bfile.h"
#include "tx26wd16.h"

using testfiles::read_bytes;
using testfiles::TempDir;
using testfiles::write_bytes;

namespace {

// Tests compare this count with one taken at their own start, so files already open elsewhere in
// the process do not matter.
int16_t open_files() {
  int16_t n = -1;
  FILEINFOGET(&n);
  return n;
}

// A failed open is only recorded here, as ASSERT cannot be used in a function that returns a
// value; a caller that needs the handle must check it for null.
BFILE *open_read(const std::string &path, uint32_t flags = BFILE_READ) {
  BFILE *f = nullptr;
  EXPECT_EQ(BFILECREATE(&f, path.c_str(), flags), 1) << path;
  return f;
}

int32_t tell(BFILE *f) {
  int32_t pos = -1;
  EXPECT_EQ(BFileTell(f, &pos), 1);
  return pos;
}

struct ReadLine {
  int length;
  std::string text;
};

// The closing -1 is stored as an entry too, so an expected list must end with {-1, ""}. The cap of
// 100 stops the loop if the end is never reported.
std::vector<ReadLine> read_all_lines(BFILE *f, uint16_t size) {
  std::vector<ReadLine> lines;
  std::vector<char> buf(size + 1u, 'x');
  for (;;) {
    int16_t n = W_FILEREADLINE(f, buf.data(), size);
    lines.push_back({n, n >= 0 ? std::string(buf.data()) : std::string()});
    if (n < 0 || lines.size() > 100) break;
  }
  return lines;
}

// Lifts a file-size limit of the process for one scope, so that writes
// past it fail (EFBIG) or stop short as on a full disk.
class FileSizeLimit {
 public:
  // SIGXFSZ kills the process by default, so it is ignored before the limit drops; a write past
  // the limit then returns an error instead.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = saved_;
    // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise the
    // soft one again without privileges.
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    // The limit goes back first, so no write can meet it once the old signal handler is in place.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit saved_ {};
  void (*old_handler_)(int);
};

}  // namespace

TEST(BFile, CreateWithoutModeOrNameFailsAndCountsNothing) {
  TempDir dir;
  int16_t before = open_files();
  // Starts as a non-null value to prove that a failed create sets the pointer to null itself.
  BFILE *f = reinterpret_cast<BFILE *>(1);
  EXPECT_EQ(BFILECREATE(&f, dir.file("a").c_str(), 0), 0);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(BFILECREATE(&f, dir.file("missing/a").c_str(), BFILE_WRITE), 0);
  // A name longer than any path is refused, never cut to another name.
  std::string longname = dir.path() + "/" + std::string(5000, 'n');
  EXPECT_EQ(BFILECREATE(&f, longname.c_str(), BFILE_WRITE), 0);
  EXPECT_EQ(open_files(), before);
  EXPECT_EQ(BFILECLOSE(nullptr), 0);
}

TEST(BFile, WriteCutsExistingFileAndCountsOpenFiles) {
  TempDir dir;
  std::string path = dir.file("w");
  // Longer than what is written below: if the open did not cut the file, it would read "new
  // contents" at the end.
  write_bytes(path, "old contents");
  int16_t before = open_files();
  BFILE *f = nullptr;
  ASSERT_EQ(BFILECREATE(&f, path.c_str(), BFILE_WRITE | 0x8000), 1);
  EXPECT_EQ(open_files(), before + 1);
  int32_t done = -1;
  EXPECT_EQ(BFILEWRITE(f, "new", 3, &done), 1);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(BFILEWRITE(f, nullptr, 3, &done), 0);
  EXPECT_EQ(done, 3);  // untouched
  EXPECT_EQ(BFILECLOSE(f), 1);
  EXPECT_EQ(open_files(), before);
  EXPECT_EQ(read_bytes(path), "new");
  EXPECT_EQ(BFILEEXISTS(path.c_str(), 0), 1);
  EXPECT_EQ(BFILEERASE(path.c_str()), 1);
  EXPECT_EQ(BFILEEXISTS(path.c_str(), 0), 0);
  EXPECT_EQ(BFILEERASE(path.c_str()), 0);
}

TEST(BFile, ReadsShortAtEndAndSkipsWithNullBuffer) {
  TempDir dir;
  std::string path = dir.file("r");
  write_bytes(path, std::string(40, 'a'));
  for (uint32_t mode : {0u, BFILE_STREAM}) {
    SCOPED_TRACE(mode ? "stream mode" : "handle mode");
    BFILE *f = open_read(path, BFILE_READ | mode);
    ASSERT_NE(f, nullptr);
    char buf[100];
    int32_t done = -1;
    EXPECT_EQ(BFILEREAD(f, buf, 100, &done), 1);
    // Reading short is still success. The end of the file shows only as a count of 0 on the next
    // read, not in the return value.
    EXPECT_EQ(done, 40);
    EXPECT_EQ(BFILEREAD(f, buf, 100, &done), 1);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(BFILEREWIND(f), 1);
    // A null buffer returns 0 yet moves the position and reports the bytes skipped, so here 0 does
    // not mean that nothing happened.
    EXPECT_EQ(BFILEREAD(f, nullptr, 10, &done), 0);
    EXPECT_EQ(done, 10);
    EXPECT_EQ(tell(f), 10);
    BFILECLOSE(f);
  }
}

TEST(BFile, TransfersLargeCountsInPiecesOf32768) {
  TempDir dir;
  std::string path = dir.file("big");
  std::string data(70000, '\0');
  // The i / 300 term makes the pieces differ. 32768 * 7 is a multiple of 256, so without it each
  // piece would hold the same bytes and a swap would go unseen; with it they start with 0, 109 and
  // 218.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 300);
  BFILE *f = nullptr;
  ASSERT_EQ(BFILECREATE(&f, path.c_str(), BFILE_WRITE), 1);
  int32_t done = 0;
  EXPECT_EQ(BFILEWRITE(f, data.data(), 70000, &done), 1);
  EXPECT_EQ(done, 70000);
  // A file opened with BFILE_WRITE can be read back through the same handle.
  EXPECT_EQ(BFILEREWIND(f), 1);
  std::string back(70000, '\0');
  EXPECT_EQ(BFILEREAD(f, back.data(), 70000, &done), 1);
  EXPECT_EQ(done, 70000);
  EXPECT_EQ(back, data);
  BFILECLOSE(f);

  // A file limit at exactly two pieces: the third piece fails as a whole,
  // so the write fails with the two pieces counted ...
  {
    FileSizeLimit limit(65536);
    ASSERT_EQ(BFILECREATE(&f, path.c_str(), BFILE_WRITE), 1);
    EXPECT_EQ(BFILEWRITE(f, data.data(), 70000, &done), 0);
    EXPECT_EQ(done, 65536);
    BFILECLOSE(f);
  }
  // ... while a limit inside a piece stops it short (as a full disk does):
  // success with the short count.
  {
    FileSizeLimit limit(40000);
    ASSERT_EQ(BFILECREATE(&f, path.c_str(), BFILE_WRITE), 1);
    // The first piece writes 32768 bytes and the second only 7232. The call stops there and
    // returns 1, so a caller must compare the count to notice the loss.
    EXPECT_EQ(BFILEWRITE(f, data.data(), 70000, &done), 1);
    EXPECT_EQ(done, 40000);
    BFILECLOSE(f);
  }
}

TEST(BFile, SeekAndTell) {
  TempDir dir;
  std::string path = dir.file("s");
  write_bytes(path, "0123456789");
  BFILE *f = open_read(path);
  int32_t pos = -1;
  EXPECT_EQ(BFileSeek(f, 4, 0, &pos), 1);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(BFileSeek(f, 2, 1, &pos), 1);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(BFileSeek(f, -1, 2, &pos), 1);
  EXPECT_EQ(pos, 9);
  // 9 - 20 lies before the start. The failed seek stores 0 in pos, not the current position, which
  // is why tell is asked next.
  EXPECT_EQ(BFileSeek(f, -20, 1, &pos), 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(tell(f), 9);  // a failed move moves nothing
  // Positions are 32-bit: a move past 2 GiB fails and stays put.
  EXPECT_EQ(BFileSeek(f, INT32_MAX, 1, &pos), 0);
  // 9 + 2147483647 is 2147483656, more than an int32_t holds.
  EXPECT_EQ(tell(f), 9);
  EXPECT_EQ(BFileSeek(nullptr, 0, 0, &pos), 0);
  EXPECT_EQ(BFileTell(nullptr, &pos), 0);
  BFILECLOSE(f);
}

TEST(BFile, StreamCloseReportsDataThatCouldNotBeWritten) {
  BFILE *f = nullptr;
  ASSERT_EQ(BFILECREATE(&f, "/dev/full", BFILE_WRITE | BFILE_STREAM), 1);
  int32_t done = 0;
  // The result is left unchecked because a stream may merely buffer the bytes; the close is what
  // must report that they were lost.
  BFILEWRITE(f, "abc", 3, &done);
  EXPECT_EQ(BFILECLOSE(f), 0);
}

TEST(BFile, CreateNewIsExclusive) {
  TempDir dir;
  std::string path = dir.file("new.TMP");
  BFILE *f = nullptr;
  ASSERT_EQ(BFileCreateNew(&f, path.c_str()), 1);
  BFILE *g = nullptr;
  // Cleared so that EEXIST can only come from the call below.
  errno = 0;
  EXPECT_EQ(BFileCreateNew(&g, path.c_str()), 0);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(g, nullptr);
  BFILECLOSE(f);
  // A dangling symlink is never followed.
  std::string link = dir.file("link.TMP");
  ASSERT_EQ(symlink(dir.file("target").c_str(), link.c_str()), 0);
  EXPECT_EQ(BFileCreateNew(&g, link.c_str()), 0);
  // An open that followed the link would have created the target.
  EXPECT_FALSE(std::filesystem::exists(dir.file("target")));
}

// Lines end at LF, CR LF or NUL; a lone CR is text; a line longer than the
// room comes in pieces; the last line needs no end; sizes below 2 read nothing.
TEST(ReadLine, LineEnds) {
  // size includes the terminator: with 4, "0123456789" comes as 012, 345, 678 and 9.
  struct Case {
    const char *name;
    std::string data;
    uint16_t size;
    std::vector<ReadLine> lines;
  };
  // When text fills the room exactly, the line end stays unread and the next call returns an empty
  // line: "ab\n" with size 2 gives a, b, "", then -1. In the split case the CR is taken as text
  // before its LF has been seen.
  const std::vector<Case> cases = {
      {"lf and crlf", "ab\r\ncd\nef", 80, {{2, "ab"}, {2, "cd"}, {2, "ef"}, {-1, ""}}},
      {"pieces", "0123456789\n", 4, {{3, "012"}, {3, "345"}, {3, "678"}, {1, "9"}, {-1, ""}}},
      {"nul ends a line", std::string("ab\0cd\n", 6), 80, {{2, "ab"}, {2, "cd"}, {-1, ""}}},
      {"lone cr is text", "a\rb\r\n\r", 80, {{3, "a\rb"}, {1, "\r"}, {-1, ""}}},
      {"cr lf split by the room", "abc\r\nd", 5, {{4, "abc\r"}, {0, ""}, {1, "d"}, {-1, ""}}},
      {"one-character last line", "12\n5", 80, {{2, "12"}, {1, "5"}, {-1, ""}}},
      {"lf as last byte", "12\n\n", 80, {{2, "12"}, {0, ""}, {-1, ""}}},
      {"size 2", "ab\n", 2, {{1, "a"}, {1, "b"}, {0, ""}, {-1, ""}}},
      {"empty file", "", 80, {{-1, ""}}},
  };
  TempDir dir;
  for (const Case &c : cases) {
    for (uint32_t mode : {0u, BFILE_STREAM}) {
      SCOPED_TRACE(testing::Message() << c.name << (mode ? " (stream mode)" : ""));
      write_bytes(dir.file("l"), c.data);
      BFILE *f = open_read(dir.file("l"), BFILE_READ | mode);
      std::vector<ReadLine> got = read_all_lines(f, c.size);
      ASSERT_EQ(got.size(), c.lines.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].length, c.lines[i].length) << "line " << i;
        EXPECT_EQ(got[i].text, c.lines[i].text) << "line " << i;
      }
      // The position must equal the file size, so bytes read ahead may not show in it.
      EXPECT_EQ(tell(f), int32_t(c.data.size()));
      BFILECLOSE(f);
    }
  }
}

TEST(ReadLine, SizesBelowTwoReadNothing) {
  TempDir dir;
  write_bytes(dir.file("l"), "abc\n");
  BFILE *f = open_read(dir.file("l"));
  char buf[4] = "xyz";
  // The -1 here is not the end of the file: the position stays at 0, and the later call with size
  // 4 still gets all of "abc".
  EXPECT_EQ(W_FILEREADLINE(f, buf, 0), -1);
  EXPECT_STREQ(buf, "xyz");  // no room even for the terminator
  EXPECT_EQ(W_FILEREADLINE(f, buf, 1), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(tell(f), 0);
  EXPECT_EQ(W_FILEREADLINE(f, buf, 4), 3);
  EXPECT_EQ(W_FILEREADLINE(nullptr, buf, 4), -1);
  BFILECLOSE(f);
}

TEST(ReadLine, LongLineComesInPiecesThatFitAShort) {
  TempDir dir;
  std::string line(40000, 'q');
  write_bytes(dir.file("l"), line + "\n");
  BFILE *f = open_read(dir.file("l"));
  std::vector<char> buf(65535);
  // The buffer has room for 65534 characters, but the length is returned as an int16_t, so a piece
  // ends at 32767. The second call takes the other 7233 and the LF.
  EXPECT_EQ(W_FILEREADLINE(f, buf.data(), 65535), 32767);
  EXPECT_EQ(W_FILEREADLINE(f, buf.data(), 65535), 40000 - 32767);
  EXPECT_EQ(W_FILEREADLINE(f, buf.data(), 65535), -1);
  BFILECLOSE(f);
}

// The read-ahead is invisible: line reads mixed with reads, writes, seeks
// and tells give what the plain rule gives on the bytes of the file, also
// across the refills of the read-ahead (files up to 200 kB, lines of every
// length).
TEST(ReadLine, MatchesTheLineRuleAmongOtherCalls) {
  TempDir dir;
  std::string path = dir.file("mix");
  // The fixed seed makes a failing round and step repeatable.
  std::mt19937 rng(12345);
  const char text[] = {'a', 'b', '\r', 'z'};
  const char ends[] = {'\n', '\0', '\r'};
  for (int round = 0; round < 30; ++round) {
    std::string model;
    size_t length = rng() % (round < 10 ? 300 : 200000);
    // One step in end_rate adds a line end, so rounds rotate between very short, medium and very
    // long lines.
    unsigned end_rate = round % 3 == 0 ? 3 : round % 3 == 1 ? 60 : 3000;
    while (model.size() < length) {
      if (rng() % end_rate == 0) {
        char e = ends[rng() % 3];
        model.push_back(e);
        if (e == '\r') model.push_back('\n');
      } else {
        model.push_back(text[rng() % 4]);
      }
    }
    BFILE *f = open_read(path, BFILE_WRITE);
    int32_t done = 0;
    BFILEWRITE(f, model.data(), int32_t(model.size()), &done);
    BFILEREWIND(f);
    size_t pos = 0;
    std::vector<char> buf(70000);
    for (int step = 0; step < 3000 && pos <= model.size(); ++step) {
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
      unsigned op = rng() % 100;
      if (op < 90) {
        // Sizes 0 to 4 cover the refusals and tiny pieces, 8191 and 65535 the large rooms, and the
        // rest fall between 2 and 301.
        uint16_t size = uint16_t(op < 5 ? rng() % 5 : op < 60 ? 8191 : op < 62 ? 65535 : rng() % 300 + 2);
        readline_model::Line want = readline_model::read_line(model, pos, size);
        int16_t got = W_FILEREADLINE(f, buf.data(), size);
        ASSERT_EQ(got, want.length);
        if (got >= 0) {
          ASSERT_EQ(std::string(buf.data()), model.substr(pos, size_t(got)));
        }
        // consumed also counts the line end, which length leaves out. A -1 ends the round, whether
        // it came from the end of the file or from a size below 2.
        pos += want.consumed;
        if (got < 0) break;
      } else if (op < 94) {
        int32_t count = int32_t(rng() % 50);
        ASSERT_EQ(BFILEREAD(f, buf.data(), count, &done), 1);
        int32_t want = int32_t(std::min<size_t>(count, model.size() - std::min(pos, model.size())));
        ASSERT_EQ(done, want);
        ASSERT_EQ(std::string(buf.data(), size_t(done)), want ? model.substr(pos, size_t(done)) : "");
        pos += size_t(done);
      } else if (op < 96) {
        int32_t target = int32_t(rng() % (model.size() + 2));
        int32_t newpos = -1;
        // The move is relative and computed from the model's position, so a file position that had
        // run ahead with the buffer would land off target.
        ASSERT_EQ(BFileSeek(f, target - int32_t(pos), 1, &newpos), 1);
        ASSERT_EQ(newpos, target);
        pos = size_t(target);
      } else if (op < 99) {
        ASSERT_EQ(tell(f), int32_t(pos));
      } else {
        std::string bytes(rng() % 4 + 1, text[rng() % 4]);
        ASSERT_EQ(BFILEWRITE(f, bytes.data(), int32_t(bytes.size()), &done), 1);
        if (pos > model.size()) model.resize(pos, '\0');
        // Replaces only bytes that exist but inserts all the new ones, so a write across the end
        // lengthens the model: 4 bytes at position 8 of 10 replace 2 and leave 12.
        model.replace(pos, std::min(bytes.size(), model.size() - pos), bytes);
        pos += bytes.size();
      }
    }
    BFILECLOSE(f);
    ASSERT_EQ(read_bytes(path), model);
  }
}

TEST(WriteText, StringsLinesBuffersAndBytes) {
  TempDir dir;
  std::string path = dir.file("t");
  BFILE *f = nullptr;
  ASSERT_EQ(BFILECREATE(&f, path.c_str(), BFILE_WRITE), 1);
  // The returned length leaves out the CR LF that is added.
  EXPECT_EQ(W_FILEWRITELINE(f, "x"), 1);
  EXPECT_EQ(W_FILEWRITESTRING(f, "abc"), 3);
  EXPECT_EQ(W_FILEWRITEBUFFER(f, "d\0e", 3), 3);
  EXPECT_EQ(W_FILEWRITECHAR(f, 0x141), 1);  // the low byte only
  std::string longline(3000, 'L');
  EXPECT_EQ(W_FILEWRITELINE(f, longline.c_str()), 3000);
  EXPECT_EQ(W_FILEWRITEBUFFER(f, "zz", -1), 0);
  EXPECT_EQ(W_FILEWRITESTRING(nullptr, "abc"), 0);
  BFILECLOSE(f);
  // The explicit 10 keeps the embedded NUL: 3 bytes of the first line, "abc", the 3 buffer bytes
  // and the 'A' from 0x141. The refused count of -1 has added nothing.
  EXPECT_EQ(read_bytes(path), std::string("x\r\nabcd\0eA", 10) + longline + "\r\n");

  // Nothing fits on a full disk, and every call says so.
  ASSERT_EQ(BFILECREATE(&f, "/dev/full", BFILE_WRITE), 1);
  // Without BFILE_STREAM the failure shows in the call itself, not first at the close.
  EXPECT_EQ(W_FILEWRITELINE(f, "x"), 0);
  EXPECT_EQ(W_FILEWRITESTRING(f, "abc"), 0);
  EXPECT_EQ(W_FILEWRITECHAR(f, 'a'), 0);
  BFILECLOSE(f);
}
