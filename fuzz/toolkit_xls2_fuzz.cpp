// Excel 2.x worksheets (format XLS2) over arbitrary bytes: see toolkit_xls_fuzz.h.
#include "fuzz/toolkit_xls_fuzz.h"

XLS_FUZZ_TARGET("XLS2")
