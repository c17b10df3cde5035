// Lotus 1-2-3 release 3 and 4 worksheets.
// Registration and entry points; import and export are not built yet.
#include <iterator>

#include "toolkit/filters/registration.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"WK3", "Lotus 123 (Ver 3.X)"},
    {"WK4", "Lotus 123 (Ver 4.X)"},
};
const FilterRegistration kRegistration = {
    .name = "WK3",
    .description = "Lotus 123 (Ver 3.X and above)",
    .capabilities = 0x160,
    .work_area_size = 2064,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

}  // namespace

extern "C" {

TX26_API int16_t WK3_INITFILTER(int16_t mode) {
  return FilterInitFromTable(mode, kRegistration, g_indices);
}

// Until the reader exists no file is taken for one of these formats.
TX26_API int16_t WK3_ISFILETHISFORMAT(const char *, int16_t) { return 0; }

TX26_API int32_t WK3_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t WK3_IMPORTFILE(FILECTX *) { return FilterNotBuilt(); }

TX26_API int16_t WK3_EXPORTFILE(FILECTX *) { return FilterNotBuilt(); }

}  // extern "C"
