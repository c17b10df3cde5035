// The platform layer: the few operating-system services that the toolkit
// needs, in one place. Everything above it is portable code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace plat {

// Memory: zero-filled blocks; nullptr when refused.
void *alloc_zeroed(size_t size);
void free_block(void *p);

// Identity of the calling thread (a client task): nonzero, never reused
// within the process.
uint32_t task_id();

// The message box: one line of text with a title. The default sink writes
// "title: text" as one line to stderr and never blocks; tests and hosts
// may replace it (nullptr restores the default).
using MessageSink = void (*)(const char *title, const char *text, void *user);
void set_message_sink(MessageSink sink, void *user);
void message_box(const char *title, const char *text);

// Free memory in bytes as the system reports it.
uint64_t free_memory();

// Local date of the system clock: day 1-31, month 0-11, years since 1900.
void local_date(int *day, int *month, int *year);
// Milliseconds of a monotonic clock, wrapping at 32 bits.
uint32_t milliseconds();

// Environment lookup; nullptr when the variable is not set.
const char *get_env(const char *name);

// Files: descriptors are opened with O_CLOEXEC; reads and writes retry on
// EINTR, and writes loop over partial writes until done or an error.
int open_file(const char *path, int oflags, int mode = 0666);
ssize_t read_file(int fd, void *buf, size_t count);
ssize_t write_file(int fd, const void *buf, size_t count);
int64_t seek_file(int fd, int64_t offset, int whence);
int close_file(int fd);
int erase_file(const char *path);
// Whether anything at all has this name (a file, directory, FIFO, or a
// symlink, dangling or not): never opens it and never follows a link.
bool path_exists(const char *path);
// Whether the name (links followed) is something other than a regular
// file: a FIFO, device, socket or directory, which a guess may not read
// (what it reads is gone for the import).
bool is_special_file(const char *path);
// Creates a new file exclusively (never follows a symlink, mode 0600);
// returns the descriptor, or -1 with errno set (EEXIST when the name exists).
int create_exclusive(const char *path);

// Number formatting and scanning in the C locale whatever the host set:
// while an object of this class lives, the calling thread uses the C locale.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope &) = delete;
  CLocaleScope &operator=(const CLocaleScope &) = delete;

 private:
  void *saved_;
};

}  // namespace plat
