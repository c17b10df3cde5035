/* txole: read-only access to the workbook stream of a compound file. */
#ifndef TXOLE_H
#define TXOLE_H

#include <stdint.h>

#endif
