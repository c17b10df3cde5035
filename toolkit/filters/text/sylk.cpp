// Symbolic link (SYLK) files.
// Registration and entry points; import and export are not built yet.
#include <iterator>

#include "toolkit/filters/registration.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"SYLK", "Microsoft SYLK"},
};
const FilterRegistration kRegistration = {
    .name = "SYLK",
    .description = "Microsoft Symbolic Link File Format",
    .capabilities = 0x188,
    .work_area_size = 4,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

}  // namespace

extern "C" {

TX26_API int16_t SYLK_INITFILTER(int16_t mode) {
  return FilterInitFromTable(mode, kRegistration, g_indices);
}

// Until the reader exists no file is taken for one of these formats.
TX26_API int16_t SYLK_ISFILETHISFORMAT(const char *, int16_t) { return 0; }

TX26_API int32_t SYLK_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t SYLK_IMPORTFILE(FILECTX *) { return FilterNotBuilt(); }

TX26_API int16_t SYLK_EXPORTFILE(FILECTX *) { return FilterNotBuilt(); }

}  // extern "C"
