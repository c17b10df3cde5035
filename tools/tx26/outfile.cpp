#include "tools/tx26/outfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/tx26/tempdir.h"
#include "tools/tx26/tx26.h"

namespace tx26 {

namespace {

// The file a chain of symbolic links ends at, resolved link by link (a
// relative link from its own directory): also when that file does not
// exist yet, as for a dangling link, which is then written through (the
// shell's > creates the file a dangling link names). Empty after too many
// links (a loop).
std::string LinkTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return std::string();
    std::string target(buf.data(), size_t(n));
    const size_t slash = path.find_last_of('/');
    if (target.empty() || target[0] != '/')
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    path = target;
  }
  return std::string();
}

unsigned DefaultMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~unsigned(mask);
}

}  // namespace

bool OutputFile::Open(const std::string &path) {
  path_ = path;
  std::string pattern;
  if (path == "-") {
    if (StdoutClosed()) return false;
    // Gathered in a temporary file and copied out when complete: opening
    // /dev/stdout for writing would cut a file that the shell appends to,
    // and a failed conversion writes nothing.
    to_stdout_ = true;
    const std::string &own = PrivateTempDir();
    const char *tmp = std::getenv("TMPDIR");
    pattern = (!own.empty() ? own : std::string(tmp && *tmp ? tmp : "/tmp")) + "/tx26-stdout-XXXXXX";
  } else {
    // A symbolic link is written through, as the shell's > does: the file
    // it names is replaced (or made, when the link dangles), and the link
    // stays.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      path_ = LinkTarget(path);
      if (path_.empty()) {
        Fail(path + ": too many levels of symbolic links");
        return false;
      }
    }
    if (stat(path_.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        Fail(path + ": is a directory");
        return false;
      }
      if (!S_ISREG(st.st_mode)) {
        writer_name_ = path_;
        return true;
      }
      mode_ = unsigned(st.st_mode) & 07777u;
    } else {
      mode_ = DefaultMode();
    }
    const size_t slash = path_.find_last_of('/');
    std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (base.size() > 200) base.resize(200);  // room for the suffix within a name's limit
    pattern = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + "." + base + ".tx26-XXXXXX";
  }
  WatchSignals();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // The name is given to the signal handler as the file is made (signals
  // blocked in between), so a signal never leaves it behind.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  fd_ = mkostemp(buf.data(), O_CLOEXEC);
  const int err = errno;
  if (fd_ >= 0) SetPendingOutput(buf.data());
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd_ < 0) {
    // The temporary file is made where OUT goes, so its failure is OUT's.
    Fail((to_stdout_ ? "cannot make a temporary file for standard output (" + pattern + ")" : "cannot write " + path) +
         ": " + std::strerror(err));
    return false;
  }
  temp_ = buf.data();
  // The toolkit opens by name; through our own descriptor's name it opens
  // the very file made above, even if the directory changes meanwhile.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  writer_name_ = access(self.c_str(), W_OK) == 0 ? self : temp_;
  return true;
}

namespace {

// Copies the whole file to standard output; false on a failed write.
bool CopyToStdout(int fd) {
  char buf[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buf, sizeof buf, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    at += got;
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(STDOUT_FILENO, buf + put, size_t(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += n;
    }
  }
}

}  // namespace

bool OutputFile::Commit() {
  if (temp_.empty()) return true;
  if (to_stdout_) {
    const bool ok = CopyToStdout(fd_);
    const int err = errno;
    Discard();
    if (!ok) Fail(std::string("cannot write to standard output: ") + std::strerror(err));
    return ok;
  }
  const char *failed = nullptr;
  if (fchmod(fd_, mode_) != 0) {
    failed = "cannot set the permissions of ";
  } else if (fsync(fd_) != 0) {
    failed = "cannot write ";
  } else {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0)
      failed = "cannot write ";
    else if (rename(temp_.c_str(), path_.c_str()) != 0)
      failed = "cannot replace ";
  }
  if (failed) {
    const int err = errno;
    Discard();
    Fail(failed + path_ + ": " + std::strerror(err));
    return false;
  }
  temp_.clear();
  SetPendingOutput(std::string());
  return true;
}

void OutputFile::StartWriteOut() const {
  if (fd_ >= 0 && !to_stdout_) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void OutputFile::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
    SetPendingOutput(std::string());
  }
}

}  // namespace tx26
