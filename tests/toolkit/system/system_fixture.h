// Shared by the system tests: a registered client for the test's thread,
// a handler that logs every report, and a catcher for fatal-error boxes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/storage/platform.h"
#include "toolkit/system/registry.h"
#include "toolkit/system/system.h"
#include "tests/support/sheet_test.h"
#include "tx26wd16.h"

using sheettest::ErrorCode;

// Every call of the handler, with its six arguments.
struct HandlerCall {
  int16_t event, code;
  uint32_t data;
  const char *file;
  int16_t line;
  uint32_t reserved;
};
inline std::vector<HandlerCall> g_handler_calls;
inline int16_t g_handler_answer = 0;
inline int16_t LoggingHandler(int16_t event, int16_t code, uint32_t data, const char *file,
                              int16_t line, uint32_t reserved) {
  g_handler_calls.push_back({event, code, data, file, line, reserved});
  return g_handler_answer;
}

// Message boxes shown while it lives.
class BoxCatcher {
 public:
  BoxCatcher() { plat::set_message_sink(&Sink, this); }
  ~BoxCatcher() { plat::set_message_sink(nullptr, nullptr); }
  std::vector<std::string> boxes;

 private:
  static void Sink(const char *, const char *text, void *user) {
    static_cast<BoxCatcher *>(user)->boxes.emplace_back(text);
  }
};

// The test's thread is a client with a logging handler (answering 0, so no
// box) from SetUp to TearDown; debug mode is left off.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TSYSINIT(0), 1);
    g_handler_calls.clear();
    g_handler_answer = 0;
    TSYSSETERRORHANDLER(&LoggingHandler, 0x5EED);
  }
  void TearDown() override {
    TSYSSETDEBUGMODE(0);
    EXPECT_EQ(TSYSEXIT(0), 1);
  }
  // The codes reported since the last call, in order.
  std::vector<int16_t> Reports() {
    std::vector<int16_t> codes;
    for (const HandlerCall &c : g_handler_calls) codes.push_back(c.code);
    g_handler_calls.clear();
    return codes;
  }
};
