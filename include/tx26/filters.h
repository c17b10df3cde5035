/* The entry points of the built-in filters. The toolkit reaches them
   through its registry; they are exported so that a host can see what the
   library serves. Each filter has five:
     xxx_INITFILTER(mode)                  1 registers, 0 unregisters; 1
     xxx_ISFILETHISFORMAT(name, format)    1 when the file is of that format
     xxx_GETFILECAPS(a, b, c)              -1 (all bits) for every filter
     xxx_IMPORTFILE(ctx), xxx_EXPORTFILE(ctx)  1 success, 0 failure */
#ifndef TX26_FILTERS_H
#define TX26_FILTERS_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

/* Lotus 1-2-3 release 3 and 4. */
TX26_API int16_t WK3_INITFILTER(int16_t mode);
TX26_API int16_t WK3_ISFILETHISFORMAT(const char *name, int16_t format);
TX26_API int32_t WK3_GETFILECAPS(int16_t a, int16_t b, int16_t c);
TX26_API int16_t WK3_IMPORTFILE(FILECTX *ctx);
TX26_API int16_t WK3_EXPORTFILE(FILECTX *ctx);

/* Lotus 1-2-3 releases 1 and 2, Symphony, Quattro. */
TX26_API int16_t WKS_INITFILTER(int16_t mode);
TX26_API int16_t WKS_ISFILETHISFORMAT(const char *name, int16_t format);
TX26_API int32_t WKS_GETFILECAPS(int16_t a, int16_t b, int16_t c);
TX26_API int16_t WKS_IMPORTFILE(FILECTX *ctx);
TX26_API int16_t WKS_EXPORTFILE(FILECTX *ctx);

/* Excel 5.0. */
TX26_API int16_t XLS5_INITFILTER(int16_t mode);
TX26_API int16_t XLS5_ISFILETHISFORMAT(const char *name, int16_t format);
TX26_API int32_t XLS5_GETFILECAPS(int16_t a, int16_t b, int16_t c);
TX26_API int16_t XLS5_IMPORTFILE(FILECTX *ctx);
TX26_API int16_t XLS5_EXPORTFILE(FILECTX *ctx);

/* Excel 2.x, 3.x and 4.0. */
TX26_API int16_t XLS_INITFILTER(int16_t mode);
TX26_API int16_t XLS_ISFILETHISFORMAT(const char *name, int16_t format);
TX26_API int32_t XLS_GETFILECAPS(int16_t a, int16_t b, int16_t c);
TX26_API int16_t XLS_IMPORTFILE(FILECTX *ctx);
TX26_API int16_t XLS_EXPORTFILE(FILECTX *ctx);

/* dBASE II, III, III Plus and IV. */
TX26_API int16_t DBF_INITFILTER(int16_t mode);
TX26_API int16_t DBF_ISFILETHISFORMAT(const char *name, int16_t format);
TX26_API int32_t DBF_GETFILECAPS(int16_t a, int16_t b, int16_t c);
TX26_API int16_t DBF_IMPORTFILE(FILECTX *ctx);
TX26_API int16_t DBF_EXPORTFILE(FILECTX *ctx);

/* Data Interchange Format. */
TX26_API int16_t DIF_INITFILTER(int16_t mode);
TX26_API int16_t DIF_ISFILETHISFORMAT(const char *name, int16_t format);
TX26_API int32_t DIF_GETFILECAPS(int16_t a, int16_t b, int16_t c);
TX26_API int16_t DIF_IMPORTFILE(FILECTX *ctx);
TX26_API int16_t DIF_EXPORTFILE(FILECTX *ctx);

/* Symbolic link files. */
TX26_API int16_t SYLK_INITFILTER(int16_t mode);
TX26_API int16_t SYLK_ISFILETHISFORMAT(const char *name, int16_t format);
TX26_API int32_t SYLK_GETFILECAPS(int16_t a, int16_t b, int16_t c);
TX26_API int16_t SYLK_IMPORTFILE(FILECTX *ctx);
TX26_API int16_t SYLK_EXPORTFILE(FILECTX *ctx);

/* Separated-value text. */
TX26_API int16_t ASV_INITFILTER(int16_t mode);
TX26_API int16_t ASV_ISFILETHISFORMAT(const char *name, int16_t format);
TX26_API int32_t ASV_GETFILECAPS(int16_t a, int16_t b, int16_t c);
TX26_API int16_t ASV_IMPORTFILE(FILECTX *ctx);
TX26_API int16_t ASV_EXPORTFILE(FILECTX *ctx);

TX26_END_DECLS

#endif
