// Separated-value text.
// Registration and entry points; import and export are not built yet.
#include <iterator>

#include "toolkit/filters/registration.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"TAB", "Tab Separated Values"},
    {"TXT", "Tab Separated Values"},
    {"CSV", "Comma Separated Values"},
    {"QSV", "Quoted String Values"},
    {"ISV", "Intelligent Separated Values"},
    {"SSV", "Space Separated Values"},
    {"SIV", "Intelligent Space Separated Values"},
    {"ETV", "European Intelligent Separated"},
};
const FilterRegistration kRegistration = {
    .name = "ASV",
    .description = "ASCII Separated Files",
    .capabilities = 0x1A9,
    .work_area_size = 9230,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

}  // namespace

extern "C" {

TX26_API int16_t ASV_INITFILTER(int16_t mode) {
  return FilterInitFromTable(mode, kRegistration, g_indices);
}

// Until the reader exists no file is taken for one of these formats.
TX26_API int16_t ASV_ISFILETHISFORMAT(const char *, int16_t) { return 0; }

TX26_API int32_t ASV_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t ASV_IMPORTFILE(FILECTX *) { return FilterNotBuilt(); }

TX26_API int16_t ASV_EXPORTFILE(FILECTX *) { return FilterNotBuilt(); }

}  // extern "C"
