/*
 * Wraps Linux and POSIX calls for memory, time, environment, files and locale in thin functions.
 * Threads share three things: the counter behind task_id, the sink pair guarded by sink_mutex, and
 * one C locale object made on first use. A message goes from message_box to the installed sink or
 * to default_sink, which ends in write_file on stderr.
 */
#include "toolkit/storage/platform.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace plat {

// A size of 0 becomes 1, because calloc may answer a zero size with null, which would look like a
// refusal.
void *alloc_zeroed(size_t size) { return std::calloc(1, size ? size : 1); }
void free_block(void *p) { std::free(p); }

uint32_t task_id() {
  static std::atomic<uint32_t> next{1};
  // Runs once per thread, on its first call; relaxed order is enough because only the uniqueness
  // of the number matters.
  thread_local uint32_t id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}

namespace {
std::mutex sink_mutex;
MessageSink sink_fn = nullptr;
void *sink_user = nullptr;

void default_sink(const char *title, const char *text, void *) {
  // One write, so that lines from several threads do not interleave.
  std::string line;
  // The 3 covers the colon, the blank and the final newline.
  line.reserve(std::strlen(title) + std::strlen(text) + 3);
  line.append(title).append(": ").append(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Line ends inside the text become blanks, so "a\nb\n" is shown as "a b".
  for (char &c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line.push_back('\n');
  write_file(2, line.data(), line.size());
}
}  // namespace

void set_message_sink(MessageSink sink, void *user) {
  std::lock_guard<std::mutex> lock(sink_mutex);
  sink_fn = sink;
  sink_user = user;
}

void message_box(const char *title, const char *text) {
  MessageSink fn;
  void *user;
  {
    // The pair is copied under the lock and called after its release, so a sink may itself call
    // message_box or set_message_sink without deadlock.
    std::lock_guard<std::mutex> lock(sink_mutex);
    fn = sink_fn ? sink_fn : default_sink;
    user = sink_user;
  }
  fn(title ? title : "", text ? text : "", user);
}

uint64_t free_memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return uint64_t(info.freeram + info.bufferram) * info.mem_unit;
}

void local_date(int *day, int *month, int *year) {
  time_t now = time(nullptr);
  struct tm tmv {};
  localtime_r(&now, &tmv);
  *day = tmv.tm_mday;
  *month = tmv.tm_mon;
  *year = tmv.tm_year;
}

uint32_t milliseconds() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 5000000 ns give 2005.
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

const char *get_env(const char *name) { return name ? std::getenv(name) : nullptr; }

int open_file(const char *path, int oflags, int mode) {
  int fd;
  do {
    fd = ::open(path, oflags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t read_file(int fd, void *buf, size_t count) {
  ssize_t n;
  do {
    n = ::read(fd, buf, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t write_file(int fd, const void *buf, size_t count) {
  const char *p = static_cast<const char *>(buf);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after partial progress returns the short count: 100 of 300 bytes written gives
      // 100, not -1.
      return done ? ssize_t(done) : -1;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

int64_t seek_file(int fd, int64_t offset, int whence) { return ::lseek(fd, off_t(offset), whence); }

int close_file(int fd) { return ::close(fd); }

int erase_file(const char *path) { return ::unlink(path); }

bool path_exists(const char *path) {
  struct stat st {};
  return path && ::lstat(path, &st) == 0;
}

bool is_special_file(const char *path) {
  struct stat st {};
  return path && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

int create_exclusive(const char *path) {
  return open_file(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

namespace {
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}
}  // namespace

CLocaleScope::CLocaleScope() : saved_(uselocale(c_locale())) {}
// Scopes on one thread must end in reverse order, since each puts back the locale it found.
CLocaleScope::~CLocaleScope() { uselocale(static_cast<locale_t>(saved_)); }

}  // namespace plat
