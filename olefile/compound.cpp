#include "olefile/compound.h"

#include <algorithm>
#include <cstring>

#include "olefile/sysfile.h"

namespace txole {
namespace {

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;
// Sector and entry numbers above these are marks, never places.
constexpr uint64_t kMaxSectors = uint64_t(kMaxRegSect) + 1;

uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t div_up(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

struct Header {
  uint32_t shift = 0;  // sector size = 1 << shift
  uint32_t fat_count = 0;
  uint32_t dir_start = 0;
  uint32_t mini_cutoff = 0;  // streams below this size live in the mini stream
  uint32_t minifat_start = 0;
  uint32_t minifat_count = 0;
  uint32_t difat_start = 0;
  uint32_t difat[kHeaderDifatEntries] = {};
};

// Appends a run to the map, joining it to the last one when both the
// stream and the file go on without a gap.
void append(StreamMap *m, uint32_t pos, uint32_t len, uint64_t offset) {
  if (!m->extents.empty()) {
    Extent &last = m->extents.back();
    if (last.pos + last.len == pos && last.offset + last.len == offset) {
      last.len += len;
      return;
    }
  }
  m->extents.push_back({pos, len, offset});
}

// Follows a chain through table from start: exactly count links (to_end
// false: a chain that stops sooner is damaged), or up to the end-of-chain
// mark (to_end true: at most count links). Every link must be a unit below
// limit and appear only once, so cycles and stray numbers end the walk.
bool follow(const std::vector<uint32_t> &table, uint64_t limit, uint32_t start, uint64_t count, bool to_end,
            std::vector<uint32_t> *out) {
  out->clear();
  if (count == 0) return true;
  if (!to_end) out->reserve(size_t(std::min(count, limit)));
  std::vector<bool> seen(static_cast<size_t>(limit));
  uint32_t s = start;
  for (;;) {
    if (to_end && s == kEndOfChain) return true;
    if (s >= limit || seen[s]) return false;
    seen[s] = true;
    out->push_back(s);
    if (out->size() == count) return true;
    if (s >= table.size()) return false;
    s = table[s];
  }
}

class Reader {
 public:
  Reader(int fd, uint64_t size) : fd_(fd), file_size_(size) {}

  Status run(StreamMap *out) {
    Status st = read_header();
    if (st != Status::kOk) return st;
    if (!load_fat() || !load_directory()) return Status::kDamaged;
    std::vector<uint32_t> books;
    if (!walk_root(&books)) return Status::kDamaged;
    if (books.empty()) return Status::kNoBook;
    // The first "Book" stream that can be opened counts.
    for (uint32_t id : books) {
      StreamMap m;
      if (map_stream(entry(id), &m)) {
        *out = std::move(m);
        return Status::kOk;
      }
    }
    return Status::kDamaged;
  }

 private:
  uint32_t sector_size() const { return uint32_t(1) << h_.shift; }
  uint64_t sector_offset(uint32_t s) const { return (uint64_t(s) + 1) << h_.shift; }
  const uint8_t *entry(uint32_t id) const { return dir_.data() + size_t(id) * kDirEntrySize; }

  Status read_header() {
    uint8_t b[kHeaderSize];
    if (file_size_ < kHeaderSize || read_at(fd_, b, kHeaderSize, 0) != kHeaderSize) return Status::kNotCompound;
    if (std::memcmp(b, kSignature, sizeof kSignature) != 0) return Status::kNotCompound;
    h_.shift = le16(b + 30);
    if ((h_.shift != 9 && h_.shift != 12) || le16(b + 32) != kMiniSectorShift) return Status::kDamaged;
    h_.fat_count = le32(b + 44);
    h_.dir_start = le32(b + 48);
    h_.mini_cutoff = le32(b + 56);
    h_.minifat_start = le32(b + 60);
    h_.minifat_count = le32(b + 64);
    h_.difat_start = le32(b + 68);
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i) h_.difat[i] = le32(b + 76 + 4 * i);
    // The header fills the first sector. A last sector cut short by the
    // end of the file still counts: a stream may end within it.
    const uint64_t ss = sector_size();
    nsect_ = file_size_ > ss ? std::min(div_up(file_size_ - ss, ss), kMaxSectors) : 0;
    return Status::kOk;
  }

  // One sector of the tables or the directory: it must lie whole in the
  // file, as zeros in place of missing bytes would read as links and
  // entries.
  bool read_sector(uint32_t s, uint8_t *buf) const {
    const uint32_t ss = sector_size();
    return read_at(fd_, buf, ss, sector_offset(s)) == int64_t(ss);
  }

  // Appends the entries of sector s to table.
  bool read_table_sector(uint32_t s, std::vector<uint32_t> *table) const {
    std::vector<uint8_t> buf(sector_size());
    if (!read_sector(s, buf.data())) return false;
    for (uint32_t i = 0; i < buf.size(); i += 4) table->push_back(le32(buf.data() + i));
    return true;
  }

  // The FAT: only the sectors that hold entries for sectors of the file
  // are read, however many the header claims. The list of FAT sectors
  // ends at its first free mark.
  bool load_fat() {
    const uint32_t per_sector = sector_size() / 4;
    const uint64_t want = std::min<uint64_t>(h_.fat_count, div_up(nsect_, per_sector));
    std::vector<uint32_t> list;
    list.reserve(size_t(want));
    bool ended = false;
    auto take = [&](uint32_t s) {
      if (s == kFreeSect || s == kEndOfChain) {
        ended = true;
        return true;
      }
      if (s >= nsect_) return false;
      list.push_back(s);
      return true;
    };
    for (uint32_t i = 0; i < kHeaderDifatEntries && list.size() < want && !ended; ++i)
      if (!take(h_.difat[i])) return false;
    // The rest of the list is in the DIFAT sectors, each ending with the
    // number of the next.
    std::vector<bool> seen;
    uint32_t d = h_.difat_start;
    std::vector<uint8_t> buf(sector_size());
    while (list.size() < want && !ended) {
      if (d == kEndOfChain || d == kFreeSect) break;
      if (seen.empty()) seen.resize(size_t(nsect_));
      if (d >= nsect_ || seen[d]) return false;
      seen[d] = true;
      if (!read_sector(d, buf.data())) return false;
      for (uint32_t i = 0; i + 1 < per_sector && list.size() < want && !ended; ++i)
        if (!take(le32(buf.data() + 4 * i))) return false;
      d = le32(buf.data() + 4 * (per_sector - 1));
    }
    fat_.reserve(list.size() * per_sector);
    for (uint32_t s : list)
      if (!read_table_sector(s, &fat_)) return false;
    if (fat_.size() > nsect_) fat_.resize(size_t(nsect_));
    return true;
  }

  bool load_directory() {
    std::vector<uint32_t> chain;
    if (!follow(fat_, nsect_, h_.dir_start, nsect_, true, &chain) || chain.empty()) return false;
    const uint32_t ss = sector_size();
    dir_.resize(chain.size() * ss);
    for (size_t i = 0; i < chain.size(); ++i)
      if (!read_sector(chain[i], dir_.data() + i * ss)) return false;
    entries_ = uint32_t(std::min<uint64_t>(dir_.size() / kDirEntrySize, kMaxRegSect));
    return entry(0)[66] == kTypeRoot;
  }

  static bool is_book(const uint8_t *e) {
    static const char kName[] = "Book";
    const uint16_t len = le16(e + 64);  // bytes, with the terminator
    const uint32_t count = len >= 2 ? std::min<uint32_t>(len / 2 - 1, 31) : 0;
    uint32_t i = 0;
    for (; i < count; ++i) {
      uint16_t c = le16(e + 2 * i);
      if (c == 0) break;
      if (i >= 4 || c != uint8_t(kName[i])) return false;
    }
    return i == 4;
  }

  // Walks the root's elements (the tree of siblings below the root entry,
  // in order; sub-storages are not entered) and lists the streams named
  // "Book". Every link must name an entry of the directory, and no entry
  // may be met twice.
  bool walk_root(std::vector<uint32_t> *books) const {
    std::vector<bool> seen(entries_);
    seen[0] = true;
    std::vector<uint32_t> stack;
    uint32_t cur = le32(entry(0) + 76);
    while (cur != kNoStream || !stack.empty()) {
      while (cur != kNoStream) {
        if (cur >= entries_ || seen[cur]) return false;
        seen[cur] = true;
        stack.push_back(cur);
        cur = le32(entry(cur) + 68);
      }
      cur = stack.back();
      stack.pop_back();
      const uint8_t *e = entry(cur);
      if (e[66] == kTypeStream && is_book(e)) books->push_back(cur);
      cur = le32(e + 72);
    }
    return true;
  }

  // The declared size: 32 bits in files of 512-byte sectors (whose upper
  // half some writers leave undefined), 64 bits otherwise.
  uint64_t entry_size(const uint8_t *e) const {
    uint64_t lo = le32(e + 120), hi = le32(e + 124);
    return h_.shift == 9 ? lo : lo | hi << 32;
  }

  bool map_stream(const uint8_t *e, StreamMap *out) {
    const uint64_t size = entry_size(e);
    if (size > UINT32_MAX) return false;  // positions are 32-bit
    out->size = uint32_t(size);
    out->extents.clear();
    const uint32_t start = le32(e + 116);
    return size < h_.mini_cutoff ? map_mini(start, out) : map_regular(start, out);
  }

  bool map_regular(uint32_t start, StreamMap *out) const {
    const uint32_t ss = sector_size();
    const uint64_t units = div_up(out->size, ss);
    std::vector<uint32_t> chain;
    if (units > nsect_ || !follow(fat_, nsect_, start, units, false, &chain)) return false;
    for (size_t i = 0; i < chain.size(); ++i) {
      const uint32_t pos = uint32_t(i * ss);
      const uint32_t len = std::min(ss, out->size - pos);
      const uint64_t off = sector_offset(chain[i]);
      if (off + len > file_size_) return false;
      append(out, pos, len, off);
    }
    return true;
  }

  // A small stream: 64-byte units of the mini stream, which is itself the
  // root entry's chain of sectors.
  bool map_mini(uint32_t start, StreamMap *out) {
    if (out->size == 0) return true;
    const uint8_t *root = entry(0);
    const uint64_t mini_size = entry_size(root);
    const uint64_t limit =
        std::min(div_up(mini_size, 64), std::min(nsect_ << (h_.shift - kMiniSectorShift), kMaxSectors));
    const uint64_t units = div_up(out->size, 64);
    if (units > limit || !load_minifat(limit)) return false;
    std::vector<uint32_t> mini;
    if (!follow(minifat_, limit, start, units, false, &mini)) return false;
    // Only the part of the mini stream up to the last unit used is walked.
    uint64_t last = 0;
    for (uint32_t m : mini) last = std::max(last, (uint64_t(m) << kMiniSectorShift) >> h_.shift);
    std::vector<uint32_t> chain;
    if (!follow(fat_, nsect_, le32(root + 116), last + 1, false, &chain)) return false;
    const uint64_t mask = sector_size() - 1;
    for (size_t i = 0; i < mini.size(); ++i) {
      const uint32_t pos = uint32_t(i * 64);
      const uint32_t len = std::min<uint32_t>(64, out->size - pos);
      const uint64_t at = uint64_t(mini[i]) << kMiniSectorShift;
      const uint64_t off = sector_offset(chain[size_t(at >> h_.shift)]) + (at & mask);
      if (at + len > mini_size || off + len > file_size_) return false;
      append(out, pos, len, off);
    }
    return true;
  }

  // The mini FAT, read as far as it holds entries for the mini stream's
  // units (limit); a chain that ends sooner leaves the rest unknown.
  bool load_minifat(uint64_t limit) {
    if (minifat_loaded_) return true;
    const uint32_t per_sector = sector_size() / 4;
    const uint64_t want = std::min<uint64_t>(h_.minifat_count, div_up(limit, per_sector));
    std::vector<uint32_t> chain;
    if (!follow(fat_, nsect_, h_.minifat_start, want, true, &chain)) return false;
    minifat_.reserve(chain.size() * per_sector);
    for (uint32_t s : chain)
      if (!read_table_sector(s, &minifat_)) return false;
    if (minifat_.size() > limit) minifat_.resize(size_t(limit));
    minifat_loaded_ = true;
    return true;
  }

  const int fd_;
  const uint64_t file_size_;
  Header h_;
  uint64_t nsect_ = 0;  // sectors that start within the file
  std::vector<uint32_t> fat_;
  std::vector<uint8_t> dir_;
  uint32_t entries_ = 0;
  std::vector<uint32_t> minifat_;
  bool minifat_loaded_ = false;
};

}  // namespace

Status FindBook(int fd, uint64_t size, StreamMap *out) { return Reader(fd, size).run(out); }

}  // namespace txole
