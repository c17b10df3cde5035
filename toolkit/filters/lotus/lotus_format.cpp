#include "toolkit/filters/lotus/lotus_format.h"

#include <cstring>

#include "toolkit/files/cellvalue.h"

namespace {

constexpr uint8_t kProtected = 0x80;
constexpr int kSpecialKind = 7;

// Display form of the special codes (kind 7) of releases 1 and 2.
constexpr uint32_t kSpecialFlags[16] = {
    CELLF_PLUSMINUS,  // 0 +/-
    CELLF_GENERAL,    // 1 General
    CELLF_DATE_MDY,   // 2 day-month-year
    CELLF_DATE_MD,    // 3 day-month
    CELLF_DATE_MY,    // 4 month-year
    CELLF_TEXTFORM,   // 5 text
    CELLF_HIDDEN,     // 6 hidden
    CELLF_DATETIME,   // 7 time with AM/PM
    CELLF_DATETIME,   // 8 time with AM/PM, short
    CELLF_DATE_MDY,   // 9 international date
    CELLF_DATE_MDY,   // 10 international date, short
    CELLF_TIME_HMS,   // 11 international time
    CELLF_TIME_HMS,   // 12 international time, short
    CELLF_TEXTFORM,   // 13 text
    0,                // 14
    0,                // 15 (the sheet's default)
};

// Display form of kinds 0 to 6 (decimals in the low nibble).
constexpr uint32_t kKindFlags[7] = {CELLF_FIXED, CELLF_SCIENTIFIC, CELLF_CURRENCY, CELLF_PERCENT,
                                    CELLF_THOUSANDS, 0, 0};

struct FlagCode {
  uint32_t flag;
  uint8_t code;
};

// Export: the kind of a display form, first match wins.
constexpr FlagCode kKindOrder12[] = {
    {CELLF_FIXED, 0}, {CELLF_SCIENTIFIC, 1}, {CELLF_CURRENCY, 2}, {CELLF_PERCENT, 3}, {CELLF_THOUSANDS, 4},
};
constexpr FlagCode kKindOrder34[] = {
    {CELLF_SCIENTIFIC, 1}, {CELLF_CURRENCY, 2}, {CELLF_PERCENT, 3}, {CELLF_THOUSANDS, 4}, {CELLF_FIXED, 0},
};
// Export: the special code of kind 7, first match wins; General otherwise.
constexpr FlagCode kSpecialOrder[] = {
    {CELLF_PLUSMINUS, 0}, {CELLF_DATETIME, 7}, {CELLF_DATE_MDY, 2}, {CELLF_DATE_MD, 3},
    {CELLF_DATE_MY, 4},   {CELLF_TIME_HMS, 11}, {CELLF_TEXTFORM, 5}, {CELLF_HIDDEN, 6},
    {CELLF_DEFAULT, 15},
};
constexpr uint8_t kGeneralCode = 1;

struct PrefixFlag {
  uint8_t prefix;
  uint32_t flag;
};
constexpr PrefixFlag kPrefixes[] = {
    {'\'', CELLF_LEFT}, {'"', CELLF_RIGHT}, {'^', CELLF_CENTER}, {'\\', CELLF_REPEAT}};

}  // namespace

LotusCellFormat LotusFormatToFlags(uint8_t format, LotusRelease release) {
  const int kind = (format >> 4) & 7;
  const int low = format & 0x0F;
  LotusCellFormat out{0, 0};
  if (!(format & kProtected)) out.flags |= CELLF_UNPROTECTED;
  if (kind != kSpecialKind) {
    out.decimals = int16_t(low);
    // Releases 3 and 4 have no fixed form: kind 0 is General with decimals.
    out.flags |= (kind == 0 && release == LotusRelease::k3and4) ? CELLF_GENERAL : kKindFlags[kind];
    return out;
  }
  uint32_t special = kSpecialFlags[low];
  if (release == LotusRelease::k3and4) {
    if (low == 13) special = 0;
    if (low == 15) special = CELLF_DEFAULT;
  }
  out.flags |= special;
  return out;
}

uint8_t LotusFormatFromFlags(uint32_t flags, int16_t decimals, LotusRelease release) {
  uint8_t format = (flags & CELLF_UNPROTECTED) ? 0 : kProtected;
  int kind = kSpecialKind;
  for (const FlagCode &k : release == LotusRelease::k3and4 ? kKindOrder34 : kKindOrder12) {
    if (flags & k.flag) {
      kind = k.code;
      break;
    }
  }
  uint8_t low = kGeneralCode;
  if (kind != kSpecialKind) {
    low = uint8_t(decimals & 0x0F);
  } else {
    for (const FlagCode &s : kSpecialOrder) {
      if (flags & s.flag) {
        low = s.code;
        break;
      }
    }
  }
  return uint8_t(format | (kind << 4) | low);
}

uint32_t LotusPrefixToFlag(uint8_t prefix) {
  for (const PrefixFlag &p : kPrefixes)
    if (p.prefix == prefix) return p.flag;
  return CELLF_LEFT;
}

uint8_t LotusPrefixFromFlags(uint32_t flags) {
  for (const PrefixFlag &p : kPrefixes)
    if (flags & p.flag) return p.prefix;
  return '\'';
}

size_t LotusRecordText(const uint8_t *data, size_t length, size_t from, char *out, size_t out_size) {
  size_t n = 0;
  while (from + n < length && data[from + n] != 0) ++n;
  size_t keep = n < out_size - 1 ? n : out_size - 1;
  std::memcpy(out, data + from, keep);
  out[keep] = '\0';
  return n;
}

double LotusValueToSerial(double value, uint32_t flags) {
  return CellIsDate(flags) ? value + kSerialSpreadsheetBase : value;
}

double LotusSerialToValue(double serial, uint32_t flags) {
  return CellIsDate(flags) ? serial - kSerialSpreadsheetBase : serial;
}
