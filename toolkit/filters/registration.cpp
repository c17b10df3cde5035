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

struct NamedExport {
  const char *name;
  FilterProc proc;
};

#define TX26_FILTER_EXPORTS(P)                                          \
  {#P "_InitFilter", reinterpret_cast<FilterProc>(&P##_INITFILTER)},     \
      {#P "_IsFileThisFormat", reinterpret_cast<FilterProc>(&P##_ISFILETHISFORMAT)}, \
      {#P "_GetFileCaps", reinterpret_cast<FilterProc>(&P##_GETFILECAPS)}, \
      {#P "_ImportFile", reinterpret_cast<FilterProc>(&P##_IMPORTFILE)}, \
      {#P "_ExportFile", reinterpret_cast<FilterProc>(&P##_EXPORTFILE)}

}  // namespace

FilterProc FilterFindExport(const char *name) {
  // The library's filter exports by name, as the module's export table
  // would list them.
  static const NamedExport kExports[] = {
      TX26_FILTER_EXPORTS(WK3), TX26_FILTER_EXPORTS(WKS), TX26_FILTER_EXPORTS(XLS5),
      TX26_FILTER_EXPORTS(XLS), TX26_FILTER_EXPORTS(DBF), TX26_FILTER_EXPORTS(DIF),
      TX26_FILTER_EXPORTS(SYLK), TX26_FILTER_EXPORTS(ASV),
  };
  if (!name) return nullptr;
  for (const NamedExport &e : kExports)
    if (W_STREQI(name, e.name)) return e.proc;
  return nullptr;
}

int FilterIndices::variant(int16_t format_index) const {
  if (format_index < 0) return -1;
  for (int i = 0; i < kMaxFilterFormats; ++i)
    if (format[i].load() == format_index) return i;
  return -1;
}

int16_t FilterInitFromSpec(int16_t mode, const FilterSpec &spec, FilterIndices &indices) {
  if (mode == 0) {
    indices.filter = -1;
    for (auto &f : indices.format) f = -1;
    return 1;
  }
  int16_t filter = FilterRegister(spec.name, spec.description, 0, spec.capabilities,
                                  kFilterVersion, spec.work_area_size);
  indices.filter = filter;
  for (int16_t e = 0; e < kFilterEntryCount; ++e) {
    char name[64];
    StrFormat(name, sizeof name, "%s%s", spec.name, kEntrySuffixes[e]);
    FilterSetEntry(filter, e, FilterFindExport(name));
  }
  for (int16_t i = 0; i < spec.format_count && i < kMaxFilterFormats; ++i)
    indices.format[i] = FormatRegister(filter, spec.formats[i].name, spec.formats[i].description);
  return 1;
}

int16_t FilterNotBuilt() { return SysReportError(TX26_ERR_FILTER); }
