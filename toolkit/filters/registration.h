// What every built-in filter shares: registering itself, its five entry
// points and its formats from a small table, and remembering the indices
// the registry gave them.
#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/system/registry.h"

// The version every built-in filter registers (2.6).
constexpr uint32_t kFilterVersion = 0x00020006u;
constexpr int kMaxFilterFormats = 8;

struct FilterFormatRow {
  const char *name;
  const char *description;
};

// A filter's registration data. The name is also the prefix of its entry
// point names ("WKS" gives "WKS_InitFilter" ... "WKS_ExportFile").
struct FilterRegistration {
  const char *name;
  const char *description;
  uint32_t capabilities;
  uint32_t work_area_size;
  const FilterFormatRow *formats;
  int16_t format_count;  // at most kMaxFilterFormats
};

// The indices a filter remembers: -1 until it registers and after it
// unregisters. format[i] belongs to the registration's i-th format.
struct FilterIndices {
  std::atomic<int16_t> filter{-1};
  std::atomic<int16_t> format[kMaxFilterFormats]{-1, -1, -1, -1, -1, -1, -1, -1};

  // The position in the registration of the format with registry index
  // format_index, or -1 when it is not one of this filter's formats.
  int variant(int16_t format_index) const;
};

// The body of every InitFilter. Mode 1: FilterRegister with the registration's
// values, FilterSetEntry for entries 0 to 4 with the exports found by name,
// FormatRegister for each format, remembering every index. Mode 0: all
// indices back to -1. Failures are reported by the registry; always 1.
int16_t FilterInitFromTable(int16_t mode, const FilterRegistration &reg, FilterIndices &indices);

// The library's own export with that name, compared without regard to case
// ("WKS_InitFilter" finds WKS_INITFILTER); null when there is none.
FilterProc FilterFindExport(const char *name);

// Import and export of a filter that is not built yet: reports TX26_ERR_FILTER, gives 0.
int16_t FilterNotBuilt();
