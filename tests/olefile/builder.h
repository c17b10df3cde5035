// Compound files made byte by byte for the tests: a tree of storages and
// streams laid out in 512- or 4096-byte sectors, with the places of every
// table, chain and directory entry kept, so that a test can damage exactly
// the link it means.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cfbtest {

// Builds compound file images in memory. Build flattens a tree of Nodes into directory entries,
// packs small streams into the mini stream, counts the sectors, hands them out in a fixed order
// and then writes header, tables and data. The File it returns keeps the sector lists and chains
// beside the bytes, and its offset methods turn them into byte positions that a test can overwrite
// with Put32. Such a patch changes only the bytes: the lists go on describing the layout as built.
constexpr uint32_t kEnd = 0xFFFFFFFEu;
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr uint32_t kFatMark = 0xFFFFFFFDu;
constexpr uint32_t kDifMark = 0xFFFFFFFCu;
// Same bits as kFree, but used for absent left, right and child links in the directory.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Offsets of directory entry fields.
constexpr size_t kNameLen = 64, kType = 66, kLeft = 68, kRight = 72, kChild = 76, kStart = 116, kSize = 120;
// Offsets of header fields.
constexpr size_t kHdrShift = 30, kHdrMiniShift = 32, kHdrFatCount = 44, kHdrDirStart = 48, kHdrCutoff = 56,
                 kHdrMiniFatStart = 60, kHdrMiniFatCount = 64, kHdrDifStart = 68, kHdrDifCount = 72,
                 kHdrDifat = 76;

struct Node {
  std::string name;
  uint8_t type = 2;  // 1 storage, 2 stream
  std::string data;
  std::vector<Node> children;
};
inline Node Stream(const std::string &name, const std::string &data) { return {name, 2, data, {}}; }
inline Node Storage(const std::string &name, std::vector<Node> children) { return {name, 1, "", std::move(children)}; }

// Tests fill this by position, as in {12, 4096, true}, so the order of the fields matters.
struct Options {
  uint32_t shift = 9;       // 512-byte sectors; 12 for 4096
  uint32_t cutoff = 4096;   // smaller streams go to the mini stream
  bool reversed = false;    // stream chains run backwards through their sectors
};

struct File {
  std::string bytes;
  uint32_t shift = 9;
  std::vector<uint32_t> fat_sectors, difat_sectors, dir_sectors, minifat_sectors, ministream;
  std::map<std::string, uint32_t> ids;                   // entry by path ("sub/Book")
  std::map<std::string, std::vector<uint32_t>> chains;   // sectors (mini sectors for small streams)
  // Keyed by directory entry number, so two streams with the same path both keep their chains; in
  // ids and chains the later one replaces the earlier.
  std::map<uint32_t, std::vector<uint32_t>> chains_by_id;

  uint32_t ss() const { return 1u << shift; }
  // The header takes up the first sector-sized block, hence the + 1: with shift 9, sector 0 starts
  // at byte 512.
  size_t SectorOffset(uint32_t s) const { return (size_t(s) + 1) << shift; }
  uint32_t Get32(size_t at) const {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  }
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xFF);
  }
  void Put16(size_t at, uint16_t v) {
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char(v >> 8);
  }
  // With 512-byte sectors a FAT sector holds 128 entries, so sector 200 is entry 72 of
  // fat_sectors[1], 288 bytes in. A sector beyond the table makes at() throw.
  size_t FatEntry(uint32_t s) const {
    const uint32_t per = ss() / 4;
    return SectorOffset(fat_sectors.at(s / per)) + 4 * (s % per);
  }
  size_t MiniFatEntry(uint32_t m) const {
    const uint32_t per = ss() / 4;
    return SectorOffset(minifat_sectors.at(m / per)) + 4 * (m % per);
  }
  size_t EntryAt(uint32_t id) const {
    const uint32_t per = ss() / 128;
    return SectorOffset(dir_sectors.at(id / per)) + 128 * (id % per);
  }
  size_t Entry(const std::string &path) const { return path.empty() ? EntryAt(0) : EntryAt(ids.at(path)); }
};

