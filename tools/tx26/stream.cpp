#include "tools/tx26/stream.h"

#include <pthread.h>
#include <sched.h>
#include <strings.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tools/tx26/cells.h"
#include "tools/tx26/codepage.h"
#include "tools/tx26/dataset.h"
#include "tools/tx26/progress.h"
#include "tools/tx26/tempdir.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

bool Kept(int16_t type) { return type == CELL_SHORT || type == CELL_DOUBLE || type == CELL_TEXT; }

// The format the first pass reads the source with. ISV and QSV split
// records and fields exactly as CSV does (the same separator and quoting)
// and differ from it only in taking texts for numbers, which can change no
// row or column count, no column attribute and no order; CSV spares the
// number recognition, about 60% of reading such a file.
std::string CountingFormat(const std::string &from) {
  if (strcasecmp(from.c_str(), "ISV") == 0 || strcasecmp(from.c_str(), "QSV") == 0) return "CSV";
  return from;
}

// Places must come row by row, column by column, each after the one
// before; with a known size (from the first pass), also inside it.
struct OrderCheck {
  int32_t last_row = -1;
  int32_t last_col = -1;
  int64_t rows = -1, cols = -1;  // -1: not known yet

  bool Accept(int32_t row, int16_t col) {
    if (row < last_row || (row == last_row && col <= last_col)) return false;
    if (rows >= 0 && (row >= rows || col >= cols)) return false;
    last_row = row;
    last_col = col;
    return true;
  }
};

// ---- the first pass ----------------------------------------------------

struct CountState {
  OrderCheck order;
  bool out_of_order = false;
  Progress *progress = nullptr;
};
CountState *g_count = nullptr;

int16_t CountCallback(int16_t event, intptr_t param) {
  if (event != TXE_STORE || !g_count) return 1;
  auto *in = reinterpret_cast<FILECTX *>(param);
  int16_t type = CELL_NONE;
  uint32_t flags = 0;
  TFILECELLGETATTRIBUTES(in, &type, nullptr, nullptr, &flags);
  // A format given apart from its value (Lotus release 3 keeps a row's
  // formats in a record of their own) is joined with it only in the grid.
  if (!Kept(type) && flags != 0) {
    g_count->out_of_order = true;
    TFILEABORTPROCESS(in, 1, TXA_SILENT);
    return 0;
  }
  if (Kept(type)) {
    int32_t row = 0;
    int16_t col = 0;
    TFILEGETCURSOR(in, &row, &col, nullptr);
    if (!g_count->order.Accept(row, col)) {
      g_count->out_of_order = true;
      TFILEABORTPROCESS(in, 1, TXA_SILENT);  // the rest is read through the grid
      return 0;
    }
  }
  if (g_count->progress) g_count->progress->Tick();
  return 1;
}

// ---- the queue -----------------------------------------------------------

// A cell as it waits in the queue: its fields, then its text with the NUL
// (nothing for a number), so that a chunk of cells stays small enough for
// the processor's caches.
struct QueuedCell {
  int32_t row;
  int16_t col, type, width, decimals;
  uint32_t flags;
  int16_t short_value;
  uint16_t text_bytes;  // with the NUL; 0 for a number
  double double_value;
  const char *text() const { return reinterpret_cast<const char *>(this + 1); }
  size_t size() const { return SizeWith(text_bytes); }
  // The bytes a cell with a text of text_bytes takes in the queue.
  static size_t SizeWith(uint16_t text_bytes) { return (sizeof(QueuedCell) + text_bytes + 7) & ~size_t(7); }
};

// How long the export's side looks for the next chunk before it sleeps.
constexpr int kSpinMicroseconds = 2000;

