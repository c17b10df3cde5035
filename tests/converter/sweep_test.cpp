// Truncation and corruption sweep over every kind the converter reads: a
// small valid file of each (the fixtures, and a title/data pair) is read as
// the writers read it, cut at every byte offset and with single bytes
// changed at every offset. Each read must either succeed or fail with a
// message, never crash (the sanitizer builds run this too), and never take
// long.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "converter/vantimex.h"
#include "tests/converter/read_source.h"
#include "tests/converter/test_util.h"
#include "tests/support/sanitizers.h"

namespace {

using namespace vantimex;

// Time limits hold only in a plain build.
constexpr bool kTimed = !testsan::kSanitized;

// One read; a failure must leave its message.
void ReadOnce(int code, const std::string &bytes, const std::string &what, int option = 0) {
  const auto t0 = std::chrono::steady_clock::now();
  vtest::SourceRead r = vtest::ReadSource(code, bytes, option);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (r.result < 0) {
    EXPECT_FALSE(MessageBuffer.empty()) << what << ": a failure without a message";
  }
  if (kTimed) {
    EXPECT_LT(secs, 1.0) << what;
  }
}

void Sweep(int code, const std::string &name, const std::string &bytes, int option = 0) {
  ASSERT_FALSE(bytes.empty()) << name;
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    ReadOnce(code, bytes.substr(0, cut), name + " cut at " + std::to_string(cut), option);
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (char b : {char(0xFF), char(bytes[at] ^ 0x20)}) {
      std::string bad = bytes;
      bad[at] = b;
      ReadOnce(code, bad, name + " byte " + std::to_string(at), option);
    }
  }
}

TEST(ConverterSweep, EveryPrefixAndByteOfEveryKind) {
  const struct {
    int code;
    const char *file;
    int option;
  } files[] = {
      {FMT_SPSS, "spss/pspp_labels_missing.por", 0}, {FMT_SPSS, "spss/vantimex_written.por", 0},
      {FMT_SAS, "sas/haven_blank_text_last.xpt", 0}, {FMT_SAS, "sas/vantimex_written.xpt", 0},
      {FMT_BMDP, "bmdp/example.por", 0},             {FMT_BMDP, "bmdp/binary.por", 1},
      {FMT_BMDPNS, "bmdp/example.nsf", 0},
  };
  for (const auto &f : files) {
    const std::string bytes = vtest::ReadFile(vtest::TestDataPath(std::string("converter/") + f.file));
    Sweep(f.code, f.file, bytes, f.option);
  }
}

// A title/data pair: the data file swept under the title, and the title
// file under the data.
TEST(ConverterSweep, TitleAndDataFiles) {
  const std::string title = "ID ## Identifier\r\nNAME\r\nX\r\n";
  const std::string data = "1 Ann 0.125\r\n2 Bob_Jr -3.75\r\n3 * 1234.5\r\n";
  vtest::TempDir dir;
  auto read = [&](const std::string &t, const std::string &d, const std::string &what) {
    vtest::WriteFile(dir / "pair.ti", t);
    vtest::WriteFile(dir / "pair.da", d);
    const auto t0 = std::chrono::steady_clock::now();
    MessageBuffer.clear();
    int r = CheckSourceFile(FMT_VANTRIX, (dir / "pair").c_str());
    if (r > 0) {
      WriterRun run(FMT_VANTRIX, (dir / "pair").c_str(), 0);
      r = run.OpenCountScan();
      std::string name, label;
      for (int i = 0; r > 0 && i < run.count(); ++i)
        if (run.ReadName(i, name, &label) < 0) r = -1;
      if (r > 0) {
        CaseSteps steps;
        steps.value = [](int, bool, std::string &) { return RESULT_OK; };
        r = run.CopyCases(steps, 0);
      }
    }
    if (r < 0) {
      EXPECT_FALSE(MessageBuffer.empty()) << what;
    }
    if (kTimed) {
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0) << what;
    }
  };
  for (size_t cut = 0; cut < data.size(); ++cut) read(title, data.substr(0, cut), "data cut at " + std::to_string(cut));
  for (size_t cut = 0; cut < title.size(); ++cut) read(title.substr(0, cut), data, "title cut at " + std::to_string(cut));
  for (size_t at = 0; at < data.size(); ++at) {
    std::string bad = data;
    bad[at] = char(0xFF);
    read(title, bad, "data byte " + std::to_string(at));
  }
}

}  // namespace