namespace detail {
// data points into the caller's tree, which must stay unchanged while Build runs.
struct Ent {
  std::string path, name;
  uint8_t type = 0;
  const std::string *data = nullptr;
  uint32_t left = kNone, right = kNone, child = kNone, start = kEnd;
  uint64_t size = 0;
};
inline uint32_t DivUp(uint64_t a, uint64_t b) { return uint32_t((a + b - 1) / b); }
}  // namespace detail

inline File Build(const std::vector<Node> &top, const Options &o = {}) {
  using detail::DivUp;
  using detail::Ent;
  File f;
  f.shift = o.shift;
  const uint32_t ss = f.ss(), per = ss / 4;

  // Directory entries: the root, then every element; each storage's
  // elements form a balanced tree in the usual name order.
  std::vector<Ent> ents(1);
  ents[0].name = "Root Entry";
  ents[0].type = 5;
  std::function<uint32_t(const std::vector<Node> &, const std::string &)> add =
      [&](const std::vector<Node> &nodes, const std::string &prefix) -> uint32_t {
    std::vector<uint32_t> ids;
    for (const Node &n : nodes) {
      const uint32_t id = uint32_t(ents.size());
      Ent e;
      e.path = prefix + n.name;
      e.name = n.name;
      e.type = n.type;
      e.data = &n.data;
      ents.push_back(e);
      f.ids[e.path] = id;
      ids.push_back(id);
      if (n.type == 1) {
        // The recursion grows ents and may move its elements, so the entry is reached by index
        // afterwards and no reference is held across the call.
        const uint32_t child = add(n.children, e.path + "/");
        ents[id].child = child;
      }
    }
    auto upper = [](std::string s) {
      for (char &c : s) c = char(std::toupper(uint8_t(c)));
      return s;
    };
    // Shorter names come first, then upper-cased text decides: "x" sorts before "Book". The stable
    // sort keeps equal names in the order given, which the test with two Books relies on.
    std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
      if (ents[a].name.size() != ents[b].name.size()) return ents[a].name.size() < ents[b].name.size();
      return upper(ents[a].name) < upper(ents[b].name);
    });
    // Takes the middle of the half-open range as the parent. Of two elements mid is 1, so the
    // first becomes the left child of the second.
    std::function<uint32_t(size_t, size_t)> tree = [&](size_t lo, size_t hi) -> uint32_t {
      if (lo >= hi) return kNone;
      const size_t mid = (lo + hi) / 2;
      const uint32_t id = ids[mid];
      ents[id].left = tree(lo, mid);
      ents[id].right = tree(mid + 1, hi);
      return id;
    };
    return tree(0, ids.size());
  };
  ents[0].child = add(top, "");

  // Small streams: consecutive units of the mini stream.
  std::vector<uint32_t> minifat;
  std::string ministream;
  std::vector<size_t> big;
  for (size_t i = 1; i < ents.size(); ++i) {
    Ent &e = ents[i];
    if (e.type != 2) continue;
    e.size = e.data->size();
    if (e.size >= o.cutoff) {
      big.push_back(i);
      continue;
    }
    const uint32_t units = DivUp(e.size, 64), first = uint32_t(minifat.size());
    std::vector<uint32_t> chain;
    for (uint32_t k = 0; k < units; ++k) chain.push_back(first + k);
    if (o.reversed) std::reverse(chain.begin(), chain.end());
    // New units start as kEnd, so the loop below only links the others and the last unit of the
    // chain is already closed.
    minifat.resize(first + units, kEnd);
    ministream.resize(size_t(first + units) * 64, '\0');
    for (uint32_t k = 0; k < units; ++k) {
      if (k + 1 < units) minifat[chain[k]] = chain[k + 1];
      // The count replaced equals the length of the piece, so the mini stream keeps its size. A
      // stream of 1000 bytes takes 16 units; the last gets 40 bytes and keeps 24 zeros.
      ministream.replace(size_t(chain[k]) * 64, std::min<size_t>(64, e.size - k * 64), e.data->substr(k * 64, 64));
    }
    e.start = units ? chain[0] : kEnd;
    f.chains[e.path] = f.chains_by_id[uint32_t(i)] = chain;
  }

  // Sector counts; the FAT must also cover its own and the DIFAT's sectors.
  const uint32_t ndir = DivUp(ents.size() * 128, ss);
  const uint32_t nminifat = DivUp(minifat.size() * 4, ss);
  const uint32_t nmini = DivUp(ministream.size(), ss);
  uint32_t nbig = 0;
  for (size_t i : big) nbig += DivUp(ents[i].size, ss);
  const uint32_t data = ndir + nminifat + nmini + nbig;
  uint32_t nfat = 1, ndif = 0;
  // More FAT sectors need more entries to cover themselves, so the counts are repeated until they
  // settle. For a lone 7,300,000-byte stream in 512-byte sectors data is 14259: nfat goes 1, 112,
  // 113 and ndif ends at 1.
  for (;;) {
    const uint32_t dif = nfat > 109 ? DivUp(nfat - 109, per - 1) : 0;
    const uint32_t fat = DivUp(uint64_t(data) + nfat + dif, per);
    if (fat == nfat && dif == ndif) break;
    nfat = std::max(fat, nfat);
    ndif = dif;
  }
  const uint32_t total = nfat + ndif + data;
  std::vector<uint32_t> fat(size_t(nfat) * per, kFree);
  uint32_t next = 0;
  // Sector numbers are given out in sequence, so the order of the take calls is the layout of the
  // file. Large streams come last, which the truncation test needs.
  auto take = [&](uint32_t n, std::vector<uint32_t> *out) {
    for (uint32_t k = 0; k < n; ++k) out->push_back(next++);
  };
  auto link = [&](const std::vector<uint32_t> &chain) {
    for (size_t k = 0; k < chain.size(); ++k) fat[chain[k]] = k + 1 < chain.size() ? chain[k + 1] : kEnd;
  };
  take(nfat, &f.fat_sectors);
  take(ndif, &f.difat_sectors);
  // FAT and DIFAT sectors belong to no chain; they carry marks in the table instead of links.
  for (uint32_t s : f.fat_sectors) fat[s] = kFatMark;
  for (uint32_t s : f.difat_sectors) fat[s] = kDifMark;
  take(ndir, &f.dir_sectors);
  link(f.dir_sectors);
  take(nminifat, &f.minifat_sectors);
  link(f.minifat_sectors);
  take(nmini, &f.ministream);
  // Only the sector order is turned round: element k still holds the k-th piece of the mini
  // stream.
  if (o.reversed) std::reverse(f.ministream.begin(), f.ministream.end());
  link(f.ministream);
  for (size_t i : big) {
    std::vector<uint32_t> chain;
    take(DivUp(ents[i].size, ss), &chain);
    if (o.reversed) std::reverse(chain.begin(), chain.end());
    link(chain);
    // chain[0] exists because a large stream has at least o.cutoff bytes, which must be above 0.
    ents[i].start = chain[0];
    f.chains[ents[i].path] = f.chains_by_id[uint32_t(i)] = chain;
  }
  // The root entry's start and size describe the mini stream.
  ents[0].start = f.ministream.empty() ? kEnd : f.ministream[0];
  ents[0].size = ministream.size();

  f.bytes.assign((size_t(total) + 1) * ss, '\0');
  static const char kSig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  f.bytes.replace(0, 8, kSig, 8);
  f.Put16(24, 0x3E);
  f.Put16(26, o.shift == 12 ? 4 : 3);
  f.Put16(28, 0xFFFE);
  f.Put16(kHdrShift, uint16_t(o.shift));
  f.Put16(kHdrMiniShift, 6);
  f.Put32(40, o.shift == 12 ? ndir : 0);
  f.Put32(kHdrFatCount, nfat);
  f.Put32(kHdrDirStart, f.dir_sectors[0]);
  f.Put32(kHdrCutoff, o.cutoff);
  f.Put32(kHdrMiniFatStart, nminifat ? f.minifat_sectors[0] : kEnd);
  f.Put32(kHdrMiniFatCount, nminifat);
  f.Put32(kHdrDifStart, ndif ? f.difat_sectors[0] : kEnd);
  f.Put32(kHdrDifCount, ndif);
  for (uint32_t i = 0; i < 109; ++i) f.Put32(kHdrDifat + 4 * i, i < nfat ? f.fat_sectors[i] : kFree);
  for (uint32_t d = 0; d < ndif; ++d) {
    const size_t at = f.SectorOffset(f.difat_sectors[d]);
    // The last slot of a DIFAT sector is the link to the next, leaving 127 of 128 for FAT sectors.
    // The header lists the first 109, so the second DIFAT sector begins at index 236.
    for (uint32_t k = 0; k + 1 < per; ++k) {
      const size_t i = 109 + size_t(d) * (per - 1) + k;
      f.Put32(at + 4 * k, i < nfat ? f.fat_sectors[i] : kFree);
    }
    f.Put32(at + 4 * (per - 1), d + 1 < ndif ? f.difat_sectors[d + 1] : kEnd);
  }
  for (size_t i = 0; i < fat.size(); ++i) f.Put32(f.SectorOffset(f.fat_sectors[i / per]) + 4 * (i % per), fat[i]);
  for (size_t i = 0; i < size_t(nminifat) * per; ++i)
    f.Put32(f.MiniFatEntry(uint32_t(i)), i < minifat.size() ? minifat[i] : kFree);
  // Every slot of the directory sectors is visited, as unused ones also need kNone links; a zero
  // there would point at the root.
  for (uint32_t id = 0; id < ndir * (ss / 128); ++id) {
    const size_t at = f.EntryAt(id);
    f.Put32(at + kLeft, kNone);
    f.Put32(at + kRight, kNone);
    f.Put32(at + kChild, kNone);
    if (id >= ents.size()) continue;
    const Ent &e = ents[id];
    // 31 characters and the terminator fill the 64-byte name field. The stored length counts the
    // terminator in bytes: 10 for "Book".
    const size_t n = std::min<size_t>(e.name.size(), 31);
    for (size_t k = 0; k < n; ++k) f.Put16(at + 2 * k, uint8_t(e.name[k]));
    f.Put16(at + kNameLen, uint16_t((n + 1) * 2));
    f.bytes[at + kType] = char(e.type);
    f.bytes[at + 67] = 1;  // black
    f.Put32(at + kLeft, e.left);
    f.Put32(at + kRight, e.right);
    f.Put32(at + kChild, e.child);
    f.Put32(at + kStart, e.type == 1 ? 0 : e.start);
    f.Put32(at + kSize, uint32_t(e.size));
    f.Put32(at + kSize + 4, uint32_t(e.size >> 32));
  }
  for (size_t k = 0; k < ministream.size(); k += ss)
    f.bytes.replace(f.SectorOffset(f.ministream[k / ss]), std::min<size_t>(ss, ministream.size() - k),
                    ministream, k, ss);
  for (size_t i : big) {
    const std::vector<uint32_t> &chain = f.chains_by_id[uint32_t(i)];
    for (size_t k = 0; k < chain.size(); ++k)
      f.bytes.replace(f.SectorOffset(chain[k]), std::min<size_t>(ss, ents[i].size - k * ss),
                      ents[i].data->substr(k * ss, ss));
  }
  return f;
}

// Bytes that differ at every position and from file to file.
inline std::string Pattern(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  // The + 1 keeps seed 0 from giving x = 0, a state the shifts below never leave and which would
  // make every byte zero.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = char(x & 0xFF);
  }
  return s;
}

}  // namespace cfbtest
