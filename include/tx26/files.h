/* Open files, cell records, the cursor, cell values and text forms. */
#ifndef TX26_FILES_H
#define TX26_FILES_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

TX26_END_DECLS

#endif
