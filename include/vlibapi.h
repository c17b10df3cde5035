/* vlibapi: the catalog of the expression language's functions. */
#ifndef VLIBAPI_H
#define VLIBAPI_H

#include <stdint.h>

#endif
