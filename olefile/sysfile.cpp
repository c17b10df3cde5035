#include "olefile/sysfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace txole {

int open_regular(const char *path, uint64_t *size) {
  int fd;
  // Non-blocking, so that a FIFO in the file's place cannot hang the open;
  // the flag is dropped again for the regular file.
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return -1;
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  *size = uint64_t(st.st_size);
  return fd;
}

int64_t read_at(int fd, void *buf, size_t count, uint64_t offset) {
  char *p = static_cast<char *>(buf);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, p + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

void close_file(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace txole
