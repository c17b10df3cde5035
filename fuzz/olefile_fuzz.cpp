// The compound-file reader over arbitrary bytes: the validity check and
// the open of the "Book" stream from a file, then the whole stream read in
// odd-sized pieces and again with seeks. Besides the sanitizers: the
// stream's map lies within the file and covers the stream in order, the
// bytes read are the file's bytes at the places the map names, and every
// position the calls report is the one expected.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "olefile/compound.h"
#include "olefile/sysfile.h"
#include "txole.h"

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

std::string g_dir, g_path;

void remove_dir() {
  ::unlink(g_path.c_str());
  ::rmdir(g_dir.c_str());
}

// The stream as the map says it lies in the file.
std::string from_map(const txole::StreamMap &m, const uint8_t *data, size_t size) {
  std::string out;
  uint32_t pos = 0;
  for (const txole::Extent &e : m.extents) {
    check(e.pos == pos && e.len > 0, "runs follow one another");
    check(e.offset <= size && e.len <= size - e.offset, "runs lie within the file");
    out.append(reinterpret_cast<const char *>(data + e.offset), e.len);
    pos += e.len;
  }
  check(pos == m.size, "runs cover the stream");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char tmpl[] = "/tmp/tx26-ole-fuzz-XXXXXX";
  check(::mkdtemp(tmpl) != nullptr, "fuzz directory");
  g_dir = tmpl;
  g_path = g_dir + "/in.xls";
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = std::fopen(g_path.c_str(), "wb");
  check(f != nullptr, "input file");
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  check(BOLEFILEISVALID(g_path.c_str()) == 1, "a readable file is valid");
  uint64_t file_size = 0;
  int fd = txole::open_regular(g_path.c_str(), &file_size);
  check(fd >= 0 && file_size == size, "input file size");
  txole::StreamMap map;
  const txole::Status st = txole::FindBook(fd, file_size, &map);
  txole::close_file(fd);

  HOLEFILE h = nullptr;
  check(BOLEFILEOPEN(&h, g_path.c_str(), 0, "Book") == 1, "the open answers 1");
  check((h != nullptr) == (st == txole::Status::kOk), "a handle exactly for a found Book");
  if (!h) return 0;
  const std::string want = from_map(map, data, size);

  uint32_t pos = 0, got = 0;
  check(BOLEFILESETPOINTER(h, 0, OLEFILE_END, &pos) == 1 && pos == want.size(), "size from the end");
  check(BOLEFILESETPOINTER(h, 0, OLEFILE_BEGIN, &pos) == 1 && pos == 0, "back to the start");

  // Sequential reads, piece sizes taken from the input's last bytes.
  std::vector<char> buf(8192);
  std::string seq;
  for (size_t i = 0;; ++i) {
    const uint32_t piece = 1 + (size ? data[size - 1 - i % size] : 0) * 31 % 8191;
    check(BOLEFILEREAD(h, buf.data(), piece, &got) == 1 && got <= piece, "read");
    seq.append(buf.data(), got);
    check(BOLEFILEGETPOINTER(h, &pos) == 1 && pos == seq.size(), "position after a read");
    if (got < piece) break;
  }
  check(seq == want, "sequential reads give the stream");

  // Seeks to positions taken from the input, then short reads.
  for (size_t i = 0; i + 4 <= size && i < 256; i += 4) {
    uint32_t at;
    std::memcpy(&at, data + i, 4);
    at %= uint32_t(want.size() + 100);
    check(BOLEFILESETPOINTER(h, at, OLEFILE_BEGIN, &pos) == 1 && pos == at, "seek");
    const uint32_t piece = 1 + data[i] % 200;
    check(BOLEFILEREAD(h, buf.data(), piece, &got) == 1, "read after a seek");
    const std::string part = at < want.size() ? want.substr(at, piece) : std::string();
    check(std::string(buf.data(), got) == part, "a read after a seek gives the stream's bytes");
  }
  check(BOLEFILECLOSE(h) == 1, "close");
  return 0;
}
