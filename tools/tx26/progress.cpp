#include "tools/tx26/progress.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace tx26 {

Progress::Progress(const std::string &input_path, bool stdout_is_output) {
  if (!isatty(STDERR_FILENO)) return;
  if (stdout_is_output && isatty(STDOUT_FILENO)) return;
  struct stat st;
  if (stat(input_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kMinBytes) return;
  enabled_ = true;
  size_ = st.st_size;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  // The first redraw (after the first few thousand cells) shows the bar at
  // once; later ones are at most ten a second.
  last_ = std::chrono::steady_clock::now() - std::chrono::seconds(1);
}

// How far the import has read: the offset of the descriptor on which the
// toolkit reads the input (found once by its device and inode), or -1.
// The offset runs ahead of the parse by the read-ahead only.
int64_t Progress::Position() {
  if (fd_ == -2) {
    fd_ = -1;
    const long limit = sysconf(_SC_OPEN_MAX);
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

void Progress::Redraw() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const int64_t pos = Position();
  constexpr int kWidth = 30;
  char line[128];
  if (pos >= 0) {
    const double done = size_ > 0 ? double(pos < size_ ? pos : size_) / double(size_) : 1.0;
    char bar[kWidth + 1];
    const int filled = int(done * kWidth);
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::snprintf(line, sizeof line, "\r[%s] %3d%%  %lld cells", bar, int(done * 100), static_cast<long long>(cells_));
  } else {
    std::snprintf(line, sizeof line, "\rreading: %lld cells", static_cast<long long>(cells_));
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Done() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace tx26