// Copies n bytes (a multiple of 8, both places 8-byte aligned) without
// taking the target's lines into the cache; StreamFence orders such
// copies before what follows.
void StreamOut(void *to, const void *from, size_t n) {
#if defined(__SSE2__) && defined(__x86_64__)
  auto *t = static_cast<long long *>(to);
  const auto *f = static_cast<const long long *>(from);
  for (size_t i = 0; i < n / 8; ++i) _mm_stream_si64(t + i, f[i]);
#else
  std::memcpy(to, from, n);
#endif
}
// The 32 bytes of a cell's header, put together in registers from its
// fields. Not through a record on the stack: a word read back from fields
// just stored one by one would wait for those stores to leave (a load over
// several smaller stores is not forwarded), several times a cell.
void StreamHeader(QueuedCell *to, int32_t row, int16_t col, int16_t type, int16_t width, int16_t decimals,
                  uint32_t flags, int16_t short_value, uint16_t text_bytes, double double_value) {
#if defined(__SSE2__) && defined(__x86_64__)
  static_assert(sizeof(QueuedCell) == 32 && offsetof(QueuedCell, double_value) == 24, "four words");
  uint64_t value;
  std::memcpy(&value, &double_value, sizeof value);
  auto *t = reinterpret_cast<long long *>(to);
  _mm_stream_si64(t, static_cast<long long>(uint32_t(row) | uint64_t(uint16_t(col)) << 32 |
                                            uint64_t(uint16_t(type)) << 48));
  _mm_stream_si64(t + 1, static_cast<long long>(uint16_t(width) | uint64_t(uint16_t(decimals)) << 16 |
                                                uint64_t(flags) << 32));
  _mm_stream_si64(t + 2, static_cast<long long>(uint16_t(short_value) | uint64_t(text_bytes) << 16));
  _mm_stream_si64(t + 3, static_cast<long long>(value));
#else
  *to = QueuedCell{row, col, type, width, decimals, flags, short_value, text_bytes, double_value};
#endif
}
void StreamFence() {
#if defined(__SSE2__) && defined(__x86_64__)
  _mm_sfence();
#endif
}

// Looks at flag until it is set, pausing between looks, for up to
// microseconds; true when it was set. Where the other thread answers
// soon, waiting this way spares the sleep: a woken thread is often put on
// its waker's processor, and the two then take turns on one processor
// until the scheduler moves one away (milliseconds on a virtual machine).
bool SpinFor(const std::atomic<bool> &flag, int microseconds) {
  // Not with a single processor to run on: the other thread needs it.
  static const bool allowed = [] {
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) >= 2;
  }();
  if (!allowed) return flag.load(std::memory_order_acquire);
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (flag.load(std::memory_order_acquire)) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#elif defined(__aarch64__)
      asm volatile("yield");
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return flag.load(std::memory_order_acquire);
  }
}

// Cells from the import thread to the export, a chunk at a time, so that
// the two threads meet once per chunk rather than once per cell. At most
// max_chunks chunks wait; the import waits while they do.
class CellQueue {
 public:
  static constexpr size_t kChunkBytes = 65536;
  struct Chunk {
    size_t used = 0;
    alignas(8) unsigned char bytes[kChunkBytes];
  };

  explicit CellQueue(size_t max_chunks) : max_chunks_(max_chunks), fill_(std::make_unique<Chunk>()) {}

  // Producer: room for the next cell with a text of any length; null when
  // the export has stopped taking cells (nothing more will be read from
  // the queue). Push(size) counts it in once its size bytes are written.
  QueuedCell *Room() {
    if (fill_->used + sizeof(QueuedCell) + TX_CELL_TEXT + 8 > kChunkBytes && !Publish()) return nullptr;
    return reinterpret_cast<QueuedCell *>(fill_->bytes + fill_->used);
  }
  void Push(size_t size) { fill_->used += size; }
  // Producer: the last cells go; the queue ends after them.
  void Finish() {
    if (fill_->used) Publish();
    std::lock_guard<std::mutex> lock(m_);
    done_ = true;
    queued_.store(true, std::memory_order_release);  // nothing more to wait for
    ready_.notify_all();
  }

  // A thread is woken only when it waits: a wake-up is a system call.

