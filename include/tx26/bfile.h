/* Buffered files and text lines of tx26wd16. */
#ifndef TX26_BFILE_H
#define TX26_BFILE_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

typedef struct BFILE BFILE;

/* BFILECREATE flags. */
#define BFILE_READ   0x00000001u
#define BFILE_WRITE  0x00000002u /* created empty or cut to length 0 */
#define BFILE_TEXT   0x00010000u /* stream mode only */
#define BFILE_STREAM 0x00020000u

TX26_API int16_t BFILECREATE(BFILE **out, const char *name, uint32_t flags);
TX26_API int16_t BFILECLOSE(BFILE *file);
TX26_API int16_t BFILEREAD(BFILE *file, void *buffer, int32_t count, int32_t *done);
TX26_API int16_t BFILEWRITE(BFILE *file, const void *buffer, int32_t count, int32_t *done);
TX26_API int16_t BFILEREWIND(BFILE *file);
TX26_API int16_t BFILEEXISTS(const char *name, uint32_t flags);
TX26_API int16_t BFILEERASE(const char *name);
TX26_API int16_t FILEINFOGET(int16_t *open_files);

TX26_API int16_t W_FILEREADLINE(BFILE *file, char *buffer, uint16_t size);
TX26_API int16_t W_FILEWRITESTRING(BFILE *file, const char *str);
TX26_API int16_t W_FILEWRITELINE(BFILE *file, const char *str);
TX26_API int16_t W_FILEWRITEBUFFER(BFILE *file, const void *buffer, int16_t count);
TX26_API int16_t W_FILEWRITECHAR(BFILE *file, int16_t ch);
/* Writes into out (at least 128 bytes) the name of a file that does not
   exist yet; creates nothing. Always returns 0. */
TX26_API int16_t W_GETTEMPFILENAME(const char *dir, const char *prefix, char *out);

TX26_END_DECLS

#endif
