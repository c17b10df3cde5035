/* Open files, cell records, the cursor, cell values and text forms. */
#ifndef TX26_FILES_H
#define TX26_FILES_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

/* Limits of the cell grid of an open file. */
#define TX_MAX_ROWS 262144
#define TX_MAX_COLS 256
#define TX_CELL_TEXT 512 /* text field of a cell: 511 characters and a NUL */

/* Cell types. */
#define CELL_NONE   0 /* a record nobody has set */
#define CELL_EMPTY  1
#define CELL_SHORT  2
#define CELL_DOUBLE 3
#define CELL_TEXT   4

/* A cell as it travels between the application, the toolkit and the
   filters. iMarker is never 5 (that value marks a FILECTX), so the cell
   calls that read a cell also accept a CELLREC in place of the context:
   pass TFILE_CELL(&cell). Clear a record with memset(&cell, 0,
   sizeof(CELLREC)). */
typedef struct CELLREC {
  int16_t iMarker;   /* 0 */
  int32_t lRow;      /* from 0; stored cells have rows below TX_MAX_ROWS */
  int16_t iCol;      /* from 0; stored cells have columns below TX_MAX_COLS */
  int16_t iPlane;    /* third cursor coordinate; not stored with cells */
  int16_t iType;     /* CELL_... */
  int16_t iWidth;    /* display width in characters */
  int16_t iDecimals; /* number of decimals */
  uint32_t dwFlags;  /* display form, CELLF_... */
  int16_t iValue;    /* CELL_SHORT */
  double dValue;     /* CELL_DOUBLE; also the date-time serial */
  char szText[TX_CELL_TEXT]; /* CELL_TEXT */
} CELLREC;

#define TFILE_CELL(cellptr) ((FILECTX *)(void *)(cellptr))

/* Display-form bits of CELLREC.dwFlags that the toolkit interprets. */
#define CELLF_SCIENTIFIC 0x00000002u
#define CELLF_CURRENCY   0x00000004u /* "$" and thousands separators */
#define CELLF_PERCENT    0x00000008u /* value x 100 and "%" */
#define CELLF_THOUSANDS  0x00000010u
#define CELLF_DATE_MDY   0x00000040u /* mm/dd/yyyy */
#define CELLF_DATE_MD    0x00000080u /* mm/dd */
#define CELLF_DATE_MY    0x00000100u /* mm/yyyy */
#define CELLF_DATETIME   0x00000200u /* mm/dd/yyyy, and time as hh:mm */
#define CELLF_TIME_HMS   0x00000400u /* hh:mm:ss */
#define CELLF_BOOL       0x00010000u /* "TRUE" or "FALSE" */
#define CELLF_DATE_MASK  0x000003C0u
#define CELLF_TIME_MASK  0x00000600u
/* Carried unchanged by the toolkit; set and read by the filters. */
#define CELLF_FIXED       0x00000001u
#define CELLF_PLUSMINUS   0x00000020u
#define CELLF_TEXTFORM    0x00000800u
#define CELLF_LEFT        0x00001000u
#define CELLF_RIGHT       0x00002000u
#define CELLF_CENTER      0x00004000u
#define CELLF_DEFAULT     0x00020000u
#define CELLF_HIDDEN      0x00040000u
#define CELLF_DELETED     0x00100000u
#define CELLF_REPEAT      0x00200000u
#define CELLF_GENERAL     0x00800000u
#define CELLF_ERROR       0x01000000u
#define CELLF_MEMO        0x02000000u
#define CELLF_FORMULA     0x04000000u
#define CELLF_UNPROTECTED 0x08000000u

/* Open flags. The application passes any of them; the toolkit adds the
   ones marked "added". Other bits are kept and reported. */