  // Consumer: the first cell not taken yet, waiting for it; null at the
  // end of the queue.
  const QueuedCell *Peek() {
    if (read_ && pos_ < read_->used) return reinterpret_cast<const QueuedCell *>(read_->bytes + pos_);
    SpinFor(queued_, kSpinMicroseconds);
    std::unique_lock<std::mutex> lock(m_);
    if (read_) {
      read_->used = 0;
      spare_.push_back(std::move(read_));
    }
    if (queue_.empty() && !done_) {
      consumer_waits_ = true;
      ready_.wait(lock, [&] { return !queue_.empty() || done_; });
      consumer_waits_ = false;
    }
    if (queue_.empty()) return nullptr;
    read_ = std::move(queue_.front());
    queue_.erase(queue_.begin());
    queued_.store(!queue_.empty() || done_, std::memory_order_relaxed);
    pos_ = 0;
    if (producer_waits_) room_.notify_one();
    return reinterpret_cast<const QueuedCell *>(read_->bytes);
  }
  // Consumer: the cell after the one Peek gave (Peek gave one), waiting
  // for it; null at the end of the queue.
  const QueuedCell *PeekSecond() {
    const size_t next = pos_ + reinterpret_cast<const QueuedCell *>(read_->bytes + pos_)->size();
    if (next < read_->used) return reinterpret_cast<const QueuedCell *>(read_->bytes + next);
    SpinFor(queued_, kSpinMicroseconds);
    std::unique_lock<std::mutex> lock(m_);
    if (queue_.empty() && !done_) {
      consumer_waits_ = true;
      ready_.wait(lock, [&] { return !queue_.empty() || done_; });
      consumer_waits_ = false;
    }
    // A chunk in the queue is never empty, and its bytes stay where they
    // are when Peek takes it.
    return queue_.empty() ? nullptr : reinterpret_cast<const QueuedCell *>(queue_.front()->bytes);
  }
  // Consumer: passes the cell Peek gave.
  void Pop() {
    pos_ += reinterpret_cast<const QueuedCell *>(read_->bytes + pos_)->size();
    __builtin_prefetch(read_->bytes + pos_ + 1024);  // the lines were written on the other thread's processor
  }
  // Consumer: takes no more cells; a producer waiting for room is let go.
  void Close() {
    std::lock_guard<std::mutex> lock(m_);
    closed_ = true;
    room_.notify_all();
  }

 private:
  bool Publish() {
    StreamFence();  // the chunk's bytes are all written before it is handed over
    std::unique_lock<std::mutex> lock(m_);
    if (queue_.size() >= max_chunks_ && !closed_) {
      producer_waits_ = true;
      room_.wait(lock, [&] { return queue_.size() < max_chunks_ || closed_; });
      producer_waits_ = false;
    }
    if (closed_) {
      fill_->used = 0;
      return false;
    }
    queue_.push_back(std::move(fill_));
    queued_.store(true, std::memory_order_release);
    if (consumer_waits_) ready_.notify_one();
    if (!spare_.empty()) {
      fill_ = std::move(spare_.back());
      spare_.pop_back();
    } else {
      lock.unlock();
      fill_ = std::make_unique<Chunk>();
    }
    return true;
  }

  // What the two threads share, under the lock; then each thread's own
  // fields on cache lines of their own, which the other never touches (a
  // line written by one thread and read by the other for every cell would
  // travel between the processors each time).
  const size_t max_chunks_;
  std::mutex m_;
  std::condition_variable ready_, room_;
  std::vector<std::unique_ptr<Chunk>> queue_, spare_;
  bool done_ = false, closed_ = false;
  bool consumer_waits_ = false, producer_waits_ = false;
  // A chunk waits or the queue has ended: what the export's side spins on
  // (written under the lock).
  std::atomic<bool> queued_{false};
  alignas(64) std::unique_ptr<Chunk> fill_;  // the producer's
  alignas(64) std::unique_ptr<Chunk> read_;  // the consumer's
  size_t pos_ = 0;
};

// ---- the import thread -----------------------------------------------------

// What the import tells the export's side ahead of the queue's end: the
// column count to export with (guessed once the first row is whole), or
// that the import ended.
struct Rendezvous {
  std::mutex m;
  std::condition_variable cv;
  bool guessed = false, ended = false;
  uint16_t cols = 0;

  std::atomic<bool> told{false};  // guessed or ended

  void Guess(uint16_t c) {
    std::lock_guard<std::mutex> lock(m);
    guessed = true;
    cols = c;
    told.store(true, std::memory_order_release);
    cv.notify_all();
  }
  void End() {
    std::lock_guard<std::mutex> lock(m);
    ended = true;
    told.store(true, std::memory_order_release);
    cv.notify_all();
  }
  // True when the export may start with the guess before the import ends.
  // The guess mostly comes within a millisecond.
  bool WaitForGuess() {
    SpinFor(told, 20000);
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return guessed || ended; });
    return !ended;
  }
};

struct ProducerState {
  CellQueue *queue = nullptr;
  Transcoder *texts = nullptr;  // made on the import thread
  OrderCheck order;
  // Plain numbers in their exact form, worked out here: the export's
  // thread is the busier one.
  bool exact = false;
  bool out_of_order = false;
  bool left_over = false;  // cells the export never took
  bool read_failed = false;
  int16_t read_error = 0;
  // Ahead of the size: the import guesses the column count once a cell of
  // the second row comes and stops at a cell beyond it (mismatch).
  Rendezvous *ahead = nullptr;
  uint16_t guess_cols = 0;  // 0: not guessed yet
  bool mismatch = false;
  // The source's size and attributes after a whole import; written before
  // the queue ends.
  bool have_final = false;
  FileAttributes final;
};
ProducerState *g_producer = nullptr;

