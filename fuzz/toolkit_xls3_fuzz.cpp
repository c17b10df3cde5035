// Excel 3.x worksheets (format XLS3) over arbitrary bytes: see toolkit_xls_fuzz.h.
#include "fuzz/toolkit_xls_fuzz.h"

XLS_FUZZ_TARGET("XLS3")
