// A small sheet with every kind of cell, and the formats the toolkit can
// write it in: shared by the tests that run over every format.
#pragma once

#include <string>
#include <vector>

#include "tests/support/sheet_test.h"

namespace sampletest {

inline std::vector<sheettest::Out> SampleSheet() {
  using namespace sheettest;
  return {
      Text(0, 0, "name"), Text(0, 1, "qty"), Text(0, 2, "price"), Text(0, 3, "when"), Text(0, 4, "ok"),
      Text(1, 0, "bolt \"M6\""), Short(1, 1, 3), Double(1, 2, 0.25, 2), Double(1, 3, 2415018.0 + 45000, 0, CELLF_DATE_MDY),
      Short(1, 4, 1, CELLF_BOOL), Text(2, 0, std::string(300, 'x')), Short(2, 1, -5), Double(2, 2, -1234.5, 1, CELLF_CURRENCY),
      Double(2, 3, 0.5, 0, CELLF_TIME_HMS), Double(3, 2, 1e300, 3, CELLF_SCIENTIFIC), Double(3, 4, 0.125, 1, CELLF_PERCENT),
      Text(4, 6, "far"),
  };
}

// Writes the cells to path as the format: the error code after the close
// (TX26_ERR_FILTER for a filter not built yet), or -1 when the open failed.
inline int16_t WriteSample(const std::string &path, const char *format,
                           const std::vector<sheettest::Out> &cells = SampleSheet()) {
  FILECTX *w = nullptr;
  if (!TFILEOPENWRITE(&w, path.c_str(), format, 0)) return -1;
  for (const sheettest::Out &o : cells) sheettest::SetCell(w, o);
  TSYSCLEARERRORCODE();
  TFILECLOSE(w);
  return sheettest::ErrorCode();
}

// The format a file written as `format` reads back as: the Excel 5.0
// export writes the plain record stream, which is XLS5NonOle on reading
// (XLS5 reads compound files).
inline std::string ReadBackFormat(const std::string &format) { return format == "XLS5" ? "XLS5NonOle" : format; }

// Every registered format's name.
inline std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  int16_t count = 0;
  TSYSGETNUMFORMATS(&count);
  for (int16_t f = 0; f < count; ++f) {
    char name[32];
    if (TSYSGETFORMATNAME(f, name, sizeof name)) names.push_back(name);
  }
  return names;
}

}  // namespace sampletest