// The cursor cell of in into the queue; false when the import must stop.
bool QueueCell(ProducerState *p, FILECTX *in, int16_t type, int16_t width, int16_t decimals, uint32_t flags) {
  int32_t row = 0;
  int16_t col = 0;
  TFILEGETCURSOR(in, &row, &col, nullptr);
  if (!p->order.Accept(row, col)) {
    p->out_of_order = true;
    return false;
  }
  if (p->ahead) {
    // The column count is guessed at the first cell of the second row (the
    // size then, which the cells and what the import sets make); a cell
    // beyond it ends the guess. A size grown otherwise shows at the end.
    if (p->guess_cols) {
      if (col >= p->guess_cols) {
        p->mismatch = true;
        return false;
      }
    } else if (row >= 1) {
      uint16_t cols = 0;
      TFILEGETACTIVESIZE(in, nullptr, &cols, nullptr);
      p->guess_cols = cols;
      p->ahead->Guess(cols);
    }
  }
  QueuedCell *q = p->queue->Room();
  if (!q) {
    p->left_over = true;
    return false;
  }
  // The cell is made here and then written into the queue past the
  // caches: the queue's lines were last read on the export's processor,
  // and taking them back line by line for writing would cost a wait each.
  int16_t short_value = 0;
  uint16_t text_bytes = 0;
  double double_value = 0.0;
  alignas(8) char text[TX_CELL_TEXT + 8];
  if (type == CELL_SHORT) {
    TFILECELLGETSHORT(in, &short_value);
    if (p->exact) MakeNumberExact(type, 0.0, &decimals, &flags);
  } else if (type == CELL_DOUBLE) {
    TFILECELLGETDOUBLE(in, &double_value);
    if (p->exact) MakeNumberExact(type, double_value, &decimals, &flags);
  } else {
    text[0] = '\0';
    TFILECELLGETALPHA(in, text, TX_CELL_TEXT);
    text_bytes = uint16_t(p->texts->ConvertInPlace(text, TX_CELL_TEXT) + 1);
  }
  StreamHeader(q, row, col, type, width, decimals, flags, short_value, text_bytes, double_value);
  const size_t size = QueuedCell::SizeWith(text_bytes);
  if (size > sizeof(QueuedCell)) StreamOut(q + 1, text, size - sizeof(QueuedCell));
  p->queue->Push(size);
  return true;
}

int16_t ProducerCallback(int16_t event, intptr_t param) {
  if (event != TXE_STORE || !g_producer) return 1;
  auto *in = reinterpret_cast<FILECTX *>(param);
  ProducerState *p = g_producer;
  // Read straight into the queue, the text too.
  int16_t type = CELL_NONE, width = 0, decimals = 0;
  uint32_t flags = 0;
  TFILECELLGETATTRIBUTES(in, &type, &width, &decimals, &flags);
  bool stop;
  if (Kept(type)) {
    stop = !QueueCell(p, in, type, width, decimals, flags);
  } else {
    // As in the first pass: a format apart from its value needs the grid.
    if (flags == 0) return 1;
    p->out_of_order = true;
    stop = true;
  }
  if (stop) {
    TFILEABORTPROCESS(in, 1, TXA_SILENT);
    return 0;
  }
  return 1;
}

// The second import; the export's side shows the progress.
void ImportThread(const std::string &path, const std::string &format, const ConvertPolicy &policy,
                  ProducerState *state, TextCounts *counts) {
  BlockCleanupSignals();
  Transcoder texts(policy.from_encoding, policy.to_encoding);
  state->texts = &texts;
  // Each thread that calls the toolkit is a client of its own.
  if (!TSYSINIT(kInitOptions)) {
    state->read_failed = true;
    state->read_error = TX26_ERR_MAX_CLIENTS;
  } else {
    g_producer = state;
    FILECTX *in = StreamImport(path, format, ProducerCallback, nullptr, TXF_ANYSIZE);
    g_producer = nullptr;
    if (!in) {
      state->read_failed = true;
      state->read_error = ErrorCode();
    } else {
      state->final = ReadFileAttributes(in);
      state->have_final = true;
      TFILECLOSE(in);
    }
    TSYSEXIT(0);
  }
  counts->replaced = texts.replaced();
  counts->cut = texts.cut();
  state->texts = nullptr;
  state->queue->Finish();
  if (state->ahead) state->ahead->End();
}

