// Clients, the error state, the handler protocol and debug mode.
#include <barrier>
#include <cstring>
#include <thread>

#include "system_fixture.h"

namespace {

// Runs fn on a new thread, that is a new task, and waits for it.
template <class Fn>
void OnOtherTask(Fn fn) {
  // A client belongs to the thread that registered it, so fn starts unregistered. The join lets fn
  // use the caller's locals by reference.
  std::thread(fn).join();
}

uint32_t OwnOptions() {
  uint32_t options = 0;
  EXPECT_EQ(SysClientOptions(SysClientSlot(), &options), 1);
  return options;
}

TEST_F(ClientTest, SecondInitRecords149AndKeepsOptions) {
  uint32_t before = OwnOptions();
  // The fixture has already registered this thread. The refused call must not merge 0x400 into the
  // stored options.
  EXPECT_EQ(TSYSINIT(0x400), 0);
  EXPECT_EQ(ErrorCode(), TX26_ERR_EXTRA_INIT);
  EXPECT_EQ(Reports(), std::vector<int16_t>{TX26_ERR_EXTRA_INIT});
  EXPECT_EQ(OwnOptions(), before);
}

TEST(Clients, OptionsAndPoolClass) {
  // The low bits choose a pool class, and without a class bit 0x200 is added, so 0x00010001 is
  // stored as 0x00010201. 0x880 combines 0x800 and 0x80 and gets the pages of 3000 that belong to
  // 0x800, while 0x80 alone gives 32000.
  const struct {
    uint32_t given, stored;
    SysPoolClass pool;
  } cases[] = {
      {0, 0x200, {8000, 3000, 6}},
      {0x880, 0x880, {3000, 2000, 4}},  // the first class in table order wins
      {0x180, 0x180, {16000, 3000, 8}},
      {0x80, 0x80, {32000, 3000, 100}},
      {0x00010001, 0x00010201, {8000, 3000, 6}},  // other bits are kept; the default is added
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_EQ(TSYSINIT(c.given), 1);
    uint32_t options = OwnOptions();
    EXPECT_EQ(options, c.stored);
    SysPoolClass pool{};
    EXPECT_EQ(SysPoolClassOf(options, &pool), 1);
    EXPECT_EQ(pool.page_size, c.pool.page_size);
    EXPECT_EQ(pool.page_limit, c.pool.page_limit);
    EXPECT_EQ(pool.cache_pages, c.pool.cache_pages);
    EXPECT_EQ(TSYSEXIT(0), 1);
  }
  // SysPoolClassOf adds no default itself, so options without a class bit find no pool.
  EXPECT_EQ(SysPoolClassOf(0x10000, nullptr), 0);
  EXPECT_EQ(SysClientOptions(-1, nullptr), 0);
  // Slots run from 0 to 63, so -1 and 64 are the nearest values outside.
  EXPECT_EQ(SysClientOptions(64, nullptr), 0);
}

TEST(Clients, SixtyFifthTaskIsRefusedWithNothingRecorded) {
  // The extra place in both barriers is for the main thread. The first one holds it until all 64
  // slots are taken, and the second keeps them taken while the 65th task tries.
  std::barrier all_in(TX26_MAX_CLIENTS + 1), may_leave(TX26_MAX_CLIENTS + 1);
  std::vector<std::thread> clients;
  for (int i = 0; i < TX26_MAX_CLIENTS; ++i)
    clients.emplace_back([&] {
      EXPECT_EQ(TSYSINIT(0), 1);
      all_in.arrive_and_wait();
      may_leave.arrive_and_wait();
      EXPECT_EQ(TSYSEXIT(0), 1);
    });
  all_in.arrive_and_wait();
  OnOtherTask([] {
    EXPECT_EQ(TSYSINIT(0), 0);
    EXPECT_EQ(SysClientSlot(), -1);
    int16_t code = -1;
    EXPECT_EQ(TSYSGETERRORCODE(&code), 0);  // still no slot
    // The failed call leaves its output alone, so the -1 is still there.
    EXPECT_EQ(code, -1);
  });
  may_leave.arrive_and_wait();
  // The threads use the barriers by reference, so they must end before the barriers go out of
  // scope.
  for (auto &t : clients) t.join();
  int16_t count = -1;
  TSYSGETNUMFORMATS(&count);
  // The formats go away with the last client, and the count is then written as 0.
  EXPECT_EQ(count, 0);
}

TEST(Clients, UnregisteredCallerGetsZeroAndNothingRecorded) {
  OnOtherTask([] {
    // The value 7 must survive both failing queries below.
    int16_t value = 7;
    char text[64];
    EXPECT_EQ(TSYSEXIT(0), 0);
    EXPECT_EQ(TSYSSETERRORCODE(51), 0);
    EXPECT_EQ(TSYSGETERRORCODE(&value), 0);
    EXPECT_EQ(TSYSSETERRORHANDLER(&LoggingHandler, 1), 0);
    EXPECT_EQ(TSYSSETDEBUGMODE(1), 0);
    EXPECT_EQ(TSYSGETDEBUGMODE(&value), 0);
    EXPECT_EQ(value, 7);
    // Clearing answers 1 even without a slot, yet the state does not count as clear afterwards.
    // Code that asks SysErrorCodeIsClear therefore sees an unregistered caller like one with a
    // pending error.
    EXPECT_EQ(TSYSCLEARERRORCODE(), 1);
    EXPECT_EQ(SysErrorCodeIsClear(), 0);
    EXPECT_EQ(SysReportError(51), 0);
    // Looking up a message text needs no registration.
    EXPECT_EQ(TSYSGETERRORMSG(51, text, sizeof text), 1);
    EXPECT_STREQ(text, "Internal Error - Format Index.");
  });
}

TEST_F(ClientTest, ErrorCodeStaysUntilClearedOrSet) {
  char name[32];
  // Index 99 lies beyond the registered formats and records the error. The successful call after
  // it must not wipe that record.
  EXPECT_EQ(TSYSGETFORMATNAME(99, name, sizeof name), 0);
  int16_t count;
  EXPECT_EQ(TSYSGETNUMFORMATS(&count), 1);
  EXPECT_EQ(ErrorCode(), TX26_ERR_FORMAT_INDEX);
  EXPECT_EQ(SysErrorCodeIsClear(), 0);
  EXPECT_EQ(TSYSGETERRORCODE(nullptr), 1);
  EXPECT_EQ(TSYSCLEARERRORCODE(), 1);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(SysErrorCodeIsClear(), 1);
  EXPECT_EQ(TSYSSETERRORCODE(155), 1);
  EXPECT_EQ(ErrorCode(), 155);
}

TEST_F(ClientTest, HandlerGetsSixArgumentsInsideTheCall) {
  TSYSSETERRORHANDLER(&LoggingHandler, 0xFEEDBEEFu);
  // Reporting returns 0, so a failing routine can report and return its own "no" in one statement.
  EXPECT_EQ(SysReportError(TX26_ERR_FILE_OPEN, nullptr, 0), 0);
  // Stops the test when there is no call, because the next line takes the first element.
  ASSERT_EQ(g_handler_calls.size(), 1u);
  const HandlerCall &c = g_handler_calls[0];
  EXPECT_EQ(c.event, TX26_EVENT_ERROR);
  EXPECT_EQ(c.code, TX26_ERR_FILE_OPEN);
  EXPECT_EQ(c.data, 0xFEEDBEEFu);
  EXPECT_EQ(c.file, nullptr);
  EXPECT_EQ(c.line, 0);
  EXPECT_EQ(c.reserved, 0u);
  // Removing the handler stops the calls.
  g_handler_calls.clear();
  TSYSSETERRORHANDLER(nullptr, 0);
  SysReportError(TX26_ERR_FILE_OPEN);
  EXPECT_TRUE(g_handler_calls.empty());
}

TEST_F(ClientTest, HandlerMayCallBackIntoTheToolkit) {
  // The handler has to be a plain function pointer, and only a lambda without captures converts to
  // one. Static variables carry its results out.
  static int16_t seen_code, seen_count;
  static char seen_text[64];
  auto handler = [](int16_t, int16_t, uint32_t, const char *, int16_t, uint32_t) -> int16_t {
    TSYSGETERRORCODE(&seen_code);
    TSYSGETNUMFORMATS(&seen_count);
    TSYSGETERRORMSG(seen_code, seen_text, sizeof seen_text);
    TSYSCLEARERRORCODE();
    return 0;
  };
  TSYSSETERRORHANDLER(handler, 0);
  // The null name raises the error, and the handler runs before this call returns. That is why its
  // clearing of the code is already visible below.
  EXPECT_EQ(TSYSISFORMATREGISTERED(nullptr), 0);
  EXPECT_EQ(seen_code, TX26_ERR_ARGUMENT);
  EXPECT_EQ(seen_count, 26);
  EXPECT_STREQ(seen_text, "A incorrect/invalid argument was supplied.");
  EXPECT_EQ(ErrorCode(), 0);  // the handler cleared it
}

TEST_F(ClientTest, FatalBoxFollowsDebugModeAndHandlerAnswer) {
  const struct {
    int16_t debug;
    bool handler;
    int16_t answer;
    bool box;
  } cases[] = {
      {0, false, 0, false}, {1, false, 0, true}, {1, true, 0, false},
      {1, true, 1, true},   {0, true, 1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "debug " << c.debug << " handler " << c.handler << " answer " << c.answer);
    BoxCatcher catcher;
    TSYSSETDEBUGMODE(c.debug);
    g_handler_answer = c.answer;
    TSYSSETERRORHANDLER(c.handler ? &LoggingHandler : nullptr, 0);
    SysReportError(TX26_ERR_MEMORY);
    ASSERT_EQ(catcher.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      // The box text contains the number of the reported error, 90 for this one.
      EXPECT_NE(catcher.boxes[0].find("90"), std::string::npos);
    }
  }
  int16_t mode = -1;
  EXPECT_EQ(TSYSGETDEBUGMODE(&mode), 1);
  // The last case of the table set debug mode to 0.
  EXPECT_EQ(mode, 0);
}

TEST_F(ClientTest, DebugModeOfTheLastCallerDecidesForAll) {
  TSYSSETDEBUGMODE(0);
  // The other task turns debug mode on and leaves without turning it off, so its setting outlives
  // its registration.
  OnOtherTask([] {
    ASSERT_EQ(TSYSINIT(0), 1);
    TSYSSETDEBUGMODE(1);
    EXPECT_EQ(TSYSEXIT(0), 1);
  });
  int16_t mode = -1;
  TSYSGETDEBUGMODE(&mode);
  EXPECT_EQ(mode, 0);  // own stored mode unchanged
  BoxCatcher catcher;
  TSYSSETERRORHANDLER(nullptr, 0);
  // No handler can suppress the box here, so it depends on the shared switch alone, although this
  // client's own mode is 0.
  SysReportError(TX26_ERR_FILTER);
  EXPECT_EQ(catcher.boxes.size(), 1u);  // but the switch is on
}

TEST(Clients, SlotTakenAgainStartsZeroed) {
  ASSERT_EQ(TSYSINIT(0x800), 1);
  // Error code, debug mode, handler and options all get values that would be noticed if the slot
  // kept them.
  TSYSSETERRORCODE(51);
  TSYSSETDEBUGMODE(1);
  TSYSSETERRORHANDLER(&LoggingHandler, 9);
  int16_t slot = SysClientSlot();
  ASSERT_EQ(TSYSEXIT(0), 1);
  EXPECT_EQ(SysClientSlot(), -1);
  ASSERT_EQ(TSYSINIT(0), 1);
  // Getting the same slot again is what gives the checks below their meaning; a different slot
  // could be empty anyway.
  EXPECT_EQ(SysClientSlot(), slot);
  int16_t mode = -1;
  TSYSGETDEBUGMODE(&mode);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(OwnOptions(), 0x200u);
  g_handler_calls.clear();
  SysReportError(TX26_ERR_FILTER);
  EXPECT_TRUE(g_handler_calls.empty());
  // The stored mode of this client is already 0, but the switch shared by all tasks may still be
  // on from the call above and would affect later tests.
  TSYSSETDEBUGMODE(0);
  EXPECT_EQ(TSYSEXIT(0), 1);
  EXPECT_EQ(TSYSEXIT(0), 0);  // unmatched exit
}

TEST(Errors, TextsAndTheNoTextMessage) {
  char text[100];
  const struct {
    int16_t code;
    const char *text;
  } cases[] = {
      {0, "No Error. Default Error State/Code."},
      {140, "Unmatched Init's and Exit's."},
      {147, "A incorrect/invalid argument was supplied."},
      {149, "An extra TSysInit was invoked."},
      {162, "There is a mismatch is data types."},
      {999, "Error: No Error String for Code=[E999]"},
      {-5, "Error: No Error String for Code=[E-5]"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TSYSGETERRORMSG(c.code, text, sizeof text), 1);
    EXPECT_STREQ(text, c.text);
  }
  // Exactly the 47 codes have texts.
  int with_text = 0;
  // The counter is an int because an int16_t could never get past 32767 and the loop would not
  // end.
  for (int code = -32768; code <= 32767; ++code) {
    TSYSGETERRORMSG(int16_t(code), text, sizeof text);
    // 22 is the length of the compared beginning, so the code number behind it plays no part.
    if (std::strncmp(text, "Error: No Error String", 22) != 0) ++with_text;
  }
  EXPECT_EQ(with_text, 47);
  // Cut to the buffer; no size writes nothing.
  EXPECT_EQ(TSYSGETERRORMSG(10, text, 5), 1);
  EXPECT_STREQ(text, "File");
  EXPECT_EQ(TSYSGETERRORMSG(999, text, 8), 1);
  EXPECT_STREQ(text, "Error: ");
  // A known content shows that sizes 0 and -1 leave the buffer as it was.
  std::strcpy(text, "kept");
  EXPECT_EQ(TSYSGETERRORMSG(10, text, 0), 1);
  EXPECT_EQ(TSYSGETERRORMSG(10, text, -1), 1);
  EXPECT_EQ(TSYSGETERRORMSG(10, nullptr, 10), 1);
  EXPECT_STREQ(text, "kept");
}

TEST(Clients, Version) {
  int16_t major = 0, minor = 0;
  EXPECT_EQ(TSYSGETVERSION(&major, &minor), 1);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 6);
  // Either output may be left out.
  EXPECT_EQ(TSYSGETVERSION(nullptr, nullptr), 1);
}

}  // namespace
