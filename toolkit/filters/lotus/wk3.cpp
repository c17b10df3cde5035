// Lotus 1-2-3 release 3 and 4 worksheets.
// Registration and entry points; import and export are not built yet.
#include <iterator>

#include "toolkit/filters/registration.h"
#include "tx26/filters.h"

namespace {

const FilterFormatSpec kFormats[] = {
    {"WK3", "Lotus 123 (Ver 3.X)"},
    {"WK4", "Lotus 123 (Ver 4.X)"},
};
const FilterSpec kSpec = {"WK3", "Lotus 123 (Ver 3.X and above)", 0x160, 2064, kFormats, int16_t(std::size(kFormats))};
FilterIndices g_indices;

}  // namespace

extern "C" {

TX26_API int16_t WK3_INITFILTER(int16_t mode) { return FilterInitFromSpec(mode, kSpec, g_indices); }

// Until the reader exists no file is taken for one of these formats.
TX26_API int16_t WK3_ISFILETHISFORMAT(const char *, int16_t) { return 0; }

TX26_API int32_t WK3_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t WK3_IMPORTFILE(FILECTX *) { return FilterNotBuilt(); }

TX26_API int16_t WK3_EXPORTFILE(FILECTX *) { return FilterNotBuilt(); }

}  // extern "C"