// ---- the export --------------------------------------------------------------

// Counts the cells the export takes and passes the hint on every
// kWrittenCells of them.
struct WrittenCount {
  const WrittenHint *hint = nullptr;
  uint32_t cells = 0;
  void Took() {
    if (++cells < kWrittenCells) return;
    cells = 0;
    if (hint && *hint) (*hint)();
  }
};

// The export's side of the queue, on the calling thread.
struct ConsumerState {
  CellQueue *queue = nullptr;
  Progress *progress = nullptr;
  WrittenCount written;
  // The cell last given to the export, while it heads the queue; a cell
  // passed over without having been given lies outside the size the first
  // pass saw: the source changed between the passes.
  const QueuedCell *given = nullptr;
  bool changed = false;
  // Ahead of the size: the export started with the guessed column count
  // and one row; the rows grow as cells come, and at the queue's end the
  // import's size must be the one exported (otherwise size_differs).
  ProducerState *ahead = nullptr;
  int32_t rows = 0;
  uint16_t cols = 0;
  bool size_differs = false;
};
ConsumerState *g_consumer = nullptr;

// Gives the cursor cell of out the cell's attributes and value.
void SetFetched(FILECTX *out, int16_t type, int16_t width, int16_t decimals, uint32_t flags, int16_t short_value,
                double double_value, const char *text) {
  TFILECELLSETATTRIBUTES(out, type, width, decimals, flags);
  switch (type) {
    case CELL_SHORT: TFILECELLSETSHORT(out, short_value); break;
    case CELL_DOUBLE: TFILECELLSETDOUBLE(out, &double_value); break;
    default: TFILECELLSETALPHA(out, text); break;
  }
}

// Event TXE_FETCH: the cursor carries the place the export wants. The
// head of the queue answers it when it is that place; cells before it
// (given already: the close asks for (0, 0) before the export does) are
// passed over; otherwise the place is empty.
int16_t Answer(ConsumerState *k, FILECTX *out, int32_t row, int16_t col) {
  for (;;) {
    const QueuedCell *c = k->queue->Peek();
    if (!c) return 0;
    if (c->row < row || (c->row == row && c->col < col)) {
      if (c == k->given)
        k->given = nullptr;
      else
        k->changed = true;
      k->queue->Pop();
      continue;
    }
    if (c->row != row || c->col != col) return 0;
    SetFetched(out, c->type, c->width, c->decimals, c->flags, c->short_value, c->double_value, c->text());
    if (c != k->given) {
      if (k->progress) k->progress->Tick();
      k->written.Took();
    }
    k->given = c;
    return 1;
  }
}

// Ahead of the size, at the last place of the rows exported so far: the
// next cell's row is exported too; after the last cell, the rest of the
// import's rows. The export is stopped (nothing it wrote is kept) when the
// import stopped or its size is not the one exported.
void Extend(ConsumerState *k, FILECTX *out, int32_t row) {
  const QueuedCell *next = k->queue->Peek();
  if (next && next == k->given) next = k->queue->PeekSecond();
  if (next) {
    // Inside the guessed columns (the import checks), so on a later row.
    k->rows = next->row + 1;
    TFILESETACTIVESIZE(out, k->rows, k->cols, 1);
    return;
  }
  const ProducerState *p = k->ahead;
  if (p->have_final && !p->mismatch && !p->out_of_order && p->final.cols == k->cols && p->final.rows > row &&
      p->final.planes <= 1) {
    k->rows = p->final.rows;
    TFILESETACTIVESIZE(out, k->rows, k->cols, p->final.planes);
    return;
  }
  k->size_differs = p->have_final;
  TFILEABORTPROCESS(out, 1, TXA_SILENT);
}

int16_t FetchCallback(int16_t event, intptr_t param) {
  if (event != TXE_FETCH || !g_consumer) return 0;
  ConsumerState *k = g_consumer;
  auto *out = reinterpret_cast<FILECTX *>(param);
  int32_t row = 0;
  int16_t col = 0;
  TFILEGETCURSOR(out, &row, &col, nullptr);
  const int16_t r = Answer(k, out, row, col);
  if (k->ahead && row == k->rows - 1 && col == k->cols - 1) Extend(k, out, row);
  return r;
}

}  // namespace

