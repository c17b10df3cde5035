// Lotus 1-2-3 release 1 and 2, Quattro and Symphony worksheets.
// Registration and entry points; import and export are not built yet.
#include <iterator>

#include "toolkit/filters/registration.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"WKS", "Lotus 123 (Ver 1.X)"}, {"WKQ", "Quattro (Ver 1.X)"},  {"WK1", "Lotus 123 (Ver 2.X)"},
    {"WR1", "Symphony (Ver 1.X)"},  {"WRK", "Symphony (Ver 2.X)"},
};
const FilterRegistration kRegistration = {
    .name = "WKS",
    .description = "Lotus 123 (Ver 1.X and Ver 2.X)",
    .capabilities = 0x160,
    .work_area_size = 1028,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

}  // namespace

extern "C" {

TX26_API int16_t WKS_INITFILTER(int16_t mode) {
  return FilterInitFromTable(mode, kRegistration, g_indices);
}

// Until the reader exists no file is taken for one of these formats.
TX26_API int16_t WKS_ISFILETHISFORMAT(const char *, int16_t) { return 0; }

TX26_API int32_t WKS_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t WKS_IMPORTFILE(FILECTX *) { return FilterNotBuilt(); }

TX26_API int16_t WKS_EXPORTFILE(FILECTX *) { return FilterNotBuilt(); }

}  // extern "C"
