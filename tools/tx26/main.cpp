#include <cstdio>

#include "tx26wd16.h"

int main() {
  std::printf("tx26 2.6\n");
  return 0;
}
