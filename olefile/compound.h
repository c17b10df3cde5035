// The compound-file reader: finds the "Book" stream among the root
// storage's elements and maps its bytes to places in the file. Everything
// is read and checked once, at open; what the caller gets is a list of
// runs of the file that make up the stream, cut to its declared size.
#pragma once

#include <cstdint>
#include <vector>

namespace txole {

// Special sector numbers of the allocation tables and the directory.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFAu;  // the highest sector number
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;  // no sibling or child entry

// Header fields, by offset.
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kDirEntrySize = 128;
constexpr uint32_t kMiniSectorShift = 6;

// A run of stream bytes that lie one after the other in the file.
struct Extent {
  uint32_t pos;     // stream position of the first byte
  uint32_t len;     // bytes
  uint64_t offset;  // file offset of the first byte
};

struct StreamMap {
  uint32_t size = 0;            // the declared size
  std::vector<Extent> extents;  // in stream order, covering [0, size)
};

enum class Status {
  kOk,           // the map of the first usable "Book" stream
  kNotCompound,  // no compound-file header
  kNoBook,       // a sound compound file without a "Book" stream at its root
  kDamaged,      // bad header values, chains or directory links
};

// Finds and maps the "Book" stream of the file open on fd (size bytes).
// Memory taken stays within a small multiple of the file's size whatever
// the header claims. A std::bad_alloc may leave it (only when memory is
// really short); the caller catches it.
Status FindBook(int fd, uint64_t size, StreamMap *out);

}  // namespace txole
