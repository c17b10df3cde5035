// The temporary directory and names for temporary files.
#include <atomic>
#include <cstring>

#include "toolkit/storage/portable.h"
#include "tx26/bfile.h"
#include "tx26/core.h"

namespace {
std::atomic<uint16_t> g_temp_counter{0};
}

extern "C" {

TX26_API int16_t W_GETTEMPDIRECTORY(char *buffer, uint16_t size) {
  if (!buffer) return 0;
  char text[128];
  if (!W_GETENV("TEMP", text, sizeof text) && !W_GETENV("TMP", text, sizeof text) &&
      !W_GETENV("TMPDIR", text, sizeof text))
    W_STRMEMCPY(text, "/tmp", sizeof text);
  size_t n = std::strlen(text);
  for (int i = 0; i < 2 && n >= 2 && (text[n - 1] == ';' || text[n - 1] == '/'); ++i) text[--n] = '\0';
  if (n > 0 && text[n - 1] != '/') {
    text[n++] = '/';
    text[n] = '\0';
  }
  W_STRMEMCPY(buffer, text, size);
  return 1;
}

TX26_API int16_t W_GETTEMPFILENAME(const char *dir, const char *prefix, char *out) {
  char directory[128];
  if (dir) {
    if (std::strlen(dir) > 127) {
      out[0] = '\0';
      return 0;
    }
    W_STRMEMCPY(directory, dir, sizeof directory);
  } else if (!W_GETTEMPDIRECTORY(directory, sizeof directory)) {
    directory[0] = '\0';
  }
  char pre[4];
  W_STRMEMCPY(pre, prefix ? prefix : "$$$", sizeof pre);
  for (;;) {
    char candidate[160];
    uint16_t number = g_temp_counter.fetch_add(1);
    int n = StrFormat(candidate, sizeof candidate, "%s%s%u.TMP", directory, pre, unsigned(number));
    if (n < 0 || n >= 128) {
      out[0] = '\0';
      return 0;
    }
    if (!BFILEEXISTS(candidate, 0)) {
      W_STRMEMCPY(out, candidate, 128);
      return 0;
    }
  }
}

}  // extern "C"
