// Library start and stop, the client table, the error state and debug mode.
#include <cstring>

#include "toolkit/system/state.h"
#include "toolkit/system/system.h"
#include "tx26/core.h"

using sys::g_client_count;
using sys::g_clients;

namespace {

// Each bit has a row in SysPoolClassOf. Keep the two in step: TSYSINIT adds the default class when
// none of these bits is set.
constexpr uint32_t kPoolClassBits = 0x0800u | 0x0400u | 0x0200u | 0x0100u | 0x0080u;

// Runs fn on the calling task's slot under the lock: 1, or 0 after
// reporting 152 when the task has no slot.
template <class Fn>
int16_t WithOwnSlot(Fn fn) {
  const int32_t me = W_GETCURRENTTASK();
  {
    sys::Lock lock;
    int16_t slot = sys::FindClient(me);
    if (slot >= 0) {
      // fn runs with the lock held, so it must not report an error or call anything else that
      // takes the lock.
      fn(g_clients[slot]);
      return 1;
    }
  }
  return SysReportError(TX26_ERR_CLIENT_INDEX);
}

}  // namespace

// The result is 0 on every path, so a failing routine can return this call directly. The caller
// must have released the lock, because it is taken again here.
int16_t SysReportError(int16_t code, const char *file, int16_t line) {
  const int32_t me = W_GETCURRENTTASK();
  TSYSERRORHANDLER handler;
  uint32_t data;
  {
    sys::Lock lock;
    int16_t slot = sys::FindClient(me);
    if (slot < 0) return 0;
    // The handler and its data are copied under the same lock as a matching pair, since they are
    // used after its release.
    g_clients[slot].error_code = code;
    handler = g_clients[slot].handler;
    data = g_clients[slot].handler_data;
  }
  // The handler is application code: it runs without the lock and may call
  // back into the toolkit.
  int16_t answer = handler ? SysCallApplication(handler, int16_t(TX26_EVENT_ERROR), code, data,
                                                file, line, uint32_t(0))
                           : int16_t(1);
  // A handler that answers 0 suppresses the box. With no handler the answer is 1, and W_FATALERROR
  // then shows the box only while its switch is on.
  if (answer) W_FATALERROR(file, line, code);
  return 0;
}

int16_t SysErrorCodeIsClear() {
  int16_t code = 0;
  if (!WithOwnSlot([&](sys::ClientEntry &c) { code = c.error_code; })) return 0;
  return code == 0 ? 1 : 0;
}

int16_t SysClientSlot() {
  const int32_t me = W_GETCURRENTTASK();
  sys::Lock lock;
  return sys::FindClient(me);
}

int16_t SysClientOptions(int16_t slot, uint32_t *options) {
  if (slot < 0 || slot >= TX26_MAX_CLIENTS) return 0;
  sys::Lock lock;
  // A free slot still holds its last client's options, so the task field decides whether they
  // count.
  if (g_clients[slot].task == 0) return 0;
  if (options) *options = g_clients[slot].options;
  return 1;
}

int16_t SysPoolClassOf(uint32_t options, SysPoolClass *out) {
  static const struct {
    uint32_t bit;
    SysPoolClass pool;
  } kClasses[] = {
      {0x0800u, {3000, 2000, 4}},  {0x0400u, {8000, 2000, 4}},    {0x0200u, {8000, 3000, 6}},
      {0x0100u, {16000, 3000, 8}}, {0x0080u, {32000, 3000, 100}},
  };
  // The first matching row wins when several bits are set: 0x0A00 contains 0x0800 and 0x0200 and
  // gets 3000, 2000, 4.
  for (const auto &c : kClasses)
    if (options & c.bit) {
      if (out) *out = c.pool;
      return 1;
    }
  return 0;
}

