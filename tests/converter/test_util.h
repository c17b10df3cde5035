// Helpers of the converter tests: a temporary directory per test, small
// files, and running the built program inside that directory.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace vtest {

// A fresh directory, removed with its files when the object goes away.
using TempDir = testfiles::TempDir;

void WriteFile(const std::string &path, const std::string &bytes);
std::string ReadFile(const std::string &path);
bool FileExists(const std::string &path);
// The names in a directory (not those beginning with "."), sorted.
std::vector<std::string> DirectoryEntries(const std::string &dir);
// A file of the test data: TX26_TEST_DATA (else tests/data) + "/" + relative.
std::string TestDataPath(const std::string &relative);

struct RunResult {
  int exit_code = -1;
  std::string module_out;  // contents of _module.out ("" when absent)
  std::string err;         // what the program wrote to stderr
};
// Runs vantimex with these arguments in directory dir.
RunResult RunVantimex(const std::string &dir, const std::vector<std::string> &args);
// The path of the built program.
const char *VantimexPath();

// 1991-04-08 13:02:53, the date of the examples.
std::tm ExampleDate();

// A title/data pair base/name.ti and base/name.da.
void WritePair(const std::string &base, const std::string &title, const std::string &data);

// The sample files with extension `ext` in folder `name` of the corpus
// (TX26_CORPUS, else `default_corpus`), sorted; the folder's path in
// *folder. False when the folder does not exist.
bool CorpusFiles(const std::string &default_corpus, const std::string &name, const std::string &ext,
                 std::string *folder, std::vector<std::string> *files);

}  // namespace vtest
