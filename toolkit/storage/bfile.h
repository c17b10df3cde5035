// Internal side of the buffered files: the handle object and the seek and
// tell operations that the filters and the pool use.
#pragma once

#include <cstdio>

#include "tx26/bfile.h"

struct BFILE {
  int fd;              // handle mode: the descriptor, -1 when not open
  FILE *stream;        // stream mode: the stream, null when not open
  char szFileName[256];
  uint32_t dwFlags;
};

// origin: 0 from the start, 1 from the current position, 2 from the end.
int16_t BFileSeek(BFILE *file, int32_t offset, int16_t origin, int32_t *newpos);
int16_t BFileTell(BFILE *file, int32_t *pos);
// Creates a file that must not exist yet, for reading and writing: never
// follows a symlink, mode 0600. 0 on failure, with errno EEXIST when the
// name exists (so a caller making its own names can try the next one).
int16_t BFileCreateNew(BFILE **out, const char *name);
