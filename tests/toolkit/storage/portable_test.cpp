/*
 * Checks the string helpers, the environment, date and clock calls, the fatal error box and the
 * choice of temporary folders and file names. The tests run against the real process environment
 * and file system, with EnvVar and TempDir undoing their changes at the end of a scope. Bounded
 * buffers get special care: some calls cut a text to fit, while the temporary name calls give an
 * empty text instead of a cut path. The file name test depends on call order, because it expects
 * consecutive numbers from one call to the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/files.h"
#include "toolkit/storage/platform.h"
#include "tx26wd16.h"

using testfiles::EnvVar;
using testfiles::TempDir;

TEST(Strings, StripCountAndSearch) {
  char s[32] = "1.500";
  // The strip functions edit the text in place and return its new length, here 3 for "1.5".
  EXPECT_EQ(W_STRCHSTRIPTAIL(s, '0'), 3);
  EXPECT_STREQ(s, "1.5");
  char zeros[] = "000";
  EXPECT_EQ(W_STRCHSTRIPTAIL(zeros, '0'), 0);
  EXPECT_STREQ(zeros, "");
  // Counts characters that repeat the one before them or runs of them, not single hits: "a--b---"
  // holds five dashes but gives 2.
  EXPECT_EQ(W_STRCHNUMREP("a--b---", '-'), 2);
  EXPECT_EQ(W_STRCHNUMREP("abc", '-'), 0);
  char head[] = "xxabx";
  // Only the leading run goes; the x at the end stays.
  EXPECT_EQ(W_STRCHSTRIPHEAD(head, 'x'), 3);
  EXPECT_STREQ(head, "abx");
  char set[] = "a,b;c";
  EXPECT_EQ(W_STRCHRSTRIP(set, ",;"), 3);
  EXPECT_STREQ(set, "abc");
  char rep[] = "a.b.c";
  // Returns how many characters were replaced, not the length of the text.
  EXPECT_EQ(W_STRCHREP(rep, '.', ','), 2);
  EXPECT_STREQ(rep, "a,b,c");
  EXPECT_EQ(W_STRCHNUM("banana", 'a'), 3);
  const char *text = "abcabc";
  EXPECT_EQ(W_STRCHR(text, 'b'), text + 1);
  EXPECT_EQ(W_STRCHRREV(text, 'b'), text + 4);
  EXPECT_EQ(W_STRCHRREV(text, 0), nullptr);  // the terminator never matches
  EXPECT_EQ(W_STRCH(text, 0), 0);
  // With an empty set "any" fails and "all" holds, as no character of the set can be missing from
  // the text.
  EXPECT_EQ(W_STRCHRANY(text, ""), 0);
  EXPECT_EQ(W_STRCHRALL(text, ""), 1);
  EXPECT_EQ(W_STRCHRALL(text, "cab"), 1);
  EXPECT_EQ(W_STRCHRNONE(text, "xyz"), 1);
  EXPECT_LT(W_STRCMP("a", "\xe9"), 0);  // bytes compare unsigned
  EXPECT_EQ(W_STRCMPI("Hello", "hELLO"), 0);
  // These two bytes differ by 0x20 just as 'a' and 'A' do, so a fold that only flips that bit
  // would wrongly make them equal.
  EXPECT_NE(W_STRCMPI("\xe9", "\xc9"), 0);  // only a to z fold
  EXPECT_EQ(W_STREQI("abc", "ABC"), 1);
  EXPECT_EQ(W_STREMPTY(nullptr), nullptr);
  EXPECT_EQ(W_MEMCPY(nullptr, "a", 1), 0);
}

TEST(Environment, GetEnvCopiesBounded) {
  EnvVar var("TX26_TEST_VALUE", "abcdef");
  char buf[4] = "zzz";
  // Four bytes hold three characters and the terminator. The cut value still counts as success, so
  // the return value does not tell the caller about the cut.
  EXPECT_EQ(W_GETENV("TX26_TEST_VALUE", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(W_GETENV("TX26_TEST_NO_SUCH_VALUE", buf, sizeof buf), 0);
  // A missing variable clears the buffer, so the "abc" of the previous call cannot be taken for
  // its value.
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(W_GETENV("TX26_TEST_VALUE", nullptr, 4), 0);
}

TEST(System, DateTaskAndClock) {
  // Months count from 0, so m starts at -1 to make an unwritten result fail. Years count from
  // 1900, which makes 2024 the value 124.
  int16_t d = 0, m = -1, y = 0;
  EXPECT_EQ(W_GETSYSDATE(&d, &m, &y), 1);
  EXPECT_GE(d, 1);
  EXPECT_LE(d, 31);
  EXPECT_GE(m, 0);
  EXPECT_LE(m, 11);
  EXPECT_GE(y, 124);  // 2024 or later
  EXPECT_NE(W_GETCURRENTTASK(), 0);
  EXPECT_EQ(W_GETCURRENTTASK(), W_GETCURRENTTASK());
  // Milliseconds of a clock that moves forward with real time.
  uint32_t t0 = W_GETCURRENTTIME();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Unsigned subtraction gives the right distance even if the millisecond counter wraps between
  // the two readings.
  uint32_t elapsed = W_GETCURRENTTIME() - t0;
  EXPECT_GE(elapsed, 25u);
  EXPECT_LT(elapsed, 30000u);
}

namespace {
struct Captured {
  std::vector<std::string> titles, texts;
};
// The user pointer carries the Captured object, since a plain function has no state of its own.
// Both texts are copied into strings for checks after the call has returned.
void capture(const char *title, const char *text, void *user) {
  auto *c = static_cast<Captured *>(user);
  c->titles.push_back(title);
  c->texts.push_back(text);
}
}  // namespace

TEST(FatalError, ShownOnlyWhenSwitchedOnAndBounded) {
  Captured got;
  plat::set_message_sink(capture, &got);
  W_FLAGERRORS(0);
  // The call returns 1 even while the box is switched off, so only the sink can tell whether
  // something was shown.
  EXPECT_EQ(W_FATALERROR("a.cpp", 1, 2), 1);
  EXPECT_TRUE(got.texts.empty());
  EXPECT_EQ(W_FLAGERRORS(1), 1);
  EXPECT_EQ(W_FATALERROR("a.cpp", 12, 34), 1);
  EXPECT_EQ(W_FATALERROR(nullptr, 12, 34), 1);
  // A file name far longer than the box keeps its end, the line and the code.
  std::string name = std::string(300, 'd') + "/tail.cpp";
  // -32768 is the longest text a 16-bit number can have, so line and code take up the most room
  // here.
  EXPECT_EQ(W_FATALERROR(name.c_str(), -32768, -32768), 1);
  W_FLAGERRORS(0);
  // The sink points to the local object got, so it is removed before the first ASSERT, which could
  // leave the test and let a later message write to a dead object.
  plat::set_message_sink(nullptr, nullptr);
  ASSERT_EQ(got.texts.size(), 3u);
  EXPECT_EQ(got.titles[0], "TABULEX ERROR");
  EXPECT_EQ(got.texts[0], "File=[a.cpp] Line=[12] ErrorCode=[34]");
  EXPECT_EQ(got.texts[1], "ErrorCode=[34]");
  EXPECT_EQ(got.texts[2].size(), 99u);
  EXPECT_EQ(got.texts[2].substr(0, 6), "File=[");
  EXPECT_NE(got.texts[2].find("/tail.cpp] Line=[-32768] ErrorCode=[-32768]"), std::string::npos);
}

namespace {
std::string temp_dir_with(const char *temp, const char *tmp, const char *tmpdir, uint16_t size = 256) {
  // All three variables are set or unset for this call, so the folder settings of the machine
  // cannot change the result. They are restored on return.
  EnvVar a("TEMP", temp), b("TMP", tmp), c("TMPDIR", tmpdir);
  std::vector<char> buf(size + 1u, 'x');
  int16_t rc = W_GETTEMPDIRECTORY(buf.data(), size);
  // The prefix separates a refused call with an empty text from a successful one.
  return (rc == 1 ? "" : "fail:") + std::string(buf.data());
}
}  // namespace

// TEMP, then TMP, then this platform's TMPDIR and /tmp; at most two
// trailing ';' or '/' go and one '/' is put back; "/" stays the root.
TEST(TempDirectory, ChoosesAndTrims) {
  struct Case {
    const char *temp, *tmp, *tmpdir, *want;
  };
  // "/var/t/;" loses ';' and '/' and then gets one '/' back. "/var/t///" loses two and already
  // ends in '/', so no second one is added. A value that names no folder passes the choice on to
  // the next variable.
  const std::vector<Case> cases = {
      {"/var/t/;", "/x", "/y", "/var/t/"},
      {"/var/t", nullptr, nullptr, "/var/t/"},
      {"/var/t///", nullptr, nullptr, "/var/t/"},
      {"/", "/x", nullptr, "/"},
      {"//", nullptr, nullptr, "/"},
      {"/;", nullptr, nullptr, "/"},
      {nullptr, "/x;", "/y", "/x/"},
      {"", "/x", nullptr, "/x/"},          // empty names no directory
      {";", nullptr, "/y", "/y/"},         // nor does a lone ';'
      {nullptr, nullptr, "/y//", "/y/"},
      {nullptr, nullptr, nullptr, "/tmp/"},
      {"", "", "", "/tmp/"},
      {"rel", nullptr, nullptr, "rel/"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(temp_dir_with(c.temp, c.tmp, c.tmpdir), c.want)
        << (c.temp ? c.temp : "(unset)") << " " << (c.tmp ? c.tmp : "(unset)");
  // A directory that does not fit is a failure with an empty text, never cut.
  EXPECT_EQ(temp_dir_with("/var/t", nullptr, nullptr, 7), "fail:");
  EXPECT_EQ(temp_dir_with("/var/t", nullptr, nullptr, 8), "/var/t/");
  EXPECT_EQ(W_GETTEMPDIRECTORY(nullptr, 10), 0);
}

TEST(TempFileName, NamesAFreeFileInTheDirectory) {
  TempDir dir;
  std::string d = dir.path() + "/";
  char out[128];
  EXPECT_EQ(W_GETTEMPFILENAME(d.c_str(), "ABCDE", out), 0);
  std::string first = out;
  // Only the first three characters of the prefix "ABCDE" are used.
  ASSERT_EQ(first.rfind(d + "ABC", 0), 0u) << first;
  ASSERT_EQ(first.substr(first.size() - 4), ".TMP");
  EXPECT_FALSE(std::filesystem::exists(first));  // nothing is created
  // stoul stops at the '.' of ".TMP", which leaves just the number behind the three-letter prefix.
  unsigned number = unsigned(std::stoul(first.substr(d.size() + 3)));
  // The next three names are taken: a file, a dangling symlink, a FIFO.
  auto name = [&](unsigned n) { return d + "ABC" + std::to_string(n % 65536) + ".TMP"; };
  testfiles::write_bytes(name(number + 1), "x");
  // A check that follows links would find no target here and call the name free, although the link
  // occupies it.
  ASSERT_EQ(symlink((d + "nowhere").c_str(), name(number + 2).c_str()), 0);
  // A FIFO is no regular file, and opening one just to see whether it exists could block.
  ASSERT_EQ(mkfifo(name(number + 3).c_str(), 0600), 0);
  EXPECT_EQ(W_GETTEMPFILENAME(d.c_str(), "ABCDE", out), 0);
  // The search steps over the three taken numbers to number + 4. Numbers run modulo 65536, so
  // 65535 is followed by 0.
  EXPECT_EQ(std::string(out), name(number + 4));
  EXPECT_EQ(W_GETTEMPFILENAME(d.c_str(), nullptr, out), 0);
  // A missing prefix becomes "$$$". The number moves on with the call even though the name before
  // it was never created as a file.
  EXPECT_EQ(std::string(out), d + "$$$" + std::to_string((number + 5) % 65536) + ".TMP");
  EXPECT_EQ(W_GETTEMPFILENAME(d.c_str(), "A", out), 0);
  EXPECT_EQ(std::string(out), d + "A" + std::to_string((number + 6) % 65536) + ".TMP");
}

TEST(TempFileName, LongDirectoryFailsInsteadOfBeingCut) {
  std::string longdir = "/tmp/" + std::string(195, 'L') + "/";  // 201 characters
  char out[128] = "x";
  // The return value is 0 for success and failure alike, so an empty text is the only sign of
  // failure.
  EXPECT_EQ(W_GETTEMPFILENAME(longdir.c_str(), "PRE", out), 0);
  EXPECT_STREQ(out, "");
  {
    EnvVar a("TEMP", longdir.c_str());
    std::strcpy(out, "x");
    // Without a folder argument the one from TEMP is used, and the same length limit applies to
    // it.
    EXPECT_EQ(W_GETTEMPFILENAME(nullptr, "PRE", out), 0);
    EXPECT_STREQ(out, "");
    char dirbuf[128] = "x";
    EXPECT_EQ(W_GETTEMPDIRECTORY(dirbuf, sizeof dirbuf), 0);
    EXPECT_STREQ(dirbuf, "");
  }
  // Up to a name of 127 characters fits; 120 + "PRE" + a number + ".TMP" may not.
  std::string dir100 = "/tmp/" + std::string(94, 'm') + "/";
  // 100 + 3 + at most 5 digits + 4 is 112 characters, which fits for any number.
  EXPECT_EQ(W_GETTEMPFILENAME(dir100.c_str(), "PRE", out), 0);
  EXPECT_EQ(std::string(out).rfind(dir100 + "PRE", 0), 0u);
  std::string dir121 = "/tmp/" + std::string(115, 'm') + "/";
  // 121 + 3 + 4 is already 128 without a digit of the number, so no number can make this name fit.
  EXPECT_EQ(W_GETTEMPFILENAME(dir121.c_str(), "PRE", out), 0);
  EXPECT_STREQ(out, "");
}
