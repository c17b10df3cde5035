#include <cstdio>
int main() {
  std::fputs("vantimex: not built yet\n", stderr);
  return 1;
}
