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

/* Reads one line into buffer (size bytes with the NUL): the bytes before the
   first NUL, LF or CR LF among the next size - 1 (at most 32,767), which
   are consumed but not kept, or all of them when none ends the line there.
   A last line needs no end ("5" at the end of the file is a line of 1).
   Returns the length, or -1 at the end of the file and for a size below 2
   (which reads nothing). */
TX26_API int16_t W_FILEREADLINE(BFILE *file, char *buffer, uint16_t size);
TX26_API int16_t W_FILEWRITESTRING(BFILE *file, const char *str);
/* The string, then CR LF; returns the length of the string part, or 0 when
   the line end could not be written whole. */
TX26_API int16_t W_FILEWRITELINE(BFILE *file, const char *str);
TX26_API int16_t W_FILEWRITEBUFFER(BFILE *file, const void *buffer, int16_t count);
TX26_API int16_t W_FILEWRITECHAR(BFILE *file, int16_t ch);
/* Writes into out (at least 128 bytes) the name of a file that does not
   exist yet, dir + the first 3 characters of prefix ("$$$") + a number +
   ".TMP"; dir null: W_GETTEMPDIRECTORY. Creates nothing, so a caller that
   makes the file creates it exclusively and asks again when it exists. A
   name that would not fit in 127 characters gives "". Always returns 0. */
TX26_API int16_t W_GETTEMPFILENAME(const char *dir, const char *prefix, char *out);

TX26_END_DECLS

#endif
