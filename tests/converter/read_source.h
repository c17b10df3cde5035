// Reads a source file the way the writers do: the source check, the count,
// the scan pass, every name with its label, then every case through the
// writers' case loop (the line option goes to the scan pass and the cells).
#pragma once

#include <string>
#include <vector>

#include "converter/skeleton.h"
#include "tests/converter/test_util.h"

namespace vtest {

struct SourceRead {
  int result = 0;  // the first failure, or 1
  int count = 0;
  std::vector<std::string> names, labels;
  std::vector<std::string> cells;  // "1:text", or "9:text" for a missing value
};

inline SourceRead ReadSource(int code, const std::string &bytes, int option = 0) {
  using namespace vantimex;
  TempDir dir;
  std::string path = dir / "source";
  WriteFile(path, bytes);
  SourceRead out;
  MessageBuffer.clear();
  out.result = CheckSourceFile(code, path.c_str());
  if (out.result <= 0) return out;
  WriterRun run(code, path.c_str(), option);
  out.count = run.OpenCountScan();
  if (out.count < 0) {
    out.result = out.count;
    return out;
  }
  std::string name, label;
  for (int i = 0; i < out.count; ++i) {
    out.result = run.ReadName(i, name, &label);
    if (out.result < 0) return out;
    out.names.push_back(name);
    out.labels.push_back(label);
  }
  CaseSteps steps;
  steps.value = [&out](int, bool missing, std::string &text) {
    out.cells.push_back((missing ? "9:" : "1:") + text);
    return RESULT_OK;
  };
  out.result = run.CopyCases(steps, option);
  return out;
}

}  // namespace vtest
