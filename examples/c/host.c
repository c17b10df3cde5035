/* A host application of the toolkit: reads a file (its format guessed or
   named) and prints every cell with its row, column and text form.
   Built against an installed prefix, with pkg-config:
     cc host.c $(pkg-config --cflags --libs tx26wd16) -o host
   or with CMake (see CMakeLists.txt beside it). */
#include <stdio.h>

#include "tx26wd16.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: host FILE [FORMAT]\n");
    return 2;
  }
  if (!TSYSINIT(TX26_POOL_3000_2000)) return 1;
  FILECTX *file = NULL;
  if (!TFILEOPENREAD(&file, argv[1], argc > 2 ? argv[2] : "", 0)) {
    int16_t code = 0;
    char text[128];
    TSYSGETERRORCODE(&code);
    TSYSGETERRORMSG(code, text, sizeof text);
    fprintf(stderr, "host: %s: %s (error %d)\n", argv[1], text, code);
    TSYSEXIT(0);
    return 1;
  }
  int32_t rows = 0;
  uint16_t cols = 0, planes = 0;
  TFILEGETACTIVESIZE(file, &rows, &cols, &planes);
  for (int32_t r = 0; r < rows; ++r) {
    for (uint16_t c = 0; c < cols; ++c) {
      int16_t type = CELL_EMPTY, width, decimals;
      uint32_t flags;
      char text[1024];
      TFILESETCURSOR(file, r, (int16_t)c, 0);
      TFILECELLGETATTRIBUTES(file, &type, &width, &decimals, &flags);
      if (type == CELL_EMPTY || !TFILECELLGETASSTRING(file, text, sizeof text)) continue;
      printf("%ld\t%u\t%s\n", (long)r, (unsigned)c, text);
    }
  }
  TFILECLOSE(file);
  TSYSEXIT(0);
  return 0;
}
