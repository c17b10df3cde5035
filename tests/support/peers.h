// What interop tests share: running a peer and taking its output, asking
// whether a program or a Python module of Debian's /usr/bin/python3 is
// there, undoing the backslash escapes the peer scripts print, and the
// samples a peer script wrote once per ctest run (its status lines
// `ok NAME` or `skip NAME: reason`).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/files.h"

namespace testpeers {

constexpr const char *kPython = "/usr/bin/python3";

// The standard output of a shell command.
inline std::string RunCapture(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool Have(const std::string &program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}
inline bool HavePython(const std::string &module) {
  return std::system((std::string(kPython) + " -c 'import " + module + "' 2>/dev/null").c_str()) == 0;
}

// \\, \t, \n and \r back to their characters.
inline std::string Unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The peers' samples: in the folder the ctest fixture made (named by the
// environment variable), or made here by the command with the folder
// appended when a test runs by hand (then removed at the end).
class PeerSamples {
 public:
  PeerSamples(const char *env, const std::string &write_command) {
    std::string status;
    if (const char *made = std::getenv(env)) {
      dir_ = made;
      status = testfiles::read_bytes(dir_ + "/status.txt");
    } else {
      char tmpl[] = "/tmp/tx26-peer-samples-XXXXXX";
      if (!mkdtemp(tmpl)) return;
      dir_ = tmpl;
      own_ = true;
      status = RunCapture(write_command + " '" + dir_ + "' 2>&1");
    }
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("ok ", 0) == 0) writers_[line.substr(3)] = "";
      if (line.rfind("skip ", 0) == 0) {
        const size_t colon = line.find(':');
        writers_[line.substr(5, colon - 5)] = line.substr(colon + 1);
      }
    }
  }
  ~PeerSamples() {
    if (own_) std::filesystem::remove_all(dir_);
  }
  PeerSamples(const PeerSamples &) = delete;
  PeerSamples &operator=(const PeerSamples &) = delete;

  const std::string &dir() const { return dir_; }
  // Why the peer's samples are missing, or "" when it wrote them.
  std::string missing(const std::string &peer) const {
    auto it = writers_.find(peer);
    return it == writers_.end() ? "the peer script said nothing of " + peer : it->second;
  }

 private:
  std::string dir_;
  bool own_ = false;
  std::map<std::string, std::string> writers_;  // peer -> "" or why it was skipped
};

}  // namespace testpeers