bool IsStreamTarget(const std::string &format) { return IsSeparatedText(format); }

// The cells the queue may hold while the first pass runs: 10 MiB, so
// that the second import, started beside the first pass, can run ahead of
// the export by the whole of an ordinary file.
constexpr size_t kQueueChunks = 160;

// The import thread runs on any processor the calling thread may use but
// the one it is on: otherwise the two are often started on one processor
// and take turns there for milliseconds before one is moved.
void KeepOffThisProcessor(std::thread &thread) {
  cpu_set_t cpus;
  const int here = sched_getcpu();
  if (here < 0 || sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2 || !CPU_ISSET(here, &cpus))
    return;
  CPU_CLR(here, &cpus);
  pthread_setaffinity_np(thread.native_handle(), sizeof cpus, &cpus);
}

// An import on a thread of its own (its own client) filling a queue: made
// running; at the end, or when the conversion ends early, the queue stops
// taking cells (a waiting import aborts) and the thread is joined.
struct QueuedImport {
  CellQueue queue{kQueueChunks};
  ProducerState producer;
  TextCounts counts;
  std::thread thread;

  QueuedImport(const std::string &path, const std::string &format, const ConvertPolicy &policy,
               Rendezvous *ahead) {
    producer.queue = &queue;
    producer.exact = policy.exact_numbers;
    producer.ahead = ahead;
    thread = std::thread(ImportThread, path, format, std::cref(policy), &producer, &counts);
    KeepOffThisProcessor(thread);
  }
  ~QueuedImport() { Join(); }
  void Join() {
    if (!thread.joinable()) return;
    queue.Close();
    thread.join();
  }
};

// Opens the target for the export and gives it its attributes (set_up):
// null, with the outcome, when that fails.
template <class SetUp>
FILECTX *OpenTarget(const std::string &writer_name, const std::string &to, SetUp &&set_up, StreamOutcome *outcome) {
  TSYSCLEARERRORCODE();
  FILECTX *out = nullptr;
  if (!TFILEOPENWRITEEX(&out, writer_name.c_str(), to.c_str(), TXF_NOSTORE | TXF_ANYSIZE, FetchCallback)) {
    outcome->result = StreamResult::WriteFailed;
    outcome->write_error = ErrorCode();
    return nullptr;
  }
  TSYSCLEARERRORCODE();
  set_up(out);
  if (const int16_t code = ErrorCode()) {
    TFILEABORTPROCESS(out, 1, TXA_SILENT);
    TFILECLOSE(out);
    outcome->result = StreamResult::WriteFailed;
    outcome->write_error = code;
    return nullptr;
  }
  return out;
}

// How the export of the queued cells ended.
struct ExportEnd {
  int16_t write_error = 0;
  // Cells passed over without being given, left after the export, or never
  // taken: the source is not the one the export's size came from.
  bool changed = false;
};

// Runs the export of out (closing it) with the import's cells, then ends
// the import.
ExportEnd RunExport(FILECTX *out, ConsumerState *consumer, QueuedImport *import, Progress *progress) {
  ExportEnd end;
  g_consumer = consumer;
  TSYSCLEARERRORCODE();
  TFILECLOSE(out);  // runs the export
  end.write_error = ErrorCode();
  g_consumer = nullptr;
  import->Join();
  if (progress) progress->Done();
  // Past the last cell given, the queue ends: a cell left lies beyond the
  // size the export had.
  const QueuedCell *rest = import->queue.Peek();
  if (rest && rest == consumer->given) {
    import->queue.Pop();
    rest = import->queue.Peek();
  }
  end.changed = consumer->changed || rest != nullptr || import->producer.left_over;
  return end;
}

