/* tx26wd16: import and export of legacy spreadsheet, database and text
   files. The whole C call interface; include this header only. */
#ifndef TX26WD16_H
#define TX26WD16_H

#include "tx26/base.h"
#include "tx26/core.h"
#include "tx26/bfile.h"
#include "tx26/pool.h"
#include "tx26/system.h"
#include "tx26/files.h"
#include "tx26/filters.h"

#endif
