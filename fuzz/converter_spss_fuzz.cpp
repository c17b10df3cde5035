// Fuzz target: the SPSS portable reader of the converter, from the source
// check through the scan pass, the names and every cell.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "converter/columns.h"
#include "converter/skeleton.h"
#include "converter/spss.h"

using namespace vantimex;

namespace {

// The reader works on files: one scratch file per process, rewritten for
// every input.
const std::string &ScratchPath() {
  static std::string path = [] {
    char tmpl[] = "/tmp/converter_spss_fuzz_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) abort();
    close(fd);
    return std::string(tmpl);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = ScratchPath();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  if (IsSPSSFile(path.c_str()) <= 0) return 0;
  WriterRun run(FMT_SPSS, path.c_str(), 0);
  int count = run.OpenCountScan();
  if (count <= 0) return 0;
  std::string name, label, text;
  for (int i = 0; i < count; ++i)
    if (run.ReadName(i, name, &label) < 0) return 0;
  if (run.GoToData() < 0) return 0;
  for (long cells = 0; cells < 200000; ++cells) {
    int result;
    RowStep step = run.ReadCell(static_cast<int>(cells % count), text, &result, 0);
    if (step != RowStep::kCell) break;
    if (result == 1 && SpssVarWidth[cells % count] == 0) {
      // Every number read goes back out in base 30 and must read back.
      double v = TextToNumber(text.c_str());
      std::string b30;
      DoubleToBase30(v, 30, b30);
      double back = Base30ToDouble(b30.c_str());
      if (std::fabs(back - v) > std::fabs(v) * 1e-11) abort();
    }
  }
  return 0;
}