namespace {

// The source read once, the export started beside the import as soon as
// the first row is whole, with the columns it has then: true, with the
// outcome, unless the source's size turned out to differ from the guess
// (what was written is not kept; the two passes below run instead).
bool StreamAhead(const std::string &in_path, const std::string &from, const std::string &writer_name,
                 const std::string &to, Progress *progress, const ConvertPolicy &policy, const WrittenHint &written,
                 StreamOutcome *outcome) {
  Rendezvous rendezvous;
  QueuedImport import(in_path, from, policy, &rendezvous);
  const ProducerState &producer = import.producer;
  const bool ahead = rendezvous.WaitForGuess();
  if (!ahead) {
    // The import ended first: its size and attributes are known.
    if (producer.mismatch) return false;
    if (producer.out_of_order || producer.read_failed) {
      import.Join();
      outcome->result = producer.out_of_order ? StreamResult::OutOfOrder : StreamResult::ReadFailed;
      outcome->read_error = producer.read_error;
      return true;
    }
  }

  Transcoder names(policy.from_encoding, policy.to_encoding);
  FILECTX *out = OpenTarget(
      writer_name, to,
      [&](FILECTX *target) {
        if (ahead)
          TFILESETACTIVESIZE(target, 1, rendezvous.cols, 1);
        else
          WriteFileAttributes(producer.final, target, &names);
      },
      outcome);
  if (!out) return true;

  ConsumerState consumer;
  consumer.queue = &import.queue;
  consumer.progress = progress;
  consumer.written.hint = &written;
  if (ahead) {
    consumer.ahead = &import.producer;
    consumer.rows = 1;
    consumer.cols = rendezvous.cols;
  }
  const ExportEnd end = RunExport(out, &consumer, &import, progress);
  if (producer.mismatch || consumer.size_differs) return false;
  // The column names are not exported (separated text has none), but
  // their transcoding is counted as in the two passes.
  if (ahead && producer.have_final) WriteFileAttributes(producer.final, nullptr, &names);
  if (producer.out_of_order) {
    outcome->result = StreamResult::OutOfOrder;
  } else if (producer.read_failed && !producer.left_over) {
    outcome->result = StreamResult::ReadFailed;
    outcome->read_error = producer.read_error;
  } else if (end.write_error) {
    outcome->result = StreamResult::WriteFailed;
    outcome->write_error = end.write_error;
  } else if (end.changed) {
    outcome->result = StreamResult::OutOfOrder;
  }
  outcome->counts.replaced = import.counts.replaced + names.replaced();
  outcome->counts.cut = import.counts.cut + names.cut();
  return true;
}

StreamOutcome StreamTwoPass(const std::string &in_path, const std::string &from, const std::string &writer_name,
                            const std::string &to, Progress *progress, const ConvertPolicy &policy,
                            const WrittenHint &written) {
  StreamOutcome outcome;
  // The second import starts at once on its own thread and fills the
  // queue while the first pass learns the size; it does not know the size
  // yet, so the export's side checks that every cell lies inside it.
  QueuedImport import(in_path, from, policy, nullptr);

  // The first pass: the size, and whether the cells come in order.
  CountState count;
  count.progress = progress;
  g_count = &count;
  FILECTX *in = StreamImport(in_path, CountingFormat(from), CountCallback, progress, TXF_ANYSIZE);
  g_count = nullptr;
  if (count.out_of_order) {
    if (in) TFILECLOSE(in);
    outcome.result = StreamResult::OutOfOrder;
    return outcome;
  }
  if (!in) {
    outcome.result = StreamResult::ReadFailed;
    outcome.read_error = ErrorCode();
    return outcome;
  }
  const FileAttributes attributes = ReadFileAttributes(in);
  TFILECLOSE(in);

  Transcoder names(policy.from_encoding, policy.to_encoding);
  FILECTX *out = OpenTarget(
      writer_name, to, [&](FILECTX *target) { WriteFileAttributes(attributes, target, &names); }, &outcome);
  if (!out) return outcome;

  // The export, taking the second import's cells from the queue.
  if (progress) progress->Restart();
  ConsumerState consumer;
  consumer.queue = &import.queue;
  consumer.progress = progress;
  consumer.written.hint = &written;
  const ExportEnd end = RunExport(out, &consumer, &import, progress);
  const ProducerState &producer = import.producer;
  if (producer.out_of_order || (end.changed && !end.write_error)) {
    // A source that changed between the passes ends here too.
    outcome.result = StreamResult::OutOfOrder;
  } else if (end.write_error) {
    outcome.result = StreamResult::WriteFailed;
    outcome.write_error = end.write_error;
  } else if (producer.read_failed) {
    outcome.result = StreamResult::ReadFailed;
    outcome.read_error = producer.read_error;
  }
  outcome.counts.replaced = import.counts.replaced + names.replaced();
  outcome.counts.cut = import.counts.cut + names.cut();
  return outcome;
}

}  // namespace

