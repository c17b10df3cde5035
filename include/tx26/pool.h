/* Paged memory pool, tables and grids. */
#ifndef TX26_POOL_H
#define TX26_POOL_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

TX26_END_DECLS

#endif