#define TXF_READ         0x00000001u /* added by the read calls */
#define TXF_WRITE        0x00000002u /* added by the write calls */
#define TXF_CAPS_10      0x00000004u /* added from filter capability 0x10 */
#define TXF_CAPS_20      0x00000008u /* added from filter capability 0x20 */
#define TXF_CALLBACK     0x00000020u /* added when a callback is given */
#define TXF_NOSTORE      0x00000040u /* no grid: cells pass only through the callback */
#define TXF_CAPS_08      0x00001000u /* added from filter capability 0x08 */
#define TXF_ROWATTR      0x00002000u /* row attributes are recorded */
#define TXF_LOTUS3       0x00004000u /* read by the Lotus 3 filter */
#define TXF_ABORTOK      0x00040000u /* an aborted import or export succeeds */
#define TXF_LONGCALLBACK 0x01000000u /* the callback has the long form */
/* Any size, an extension of this toolkit (elsewhere the bit is one of those
   only kept and reported). It counts only together with TXF_NOSTORE, where
   no grid has to hold the cells: a read delivers rows past TX_MAX_ROWS to
   the callback (rows up to 2,147,483,646; the column limit stays), and
   TFILESETACTIVESIZE on a write context in callback mode takes up to
   2,147,483,647 rows, for an export that fetches every cell from the
   callback. A context with a grid keeps the grid's limits. */
#define TXF_ANYSIZE      0x00080000u

/* Callback events. */
#define TXE_FETCH 1 /* export wants a cell: supply it in the cursor cell */
#define TXE_STORE 2 /* import delivered a cell: it is in the cursor cell */
#define TXE_OPEN  3
#define TXE_CLOSE 4

/* The application's callback. param is always the FILECTX. The long form
   (flag TXF_LONGCALLBACK, set by TFILEOPENIMPORTCB and TFILEOPENEXPORTCB)
   gets two further values, both 0. A long-form procedure given to
   TFILEOPENREADEX or TFILEOPENWRITEEX together with TXF_LONGCALLBACK is
   passed cast to TFILECALLBACK and called in its own form. */
typedef int16_t (*TFILECALLBACK)(int16_t event, intptr_t param);
typedef int16_t (*TFILECALLBACKLONG)(int16_t event, intptr_t param, int32_t zero1, int32_t zero2);

/* Abort mode bit: the abort records no error. */
#define TXA_SILENT 0x00000001u

/* Opening and closing. 1 success, 0 failure (the error code tells); the
   handle is null after any failure. For event TXE_FETCH the cursor cell
   carries the wanted row and column. */
TX26_API int16_t TFILEOPENREAD(FILECTX **out, const char *name, const char *format, uint32_t flags);
TX26_API int16_t TFILEOPENIMPORTCB(FILECTX **out, const char *name, const char *format, uint32_t flags,
                                   TFILECALLBACKLONG callback);
TX26_API int16_t TFILEOPENREADEX(FILECTX **out, const char *name, const char *format, uint32_t flags,
                                 TFILECALLBACK callback);
TX26_API int16_t TFILEOPENWRITE(FILECTX **out, const char *name, const char *format, uint32_t flags);
TX26_API int16_t TFILEOPENEXPORTCB(FILECTX **out, const char *name, const char *format, uint32_t flags,
                                   TFILECALLBACKLONG callback);
TX26_API int16_t TFILEOPENWRITEEX(FILECTX **out, const char *name, const char *format, uint32_t flags,
                                  TFILECALLBACK callback);
/* Writes the file when it was opened for writing. Returns 1 also when the
   export failed: clear the error code before and read it after to know. */
TX26_API int16_t TFILECLOSE(FILECTX *ctx);

/* Information (a null context gives 0 and records nothing). Buffers: file
   name 256 bytes, filter and format names 32 bytes each. */
TX26_API int16_t TFILEGETINFO(FILECTX *ctx, char *filename, char *filtername, char *formatname,
                              uint32_t *flags);
