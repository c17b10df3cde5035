/*
 * Gives tests their file access and runs the vantimex executable as a child process. RunVantimex
 * forks, has the child change directory and redirect stderr, waits for it, then gathers the exit
 * status, _module.out and the stderr text through ReadFile. Contents move as whole binary strings,
 * so line ends reach a comparison unchanged. Directory listings are sorted because readdir
 * promises no order.
 */
#include "tests/converter/test_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vtest {

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool FileExists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> DirectoryEntries(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TestDataPath(const std::string &relative) {
  const char *data = getenv("TX26_TEST_DATA");
  return std::string(data && *data ? data : "tests/data") + "/" + relative;
}

const char *VantimexPath() { return VANTIMEX_EXE; }

RunResult RunVantimex(const std::string &dir, const std::vector<std::string> &args) {
  RunResult result;
  std::string err_path = dir + "/.stderr";
  pid_t pid = fork();
  // The child leaves through _exit when something fails, so it neither runs the test process's
  // exit handlers nor flushes its copied stdio buffers. The caller sees 127 if the directory
  // change or the exec fails.
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("vantimex"));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTIMEX_EXE, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit status and is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string module = dir + "/_module.out";
  struct stat st;
  // Only a regular file is read; a device in its place, such as /dev/full, could supply bytes
  // without end.
  if (::stat(module.c_str(), &st) == 0 && S_ISREG(st.st_mode)) result.module_out = ReadFile(module);
  result.err = ReadFile(err_path);
  ::remove(err_path.c_str());
  return result;
}

std::tm ExampleDate() {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 91 and 3 mean April 1991.
  tm.tm_year = 91;
  tm.tm_mon = 3;
  tm.tm_mday = 8;
  tm.tm_hour = 13;
  tm.tm_min = 2;
  tm.tm_sec = 53;
  return tm;
}

void WritePair(const std::string &base, const std::string &title, const std::string &data) {
  WriteFile(base + ".ti", title);
  WriteFile(base + ".da", data);
}

bool CorpusFiles(const std::string &default_corpus, const std::string &name, const std::string &ext,
                 std::string *folder, std::vector<std::string> *files) {
  const char *env = getenv("TX26_CORPUS");
  *folder = std::string(env && *env ? env : default_corpus) + "/" + name;
  files->clear();
  DIR *d = opendir(folder->c_str());
  if (!d) return false;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    // The strict size test leaves out a name that is nothing but the extension.
    if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0) files->push_back(n);
  }
  closedir(d);
  std::sort(files->begin(), files->end());
  return true;
}

}  // namespace vtest
