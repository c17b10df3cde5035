/* Library start, clients, error state, the filter and format registry and format guessing. */
#ifndef TX26_SYSTEM_H
#define TX26_SYSTEM_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

/* Version of the toolkit, as TSYSGETVERSION reports it. */
#define TX26_VERSION_MAJOR 2
#define TX26_VERSION_MINOR 6

/* Client limit: at most this many tasks (threads) are registered at once. */
#define TX26_MAX_CLIENTS 64

/* Option bits of TSYSINIT: the size class of the memory pool that every
   file opened by the client gets. Without any of them TX26_POOL_DEFAULT is
   added; with several, the first in this list wins. */
#define TX26_POOL_3000_2000  0x0800u /* pages of 3000 bytes, 2000 pages, 4 in memory */
#define TX26_POOL_8000_2000  0x0400u /* 8000 bytes, 2000 pages, 4 in memory */
#define TX26_POOL_8000_3000  0x0200u /* 8000 bytes, 3000 pages, 6 in memory (default) */
#define TX26_POOL_16000_3000 0x0100u /* 16000 bytes, 3000 pages, 8 in memory */
#define TX26_POOL_32000_3000 0x0080u /* 32000 bytes, 3000 pages, 100 in memory */
#define TX26_POOL_DEFAULT    TX26_POOL_8000_3000

/* Error codes: every failing call keeps one of these as the calling task's
   error code (TSYSGETERRORCODE); TSYSGETERRORMSG gives its text. */
#define TX26_ERR_NONE               0   /* No Error. Default Error State/Code. */
#define TX26_ERR_FATAL_INTERNAL     1
#define TX26_ERR_FILE_OPEN          10  /* File could not be opened. */
#define TX26_ERR_FILE_MODE          11
#define TX26_ERR_OPEN_FLAGS         12
#define TX26_ERR_FILE_NAME          13
#define TX26_ERR_DATA_CORRUPT       14
#define TX26_ERR_GUESS_FAILED       15
#define TX26_ERR_PASSWORD           16
#define TX26_ERR_FILTER_INIT        30
#define TX26_ERR_FILTER_INDEX       31
#define TX26_ERR_FILTER_FUNCTION    32  /* a filter entry point is missing */
#define TX26_ERR_FORMAT_NAME        50
#define TX26_ERR_FORMAT_INDEX       51
#define TX26_ERR_COLUMN_LIMITS      70
#define TX26_ERR_CELL_AREA          71
#define TX26_ERR_ROW_SEQUENCE       72
#define TX26_ERR_MEMORY             90
#define TX26_ERR_BUFFER_SMALL       91
#define TX26_ERR_OBJECT_ID          111
#define TX26_ERR_OBJECT_INVALID     112
#define TX26_ERR_POOL_NEW           120
#define TX26_ERR_TABLE_NEW          121
#define TX26_ERR_MEMORY_FAILURE     122
#define TX26_ERR_RECORD_LENGTH      123
#define TX26_ERR_FILTER             124
#define TX26_ERR_DISK_SPACE         125
#define TX26_ERR_CALLBACK_FAILED    130
#define TX26_ERR_INIT_EXIT_MISMATCH 140
#define TX26_ERR_MAX_FILTERS        141
#define TX26_ERR_MAX_FUNCTIONS      142
#define TX26_ERR_FUNCTION_INDEX     143
#define TX26_ERR_MAX_FORMATS        144
#define TX26_ERR_MAX_FIELD_SIZE     145
#define TX26_ERR_CALLBACK_ABORTED   146
#define TX26_ERR_ARGUMENT           147
#define TX26_ERR_DUPLICATE_FORMAT   148
#define TX26_ERR_EXTRA_INIT         149
#define TX26_ERR_EXTRA_EXIT         150
#define TX26_ERR_MAX_CLIENTS        151
#define TX26_ERR_CLIENT_INDEX       152 /* the caller never called TSYSINIT */
#define TX26_ERR_TEMP_FILE          153
#define TX26_ERR_ROW_BEYOND         154
#define TX26_ERR_INVALID_OPTION     155
#define TX26_ERR_RANGE_INDEX        160
#define TX26_ERR_LIMIT_EXCEEDED     161
#define TX26_ERR_TYPE_MISMATCH      162

/* The event code with which the error handler is called. */
#define TX26_EVENT_ERROR 5

/* The application's error handler. It runs inside the failing call, on the
   failing thread, after the code has been stored; it may call the toolkit.
   Arguments: TX26_EVENT_ERROR, the error code, the handler data given to
   TSYSSETERRORHANDLER, the source file (NULL), the line (0) and 0.
   A nonzero result asks for the fatal-error box (shown only while debug
   mode is on); 0 suppresses it. */
typedef int16_t (*TSYSERRORHANDLER)(int16_t event, int16_t code, uint32_t data,
                                    const char *file, int16_t line, uint32_t reserved);

/* Clients. Calls return 1 for success and 0 for failure; a thread that has
   not called TSYSINIT gets 0 and has nothing recorded. */
TX26_API int16_t TSYSINIT(uint32_t options);
TX26_API int16_t TSYSEXIT(uint32_t unused);

/* Error state of the calling thread. */
TX26_API int16_t TSYSSETERRORCODE(int16_t code);
TX26_API int16_t TSYSGETERRORCODE(int16_t *code);
TX26_API int16_t TSYSCLEARERRORCODE(void);
/* The text of a code, cut to size - 1 characters; needs no TSYSINIT. */
TX26_API int16_t TSYSGETERRORMSG(int16_t code, char *buffer, int16_t size);
TX26_API int16_t TSYSSETERRORHANDLER(TSYSERRORHANDLER handler, uint32_t data);
/* Debug mode on: fatal-error boxes are shown, for every client. */
TX26_API int16_t TSYSSETDEBUGMODE(int16_t mode);
TX26_API int16_t TSYSGETDEBUGMODE(int16_t *mode);
TX26_API int16_t TSYSGETVERSION(int16_t *major, int16_t *minor);

/* Formats: indices 0 to count - 1 in registration order. Names match
   without regard to case. */
TX26_API int16_t TSYSGETNUMFORMATS(int16_t *count);
TX26_API int16_t TSYSGETFORMATNAME(int16_t format, char *buffer, int16_t size);
TX26_API int16_t TSYSGETFORMATINFO(const char *name, char *buffer, int16_t size);
TX26_API int16_t TSYSISFORMATREGISTERED(const char *name);
/* Kept for compatibility: always 0, records nothing. */
TX26_API int16_t TSYSGETFORMATCAPS(uint32_t a, int16_t b, uint32_t c, uint32_t d);
/* The name of the first format (in index order) whose filter accepts the
   file; 0 when none does, or when an error code is already set. */
TX26_API int16_t TSYSGUESSFILEFORMAT(const char *file_name, char *buffer, int16_t size);

TX26_END_DECLS

#endif
