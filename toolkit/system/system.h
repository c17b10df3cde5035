// Clients and the error state, for the rest of the toolkit.
//
// Locking: the client table, the client count and the registry are guarded
// by one lock inside this folder. No function here holds it when it returns
// or while it calls code outside this folder (error handler, filter entry
// points), so callers never run with it held and may call any toolkit
// routine, including the application's own code, directly.
#pragma once

#include <cstdint>
#include <utility>

#include "tx26/system.h"

// Records a failure for the calling task: stores the code, runs the task's
// error handler and, unless the handler answers 0, the fatal-error box.
// Nothing happens for a task without a client slot. Always returns 0, so a
// failing routine can `return SysReportError(code);`.
int16_t SysReportError(int16_t code, const char *file = nullptr, int16_t line = 0);

// 1 when the calling task's error code is 0; otherwise 0 (an unregistered
// caller is reported as 152 and also gets 0).
int16_t SysErrorCodeIsClear();

// The calling task's client slot (0 to 63), or -1 when it has none.
// Records nothing.
int16_t SysClientSlot();

// The options word of the client in `slot`: 1 and *options set, or 0 when
// the slot is out of range or free. Records nothing.
int16_t SysClientOptions(int16_t slot, uint32_t *options);

// The memory pool size class chosen by a client's options word.
struct SysPoolClass {
  uint16_t page_size;   // bytes per page
  int16_t page_limit;   // pages at most
  int16_t cache_pages;  // pages held in memory
};
// 1 with *out filled from the first of the five class bits set in the low
// 16 bits of options (0x800, 0x400, 0x200, 0x100, 0x80); 0 when none is set.
int16_t SysPoolClassOf(uint32_t options, SysPoolClass *out);

// True while the calling thread holds the system lock (only ever inside
// this folder); for assertions.
bool SysLockHeld();

// Runs application code (a callback of the application) on the calling
// thread. The system lock is never held by a caller outside this folder, so
// this only checks that in debug builds; use it to mark the call-outs.
template <class Fn, class... Args>
decltype(auto) SysCallApplication(Fn &&fn, Args &&...args) {
#ifndef NDEBUG
  if (SysLockHeld()) __builtin_trap();
#endif
  return std::forward<Fn>(fn)(std::forward<Args>(args)...);
}
