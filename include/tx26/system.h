/* Library start, clients, error state, the filter and format registry and format guessing. */
#ifndef TX26_SYSTEM_H
#define TX26_SYSTEM_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

TX26_END_DECLS

#endif
