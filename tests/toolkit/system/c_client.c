/* A host application in C: registers, lists the formats, leaves. */
#include <stdio.h>

#include "tx26wd16.h"

int main(void) {
  int16_t major = 0, minor = 0, count = 0, i;
  char name[32], description[64];

  /* Each failing step has its own exit status, so the caller of the program can tell where it
     stopped. */
  if (!TSYSINIT(0)) return 1;
  TSYSGETVERSION(&major, &minor);
  printf("version %d.%d\n", major, minor);
  if (!TSYSGETNUMFORMATS(&count)) return 2;
  printf("%d formats\n", count);
  for (i = 0; i < count; ++i) {
    /* Names are found by index but details by name, so this call must come first. */
    if (!TSYSGETFORMATNAME(i, name, (int16_t)sizeof name)) return 3;
    if (!TSYSGETFORMATINFO(name, description, (int16_t)sizeof description)) return 4;
    printf("%2d %-10s %s\n", i, name, description);
  }
  if (!TSYSEXIT(0)) return 5;
  /* Asks again after leaving, to show what a caller without a registration is told. */
  TSYSGETNUMFORMATS(&count);
  printf("%d formats after exit\n", count);
  return 0;
}
