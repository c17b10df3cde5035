// Filter registration shared by the built-in filters.
#include "toolkit/filters/registration.h"

#include "toolkit/storage/portable.h"
#include "toolkit/system/system.h"
#include "tx26/core.h"
#include "tx26/filters.h"

namespace {

// Suffixes of the entry point names, in entry order.
constexpr const char *kEntrySuffixes[kFilterEntryCount] = {
    "_InitFilter", "_IsFileThisFormat", "_GetFileCaps", "_ImportFile", "_ExportFile",
};

// The entry points have different signatures, so each is cast to FilterProc to share one table; a
// caller must cast it back to its real type before calling it.
struct NamedExport {
  const char *name;
  FilterProc proc;
};

// clang-format off
#define TX26_FILTER_EXPORTS(P)                                                     \
  {#P "_InitFilter", reinterpret_cast<FilterProc>(&P##_INITFILTER)},               \
  {#P "_IsFileThisFormat", reinterpret_cast<FilterProc>(&P##_ISFILETHISFORMAT)},   \
  {#P "_GetFileCaps", reinterpret_cast<FilterProc>(&P##_GETFILECAPS)},             \
  {#P "_ImportFile", reinterpret_cast<FilterProc>(&P##_IMPORTFILE)},               \
  {#P "_ExportFile", reinterpret_cast<FilterProc>(&P##_EXPORTFILE)}
// clang-format on

}  // namespace

FilterProc FilterFindExport(const char *name) {
  // The library's filter exports by name, as the module's export table
  // would list them.
  static const NamedExport kExports[] = {
      TX26_FILTER_EXPORTS(WK3),  TX26_FILTER_EXPORTS(WKS), TX26_FILTER_EXPORTS(XLS5),
      TX26_FILTER_EXPORTS(XLS),  TX26_FILTER_EXPORTS(DBF), TX26_FILTER_EXPORTS(DIF),
      TX26_FILTER_EXPORTS(SYLK), TX26_FILTER_EXPORTS(ASV),
  };
  if (!name) return nullptr;
  for (const NamedExport &e : kExports)
    if (W_STREQI(name, e.name)) return e.proc;
  return nullptr;
}

int FilterIndices::variant(int16_t format_index) const {
  // Unused slots hold -1, so a negative index would match one: with DBF's four formats registered,
  // -1 would come back as position 4.
  if (format_index < 0) return -1;
  // Filters cast this position to their Variant enum, so the enum must keep the order of the
  // format rows.
  for (int i = 0; i < kMaxFilterFormats; ++i)
    if (format[i].load() == format_index) return i;
  return -1;
}

int16_t FilterInitFromTable(int16_t mode, const FilterRegistration &reg, FilterIndices &indices) {
  // Resetting only forgets the indices and makes no registry call; every mode other than 0
  // registers.
  if (mode == 0) {
    indices.filter = -1;
    for (auto &f : indices.format) f = -1;
    return 1;
  }
  int16_t filter = FilterRegister(reg.name, reg.description, 0, reg.capabilities, kFilterVersion,
                                  reg.work_area_size);
  indices.filter = filter;
  // e numbers both the registry entry and the suffix: for "DBF", e = 3 builds "DBF_ImportFile",
  // which finds DBF_IMPORTFILE.
  for (int16_t e = 0; e < kFilterEntryCount; ++e) {
    // The longest suffix has 17 characters, which leaves 46 for the filter's name and one for the
    // NUL.
    char name[64];
    StrFormat(name, sizeof name, "%s%s", reg.name, kEntrySuffixes[e]);
    FilterSetEntry(filter, e, FilterFindExport(name));
  }
  // Slots past format_count are not written here and keep their -1.
  for (int16_t i = 0; i < reg.format_count && i < kMaxFilterFormats; ++i)
    indices.format[i] = FormatRegister(filter, reg.formats[i].name, reg.formats[i].description);
  return 1;
}

int16_t FilterNotBuilt() { return SysReportError(TX26_ERR_FILTER); }