StreamOutcome StreamConvert(const std::string &in_path, const std::string &from, const std::string &writer_name,
                            const std::string &to, Progress *progress, const ConvertPolicy &policy,
                            const WrittenHint &written) {
  StreamOutcome outcome;
  if (StreamAhead(in_path, from, writer_name, to, progress, policy, written, &outcome)) return outcome;
  if (progress) progress->Restart();
  return StreamTwoPass(in_path, from, writer_name, to, progress, policy, written);
}

namespace {

// The data set being streamed: the export's fetch callback reads it up to
// the place asked for.
struct DataSetPull {
  DataSetSheet *sheet = nullptr;
  CellAdapter adapter;
  Cell next;
  bool have = false, ended = false, failed = false;
  Progress *progress = nullptr;
  WrittenCount written;
};
DataSetPull *g_pull = nullptr;

int16_t PullCallback(int16_t event, intptr_t param) {
  if (event != TXE_FETCH || !g_pull) return 0;
  auto *out = reinterpret_cast<FILECTX *>(param);
  DataSetPull *p = g_pull;
  int32_t row = 0;
  int16_t col = 0;
  TFILEGETCURSOR(out, &row, &col, nullptr);
  for (;;) {
    if (!p->have) {
      if (p->ended) return 0;
      const int r = p->sheet->Next(&p->next);
      if (r <= 0) {
        p->ended = true;
        p->failed = r < 0;
        if (p->failed) TFILEABORTPROCESS(out, 1, TXA_SILENT);
        return 0;
      }
      p->adapter.Apply(&p->next);
      p->have = true;
      if (p->progress) p->progress->Tick();
      p->written.Took();
    }
    const Cell &c = p->next;
    if (c.row < row || (c.row == row && c.col < col)) {
      p->have = false;  // asked for already (the close asks for (0, 0) first)
      continue;
    }
    if (c.row != row || c.col != col) return 0;
    // Kept until a later place is asked for: the close's first look at
    // (0, 0) is not the export's. (Adapted already.)
    SetFetched(out, c.type, c.width, c.decimals, c.flags, c.short_value, c.double_value, c.text);
    return 1;
  }
}

}  // namespace

StreamOutcome StreamDataSet(DataSetSheet *sheet, const std::string &writer_name, const std::string &to,
                            Progress *progress, const ConvertPolicy &policy, const WrittenHint &written) {
  StreamOutcome outcome;
  Cell c;
  int r;
  while ((r = sheet->Next(&c)) > 0)
    if (progress) progress->Tick();
  if (r < 0) {
    outcome.result = StreamResult::ReadFailed;
    return outcome;
  }
  const int64_t rows = sheet->rows();
  if (!sheet->Rewind()) {
    outcome.result = StreamResult::ReadFailed;
    return outcome;
  }
  if (progress) progress->Restart();
  TSYSCLEARERRORCODE();
  FILECTX *out = nullptr;
  if (!TFILEOPENWRITEEX(&out, writer_name.c_str(), to.c_str(), TXF_NOSTORE | TXF_ANYSIZE, PullCallback)) {
    outcome.result = StreamResult::WriteFailed;
    outcome.write_error = ErrorCode();
    return outcome;
  }
  Transcoder texts(policy.from_encoding, policy.to_encoding);
  for (int col = 0; col < sheet->columns(); ++col) {
    int16_t type, width, decimals;
    uint32_t flags;
    sheet->ColumnAttributes(col, &type, &width, &decimals, &flags);
    std::string name;
    texts.Convert(sheet->name(col).data(), sheet->name(col).size(), &name, 19);
    TFILECOLSETATTRIBUTES(out, uint16_t(col), type, width, decimals, flags, name.c_str());
  }
  TFILESETACTIVESIZE(out, int32_t(rows), uint16_t(sheet->columns()), 1);
  DataSetPull pull;
  pull.sheet = sheet;
  pull.adapter.texts = &texts;
  pull.adapter.exact_numbers = policy.exact_numbers;
  pull.progress = progress;
  pull.written.hint = &written;
  g_pull = &pull;
  TSYSCLEARERRORCODE();
  TFILECLOSE(out);  // runs the export
  const int16_t write_error = ErrorCode();
  g_pull = nullptr;
  if (progress) progress->Done();
  if (pull.failed) {
    outcome.result = StreamResult::ReadFailed;
  } else if (write_error) {
    outcome.result = StreamResult::WriteFailed;
    outcome.write_error = write_error;
  }
  outcome.counts.replaced = texts.replaced();
  outcome.counts.cut = texts.cut();
  return outcome;
}

}  // namespace tx26
