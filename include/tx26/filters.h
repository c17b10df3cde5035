/* The entry points of the built-in filters. */
#ifndef TX26_FILTERS_H
#define TX26_FILTERS_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

TX26_END_DECLS

#endif
