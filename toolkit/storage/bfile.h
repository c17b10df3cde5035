// Internal side of the buffered files: the handle object and the seek and
// tell operations that the filters and the pool use.
#pragma once

#include <cstdio>

#include "tx26/bfile.h"

// Longest file name a BFILE takes (the platform's own limit); a longer one
// fails to open rather than being cut to another name.
constexpr size_t kBFileNameSize = 4096;
// Bytes the line reader keeps read ahead of the logical position.
constexpr uint32_t kBFileReadAhead = 65535;

struct BFILE {
  int fd;        // handle mode: the descriptor, -1 when not open
  FILE *stream;  // stream mode: the stream, null when not open
  uint32_t dwFlags;
  // The line reader's read-ahead. While bActive, the logical position is
  // lBufStart + dwBufPos and the descriptor stands at lBufStart + dwBufLen;
  // every other operation first brings the two together again.
  char *lpBuf;  // null until the first line is read
  int64_t lBufStart;
  uint32_t dwBufLen;
  uint32_t dwBufPos;
  bool bActive;
  bool bSeekable;  // lBufStart is a true file position
  char szFileName[kBFileNameSize];
};

// origin: 0 from the start, 1 from the current position, 2 from the end.
int16_t BFileSeek(BFILE *file, int32_t offset, int16_t origin, int32_t *newpos);
int16_t BFileTell(BFILE *file, int32_t *pos);
// Creates a file that must not exist yet, for reading and writing: never
// follows a symlink, mode 0600. 0 on failure, with errno EEXIST when the
// name exists (so a caller making its own names can try the next one).
int16_t BFileCreateNew(BFILE **out, const char *name);
