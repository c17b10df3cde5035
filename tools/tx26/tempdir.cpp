#include "tools/tx26/tempdir.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

// Those that end the tool by default: asked for (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT), and met while writing (SIGPIPE to a reader that has gone,
// SIGXFSZ past a file-size limit). The tool still ends by the signal.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

// What the handler removes; it may only make async-signal-safe calls, so
// everything is prepared here: the paths as fixed arrays, and the
// directory open, to be listed with the raw getdents64 call.
char g_pending[PATH_MAX + 1];
char g_dir[PATH_MAX + 1];
int g_dir_fd = -1;

std::string g_dir_name, g_user_dir;

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Removes every entry of the directory, then the directory. Entries made
// while it lists (a helper thread still running) are caught by listing
// again; after a few rounds it gives up rather than spin.
void RemoveDirectorySafely() {
  if (g_dir_fd < 0) return;
  for (int round = 0; round < 8; ++round) {
    if (lseek(g_dir_fd, 0, SEEK_SET) < 0) break;
    alignas(8) char buf[4096];
    for (;;) {
      const long n = syscall(SYS_getdents64, g_dir_fd, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        auto *e = reinterpret_cast<LinuxDirent64 *>(buf + at);
        at += e->d_reclen;
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        unlinkat(g_dir_fd, name, 0);
      }
    }
    if (rmdir(g_dir) == 0 || errno == ENOENT) break;
  }
}

void CleanUpAndDie(int sig) {
  if (g_pending[0]) unlink(g_pending);
  RemoveDirectorySafely();
  signal(sig, SIG_DFL);
  raise(sig);
}

void SetFixed(char *field, size_t size, const std::string &value) {
  if (value.size() < size)
    std::memcpy(field, value.c_str(), value.size() + 1);
  else
    field[0] = '\0';
}

// Runs fn with every signal blocked, so that the handler never sees a
// field half written.
template <class Fn>
void Guarded(Fn fn) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  fn();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

std::string UserTempBase() {
  for (const char *name : {"TEMP", "TMP", "TMPDIR"}) {
    const char *v = std::getenv(name);
    if (v && *v) {
      std::string dir = v;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      return dir;
    }
  }
  return "/tmp";
}

}  // namespace

void WatchSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // e.g. nohup
    struct sigaction sa = {};
    sa.sa_handler = CleanUpAndDie;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void BlockCleanupSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void SetPendingOutput(const std::string &path) {
  Guarded([&] { SetFixed(g_pending, sizeof g_pending, path); });
}

bool MakePrivateTempDir(bool report) {
  if (!g_dir_name.empty()) return true;
  g_user_dir = UserTempBase();
  WatchSignals();
  std::string pattern = g_user_dir + "/tx26-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  bool made = false;
  int err = 0;
  // Made and handed to the handler with signals blocked, so that a signal
  // never leaves it behind.
  Guarded([&] {
    if (!mkdtemp(buf.data())) {
      err = errno;
      return;
    }
    made = true;
    g_dir_fd = open(buf.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    SetFixed(g_dir, sizeof g_dir, buf.data());
  });
  if (!made) {
    if (report) Fail("cannot make a temporary directory in " + g_user_dir + ": " + std::strerror(err));
    return false;
  }
  g_dir_name = buf.data();
  if (g_dir_fd < 0 || !g_dir[0]) {
    const int e = errno;
    RemovePrivateTempDir();
    rmdir(buf.data());
    if (report) Fail("cannot use the temporary directory " + std::string(buf.data()) + ": " + std::strerror(e));
    return false;
  }
  // The toolkit reads TEMP first.
  setenv("TEMP", g_dir_name.c_str(), 1);
  return true;
}

void RemovePrivateTempDir() {
  Guarded([] {
    RemoveDirectorySafely();
    if (g_dir_fd >= 0) close(g_dir_fd);
    g_dir_fd = -1;
    g_dir[0] = '\0';
  });
  g_dir_name.clear();
}

const std::string &PrivateTempDir() { return g_dir_name; }
const std::string &UserTempDir() { return g_user_dir; }

}  // namespace tx26
