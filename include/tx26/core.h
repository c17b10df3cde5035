/* Memory blocks and portable routines of tx26wd16. */
#ifndef TX26_CORE_H
#define TX26_CORE_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

/* Memory blocks: zero-filled, addressed by a handle (0 = none). */
#define CORE_SHARE 0x0001 /* COREALLOC flag: block shared with other clients */

TX26_API TXHANDLE COREALLOC(uint16_t size, uint16_t flags);
TX26_API TXHANDLE COREFREE(TXHANDLE handle);
TX26_API void *CORELOCK(TXHANDLE handle);
TX26_API int16_t COREUNLOCK(TXHANDLE handle);
TX26_API TXHANDLE COREPTRTOHANDLE(const void *ptr);
TX26_API void *COREALLOCPTR(uint16_t size, uint16_t flags, void *unused_ptr, int16_t unused);
TX26_API TXHANDLE COREFREEPTR(void *ptr);
TX26_API int32_t CORECOMPACT(int16_t unused);
TX26_API uint32_t CORETOTALFREESPACE(void);
/* Copies the four usage counters (16 bytes): blocks now allocated, locks
   now held, blocks allocated since load, locks taken since load. */
TX26_API int16_t COREMEMINFOGET(void *counters16);

/* Memory and strings. Character arguments: the low byte of a short. */
TX26_API int16_t W_MEMCPY(void *dest, const void *src, uint16_t count);
TX26_API int16_t W_MEMSET(void *dest, int16_t byte, uint16_t count);
TX26_API int16_t W_MEMCLR(void *dest, uint16_t count);
TX26_API char *W_STRCPY(char *dest, const char *src);
TX26_API char *W_STRCAT(char *dest, const char *src);
TX26_API char *W_STREMPTY(char *dest);
TX26_API int16_t W_STRLEN(const char *str);
TX26_API int16_t W_STRCMP(const char *a, const char *b);
TX26_API int16_t W_STRCMPI(const char *a, const char *b);
TX26_API int16_t W_STREQ(const char *a, const char *b);
TX26_API int16_t W_STREQI(const char *a, const char *b);
TX26_API int16_t W_STRMEMCPY(char *dest, const char *src, uint16_t size);
TX26_API char *W_STRCHR(const char *str, int16_t ch);
TX26_API char *W_STRCHRREV(const char *str, int16_t ch);
TX26_API int16_t W_STRCH(const char *str, int16_t ch);
TX26_API uint16_t W_STRCHNUM(const char *str, int16_t ch);
TX26_API int16_t W_STRCHNUMREP(const char *str, int16_t ch);
TX26_API int16_t W_STRCHREP(char *str, int16_t from, int16_t to);
TX26_API int16_t W_STRCHRSTRIP(char *str, const char *set);
TX26_API int16_t W_STRCHSTRIP(char *str, int16_t ch);
TX26_API int16_t W_STRCHSTRIPTAIL(char *str, int16_t ch);
TX26_API int16_t W_STRCHSTRIPHEAD(char *str, int16_t ch);
TX26_API int16_t W_STRCHRANY(const char *str, const char *set);
TX26_API int16_t W_STRCHRALL(const char *str, const char *set);
TX26_API int16_t W_STRCHRNONE(const char *str, const char *set);

/* Numbers. All number text is in the C locale. */
/* Decimal syntax only (no hexadecimal, infinity or NaN): blanks, sign,
   digits with one point, an exponent; 0.0 when no number starts str. */
TX26_API int16_t W_ATOF(const char *str, double *value);
/* The decimal value's low 16 bits, sign-extended ("70000" gives 4464). */
TX26_API int32_t W_ATOI(const char *str);
TX26_API int32_t W_ATOL(const char *str);
TX26_API int16_t W_IABS(int16_t value);
TX26_API int16_t W_POW(const double *x, const double *y, double *result);
TX26_API int16_t W_FREXP(const double *x, double *mantissa, int16_t *exponent);
/* 80-bit IEEE extended reals, 10 bytes little-endian. */
TX26_API int16_t W_LONGREALTODOUBLE(double *out, const void *longreal10);
TX26_API int16_t W_DOUBLETOLONGREAL(const double *in, void *longreal10);
TX26_API int16_t W_STRISNUMERIC(const char *str, int16_t *sign, int16_t *exponent,
                                int16_t *reserved, int16_t *decimals);
TX26_API int16_t W_GETDOUBLEFORMATINFO(const double *value, uint16_t *width, uint16_t *decimals);

/* Environment and system. */
TX26_API int16_t W_GETENV(const char *name, char *buffer, uint16_t size);
TX26_API int16_t W_GETSYSDATE(int16_t *day, int16_t *month, int16_t *year);
TX26_API uint32_t W_GETCURRENTTIME(void);
TX26_API int32_t W_GETCURRENTTASK(void);
/* The directory for temporary files, ending in '/': TEMP, else TMP, else
   TMPDIR, else /tmp (a variable that names nothing is skipped; at most two
   trailing ';' or '/' are dropped, "/" stays "/"). 0 with "" when buffer is
   null or the directory does not fit in size bytes (never a cut name). */
TX26_API int16_t W_GETTEMPDIRECTORY(char *buffer, uint16_t size);
TX26_API int16_t W_FLAGERRORS(int16_t flag);
TX26_API int16_t W_FATALERROR(const char *file, int16_t line, int16_t code);

TX26_END_DECLS

#endif
