// Little-endian fields of file layouts (pool pages, stored cells, the
// records of the binary formats): read and written byte by byte, so the
// layout is the same on every host.
#pragma once

#include <bit>
#include <cstdint>

inline uint16_t GetU16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t GetI16(const uint8_t *p) { return int16_t(GetU16(p)); }
inline uint32_t GetU32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t *p) { return int32_t(GetU32(p)); }
inline uint64_t GetU64(const uint8_t *p) { return uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32); }
inline double GetDouble(const uint8_t *p) { return std::bit_cast<double>(GetU64(p)); }

inline void PutU16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutU64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutDouble(uint8_t *p, double v) { PutU64(p, std::bit_cast<uint64_t>(v)); }
