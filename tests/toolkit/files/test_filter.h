// A small filter for the tests of open files: registered like a built-in
// one, its import stores a list of cells and its export fetches every cell
// of the active size and writes them as text lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/files/filectx.h"

namespace testfilter {

constexpr const char *kFormat = "TSTFMT";
constexpr const char *kFilterName = "TST";
// The first bytes of a file that the test filter takes as its own.
constexpr char kMagic[] = "\xEETSTFILE";

struct State {
  int16_t filter = -1, format = -1;
  int imports = 0, exports = 0;
  // The import stores these (in order) unless import_hook is set.
  std::vector<CELLREC> cells;
  std::function<int16_t(FILECTX *)> import_hook, export_hook;
  // What the last export fetched: only cells whose fetch gave 1.
  std::vector<CELLREC> fetched;
  // Results of FileStoreCell during the last import.
  std::vector<int16_t> store_results;
};

State &state();
// Registers the filter and its format; the registry must exist (after
// TSYSINIT). Resets the state.
int16_t Register(uint32_t capabilities = 0x160, uint32_t work_area = 64);

// Writes a file the filter takes as its own (and nothing else does).
void WriteOwnFile(const std::string &path);

CELLREC MakeCell(int32_t row, int16_t col, int16_t type, double value = 0, const char *text = nullptr);

}  // namespace testfilter
