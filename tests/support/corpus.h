// The shared sample corpus for corpus tests: its folder (the environment
// variable TX26_CORPUS, else ../shared/corpus beside the source tree, found
// from TX26_TEST_DATA = <source>/tests/data) and the sample files of one of
// its subfolders.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testcorpus {

// The folder of the named kind of samples ("dbase", "csv" ...).
inline std::string Dir(const std::string &kind) {
  if (const char *env = std::getenv("TX26_CORPUS"); env && *env) return std::string(env) + "/" + kind;
  const char *data = std::getenv("TX26_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/../../../shared/corpus/" + kind;
}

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

}  // namespace testcorpus
