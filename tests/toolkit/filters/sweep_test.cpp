// Truncation and corruption sweep over every format the toolkit writes: a
// small sheet of every kind of cell is exported, then every prefix of the
// file (cut at each byte offset) and single-byte corruptions at each offset
// are imported with that format. Each import must either succeed or fail
// with an error code, never crash (the sanitizer builds run this too), and
// never take long. Formats that are not built yet are left out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "sample_sheet.h"
#include "tests/support/sheet_test.h"
#include "tests/support/sanitizers.h"

namespace {


// The slowest a single import of a small file may be, in the plain build.
constexpr double kMaxSeconds = 1.0;
// Time limits hold only in a plain build.
constexpr bool kTimed = !testsan::kSanitized;

using sampletest::SampleSheet;

int16_t g_cells = 0;
int16_t CountCells(int16_t event, intptr_t, int32_t, int32_t) {
  if (event == TXE_STORE) ++g_cells;
  return 1;
}

class Sweep : public sheettest::ToolkitTest {
 protected:
  // Imports the bytes with the format through the callback, no cells
  // kept. Fails the test when the result and the error code disagree or the
  // import takes too long.
  void ImportOnce(const std::string &format, const std::string &bytes, const std::string &what) {
    const std::string path = Path("sweep.in");
    testfiles::write_bytes(path, bytes);
    FILECTX *h = nullptr;
    TSYSCLEARERRORCODE();
    g_cells = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int16_t ok = TFILEOPENIMPORTCB(&h, path.c_str(), format.c_str(), TXF_NOSTORE, CountCells);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int16_t code = sheettest::ErrorCode();
    if (ok) {
      EXPECT_NE(h, nullptr) << what;
      TFILECLOSE(h);
    } else {
      EXPECT_EQ(h, nullptr) << what;
      EXPECT_NE(code, 0) << what << ": a failed import names no reason";
    }
    if (kTimed) {
      EXPECT_LT(secs, kMaxSeconds) << what;
    }
    ++imports_;
  }
  size_t imports_ = 0;
};

TEST_F(Sweep, EveryPrefixAndByteOfEveryWrittenFormat) {
  size_t formats = 0;
  for (const std::string &format : sampletest::FormatNames()) {
    const std::string sample = Path("sample." + format);
    const int16_t code = sampletest::WriteSample(sample, format.c_str());
    if (code == -1 || code == TX26_ERR_FILTER) continue;  // not built yet
    // Some formats cannot hold every cell of the sample (and refuse it):
    // then the sweep runs over what they could write.
    const std::string bytes = testfiles::read_bytes(sample);
    if (bytes.empty()) continue;
    ++formats;
    // Read as the written file reads back (an XLS5 export as XLS5NonOle).
    const std::string read_as = sampletest::ReadBackFormat(format);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
      ImportOnce(read_as, bytes.substr(0, cut), format + " cut at " + std::to_string(cut));
    for (size_t at = 0; at < bytes.size(); ++at) {
      const uint8_t was = uint8_t(bytes[at]);
      for (uint8_t b : {uint8_t(0xFF), uint8_t(was ^ 0x80), uint8_t(was + 1)}) {
        if (b == was) continue;
        std::string bad = bytes;
        bad[at] = char(b);
        ImportOnce(read_as, bad, format + " byte " + std::to_string(at) + " = " + std::to_string(b));
      }
    }
  }
  EXPECT_GT(formats, 0u);
  RecordProperty("formats", int(formats));
  RecordProperty("imports", int(imports_));
  std::printf("sweep: %zu formats, %zu imports\n", formats, imports_);
}

}  // namespace

namespace {

// Every format's export straight to a full disk fails: the close leaves
// TX26_ERR_DISK_SPACE, never success.
TEST_F(Sweep, EveryExportToAFullDiskFails) {
  size_t formats = 0;
  for (const std::string &name : sampletest::FormatNames()) {
    const int16_t code = sampletest::WriteSample("/dev/full", name.c_str());
    if (code == -1 || code == TX26_ERR_FILTER) continue;  // not built yet
    // A format whose export writes nothing (XLS5NonOle) has nothing to lose.
    if (code == 0 && name == "XLS5NonOle") continue;
    ++formats;
    EXPECT_EQ(code, TX26_ERR_DISK_SPACE) << name;
  }
  EXPECT_GT(formats, 0u);
}

}  // namespace

namespace {

// The source file cut to half its size while the import reads it (at its
// tenth cell): every format's import ends with an answer (success, or a
// failure with its code), without a crash or a hang.
std::string g_cut_path;
int g_seen = 0;
int16_t CutWhileReading(int16_t event, intptr_t, int32_t, int32_t) {
  if (event == TXE_STORE && ++g_seen == 10) {
    struct stat st {};
    if (::stat(g_cut_path.c_str(), &st) == 0) {
      EXPECT_EQ(::truncate(g_cut_path.c_str(), st.st_size / 2), 0);
    }
  }
  return 1;
}

TEST_F(Sweep, SourceCutWhileItIsRead) {
  std::vector<sheettest::Out> cells;
  for (int r = 0; r < 3000; ++r) {
    cells.push_back(sheettest::Text(r, 0, "row " + std::to_string(r)));
    cells.push_back(sheettest::Double(r, 1, r * 0.5, 1));
  }
  size_t formats = 0;
  for (const std::string &format : sampletest::FormatNames()) {
    g_cut_path = Path("cut." + format);
    const int16_t code = sampletest::WriteSample(g_cut_path, format.c_str(), cells);
    if (code == -1 || code == TX26_ERR_FILTER || testfiles::read_bytes(g_cut_path).empty()) continue;
    ++formats;
    g_seen = 0;
    FILECTX *h = nullptr;
    TSYSCLEARERRORCODE();
    const int16_t ok = TFILEOPENIMPORTCB(&h, g_cut_path.c_str(), format.c_str(), TXF_NOSTORE, CutWhileReading);
    if (ok) {
      TFILECLOSE(h);
    } else {
      EXPECT_NE(sheettest::ErrorCode(), 0) << format;
    }
  }
  EXPECT_GT(formats, 0u);
}

}  // namespace
