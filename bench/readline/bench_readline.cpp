// Line-by-line reading speed of W_FILEREADLINE.
//   bench_readline --make FILE MB    writes a text file of MB megabytes
//   bench_readline FILE [SIZE]       reads it line by line (SIZE 8191)
//   bench_readline --plain FILE [SIZE]
//        the same lines by the plain rule (read SIZE - 1 bytes, seek back
//        after the line), for comparison with the read-ahead
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "toolkit/storage/bfile.h"
#include "tx26wd16.h"

namespace {

int make_file(const char *path, long mb) {
  FILE *out = std::fopen(path, "wb");
  if (!out) return 1;
  unsigned long long target = (unsigned long long)mb * 1000000ull, written = 0;
  uint32_t x = 12345;
  std::string line;
  while (written < target) {
    // Separated values of mixed widths, CR LF or LF ends, as text files have.
    line.clear();
    int fields = 2 + int((x = x * 1103515245u + 12345u) >> 28);
    for (int f = 0; f < fields; ++f) {
      x = x * 1103515245u + 12345u;
      if (f) line += ',';
      if ((x >> 20) & 1)
        line += std::to_string((x >> 8) % 100000) + "." + std::to_string(x % 100);
      else
        line.append("\"name ", 6).append(std::to_string(x % 977)).append("\"");
    }
    line += ((x >> 5) & 1) ? "\r\n" : "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    written += line.size();
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

// The lines as the plain rule reads them, without a read-ahead.
int16_t plain_read_line(BFILE *f, char *buf, uint16_t size) {
  buf[0] = '\0';
  int32_t p = 0, n = 0;
  BFileTell(f, &p);
  BFILEREAD(f, buf, size - 1, &n);
  if (n == 0) return -1;
  buf[n] = '\0';
  int32_t len = n, end = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (buf[i] == '\0' || buf[i] == '\n') {
      len = i, end = 1;
      break;
    }
    if (buf[i] == '\r' && i + 1 < n && buf[i + 1] == '\n') {
      len = i, end = 2;
      break;
    }
  }
  buf[len] = '\0';
  BFileSeek(f, p + len + end, 0, nullptr);
  return int16_t(len);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) return make_file(argv[2], std::atol(argv[3]));
  bool plain = argc > 1 && std::strcmp(argv[1], "--plain") == 0;
  int first = plain ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: bench_readline [--plain] FILE [SIZE] | --make FILE MB\n");
    return 2;
  }
  uint16_t size = uint16_t(argc > first + 1 ? std::atoi(argv[first + 1]) : 8191);
  BFILE *f = nullptr;
  if (!BFILECREATE(&f, argv[first], BFILE_READ)) {
    std::fprintf(stderr, "cannot open %s\n", argv[first]);
    return 1;
  }
  std::vector<char> buf(size + 1u);
  auto t0 = std::chrono::steady_clock::now();
  unsigned long long lines = 0;
  for (;;) {
    int16_t n = plain ? plain_read_line(f, buf.data(), size) : W_FILEREADLINE(f, buf.data(), size);
    if (n < 0) break;
    ++lines;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int32_t bytes = 0;
  BFileTell(f, &bytes);
  BFILECLOSE(f);
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%s size=%u lines=%llu bytes=%d seconds=%.3f MB/s=%.1f peak_rss_kb=%ld\n",
              plain ? "plain" : "readline", unsigned(size), lines, bytes, secs, bytes / 1e6 / secs, ru.ru_maxrss);
  return 0;
}
