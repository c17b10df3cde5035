/* Common definitions of the tx26wd16 call interface. */
#ifndef TX26_BASE_H
#define TX26_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TX26_EXTERN_C extern "C"
#define TX26_BEGIN_DECLS extern "C" {
#define TX26_END_DECLS }
#else
#define TX26_EXTERN_C
#define TX26_BEGIN_DECLS
#define TX26_END_DECLS
#endif

/* Every exported call is declared with TX26_API. */
#define TX26_API __attribute__((visibility("default")))

/* Widths of the interface: short = int16_t, WORD = uint16_t,
   long = int32_t, DWORD = uint32_t. Values that carry a pointer or a
   handle of the platform are pointer-sized. */
typedef intptr_t TXHANDLE; /* a memory block handle (0 = none) */

/* An open file: the handle that the open calls give out. */
typedef struct FILECTX FILECTX;

#endif
