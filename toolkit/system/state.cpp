// The system lock and the shared tables.
#include "toolkit/system/state.h"

#include <cassert>
#include <condition_variable>

#include "toolkit/system/system.h"
#include "tx26/core.h"

namespace sys {

ClientEntry g_clients[TX26_MAX_CLIENTS];
int16_t g_client_count = 0;
FilterEntry *g_filters = nullptr;
int16_t g_filter_count = 0;
FormatEntry *g_formats = nullptr;
int16_t g_format_count = 0;

namespace {
std::mutex g_mutex;
std::condition_variable g_exclusive_done;
int32_t g_exclusive_task = 0;  // guarded by g_mutex
thread_local bool t_held = false;
}  // namespace

int16_t FindClient(int32_t task) {
  for (int16_t i = 0; i < TX26_MAX_CLIENTS; ++i)
    if (g_clients[i].task == task) return i;
  return -1;
}

Lock::Lock() : lock_(g_mutex, std::defer_lock) { relock(); }

Lock::~Lock() {
  if (lock_.owns_lock()) unlock();
}

void Lock::relock() {
  // Taking the lock twice on one thread would deadlock: a routine of this
  // folder reported an error or called out while holding it.
  assert(!t_held);
  lock_.lock();
  const int32_t me = W_GETCURRENTTASK();
  g_exclusive_done.wait(lock_, [me] { return g_exclusive_task == 0 || g_exclusive_task == me; });
  t_held = true;
}

void Lock::unlock() {
  t_held = false;
  lock_.unlock();
}

void Lock::set_exclusive(bool on) {
  g_exclusive_task = on ? W_GETCURRENTTASK() : 0;
  if (!on) g_exclusive_done.notify_all();
}

}  // namespace sys

bool SysLockHeld() { return sys::t_held; }
