// The filter and format registry: built by the first TSYSINIT, torn down by
// the last TSYSEXIT, shared by every client.
#include "toolkit/system/registry.h"

#include <new>

#include "toolkit/system/state.h"
#include "toolkit/system/system.h"
#include "tx26/core.h"
#include "tx26/filters.h"

using sys::g_filter_count;
using sys::g_filters;
using sys::g_format_count;
using sys::g_formats;

namespace {

// The built-in filters in registration order; the order fixes every filter
// and format index.
constexpr FilterInitProc kBuiltinFilters[] = {
    WK3_INITFILTER, WKS_INITFILTER, XLS5_INITFILTER, XLS_INITFILTER,
    DBF_INITFILTER, DIF_INITFILTER, SYLK_INITFILTER, ASV_INITFILTER,
};

// The tables come from the allocator as raw memory, so placement new creates each row with its
// fields zeroed. The teardown uses this too, to wipe the rows before they are freed.
void ClearTables(sys::FilterEntry *filters, sys::FormatEntry *formats) {
  for (int16_t i = 0; i < kMaxFilters; ++i) new (&filters[i]) sys::FilterEntry{};
  for (int16_t i = 0; i < kMaxFormats; ++i) {
    new (&formats[i]) sys::FormatEntry{};
    // Zero is a valid filter index, so a free row needs -1 to avoid pointing at the first filter.
    formats[i].filter = -1;
  }
}

// Needs the lock, as both the table pointer and the count can change without it.
bool ValidFilter(int16_t filter) { return g_filters && filter >= 0 && filter < g_filter_count; }

// The index of the named format, or -1. Needs the lock.
int16_t FindFormat(const char *name) {
  // Stored names are cut to 24 characters but the name sought is not, so a longer one never
  // matches unless the caller cuts it first, as FormatRegister does.
  for (int16_t i = 0; i < g_format_count; ++i)
    if (W_STREQI(name, g_formats[i].name)) return i;
  return -1;
}

// Runs fn on the filter's row under the lock: 1, or 0 after reporting 31.
template <class Fn>
int16_t WithFilter(int16_t filter, Fn fn) {
  {
    sys::Lock lock;
    if (ValidFilter(filter)) {
      fn(g_filters[filter]);
      return 1;
    }
  }
  return SysReportError(TX26_ERR_FILTER_INDEX);
}

// Copies a field with the usual cut to size - 1; a negative size copies
// nothing.
void CopyOut(char *buffer, int16_t size, const char *text) {
  if (buffer && size > 0) W_STRMEMCPY(buffer, text, uint16_t(size));
}

// Runs fn on an entry slot under the lock: 1, or 0 after reporting 31 for
// a bad filter or bad_entry for an entry number outside 0 to 4.
template <class Fn>
int16_t WithEntry(int16_t filter, int16_t entry, int16_t bad_entry, Fn fn) {
  // The error is only noted under the lock and reported once the inner scope has released it. The
  // filter is checked first, so a call with both numbers bad reports 31.
  int16_t err = 0;
  {
    sys::Lock lock;
    if (!ValidFilter(filter))
      err = TX26_ERR_FILTER_INDEX;
    else if (entry < 0 || entry >= kFilterEntryCount)
      err = bad_entry;
    else
      fn(g_filters[filter].entries[entry]);
  }
  return err ? SysReportError(err) : int16_t(1);
}

// The entry for a call through the table: null after reporting 32 (and 31
// first for a bad filter).
template <class Proc>
Proc EntryToCall(int16_t filter, int16_t entry) {
  FilterProc proc = FilterGetEntry(filter, entry);
  // A bad filter has already been reported by FilterGetEntry, so the caller's error handler runs
  // twice and the code left in its slot is that of this second report.
  if (!proc) SysReportError(TX26_ERR_FILTER_FUNCTION);
  // Proc must be the exact type of that entry number; calling a function through another type is
  // undefined behaviour.
  return reinterpret_cast<Proc>(proc);
}

}  // namespace

