/*
 * Draws and erases a one-line progress display on stderr while an input is read. The constructor
 * decides whether to show anything and in which mode: a regular file gets a bar from its
 * descriptor's read offset, other inputs a byte count from the process's read counter. Redraw is
 * reached from Tick and, in the second mode, also from a background thread; draw_ serialises the
 * drawing, while m_ guards only stop_. Whoever erases the line joins the thread before taking
 * draw_, because the thread takes draw_ itself and a join under it could deadlock.
 */
#include "tools/tx26/progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tools/tx26/tempdir.h"

namespace tx26 {

Progress::Progress(const std::string &input_path, bool stdout_is_output) {
  if (!isatty(STDERR_FILENO)) return;
  const bool stdout_here = stdout_is_output && isatty(STDOUT_FILENO);
  struct stat st;
  if (stat(input_path.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    if (stdout_here || st.st_size < kMinBytes) return;
    size_ = st.st_size;
  } else {
    unknown_size_ = true;
    yield_on_cell_ = stdout_here;
  }
  enabled_ = true;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  read_at_start_ = BytesReadByProcess();
  // The first redraw (after the first few thousand cells) shows the bar at
  // once; later ones are at most ten a second.
  last_ = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // Comes last, because the thread reads the fields set above without further locking.
  if (unknown_size_) StartThread();
}

Progress::~Progress() { Done(); }

void Progress::StartThread() {
  stop_ = false;
  thread_ = std::thread([this] {
    BlockCleanupSignals();
    std::unique_lock<std::mutex> lock(m_);
    while (!stop_) {
      // Drawing without m_ lets StopThread set stop_ meanwhile; the predicate below then sees it
      // before any sleep.
      lock.unlock();
      Redraw(true);
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; });
    }
  });
}

void Progress::StopThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Bytes read by the whole process (the read calls' count, /proc/self/io):
// for an input that cannot tell its position, what the tool has read of it.
int64_t Progress::BytesReadByProcess() {
  const int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return -1;
  buf[n] = '\0';
  const char *p = std::strstr(buf, "rchar:");
  return p ? std::strtoll(p + 6, nullptr, 10) : -1;
}

// How far the import has read: the offset of the descriptor on which the
// toolkit reads the input (found once by its device and inode), or -1.
// The offset runs ahead of the parse by the read-ahead only.
int64_t Progress::Position() {
  if (fd_ == -2) {
    // Stored before the search, so that a failed one is not repeated at each redraw; Restart sets
    // -2 again.
    fd_ = -1;
    const long limit = sysconf(_SC_OPEN_MAX);
    // Skips the standard streams and tries at most 4096 numbers: a limit of 1024 is used as it is,
    // while an unlimited or larger one becomes 4096.
    for (int fd = 3; fd < (limit > 0 && limit < 4096 ? limit : 4096); ++fd) {
      struct stat st;
      if (fstat(fd, &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
        fd_ = fd;
        break;
      }
    }
  }
  if (fd_ < 0) return -1;
  const off_t pos = lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? -1 : int64_t(pos);
}

namespace {

// Changes unit only at ten of the next one: 10239 gives "10239 bytes", 10240 gives "10.0 KiB", and
// 5 MiB still shows as "5120.0 KiB".
std::string Bytes(int64_t n) {
  char buf[32];
  if (n < 10 * 1024)
    std::snprintf(buf, sizeof buf, "%lld bytes", static_cast<long long>(n));
  else if (n < 10LL * 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f KiB", double(n) / 1024);
  else if (n < 10LL * 1024 * 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f MiB", double(n) / (1024 * 1024));
  else
    std::snprintf(buf, sizeof buf, "%.1f GiB", double(n) / (1024.0 * 1024 * 1024));
  return buf;
}

}  // namespace

void Progress::Redraw(bool from_thread) {
  std::lock_guard<std::mutex> lock(draw_);
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!from_thread && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const long long cells = static_cast<long long>(cells_.load(std::memory_order_relaxed));
  char line[160];
  if (unknown_size_) {
    const int64_t total = BytesReadByProcess();
    const int64_t read = total >= 0 && read_at_start_ >= 0 ? total - read_at_start_ : -1;
    if (read >= 0)
      std::snprintf(line, sizeof line, "\rreading: %s read, %lld cells\033[K", Bytes(read).c_str(), cells);
    else
      std::snprintf(line, sizeof line, "\rreading: %lld cells\033[K", cells);
  } else if (const int64_t pos = Position(); pos >= 0) {
    constexpr int kWidth = 30;
    // Clamped to 1.0 in case the file grew after its size was taken. At 1 MiB of 4 MiB, done is
    // 0.25: 7 of 30 marks and 25%.
    const double done = size_ > 0 ? double(pos < size_ ? pos : size_) / double(size_) : 1.0;
    char bar[kWidth + 1];
    const int filled = int(done * kWidth);
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::snprintf(line, sizeof line, "\r[%s] %3d%%  %lld cells", bar, int(done * 100), cells);
  } else {
    std::snprintf(line, sizeof line, "\rreading: %lld cells", cells);
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::YieldToOutput() {
  StopThread();
  std::lock_guard<std::mutex> lock(draw_);
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }
  // Turns later Ticks into no-ops and keeps Restart from starting the thread again.
  enabled_ = false;
}

void Progress::Done() {
  StopThread();
  std::lock_guard<std::mutex> lock(draw_);
  // Makes a repeated call harmless, such as the destructor's after an explicit Done.
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

void Progress::Restart() {
  Done();
  cells_ = 0;
  fd_ = -2;
  // A new baseline, so that bytes of the earlier read are not counted again.
  read_at_start_ = BytesReadByProcess();
  if (enabled_ && unknown_size_) StartThread();
}

}  // namespace tx26