TX26_API int16_t TFILESETACTIVESIZE(FILECTX *ctx, int32_t rows, uint16_t cols, uint16_t planes);
TX26_API int16_t TFILEGETACTIVESIZE(FILECTX *ctx, int32_t *rows, uint16_t *cols, uint16_t *planes);
TX26_API int16_t TFILESETPRINTHEADER(FILECTX *ctx, const char *text);
TX26_API int16_t TFILEGETPRINTHEADER(FILECTX *ctx, char *buffer, uint16_t size);
TX26_API int16_t TFILESETPRINTFOOTER(FILECTX *ctx, const char *text);
TX26_API int16_t TFILEGETPRINTFOOTER(FILECTX *ctx, char *buffer, uint16_t size);
/* A nonzero flag stops the import or export at its next cell; mode
   TXA_SILENT makes the abort record no error. */
TX26_API int16_t TFILEABORTPROCESS(FILECTX *ctx, int16_t flag, uint32_t mode);

/* The cursor. A move stores the cursor cell when a set call changed it,
   then loads the cell at the new place: 1 inside the active size, 0
   outside (not an error). */
TX26_API int16_t TFILESETCURSOR(FILECTX *ctx, int32_t row, int16_t col, int16_t plane);
/* The cursor's place; given TFILE_CELL(&cell), that record's row, column
   and plane (1). */
TX26_API int16_t TFILEGETCURSOR(FILECTX *ctx, int32_t *row, int16_t *col, int16_t *plane);

/* The cursor cell (or a CELLREC given as TFILE_CELL(&cell)). */
TX26_API int16_t TFILECELLSETATTRIBUTES(FILECTX *ctx, int16_t type, int16_t width, int16_t decimals,
                                        uint32_t flags);
TX26_API int16_t TFILECELLGETATTRIBUTES(FILECTX *ctx, int16_t *type, int16_t *width, int16_t *decimals,
                                        uint32_t *flags);
TX26_API int16_t TFILECELLSETSHORT(FILECTX *ctx, int16_t value);
TX26_API int16_t TFILECELLGETSHORT(FILECTX *ctx, int16_t *value);
TX26_API int16_t TFILECELLSETDOUBLE(FILECTX *ctx, const double *value);
TX26_API int16_t TFILECELLGETDOUBLE(FILECTX *ctx, double *value);
TX26_API int16_t TFILECELLSETALPHA(FILECTX *ctx, const char *text);
TX26_API int16_t TFILECELLGETALPHA(FILECTX *ctx, char *buffer, uint16_t size);
/* Dates and times in the double value (the date-time serial: day number
   = Julian day number - 1, fraction = time of day). These neither check
   the type nor mark the cursor changed. */
TX26_API int16_t TFILECELLSETDATE(FILECTX *ctx, int16_t day, int16_t month, int16_t year);
TX26_API int16_t TFILECELLGETDATE(FILECTX *ctx, int16_t *day, int16_t *month, int16_t *year);
TX26_API int16_t TFILECELLSETTIME(FILECTX *ctx, int16_t seconds, int16_t minutes, int16_t hours);
TX26_API int16_t TFILECELLGETTIME(FILECTX *ctx, int16_t *seconds, int16_t *minutes, int16_t *hours);
/* The cell as text, at most 1023 characters. */
TX26_API int16_t TFILECELLGETASSTRING(FILECTX *ctx, char *buffer, uint16_t size);

/* Column attributes (columns 0 to 255) and row attributes (rows 0 to
   262,143, recorded only with TXF_ROWATTR). */
TX26_API int16_t TFILECOLSETATTRIBUTES(FILECTX *ctx, uint16_t col, int16_t type, int16_t width,
                                       int16_t decimals, uint32_t flags, const char *name);
TX26_API int16_t TFILECOLGETATTRIBUTES(FILECTX *ctx, uint16_t col, int16_t *type, int16_t *width,
                                       int16_t *decimals, uint32_t *flags, char *name, uint16_t size);
TX26_API int16_t TFILEROWSETATTRIBUTES(FILECTX *ctx, int32_t row, int16_t value);
TX26_API int16_t TFILEROWGETATTRIBUTES(FILECTX *ctx, int32_t row, int16_t *value);

TX26_END_DECLS

#endif
