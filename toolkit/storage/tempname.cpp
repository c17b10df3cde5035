// The temporary directory and names for temporary files.
//
// The directory is TEMP, else TMP; where neither names one, this platform's
// own convention (TMPDIR, else /tmp) stands in for the current directory.
// '/' is the separator. A directory is never cut: one that does not fit the
// caller's buffer is a failure, because a cut name can be another directory.
#include <atomic>
#include <cstring>
#include <string>

#include "toolkit/storage/platform.h"
#include "toolkit/storage/portable.h"
#include "tx26/bfile.h"
#include "tx26/core.h"

namespace {
// Rises by one for every name probed, shared by every client, never reset.
std::atomic<uint16_t> g_temp_counter{0};

// Names made from the counter repeat after one full turn of it.
constexpr uint32_t kMaxTempTries = 65536;
// The caller's buffer for a temporary name holds at least this much.
constexpr size_t kTempNameSize = 128;

bool is_end_mark(char c) { return c == ';' || c == '/'; }

// The value of one variable as a directory ending in '/', or "" when the
// variable is unset or names nothing. At most two trailing ';' or '/' go
// (the second only when one character is left before it), but a leading
// '/' stays: "/" is the root, not the current directory.
std::string directory_from(const char *value) {
  std::string text = value ? value : "";
  size_t n = text.size();
  if (n >= 2 && is_end_mark(text[n - 1])) --n;
  if (n >= 2 && is_end_mark(text[n - 1])) --n;
  if (n == 1 && text[0] == ';') n = 0;
  text.resize(n);
  if (!text.empty() && text.back() != '/') text.push_back('/');
  return text;
}

std::string temp_directory() {
  for (const char *name : {"TEMP", "TMP", "TMPDIR"}) {
    std::string dir = directory_from(plat::get_env(name));
    if (!dir.empty()) return dir;
  }
  return "/tmp/";
}
}  // namespace

extern "C" {

TX26_API int16_t W_GETTEMPDIRECTORY(char *buffer, uint16_t size) {
  if (!buffer) return 0;
  std::string dir = temp_directory();
  if (dir.size() >= size) {
    W_STRMEMCPY(buffer, "", size);
    return 0;
  }
  W_STRMEMCPY(buffer, dir.c_str(), size);
  return 1;
}

TX26_API int16_t W_GETTEMPFILENAME(const char *dir, const char *prefix, char *out) {
  if (!out) return 0;
  out[0] = '\0';
  // A given directory is used as it stands (its caller supplies the '/').
  std::string directory = dir ? std::string(dir) : temp_directory();
  if (directory.size() >= kTempNameSize) return 0;
  char pre[4];
  W_STRMEMCPY(pre, prefix ? prefix : "$$$", sizeof pre);
  // Anything of that name (an unreadable file, a FIFO, a dangling symlink)
  // makes a name taken. The probe is only a first filter: the caller that
  // creates the file creates it exclusively and asks again when it exists.
  for (uint32_t tries = 0; tries < kMaxTempTries; ++tries) {
    char candidate[kTempNameSize + 16];
    unsigned number = g_temp_counter.fetch_add(1);
    int n = StrFormat(candidate, sizeof candidate, "%s%s%u.TMP", directory.c_str(), pre, number);
    if (n < 0 || size_t(n) >= kTempNameSize) return 0;
    if (!plat::path_exists(candidate)) {
      W_STRMEMCPY(out, candidate, kTempNameSize);
      return 0;
    }
  }
  return 0;
}

}  // extern "C"
