// The sample corpus of real files from other projects, for the corpus
// tests: the folder comes from the environment variable TX26_CORPUS, by
// default ../shared/corpus beside the source tree (found from
// TX26_TEST_DATA, which is <source>/tests/data). A test skips with a
// message when its folder is missing or empty.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sheet_test.h"

namespace testcorpus {

// The folder of the named kind of samples ("dbase", "csv" ...).
inline std::string Dir(const std::string &kind) { return testfiles::corpus_dir(kind); }

// The names of the regular files in dir with the extension (any case;
// "" for all but the notes), sorted; none when dir does not exist.
inline std::vector<std::string> Files(const std::string &dir, const std::string &extension = "") {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (extension.empty() ? ext != ".md" : ext == extension) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A test of one kind's samples, on the sheet fixture; skipped with a
// message when the folder holds none.
class CorpusTest : public sheettest::ToolkitTest {
 protected:
  virtual const char *family() const = 0;
  void SetUp() override {
    ToolkitTest::SetUp();
    dir_ = Dir(family());
    files_ = Files(dir_);
    if (files_.empty()) GTEST_SKIP() << "no corpus at " << dir_ << " (set TX26_CORPUS to the corpus folder)";
  }
  std::string CorpusPath(const std::string &name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::vector<std::string> files_;
};

}  // namespace testcorpus
