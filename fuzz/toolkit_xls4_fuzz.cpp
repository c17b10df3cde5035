// Excel 4.0 worksheets (format XLS4) over arbitrary bytes: see toolkit_xls_fuzz.h.
#include "fuzz/toolkit_xls_fuzz.h"

XLS_FUZZ_TARGET("XLS4")
