/* Paged memory pool, tables and grids. */
#ifndef TX26_POOL_H
#define TX26_POOL_H

#include "tx26/base.h"

TX26_BEGIN_DECLS

/* A paged memory pool: small blocks handed out by handle from fixed-size
   pages, of which only a few are held in memory; the others live in the
   pool's file. */
typedef struct MPOOL MPOOL;
typedef MPOOL *HMPOOL;

/* A block handle: page number + 1 in the high 16 bits, the offset of the
   block's bytes in the page's data area in the low 16 bits. Never 0 for a
   block; 0 means none. Tables and grids are named by the block handle of
   their top table. */
typedef uint32_t HMBLOCK;

/* MPOOLNEW flags. */
#define MPOOL_KEEPFILE  0x0001u /* keep the pool's file when the pool is deleted */
#define MPOOL_EVICTONE  0x0002u /* a full cache gives up one page, not all unlocked ones */

/* Page size 1024 to 65472 bytes, page limit and cache pages 1 to 3072.
   With a null file name the pool makes a new file PMFn.TMP in the temporary
   directory; a given name (at most 255 characters) is created or cut to
   length 0. The last two arguments are ignored. 1 with the new pool in
   *out; 0 with null in *out. */
TX26_API int16_t MPOOLNEW(HMPOOL *out, uint16_t page_size, int16_t page_limit, int16_t cache_pages,
                          uint16_t flags, const char *file_name, int16_t unused1, int16_t unused2);
/* A block of at least size bytes (raised to a multiple of 4); 0 when none
   can be had. The bytes are not cleared. */
TX26_API HMBLOCK MPOOLALLOC(HMPOOL pool, uint16_t size);
/* Frees the block; always 0, the value to store in place of the handle.
   A handle that names no block in use is ignored. */
TX26_API HMBLOCK MPOOLFREE(HMPOOL pool, HMBLOCK block);
/* The block's bytes, valid until the matching unlock; null when the handle
   names no block in use or its page cannot be brought into memory. */
TX26_API void *MPOOLLOCK(HMPOOL pool, HMBLOCK block);
/* 1, or 0 when the handle names no block in use or its page holds no lock.
   Locks are counted per page. */
TX26_API int16_t MPOOLUNLOCK(HMPOOL pool, HMBLOCK block);
/* Frees the pool, writes its header to the start of its file, closes the
   file and erases it (unless MPOOL_KEEPFILE). 0 for a null pool. */
TX26_API int16_t MPOOLDELETE(HMPOOL pool);

/* Tables: sparse maps from a 32-bit index to a 32-bit value, in pool
   blocks. 1 to 4096 slots; a table of range up to slots x slots has two
   levels. */
TX26_API HMBLOCK MTABLENEW(HMPOOL pool, uint32_t range, uint32_t slots);
/* The table, or 0 when the index is outside or a sub-table cannot be made. */
TX26_API HMBLOCK MTABLESETHANDLE(HMPOOL pool, HMBLOCK table, uint32_t index, uint32_t value);
/* The value at the index; 0 when empty or outside. */
TX26_API uint32_t MTABLEGETHANDLE(HMPOOL pool, HMBLOCK table, uint32_t index);
/* Frees the table and its sub-tables (not the values); always 0. */
TX26_API HMBLOCK MTABLEDELETE(HMPOOL pool, HMBLOCK table);

/* Grids: (row 0 to 262143, column 0 to 255) to a 32-bit value. */
TX26_API HMBLOCK MGRIDNEW(HMPOOL pool);
/* The grid, or 0 when the value could not be stored (cell outside the
   grid, pool full); a failed store leaves the grid as it was. */
TX26_API HMBLOCK MGRIDSETHANDLE(HMPOOL pool, HMBLOCK grid, uint32_t row, uint16_t column, int16_t unused,
                                uint32_t value);
TX26_API uint32_t MGRIDGETHANDLE(HMPOOL pool, HMBLOCK grid, uint32_t row, uint16_t column, int16_t unused);
/* Frees every column table and the grid's own tables; always 0. */
TX26_API HMBLOCK MGRIDDELETE(HMPOOL pool, HMBLOCK grid);

TX26_END_DECLS

#endif
