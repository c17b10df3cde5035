// Format guessing: the first format, in index order, whose filter says the
// file is its own.
#include "toolkit/storage/platform.h"
#include "toolkit/system/registry.h"
#include "toolkit/system/system.h"

int16_t FormatGuess(const char *file_name, int16_t *filter, int16_t *format) {
  if (filter) *filter = -1;
  if (format) *format = -1;
  // A stream (a FIFO, a device) is not guessed: the bytes a filter read to
  // judge it would be missing from the import.
  if (plat::is_special_file(file_name)) return 0;
  for (int16_t f = 0; f < FormatGetCount(); ++f) {
    int16_t owner = FormatGetFilter(f);
    if (owner < 0) return SysReportError(TX26_ERR_FILTER_INDEX);
    if (FilterCallIsFileThisFormat(owner, file_name, f) == 1) {
      if (filter) *filter = owner;
      if (format) *format = f;
      return 1;
    }
    // Any error code ends the guess, one left over from an earlier call
    // included: a filter that could not read the file has reported it.
    if (!SysErrorCodeIsClear()) return 0;
  }
  return 0;
}

extern "C" TX26_API int16_t TSYSGUESSFILEFORMAT(const char *file_name, char *buffer, int16_t size) {
  int16_t format;
  if (!FormatGuess(file_name, nullptr, &format))
    return plat::is_special_file(file_name) ? SysReportError(TX26_ERR_GUESS_FAILED) : 0;
  return TSYSGETFORMATNAME(format, buffer, size);
}
