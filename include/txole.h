/* txole: read-only access to the workbook stream of a compound file.

   Opens the stream named "Book" among the root elements of a compound
   file (structured storage, as Excel 5.0 saves its workbooks) and reads it
   like a plain read-only file: read, tell, seek, close. The library writes
   nothing and keeps no global state: every handle has its own file and
   position, so handles on different files may be used from different
   threads at once (one handle from one thread at a time).

   Every call returns 1 for success and 0 for failure; no error codes or
   messages are produced. Stream positions and sizes are 32-bit.

   The numbers in brackets are the calls' export ordinals, kept for
   reference: this platform binds the calls by name. */
#ifndef TXOLE_H
#define TXOLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every exported call is declared with TXOLE_API. */
#define TXOLE_API __attribute__((visibility("default")))

/* An open "Book" stream. The handle is pointer-sized; 0 = no file. */
typedef struct OLEFILE OLEFILE;
typedef OLEFILE *LPOLEFILE;
typedef LPOLEFILE HOLEFILE;
typedef HOLEFILE *LPHOLEFILE;

/* Origins of BOLEFILESETPOINTER. */
#define OLEFILE_BEGIN 0u   /* from the start of the stream */
#define OLEFILE_CURRENT 1u /* from the current position */
#define OLEFILE_END 2u     /* from the end of the stream */

/* [10] 1 when the file can be opened and read, whether it is a compound
   file or not; 0 otherwise (missing, not a regular file, unreadable). */
TXOLE_API int16_t BOLEFILEISVALID(const char *lpszFile);

/* [11] 0 when lphOleFile, lpszFile or lpszStream is null (nothing is
   stored then). Otherwise 1, and *lphOleFile is the handle of the "Book"
   stream, or 0 when the file could not be opened: not a compound file,
   no stream named "Book" (exactly) among the root's elements, or a
   damaged file (bad or cyclic sector chains or directory links, sectors
   past the end of the file). dwFlags and the text of lpszStream are not
   used: the stream opened is always "Book". The position starts at 0. */
TXOLE_API int16_t BOLEFILEOPEN(LPHOLEFILE lphOleFile, const char *lpszFile, uint32_t dwFlags,
                               const char *lpszStream);

/* [12] 1 and *lpdwFilePos = the current position, or 0 for a null
   argument. */
TXOLE_API int16_t BOLEFILEGETPOINTER(HOLEFILE hOleFile, uint32_t *lpdwFilePos);

/* [13] Moves to dwOffSet (never negative) from the origin (OLEFILE_...):
   1 and *lpdwFinalPos = the new position. 0 for a null handle or
   lpdwFinalPos (no move is made then), and 0 with *lpdwFinalPos = 0 and
   the position unchanged for another origin or a position past 32 bits.
   The position may lie past the end of the stream; reads there give 0
   bytes. */
TXOLE_API int16_t BOLEFILESETPOINTER(HOLEFILE hOleFile, uint32_t dwOffSet, uint32_t dwOrigin,
                                     uint32_t *lpdwFinalPos);

/* [14] Reads up to dwRequestLen bytes at the current position into
   lpszBuffer and moves past them: 1 and *lpdwActualLen = the count, which
   is smaller at the end of the stream (0 at or past it). 0 for a null
   argument, and 0 with the count of the bytes delivered when the file can
   no longer be read. A request of 0 bytes gives 1 and count 0. */
TXOLE_API int16_t BOLEFILEREAD(HOLEFILE hOleFile, void *lpszBuffer, uint32_t dwRequestLen,
                               uint32_t *lpdwActualLen);

/* [15] Closes the stream and its file and frees the handle: 1, or 0 for a
   null handle. */
TXOLE_API int16_t BOLEFILECLOSE(HOLEFILE hOleFile);

#ifdef __cplusplus
}
#endif

#endif
