// The sample corpus of real files from other projects, for the corpus
// tests: the folder comes from the environment variable TX26_CORPUS, by
// default ../shared/corpus beside the source tree (found from
// TX26_TEST_DATA, which is <source>/tests/data). A test skips with a
// message when its folder is missing or empty.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sheet_test.h"

namespace corpustest {

// The corpus folder of one family ("dif", "sylk", ...).
inline std::string CorpusDir(const std::string &family) {
  if (const char *env = std::getenv("TX26_CORPUS"); env && *env) return std::string(env) + "/" + family;
  const char *data = std::getenv("TX26_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/../../../shared/corpus/" + family;
}

// The sample files of a folder by name, without its notes (SOURCES.md)
// and subfolders.
inline std::vector<std::string> CorpusFiles(const std::string &dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != "SOURCES.md") files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A test of one family's samples, on the sheet fixture; skipped with a
// message when the folder holds none.
class CorpusTest : public sheettest::ToolkitTest {
 protected:
  virtual const char *family() const = 0;
  void SetUp() override {
    ToolkitTest::SetUp();
    dir_ = CorpusDir(family());
    files_ = CorpusFiles(dir_);
    if (files_.empty()) GTEST_SKIP() << "no corpus at " << dir_ << " (set TX26_CORPUS to the corpus folder)";
  }
  std::string CorpusPath(const std::string &name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::vector<std::string> files_;
};

}  // namespace corpustest
