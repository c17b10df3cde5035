// tx26: the toolkit's command-line front end (for now: the version and the
// registered formats).
#include <cstdio>
#include <cstring>

#include "tx26wd16.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tx26 [version | formats]\n");
  return 2;
}

int ListFormats() {
  int16_t count = 0;
  if (!TSYSGETNUMFORMATS(&count)) return 1;
  for (int16_t i = 0; i < count; ++i) {
    char name[32], description[64];
    if (!TSYSGETFORMATNAME(i, name, sizeof name) ||
        !TSYSGETFORMATINFO(name, description, sizeof description))
      return 1;
    std::printf("%-10s %s\n", name, description);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const char *command = argc > 1 ? argv[1] : "version";
  if (argc > 2) return Usage();
  if (std::strcmp(command, "version") == 0) {
    int16_t major = 0, minor = 0;
    TSYSGETVERSION(&major, &minor);
    std::printf("tx26 %d.%d\n", major, minor);
    return 0;
  }
  if (std::strcmp(command, "formats") != 0) return Usage();
  if (!TSYSINIT(0)) {
    std::fprintf(stderr, "tx26: the toolkit could not start\n");
    return 1;
  }
  int rc = ListFormats();
  if (rc) std::fprintf(stderr, "tx26: the formats could not be listed\n");
  TSYSEXIT(0);
  return rc;
}
