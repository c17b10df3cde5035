// dBASE II, III, III Plus and IV tables.
// Registration and entry points; import and export are not built yet.
#include <iterator>

#include "toolkit/filters/registration.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"DBF3", "DBase III"},
    {"DBF3PLUS", "DBase III Plus"},
    {"DBF4", "DBase IV"},
    {"DBF2", "DBase II"},
};
const FilterRegistration kRegistration = {
    .name = "DBF",
    .description = "DBase II, III & IV",
    .capabilities = 0x150,
    .work_area_size = 5138,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

}  // namespace

extern "C" {

TX26_API int16_t DBF_INITFILTER(int16_t mode) {
  return FilterInitFromTable(mode, kRegistration, g_indices);
}

// Until the reader exists no file is taken for one of these formats.
TX26_API int16_t DBF_ISFILETHISFORMAT(const char *, int16_t) { return 0; }

TX26_API int32_t DBF_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t DBF_IMPORTFILE(FILECTX *) { return FilterNotBuilt(); }

TX26_API int16_t DBF_EXPORTFILE(FILECTX *) { return FilterNotBuilt(); }

}  // extern "C"
