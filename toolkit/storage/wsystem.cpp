// Environment, clock, task identity and the fatal-error box.
#include <atomic>
#include <cstring>

#include "toolkit/storage/platform.h"
#include "toolkit/storage/portable.h"
#include "tx26/core.h"

namespace {
std::atomic<int16_t> g_fatal_switch{0};
}

extern "C" {

TX26_API int16_t W_GETENV(const char *name, char *buffer, uint16_t size) {
  W_STRMEMCPY(buffer, "", size);
  const char *value = plat::get_env(name);
  if (!value || !buffer) return 0;
  W_STRMEMCPY(buffer, value, size);
  return 1;
}

TX26_API int16_t W_GETSYSDATE(int16_t *day, int16_t *month, int16_t *year) {
  int d, m, y;
  plat::local_date(&d, &m, &y);
  if (day) *day = int16_t(d);
  if (month) *month = int16_t(m);
  if (year) *year = int16_t(y);
  return 1;
}

TX26_API uint32_t W_GETCURRENTTIME(void) { return plat::milliseconds(); }

TX26_API int32_t W_GETCURRENTTASK(void) { return int32_t(plat::task_id() & 0x7FFFFFFF); }

TX26_API int16_t W_FLAGERRORS(int16_t flag) {
  g_fatal_switch.store(flag);
  return flag;
}

TX26_API int16_t W_FATALERROR(const char *file, int16_t line, int16_t code) {
  if (g_fatal_switch.load() == 0) return 1;
  char text[100];
  if (file) {
    // The box holds 99 characters: a long file name gives up its head, so
    // that the line and the code always show.
    char tail[48];
    int n = StrFormat(tail, sizeof tail, "] Line=[%d] ErrorCode=[%d]", line, code);
    size_t room = sizeof text - 1 - (sizeof "File=[" - 1) - size_t(n);
    size_t len = std::strlen(file);
    if (len > room) file += len - room;
    StrFormat(text, sizeof text, "File=[%s%s", file, tail);
  } else {
    StrFormat(text, sizeof text, "ErrorCode=[%d]", code);
  }
  plat::message_box("TABULEX ERROR", text);
  return 1;
}

}  // extern "C"
