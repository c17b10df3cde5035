// The filter and format registry and format guessing, for the filters and
// the file layer.
//
// Indices: a filter's index is its row in registration order, and so is a
// format's; they never change while the registry exists and are the same
// after a rebuild. Every failure is reported through SysReportError. None of
// these routines holds the system lock while a filter entry point runs.
#pragma once

#include <cstdint>

#include "tx26/base.h"

constexpr int16_t kMaxFilters = 20;
constexpr int16_t kMaxFormats = 50;
constexpr int16_t kFilterEntryCount = 5;
constexpr int16_t kFilterNameSize = 25;         // at most 24 characters
constexpr int16_t kFilterDescriptionSize = 50;  // at most 49 characters

// Entry point numbers.
enum FilterEntryNo : int16_t {
  kEntryInit = 0,          // int16_t (int16_t mode)
  kEntryIsFileThisFormat,  // int16_t (const char *name, int16_t format)
  kEntryGetFileCaps,       // int32_t (int16_t, int16_t, int16_t)
  kEntryImport,            // int16_t (FILECTX *)
  kEntryExport,            // int16_t (FILECTX *)
};

// An entry point as stored; cast to its own type before calling.
using FilterProc = void (*)();
using FilterInitProc = int16_t (*)(int16_t mode);
using FilterIsFileProc = int16_t (*)(const char *name, int16_t format);
using FilterCapsProc = int32_t (*)(int16_t, int16_t, int16_t);
using FilterFileProc = int16_t (*)(FILECTX *ctx);

// Filters. A bad filter index is reported as 31.
// New filter index, or -1 after reporting 141 (table full or no registry).
// Name and description are cut to 24 and 49 characters.
int16_t FilterRegister(const char *name, const char *description, int16_t reserved,
                       uint32_t capabilities, uint32_t version, uint32_t work_area_size);
// 1; 0 after reporting 31 (filter) or 142 (entry outside 0 to 4).
int16_t FilterSetEntry(int16_t filter, int16_t entry, FilterProc proc);
// The entry, or null after reporting 31 or 143; a never-set entry is null
// without a report.
FilterProc FilterGetEntry(int16_t filter, int16_t entry);
int16_t FilterGetName(int16_t filter, char *buffer, int16_t size);
int16_t FilterGetCaps(int16_t filter, uint32_t *capabilities);
int16_t FilterGetContextSize(int16_t filter, uint32_t *work_area_size);
int16_t FilterGetCount();

// Calls through the table: a null entry reports 32 and gives 0.
int16_t FilterCallInit(int16_t filter, int16_t mode);
int16_t FilterCallIsFileThisFormat(int16_t filter, const char *file_name, int16_t format);
int16_t FilterCallImport(int16_t filter, FILECTX *ctx);
int16_t FilterCallExport(int16_t filter, FILECTX *ctx);

// Formats.
// New format index, or -1 after reporting 144 (table full or no registry),
// 147 (null name) or 148 (name already registered, without regard to case).
// Name and description are cut to 24 and 49 characters.
int16_t FormatRegister(int16_t filter, const char *name, const char *description);
// The format's filter index; -1 for a free row; -1 after reporting 51 for
// an index outside 0 to 49.
int16_t FormatGetFilter(int16_t format);
// 1 with both indices of the named format; 0 (indices -1) when not found;
// a null name reports 147. Either pointer may be null.
int16_t FormatLookup(const char *name, int16_t *filter, int16_t *format);
int16_t FormatGetCount();

// Asks every format's filter, in index order, whether the file is of that
// format: 1 with the first that answers 1; 0 with both indices -1 when none
// does, or as soon as one answers no while the caller's error code is set.
int16_t FormatGuess(const char *file_name, int16_t *filter, int16_t *format);
