// Tables: sparse maps from a 32-bit index to a 32-bit value, stored as
// pool blocks. An inner table sends index i to slot i / slots and on to
// index i % slots of the sub-table there.
#include "toolkit/storage/mtable.h"

#include <cstring>

#include "toolkit/storage/mpool.h"

using namespace mtable;

namespace {

// A sub-table always covers fewer indices than its parent (an inner table
// has at least 2 slots, and each level divides the range by them). A walk
// insists on that, so a damaged or forged table, or one of a single slot
// whose sub-tables would be as large as itself, never leads it in circles
// or deeper than 32 levels.
constexpr uint64_t kNoLimit = uint64_t(1) << 32;

struct Table {
  uint8_t *block;  // locked while non-null
  uint32_t slots;
  uint32_t range;
  bool leaf() const { return slots >= range; }
  uint8_t *slot(uint32_t i) const { return block + kTableHeaderSize + 4 * i; }
};

// Locks the table block and checks that its slot count fits the block and
// its range is below the limit (its parent's range); the caller unlocks.
// False when the handle names no table.
bool lock_table(HMPOOL pool, HMBLOCK h, Table *t, uint64_t limit = kNoLimit) {
  uint16_t size = 0;
  t->block = static_cast<uint8_t *>(PoolLockBlock(pool, h, &size));
  if (!t->block) return false;
  t->slots = GetU32(t->block);
  t->range = GetU32(t->block + 4);
  if (size < kTableHeaderSize || t->slots == 0 || t->slots > kMaxSlots || table_block_size(t->slots) > size ||
      t->range >= limit) {
    MPOOLUNLOCK(pool, h);
    return false;
  }
  return true;
}

// Reads slot i (0 when the index is beyond the slots).
bool read_slot(HMPOOL pool, HMBLOCK h, uint32_t i, Table *t, uint32_t *value) {
  if (!lock_table(pool, h, t)) return false;
  *value = i < t->slots ? GetU32(t->slot(i)) : 0;
  MPOOLUNLOCK(pool, h);
  return true;
}

bool write_slot(HMPOOL pool, HMBLOCK h, uint32_t i, uint32_t value) {
  Table t;
  if (!lock_table(pool, h, &t)) return false;
  const bool ok = i < t.slots;
  if (ok) PutU32(t.slot(i), value);
  MPOOLUNLOCK(pool, h);
  return ok;
}

bool set_value(HMPOOL pool, HMBLOCK h, uint32_t index, uint32_t value, uint64_t limit) {
  if (!h) return false;
  Table t;
  uint32_t q = 0, r = 0, sub = 0;
  if (!lock_table(pool, h, &t, limit)) return false;
  if (t.leaf()) {
    const bool ok = index < t.slots;
    if (ok) PutU32(t.slot(index), value);
    MPOOLUNLOCK(pool, h);
    return ok;
  }
  q = index / t.slots;
  r = index % t.slots;
  if (q < t.slots) sub = GetU32(t.slot(q));
  MPOOLUNLOCK(pool, h);
  if (q >= t.slots) return false;
  if (sub) return set_value(pool, sub, r, value, t.range);
  uint32_t sub_range = t.range / t.slots;
  if (sub_range >= t.slots && sub_range % t.slots != 0) ++sub_range;
  sub = MTABLENEW(pool, sub_range, t.slots);
  if (!sub) return false;
  // A sub-table that could not take the value, or could not be entered, is
  // freed again rather than left in the pool with nothing pointing to it.
  if (!set_value(pool, sub, r, value, t.range) || !write_slot(pool, h, q, sub)) {
    MTABLEDELETE(pool, sub);
    return false;
  }
  return true;
}

void delete_table(HMPOOL pool, HMBLOCK h, uint64_t limit) {
  Table t;
  if (!lock_table(pool, h, &t, limit)) return;
  const bool leaf = t.leaf();
  const uint32_t slots = t.slots, range = t.range;
  MPOOLUNLOCK(pool, h);
  if (!leaf) {
    for (uint32_t i = 0; i < slots; ++i) {
      uint32_t sub = 0;
      if (read_slot(pool, h, i, &t, &sub) && sub) delete_table(pool, sub, range);
    }
  }
  MPOOLFREE(pool, h);
}

void for_each(HMPOOL pool, HMBLOCK h, void (*fn)(uint32_t, void *), void *user, uint64_t limit) {
  Table t;
  if (!lock_table(pool, h, &t, limit)) return;
  const bool leaf = t.leaf();
  const uint32_t slots = t.slots, range = t.range;
  MPOOLUNLOCK(pool, h);
  // Slots are copied out a chunk at a time so that fn never runs while the
  // table is locked.
  constexpr uint32_t kChunk = 256;
  uint32_t values[kChunk];
  for (uint32_t base = 0; base < slots; base += kChunk) {
    const uint32_t n = slots - base < kChunk ? slots - base : kChunk;
    if (!lock_table(pool, h, &t)) return;
    for (uint32_t i = 0; i < n; ++i) values[i] = GetU32(t.slot(base + i));
    MPOOLUNLOCK(pool, h);
    for (uint32_t i = 0; i < n; ++i) {
      if (!values[i]) continue;
      if (leaf)
        fn(values[i], user);
      else
        for_each(pool, values[i], fn, user, range);
    }
  }
}

}  // namespace

void mtable::ForEachValue(HMPOOL pool, HMBLOCK table, void (*fn)(uint32_t, void *), void *user) {
  if (pool && table && fn) for_each(pool, table, fn, user, kNoLimit);
}

extern "C" {

TX26_API HMBLOCK MTABLENEW(HMPOOL pool, uint32_t range, uint32_t slots) {
  if (!pool || slots == 0 || slots > kMaxSlots) return 0;
  if (slots > range) slots = range;
  if (slots == 0) return 0;  // range 0: a table that could hold nothing
  const uint32_t size = table_block_size(slots);
  const HMBLOCK h = MPOOLALLOC(pool, uint16_t(size));
  if (!h) return 0;
  // A reused block holds its old bytes.
  auto *b = static_cast<uint8_t *>(MPOOLLOCK(pool, h));
  if (!b) return MPOOLFREE(pool, h);
  PutU32(b, slots);
  PutU32(b + 4, range);
  std::memset(b + kTableHeaderSize, 0, size - kTableHeaderSize);
  MPOOLUNLOCK(pool, h);
  return h;
}

TX26_API HMBLOCK MTABLESETHANDLE(HMPOOL pool, HMBLOCK table, uint32_t index, uint32_t value) {
  if (!pool || !table) return 0;
  return set_value(pool, table, index, value, kNoLimit) ? table : 0;
}

TX26_API uint32_t MTABLEGETHANDLE(HMPOOL pool, HMBLOCK table, uint32_t index) {
  if (!pool) return 0;
  HMBLOCK h = table;
  for (uint64_t limit = kNoLimit; h;) {
    Table t;
    if (!lock_table(pool, h, &t, limit)) return 0;
    if (t.leaf()) {
      const uint32_t v = index < t.slots ? GetU32(t.slot(index)) : 0;
      MPOOLUNLOCK(pool, h);
      return v;
    }
    const uint32_t q = index / t.slots;
    const uint32_t next = q < t.slots ? GetU32(t.slot(q)) : 0;
    index %= t.slots;
    limit = t.range;
    MPOOLUNLOCK(pool, h);
    h = next;
  }
  return 0;
}

TX26_API HMBLOCK MTABLEDELETE(HMPOOL pool, HMBLOCK table) {
  if (pool && table) delete_table(pool, table, kNoLimit);
  return 0;
}

}  // extern "C"
