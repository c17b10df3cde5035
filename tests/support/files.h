// Small helpers for tests that work with real files, shared by every
// test folder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testfiles {

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    const char *base = std::getenv("TMPDIR");
    // No dot in the name: the converter takes a dot in a folder's name for
    // an extension of the file.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tx26test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char *p = mkdtemp(buf.data());
    path_ = p ? p : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  std::string operator/(const std::string &name) const { return file(name); }

 private:
  std::string path_;
};

inline void write_bytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets an environment variable (nullptr unsets it) for one scope.
class EnvVar {
 public:
  EnvVar(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar &) = delete;
  EnvVar &operator=(const EnvVar &) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

// The number of entries in a directory (0 when it cannot be read): tests
// check that no pool file is left behind.
inline size_t count_files(const std::string &dir) {
  std::error_code ec;
  auto it = std::filesystem::directory_iterator(dir, ec);
  return ec ? 0 : size_t(std::distance(it, std::filesystem::directory_iterator()));
}

// The sample corpus (or its folder sub): the environment variable
// TX26_CORPUS, else ../shared/corpus beside the source tree, found from
// TX26_TEST_DATA (<source>/tests/data), which the test runs set.
inline std::string corpus_dir(const std::string &sub = "") {
  std::string dir;
  if (const char *env = std::getenv("TX26_CORPUS"); env && *env) {
    dir = env;
  } else {
    const char *data = std::getenv("TX26_TEST_DATA");
    dir = std::string(data ? data : "tests/data") + "/../../../shared/corpus";
  }
  return sub.empty() ? dir : dir + "/" + sub;
}

inline bool is_dir(const std::string &path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The regular files of a folder whose names do not start with ".", sorted
// (none when it cannot be read).
inline std::vector<std::string> files_in(const std::string &dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file(ec) && e.path().filename().string()[0] != '.') out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// One line of a peer's cell listing: row TAB column TAB kind TAB value
// (the value as it stands, escapes and all).
struct PeerLine {
  int32_t row;
  int16_t col;
  char kind;
  std::string value;
};
inline std::vector<PeerLine> read_peer_lines(const std::string &text) {
  std::vector<PeerLine> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    if (t3 == std::string::npos || t3 == t2 + 1) continue;
    out.push_back({std::atoi(line.c_str()), int16_t(std::atoi(line.c_str() + t1 + 1)), line[t2 + 1],
                   line.substr(t3 + 1)});
  }
  return out;
}

// Rows of a CSV text as peers write it: fields split at commas, quoted
// fields (with doubled quotes and line ends inside), lines ended by LF or
// CR LF.
inline std::vector<std::vector<std::string>> read_csv(const std::string &text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      field += c;
    }
  }
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace testfiles