extern "C" {

TX26_API int16_t TSYSINIT(uint32_t options) {
  const int32_t me = W_GETCURRENTTASK();
  sys::Lock lock;
  // The first client builds the registry. The caller has no slot yet, so
  // the reports of a failure here record nothing.
  if (g_client_count == 0 && !sys::RegistryBuild(lock)) {
    // Each failure path unlocks before reporting, because SysReportError takes the same lock and a
    // thread must not take it twice.
    lock.unlock();
    return SysReportError(TX26_ERR_FILTER_INIT);
  }
  if (g_client_count >= TX26_MAX_CLIENTS) {
    lock.unlock();
    return SysReportError(TX26_ERR_MAX_CLIENTS);
  }
  if (g_client_count == 0)
    for (auto &c : g_clients) c.task = 0;
  if (sys::FindClient(me) >= 0) {
    lock.unlock();
    return SysReportError(TX26_ERR_EXTRA_INIT);
  }
  // Task 0 marks a free slot, so searching for it yields the lowest free one.
  int16_t slot = sys::FindClient(0);
  if (slot < 0) {
    lock.unlock();
    return SysReportError(TX26_ERR_MAX_CLIENTS);
  }
  sys::ClientEntry &c = g_clients[slot];
  // Wipes the error code, handler and debug mode that the slot's previous client left behind.
  c = sys::ClientEntry{};
  c.task = me;
  ++g_client_count;
  if ((options & 0xFFFFu & kPoolClassBits) == 0) options |= TX26_POOL_DEFAULT;
  c.options |= options;
  return 1;
}

TX26_API int16_t TSYSEXIT(uint32_t) {
  const int32_t me = W_GETCURRENTTASK();
  sys::Lock lock;
  int16_t slot = g_client_count == 0 ? -1 : sys::FindClient(me);
  if (slot < 0) {
    lock.unlock();
    return SysReportError(TX26_ERR_INIT_EXIT_MISMATCH);
  }
  // The slot is freed before the teardown, so an error reported by a filter that is shutting down
  // finds no client and records nothing.
  g_clients[slot].task = 0;
  --g_client_count;
  if (g_client_count == 0) sys::RegistryTeardown(lock);
  return 1;
}

TX26_API int16_t TSYSSETERRORCODE(int16_t code) {
  return WithOwnSlot([&](sys::ClientEntry &c) { c.error_code = code; });
}

TX26_API int16_t TSYSGETERRORCODE(int16_t *code) {
  return WithOwnSlot([&](sys::ClientEntry &c) {
    if (code) *code = c.error_code;
  });
}

TX26_API int16_t TSYSCLEARERRORCODE(void) {
  const int32_t me = W_GETCURRENTTASK();
  sys::Lock lock;
  // Unlike TSYSSETERRORCODE, a task without a slot is no error here and still gets 1.
  int16_t slot = sys::FindClient(me);
  if (slot >= 0) g_clients[slot].error_code = 0;
  return 1;
}

TX26_API int16_t TSYSSETERRORHANDLER(TSYSERRORHANDLER handler, uint32_t data) {
  return WithOwnSlot([&](sys::ClientEntry &c) {
    c.handler = handler;
    c.handler_data = data;
  });
}

TX26_API int16_t TSYSSETDEBUGMODE(int16_t mode) {
  // The slot comes first, so an unregistered task cannot change the global switch. If one client
  // sets 1 and another then sets 0, the first still reads back 1 although the switch is off.
  if (!WithOwnSlot([&](sys::ClientEntry &c) { c.debug_mode = mode; })) return 0;
  // One switch for the whole library: the last caller decides for everyone.
  W_FLAGERRORS(mode);
  return 1;
}

TX26_API int16_t TSYSGETDEBUGMODE(int16_t *mode) {
  return WithOwnSlot([&](sys::ClientEntry &c) {
    if (mode) *mode = c.debug_mode;
  });
}

TX26_API int16_t TSYSGETVERSION(int16_t *major, int16_t *minor) {
  if (major) *major = TX26_VERSION_MAJOR;
  if (minor) *minor = TX26_VERSION_MINOR;
  return 1;
}

}  // extern "C"
