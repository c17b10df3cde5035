// What the converter's fuzz targets share: a scratch file per process (the
// readers work on files) and a run of one reader as a writer drives it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "converter/skeleton.h"

namespace fuzzconv {

// A scratch file for this process, rewritten with every input.
inline const std::string &WriteScratch(const uint8_t *data, size_t size) {
  static std::string path = [] {
    char tmpl[] = "/tmp/converter_fuzz_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) abort();
    close(fd);
    return std::string(tmpl);
  }();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return path;
}

// The source check, the scan pass, every name and the cells of a source of
// kind `code` at `path`, as a writer reads them (at most max_cells cells);
// on_cell(column, result, text) sees each cell used; the line option goes
// to the scan pass and the cells.
template <typename OnCell>
void ReadSource(int code, const std::string &path, OnCell on_cell, long max_cells = 200000, int option = 0) {
  using namespace vantimex;
  if (CheckSourceFile(code, path.c_str()) <= 0) return;
  WriterRun run(code, path.c_str(), option);
  int count = run.OpenCountScan();
  if (count <= 0) return;
  std::string name, label, text;
  for (int i = 0; i < count; ++i)
    if (run.ReadName(i, name, &label) < 0) return;
  if (run.GoToData() < 0) return;
  for (long cells = 0; cells < max_cells; ++cells) {
    int column = static_cast<int>(cells % count), result;
    RowStep step = run.ReadCell(column, text, &result, option);
    if (step != RowStep::kCell && step != RowStep::kLastCell) break;
    on_cell(column, result, text);
    if (step == RowStep::kLastCell) break;
  }
}

}  // namespace fuzzconv
