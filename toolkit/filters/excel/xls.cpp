// Excel 2.x, 3.x and 4.0 worksheets.
// Registration and entry points; import and export are not built yet.
#include <iterator>

#include "toolkit/filters/registration.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"XLS2", "Excel (Ver 2.X)"},
    {"XLS3", "Excel (Ver 3.X)"},
    {"XLS4", "Excel (Ver 4.0)"},
};
const FilterRegistration kRegistration = {
    .name = "XLS",
    .description = "Micorsoft Excel",
    .capabilities = 0x160,
    .work_area_size = 9242,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

}  // namespace

extern "C" {

TX26_API int16_t XLS_INITFILTER(int16_t mode) {
  return FilterInitFromTable(mode, kRegistration, g_indices);
}

// Until the reader exists no file is taken for one of these formats.
TX26_API int16_t XLS_ISFILETHISFORMAT(const char *, int16_t) { return 0; }

TX26_API int32_t XLS_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t XLS_IMPORTFILE(FILECTX *) { return FilterNotBuilt(); }

TX26_API int16_t XLS_EXPORTFILE(FILECTX *) { return FilterNotBuilt(); }

}  // extern "C"
