// Excel 5.0 workbooks, in a compound file or as a plain record stream.
// Registration and entry points; import and export are not built yet.
#include <iterator>

#include "toolkit/filters/excel/xls5.h"
#include "toolkit/filters/registration.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"XLS5", "Excel (Ver 5.0)"},
    {"XLS5NonOle", "Excel (Ver 5.0) - Non Ole"},
};
const FilterRegistration kRegistration = {
    .name = "XLS5",
    .description = "Micorsoft Excel 5.0",
    .capabilities = 0x160,
    .work_area_size = 12463,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

}  // namespace

int XLS5_FormatVariant(int16_t format) { return g_indices.variant(format); }

extern "C" {

TX26_API int16_t XLS5_INITFILTER(int16_t mode) {
  return FilterInitFromTable(mode, kRegistration, g_indices);
}

// Until the reader exists no file is taken for one of these formats.
TX26_API int16_t XLS5_ISFILETHISFORMAT(const char *, int16_t) { return 0; }

TX26_API int32_t XLS5_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t XLS5_IMPORTFILE(FILECTX *) { return FilterNotBuilt(); }

// XLS5_EXPORTFILE is in xls5_export.cpp.

}  // extern "C"
