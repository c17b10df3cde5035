// tx26: a progress line on stderr for long imports, driven by the import
// callback (one Tick per cell). For an input of unknown size (a pipe, a
// device) a thread of its own redraws it as well, with the bytes read so
// far, so that it moves also while no cell comes (a file of empty lines).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace tx26 {

class Progress {
 public:
  // Shown only when stderr is a terminal, for regular inputs of at least
  // kMinBytes and for inputs of unknown size. When stdout is that same
  // terminal and is the output (the dump), the bar would break into it: a
  // regular input shows none, an input of unknown size shows the line
  // until the first cell comes.
  static constexpr int64_t kMinBytes = 2 << 20;

  Progress(const std::string &input_path, bool stdout_is_output);
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  void Tick() {
    if (!enabled_) return;
    if (yield_on_cell_) return YieldToOutput();
    // One thread ticks at a time; the drawing thread only reads the count.
    const int64_t n = cells_.load(std::memory_order_relaxed) + 1;
    cells_.store(n, std::memory_order_relaxed);
    if ((n & 0xFFF) == 0) Redraw(false);
  }
  // Erases the bar (and stops the thread).
  void Done();
  // For a new read of the input: the count starts again, and the input's
  // descriptor is looked for again.
  void Restart();

 private:
  void Redraw(bool from_thread);
  void YieldToOutput();
  int64_t Position();
  static int64_t BytesReadByProcess();
  void StartThread();
  void StopThread();

  bool enabled_ = false;
  bool unknown_size_ = false;
  bool yield_on_cell_ = false;
  bool drawn_ = false;
  int64_t size_ = 0;
  std::atomic<int64_t> cells_{0};
  int64_t read_at_start_ = 0;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int fd_ = -2;  // the toolkit's descriptor of the input; -2 not looked for yet, -1 not found
  std::chrono::steady_clock::time_point last_{};
  std::mutex draw_;  // one drawer at a time
  std::mutex m_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tx26