namespace sys {

bool RegistryBuild(Lock &lock) {
  // Other tasks wait until the registry is complete; the filters below take
  // the lock themselves, so it is released around them.
  lock.set_exclusive(true);
  lock.unlock();
  // The size is cast to 16 bits, so a table must stay below 65536 bytes. A FormatEntry takes 25 +
  // 50 bytes, one of padding and 2 for the index: 78 * 50 = 3900. Check this when raising a limit.
  auto *formats = static_cast<FormatEntry *>(
      COREALLOCPTR(uint16_t(sizeof(FormatEntry) * kMaxFormats), CORE_SHARE, nullptr, 0));
  auto *filters = static_cast<FilterEntry *>(
      COREALLOCPTR(uint16_t(sizeof(FilterEntry) * kMaxFilters), CORE_SHARE, nullptr, 0));
  bool ok = formats && filters;
  if (!ok) {
    SysReportError(TX26_ERR_MEMORY);
    if (formats) COREFREEPTR(formats);
    if (filters) COREFREEPTR(filters);
  } else {
    ClearTables(filters, formats);
    // The tables are published only after every row is initialised. The lock is then released
    // again because the filters take it to register themselves.
    lock.relock();
    g_filters = filters;
    g_formats = formats;
    g_filter_count = 0;
    g_format_count = 0;
    lock.unlock();
    // Called directly, not through the table: the filter fills the table.
    for (FilterInitProc init : kBuiltinFilters) init(1);
  }
  lock.relock();
  // Waiting tasks proceed only from here, after the last filter has registered. It runs on failure
  // too; otherwise they would wait forever.
  lock.set_exclusive(false);
  return ok;
}

void RegistryTeardown(Lock &lock) {
  lock.set_exclusive(true);
  lock.unlock();
  // The filters are shut down with mode 0 while the tables still exist, because the call looks up
  // its entry there. A missing entry is reported and the loop goes on.
  for (int16_t i = 0; i < FilterGetCount(); ++i) FilterCallInit(i, 0);
  lock.relock();
  // Pointers and counts are reset together under the lock, so from here on lookups find an empty
  // registry. The local copies keep the memory reachable for freeing.
  FilterEntry *filters = g_filters;
  FormatEntry *formats = g_formats;
  g_filters = nullptr;
  g_formats = nullptr;
  g_filter_count = 0;
  g_format_count = 0;
  lock.unlock();
  if (filters && formats) ClearTables(filters, formats);
  COREFREEPTR(formats);
  COREFREEPTR(filters);
  // The callers expect the lock held on return, and clearing the exclusive mark needs it as well.
  lock.relock();
  lock.set_exclusive(false);
}

}  // namespace sys

int16_t FilterRegister(const char *name, const char *description, int16_t reserved,
                       uint32_t capabilities, uint32_t version, uint32_t work_area_size) {
  {
    sys::Lock lock;
    if (g_filters && g_filter_count < kMaxFilters) {
      // The old count becomes the index: the first filter gets 0 and the twentieth 19. The count
      // rises before the row is filled, which no other task sees because the lock is held.
      int16_t index = g_filter_count++;
      sys::FilterEntry &f = g_filters[index];
      f.version = version;
      f.work_area_size = work_area_size;
      f.reserved = reserved;
      f.capabilities = capabilities;
      W_STRMEMCPY(f.name, name, kFilterNameSize);
      W_STRMEMCPY(f.description, description, kFilterDescriptionSize);
      return index;
    }
  }
  SysReportError(TX26_ERR_MAX_FILTERS);
  return -1;
}

int16_t FilterSetEntry(int16_t filter, int16_t entry, FilterProc proc) {
  return WithEntry(filter, entry, TX26_ERR_MAX_FUNCTIONS, [&](FilterProc &slot) { slot = proc; });
}

FilterProc FilterGetEntry(int16_t filter, int16_t entry) {
  FilterProc proc = nullptr;
  // On a bad index the lambda never runs and proc stays null, just as for an entry that was never
  // set; only the report tells them apart.
  WithEntry(filter, entry, TX26_ERR_FUNCTION_INDEX, [&](FilterProc &slot) { proc = slot; });
  return proc;
}

int16_t FilterGetName(int16_t filter, char *buffer, int16_t size) {
  return WithFilter(filter, [&](const sys::FilterEntry &f) { CopyOut(buffer, size, f.name); });
}

int16_t FilterGetCaps(int16_t filter, uint32_t *capabilities) {
  return WithFilter(filter, [&](const sys::FilterEntry &f) {
    if (capabilities) *capabilities = f.capabilities;
  });
}

int16_t FilterGetContextSize(int16_t filter, uint32_t *work_area_size) {
  return WithFilter(filter, [&](const sys::FilterEntry &f) {
    if (work_area_size) *work_area_size = f.work_area_size;
  });
}

int16_t FilterGetCount() {
  sys::Lock lock;
  return g_filter_count;
}

int16_t FilterCallInit(int16_t filter, int16_t mode) {
  // The lookup has released the lock by the time the filter runs, so the filter may itself call
  // registry routines.
  auto proc = EntryToCall<FilterInitProc>(filter, kEntryInit);
  return proc ? proc(mode) : int16_t(0);
}

