// The shared state of the toolkit system: the client table and the
// registry tables, and the one lock that guards them. Private to this
// folder; the rest of the toolkit uses system.h and registry.h.
#pragma once

#include <cstdint>
#include <mutex>

#include "toolkit/system/registry.h"
#include "tx26/system.h"

namespace sys {

// One registered task. A free slot has task 0; its other fields stay as the
// last client left them until the slot is taken again.
struct ClientEntry {
  int32_t task;
  int16_t debug_mode;
  int16_t error_code;
  uint32_t options;
  TSYSERRORHANDLER handler;
  uint32_t handler_data;
};

struct FilterEntry {
  uint32_t version;
  uint32_t work_area_size;
  int16_t reserved;
  uint32_t capabilities;
  FilterProc entries[kFilterEntryCount];
  char name[kFilterNameSize];
  char description[kFilterDescriptionSize];
};

struct FormatEntry {
  char name[kFilterNameSize];
  char description[kFilterDescriptionSize];
  int16_t filter;  // -1 in a free row
};

// Guarded by the lock.
extern ClientEntry g_clients[TX26_MAX_CLIENTS];
extern int16_t g_client_count;
// Both tables are null while no registry exists.
extern FilterEntry *g_filters;
extern int16_t g_filter_count;
extern FormatEntry *g_formats;
extern int16_t g_format_count;

// The calling task's slot, or -1. Needs the lock.
int16_t FindClient(int32_t task);

// Holds the system lock for a scope. While one task builds or tears down
// the registry (it is "exclusive"), other tasks wait here, so no one sees a
// half-built registry; the exclusive task itself may take the lock again
// from the filter code it calls.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock &) = delete;
  Lock &operator=(const Lock &) = delete;

  void unlock();
  void relock();
  // Marks (or clears) the calling task as exclusive; needs the lock held.
  void set_exclusive(bool on);

 private:
  std::unique_lock<std::mutex> lock_;
};

// Registry build and teardown, run by TSYSINIT and TSYSEXIT with the lock
// held on entry and on return (released meanwhile around the filter calls).
bool RegistryBuild(Lock &lock);
void RegistryTeardown(Lock &lock);

}  // namespace sys
