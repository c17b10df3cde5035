// Runs the built tx26 program in a fresh temporary directory, as a user
// runs it.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tx26test {

struct Result {
  int status = -1;  // the exit code, or 128 + the signal
  std::string out, err;
};

inline std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<std::string> List(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Options of a start: stdout appended to what the file root_/stdout
// already holds (as the shell's >>); stderr on a given descriptor.
struct How {
  bool append_stdout = false;
  int stderr_fd = -1;
  bool close_stdout = false;  // tx26 starts with descriptor 1 closed
  // Variables set for the child, and a limit on the size of the files it
  // writes (RLIMIT_FSIZE, which binds root too; 0: none). SIGXFSZ is
  // ignored with a limit, so a write past it fails instead.
  std::vector<std::pair<std::string, std::string>> env = {};
  rlim_t file_size_limit = 0;
  int stdin_fd = -1;  // /dev/null when -1
};

class Tx26Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tx26-tool-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    root_ = buf.data();
    dir_ = root_ + "/files";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  }
  void TearDown() override {
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }

  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  std::string Make(const std::string &name, const std::string &bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name);
  }

  // Runs tx26 with the arguments; stdout and stderr are kept outside the
  // files directory, so that its listing shows only what tx26 left there.
  Result Run(const std::vector<std::string> &args) const {
    pid_t pid = Start(args);
    return Wait(pid);
  }
  pid_t Start(const std::vector<std::string> &args, How how = {}) const {
    const std::string out = root_ + "/stdout", err = root_ + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | (how.append_stdout ? O_APPEND : O_TRUNC), 0600);
      int e = how.stderr_fd >= 0 ? how.stderr_fd : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int n = how.stdin_fd >= 0 ? how.stdin_fd : open("/dev/null", O_RDONLY);
      dup2(o, 1);
      dup2(e, 2);
      dup2(n, 0);
      if (how.close_stdout) close(1);
      for (const auto &[name, value] : how.env) setenv(name.c_str(), value.c_str(), 1);
      if (how.file_size_limit) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {how.file_size_limit, how.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      std::vector<char *> argv;
      argv.push_back(const_cast<char *>(TX26_BIN));
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(TX26_BIN, argv.data());
      _exit(127);
    }
    return pid;
  }
  Result Wait(pid_t pid) const {
    Result r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadAll(root_ + "/stdout");
    r.err = ReadAll(root_ + "/stderr");
    return r;
  }

  std::string root_, dir_;
};

inline bool Contains(const std::string &haystack, const std::string &needle) {
  return haystack.find(needle) != std::string::npos;
}

// The lines of a text without their ends (end: "\n" or "\r\n").
inline std::vector<std::string> Lines(const std::string &text, const std::string &end = "\n") {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t stop = text.find(end, at);
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(text.substr(at, stop - at));
    at = stop + end.size();
  }
  return lines;
}

// A cell of a Lotus 1-2-3 release 2 worksheet: an integer, a label, or a
// number with its format byte.
struct LotusCell {
  uint16_t row, col;
  int16_t value;
  const char *label;  // a label instead of the value when not null
  double number = 0;
  uint8_t format = 0xFF;  // protected, the sheet's default format
  bool is_number = false;  // a NUMBER record of `number` instead
};

// The worksheet of the cells, the records in the order given.
inline std::string Worksheet(const std::vector<LotusCell> &cells) {
  std::string b;
  auto u16 = [&](unsigned v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
  };
  auto rec = [&](unsigned op, unsigned len) {
    u16(op);
    u16(len);
  };
  rec(0x00, 2);
  u16(0x0406);
  for (const LotusCell &c : cells) {
    if (c.label) {
      rec(0x0F, unsigned(5 + 1 + std::strlen(c.label) + 1));
      b += char(c.format);
      u16(c.col);
      u16(c.row);
      b += '\'';
      b += c.label;
      b += '\0';
    } else if (c.is_number) {
      rec(0x0E, 13);
      b += char(c.format);
      u16(c.col);
      u16(c.row);
      char bytes[8];
      std::memcpy(bytes, &c.number, 8);
      b.append(bytes, 8);
    } else {
      rec(0x0D, 7);
      b += char(c.format);
      u16(c.col);
      u16(c.row);
      u16(uint16_t(c.value));
    }
  }
  rec(0x01, 0);
  return b;
}

}  // namespace tx26test
