// tx26: a progress bar on stderr for long imports, driven by the import
// callback (one Tick per cell).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tx26 {

class Progress {
 public:
  // Shown only when stderr is a terminal (and stdout is not that same
  // terminal's output stream, which the bar would break into), for inputs
  // of at least kMinBytes.
  static constexpr int64_t kMinBytes = 2 << 20;

  Progress(const std::string &input_path, bool stdout_is_output);
  ~Progress() { Done(); }
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  void Tick() {
    if (enabled_ && (++cells_ & 0xFFF) == 0) Redraw();
  }
  // Erases the bar.
  void Done();
  // For a new read of the input: the count starts again, and the input's
  // descriptor is looked for again.
  void Restart() {
    Done();
    cells_ = 0;
    fd_ = -2;
  }

 private:
  void Redraw();
  int64_t Position();

  bool enabled_ = false;
  bool drawn_ = false;
  int64_t size_ = 0;
  int64_t cells_ = 0;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int fd_ = -2;  // the toolkit's descriptor of the input; -2 not looked for yet, -1 not found
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace tx26
