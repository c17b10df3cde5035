// Stores numeric cells through a grid in a paged pool and reads them back,
// the way the cell store does (one 26-byte block per cell), in row order and
// in column order; beside it the same work on an in-memory hash map. Then
// fills a pool of each size class to learn how many cells it holds.
//
// Every case runs in a process of its own, so that its peak RSS is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/storage/mpool.h"
#include "tx26wd16.h"

namespace {

struct PoolClass {
  unsigned option;
  uint16_t page_size;
  int16_t pages, cache;
};
constexpr PoolClass kClasses[] = {
    {0x800, 3000, 2000, 4}, {0x400, 8000, 2000, 4}, {0x200, 8000, 3000, 6},
    {0x100, 16000, 3000, 8}, {0x080, 32000, 3000, 100},
};
const PoolClass *find_class(unsigned option) {
  for (const auto &c : kClasses)
    if (c.option == option) return &c;
  return nullptr;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
long peak_rss_kb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// The stored cell: row (32), column (16), reserved (16), type (16), width
// (16), decimals (16), flags (32), value (64).
void put_cell(uint8_t *b, uint32_t row, uint16_t col, double v) {
  std::memset(b, 0, 26);
  std::memcpy(b, &row, 4);
  std::memcpy(b + 4, &col, 2);
  const uint16_t type = 3, width = 10, decimals = 2;
  std::memcpy(b + 8, &type, 2);
  std::memcpy(b + 10, &width, 2);
  std::memcpy(b + 12, &decimals, 2);
  std::memcpy(b + 18, &v, 8);
}
double cell_value(const uint8_t *b) {
  double v;
  std::memcpy(&v, b + 18, 8);
  return v;
}
double value_of(uint32_t row, uint16_t col) { return row * 1000.0 + col + 0.25; }

template <class Fn>
void each_cell(uint32_t rows, uint16_t cols, bool by_column, Fn fn) {
  if (by_column) {
    for (uint16_t c = 0; c < cols; ++c)
      for (uint32_t r = 0; r < rows; ++r) fn(r, c);
  } else {
    for (uint32_t r = 0; r < rows; ++r)
      for (uint16_t c = 0; c < cols; ++c) fn(r, c);
  }
}

// Prints: store c/s, read c/s, pages written and read in each phase, RSS.
int run_pool(const PoolClass &pc, uint32_t rows, uint16_t cols, bool by_column, uint16_t flags) {
  HMPOOL pool = nullptr;
  if (!MPOOLNEW(&pool, pc.page_size, pc.pages, pc.cache, flags, nullptr, 0, 0)) return 2;
  HMBLOCK grid = MGRIDNEW(pool);
  bool ok = grid != 0;
  double t0 = now();
  each_cell(rows, cols, by_column, [&](uint32_t r, uint16_t c) {
    HMBLOCK h = MGRIDGETHANDLE(pool, grid, r, c, 0);
    if (!h) {
      h = MPOOLALLOC(pool, 26);
      if (!h || !MGRIDSETHANDLE(pool, grid, r, c, 0, h)) {
        ok = false;
        return;
      }
    }
    auto *b = static_cast<uint8_t *>(MPOOLLOCK(pool, h));
    if (!b) {
      ok = false;
      return;
    }
    put_cell(b, r, c, value_of(r, c));
    MPOOLUNLOCK(pool, h);
  });
  double t1 = now();
  const uint32_t w1 = pool->dwPagesWritten, r1 = pool->dwPagesRead;
  each_cell(rows, cols, by_column, [&](uint32_t r, uint16_t c) {
    HMBLOCK h = MGRIDGETHANDLE(pool, grid, r, c, 0);
    auto *b = static_cast<const uint8_t *>(MPOOLLOCK(pool, h));
    if (!b || cell_value(b) != value_of(r, c)) {
      ok = false;
      return;
    }
    MPOOLUNLOCK(pool, h);
  });
  double t2 = now();
  const uint32_t w2 = pool->dwPagesWritten - w1, r2 = pool->dwPagesRead - r1;
  MPOOLDELETE(pool);
  if (!ok) return 3;
  const double n = double(rows) * cols;
  std::printf("%.0f %.0f %u %u %u %u %ld\n", n / (t1 - t0), n / (t2 - t1), w1, r1, w2, r2, peak_rss_kb());
  return 0;
}

int run_map(uint32_t rows, uint16_t cols, bool by_column) {
  std::unordered_map<uint64_t, std::array<uint8_t, 26>> cells;
  double t0 = now();
  each_cell(rows, cols, by_column,
            [&](uint32_t r, uint16_t c) { put_cell(cells[(uint64_t(r) << 16) | c].data(), r, c, value_of(r, c)); });
  double t1 = now();
  bool ok = true;
  each_cell(rows, cols, by_column, [&](uint32_t r, uint16_t c) {
    auto it = cells.find((uint64_t(r) << 16) | c);
    ok = ok && it != cells.end() && cell_value(it->second.data()) == value_of(r, c);
  });
  double t2 = now();
  if (!ok) return 3;
  const double n = double(rows) * cols;
  std::printf("%.0f %.0f 0 0 0 0 %ld\n", n / (t1 - t0), n / (t2 - t1), peak_rss_kb());
  return 0;
}

// The cell store itself, as an application or the converter uses it: a
// write context of the pool class, every cell set through the cursor
// (move, attributes, value; the next move stores it), then every cell read
// back (move, which fetches it, and the value). Prints store c/s, read c/s
// and the peak RSS.
int run_cells(unsigned option, uint32_t rows, uint16_t cols) {
  if (!TSYSINIT(option)) return 2;
  const std::string name = std::string(std::getenv("TEMP")) + "/cells.csv";
  FILECTX *h = nullptr;
  if (!TFILEOPENWRITE(&h, name.c_str(), "CSV", 0)) return 2;
  bool ok = true;
  double t0 = now();
  each_cell(rows, cols, false, [&](uint32_t r, uint16_t c) {
    TFILESETCURSOR(h, int32_t(r), int16_t(c), 0);
    TFILECELLSETATTRIBUTES(h, CELL_DOUBLE, 10, 2, 0);
    const double v = value_of(r, c);
    TFILECELLSETDOUBLE(h, &v);
  });
  TFILESETCURSOR(h, 0, 0, 0);
  double t1 = now();
  int16_t code = 0;
  TSYSGETERRORCODE(&code);
  ok = code == 0;
  each_cell(rows, cols, false, [&](uint32_t r, uint16_t c) {
    double v = 0;
    if (!TFILESETCURSOR(h, int32_t(r), int16_t(c), 0) || !TFILECELLGETDOUBLE(h, &v) || v != value_of(r, c)) ok = false;
  });
  double t2 = now();
  TFILESETACTIVESIZE(h, 0, 0, 0);  // nothing to write
  TFILECLOSE(h);
  TSYSEXIT(0);
  if (!ok) return 3;
  const double n = double(rows) * cols;
  std::printf("%.0f %.0f %ld\n", n / (t1 - t0), n / (t2 - t1), peak_rss_kb());
  return 0;
}

// Cells of `cols` columns a row until the pool is full; prints the count,
// the pool's bytes of pages per cell, and the fill rate.
int run_capacity(const PoolClass &pc, uint16_t cols) {
  HMPOOL pool = nullptr;
  if (!MPOOLNEW(&pool, pc.page_size, pc.pages, pc.cache, 0, nullptr, 0, 0)) return 2;
  HMBLOCK grid = MGRIDNEW(pool);
  uint64_t n = 0;
  double t0 = now();
  for (;; ++n) {
    HMBLOCK h = MPOOLALLOC(pool, 26);
    if (!h) break;
    if (!MGRIDSETHANDLE(pool, grid, uint32_t(n / cols), uint16_t(n % cols), 0, h)) break;
  }
  double t1 = now();
  MPOOLDELETE(pool);
  std::printf("%llu %.1f %.0f %ld\n", (unsigned long long)n, double(pc.page_size) * pc.pages / double(n),
              double(n) / (t1 - t0), peak_rss_kb());
  return 0;
}

// Runs this program again with the arguments and returns its one line.
std::string child(const char *self, const std::string &args) {
  std::string cmd = std::string(self) + " " + args;
  FILE *f = popen(cmd.c_str(), "r");
  if (!f) return "";
  char line[512] = {0};
  if (!std::fgets(line, sizeof line, f)) line[0] = '\0';
  int rc = pclose(f);
  if (rc != 0) return "";
  std::string s = line;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Runs the case `runs` times (each in a process of its own) and gives the
// median of each of the first `fields` numbers of its line, and the lowest
// and highest of each; false when a run failed.
struct Median {
  std::vector<double> mid, lo, hi;
};
bool median_child(const char *self, const std::string &args, int runs, size_t fields, Median *m) {
  std::vector<std::vector<double>> values(fields);
  for (int i = 0; i < runs; ++i) {
    std::string line = child(self, args);
    std::vector<double> v;
    for (const char *p = line.c_str(); *p;) {
      char *end = nullptr;
      const double d = std::strtod(p, &end);
      if (end == p) break;
      v.push_back(d);
      p = end;
    }
    if (v.size() < fields) return false;
    for (size_t f = 0; f < fields; ++f) values[f].push_back(v[f]);
  }
  for (auto &v : values) {
    std::sort(v.begin(), v.end());
    m->mid.push_back(v[v.size() / 2]);
    m->lo.push_back(v.front());
    m->hi.push_back(v.back());
  }
  return true;
}

int driver(const char *self, int runs) {
  std::printf("Cell store through the cursor: TFILESETCURSOR, TFILECELLSETATTRIBUTES, TFILECELLSETDOUBLE for\n"
              "each cell, then TFILESETCURSOR and TFILECELLGETDOUBLE for each (10 columns, row order); median of\n"
              "%d runs, lowest-highest beside it\n",
              runs);
  std::printf("%-30s %9s %11s %23s %11s %23s %9s\n", "class", "cells", "store c/s", "(spread)", "read c/s", "(spread)",
              "peakRSS");
  for (const auto &cc : {std::pair<unsigned, uint32_t>{0x080, 50000}, {0x200, 15000}}) {
    char a[64];
    std::snprintf(a, sizeof a, "cells %x %u", cc.first, cc.second);
    Median m;
    if (!median_child(self, a, runs, 3, &m)) {
      std::printf("case %s failed\n", a);
      return 1;
    }
    const PoolClass *pc = find_class(cc.first);
    char name[64];
    std::snprintf(name, sizeof name, "0x%03x %u B, %d cached", cc.first, pc->page_size, pc->cache);
    std::printf("%-30s %9u %11.0f %11.0f-%-11.0f %11.0f %11.0f-%-11.0f %7.0fMB\n", name, cc.second * 10, m.mid[0],
                m.lo[0], m.hi[0], m.mid[1], m.lo[1], m.hi[1], m.mid[2] / 1024);
  }
  std::printf("\n");
  struct Case {
    unsigned option;
    uint32_t rows;
  } cases[] = {{0x080, 50000}, {0x200, 15000}};
  std::printf("Grid store and read-back through the exported calls, 10 columns, 26-byte cell blocks (one process\n"
              "per case; medians of %d runs)\n",
              runs);
  std::printf("%-52s %9s %11s %11s %8s %8s %8s %8s %9s %7s %7s\n", "case", "cells", "store c/s", "read c/s",
              "st.wr", "st.rd", "rd.wr", "rd.rd", "peakRSS", "st/map", "rd/map");
  for (const Case &c : cases) {
    const PoolClass *pc = find_class(c.option);
    for (int run = 0; run < 4; ++run) {
      // The toolkit's pools empty the whole cache when it is full; the
      // evict-one flag is measured beside it.
      const int by_column = run & 1, evict_one = run >> 1;
      char a[128];
      std::snprintf(a, sizeof a, "pool %x %u %d %d", c.option, c.rows, by_column, evict_one ? 2 : 0);
      Median pm, mm;
      const bool pool_ok = median_child(self, a, runs, 7, &pm);
      std::snprintf(a, sizeof a, "map %u %d", c.rows, by_column);
      if (!pool_ok || !median_child(self, a, runs, 7, &mm)) {
        std::printf("case %s failed\n", a);
        return 1;
      }
      const double ps = pm.mid[0], pr = pm.mid[1], ms = mm.mid[0], mr = mm.mid[1];
      const unsigned w1 = unsigned(pm.mid[2]), r1 = unsigned(pm.mid[3]), w2 = unsigned(pm.mid[4]),
                     r2 = unsigned(pm.mid[5]);
      const long rss = long(pm.mid[6]), mrss = long(mm.mid[6]);
      char name[64];
      std::snprintf(name, sizeof name, "0x%03x %u B x %d, %d cached, %s%s", c.option, pc->page_size, pc->pages,
                    pc->cache, by_column ? "col" : "row", evict_one ? " (evict one)" : "");
      std::printf("%-52s %9u %11.0f %11.0f %8u %8u %8u %8u %7ldMB %7.2f %7.2f\n", name, c.rows * 10, ps, pr, w1, r1,
                  w2, r2, rss / 1024, ps / ms, pr / mr);
      std::printf("%-52s %9u %11.0f %11.0f %8s %8s %8s %8s %7ldMB\n", "  in-memory hash map", c.rows * 10, ms, mr,
                  "-", "-", "-", "-", mrss / 1024);
    }
  }
  std::printf("\nCell capacity of each pool class (26-byte blocks, 10 columns a row, row order)\n");
  std::printf("%-7s %10s %7s %7s %12s %12s %9s\n", "class", "page B", "pages", "cached", "cells", "B/cell", "peakRSS");
  for (const auto &pc : kClasses) {
    char a[64];
    std::snprintf(a, sizeof a, "capacity %x 10", pc.option);
    std::string r = child(self, a);
    unsigned long long n;
    double per, rate;
    long rss;
    if (std::sscanf(r.c_str(), "%llu %lf %lf %ld", &n, &per, &rate, &rss) != 4) {
      std::printf("capacity 0x%x failed\n", pc.option);
      return 1;
    }
    std::printf("0x%03x   %10u %7d %7d %12llu %12.1f %7ldMB\n", pc.option, pc.page_size, pc.pages, pc.cache, n, per,
                rss / 1024);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Pool files go to a directory of the benchmark's own.
  if (argc == 1 || (argc == 2 && std::atoi(argv[1]) > 0)) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tx26bench.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    setenv("TEMP", tmpl.c_str(), 1);
    int rc = driver(argv[0], argc == 2 ? std::atoi(argv[1]) : 5);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return rc;
  }
  const std::string what = argv[1];
  if (what == "pool" && argc == 6) {
    const PoolClass *pc = find_class(unsigned(std::strtoul(argv[2], nullptr, 16)));
    return pc ? run_pool(*pc, uint32_t(std::atol(argv[3])), 10, std::atoi(argv[4]) != 0,
                         uint16_t(std::atoi(argv[5])))
              : 2;
  }
  if (what == "cells" && argc == 4)
    return run_cells(unsigned(std::strtoul(argv[2], nullptr, 16)), uint32_t(std::atol(argv[3])), 10);
  if (what == "map" && argc == 4) return run_map(uint32_t(std::atol(argv[2])), 10, std::atoi(argv[3]) != 0);
  if (what == "capacity" && argc == 4) {
    const PoolClass *pc = find_class(unsigned(std::strtoul(argv[2], nullptr, 16)));
    return pc ? run_capacity(*pc, uint16_t(std::atoi(argv[3]))) : 2;
  }
  std::fprintf(stderr, "usage: %s [RUNS]  (runs every case RUNS times, default 5)\n", argv[0]);
  return 2;
}