int16_t FilterCallIsFileThisFormat(int16_t filter, const char *file_name, int16_t format) {
  auto proc = EntryToCall<FilterIsFileProc>(filter, kEntryIsFileThisFormat);
  return proc ? proc(file_name, format) : int16_t(0);
}

int16_t FilterCallImport(int16_t filter, FILECTX *ctx) {
  auto proc = EntryToCall<FilterFileProc>(filter, kEntryImport);
  return proc ? proc(ctx) : int16_t(0);
}

int16_t FilterCallExport(int16_t filter, FILECTX *ctx) {
  auto proc = EntryToCall<FilterFileProc>(filter, kEntryExport);
  return proc ? proc(ctx) : int16_t(0);
}

int16_t FormatRegister(int16_t filter, const char *name, const char *description) {
  int16_t err = 0;
  {
    sys::Lock lock;
    if (!g_formats || g_format_count >= kMaxFormats) {
      err = TX26_ERR_MAX_FORMATS;
    } else if (!name) {
      err = TX26_ERR_ARGUMENT;
    } else {
      // A name that would only differ after the cut is a duplicate too.
      char cut[kFilterNameSize];
      // The cut comes before the search: two 30-character names that share their first 24
      // characters would be stored alike, so the second is refused.
      W_STRMEMCPY(cut, name, kFilterNameSize);
      if (FindFormat(cut) >= 0) {
        err = TX26_ERR_DUPLICATE_FORMAT;
      } else {
        int16_t index = g_format_count++;
        sys::FormatEntry &f = g_formats[index];
        W_STRMEMCPY(f.name, cut, kFilterNameSize);
        W_STRMEMCPY(f.description, description, kFilterDescriptionSize);
        f.filter = filter;
        return index;
      }
    }
  }
  SysReportError(err);
  return -1;
}

int16_t FormatGetFilter(int16_t format) {
  // Only an index outside 0 to 49 is reported. With 10 formats registered, index 20 passes this
  // test and quietly gives -1 below.
  if (format < 0 || format >= kMaxFormats) {
    SysReportError(TX26_ERR_FORMAT_INDEX);
    return -1;
  }
  sys::Lock lock;
  return (g_formats && format < g_format_count) ? g_formats[format].filter : int16_t(-1);
}

int16_t FormatLookup(const char *name, int16_t *filter, int16_t *format) {
  if (!name) return SysReportError(TX26_ERR_ARGUMENT);
  if (filter) *filter = -1;
  if (format) *format = -1;
  sys::Lock lock;
  int16_t i = FindFormat(name);
  // An unknown name is an ordinary answer here and is not reported, whereas TSYSGETFORMATINFO
  // reports it as an error.
  if (i < 0) return 0;
  if (format) *format = i;
  if (filter) *filter = g_formats[i].filter;
  return 1;
}

int16_t FormatGetCount() {
  sys::Lock lock;
  return g_format_count;
}

extern "C" {

TX26_API int16_t TSYSGETNUMFORMATS(int16_t *count) {
  if (!count) return SysReportError(TX26_ERR_ARGUMENT);
  *count = FormatGetCount();
  return 1;
}

TX26_API int16_t TSYSGETFORMATNAME(int16_t format, char *buffer, int16_t size) {
  if (!buffer) return SysReportError(TX26_ERR_ARGUMENT);
  {
    sys::Lock lock;
    // Without a registry the count is 0, so no index passes and the null table is never read.
    if (format >= 0 && format < g_format_count) {
      CopyOut(buffer, size, g_formats[format].name);
      return 1;
    }
  }
  return SysReportError(TX26_ERR_FORMAT_INDEX);
}

TX26_API int16_t TSYSGETFORMATINFO(const char *name, char *buffer, int16_t size) {
  if (!name || !buffer) return SysReportError(TX26_ERR_ARGUMENT);
  {
    sys::Lock lock;
    int16_t format = FindFormat(name);
    if (format >= 0) {
      CopyOut(buffer, size, g_formats[format].description);
      return 1;
    }
  }
  return SysReportError(TX26_ERR_FORMAT_INDEX);
}

TX26_API int16_t TSYSISFORMATREGISTERED(const char *name) {
  return FormatLookup(name, nullptr, nullptr);
}

TX26_API int16_t TSYSGETFORMATCAPS(uint32_t, int16_t, uint32_t, uint32_t) { return 0; }

}  // extern "C"
